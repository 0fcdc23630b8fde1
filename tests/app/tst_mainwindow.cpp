/*
 * Drives a real MainWindow by the object names of its children and checks pages, actions, fonts,
 * styles, keys and saved files. For each test init() makes a new folder, puts in it a connections
 * file that leads to the silent port, and only then builds the window, so the file is there from
 * the start. cleanup() takes these down in reverse and restores the font and locale, which belong
 * to the whole process. Tests of what is saved at exit destroy the window themselves and read the
 * file while the folder still exists.
 */
#include "appsettings.h"
#include "mainwindow.h"
#include "paths.h"
#include "quietmodule.h"
#include "runlog.h"
#include "tavowidget.h"
#include "testfolder.h"

#include <QActionGroup>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTest>

#include <memory>

class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so all tests share one port.
    QuietModule quiet;
    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<MainWindow> window;
    QFont app_font;

    // A missing name is logged before null is returned, so the output names the child when the
    // calling test then fails.
    template<typename T = QWidget> T *child(const char *name) const
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning("no child %s", name);
        return found;
    }
    QString current_page() const { return child<QStackedWidget>("stackedWidget")->currentWidget()->objectName(); }

private slots:
    // Taken before any window exists, since leaving the style page changes the application's font.
    void initTestCase() { app_font = QApplication::font(); }
    void init()
    {
        folder = std::make_unique<TestFolder>();
        QVERIFY(quiet.write_connections_file());
        window = std::make_unique<MainWindow>();
    }
    void cleanup()
    {
        // The window goes first: its settings are written into the folder by the time it is
        // destroyed.
        window.reset();
        folder.reset();
        QApplication::setFont(app_font);
        QLocale::setDefault(QLocale::system());
    }

    void caption_isNameAndVersion_inTheTitle()
    {
        // The version stands here and in the check of applicationVersion() below, so a new version
        // changes both.
        const QString expected = QCoreApplication::applicationName() + QStringLiteral("  v:4.9");
        QCOMPARE(window->windowTitle(), expected);
        // The status bar showed the caption until the default connection's channel was activated.
        QVERIFY(child<QStatusBar>("statusBar")->currentMessage().startsWith(QStringLiteral("Соединение - 1 : 1 [")));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("4.9"));
        QVERIFY(!window->windowIcon().isNull());
    }

    // The column names must match the QFETCH names in actions(). Text and tooltip are separate
    // columns because they differ in some rows, such as the editor's.
    void actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("overview") << "actReadyView" << 1 << "buttonReadyView"
                                  << "ReadyList"
                                  << "Отображение всех";
        QTest::newRow("control") << "actTavoView" << 2 << "buttonTavoView"
                                 << "Управление устройством"
                                 << "Управление устройством";
        QTest::newRow("editor") << "actMethod_Editor" << 3 << "buttonMethodEditor"
                                << "MEditor"
                                << "Редактор методов";
        QTest::newRow("connections") << "actConfigure" << 4 << "buttonConfigure"
                                     << "Настройки соединения"
                                     << "Настройки соединения";
        QTest::newRow("style") << "actStyle" << 5 << "buttonStyle"
                               << "Style"
                               << "Оформление";
        QTest::newRow("device methods") << "actDevMethod" << 6 << "buttonDevMeth"
                                        << "Методы на устройстве"
                                        << "Методы на устройстве";
        QTest::newRow("reports") << "actTavoReport" << 7 << "buttonTavoReport"
                                 << "Отчеты"
                                 << "Отчеты";
        QTest::newRow("device settings") << "actParams" << 8 << "buttonParams"
                                         << "Настройки устройства"
                                         << "Настройки устройства";
        QTest::newRow("exit") << "actExit" << 9 << "buttonExit"
                              << "Завершение"
                              << "Завершить работу(Alt+X)";
    }
    void actions()
    {
        QFETCH(QString, action);
        QFETCH(int, id);
        QFETCH(QString, button);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        auto *act = window->findChild<QAction *>(action);
        QVERIFY(act);
        QCOMPARE(act->property("action_id").toInt(), id);
        QCOMPARE(act->text(), text);
        QCOMPARE(act->toolTip(), toolTip);
        // The channel actions too: the default connection's channel is activated at start.
        QVERIFY(act->isEnabled());
        QVERIFY(act->isCheckable());
        // An icon whose image cannot be loaded gives a null pixmap, so this catches a missing
        // picture.
        QVERIFY(!act->icon().pixmap(60, 60).isNull());
        QVERIFY(act->actionGroup());
        QVERIFY(act->actionGroup()->isExclusive());
        QCOMPARE(act->actionGroup()->actions().size(), 9);
        auto *tool = window->findChild<QToolButton *>(button);
        QVERIFY(tool);
        // With the action as its default, the button takes its icon, text and tooltip from it and
        // triggers it on a click.
        QCOMPARE(tool->defaultAction(), act);
        QCOMPARE(tool->toolTip(), toolTip);
        QCOMPARE(tool->iconSize(), QSize(60, 60));
    }

    void allActions_shareOneGroup()
    {
        // The window's own page actions; its pages (method editor, reports browser) have actions of their own.
        const QList<QAction *> all
            = window->findChildren<QAction *>(QRegularExpression("^act"), Qt::FindDirectChildrenOnly);
        QCOMPARE(all.size(), 9);
        for (QAction *a : all)
            QCOMPARE(a->actionGroup(), all.first()->actionGroup());
    }

    // The connections file from init() lists one channel, which is the case of fewer than two.
    void start_showsTheSingleChannelPage_whenFewerThanTwoChannels()
    {
        QVERIFY(child<QAction>("actTavoView")->isChecked());
        QCOMPARE(current_page(), QStringLiteral("tavo_view"));
    }

    // The order is not quite that of the action ids. Most pages sit at id minus 1, as style with
    // id 5 at index 4, but reports with id 7 is at index 5 and device methods with id 6 is at
    // index 6.
    void pages_areInIndexOrder()
    {
        const QStringList expected { "tavo_ready", "tavo_view", "method_editor_page", "conn_params_page", "style_page",
            "tavo_report", "tavo_devmeth", "tavo_params" };
        auto *stack = child<QStackedWidget>("stackedWidget");
        QStringList names;
        for (int i = 0; i < stack->count(); ++i)
            names << stack->widget(i)->objectName();
        QCOMPARE(names, expected);
    }

    // The control action has no row: it is checked at start, and the last check of the test wants
    // it unchecked.
    void triggeringAnAction_showsItsPage_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("page");
        QTest::newRow("overview") << "actReadyView"
                                  << "tavo_ready";
        QTest::newRow("connections") << "actConfigure"
                                     << "conn_params_page";
        QTest::newRow("style") << "actStyle"
                               << "style_page";
        QTest::newRow("device methods") << "actDevMethod"
                                        << "tavo_devmeth";
        QTest::newRow("reports") << "actTavoReport"
                                 << "tavo_report";
        QTest::newRow("device settings") << "actParams"
                                         << "tavo_params";
    }
    void triggeringAnAction_showsItsPage()
    {
        QFETCH(QString, action);
        QFETCH(QString, page);
        auto *act = window->findChild<QAction *>(action);
        // trigger() acts like a click but needs no visible window.
        act->trigger();
        QVERIFY(act->isChecked());
        QCOMPARE(current_page(), page);
        // Exclusive: the starting action is no longer checked.
        QVERIFY(!child<QAction>("actTavoView")->isChecked());
    }

    void stylePage_loadsTheWindowFontOnEntry_andAppliesOnExit()
    {
        const QFont start = window->font();
        child<QAction>("actStyle")->trigger();
        // QFontInfo tells the font really in use, which can differ from the one asked for, and the
        // page is expected to show the former.
        QCOMPARE(child<QCheckBox>("font_bold")->isChecked(), QFontInfo(start).bold());
        QCOMPARE(child<QCheckBox>("font_italic")->isChecked(), QFontInfo(start).italic());
        QCOMPARE(child<QSpinBox>("font_size")->value(), QFontInfo(start).pointSize());

        // The preview changes, the window does not.
        child<QSpinBox>("font_size")->setValue(14);
        // One click toggles the box, so the italic checks below hold only if the window's font
        // starts upright.
        QTest::mouseClick(child<QCheckBox>("font_italic"), Qt::LeftButton);
        QCOMPARE(child<QGroupBox>("gb_ctrls")->font().pointSize(), 14);
        QVERIFY(child<QGroupBox>("gb_ctrls")->font().italic());
        QVERIFY(child<QWidget>("sample_edit")->font().italic());
        // Compares the whole font with the one taken at the start, not just size and slant.
        QCOMPARE(window->font(), start);

        // Leaving the page applies the chosen font everywhere.
        child<QAction>("actReadyView")->trigger();
        QCOMPARE(QFontInfo(window->font()).pointSize(), 14);
        QVERIFY(QFontInfo(window->font()).italic());
        // A child is checked as well as the window, to see that the font reaches the widgets
        // inside it.
        QVERIFY(QFontInfo(child<QWidget>("statusBar")->font()).italic());
        QCOMPARE(QApplication::font().pointSize(), 14);
    }

    void setStyle_takesKnownNamesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("inUse");
        QTest::newRow("known") << "Windows"
                               << "windows";
        // Names are matched by case: "windows" is turned down and Fusion stays, though it differs
        // from the known name only in its first letter.
        QTest::newRow("wrong case") << "windows"
                                    << "fusion";
        QTest::newRow("unknown") << "NoSuchStyle"
                                 << "fusion";
    }
    void setStyle_takesKnownNamesOnly()
    {
        QFETCH(QString, name);
        QFETCH(QString, inUse);
        // Not every platform or build offers this style.
        if (!QStyleFactory::keys().contains(QStringLiteral("Windows")))
            QSKIP("the Windows style is not available");
        // Sets a known starting point, so a name that is ignored shows as "fusion" whatever style
        // the earlier tests left.
        window->set_style(QStringLiteral("Fusion"));
        window->set_style(name);
        QCOMPARE(QApplication::style()->objectName(), inUse);
    }

    void styleSelector_switchesTheStyleAtOnce()
    {
        auto *selector = child<QComboBox>("style_select");
        QCOMPARE(selector->count(), QStyleFactory::keys().size());
        // Fusion first, so that the next line is a real change: choosing the entry already
        // selected would signal nothing.
        selector->setCurrentText(QStringLiteral("Fusion"));
        selector->setCurrentText(QStringLiteral("Windows"));
        QCOMPARE(QApplication::style()->objectName().toLower(), QStringLiteral("windows"));
    }

    void altX_closesTheWindow_andWritesSettings()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        // The key goes to a shortcut, and shortcuts work only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // No file beforehand, so what is read below was written while this window was closing.
        QVERIFY(!QFile::exists(settings_file_path()));
        QTest::keyClick(window.get(), Qt::Key_X, Qt::AltModifier);
        // Waits with the event loop running, as the window may close only after keyClick() has
        // returned.
        QTRY_VERIFY(!window->isVisible());
        window.reset();
        const QJsonObject saved = QJsonDocument::fromJson(TestFolder::read(settings_file_path())).object();
        QCOMPARE(saved.value("font-size").toInt(), 24);
    }

    // Both separators are tried in both kinds of locale: the one typed must not matter, only the
    // locale decides what appears.
    void decimalSeparator_entersTheLocalesPoint_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QChar>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("comma, point locale") << QLocale::c() << QChar(',') << "1.5";
        QTest::newRow("point, point locale") << QLocale::c() << QChar('.') << "1.5";
        QTest::newRow("point, comma locale") << QLocale(QLocale::German) << QChar('.') << "1,5";
        QTest::newRow("comma, comma locale") << QLocale(QLocale::German) << QChar(',') << "1,5";
    }
    void decimalSeparator_entersTheLocalesPoint()
    {
        QFETCH(QLocale, locale);
        QFETCH(QChar, typed);
        QFETCH(QString, text);
        window->setLocale(locale);
        auto *box = child<QDoubleSpinBox>("sample_decimal");
        box->setLocale(locale);
        box->setDecimals(1);
        // The first digit replaces the selected text instead of being added to it.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_1);
        QTest::keyClick(box, typed.toLatin1());
        // For the German point row the text goes from "1" to "1,", the first two characters of
        // "1,5", and the 5 completes it. The wait lets a separator that is entered through the
        // event loop arrive before the next key.
        QTRY_COMPARE(box->text(), text.left(2));
        QTest::keyClick(box, Qt::Key_5);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->value(), 1.5);
    }

    void workspaceSplitterSizes_areSavedAtExit()
    {
        // Six different numbers, so a lost or swapped entry would show in the saved array.
        child<TavoWidget>("tavo_widget")->set_splitter_sizes({ 5, 6, 7, 8, 9, 10 });
        window.reset();
        const QJsonObject saved = QJsonDocument::fromJson(TestFolder::read(settings_file_path())).object();
        QCOMPARE(saved.value("tavo_splitter_sizes").toArray(), (QJsonArray { 5, 6, 7, 8, 9, 10 }));
    }

    // The run log is started in the data folder at once, and trouble with it reaches the status bar.
    void runLog_startsInTheDataFolder_andItsTroubleIsShown()
    {
        runlog::RunLog *log = window->run_log();
        QVERIFY(log && log->is_started());
        QCOMPARE(log->path(), data_dir() + QStringLiteral("/runlog.db3"));
        log->flush();
        QVERIFY(QFile::exists(log->path()));
        // A signal is a public method, so the test can raise it without filling a disk. The
        // message is checked with no wait, so it must be shown before emit returns; a queued
        // connection would fail here.
        emit log->storage_problem(QStringLiteral("Журнал работы не записывается: диск заполнен"));
        QCOMPARE(child<QStatusBar>("statusBar")->currentMessage(),
            QStringLiteral("Журнал работы не записывается: диск заполнен"));
    }
};

// Builds the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
