// The connections configuration page on live (unstarted) connections: adding connections and channels,
// renumbering with the channel's settings carried, the removal rules, selection, the monitor binding and the
// connection string taking effect on apply.
#include "mutli_iodev_params.h"
#include "tavoconnectivity.h"
#include "tavoconnectivityparam.h"
#include "tavomonitor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using tavo::TavoConnectivity;

// Drives the connections page through its own widgets and checks the connection objects behind it.
// A test makes connections, opens the editor over them, then clicks, types or selects and compares
// objects, rows and fields. What ties the two sides together is the class-wide list of
// connections: make() adds to it, the page shows it and cleanup() empties it. Connections are
// therefore made before open_editor(), and the editor is destroyed before the connections it
// displays. Rows are addressed by position, connections at the top level and channels beneath
// them.
class ConnectionsEditorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TavoConnectivityParam> editor;

    // Callers use the result without checking it, so a renamed widget ends in a null dereference;
    // the warning leaves its name in the log first.
    template<typename T> T *child(const char *name) const
    {
        T *found = editor->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning("no child %s", name);
        return found;
    }
    QTreeWidget *tree() const { return editor->tree(); }
    // Returns the connection row when channel_row is negative, otherwise the channel row beneath
    // it. Both arguments are zero-based positions, not channel numbers: with channels 1 and 3,
    // row(0, 1) is channel 3. A position that does not exist gives null.
    QTreeWidgetItem *row(int top, int channel_row = -1) const
    {
        QTreeWidgetItem *item = tree()->topLevelItem(top);
        return channel_row < 0 || !item ? item : item->child(channel_row);
    }

    // The object registers itself in the class-wide list, which is how the editor finds it and how
    // cleanup() deletes it; the returned pointer is for looking, not for owning.
    static TavoConnectivity *make(const QString &name, const QList<quint16> &channels)
    {
        // The count is read before the new object is in the list, so the first connection is "Tavo
        // 0"; the port below is computed afterwards, so the same connection gets 5141 + 1 = 5142
        // and the second one 5143.
        auto *conn = new TavoConnectivity(QStringLiteral("Tavo %1").arg(TavoConnectivity::connectivity_count()));
        conn->set_name(name);
        // A closed loopback port: nothing here starts a link anyway.
        conn->set_connection_string(QStringLiteral("tcp=127.0.0.1:%1").arg(5141 + conn->connectivity_count()));
        // Mode 1 is what the page shows as "Зарядное". Tests that need to tell a carried mode from
        // a fresh one set mode 0.
        for (quint16 channel : channels)
            conn->add_channel(channel, 1);
        return conn;
    }

    // Call it after the connections are made. A QVERIFY that fails in here returns from this
    // helper only, and the test goes on with its next line.
    void open_editor()
    {
        editor = std::make_unique<TavoConnectivityParam>();
        editor->resize(900, 600);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    }

    // What the delegate does when the operator types a new number into a channel row.
    void type_number(QTreeWidgetItem *item, int number)
    {
        // Making the row current also loads the channel page with this channel, which the
        // renumbering test relies on when it reads the box number afterwards.
        tree()->setCurrentItem(item);
        // The delegate works on model indexes, not on items, so the row is translated: first the
        // connection at the top level, then the channel under it in column 1, where the number
        // stands.
        const QModelIndex parent = tree()->model()->index(tree()->indexOfTopLevelItem(item->parent()), 0);
        const QModelIndex index = tree()->model()->index(item->parent()->indexOfChild(item), 1, parent);
        QStyleOptionViewItem option;
        // Calling the delegate directly avoids depending on focus and key events. The spin box is
        // a child of the viewport, but the unique_ptr deletes it at the end of this helper, and a
        // deleted child leaves its parent by itself.
        std::unique_ptr<QWidget> spin(tree()->itemDelegate()->createEditor(tree()->viewport(), option, index));
        QVERIFY(qobject_cast<QSpinBox *>(spin.get()));
        tree()->itemDelegate()->setEditorData(spin.get(), index);
        static_cast<QSpinBox *>(spin.get())->setValue(number);
        // This is the commit: the typed number reaches the model here, and the page either
        // renumbers the channel or puts the old number back.
        tree()->itemDelegate()->setModelData(spin.get(), tree()->model(), index);
    }

