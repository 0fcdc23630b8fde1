// The channel control panel against a module stand-in: run controls and the state they show, method choice
// through the library dialog, the manual method's rules, the limit controls and what the panel displays.
#include "batterylookup.h"
#include "childnamed.h"
#include "controlbench.h"
#include "reportdatabase.h"
#include "devicetexts.h"
#include "methodname.h"
#include "stagekinds.h"
#include "tavomethodchoose.h"
#include "tavomethodstree.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>

using namespace tavo;
using namespace views_testing;

namespace {

// The expected look of the run buttons in one state. It is filled positionally in the tests, so
// the order of the fields is part of its meaning: { true, false, false, true, false, false, true }
// is a stopped channel, with Start enabled, Stop disabled but marked, Pause hidden and method
// choice open.
struct run_look
{
    // The *_prop fields are the dynamic properties "start", "stop" and "pause" on the buttons,
    // kept apart from the enabled state: while running, Start is disabled and yet its property is
    // true.
    bool start_enabled, start_prop, stop_enabled, stop_prop, pause_visible, pause_prop, choose_enabled;
};

// Reduces the module's write log to parameter codes in arrival order. Comparing the result with a
// list therefore checks what was sent, how many writes there were and their order, but not the
// values.
QList<quint8> written_codes(const ModuleStandIn &module)
{
    QList<quint8> codes;
    for (const written_param &w : module.writes())
        codes.append(w.code);
    return codes;
}

} // namespace

// Every test function, and every data row of one, runs against its own bench: init() builds it and
// cleanup() drops it, so no test sees the method, writes or binding left by another. Tests that
// expect a dialog queue its answer before the action that opens it.
class tst_maindisplay : public QObject
{
    Q_OBJECT

    std::unique_ptr<ControlBench> bench;

    // Compares at once, without retrying, so callers first wait with QTRY_* for a sign that the
    // panel has reached the state. A failed QCOMPARE is recorded and returns from this helper, not
    // from the test that called it.
    void check_look(const run_look &want)
    {
        auto *start = bench->ui<QPushButton>("bStart");
        auto *stop = bench->ui<QPushButton>("bStop");
        auto *pause = bench->ui<QPushButton>("bPause");
        QCOMPARE(start->isEnabled(), want.start_enabled);
        QCOMPARE(start->property("start").toBool(), want.start_prop);
        QCOMPARE(stop->isEnabled(), want.stop_enabled);
        QCOMPARE(stop->property("stop").toBool(), want.stop_prop);
        // isVisibleTo() asks whether the button would show if the panel did, so the result does
        // not depend on the window being on screen.
        QCOMPARE(pause->isVisibleTo(bench->display), want.pause_visible);
        QCOMPARE(pause->property("pause").toBool(), want.pause_prop);
        QCOMPARE(bench->ui<QPushButton>("bMethodAuto")->isEnabled(), want.choose_enabled);
        QCOMPARE(bench->ui<QPushButton>("bMethodManual")->isEnabled(), want.choose_enabled);
    }

    // Installs the manual method the panel builds from its limits.
    void build_manual(double voltage, double current)
    {
        // Both limits must be set before the click, because the click reads them to build the
        // method. Afterwards the boxes may hold other values than were passed in: 0 becomes 1, and
        // a value beyond the maximum is held to it.
        bench->ui<QDoubleSpinBox>("sbVoltLimit")->setValue(voltage);
        bench->ui<QDoubleSpinBox>("sbCurrLimit")->setValue(current);
        bench->ui<QPushButton>("bMethodManual")->click();
        // Identifier 0 marks the manual method, while method_t::no_id means that no method is
        // installed.
        QCOMPARE(bench->display->shown_method_id(), quint16(0));
    }

    // Reads the state word from the module's own store rather than from the connection, so a test
    // can tell that a command arrived before the connection or the panel has noticed the change.
    quint16 module_state() const
    {
        const QByteArray v = bench->module.value(bound_channel, param_state);
        // The word is little-endian: bytes 0x34, 0x12 give 0x1234. The quint8 casts stop a byte of
        // 0x80 or more from being sign-extended into the high half. A value that is not exactly
        // two bytes gives 0xFFFF, which lets the QTRY_* callers keep waiting.
        return v.size() == 2 ? quint16(quint8(v.at(0)) | quint8(v.at(1)) << 8) : 0xFFFF;
    }

    // Types as a barcode scanner does: the whole number in quick keystrokes, then Enter.
    void scan(const QString &number)
    {
        // The Enter at the end is what starts the lookup. Dialogs that follow run inside that key
        // press, so this method returns after they have closed, and whatever answers them has to
        // be queued before the call.
        auto *field = bench->ui<QLineEdit>("edBatteryNumber");
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, number);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Adds a 12 V battery type directly to the table and returns its row id, or -1 if the insert
    // fails. Callers check for a positive id or compare the id later.
    static qint64 add_type(ReportDatabase &store, const QString &name)
    {
        QSqlQuery query(store.database());
        query.prepare(QStringLiteral(
            "INSERT INTO tbattery_types (name, voltage, capacity, is_del) VALUES (:name, 12, 60, 0)"));
        query.bindValue(QStringLiteral(":name"), name);
        return query.exec() ? query.lastInsertId().toLongLong() : -1;
    }

    // The library identifier of a method under a model of the charger library.
    quint16 library_method_id(const QString &model, const QString &method)
    {
        // The dialog is never shown here; it serves to fill and search the library tree. Being
        // local, it is destroyed on return, so a later findChild() for a method choice under the
        // panel cannot pick it up by mistake.
        TavoMethodChoose dialog(bench->display);
        dialog.set_kind(library_charger);
        dialog.begin_choice(false);
        if (!dialog.offer(model, method_t::no_id))
            return method_t::no_id;
        // With no method to look for, offer() leaves the model as the current item, so the method
        // is searched among that item's children. A missing method gives no_id, the same result as
        // a missing model.
        QTreeWidgetItem *item = child_named(dialog.form().methods->currentItem(), method);
        return item ? quint16(item->data(0, TavoMethodsTree::role_id).toUInt()) : method_t::no_id;
    }

    // What answer_choice() saw. The defaults stand for a dialog that never opened, so tests check
    // shown before they trust the other two fields.
    struct seen_choice
    {
        bool shown = false;
        QString current;
        bool offered = false;
    };

