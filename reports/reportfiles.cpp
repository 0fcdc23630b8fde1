#include "reportfiles.h"

#include "reportdesktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QtCharts/QChartView>

namespace report_files {

bool save_html(const QTextEdit *view, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = view->toHtml().toUtf8();
    return file.write(bytes) == bytes.size();
}

bool save_pdf(const QTextEdit *view, const QString &document, QtCharts::QChartView *chart, const QString &path)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setOutputFileName(path);

    QTextDocument doc;
    doc.setDefaultFont(view->document()->defaultFont());
    doc.setHtml(document.isEmpty() ? view->toHtml() : document);
    if (chart && chart->isVisible()) {
        // No wider than the page, less a margin.
        const int limit = int(printer.pageRect(QPrinter::DevicePixel).width()) - 50;
        QImage image = chart->grab().toImage();
        if (image.width() > limit && limit > 0)
            image = image.scaledToWidth(limit, Qt::SmoothTransformation);
        doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("image")), image);
        QTextCursor cursor(&doc);
        cursor.movePosition(QTextCursor::End);
        cursor.insertImage(QStringLiteral("image"));
    }
    doc.print(&printer);
    return QFile::exists(path);
}

void save_from(
    QWidget *parent, bool html, const QTextEdit *view, const QString &document, QtCharts::QChartView *chart)
{
    ReportDesktop &desktop = ReportDesktop::instance();
    const QString name = desktop.save_file_name(parent, QCoreApplication::translate("TavoReport", "Сохранение результатов"),
        QCoreApplication::applicationDirPath(),
        html ? QStringLiteral("HTML (*.html *.htm)") : QStringLiteral("PDF (*.pdf)"));
    if (name.isEmpty())
        return;
    const bool saved = html ? save_html(view, name) : save_pdf(view, document, chart, name);
    if (saved)
        desktop.open_file(name);
}

} // namespace report_files
