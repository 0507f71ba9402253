/*
 * Provides a fixture for phone-book window tests. SetUp gives each test its own temporary program
 * folder through KOVAR_HOME and clears the global settings, module state, phone book and hooks. It
 * then sets the terminal settings, pointing the phone-book and snapshot files into that folder,
 * and installs a main-window double whose callbacks record into mainWindow. Tests reach the window
 * only through book() or load() after this install. TearDown destroys that instance before
 * clearing the shared state. The helpers read and write files in the folder, decode a file's
 * records without the window, and read entry names, the selection and the red rows.
 */
#pragma once

#include "phonebook/frmtelefon.h"

#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/PhoneBookHooks.h"
#include "shared/Settings.h"

#include "shared/PhoneBookBytes.h"
#include "support/FileChecks.h"
#include "support/FrameFixture.h"
#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"

#include "platform/System.h"

#include <QFile>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace kovartest {

// The phone book in a fresh program folder with the settings a started terminal has, scripted dialogs, a fast clock
// for its timers, and a stand-in for the main window that records what the phone book does to it.
class PhoneBookTest : public ScriptedDialogsTest {
protected:
    // Each test gets a new fixture object, so these counts and texts start empty. Tests compare
    // them after acting on the window.
    struct MainWindowDouble {
        QString panel;
        QByteArray snapshot;
        int modemInits = 0;
        int secondsResets = 0;
    };

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // KOVAR_HOME is set before anything asks for program paths, so files land in the temporary
        // folder.
        qputenv("KOVAR_HOME", QFile::encodeName(home.path()));
        kovar::settings() = {};
        kovar::moduleState() = {};
        kovar::resetPhoneBook();
        kovar::phoneBookHooks() = {};
        // A fixed screen size keeps the window layout the same on every machine. TearDown resets
        // it to an empty size.
        platform::setScreenSize(QSize(1280, 1024));

        kovar::TerminalSettings& t = kovar::settings().terminal;
        t.phoneBookPath = kovar::Variant::fromText(path("telefon.par"));
        t.snapshotFilePath = kovar::Variant::fromText(path("dispauf.par"));
        t.callerName = kovar::Variant::fromText(QStringLiteral("Fa. Wendrik"));
        t.modemInit = kovar::Variant::fromText(QStringLiteral("e1"));
        t.usePrefix = kovar::Variant::fromInteger(0);
        t.dialPrefix = kovar::Variant::fromText(QStringLiteral("01019"));
        t.firstVisibleEntry = kovar::Variant::fromInteger(0);
        t.selectedRow = -1;
        t.settingsVersion2 = kovar::Variant::fromInteger(22);
        t.restartCounter = kovar::Variant::fromInteger(5);
        kovar::settings().network.defaultTcpPort = kovar::Variant::fromText(QStringLiteral("23"));

        // The callbacks capture this. That holds only because TearDown destroys the installed
        // instance while the fixture still exists.
        frmtelefon::MainWindow main;
        main.projectPanel = [this] { return mainWindow.panel; };
        main.setProjectPanel = [this](const QString& text) { mainWindow.panel = text; };
        main.setSnapshot = [this](const QByteArray& bytes) { mainWindow.snapshot = bytes; };
        main.startModemInit = [this] { ++mainWindow.modemInits; };
        main.resetSecondsCounter = [this] { ++mainWindow.secondsResets; };
        frmtelefon::install(std::move(main));
    }

    void TearDown() override
    {
        // The window goes first, so none of its callbacks into mainWindow can run while the shared
        // state is being cleared.
        frmtelefon::destroyInstance();
        kovar::resetPhoneBook();
        kovar::phoneBookHooks() = {};
        platform::setScreenSize({});
        ScriptedDialogsTest::TearDown();
    }

    frmtelefon& book() { return frmtelefon::instance(); }
    frmtelefon& load() { return book().loadToShow(); }

    QString path(const char* name) const { return home.filePath(QString::fromLatin1(name)); }
    QByteArray bytesOf(const char* name) const { return fileBytes(path(name)); }
    // ASSERT_TRUE inside a helper returns only from the helper, so a failed write still lets the
    // calling test continue.
    void write(const char* name, const QByteArray& bytes) const { ASSERT_TRUE(writeFileBytes(path(name), bytes)); }
    // The records a file holds, read without the window.
    static std::unique_ptr<kovar::PhoneBookArray> recordsIn(const QByteArray& bytes)
    {
        // decodePhoneBook fills both arrays. Only the current records are returned, and the legacy
        // array is dropped.
        auto legacy = std::make_unique<kovar::LegacyPhoneBookArray>();
        auto records = std::make_unique<kovar::PhoneBookArray>();
        kovar::decodePhoneBook(bytes, *legacy, *records);
        return records;
    }

    static kovar::PhoneBookRecord& record(int index) { return kovar::phoneBook()[std::size_t(index)]; }
    static void name(int index, const QString& text) { record(index).Name = kovar::Variant::fromText(text); }
    static QString nameOf(int index) { return record(index).Name.toString(); }
    static int selected() { return kovar::moduleState().selectedEntryIndex; }
    static int first() { return frmtelefon::firstVisibleEntry(); }

    // Rows whose name cell is red (selected).
    std::vector<int> redRows()
    {
        std::vector<int> rows;
        // Checks only the kRows name cells of the window, so the indices are window rows and not
        // phone-book entries. Only an exact 255,0,0 back colour counts.
        for (int i = 0; i < frmtelefon::kRows; ++i)
            if (frmtelefon::backColor(book().nam1[i]) == QColor(255, 0, 0))
                rows.push_back(i);
        return rows;
    }

    QTemporaryDir home;
    // Per the fixture comment, this speeds up the phone book's timers while the fixture lives.
    ScopedTimeScale scale{0.02};
    MainWindowDouble mainWindow;
};

} // namespace kovartest
