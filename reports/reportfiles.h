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
bool save_pdf(const QTextEdit *view, QtCharts::QChartView *chart, const QString &path);

// The save dialog for the button that asked (HTML for the HTML button, else PDF), the file written, then opened
// with the desktop's default application.
void save_from(QWidget *parent, bool html, const QTextEdit *view, QtCharts::QChartView *chart);

} // namespace report_files
