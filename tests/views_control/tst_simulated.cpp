// The control panel and the progress view driving a simulated module in-process: a library method chosen through
// the dialog is installed and run, the progress view follows the running stage, and the run buttons follow the
// channel through pause, resume and stop.
#include "childnamed.h"
#include "libraryfolder.h"
#include "methodname.h"
#include "param_code.h"
#include "simfixture.h"
#include "tavoconnectivity.h"
#include "tavomaindisplay.h"
#include "tavomethodbase.h"
#include "tavomethodchoose.h"
#include "tavomethodstree.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace tavo;
using namespace sim_testing;
using namespace views_testing;

namespace {

constexpr quint16 channel = 1;

} // namespace

class tst_simulated : public QObject
{
    Q_OBJECT

private slots:
    void libraryMethod_runsAndTheButtonsFollowTheChannel()
    {
        LibraryFolder folder;
        // One charger channel with a 12 V, 60 A·h lead-acid battery, half charged: the model the library method is
        // for.
        SimFixture sim(test_sim_setup(1, { lead_acid_12v(channel) }));
        QVERIFY2(sim.start(), qPrintable(sim.error_string()));

        const std::unique_ptr<TavoConnectivity> engine = make_engine(sim);
        TavoConnectivity &conn = *engine;
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *display = new TavoMainDisplay(&window);
        auto *progress = new TavoMethodBase(&window);
        layout->addWidget(display);
        layout->addWidget(progress);
        window.show();
        conn.start();
        display->bind(&conn, channel);
        progress->bind(&conn, channel);
        const auto button
            = [display](const char *name) { return display->findChild<QPushButton *>(QString::fromLatin1(name)); };
        // The module's own method, asked for when the session opened, has arrived before the first poll answer.
        QTRY_VERIFY_WITH_TIMEOUT(
            button("bStart")->isEnabled() && conn.param_value(channel, param_state).isValid(), 10000);

        const QString model = QStringLiteral("6СТ-60");
        const QString name = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        bool accepted = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = display->findChild<TavoMethodChoose *>();
            QVERIFY(dialog);
            TavoMethodsTree *tree = dialog->form().methods;
            const auto types = tree->findItems(QStringLiteral("Автомобильные"), Qt::MatchExactly, 0);
            QVERIFY(!types.isEmpty());
            QTreeWidgetItem *model_item = child_named(types.first(), model);
            QVERIFY(model_item);
            QTreeWidgetItem *method_item = child_named(model_item, name);
            QVERIFY(method_item);
            tree->setCurrentItem(method_item);
            accepted = dialog->form().bOk->isEnabled();
            dialog->form().bOk->click();
        });
        button("bMethodAuto")->click();
        QVERIFY(accepted);
        const method_full_t chosen = conn.channel_method(channel);
        QCOMPARE(method_name(chosen.method), model_method_name(model, name).left(method_t::name_size));
        QVERIFY(display->is_library_method());

        button("bStart")->click();
        QTRY_VERIFY_WITH_TIMEOUT(conn.is_running(channel), 10000);
        QTRY_VERIFY(button("bStop")->isEnabled());
        QVERIFY(!button("bStart")->isEnabled());
        QVERIFY(button("bStart")->property("start").toBool());
        QVERIFY(!button("bStop")->property("stop").toBool());
        // The module runs the method it was sent, and the progress view lights the stage it reports.
        QTRY_VERIFY_WITH_TIMEOUT(progress->highlighted_stage(), 10000);
        QCOMPARE(progress->highlighted_stage()->text(0), QStringLiteral("1"));
        QCOMPARE(quint16(conn.channel_method(channel).method.id), quint16(chosen.method.id));
        QCOMPARE(progress->findChild<QTreeWidget *>(QStringLiteral("tw_stages"))->topLevelItemCount(),
            int(chosen.stages.size()));

        button("bPause")->click();
        QTRY_VERIFY_WITH_TIMEOUT(conn.is_paused(channel), 10000);
        QTRY_VERIFY(button("bPause")->property("pause").toBool());
        QVERIFY(button("bStop")->isEnabled());

        button("bPause")->click();
        QTRY_VERIFY_WITH_TIMEOUT(conn.is_running(channel), 10000);
        QTRY_VERIFY(!button("bPause")->property("pause").toBool());

        button("bStop")->click();
        QTRY_VERIFY_WITH_TIMEOUT(conn.is_stopped(channel), 10000);
        QTRY_VERIFY(button("bStart")->isEnabled());
        QVERIFY(!button("bStop")->isEnabled());
        QVERIFY(!button("bStart")->property("start").toBool());
        QVERIFY(button("bStop")->property("stop").toBool());

        display->bind(nullptr, 0);
        progress->bind(nullptr, 0);
        conn.stop();
    }
};

QTEST_MAIN(tst_simulated)
#include "tst_simulated.moc"
