/*
 * Tests the terminal LOG file: the default name built from the clock, the open dialog and its
 * replace question, appending writes, closing, failures while opening or writing, and how opening
 * interacts with remote operation. The fixture installs recording scripted dialogs, whose
 * expectations answer the dialogs in order, and LOG hooks that record stored paths, menu states
 * and which view is shown, so each test checks effects through those lists and the file's bytes.
 * Write errors come from a device that fails on purpose and, where present, from /dev/full.
 */
#include "LinkFixture.h"
#include "support/RecordingDialogs.h"

#include "platform/Dialogs.h"
#include "shared/FileNumbers.h"

#include <QFile>

using namespace kovartest;
using platform::MsgResult;

namespace {

// The open dialog's title; each file expectation must carry it to match.
const QString kTitle = QString::fromUtf8("LOG-Datei öffnen");

TEST(TerminalLogName, FromDateAndTime)
{
    struct Row {
        QDateTime t;
        const char* name;
    };
    // Years count from 2000 and are padded to two digits, so 2009 gives 09 and 2100 gives 100;
    // seconds are dropped.
    for (const Row& r : {Row{QDateTime(QDate(2024, 5, 17), QTime(9, 30)), "24-05-17-09'30.log"},
                         Row{QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59)), "09-12-31-23'59.log"},
                         Row{QDateTime(QDate(2100, 1, 2), QTime(0, 0)), "100-01-02-00'00.log"}})
        EXPECT_EQ(kovar::TerminalLog::defaultFileName(r.t), QString::fromLatin1(r.name));
}

class TerminalLogTest : public LinkTest {
protected:
    TerminalLogTest()
    {
        // The recorder keeps every file dialog request, which the tests inspect for name, filter
        // and folder.
        recorder = kovartest::installRecordingDialogs(dialogs);

        kovar::TerminalLog::Hooks hooks;
        // The dialog's initial folder is taken from this last path's folder, "/old/folder" for the
        // value below.
        hooks.lastLogPath = [this] { return lastPath; };
        hooks.storeLogPath = [this](const QString& name) { stored << name; };
        hooks.menuState = [this](bool open) { states << open; };
        hooks.suspendRemoteDisplay = [this] { views << QStringLiteral("terminal"); };
        hooks.restoreRemoteDisplay = [this] { views << QStringLiteral("remote"); };
        link.log.setHooks(hooks);
    }

    void writeFile(const QString& name, const QByteArray& content)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    kovartest::RecordingDialogs* recorder = nullptr;
    QString lastPath = QStringLiteral("/old/folder/23-01-01-10'00.log");
    QStringList stored;
    QList<bool> states;
    QStringList views;
};

// openLog answers the dialog with test.log, so the stored path and menu state come from that
// choice.
TEST_F(TerminalLogTest, OpenProposesNameFromClockAndAppendsWrites)
{
    platform::Clock::set(QDateTime(QDate(2009, 12, 31), QTime(23, 59)));
    openLog();

    ASSERT_EQ(recorder->fileRequests.size(), 1);
    const platform::FileDialogRequest& r = recorder->fileRequests.front();
    EXPECT_EQ(r.fileName, QStringLiteral("09-12-31-23'59.log"));
    EXPECT_EQ(r.filter, QStringLiteral("LOG-Dateien (*.LOG)|*.log|Alle Dateien (*.*)|*.*"));
    EXPECT_EQ(r.initDir, QStringLiteral("/old/folder"));
    EXPECT_EQ(stored, QStringList{path(QStringLiteral("test.log"))});
    EXPECT_EQ(states, QList<bool>{true});
    // The open LOG holds a file number, so the lowest free number is 2 when the LOG took 1 and 1
    // otherwise.
    EXPECT_NE(link.log.logFileNumber(), 0);
    // Files opened meanwhile take another number.
    EXPECT_EQ(kovar::freeFileNumber(), link.log.logFileNumber() == 1 ? 2 : 1);

    link.log.write("one ");
    link.log.write("two");
    // Closing releases the number (free number back to 1), reports the menus closed, and later
    // writes are ignored.
    link.log.mnuCloseLog_Click();
    EXPECT_EQ(fileBytes(), QByteArray("one two"));
    EXPECT_EQ(link.log.logFileNumber(), 0);
    EXPECT_EQ(kovar::freeFileNumber(), 1);
    EXPECT_EQ(states, (QList<bool>{true, false}));
    link.log.write("after close");
    EXPECT_EQ(fileBytes(), QByteArray("one two"));
}

TEST_F(TerminalLogTest, CancelledDialogChangesNothing)
{
    // An empty answer stands for a cancelled dialog: nothing is stored and no menu state is
    // reported.
    dialogs->expectFile(kTitle, {});
    link.log.mnuOpenLog_Click();
    EXPECT_FALSE(link.log.isOpen());
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_TRUE(states.isEmpty());
}

