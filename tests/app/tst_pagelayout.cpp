// The method editor's stages editor as an operator meets it: in the main window at the usual screen sizes, with
// the station's default font. Everything must be reachable without scrolling sideways.
#include "mainwindow.h"
#include "quietmodule.h"
#include "stylesheet.h"
#include "tavochannelmimimal.h"
#include "tavomethodeditor.h"
#include "tavomethodstree.h"
#include "tavostageseditor.h"
#include "tavoreadywidget.h"
#include "tavotabmethodeditor.h"
#include "testfolder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QStatusBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

#include <memory>

using SizeList = QList<int>;

namespace {

// What a window may take of each screen: a desktop panel and the window's title bar take the rest.
constexpr int panel_and_title = 60;

} // namespace

class PageLayoutTest : public QObject
{
    Q_OBJECT

private:
    QuietModule quiet;
    std::unique_ptr<TestFolder> folder;
    QFont app_font;

    // Opens the first method of the methods tab in the stages editor.
    static TavoStagesEditor *open_first_method(MainWindow &window)
    {
        window.findChild<QAction *>(QStringLiteral("actMethod_Editor"))->trigger();
        auto *tabs = window.findChild<TavoTabMethodEditor *>();
        auto *editor = tabs ? tabs->findChild<TavoMethodEditor *>(QStringLiteral("tabMethods")) : nullptr;
        if (!editor)
            return nullptr;
        tabs->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentWidget(editor);
        auto *tree = editor->findChild<TavoMethodsTree *>(QStringLiteral("methods_tree"));
        if (!tree || tree->topLevelItemCount() == 0)
            return nullptr;
        tree->setCurrentItem(tree->topLevelItem(0));
        editor->findChild<QAction *>(QStringLiteral("actMethodEdit"))->setChecked(true);
        return editor->findChild<TavoStagesEditor *>(QStringLiteral("stages_editor"));
    }

private slots:
    void initTestCase()
    {
        app_font = QApplication::font();
        // The look the station starts with: its sizes come from the stylesheet as much as from the font.
        qApp->setStyleSheet(read_stylesheet());
    }
    void init()
    {
        folder = std::make_unique<TestFolder>();
        QVERIFY(quiet.write_connections_file());
    }
    void cleanup()
    {
        folder.reset();
        QApplication::setFont(app_font);
    }

