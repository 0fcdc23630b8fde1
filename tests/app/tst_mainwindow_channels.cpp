// The main window around live channels: activating a channel binds the channel pages and names it in the
// status bar, the reports button follows the channel type, the method editor keeps its page while it holds
// unsaved edits, and leaving the connection settings applies them.
#include "mainwindow.h"
#include "modulepeer.h"
#include "pagehooks.h"
#include "tavochannelmimimal.h"
#include "tavoconnectivity.h"
#include "tavomaindisplay.h"
#include "tavomethodeditor.h"
#include "tavomethodstree.h"
#include "tavoreadywidget.h"
#include "tavotabmethodeditor.h"
#include "tavowidget.h"
#include "testfolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

using tavo::TavoConnectivity;

namespace {

// Upper bound only: the QTRY checks poll and go on as soon as their condition holds, so a passing
// run seldom waits this long.
constexpr int wait_ms = 10000;

// Stands in for the method editor: remembers what the window asked of it.
class StandInMethodEditor : public QWidget, public MethodEditorHooks
{
public:
    // Tests set it directly; the window sees the change the next time it asks has_unsaved_edits().
    bool dirty = false;
    // Kept in call order, so a test can compare the whole history, such as "enter 1" then "leave",
    // and catch an extra call as well as a missing one.
    QStringList calls;

    bool has_unsaved_edits() const override { return dirty; }
    void enter_editor(int channel_type) override { calls << QStringLiteral("enter %1").arg(channel_type); }
    void leave_editor() override { calls << QStringLiteral("leave"); }
};

} // namespace

// Stands in for the connections editor: a tree laid out as the real one keeps it.
class StandInConnectionsEditor : public QWidget, public ConnectionsEditorHooks
{
    Q_OBJECT
public:
    StandInConnectionsEditor()
    {
        // Parented to this widget, which therefore deletes it; the pointer must not outlive the
        // editor.
        tree = new QTreeWidget(this);
        tree->setColumnCount(2);
        (new QVBoxLayout(this))->addWidget(tree);
    }

    // Adds a top-level row for the connection and one child row per channel, in the order of
    // conn->channels(). With the channels 1, 2, 3 made in init(), child(1) is therefore channel 2.
    // Channels added to the connection later do not appear.
    QTreeWidgetItem *add_connection(TavoConnectivity *conn)
    {
        auto *item = new QTreeWidgetItem(tree, { conn->name() });
        // The pointer sits in column 0 of the connection row, while a channel number sits in
        // column 1 of its child row, both under Qt::UserRole. Code that reads the tree depends on
        // this pairing of column and role.
        item->setData(0, Qt::UserRole, QVariant::fromValue(conn));
        for (quint16 channel : conn->channels()) {
            auto *child = new QTreeWidgetItem(item, { QString(), QString::number(channel) });
            // The number is stored as a uint variant beside the text, so a reader need not parse
            // the label.
            child->setData(1, Qt::UserRole, uint(channel));
        }
        return item;
    }

    // Only records the request and leaves the tree's current item alone, so tests place the
    // current item themselves.
    void select_connection(TavoConnectivity *conn, quint16 channel) override { selected.append({ conn, channel }); }
    QTreeWidget *connections_tree() const override { return tree; }

    QTreeWidget *tree;
    QList<QPair<TavoConnectivity *, quint16>> selected;

signals:
    void configureApply();
};

// Each test runs with a new folder, simulated module, connection and window, built in init() and
// taken down in cleanup(). Tests then drive the window through its named children and public
// calls.
class MainWindowChannelsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<engine_testing::ModulePeer> peer;
    std::unique_ptr<MainWindow> window;
    // Not owned here: cleanup() deletes it through the static list of connections, and init() sets
    // it again before the next test.
    TavoConnectivity *conn = nullptr;

    // Looks a child up by type and object name. A miss is logged by name before null is returned,
    // so the log tells which lookup failed even where a caller uses the result at once.
    template<typename T = QWidget> T *child(const char *name) const
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning("no child %s", name);
        return found;
    }
    QAction *action(const char *name) const { return child<QAction>(name); }
    QString current_page() const { return child<QStackedWidget>("stackedWidget")->currentWidget()->objectName(); }
    QString status() const { return child<QStatusBar>("statusBar")->currentMessage(); }
    TavoReadyWidget *overview() const { return child<TavoReadyWidget>("tavo_ready"); }

    // Matches both connection and channel, since a channel number alone is not unique across
    // connections. Returns null when there is no such tile. The list is searched anew at each
    // call, so no tile pointer is kept from before a change.
    TavoChannelMimimal *tile(quint16 channel) const
    {
        for (TavoChannelMimimal *t : overview()->tiles()) {
            if (t->source() == conn && t->channel() == channel)
                return t;
        }
        return nullptr;
    }

    // Only the low byte counts, and it must be exactly 1: 0x0101 gives 1 and is open, 0x0100 gives
    // 0 and is not.
    bool session_open(quint16 channel) const { return (conn->session_value(channel) & 0xFF) == 1; }

