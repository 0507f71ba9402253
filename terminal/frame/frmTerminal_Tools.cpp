// The main window's small tool windows.
#include "frame/frmTerminal.h"

#include "frame/frmfrak.h"

void frmTerminal::frakt_Click()
{
    frmfrak::showModal(this);
}