TEST_F(TerminalLogTest, ExistingFileIsReplacedOrAppendedTo)
{
    struct Row {
        MsgResult answer;
        QByteArray content;
    };
    // Yes replaces the existing file and No appends to it; the question offers Yes, No and Cancel
    // with the first button as default.
    for (const Row& row : {Row{MsgResult::Yes, "new"}, Row{MsgResult::No, "old new"}}) {
        writeFile(QStringLiteral("exists.log"), "old ");
        const QString name = path(QStringLiteral("exists.log"));
        dialogs->expectFile(kTitle, name);
        dialogs->expectMessage(QStringLiteral("Bestehende Datei ersetzen - ") + name + QLatin1Char('?'), row.answer);
        link.log.mnuOpenLog_Click();
        link.log.write("new");
        link.log.mnuCloseLog_Click();
        EXPECT_EQ(fileBytes(QStringLiteral("exists.log")), row.content);
        const auto& question = dialogs->shown().back();
        EXPECT_EQ(question.buttons, platform::MsgButtons::YesNoCancel);
        EXPECT_EQ(question.icon, platform::MsgIcon::Question);
        EXPECT_EQ(question.defaultButton, 0);
    }
}

// A name chosen in the dialog is the file: another file whose name differs only in case is neither replaced nor
// appended to.
TEST_F(TerminalLogTest, ANameThatDiffersOnlyInCaseIsANewFile)
{
    // On a case-sensitive file system A.LOG and a.log are two files, so the chosen name does not
    // exist and no replace question comes.
    writeFile(QStringLiteral("A.LOG"), "earlier recording");
    dialogs->expectFile(kTitle, path(QStringLiteral("a.log")));
    link.log.mnuOpenLog_Click();
    ASSERT_TRUE(link.log.isOpen());
    link.log.write("new");
    link.log.mnuCloseLog_Click();
    EXPECT_EQ(dialogs->shown().size(), 1) << "no question about replacing";
    EXPECT_EQ(fileBytes(QStringLiteral("a.log")), QByteArray("new"));
    EXPECT_EQ(fileBytes(QStringLiteral("A.LOG")), QByteArray("earlier recording"));
}

TEST_F(TerminalLogTest, CancelInReplaceQuestionShowsTheDialogAgain)
{
    writeFile(QStringLiteral("exists.log"), "old");
    const QString name = path(QStringLiteral("exists.log"));
    dialogs->expectFile(kTitle, name);
    // Cancel in the question shows the file dialog again, proposing the name chosen before;
    // cancelling that leaves the file untouched.
    dialogs->expectMessage({}, MsgResult::Cancel);
    dialogs->expectFile(kTitle, {});
    link.log.mnuOpenLog_Click();
    ASSERT_EQ(recorder->fileRequests.size(), 2);
    EXPECT_EQ(recorder->fileRequests[1].fileName, name);
    EXPECT_FALSE(link.log.isOpen());
    EXPECT_EQ(fileBytes(QStringLiteral("exists.log")), QByteArray("old"));
}

TEST_F(TerminalLogTest, FailedOpenRemembersNameAndLeavesNoLog)
{
    // The folder does not exist, so opening fails with an exclamation message; the name is still
    // stored, and with no earlier LOG no menu state is reported.
    const QString name = path(QStringLiteral("missing/folder/x.log"));
    dialogs->expectFile(kTitle, name);
    dialogs->expectMessage({}, MsgResult::OK);
    link.log.mnuOpenLog_Click();
    EXPECT_EQ(dialogs->shown().back().icon, platform::MsgIcon::Exclamation);
    EXPECT_FALSE(link.log.isOpen());
    EXPECT_EQ(stored, QStringList{name});
    EXPECT_TRUE(states.isEmpty());
}

TEST_F(TerminalLogTest, FailedOpenAfterAnEarlierLogShowsTheMenusClosed)
{
    // After an earlier LOG the failed open still closes it: its number is released and the menus
    // are reported closed.
    openLog();
    dialogs->expectFile(kTitle, path(QStringLiteral("missing/folder/y.log")));
    dialogs->expectMessage({}, MsgResult::OK);
    link.log.mnuOpenLog_Click();
    EXPECT_FALSE(link.log.isOpen());
    EXPECT_EQ(link.log.logFileNumber(), 0);
    EXPECT_EQ(kovar::freeFileNumber(), 1);
    EXPECT_EQ(states, (QList<bool>{true, false}));
}