    // What the method choice shows when it opens; accepted when it offers a method, else cancelled.
    void answer_choice(seen_choice &seen)
    {
        // The zero timer fires in the event loop of the modal dialog, while the call that opened
        // it is still blocked. It looks once: if no dialog is open by then, seen keeps its
        // defaults. It holds seen by reference, so the caller's variable must live until the timer
        // has fired.
        QTimer::singleShot(0, this, [this, &seen] {
            auto *dialog = bench->display->findChild<TavoMethodChoose *>();
            if (!dialog)
                return;
            seen.shown = true;
            QTreeWidgetItem *current = dialog->form().methods->currentItem();
            seen.current = current ? current->text(0) : QString();
            // Whether OK is enabled tells whether a method is selected. The same flag picks the
            // button to click, so the dialog closes in both cases and the blocked caller can go
            // on.
            seen.offered = dialog->form().bOk->isEnabled();
            (seen.offered ? dialog->form().bOk : dialog->form().bCancel)->click();
        });
    }

private slots:
    // Runs once before all tests. The run control test compares pictures of the Start button, and
    // those differ between states through the stylesheet.
    void initTestCase() { apply_program_stylesheet(); }
    void init()
    {
        // A failure here makes the test framework skip the test body, so the tests can use bench
        // without checking that it opened.
        bench = std::make_unique<ControlBench>();
        QVERIFY(bench->open());
    }
    void cleanup()
    {
        // RunBatteries is looked up by connection pointer and channel and is not part of the
        // bench. Without this, a later connection that happened to get the same address could find
        // the battery of an earlier test. It runs while the connection still exists.
        RunBatteries::forget_all();
        bench.reset();
    }

    // Walks one channel through stopped, running, paused, running and stopped again. At each step
    // the test waits first for the connection to report the state and then for the panel, which
    // follows it a little later.
    void runControls_startPauseResumeStop_buttonsFollowTheChannel()
    {
        auto *start = bench->ui<QPushButton>("bStart");
        auto *pause = bench->ui<QPushButton>("bPause");
        auto *stop = bench->ui<QPushButton>("bStop");
        // Start becomes enabled once the session is up, so this wait comes before the idle look is
        // checked.
        QTRY_VERIFY(start->isEnabled());
        check_look({ true, false, false, true, false, false, true });
        // The picture of the idle button, taken as the baseline: it must differ while the channel
        // runs and match again after the stop.
        const QImage start_idle = start->grab().toImage();

        build_manual(14.4, 5.0);
        // Empties the log so that the comparison below sees just the writes caused by the click on
        // Start.
        bench->module.clear_writes();
        start->click();
        QTRY_COMPARE(module_state(), quint16(state_running));
        // The method goes to the module before the run command.
        QCOMPARE(written_codes(bench->module), (QList<quint8> { param_method, param_state }));
        // The module already runs at this point. The connection has to read that back, and the
        // panel has to act on it, before the buttons can be compared.
        QTRY_VERIFY(bench->conn->is_running(bound_channel));
        QTRY_VERIFY(stop->isEnabled());
        check_look({ false, true, true, false, true, false, false });
        // The stylesheet shows the pressed picture only once the button is polished again.
        QVERIFY(start->grab().toImage() != start_idle);
        // The limits are locked during a run and are released again after the stop.
        QVERIFY(!bench->ui<QDoubleSpinBox>("sbVoltLimit")->isEnabled());

        pause->click();
        QTRY_VERIFY(bench->conn->is_paused(bound_channel));
        QTRY_VERIFY(pause->property("pause").toBool());
        check_look({ false, true, true, false, true, true, false });

        // Resuming is expected to send the same pair as a start, the method and then the state
        // word, so the log is emptied again to see that pair alone.
        bench->module.clear_writes();
        pause->click();
        QTRY_VERIFY(bench->conn->is_running(bound_channel));
        QCOMPARE(written_codes(bench->module), (QList<quint8> { param_method, param_state }));
        QTRY_VERIFY(!pause->property("pause").toBool());
        check_look({ false, true, true, false, true, false, false });

        stop->click();
        QTRY_VERIFY(bench->conn->is_stopped(bound_channel));
        QTRY_VERIFY(start->isEnabled());
        check_look({ true, false, false, true, false, false, true });
        QCOMPARE(start->grab().toImage(), start_idle);
        QVERIFY(bench->ui<QDoubleSpinBox>("sbVoltLimit")->isEnabled());
    }

    void runControls_withoutSession_stayDisabled()
    {
        // Bound to a live channel first, so that Start is known to have been enabled. Otherwise
        // the buttons could be found disabled below simply because they had not been enabled yet.
        bench->display->bind(bench->conn.get(), 2);
        QTRY_VERIFY(bench->ui<QPushButton>("bStart")->isEnabled());
        bench->display->bind(nullptr, 0);
        for (const char *name : { "bStart", "bPause", "bStop", "bMethodAuto", "bMethodAny", "bMethodManual" })
            QVERIFY2(!bench->ui<QPushButton>(name)->isEnabled(), name);
        // click() on a disabled button does nothing. The log was not cleared in this test, so its
        // being empty also covers the two rebindings above.
        bench->ui<QPushButton>("bStart")->click();
        QVERIFY(bench->module.writes().isEmpty());
    }

