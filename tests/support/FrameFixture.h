#pragma once

#include "support/ScriptedDialogsFixture.h"
#include "support/DdeNamespace.h"
#include "support/TimeScale.h"
#include "support/WaitUntil.h"

#include "shared/PhoneBookHooks.h"
#include "frame/frmTerminal.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"
#include "shared/SettingsLoader.h"

#include "platform/System.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <vector>

namespace kovartest {

// A main window in a fresh program folder, with scripted dialogs, a fast clock for form timers, a fixed screen and an
// end of the program that only records its exit code. The serial ports 1..4 map to missing devices unless a test
// maps them to a pty.
class FrameTest : public ScriptedDialogsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("KOVAR_HOME", QFile::encodeName(home.path()));
        for (int port = 1; port <= 4; ++port)
            mapPort(port, home.filePath(QStringLiteral("no-such-device-%1").arg(port)));
        kovar::settings() = {};
        kovar::moduleState() = {};
        kovar::phoneBookHooks() = {};
        platform::setScreenSize(QSize(1024, 768));
        frmTerminal::setEndProgram([this](int code) { endCalls.push_back(code); });
    }

    void TearDown() override
    {
        window.reset();
        frmTerminal::setEndProgram({});
        platform::setScreenSize({});
        kovar::phoneBookHooks() = {};
        for (int port = 1; port <= 4; ++port)
            qunsetenv(QByteArray("KOVAR_COM") + QByteArray::number(port));
        ScriptedDialogsTest::TearDown();
    }

    static void mapPort(int port, const QString& device)
    {
        qputenv(QByteArray("KOVAR_COM") + QByteArray::number(port), QFile::encodeName(device));
    }

    // Loads the main window (runs its start-up).
    frmTerminal& start()
    {
        window = std::make_unique<frmTerminal>();
        window->installDevicePanels();
        windowStarted(*window);
        return *window;
    }
    // Called by start() with the new window.
    virtual void windowStarted(frmTerminal&) {}

    // Loads the main window with the operator's modem pool in use, so that no message about the missing serial port
    // comes up when its start-up opens the port.
    frmTerminal& startQuietly()
    {
        frmTerminal& w = start();
        kovar::settings().network.useOperatorTelnet = kovar::Variant::fromInteger(1);
        return w;
    }

    // Writes the settings in memory as the three files, for the next start to read.
    void storeSettings() { kovar::writeSettingsFiles(home.path()); }

    // A first start whose files the test then changes: the settings as a finished first start leaves them.
    void prepareFirstStartSettings()
    {
        start();
        window.reset();
        endCalls.clear();
    }

    // Reads the three files as a new start would, without touching the settings in memory.
    kovar::Settings readStoredSettings() const
    {
        kovar::Settings stored;
        kovar::SettingsLoader loader(home.path(), stored);
        while (loader.readPass() == kovar::SettingsLoader::Pass::StartOver) {
        }
        return stored;
    }

    // What the terminal window shows (line breaks as "\n").
    QString terminalText() const
    {
        window->txtterm->flush();
        return window->txtterm->toPlainText();
    }

    QTemporaryDir home;
    ScopedTimeScale scale{0.02};
    // The window serves its local items under names no other test process uses.
    ScopedDdeNamespace ddeNamespace;
    std::vector<int> endCalls;
    std::unique_ptr<frmTerminal> window;
};

} // namespace kovartest
