#include "app/Lumaxis.h"

#include <QApplication>
#include <QMainWindow>

int runLumaxis(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();
    return app.exec();
}
