#include "platform/FormControls.h"
#include "platform/System.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication app(argc, argv);
    // As the programs do: Qt's own dialogs and buttons speak German.
    platform::installGermanQtTranslation();
    // As the programs do: the rules every control follows (fields shown from their start, the focus seen).
    platform::formcontrols::installControlRules();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
