#include "reportfiles.h"

#include "reportdesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextObjectInterface>
#include <QtCharts/QChartView>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace report_files {

namespace {
// The folder of the last file saved in this session.
QString last_folder;

// The chart drawn into the page as lines and text, not as a screen picture: sharp at any printer resolution.
class ChartObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int type = QTextFormat::UserObject + 1;

    explicit ChartObject(QtCharts::QChartView *view)
        : view(view)
    {
    }
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &) override { return size; }
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &) override
    {
        view->render(painter, rect, view->viewport()->rect());
    }

    QtCharts::QChartView *view;
    QSizeF size;
};

void set_error(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

bool save_html(const QTextEdit *view, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        set_error(error, file.errorString());
        return false;
    }
    const QByteArray bytes = view->toHtml().toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        set_error(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

bool save_pdf(const QTextEdit *view, const QString &document, QtCharts::QChartView *chart, const QString &path,
    QString *error)
{
    // Printed beside the target and renamed over it once whole: an older file of that name is never taken for
    // the new one, and stays as it was when printing fails.
    QTemporaryFile part(path + QStringLiteral(".XXXXXX"));
    if (!part.open()) {
        set_error(error, part.errorString());
        return false;
    }
    part.close();

    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setOutputFileName(part.fileName());

    QTextDocument doc;
    doc.setDefaultFont(view->document()->defaultFont());
    doc.setHtml(document.isEmpty() ? view->toHtml() : document);
    // print() lays the text out on the printer's page between margins of 2 cm, and numbers the pages.
    const QSizeF page(printer.width(), printer.height());
    const qreal margin = int((2 / 2.54) * printer.logicalDpiY());
    ChartObject drawn(chart);
    if (chart && chart->isVisible() && chart->width() > 0 && chart->height() > 0) {
        // Scaled down to the text's width and a page's height, never up.
        const qreal width = page.width() - 2 * margin - 2;
        const qreal height = page.height() - 2 * margin - 2;
        const qreal scale = std::min({ 1.0, width / chart->width(), height / chart->height() });
        drawn.size = QSizeF(chart->width() * scale, chart->height() * scale);
        doc.documentLayout()->registerHandler(ChartObject::type, &drawn);
        QTextCharFormat object;
        object.setObjectType(ChartObject::type);
        QTextCursor cursor(&doc);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
    }
    doc.print(&printer);
    if (printer.printerState() == QPrinter::Error || QFileInfo(part.fileName()).size() == 0) {
        set_error(error, QCoreApplication::translate("TavoReport", "PDF не сформирован"));
        return false;
    }
    // A temporary file is private to its owner; a saved report is as readable as any other document.
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::ReadOther);
    // rename() replaces the target in one step, where QFile::rename refuses an existing one.
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        set_error(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    part.setAutoRemove(false);
    return true;
}

QString start_folder()
{
    if (!last_folder.isEmpty() && QFileInfo(last_folder).isDir())
        return last_folder;
    // The program's own folder is not writable once installed.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    return documents;
}

void save_from(
    QWidget *parent, bool html, const QTextEdit *view, const QString &document, QtCharts::QChartView *chart)
{
    ReportDesktop &desktop = ReportDesktop::instance();
    const QString caption = QCoreApplication::translate("TavoReport", "Сохранение результатов");
    QString name = desktop.save_file_name(parent, caption, start_folder(),
        html ? QStringLiteral("HTML (*.html *.htm)") : QStringLiteral("PDF (*.pdf)"));
    if (name.isEmpty())
        return;
    // Without an extension the desktop cannot tell what to open the file with.
    if (QFileInfo(name).suffix().isEmpty())
        name += html ? QStringLiteral(".html") : QStringLiteral(".pdf");
    QString error;
    const bool saved = html ? save_html(view, name, &error) : save_pdf(view, document, chart, name, &error);
    if (!saved) {
        desktop.inform(parent, caption,
            QCoreApplication::translate("TavoReport", "Файл %1 не записан: %2")
                .arg(QDir::toNativeSeparators(name), error));
        return;
    }
    last_folder = QFileInfo(name).absolutePath();
    desktop.open_file(name);
}

} // namespace report_files

#include "reportfiles.moc"