private slots:
    // Channel 1 a charger, 2 a source, 3 a charger that never answers.
    void init()
    {
        // Made first and dropped last, so that the folder is there for as long as the window and
        // connections may use files.
        folder = std::make_unique<TestFolder>();
        peer = std::make_unique<engine_testing::ModulePeer>();
        // Silenced before any connection exists, so channel 3 has no chance to open a session
        // first.
        peer->set_silent(3);
        conn = new TavoConnectivity(QStringLiteral("Tavo 0"));
        conn->set_name(QStringLiteral("Соединение - 1"));
        conn->set_connection_string(peer->connection_string());
        // The second argument is the channel type, 1 for a charger and 0 for a source; the same
        // numbers come back in the "enter 1" and "enter 0" calls checked below.
        conn->add_channel(1, 1);
        conn->add_channel(2, 0);
        conn->add_channel(3, 1);
        window = std::make_unique<MainWindow>();
        window->show();
        // Channel 3 is left out, because waiting for it would run into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(session_open(1) && session_open(2), wait_ms);
    }
    void cleanup()
    {
        // The window goes before the connections because its pages are bound to them, and the peer
        // goes after the connections that talk to it.
        window.reset();
        // The list is static and outlives the window, so it is cleared here to keep connections
        // from leaking into the next test.
        qDeleteAll(TavoConnectivity::connectivities());
        peer.reset();
        folder.reset();
    }

    void activatingATile_bindsEveryChannelPage_andNamesTheChannel()
    {
        QCOMPARE(current_page(), QStringLiteral("tavo_ready"));
        // A real mouse click on the tile's name, so the tile's own event handling is tested along
        // with the binding.
        QTest::mouseClick(tile(2)->form().name, Qt::LeftButton);

        QCOMPARE(status(), QStringLiteral("Соединение - 1 : 2 [ ID 002B ]"));
        QCOMPARE(current_page(), QStringLiteral("tavo_view"));
        QVERIFY(action("actTavoView")->isChecked());
        QVERIFY(action("actTavoView")->isEnabled());
        QVERIFY(action("actMethod_Editor")->isEnabled());
        for (const char *name : { "tavo_display", "tavo_method", "tabChart", "tabCell", "tavo_ready" }) {
            const auto *part = child<TavoWidget>("tavo_widget")->findChild<TavoBaseWidget *>(QLatin1String(name));
            // The name is the failure message, telling which pass of the loop failed; the check
            // also guards the calls on part below.
            QVERIFY2(part, name);
            QCOMPARE(part->source(), conn);
            // QCOMPARE wants the same type on both sides, hence the cast of the literal.
            QCOMPARE(part->channel(), quint16(2));
        }
        // The reports page and the channel's report inside it.
        for (const char *name : { "tavo_report", "tabReport" }) {
            const auto *part = window->findChild<TavoBaseWidget *>(QLatin1String(name));
            QVERIFY2(part, name);
            QCOMPARE(part->source(), conn);
            QCOMPARE(part->channel(), quint16(2));
        }
    }

    // The first press on a tile opens the channel page; the rest of a double-click must not press what lies under
    // the pointer there. A click once the double-click time has passed acts as usual.
    void doubleClickOnATile_doesNotActOnThePageItOpens()
    {
        // Wide enough that even on a slow machine the double-click below falls inside the interval
        // started by the click on the tile.
        QApplication::setDoubleClickInterval(1000);
        // Any control of the channel page will do: the chart's pause, a plain toggle.
        auto *pause = child<TavoWidget>("tavo_widget")->findChild<QAbstractButton *>(QStringLiteral("pause_button"));
        QVERIFY(pause);
        QSignalSpy pressed(pause, &QAbstractButton::clicked);

        QTest::mouseClick(tile(1)->form().name, Qt::LeftButton);
        QCOMPARE(current_page(), QStringLiteral("tavo_view"));
        // A hidden or disabled button would give no clicks either, and the zero count below would
        // then prove nothing.
        QVERIFY(pause->isVisible() && pause->isEnabled());
        QTest::mouseDClick(pause, Qt::LeftButton);
        QCOMPARE(pressed.count(), 0);

        // The comma expression clicks again at each poll and then looks at the spy, so it succeeds
        // with the first click accepted after the 1000 ms interval, well within the 5000 ms
        // allowed.
        QTRY_VERIFY_WITH_TIMEOUT((QTest::mouseClick(pause, Qt::LeftButton), !pressed.isEmpty()), 5000);
        pressed.clear();
        // Choosing another channel while the channel page is shown arms nothing.
        window->channel_activated(tile(2), true);
        // No wait here: the click must count at once, taking the cleared spy from 0 to 1.
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
    }

    // The alarm's acknowledge button comes and goes beside the overview button; the buttons after it, the exit
    // button last, stay where the pointer may already be.
    void acknowledgeButton_comingAndGoing_movesNoOtherButton()
    {
        auto *acknowledge = child<QToolButton>("buttonAlarmAck");
        auto *exit = child<QToolButton>("buttonExit");
        QVERIFY(acknowledge && exit);
        // If the button were already shown, show() below would change nothing and the positions
        // would match trivially.
        QVERIFY(!acknowledge->isVisible());
        // Mapped to the window, so a shift of any container in between shows up as well as a move
        // within the button's own parent.
        const QPoint exit_at = exit->mapTo(window.get(), QPoint());
        acknowledge->show();
        QTRY_VERIFY(acknowledge->isVisible() && acknowledge->width() > 0);
        // Lets pending layout events run, so the comparison sees the final positions.
        QCoreApplication::processEvents();
        QCOMPARE(exit->mapTo(window.get(), QPoint()), exit_at);
        acknowledge->hide();
        QCoreApplication::processEvents();
        QCOMPARE(exit->mapTo(window.get(), QPoint()), exit_at);
    }

    void channelWithoutSession_isShownAsNotConnected()
    {
        overview()->selectChannel(conn, 3);
        // The bracket holds the no-connection text where a channel with a session shows its ID.
        QCOMPARE(status(), QStringLiteral("Соединение - 1 : 3 [ нет соединения ]"));
        // The pages are bound all the same: the operator may look at a channel that does not answer.
        QCOMPARE(child<TavoMainDisplay>("tavo_display")->channel(), quint16(3));
    }

    void activatingNothing_unbindsThePages_andDisablesTheirActions()
    {
        overview()->selectChannel(conn, 1);
        // Establishes that the button is shown for a charger, so that finding it hidden at the end
        // is a real change. isHidden() reads the button's own state, whether or not its parents
        // are on screen.
        QVERIFY(!child<QToolButton>("buttonTavoReport")->isHidden());

        window->channel_activated(nullptr, false);
        QCOMPARE(status(), QStringLiteral("Не выбрано"));
        QVERIFY(!child<TavoMainDisplay>("tavo_display")->source());
        QVERIFY(!action("actTavoView")->isEnabled());
        QVERIFY(!action("actMethod_Editor")->isEnabled());
        QVERIFY(child<QToolButton>("buttonTavoReport")->isHidden());
    }

    void sourceChannel_hidesTheReportsButton_andChecksTheChannelButton()
    {
        overview()->selectChannel(conn, 1);
        auto *reports = child<QToolButton>("buttonTavoReport");
        // Puts the reports page up and its button in the checked state, the case in which
        // switching to a source has to move the check mark.
        QTest::mouseClick(reports, Qt::LeftButton);
        QVERIFY(reports->isChecked());
        QCOMPARE(current_page(), QStringLiteral("tavo_report"));

        overview()->selectChannel(conn, 2);
        QVERIFY(reports->isHidden());
        QVERIFY(!reports->isChecked());
        QVERIFY(child<QToolButton>("buttonTavoView")->isChecked());
        // Only the buttons change; the page stays until the operator picks another.
        QCOMPARE(current_page(), QStringLiteral("tavo_report"));

        overview()->selectChannel(conn, 1);
        QVERIFY(!reports->isHidden());
    }

    void workspaceBoard_movesTheOverviewSelection()
    {
        overview()->selectChannel(conn, 1);
        // Emitted by hand in place of a choice on the board. The signal must reach the overview,
        // whose current tile moves, and the display page must follow.
        emit child<TavoWidget>("tavo_widget")->channel_activated(conn, 2);
        QCOMPARE(overview()->current(), tile(2));
        QCOMPARE(child<TavoMainDisplay>("tavo_display")->channel(), quint16(2));
    }

    void methodEditor_isEnteredWithTheChannelType_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("call");
        QTest::newRow("charger") << 1 << QStringLiteral("enter 1");
        QTest::newRow("source") << 2 << QStringLiteral("enter 0");
    }
    void methodEditor_isEnteredWithTheChannelType()
    {
        QFETCH(int, channel);
        QFETCH(QString, call);
        // Never deleted here: the lookup below finds it among the window's children, so it goes
        // when the window does.
        auto *editor = new StandInMethodEditor;
        window->set_method_editor(editor);
        QCOMPARE(child<QWidget>("method_editor"), editor);
        overview()->selectChannel(conn, quint16(channel));

        action("actMethod_Editor")->trigger();
        QCOMPARE(current_page(), QStringLiteral("method_editor_page"));
        QVERIFY(!editor->isHidden());
        action("actReadyView")->trigger();
        QCOMPARE(editor->calls, (QStringList { call, QStringLiteral("leave") }));
        QVERIFY(editor->isHidden());
    }

    void realMethodEditor_showsTheChannelsLibrary_andKeepsItsPageWhileEditing_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("third_column");
        QTest::newRow("charger") << 1 << QStringLiteral("Ёмкость");
        QTest::newRow("source") << 2 << QStringLiteral("Ток");
    }
    void realMethodEditor_showsTheChannelsLibrary_andKeepsItsPageWhileEditing()
    {
        QFETCH(int, channel);
        QFETCH(QString, third_column);
        auto *page = qobject_cast<TavoTabMethodEditor *>(child<QWidget>("method_editor"));
        QVERIFY(page);
        overview()->selectChannel(conn, quint16(channel));
        action("actMethod_Editor")->trigger();
        TavoMethodEditor *models = page->models_tab();
        // Channel 1 was added as a charger and expects library kind 1; channel 2, a source,
        // expects 0.
        QCOMPARE(models->tree()->library_kind(), channel == 1 ? 1 : 0);
        QCOMPARE(models->tree()->headerItem()->text(2), third_column);
        QVERIFY(models->tree()->topLevelItemCount() > 0);

        // Creates a real unsaved edit, so the attempt to leave that follows must be refused until
        // actUndo drops it.
        models->findChild<QAction *>(QStringLiteral("actNew"))->trigger();
        action("actReadyView")->trigger();
        QCOMPARE(current_page(), QStringLiteral("method_editor_page"));
        models->findChild<QAction *>(QStringLiteral("actUndo"))->trigger();
        action("actReadyView")->trigger();
        QCOMPARE(current_page(), QStringLiteral("tavo_ready"));
    }

    void unsavedMethodEdits_keepTheEditorPage_data()
    {
        QTest::addColumn<QString>("other");
        for (const char *name :
            { "actReadyView", "actTavoView", "actConfigure", "actStyle", "actDevMethod", "actTavoReport", "actParams" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void unsavedMethodEdits_keepTheEditorPage()
    {
        QFETCH(QString, other);
        auto *editor = new StandInMethodEditor;
        window->set_method_editor(editor);
        overview()->selectChannel(conn, 1);
        action("actMethod_Editor")->trigger();
        editor->dirty = true;

        // Taken before the refusal replaces it, to compare once the message is cleared.
        const QString channel_name = status();
        window->findChild<QAction *>(other)->trigger();
        QCOMPARE(current_page(), QStringLiteral("method_editor_page"));
        QVERIFY(action("actMethod_Editor")->isChecked());
        QVERIFY(child<QToolButton>("buttonMethodEditor")->isChecked());
        QVERIFY(!editor->isHidden());
        // Neither left nor entered again: entering reloads the editor over its edits.
        QCOMPARE(editor->calls, QStringList { QStringLiteral("enter 1") });
        // The refusal is told, and when it times out the channel's name is back.
        const QString refusal = QStringLiteral("Изменения методов не сохранены: нажмите «Применить» или «Отмена»");
        QCOMPARE(status(), refusal);
        // A second refusal must not take the first one for the text to return to: after clearing,
        // the channel's name is still expected.
        window->findChild<QAction *>(other)->trigger();
        QCOMPARE(status(), refusal);
        // Ends the temporary message at once instead of waiting for its timeout.
        child<QStatusBar>("statusBar")->clearMessage();
        QCOMPARE(status(), channel_name);

        editor->dirty = false;
        window->findChild<QAction *>(other)->trigger();
        QVERIFY(current_page() != QStringLiteral("method_editor_page"));
        QCOMPARE(editor->calls.last(), QStringLiteral("leave"));
    }

    void exitWithUnsavedEdits_stillAppliesTheConnections_andCloses()
    {
        auto *editor = new StandInMethodEditor;
        window->set_method_editor(editor);
        overview()->selectChannel(conn, 1);
        action("actMethod_Editor")->trigger();
        editor->dirty = true;
        // The connection built in init() has not been saved yet. Without this check, the count of
        // 0 at the end could have been 0 all along.
        QVERIFY(TavoConnectivity::modified_count() != 0);

        action("actExit")->trigger();
        QVERIFY(!window->isVisible());
        QVERIFY(QFile::exists(app_file_path(QStringLiteral(".conn"))));
        QCOMPARE(TavoConnectivity::modified_count(), 0);
    }

    void configureApply_writesTheConnectionsFile_onlyAfterAChange()
    {
        const QString path = app_file_path(QStringLiteral(".conn"));
        // Writes the file because the connection from init() still counts as modified.
        window->configure_apply();
        QVERIFY(QFile::exists(path));
        QCOMPARE(TavoConnectivity::modified_count(), 0);

        // With the file gone, its presence after the next call tells whether that call wrote
        // anything.
        QFile::remove(path);
        window->configure_apply();
        QVERIFY(!QFile::exists(path));

        // Channel 2 was added with mode 0, so this is a real change and the next apply has
        // something to save.
        conn->set_channel_mode(2, 1);
        window->configure_apply();
        QVERIFY(QFile::exists(path));
        // The restarted link opens the sessions again.
        QTRY_VERIFY_WITH_TIMEOUT(session_open(1) && session_open(2), wait_ms);
    }

    void connectionsPage_selectsTheCurrentConnection_andLeavingMovesTheOverview_data()
    {
        QTest::addColumn<int>("row"); // -1: the connection row, else the channel row at that index
        QTest::addColumn<int>("channel");
        QTest::newRow("connection row: its first channel") << -1 << 1;
        // Row 1 is the second child, hence channel 2; in the row above, -1 picks the connection
        // itself and expects its first channel, 1.
        QTest::newRow("channel row") << 1 << 2;
    }
    void connectionsPage_selectsTheCurrentConnection_andLeavingMovesTheOverview()
    {
        QFETCH(int, row);
        QFETCH(int, channel);
        auto *editor = new StandInConnectionsEditor;
        window->set_connections_editor(editor);
        QTreeWidgetItem *top = editor->add_connection(conn);
        // Starts on channel 3, which neither data row expects, so the overview has to move in both
        // cases.
        overview()->selectChannel(conn, 3);

        action("actConfigure")->trigger();
        QCOMPARE(current_page(), QStringLiteral("conn_params_page"));
        // One request, with channel 0: the connection as a whole is selected, not the channel 3
        // that is current in the overview.
        QCOMPARE(editor->selected, (QList<QPair<TavoConnectivity *, quint16>> { { conn, 0 } }));

        editor->tree->setCurrentItem(row < 0 ? top : top->child(row));
        action("actReadyView")->trigger();
        QCOMPARE(overview()->current(), tile(quint16(channel)));
        QCOMPARE(child<TavoMainDisplay>("tavo_display")->channel(), quint16(channel));
    }

    void editorsApplySignal_runsTheApply()
    {
        auto *editor = new StandInConnectionsEditor;
        window->set_connections_editor(editor);
        editor->tree->setCurrentItem(editor->add_connection(conn)->child(1));
        // The settings page is never opened here, so the signal alone has to bring about the move
        // to channel 2 and the saved file.
        emit editor->configureApply();
        QCOMPARE(overview()->current(), tile(2));
        QVERIFY(QFile::exists(app_file_path(QStringLiteral(".conn"))));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(MainWindowChannelsTest)
#include "tst_mainwindow_channels.moc"