TEST_F(TerminalLogTest, OpeningDuringRemoteOperationSuspendsItUntilClose)
{
    // Opening during remote operation moves the line to BehindLog, clears edInfoMode and switches
    // the view to the terminal.
    link.fields.lines.startRemote(kovar::LinkLine::Serial);
    link.fields.edInfoMode = true;
    openLog();
    EXPECT_FALSE(link.fields.remoteActive());
    EXPECT_FALSE(link.fields.edInfoMode);
    EXPECT_EQ(link.fields.lines.on(kovar::LinkLine::Serial).remote(), kovar::LineConnection::Remote::BehindLog)
        << "behind the terminal window it still runs";
    EXPECT_EQ(views, QStringList{"terminal"});

    // These values are set only to show that closing resets the emulator state to 0 and the cursor
    // to row 1, column 1.
    link.fields.emulatorState = 3;
    link.fields.cursorRow = 7;
    link.fields.cursorCol = 9;
    link.log.mnuCloseLog_Click();
    EXPECT_TRUE(link.fields.remoteActive());
    EXPECT_EQ(link.fields.lines.on(kovar::LinkLine::Serial).remote(), kovar::LineConnection::Remote::Shown);
    EXPECT_EQ(link.fields.emulatorState, 0);
    EXPECT_EQ(link.fields.cursorRow, 1);
    EXPECT_EQ(link.fields.cursorCol, 1);
    EXPECT_EQ(views, (QStringList{"terminal", "remote"}));

    // A second close finds no LOG, so no view changes, but the menu state is reported closed once
    // more.
    link.log.mnuCloseLog_Click();
    EXPECT_EQ(views.size(), 2) << "closing with no LOG open only resets the menu states";
    EXPECT_EQ(states, (QList<bool>{true, false, false}));
}

TEST_F(TerminalLogTest, SecondRequestWhileDialogIsOpenIsIgnored)
{
    platform::ScriptedDialogs::Expectation e;
    e.kind = platform::ScriptedDialogs::Kind::File;
    e.text = kTitle;
    e.answerText = path(QStringLiteral("test.log"));
    bool asked = false;
    // This callback runs while the file dialog is open and re-enters the menu handler once; asked
    // stops it from doing so on later polls. Only one file request may result.
    e.answerWhen = [&] {
        if (!asked) {
            asked = true;
            link.log.mnuOpenLog_Click();
        }
        return true;
    };
    dialogs->expect(e);
    link.log.mnuOpenLog_Click();
    EXPECT_EQ(recorder->fileRequests.size(), 1);
    EXPECT_TRUE(link.log.isOpen());
}

// A device that takes only part of the first write and refuses the second.
class PartialFile : public QFile {
public:
    using QFile::QFile;

protected:
    // The first call writes half the data, the second fails with an error string, and any later
    // call writes everything.
    qint64 writeData(const char* data, qint64 len) override
    {
        ++calls;
        if (calls == 1)
            return QFile::writeData(data, len / 2);
        if (calls == 2) {
            setErrorString(QStringLiteral("E/A-Fehler"));
            return -1;
        }
        return QFile::writeData(data, len);
    }

private:
    int calls = 0;
};

TEST_F(TerminalLogTest, RetryAfterFailedWriteWritesTheTextOnce)
{
    link.log.setDeviceFactory([](const QString& p) -> std::unique_ptr<QIODevice> {
        auto f = std::make_unique<PartialFile>(p);
        // Unbuffered makes each write reach writeData directly, so the calls count the LOG's own
        // writes.
        f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        return f;
    });
    openLog();
    dialogs->expectMessage(QStringLiteral("E/A-Fehler"), MsgResult::Retry);
    // The first call takes "ABCD" (half of 8), the second fails and is answered Retry, the third
    // writes "EFGH": the text ends up in the file exactly once.
    link.log.write("ABCDEFGH");
    EXPECT_EQ(fileBytes(), QByteArray("ABCDEFGH"));
    EXPECT_TRUE(link.log.isOpen());
}

TEST_F(TerminalLogTest, CancelAfterRealWriteErrorClosesTheLog)
{
    // Writes to /dev/full fail with no space left; opening it succeeds, so the replace question
    // comes and No keeps it.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    dialogs->expectFile(kTitle, QStringLiteral("/dev/full"));
    dialogs->expectMessage(QStringLiteral("Bestehende Datei ersetzen - /dev/full?"), MsgResult::No);
    link.log.mnuOpenLog_Click();
    ASSERT_TRUE(link.log.isOpen());

    // Cancel in the error message closes the LOG and reports the menus closed.
    dialogs->expectMessage({}, MsgResult::Cancel);
    link.log.write("text");
    EXPECT_FALSE(link.log.isOpen());
    EXPECT_FALSE(dialogs->shown().back().text.isEmpty()) << "the system's description of the error";
    EXPECT_EQ(states, (QList<bool>{true, false}));
    link.log.write("more");
    // Three dialogs: the file dialog, the replace question and the error message; a write after
    // closing adds none.
    EXPECT_EQ(dialogs->shown().size(), 3) << "nothing is written, nothing asked, once the LOG is closed";
}

} // namespace