    void stagesEditor_fitsTheScreenWidth_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<SizeList>("user_sizes");
        const QList<QSize> screens { { 1920, 1080 }, { 1366, 768 } };
        for (const QSize &screen : screens) {
            const QByteArray name = QByteArray::number(screen.width()) + "x" + QByteArray::number(screen.height());
            QTest::newRow(name + ", own sizes") << screen << SizeList();
            // Sizes the user dragged to, or typed into the settings file, narrow one pane to almost nothing.
            QTest::newRow(name + ", method pane narrowed") << screen << SizeList { 40, 3000 };
            QTest::newRow(name + ", stage pane narrowed") << screen << SizeList { 3000, 40 };
        }
    }
    void stagesEditor_fitsTheScreenWidth()
    {
        QFETCH(QSize, screen);
        QFETCH(SizeList, user_sizes);
        MainWindow window;
        window.pane_owner(MainWindow::PaneGroup::StageEditors)->apply_pane_sizes(user_sizes);
        window.resize(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TavoStagesEditor *stages = open_first_method(window);
        QVERIFY(stages);
        QTRY_VERIFY(stages->isVisible());

        // Neither pane scrolls sideways once the layout has settled.
        for (const char *name : { "method_scroll", "stage_scroll" }) {
            auto *area = stages->findChild<QScrollArea *>(QString::fromLatin1(name));
            QVERIFY(area);
            QTRY_VERIFY2(!area->horizontalScrollBar()->isVisible(),
                qPrintable(QStringLiteral("%1 scrolls sideways: %2 wide for %3")
                               .arg(QLatin1String(name))
                               .arg(area->widget()->minimumSizeHint().width())
                               .arg(area->viewport()->width())));
        }
        // And the page does not push the window past the screen to get there.
        QCOMPARE(window.width(), screen.width());
        const QRect on_window(stages->mapTo(&window, QPoint(0, 0)), stages->size());
        QVERIFY(on_window.right() < window.width());
        // What the user set is what is saved.
        if (!user_sizes.isEmpty())
            QCOMPARE(window.pane_owner(MainWindow::PaneGroup::StageEditors)->pane_sizes(), user_sizes);
    }

    void everyPage_fitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("action");
        const QList<QSize> screens { { 1920, 1080 }, { 1366, 768 } };
        const char *actions[] = { "actReadyView", "actTavoView", "actMethod_Editor", "actConfigure", "actStyle",
            "actTavoReport", "actDevMethod", "actParams" };
        for (const QSize &screen : screens) {
            const QByteArray size = QByteArray::number(screen.width()) + "x" + QByteArray::number(screen.height());
            for (const char *action : actions)
                QTest::newRow(size + ", " + action) << screen << QString::fromLatin1(action);
        }
    }
    void everyPage_fitsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, action);
        const QSize room(screen.width(), screen.height() - panel_and_title);
        MainWindow window;
        window.resize(room);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The channel pages open on a picked channel, as the operator reaches them.
        auto *ready = window.findChild<TavoReadyWidget *>(QStringLiteral("tavo_ready"));
        QVERIFY(ready);
        QTRY_VERIFY(ready->findChild<TavoChannelMimimal *>());
        QTest::mouseClick(ready->findChild<TavoChannelMimimal *>(), Qt::LeftButton);
        auto *act = window.findChild<QAction *>(action);
        QVERIFY(act);
        QTRY_VERIFY(act->isEnabled());
        act->trigger();
        auto *stack = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
        QWidget *page = stack->currentWidget();
        QVERIFY(page);
        QTRY_VERIFY(page->isVisible());

        // The page asks for no more height than the screen leaves it beside the buttons and the status bar.
        const int chrome = window.height() - stack->height();
        QVERIFY2(page->minimumSizeHint().height() <= room.height() - chrome,
            qPrintable(QStringLiteral("the page needs %1 px of %2").arg(page->minimumSizeHint().height())
                           .arg(room.height() - chrome)));
        // So the window keeps the size it was given, status bar included: it is as tall as its tallest page.
        QVERIFY2(window.minimumSizeHint().height() <= room.height(),
            qPrintable(QStringLiteral("the window needs %1 px of %2").arg(window.minimumSizeHint().height())
                           .arg(room.height())));
        QCOMPARE(window.width(), room.width());
        QVERIFY(window.statusBar()->geometry().bottom() < window.height());
        // Nothing on the page is squeezed below the size it needs.
        QVERIFY2(page->height() >= page->minimumSizeHint().height(),
            qPrintable(QStringLiteral("%1 px for a page that needs %2").arg(page->height())
                           .arg(page->minimumSizeHint().height())));
        QVERIFY(page->width() >= page->minimumSizeHint().width());
        // Panes that scroll do so only up and down.
        for (QScrollArea *area : page->findChildren<QScrollArea *>()) {
            if (!area->isVisible())
                continue;
            QTRY_VERIFY2(!area->horizontalScrollBar()->isVisible(), qPrintable(area->objectName()));
            // Nor do they cut their content off at the side when they never scroll that way.
            if (area->widget())
                QTRY_VERIFY2(area->widget()->width() >= area->widget()->minimumSizeHint().width(),
                    qPrintable(QStringLiteral("%1 shows %2 px of %3").arg(area->objectName())
                                   .arg(area->widget()->width()).arg(area->widget()->minimumSizeHint().width())));
        }
    }
};

QTEST_MAIN(PageLayoutTest)
#include "tst_pagelayout.moc"
