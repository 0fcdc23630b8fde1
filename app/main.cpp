#include "mainwindow.h"
#include "stylesheet.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setStyleSheet(read_stylesheet());
    MainWindow window;
    // Without a window manager (a bare X server) "maximized" is only a hint; fill the screen anyway.
    window.setGeometry(window.screen()->availableGeometry());
    window.showMaximized();
    return app.exec();
}
