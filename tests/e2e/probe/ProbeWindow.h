#pragma once

#include "frame/frmTerminal.h"

#include <QApplication>

namespace kovarprobe {

// The program's main window, once it exists.
inline frmTerminal* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<frmTerminal*>(w))
            return t;
    return nullptr;
}

} // namespace kovarprobe
