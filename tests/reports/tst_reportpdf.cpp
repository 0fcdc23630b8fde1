// The report saved as PDF: the head's long texts wrap within the page and the chart fits its width, read back
// with pdftotext.
#include "reportchart.h"
#include "reportdocument.h"
#include "reportfiles.h"
#include "reportrecords.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChartView>

using namespace report_testing;

class ReportPdfTest : public QObject
{
    Q_OBJECT

    static QString pdftotext(const QStringList &arguments)
    {
        QProcess text;
        text.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), arguments);
        if (!text.waitForFinished(20000))
            return QString();
        return QString::fromUtf8(text.readAllStandardOutput());
    }

    struct placed_word
    {
        int page;
        double right, page_width;
        QString text;
    };
    // Every word with the page it is on, where it ends on the right and how wide its page is.
    static QVector<placed_word> pdf_boxes(const QString &path)
    {
        const QString xml = pdftotext({ QStringLiteral("-bbox"), path, QStringLiteral("-") });
        QVector<placed_word> out;
        const QRegularExpression re(QStringLiteral(
            R"re(<page width="([0-9.]+)"|<word xMin="[-0-9.]+" yMin="[-0-9.]+" xMax="([-0-9.]+)" yMax="[-0-9.]+">([^<]*)</word>)re"));
        int page = 0;
        double width = 0;
        for (auto it = re.globalMatch(xml); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!m.captured(1).isEmpty()) {
                ++page;
                width = m.captured(1).toDouble();
            } else {
                out.push_back({ page, m.captured(2).toDouble(), width, m.captured(3) });
            }
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
    }

    // A head row longer than the page and a chart of either size: all of the rule's words and the chart's last
    // time label are on the pages.
    void longRowAndChart_fitThePage_data()
    {
        QTest::addColumn<QSize>("chartSize");
        QTest::newRow("chart about as wide as the page") << QSize(1000, 450);
        QTest::newRow("chart twice as wide as the page") << QSize(2000, 600);
    }
    void longRowAndChart_fitThePage()
    {
        QFETCH(QSize, chartSize);
        // A weak cell among twenty, in a service of eleven hours.
        const tavo::result_records_t results = records({ { 1, 0, 4000, 400, 24000, 28000, 40000, 5, 0, 0 },
            { 2, 1, -4000, -4000, 26000, 20000, -36800, 6, 0, 0 } });
        tavo::result_series_list_t readings(1);
        readings[0].index = 2;
        for (int i = 0; i < 20; ++i)
            readings[0].values.push_back(sensor(25000, i == 2 ? 900 : 1050));
        report_doc::head h;
        h.title = report_doc::title("TavoReport", QDate(2024, 3, 5));
        h.type = QStringLiteral("20НКБН-40");
        h.number = QStringLiteral("NK40-0001");
        h.maker = QStringLiteral("Иванов П.");
        const QVector<report_doc::stage_row> stages = report_doc::stage_rows(results);
        report_doc::add_totals(h, stages);
        h.has_verdict = true;
        h.verdict = battery_verdict::judge(results, readings, 40, 80, { false });
        QVERIFY(h.verdict.cells > 0);
        const QString html = report_doc::document("TavoReport", h, true, stages, readings);

        // The station's own large bold font, as the report view has it.
        QFont station(QStringLiteral("DejaVu Sans"));
        station.setPixelSize(24);
        station.setBold(true);
        QTextEdit view;
        view.setFont(station);
        view.setHtml(html);
        QtCharts::QChartView chart_view;
        chart_view.setFont(station);
        ReportChart chart(&chart_view);
        chart.fill(stages);
        chart_view.resize(chartSize);
        chart_view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart_view));
        const QString last_label = chart.time_axis()->categoriesLabels().last();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        QString error;
        QVERIFY2(report_files::save_pdf(&view, html, &chart_view, path, &error), qPrintable(error));
        // The rule whole, wrapped over lines as it may be.
        const QString words = pdftotext({ QStringLiteral("-layout"), path, QStringLiteral("-") }).simplified();
        QVERIFY2(words.contains(battery_verdict::weak_cells_rule().simplified()), qPrintable(words));
        // No word past a page's right edge; the chart's last time label on the last page, as text.
        const QVector<placed_word> boxes = pdf_boxes(path);
        QVERIFY(!boxes.isEmpty());
        bool label_seen = false;
        for (const placed_word &w : boxes) {
            QVERIFY2(w.right <= w.page_width, qPrintable(QStringLiteral("%1 ends at %2 of %3").arg(w.text).arg(w.right).arg(w.page_width)));
            label_seen = label_seen || (w.page == boxes.last().page && w.text == last_label);
        }
        QVERIFY2(label_seen, qPrintable(last_label));
    }
};

QTEST_MAIN(ReportPdfTest)
#include "tst_reportpdf.moc"
