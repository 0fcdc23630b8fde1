#pragma once
// Saving a shown report as HTML (the view's own serialisation) or as a landscape PDF with the chart appended.
#include <QString>

class QTextEdit;
class QWidget;
namespace QtCharts {
class QChartView;
}

namespace report_files {

// Each writes the whole file or leaves whatever was at path as it was; *error says why not.
bool save_html(const QTextEdit *view, const QString &path, QString *error = nullptr);
// From the document as generated: the view's own serialisation turns cells that do not wrap into monospace
// preformatted blocks, which print badly.
bool save_pdf(const QTextEdit *view, const QString &document, QtCharts::QChartView *chart, const QString &path,
    QString *error = nullptr);

// Where the save dialog starts: the folder of the last file saved, else the user's documents folder.
QString start_folder();

// The save dialog for the button that asked (HTML for the HTML button, else PDF), the file written, then opened
// with the desktop's default application; a file that could not be written is reported, and nothing is opened.
void save_from(
    QWidget *parent, bool html, const QTextEdit *view, const QString &document, QtCharts::QChartView *chart);

} // namespace report_files
