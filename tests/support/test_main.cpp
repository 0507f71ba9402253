#include "platform/Application.h"
#include "platform/FormControls.h"
#include "platform/System.h"

#include "support/XDisplay.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The leak check of a sanitizer build at a test program's end: on a real X display the platform plugin reaches the
// system's D-Bus library, which keeps a buffer of its own until the process ends. That is none of the program's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv)
{
    // The tests of windows, focus and keys run a second and third time on a real X display of their own (without and
    // with a window manager); listing the tests needs none.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || qstrcmp(argv[i], "--gtest_list_tests") == 0;
    if (!listing)
        kovartest::XDisplay::startFromEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    platform::Application app(argc, argv);
    // As the programs do: Qt's own dialogs and buttons speak German.
    platform::installGermanQtTranslation();
    // As the programs do: the rules every control follows (fields shown from their start, the focus seen).
    platform::formcontrols::installControlRules();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
