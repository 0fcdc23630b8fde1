#include "mainwindow.h"
#include "stylesheet.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setStyleSheet(read_stylesheet());
    MainWindow window;
    window.showMaximized();
    return app.exec();
}