    // The error goes all the way round: the module reports it, the panel shows it in red with a
    // reset button, the click writes the state word, the module clears its error, and the panel
    // hides both again.
    void errorReset_writesTheResetBit_andHidesTheButton()
    {
        auto *reset = bench->ui<QPushButton>("bResetError");
        auto *error = bench->ui<QLineEdit>("error_state");
        QVERIFY(!reset->isVisibleTo(bench->display));
        bench->module.push(bound_channel, { { param_error, u32_bytes(5) } });
        QTRY_VERIFY(reset->isVisibleTo(bench->display));
        QCOMPARE(error->text(), error_text(5));
        // The comparison above would also hold if error_text(5) were empty, so the text is checked
        // to be there as well.
        QVERIFY(!error->text().isEmpty());
        QCOMPARE(error->palette().color(QPalette::Text), QColor(Qt::red));

        reset->click();
        QTRY_VERIFY(!reset->isVisibleTo(bench->display));
        QCOMPARE(error->text(), QString());
        const QList<written_param> writes = bench->module.writes();
        // Exactly one write in the whole test: showing an error must not write anything, and the
        // reset must not send the method.
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first().code, quint8(param_state));
        // The reset bit is looked for in the low byte, which comes first on the wire. The other
        // bits of the word are left open.
        QVERIFY(quint8(writes.first().value.at(0)) & state_reset_error);
    }

    // Follows a library method along its whole way: picked in the dialog, installed in the panel
    // with its limits locked, sent at the start, and then tracked by the progress view as the
    // module reports its stage.
    void libraryMethod_chosenInTheDialog_isInstalledAndRuns()
    {
        const QString model = QStringLiteral("6СТ-60");
        const QString name = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        // Set just before OK is clicked. A failed QVERIFY inside the lambda leaves the lambda
        // alone, so the test checks this flag afterwards to know that the dialog was driven to its
        // end.
        bool driven = false;
        // Queued before the click on bMethodAuto, because that click does not return until the
        // dialog has closed.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = bench->display->findChild<TavoMethodChoose *>();
            QVERIFY(dialog);
            TavoMethodsTree *tree = dialog->form().methods;
            // The channel is a charger: the charger library, by battery model.
            QCOMPARE(tree->library_kind(), int(library_charger));
            QVERIFY(!tree->is_abstract_mode());
            // Without Qt::MatchRecursive the search covers top-level items, which are the battery
            // types. The model and then the method are found by stepping down from there, so an
            // equal name in another branch cannot be taken.
            const auto types = tree->findItems(QStringLiteral("Автомобильные"), Qt::MatchExactly, 0);
            QVERIFY(!types.isEmpty());
            QTreeWidgetItem *model_item = child_named(types.first(), model);
            QVERIFY(model_item);
            QTreeWidgetItem *method_item = child_named(model_item, name);
            QVERIFY(method_item);
            tree->setCurrentItem(method_item);
            QVERIFY(dialog->form().bOk->isEnabled());
            driven = true;
            dialog->form().bOk->click();
        });
        bench->ui<QPushButton>("bMethodAuto")->click();
        QVERIFY(driven);

        const method_full_t installed = bench->method();
        QCOMPARE(int(installed.stages.size()), 3);
        // A library method has an identifier of its own, neither 0, which is the manual method,
        // nor no_id, which is none.
        QVERIFY(installed.method.id != 0 && installed.method.id != method_t::no_id);
        // The stored name is cut to method_t::name_size, so the expected name is cut in the same
        // way before they are compared.
        QCOMPARE(method_name(installed.method), model_method_name(model, name).left(method_t::name_size));
        QCOMPARE(bench->ui<QLineEdit>("edMethodName")->text(), method_name(installed.method));
        QVERIFY(bench->display->is_library_method());
        // A library method fixes its limits: the current box is read-only and its step buttons are
        // hidden, unlike with a manual method.
        QVERIFY(bench->ui<QDoubleSpinBox>("sbCurrLimit")->isReadOnly());
        QVERIFY(!bench->ui<QPushButton>("bCurrInc")->isVisibleTo(bench->display));
        QVERIFY(!bench->ui<QPushButton>("bMethodManual")->isChecked());
        QCOMPARE(bench->ui<QSpinBox>("lbStageTotal")->value(), 3);
        QCOMPARE(bench->progress->findChild<QTreeWidget *>(QStringLiteral("tw_stages"))->topLevelItemCount(), 3);
        // Choosing only installs it here; the module learns it at the start.
        QVERIFY(bench->module.writes().isEmpty());

        bench->ui<QPushButton>("bStart")->click();
        QTRY_COMPARE(module_state(), quint16(state_running));
        method_full_t sent;
        // Decodes the bytes the module received instead of asking the panel, so the check covers
        // what went over the wire. The result of method_from_wire() is compared with the three
        // stages installed above.
        const QByteArray wire = bench->module.value(bound_channel, param_method);
        QCOMPARE(
            method_from_wire(reinterpret_cast<const std::uint8_t *>(wire.constData()), std::size_t(wire.size()), sent),
            std::size_t(3));
        QCOMPARE(quint16(sent.method.id), quint16(installed.method.id));
        // The highlight appears after the run has been reported, and the pointer is null until
        // then, so this wait also guards the access on the next line.
        QTRY_VERIFY(bench->progress->highlighted_stage());
        QCOMPARE(bench->progress->highlighted_stage()->text(0), QStringLiteral("1"));

        // The module moves on to stage 2 by itself. The panel's number and the highlighted row
        // both count from 1, so stage 2 is the row whose text is "2".
        bench->module.push(bound_channel, { { param_stage_number, u32_bytes(2) } });
        QTRY_COMPARE(bench->ui<QSpinBox>("lbStageNum")->value(), 2);
        QTRY_VERIFY(bench->progress->highlighted_stage());
        QCOMPARE(bench->progress->highlighted_stage()->text(0), QStringLiteral("2"));
    }

    void scannedNumber_ofAKnownBattery_opensItsModelAndOffersItsLastMethod_data()
    {
        // The battery is registered as SN-1001 in all rows. What varies is how the number is typed
        // and what the battery ran last. "current" is the tree item expected to be selected: the
        // method if it can be offered, otherwise the model.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("last_kind"); // -1: never ran
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("offered");
        const QString method = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        const QString model = QStringLiteral("6СТ-60");
        QTest::newRow("ran before") << QStringLiteral("SN-1001") << int(library_charger) << method << true;
        // Blanks around the number must be dropped, both for the lookup and in the text the field
        // shows afterwards.
        QTest::newRow("scanner adds blanks") << QStringLiteral("  SN-1001 ") << int(library_charger) << method << true;
        QTest::newRow("never ran") << QStringLiteral("SN-1001") << -1 << model << false;
        // The bound channel is a charger, so a method remembered for a source is not offered. The
        // choice stops at the model, with OK disabled.
        QTest::newRow("ran only on a source") << QStringLiteral("SN-1001") << int(library_source) << model << false;
    }
    void scannedNumber_ofAKnownBattery_opensItsModelAndOffersItsLastMethod()
    {
        QFETCH(QString, typed);
        QFETCH(int, last_kind);
        QFETCH(QString, current);
        QFETCH(bool, offered);
        const QString model = QStringLiteral("6СТ-60");
        const QString method = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        ReportDatabase store;
        const qint64 type = add_type(store, model);
        QVERIFY(type > 0);
        const battery_info battery = battery_lookup::register_battery(store, QStringLiteral("SN-1001"), type);
        QVERIFY(battery.known());
        // -1 leaves the battery without a remembered method. In the source row the identifier
        // still comes from the charger library, so that row differs from "ran before" in the kind
        // alone, and the kind is what must keep the method from being offered.
        if (last_kind >= 0) {
            battery_method last;
            last.kind = last_kind;
            last.model = model;
            // The identifier is looked up by name in the library, so the test does not depend on a
            // particular number.
            last.method_id = library_method_id(model, method);
            QVERIFY(last.method_id != method_t::no_id);
            QVERIFY(battery_lookup::note_method(store, battery.id, last));
        }

        seen_choice seen;
        // Must come before scan(), which blocks while the choice is open.
        answer_choice(seen);
        scan(typed);
        QVERIFY(seen.shown);
        QCOMPARE(seen.current, current);
        QCOMPARE(seen.offered, offered);
        // Holds in the rows without an offer too: there the method choice is cancelled, yet the
        // battery stays chosen.
        QCOMPARE(RunBatteries::chosen(bench->conn.get(), bound_channel).id, battery.id);
        QCOMPARE(bench->ui<QLineEdit>("edBatteryNumber")->text(), QStringLiteral("SN-1001"));
        QVERIFY(bench->ui<QLabel>("lbBattery")->text().startsWith(model));
        if (offered)
            QCOMPARE(method_name(bench->method().method), model_method_name(model, method).left(method_t::name_size));
    }

    // Takes a new number through its whole life: registering it under a type, choosing a method,
    // running and stopping, and scanning it again, when the method of that run is offered without
    // being picked by hand.
    void scannedNumber_unknown_isRegisteredAndRunsRememberIt()
    {
        const QString model = QStringLiteral("6СТ-60");
        const QString method = QStringLiteral("Заряд IU 0,1C до 2,40 В/эл");
        ReportDatabase store;
        // A second type is added so that the one picked in the question is a real choice, which
        // the type_id check below can confirm.
        QVERIFY(add_type(store, QStringLiteral("12В лёгкая")) > 0);
        const qint64 type = add_type(store, model);

        // Registered under the type the operator picks; the choice then opens on its model, where a method is
        // chosen by hand.
        bool registered = false;
        bool chosen = false;
        // Two dialogs open one after the other inside the same scan(), so their answers are
        // nested: this one handles the question about the type and queues the answer for the
        // method choice.
        QTimer::singleShot(0, this, [&] {
            auto *ask = bench->display->findChild<QInputDialog *>();
            QVERIFY(ask);
            QVERIFY(ask->comboBoxItems().contains(model));
            ask->setTextValue(model);
            registered = true;
            // Queued before accept() is called, because control goes from there straight into the
            // next dialog. The timer then fires in the event loop of the method choice.
            QTimer::singleShot(0, this, [&] {
                auto *dialog = bench->display->findChild<TavoMethodChoose *>();
                QVERIFY(dialog);
                TavoMethodsTree *tree = dialog->form().methods;
                QVERIFY(tree->currentItem());
                // With no run behind it, the new battery has no method to offer, so the tree opens
                // on the model and the method is selected among its children.
                QCOMPARE(tree->currentItem()->text(0), model);
                tree->setCurrentItem(child_named(tree->currentItem(), method));
                QVERIFY(dialog->form().bOk->isEnabled());
                chosen = true;
                dialog->form().bOk->click();
            });
            ask->accept();
        });
        scan(QStringLiteral("NEW-7"));
        QVERIFY(registered);
        QVERIFY(chosen);
        // Read back from the database rather than from the panel, which shows that the number was
        // stored and under which type.
        const battery_info battery = battery_lookup::find(store, QStringLiteral("NEW-7"));
        QVERIFY(battery.known());
        QCOMPARE(battery.type_id, type);

        // The run takes the battery, and the battery learns its method.
        QTRY_VERIFY(bench->ui<QPushButton>("bStart")->isEnabled());
        bench->ui<QPushButton>("bStart")->click();
        QTRY_VERIFY(bench->conn->is_running(bound_channel));
        // of_run() gives the battery a run was started with, while chosen() gives the one set for
        // the channel now. They agree here and part below, when an empty battery is chosen after
        // the stop.
        QCOMPARE(RunBatteries::of_run(bench->conn.get(), bound_channel).id, battery.id);
        QTRY_VERIFY(bench->ui<QPushButton>("bStop")->isEnabled());
        bench->ui<QPushButton>("bStop")->click();
        QTRY_VERIFY(bench->conn->is_stopped(bound_channel));
        // Another battery chosen afterwards does not rename the run that ended.
        RunBatteries::choose(bench->conn.get(), bound_channel, battery_info());
        QCOMPARE(RunBatteries::of_run(bench->conn.get(), bound_channel).serial, QStringLiteral("NEW-7"));

        // Scanned again, it is known, and its method is on offer.
        seen_choice seen;
        answer_choice(seen);
        scan(QStringLiteral("NEW-7"));
        QVERIFY(seen.shown);
        // The test never calls note_method(), so the method on offer can only have been recorded
        // by the run itself.
        QCOMPARE(seen.current, method);
        QVERIFY(seen.offered);
    }

    // Refusing the question about the type ends the scan: no method choice opens, nothing is
    // stored, and no battery is chosen.
    void scannedNumber_unknown_notRegistered_choosesNothing()
    {
        ReportDatabase store;
        QVERIFY(add_type(store, QStringLiteral("6СТ-60")) > 0);
        bool asked = false;
        QTimer::singleShot(0, this, [&] {
            auto *ask = bench->display->findChild<QInputDialog *>();
            QVERIFY(ask);
            asked = true;
            ask->reject();
        });
        seen_choice seen;
        scan(QStringLiteral("NOPE-1"));
        QVERIFY(asked);
        QVERIFY(!seen.shown);
        QVERIFY(!bench->display->findChild<TavoMethodChoose *>());
        QVERIFY(!battery_lookup::find(store, QStringLiteral("NOPE-1")).known());
        QVERIFY(!RunBatteries::chosen(bench->conn.get(), bound_channel).known());
        // The label goes back to its text for no battery instead of keeping the number that was
        // refused.
        QCOMPARE(bench->ui<QLabel>("lbBattery")->text(), QStringLiteral("не выбрана"));
    }

    // Cancelling must leave the installed method as it was. The manual method is installed first
    // so that there is something to lose, and it is recognised afterwards by its name and its
    // identifier 0.
    void methodChoice_cancelled_leavesTheMethod()
    {
        build_manual(12.0, 2.0);
        const method_full_t before = bench->method();
        QTimer::singleShot(0, this, [&] {
            auto *dialog = bench->display->findChild<TavoMethodChoose *>();
            QVERIFY(dialog);
            // bMethodAny opens the tree in abstract mode, whereas bMethodAuto opens it by battery
            // model.
            QVERIFY(dialog->form().methods->is_abstract_mode());
            dialog->form().bCancel->click();
        });
        bench->ui<QPushButton>("bMethodAny")->click();
        QCOMPARE(method_name(bench->method().method), method_name(before.method));
        QCOMPARE(bench->display->shown_method_id(), quint16(0));
    }

    // Which limits a method of each kind leaves to the operator; the module reports the method as its own.
    void methodKind_decidesWhatTheLimitsAllow_data()
    {
        // The identifier decides the kind: 0 is manual, no_id is none, and the 7 used here is a
        // library method. "steps" covers the step buttons and the checked state of bMethodManual,
        // which go together.
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("firstStage");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("steps");
        QTest::addColumn<bool>("charge");
        QTest::addColumn<double>("voltMax");
        QTest::newRow("manual charge") << 0 << int(stage_charge) << false << true << true << max_voltage;
        QTest::newRow("manual discharge") << 0 << int(stage_discharge) << false << true << false << max_voltage;
        // The first stage is a discharge and yet bCharge is expected to be checked: the direction
        // buttons follow the first stage for a manual method but not for a library one.
        QTest::newRow("library") << 7 << int(stage_discharge) << true << false << true << 100000.0;
        // Without a method the boxes can be edited, but the step buttons stay hidden and the
        // manual voltage maximum is not applied.
        QTest::newRow("none") << int(method_t::no_id) << int(stage_charge) << false << false << true << 100000.0;
    }
    void methodKind_decidesWhatTheLimitsAllow()
    {
        QFETCH(int, id);
        QFETCH(int, firstStage);
        QFETCH(bool, readOnly);
        QFETCH(bool, steps);
        QFETCH(bool, charge);
        QFETCH(double, voltMax);

        method_full_t m;
        m.method.id = quint16(id);
        m.method.voltage = 12;
        m.method.current = 3;
        m.method.capacity = 30;
        set_method_name(m.method, QStringLiteral("Метод модуля"));
        stage_t s;
        s.type = quint8(firstStage);
        s.pos = 1;
        m.stages = { s };
        bench->module.push(bound_channel, { { param_method, method_bytes(m) } });
        // The name arrives with the rest of the method, so once it is shown the other controls can
        // be compared without waiting.
        QTRY_COMPARE(bench->ui<QLineEdit>("edMethodName")->text(), QStringLiteral("Метод модуля"));

        QCOMPARE(bench->display->shown_method_id(), quint16(id));
        for (const char *name : { "sbVoltLimit", "sbCurrLimit" })
            QCOMPARE(bench->ui<QDoubleSpinBox>(name)->isReadOnly(), readOnly);
        QCOMPARE(bench->ui<QSpinBox>("sbCycleTotal")->isReadOnly(), readOnly);
        QCOMPARE(bench->ui<QLineEdit>("edTimeLimit")->isReadOnly(), readOnly);
        // The voltage box of a library method is disabled as well as read-only.
        QCOMPARE(bench->ui<QDoubleSpinBox>("sbVoltLimit")->isEnabled(), !readOnly);
        for (const char *name : { "bVoltInc", "bVoltDec", "bCurrInc", "bCurrDec" })
            QCOMPARE(bench->ui<QPushButton>(name)->isVisibleTo(bench->display), steps);
        QCOMPARE(bench->ui<QPushButton>("bMethodManual")->isChecked(), steps);
        QCOMPARE(bench->ui<QPushButton>("bCharge")->isChecked(), charge);
        QCOMPARE(bench->ui<QPushButton>("bDischarge")->isChecked(), !charge);
        QCOMPARE(bench->ui<QDoubleSpinBox>("sbVoltLimit")->maximum(), voltMax);
    }

    // The manual method's current limit: positive up to the maximum charge current when charging, negative down
    // to the maximum discharge current when discharging; the method always carries its magnitude.
    void manualMethod_currentSignAndRange_data()
    {
        // "typed" is entered before the direction is clicked, "shown" is what the box must hold at
        // the end, and "limit" is the bound expected on both sides of the box's range.
        QTest::addColumn<bool>("discharge");
        QTest::addColumn<double>("typed");
        QTest::addColumn<int>("steps"); // clicks of the current step buttons: up when positive
        QTest::addColumn<double>("shown");
        QTest::addColumn<double>("limit");
        QTest::newRow("charge keeps a positive limit") << false << 5.0 << 0 << 5.0 << max_charge_current;
        QTest::newRow("charge turns a negative limit positive") << false << -5.0 << 0 << 5.0 << max_charge_current;
        QTest::newRow("charge is held to its maximum") << false << 25.0 << 0 << 20.0 << max_charge_current;
        QTest::newRow("discharge turns a positive limit negative") << true << 5.0 << 0 << -5.0 << max_discharge_current;
        QTest::newRow("discharge keeps a negative limit") << true << -3.0 << 0 << -3.0 << max_discharge_current;
        // The sign and the range both apply: 15 becomes negative for a discharge and is then held
        // at -10.
        QTest::newRow("discharge is held to its maximum") << true << 15.0 << 0 << -10.0 << max_discharge_current;
        // Two clicks of 0.1 each: 5.0, 4.9, 4.8.
        QTest::newRow("charge steps down") << false << 5.0 << -2 << 4.8 << max_charge_current;
        // Up means a greater number, not a stronger current: -3.0 becomes -2.9, so the method's
        // current falls from 3.0 to 2.9.
        QTest::newRow("discharge steps up toward zero") << true << -3.0 << 1 << -2.9 << max_discharge_current;
    }
    void manualMethod_currentSignAndRange()
    {
        QFETCH(bool, discharge);
        QFETCH(double, typed);
        QFETCH(int, steps);
        QFETCH(double, shown);
        QFETCH(double, limit);

        auto *current = bench->ui<QDoubleSpinBox>("sbCurrLimit");
        // The method is built first and the direction clicked afterwards, so the click has to
        // convert an installed method and its limit instead of preparing a new one.
        build_manual(14.4, typed);
        bench->ui<QPushButton>(discharge ? "bDischarge" : "bCharge")->click();
        auto *step = bench->ui<QPushButton>(steps > 0 ? "bCurrInc" : "bCurrDec");
        for (int i = 0; i < qAbs(steps); ++i)
            step->click();

        // Steps of 0.1 do not add up exactly in binary, hence the fuzzy comparison. It works
        // because none of the rows expects zero.
        QVERIFY(qFuzzyCompare(current->value(), shown));
        // The range reaches equally far on both sides of zero in either direction; the sign is put
        // right after the value has been entered.
        QCOMPARE(current->minimum(), -limit);
        QCOMPARE(current->maximum(), limit);
        QCOMPARE(bench->ui<QDoubleSpinBox>("sbVoltLimit")->maximum(), max_voltage);
        const method_full_t m = bench->method();
        QCOMPARE(int(m.stages.size()), 1);
        QCOMPARE(int(m.stages.front().type), int(discharge ? stage_discharge : stage_charge));
        // The sign lives in the box alone. When it shows -2.9 the method carries 2.9, and the type
        // of its stage says that it is a discharge.
        QVERIFY(qFuzzyCompare(m.method.current, qAbs(shown)));
        QVERIFY(qFuzzyCompare(m.method.voltage, 14.4));
        const QString direction = bench->ui<QPushButton>(discharge ? "bDischarge" : "bCharge")->text();
        QCOMPARE(bench->ui<QLineEdit>("edMethodName")->text().trimmed(), QStringLiteral("Ручной %1").arg(direction));
        QCOMPARE(bench->ui<QPushButton>("bCharge")->isChecked(), !discharge);
        QCOMPARE(bench->ui<QPushButton>("bDischarge")->isChecked(), discharge);
    }

    // The manual method is built from the limits as the manual ranges hold them; zero limits start at one.
    void manualMethod_builtFromTheLimits_data()
    {
        // The first two columns are entered in the boxes, the last two are expected both in the
        // method and in the boxes afterwards.
        QTest::addColumn<double>("voltage");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("methodVoltage");
        QTest::addColumn<double>("methodCurrent");
        // A limit of zero would make a method that does nothing, so each zero becomes 1.
        QTest::newRow("zero limits") << 0.0 << 0.0 << 1.0 << 1.0;
        QTest::newRow("within the maximums") << 14.4 << 5.0 << 14.4 << 5.0;
        QTest::newRow("beyond the maximums") << 40.0 << 25.0 << max_voltage << max_charge_current;
        QTest::newRow("negative current while charging") << 14.4 << -4.0 << 14.4 << 4.0;
    }
    void manualMethod_builtFromTheLimits()
    {
        QFETCH(double, voltage);
        QFETCH(double, current);
        QFETCH(double, methodVoltage);
        QFETCH(double, methodCurrent);

        // The expected stage type and name below rest on charging being the initial direction, so
        // that is checked before the method is built.
        QVERIFY(bench->ui<QPushButton>("bCharge")->isChecked());
        build_manual(voltage, current);
        const method_full_t m = bench->method();
        QCOMPARE(double(m.method.voltage), methodVoltage);
        QCOMPARE(double(m.method.current), methodCurrent);
        // The capacity is not entered anywhere: it takes the number of the current limit, so 5.0
        // gives a capacity of 5.0.
        QCOMPARE(double(m.method.capacity), methodCurrent);
        // The boxes are written back from the result, so an entry of 40 does not stay on screen
        // while the method holds less.
        QCOMPARE(bench->ui<QDoubleSpinBox>("sbVoltLimit")->value(), methodVoltage);
        QCOMPARE(bench->ui<QDoubleSpinBox>("sbCurrLimit")->value(), methodCurrent);
        QCOMPARE(int(m.method.cycles), bench->ui<QSpinBox>("sbCycleTotal")->value());
        QCOMPARE(int(m.stages.size()), 1);
        QCOMPARE(int(m.stages.front().type), int(stage_charge));
        QCOMPARE(quint16(m.stages.front().ch_cur_rate), quint16(10000));
        QCOMPARE(quint16(m.stages.front().dis_volt_rate), quint16(10000));
        QCOMPARE(int(m.stages.front().pos), 1);
        QCOMPARE(bench->ui<QLineEdit>("edMethodName")->text(),
            QStringLiteral("Ручной %1").arg(bench->ui<QPushButton>("bCharge")->text()));
    }

    // What each limit control writes into the installed manual method; nothing reaches the module before a start.
    void limitControls_writeTheManualMethod_data()
    {
        // One control is worked per row and one field of the method is read back. "input" is empty
        // for the step buttons, which are clicked. The start is always a manual method of 14.4 and
        // 5.0, so one step up gives 14.5 or 5.1.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        QTest::newRow("time limit") << "edTimeLimit"
                                    << "2:30:15"
                                    << "seconds" << double(2 * 3600 + 30 * 60 + 15);
        // A missing part counts as zero: "1:5:" is one hour and five minutes, 3900 seconds.
        QTest::newRow("time limit without seconds") << "edTimeLimit"
                                                    << "1:5:"
                                                    << "seconds" << double(3600 + 300);
        // Hours are held at 255, so 300:0:0 gives 255 * 3600 = 918000 seconds. Text set by code
        // gets past the check of typed keys, which is why the value is held here as well.
        QTest::newRow("hours beyond a byte are held") << "edTimeLimit"
                                                      << "300:0:0"
                                                      << "seconds" << double(255 * 3600);
        QTest::newRow("cycles") << "sbCycleTotal"
                                << "5"
                                << "cycles" << 5.0;
        QTest::newRow("unlimited cycles") << "sbCycleTotal"
                                          << "0"
                                          << "cycles" << 0.0;
        QTest::newRow("voltage typed") << "sbVoltLimit"
                                       << "16.2"
                                       << "voltage" << 16.2;
        QTest::newRow("voltage step up") << "bVoltInc"
                                         << ""
                                         << "voltage" << 14.5;
        QTest::newRow("voltage step down") << "bVoltDec"
                                           << ""
                                           << "voltage" << 14.3;
        QTest::newRow("current typed") << "sbCurrLimit"
                                       << "7.5"
                                       << "current" << 7.5;
        QTest::newRow("current step up") << "bCurrInc"
                                         << ""
                                         << "current" << 5.1;
    }
    void limitControls_writeTheManualMethod()
    {
        QFETCH(QString, control);
        QFETCH(QString, input);
        QFETCH(QString, field);
        QFETCH(double, expected);

        build_manual(14.4, 5.0);
        bench->module.clear_writes();
        // Looked up as a plain QWidget because the control's class changes from row to row. The
        // casts below then decide how the input is entered.
        QWidget *w = bench->display->findChild<QWidget *>(control);
        QVERIFY(w);
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(input);
        else if (auto *box = qobject_cast<QDoubleSpinBox *>(w))
            box->setValue(input.toDouble());
        else if (auto *box = qobject_cast<QSpinBox *>(w))
            box->setValue(input.toInt());
        else
            qobject_cast<QPushButton *>(w)->click();

        const method_t m = bench->method().method;
        const double got = field == QLatin1String("seconds") ? m.hours * 3600.0 + m.minutes * 60.0 + m.seconds
            : field == QLatin1String("cycles")               ? double(m.cycles)
            : field == QLatin1String("voltage")              ? m.voltage
                                                             : m.current;
        // qFuzzyCompare() is of no use when a value is zero, as in the unlimited cycles row.
        // Adding 1 to both sides turns that comparison into 1 against 1.
        QVERIFY2(qFuzzyCompare(got + 1, expected + 1), qPrintable(QStringLiteral("%1 = %2").arg(field).arg(got)));
        QVERIFY(bench->module.writes().isEmpty());
    }

    // The time limit field: once the operator is in it, it holds the mask whatever placeholder it showed, takes
    // only hours 0-255 and minutes and seconds 0-59, and shows the limit again as the module keeps it on leaving.
    void timeLimitField_takesOnlyTimesTheModuleHolds_data()
    {
        // "position" is the place in the mask where typing starts. Hours take three places, so
        // minutes begin at 4 and seconds at 7.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QTime>("limit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hours") << 0 << "12" << QTime(12, 0) << "12:00:00";
        QTest::newRow("minutes after no limit") << 4 << "30" << QTime(0, 30) << "00:30:00";
        QTest::newRow("seconds") << 7 << "45" << QTime(0, 0, 45) << "00:00:45";
        // Refused letters leave the limit at zero, which means no limit, so the placeholder
        // returns on leaving the field.
        QTest::newRow("letters refused") << 0 << "ab" << QTime(0, 0) << "∞";
        // Keys are judged one at a time: 7 is taken as seven minutes, then the 5 would make 75 and
        // is refused, which leaves 00:07:00. The seconds row works alike, keeping 6 out of "60".
        QTest::newRow("minutes beyond 59 refused") << 4 << "75" << QTime(0, 7) << "00:07:00";
        QTest::newRow("seconds beyond 59 refused") << 7 << "60" << QTime(0, 0, 6) << "00:00:06";
    }
    void timeLimitField_takesOnlyTimesTheModuleHolds()
    {
        QFETCH(int, position);
        QFETCH(QString, keys);
        QFETCH(QTime, limit);
        QFETCH(QString, shown);

        auto *edit = bench->ui<QLineEdit>("edTimeLimit");
        build_manual(14.4, 5.0);
        QCOMPARE(edit->displayText(), QStringLiteral("∞"));
        // A widget gets keyboard focus only in an active window, and it is the focus that swaps
        // the placeholder for the mask.
        bench->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bench->window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QVERIFY(!edit->inputMask().isEmpty());
        edit->setCursorPosition(position);
        QTest::keyClicks(edit, keys);

        // Read while the cursor is still in the field: the method follows each accepted key and
        // does not wait for the field to be left.
        const method_t m = bench->method().method;
        // QTime wraps at 24 hours, so the rows stay below that. Larger hour values are covered by
        // the next test, which reads the hours directly.
        QCOMPARE(QTime(0, 0).addSecs(m.hours * 3600 + m.minutes * 60 + m.seconds), limit);
        // Moving the focus to another control is how the field is left, which makes it show the
        // limit anew.
        bench->ui<QSpinBox>("sbCycleTotal")->setFocus();
        QTRY_VERIFY(!edit->hasFocus());
        QCOMPARE(edit->displayText().trimmed(), shown);
        // The mask goes away just for the placeholder, which would not fit it; a shown time keeps
        // it.
        QCOMPARE(edit->inputMask().isEmpty(), shown == QStringLiteral("∞"));
    }

    void timeLimitField_hoursBeyondAByteRefused()
    {
        auto *edit = bench->ui<QLineEdit>("edTimeLimit");
        build_manual(14.4, 5.0);
        bench->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bench->window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, QStringLiteral("300"));
        // 3 and then 30 are accepted, but the last 0 would make 300, which is more than a byte
        // holds, so the hours stay at 30.
        QCOMPARE(int(bench->method().method.hours), 30);
        // Under a mask, typed digits replace those already there: 30 becomes 20 and then 25. One
        // more 5 makes 255, the largest value accepted.
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, QStringLiteral("25"));
        QCOMPARE(int(bench->method().method.hours), 25);
        QTest::keyClicks(edit, QStringLiteral("5"));
        QCOMPARE(int(bench->method().method.hours), 255);
    }

    // With the manual method waiting for a start, the limits on screen are the limits the start sends: the
    // module's idle limit reports do not replace them, and a lower maximum cuts the method down with the boxes.
    void manualLimits_onScreenAreWhatTheStartSends_data()
    {
        // "reported" is what the module sends for the given code; the last two columns are the
        // limits expected on screen, in the method and on the wire.
        QTest::addColumn<quint8>("code");
        QTest::addColumn<double>("reported");
        QTest::addColumn<double>("voltage");
        QTest::addColumn<double>("current");
        QTest::newRow("idle voltage limit") << quint8(param_voltage_limit) << 0.0 << 14.4 << 5.0;
        QTest::newRow("idle current limit") << quint8(param_current_limit) << 0.0 << 14.4 << 5.0;
        // A maximum of 12 cuts the 14.4 to 12 and leaves the current alone; the row below does the
        // same for the current.
        QTest::newRow("lower maximum voltage") << quint8(param_max_voltage) << 12.0 << 12.0 << 5.0;
        QTest::newRow("lower maximum current") << quint8(param_max_current) << 3.0 << 14.4 << 3.0;
    }
    void manualLimits_onScreenAreWhatTheStartSends()
    {
        QFETCH(quint8, code);
        QFETCH(double, reported);
        QFETCH(double, voltage);
        QFETCH(double, current);

        auto *volt = bench->ui<QDoubleSpinBox>("sbVoltLimit");
        auto *curr = bench->ui<QDoubleSpinBox>("sbCurrLimit");
        build_manual(14.4, 5.0);
        // The measured voltage tells when the report has been shown.
        bench->module.push(bound_channel, { { code, milli_bytes(reported) }, { param_voltage, milli_bytes(12.6) } });
        QTRY_COMPARE(bench->ui<QDoubleSpinBox>("lbVolt")->value(), 12.6);
        QCOMPARE(volt->value(), voltage);
        QCOMPARE(curr->value(), current);
        // The boxes were compared at once, while the method may take over a reduced limit a little
        // later, hence the retries.
        QTRY_VERIFY(qFuzzyCompare(bench->method().method.voltage, voltage));
        QTRY_VERIFY(qFuzzyCompare(bench->method().method.current, current));

        bench->ui<QPushButton>("bStart")->click();
        QTRY_COMPARE(module_state(), quint16(state_running));
        method_full_t sent;
        const QByteArray wire = bench->module.value(bound_channel, param_method);
        // A result of 0 would leave nothing decoded to compare, so it is ruled out before the
        // limits are read.
        QVERIFY(method_from_wire(
                    reinterpret_cast<const std::uint8_t *>(wire.constData()), std::size_t(wire.size()), sent)
            > 0);
        // The values have been through the wire form and back, so they are compared to within 0.01
        // rather than exactly.
        QVERIFY2(qAbs(sent.method.voltage - voltage) < 0.01, qPrintable(QString::number(sent.method.voltage)));
        QVERIFY2(qAbs(sent.method.current - current) < 0.01, qPrintable(QString::number(sent.method.current)));
    }

    // With no method installed the controls have nothing to write into, and they must not create
    // one: it stays without stages, and the identifier stays no_id.
    void limitControls_withoutAMethod_changeNothing()
    {
        QVERIFY(bench->method().stages.empty());
        bench->ui<QSpinBox>("sbCycleTotal")->setValue(4);
        bench->ui<QLineEdit>("edTimeLimit")->setText(QStringLiteral("1:00:00"));
        bench->ui<QPushButton>("bDischarge")->click();
        QVERIFY(bench->method().stages.empty());
        QCOMPARE(bench->display->shown_method_id(), quint16(method_t::no_id));
    }

    void values_showWhatTheChannelReports()
    {
        // All values go out in one push, so once the work time is shown the others can be compared
        // at once. The negative current checks that the sign survives the conversion from
        // thousandths.
        bench->module.push(bound_channel,
            { { param_voltage, milli_bytes(12.6) }, { param_current, milli_bytes(-3.2) },
                { param_capacity, milli_bytes(1.234) }, { param_temperature_main, milli_bytes(25) },
                { param_work_time, hms_bytes(1, 2, 3) }, { param_cycle_number, u32_bytes(3) },
                { param_mode, u32_bytes(2) } });
        auto *capacity = bench->ui<QDoubleSpinBox>("edCapacity");
        QTRY_COMPARE(bench->ui<QLineEdit>("lb_work_time")->text(), QStringLiteral("01:02:03"));
        QCOMPARE(bench->ui<QDoubleSpinBox>("lbVolt")->value(), 12.6);
        QCOMPARE(bench->ui<QDoubleSpinBox>("lbCurr")->value(), -3.2);
        QCOMPARE(capacity->value(), 1.234);
        // A charger shows capacity in ampere-hours.
        QCOMPARE(capacity->text(), QStringLiteral("1.234   Ач"));
        QCOMPARE(bench->ui<QLabel>("labelCapacity")->toolTip(), QStringLiteral("Ёмкость"));
        QCOMPARE(bench->ui<QDoubleSpinBox>("sbTemperature")->text(), QStringLiteral("25.00 °C"));
        QCOMPARE(bench->ui<QSpinBox>("lbCycleNum")->value(), 3);
        QCOMPARE(bench->ui<QLineEdit>("edMode")->text(), mode_text(2));

        // A temperature of exactly zero is shown as "--" and not as 0.00 °C.
        bench->module.push(bound_channel, { { param_temperature_main, milli_bytes(0) } });
        QTRY_COMPARE(bench->ui<QDoubleSpinBox>("sbTemperature")->text(), QStringLiteral("--"));
    }

    void placeholders_unboundAndWithoutLimits()
    {
        build_manual(12.0, 1.0);
        // A new manual method has one cycle. Zero stands for no limit and is shown as the infinity
        // sign.
        QCOMPARE(bench->ui<QSpinBox>("sbCycleTotal")->text(), QStringLiteral("1"));
        bench->ui<QSpinBox>("sbCycleTotal")->setValue(0);
        QCOMPARE(bench->ui<QSpinBox>("sbCycleTotal")->text(), QStringLiteral("∞"));

        // Unbinding has to clear what the method and the channel had filled in, so it is done
        // after a method was installed.
        bench->display->bind(nullptr, 0);
        for (const char *name : { "lb_work_time", "edTimeLimit", "edMethodName" })
            QCOMPARE(bench->ui<QLineEdit>(name)->text(), QStringLiteral("--"));
        QCOMPARE(bench->ui<QLineEdit>("edMode")->text(), QStringLiteral("Не назначено устройство"));
        QCOMPARE(bench->ui<QSpinBox>("lbStageNum")->text(), QStringLiteral("--"));
        // The cycle number falls back to 0, whereas the stage number has a placeholder.
        QCOMPARE(bench->ui<QSpinBox>("lbCycleNum")->text(), QStringLiteral("0"));
        QCOMPARE(bench->ui<QDoubleSpinBox>("edCapacity")->value(), 0.0);
        QVERIFY(!bench->ui<QPushButton>("bResetError")->isVisibleTo(bench->display));
    }

    void linkLost_showsNoConnection()
    {
        // An empty mode text is the sign of a live link with nothing to report. Waiting for it
        // makes sure that the message below comes from the stop and was not there from the
        // beginning.
        QTRY_COMPARE(bench->ui<QLineEdit>("edMode")->text(), QString());
        bench->conn->stop();
        QTRY_COMPARE(bench->ui<QLineEdit>("edMode")->text(), QStringLiteral("Нет связи"));
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_maindisplay)
#include "tst_maindisplay.moc"
