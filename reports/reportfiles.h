#pragma once
// Saving a shown report as HTML (the view's own serialisation) or as a landscape PDF with the chart appended.
#include <QString>

class QTextEdit;
class QWidget;
namespace QtCharts {
class QChartView;
}

namespace report_files {

bool save_html(const QTextEdit *view, const QString &path);
// From the document as generated: the view's own serialisation turns cells that do not wrap into monospace
// preformatted blocks, which print badly.
bool save_pdf(const QTextEdit *view, const QString &document, QtCharts::QChartView *chart, const QString &path);

// The save dialog for the button that asked (HTML for the HTML button, else PDF), the file written, then opened
// with the desktop's default application.
void save_from(
    QWidget *parent, bool html, const QTextEdit *view, const QString &document, QtCharts::QChartView *chart);

} // namespace report_files
