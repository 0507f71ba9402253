#include "frame/frmTerminal.h"

frmTerminal::frmTerminal(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kovar  V72"));
}