private slots:
    // Runs after every test and every data row, also when one has failed, so the next one starts
    // with a connection count of 0. Names and ports depend on that count.
    void cleanup()
    {
        // The page refers to the live connections, so it has to go while they still exist.
        editor.reset();
        qDeleteAll(TavoConnectivity::connectivities());
    }

    void addConnection_isNamedAfterTheRows_andTakesTheShownString()
    {
        make(QStringLiteral("A"), { 1 });
        make(QStringLiteral("B"), { 1, 2 });
        open_editor();
        // Opening the page selects the first connection, so the string read from the form below is
        // that of "A".
        QCOMPARE(tree()->currentItem(), row(0));
        const QString shown = child<mutli_iodev_params>("conn_params")->connection_string();
        QCOMPARE(shown, QStringLiteral("tcp=127.0.0.1:5142"));

        child<QToolButton>("tbNewConn")->click();
        QCOMPARE(TavoConnectivity::connectivity_count(), 3);
        tree()->setCurrentItem(row(2, 0));
        QCOMPARE(child<QComboBox>("channel_type")->currentText(), QStringLiteral("Зарядное"));
        tree()->setCurrentItem(row(2));
        // The object name counts from zero and the visible name from one: with two connections
        // present, the third becomes "Tavo 2" and "Соединение - 3".
        TavoConnectivity *added = TavoConnectivity::connectivity_at(2);
        QCOMPARE(added->objectName(), QStringLiteral("Tavo 2"));
        QCOMPARE(added->name(), QStringLiteral("Соединение - 3"));
        QCOMPARE(added->connection_string(), shown);
        // A new connection comes with one channel, number 1 in mode 1, so it never starts out
        // empty.
        QCOMPARE(added->channels(), QList<quint16> { 1 });
        QCOMPARE(added->channel_mode(1), 1);
        QCOMPARE(tree()->currentItem(), row(2));
        QCOMPARE(row(2)->text(0), QStringLiteral("Соединение - 3"));
        QCOMPARE(row(2)->text(1), shown);
        QCOMPARE(row(2, 0)->text(0), QStringLiteral("Зарядное"));
        QCOMPARE(row(2, 0)->text(1), QStringLiteral("1"));
        QVERIFY(TavoConnectivity::modified_count() > 0);
    }

    // The new number is the highest one plus one, and gaps are not filled: 1, 2, 7 gives 8, not 3.
    // An empty connection starts at 1, 253 still gives 254, and with 255 present the click adds
    // nothing.
    void addChannel_takesTheNextNumber_data()
    {
        QTest::addColumn<QList<quint16>>("present");
        QTest::addColumn<QList<quint16>>("after");
        QTest::newRow("after the highest, gaps left") << QList<quint16> { 1, 2, 7 } << QList<quint16> { 1, 2, 7, 8 };
        QTest::newRow("first channel") << QList<quint16> {} << QList<quint16> { 1 };
        QTest::newRow("254 is the last number") << QList<quint16> { 253 } << QList<quint16> { 253, 254 };
        QTest::newRow("none after 255") << QList<quint16> { 255 } << QList<quint16> { 255 };
    }
    void addChannel_takesTheNextNumber()
    {
        QFETCH(QList<quint16>, present);
        QFETCH(QList<quint16>, after);
        TavoConnectivity *conn = make(QStringLiteral("A"), present);
        open_editor();
        // With channels present the click is made from a channel row, without them from the
        // connection row, so the button is tried from both kinds of row.
        tree()->setCurrentItem(row(0, present.isEmpty() ? -1 : 0));
        child<QToolButton>("tbAddChannel")->click();
        QCOMPARE(conn->channels(), after);
        QCOMPARE(row(0)->childCount(), after.size());
        // In the refused case there is no new channel to look at; otherwise the selection must
        // have moved to it, and its number is the last in the list.
        if (after != present) {
            QCOMPARE(TavoConnectivityParam::row_channel(tree()->currentItem()), after.last());
            QCOMPARE(conn->channel_mode(after.last()), 1);
            QCOMPARE(child<QComboBox>("channel_type")->currentText(), QStringLiteral("Зарядное"));
        }
    }

    // The row edited is channel 3 beside channel 1. Typing 5 gives 1, 5; typing 1 collides with
    // the neighbour, and typing 3 changes nothing, so both leave 1, 3.
    void renumbering_movesTheChannelWithItsSettings_orSnapsBack_data()
    {
        QTest::addColumn<int>("typed");
        QTest::addColumn<QList<quint16>>("after");
        QTest::addColumn<quint16>("shown");
        QTest::newRow("free number") << 5 << QList<quint16> { 1, 5 } << quint16(5);
        QTest::newRow("taken number") << 1 << QList<quint16> { 1, 3 } << quint16(3);
        QTest::newRow("same number") << 3 << QList<quint16> { 1, 3 } << quint16(3);
    }
    void renumbering_movesTheChannelWithItsSettings_orSnapsBack()
    {
        QFETCH(int, typed);
        QFETCH(QList<quint16>, after);
        QFETCH(quint16, shown);
        TavoConnectivity *conn = make(QStringLiteral("A"), { 1, 3 });
        // Each setting differs from what a newly added channel has, mode 0 instead of 1 and box 7
        // instead of 0, so a channel that was recreated without its settings would show up below.
        conn->set_channel_mode(3, 0);
        // 0.25 and 4.5 are exact in binary, so the pair can be compared for equality later.
        conn->set_cell_limits(3, 0.25, 4.5);
        conn->set_box_number(3, 7);
        conn->set_device_number(3, 9);
        conn->set_channel_color(3, QStringLiteral("#123456"));
        open_editor();

        type_number(row(0, 1), typed);
        QCOMPARE(conn->channels(), after);
        // The row is looked up again instead of being kept across the edit. It is the second one
        // in all three cases, since 5 and 3 both sort after 1.
        QTreeWidgetItem *item = row(0, 1);
        QCOMPARE(item->text(1), QString::number(shown));
        QCOMPARE(TavoConnectivityParam::row_channel(item), shown);
        // The old number is only kept on the row while an edit is being settled; one left behind
        // would be visible here.
        QVERIFY(!item->data(1, TavoConnectivityParam::role_old_number).isValid());
        QCOMPARE(conn->channel_mode(shown), 0);
        QCOMPARE(conn->cell_limits(shown), qMakePair(0.25, 4.5));
        QCOMPARE(conn->box_number(shown), 7);
        QCOMPARE(conn->device_number(shown), 9);
        QCOMPARE(conn->channel_color(shown), QStringLiteral("#123456"));
        // The other channel is untouched.
        QCOMPARE(conn->box_number(1), 0);
        QCOMPARE(child<QSpinBox>("spinBoxBoxNumber")->value(), 7);
    }

    // A connection keeps at least one channel: its only channel cannot be removed, while the
    // connection itself can. With two channels either rule is seen in turn, because removing
    // channel 2 makes channel 1 the only one.
    void removeButton_followsTheRules()
    {
        TavoConnectivity *single = make(QStringLiteral("A"), { 1 });
        TavoConnectivity *pair = make(QStringLiteral("B"), { 1, 2 });
        open_editor();
        auto *remove = child<QToolButton>("tbRemove");

        tree()->setCurrentItem(row(0, 0));
        QVERIFY(!remove->isEnabled());
        tree()->setCurrentItem(row(0));
        QVERIFY(remove->isEnabled());

        tree()->setCurrentItem(row(1, 1));
        QVERIFY(remove->isEnabled());
        remove->click();
        QCOMPARE(pair->channels(), QList<quint16> { 1 });
        QCOMPARE(row(1)->childCount(), 1);
        tree()->setCurrentItem(row(1, 0));
        QVERIFY(!remove->isEnabled());

        // The pointer turns null when the object is destroyed, which proves that the button
        // deletes the connection and not just its row. From the click on, single must not be used.
        const QPointer<TavoConnectivity> going = single;
        tree()->setCurrentItem(row(0));
        remove->click();
        QVERIFY(going.isNull());
        QCOMPARE(TavoConnectivity::connectivities(), QList<TavoConnectivity *> { pair });
        QCOMPARE(tree()->topLevelItemCount(), 1);
        // The remaining connection moves up to position 0, and its row must still lead to the same
        // object.
        QCOMPARE(TavoConnectivityParam::row_connection(row(0)), pair);
    }

    void channelPage_editsTheLiveChannel()
    {
        TavoConnectivity *conn = make(QStringLiteral("A"), { 1, 2 });
        open_editor();
        tree()->setCurrentItem(row(0, 1));
        QCOMPARE(child<QStackedWidget>("conn_stacked")->currentWidget()->objectName(), QStringLiteral("channel_page"));
        // The connection string belongs to the whole connection, so its form is locked while a
        // channel row is current.
        QVERIFY(!child<QWidget>("conn_params")->isEnabled());
        // Box and device number 0 show as "--".
        QCOMPARE(child<QSpinBox>("spinBoxBoxNumber")->text(), QStringLiteral("--"));

        // These fields write straight to the channel, with no apply step, unlike the connection
        // string.
        child<QSpinBox>("spinBoxBoxNumber")->setValue(4);
        child<QSpinBox>("spinBoxDeviceNumber")->setValue(11);
        auto *type = child<QComboBox>("channel_type");
        // The entry is found by its mode value, so the test does not depend on the order of the
        // list.
        type->setCurrentIndex(type->findData(0));
        QCOMPARE(conn->box_number(2), 4);
        QCOMPARE(conn->device_number(2), 11);
        QCOMPARE(conn->channel_mode(2), 0);
        QCOMPARE(row(0, 1)->text(0), QStringLiteral("Источник"));
        QCOMPARE(conn->box_number(1), 0);
    }

    // Typing changes the form alone. Undo brings the stored string back without announcing
    // anything, and apply writes the string to the connection and its row and emits configureApply
    // once.
    void connectionString_takesEffectOnlyOnApply()
    {
        TavoConnectivity *conn = make(QStringLiteral("A"), { 1 });
        const QString before = conn->connection_string();
        open_editor();
        QSignalSpy applied(editor.get(), &TavoConnectivityParam::configureApply);
        auto *host = child<mutli_iodev_params>("conn_params")->findChild<QLineEdit *>(QStringLiteral("host_addr"));
        host->setText(QStringLiteral("localhost"));
        QCOMPARE(conn->connection_string(), before);

        auto *undo = child<mutli_iodev_params>("conn_params")->findChild<QToolButton *>(QStringLiteral("tbUndo"));
        undo->click();
        QCOMPARE(host->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(applied.count(), 0);

        host->setText(QStringLiteral("localhost"));
        child<mutli_iodev_params>("conn_params")->findChild<QToolButton *>(QStringLiteral("tbApply"))->click();
        const QString after = QString(before).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        QCOMPARE(conn->connection_string(), after);
        QCOMPARE(row(0)->text(1), after);
        QCOMPARE(applied.count(), 1);
    }

    // One form serves every row: a row shows and writes its own string, with defaults for what it leaves out.
    void connectionRow_showsItsOwnString_notThePreviousRows()
    {
        // With empty port lists the names in the form come from the strings alone, not from
        // devices on the machine running the test.
        mutli_iodev_params::set_port_listers([] { return QStringList(); }, [] { return QStringList(); });
        // A failed QCOMPARE returns early, and the guard still takes the listers off, so later
        // tests do not inherit them.
        const auto restore = qScopeGuard([] { mutli_iodev_params::set_port_listers(nullptr, nullptr); });
        // Every setting here differs from its default, so anything leaking into the bare COM4 row
        // would change the string expected there, 115200,8,1,0,0.
        make(QStringLiteral("A"), { 1 })->set_connection_string(QStringLiteral("ftdi=A1B2:921600,7,2,1,512"));
        TavoConnectivity *b = make(QStringLiteral("B"), { 1 });
        b->set_connection_string(QStringLiteral("serial=COM4"));
        open_editor();
        auto *form = child<mutli_iodev_params>("conn_params");
        tree()->setCurrentItem(row(0));
        QCOMPARE(form->connection_string(), QStringLiteral("ftdi=A1B2:921600,7,2,1,512"));
        tree()->setCurrentItem(row(1));
        QCOMPARE(form->connection_string(), QStringLiteral("serial=COM4:115200,8,1,0,0"));

        // Applying one changed field writes the complete string, so the defaults shown for the
        // bare port are now stored with it.
        form->findChild<QComboBox *>(QStringLiteral("cbBaud"))->setEditText(QStringLiteral("9600"));
        form->findChild<QToolButton *>(QStringLiteral("tbApply"))->click();
        QCOMPARE(b->connection_string(), QStringLiteral("serial=COM4:9600,8,1,0,0"));
    }

    // The link's pace and reply timeout belong to the connection whose row is current.
    void linkTiming_isEditedPerConnection_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("fallback");
        QTest::newRow("send pace") << "spinBoxSendInterval" << TavoConnectivity::default_send_interval;
        QTest::newRow("reply timeout") << "spinBoxReplyTimeout" << TavoConnectivity::default_reply_timeout;
    }
    void linkTiming_isEditedPerConnection()
    {
        QFETCH(QString, field);
        QFETCH(int, fallback);
        const bool pace_field = field == QLatin1String("spinBoxSendInterval");
        // Both data rows share the test body; this reads back whichever of the two values the
        // field under test edits.
        const auto value_of = [&](TavoConnectivity *c) { return pace_field ? c->send_interval() : c->reply_timeout(); };
        TavoConnectivity *first = make(QStringLiteral("A"), { 1 });
        TavoConnectivity *second = make(QStringLiteral("B"), { 1 });
        // Set on the second connection only and before the page opens, so the box has to go from
        // the default to 40 when the row changes.
        pace_field ? second->set_send_interval(40) : second->set_reply_timeout(40);
        open_editor();
        auto *box = child<QSpinBox>(qPrintable(field));
        QCOMPARE(box->value(), fallback);
        QCOMPARE(box->minimum(), 10);
        tree()->setCurrentItem(row(1));
        QCOMPARE(box->value(), 40);
        // Taken after the setup, so only the edit that follows can account for a higher count.
        const int changes = TavoConnectivity::modified_count();
        box->setValue(20);
        QCOMPARE(value_of(second), 20);
        QCOMPARE(value_of(first), fallback);
        // A timing change alone is a configuration change: leaving the page writes the file.
        QVERIFY(TavoConnectivity::modified_count() > changes);
    }

    void selectConnection_andTheMonitorFollowTheRow()
    {
        make(QStringLiteral("A"), { 1 });
        TavoConnectivity *conn = make(QStringLiteral("B"), { 2, 6 });
        TavoConnectivity *empty = make(QStringLiteral("C"), {});
        open_editor();
        auto *monitor = child<TavoMonitor>("tavo_mon");

        // Channel 0 selects the connection's own row, and the monitor then takes the first
        // channel, here 2. A real number such as 6 selects that channel's row.
        editor->select_connection(conn, 0);
        QCOMPARE(tree()->currentItem(), row(1));
        QVERIFY(row(1)->isExpanded());
        QCOMPARE(monitor->source(), conn);
        QCOMPARE(monitor->channel(), quint16(2));

        editor->select_connection(conn, 6);
        QCOMPARE(tree()->currentItem(), row(1, 1));
        QCOMPARE(monitor->channel(), quint16(6));

        // Without channels the monitor is still bound to the connection, with channel 0.
        editor->select_connection(empty, 0);
        QCOMPARE(monitor->source(), empty);
        QCOMPARE(monitor->channel(), quint16(0));

        // A null connection is ignored, so the row chosen by the previous call stays current.
        editor->select_connection(nullptr, 1);
        QCOMPARE(tree()->currentItem(), row(2));
    }

    void leavingThePage_dropsTheRows_andComingBackShowsTheLiveList()
    {
        make(QStringLiteral("A"), { 1 });
        open_editor();
        QCOMPARE(tree()->topLevelItemCount(), 1);
        // Hiding empties the tree and showing fills it again from the list, so a connection made
        // in between appears without any call to the editor, and the selection restarts at the
        // first row.
        editor->hide();
        QCOMPARE(tree()->topLevelItemCount(), 0);
        make(QStringLiteral("B"), { 3 });
        editor->show();
        QCOMPARE(tree()->topLevelItemCount(), 2);
        QCOMPARE(row(1, 0)->text(1), QStringLiteral("3"));
        QCOMPARE(tree()->currentItem(), row(0));
    }
};

QTEST_MAIN(ConnectionsEditorTest)
#include "tst_connectionseditor.moc"
