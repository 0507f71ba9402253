#include "frame/frmTerminal.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication app(argc, argv);
    frmTerminal window;
    window.show();
    return app.exec();
}
