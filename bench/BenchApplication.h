#pragma once

#include <QApplication>

namespace kovarbench {

// A widget application for the benchmarks that need one, offscreen unless the environment says otherwise.
inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kovar_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace kovarbench
