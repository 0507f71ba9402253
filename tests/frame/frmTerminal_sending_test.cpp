// The development menu's file-sending items and their callers against the simulated controller on the serial line:
// the dialogs and the remembered paths, the settings files written at once, the checksum, the BATRAM menus' copy, the
// toolbar key and the refusals.
#include "support/ConnectionMoves.h"
#include "transfer/RawStream.h"
#include "transfer/frmCancelSend.h"

#include "controller-sim/HayesModem.h"
#include "controller-sim/SimController.h"
#include "controller-sim/StreamReceiver.h"

#include "shared/ControllerOperationGate.h"
#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "platform/Paths.h"

#include "support/LinkedFrameFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kovar::transfer;
using kovar::Variant;
using kovartest::waitUntil;
using Outcome = RawStream::Outcome;

namespace {

// The filter in the pipe-separated form that the file dialog requests carry; every cancelled menu
// below expects it.
const QString kAllFiles = QStringLiteral("Alle Dateien (*.*)|*.*");

// Returns an empty array when the file cannot be opened, so a missing settings file compares equal
// to one that is empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SendingMenuTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        // Only the simulated controller is behind the pty, so everything the window sends reaches
        // the stream receiver directly.
        sim::chain(pty, {&controller});
        streams.idleMs = 300;
        // KOVAR_DRIVES points into home/drives; the fixed-program test creates drives/c/pearl
        // files there, and the code finds them as c:\pearl\..., so drive paths resolve under this
        // folder.
        qputenv("KOVAR_DRIVES", QFile::encodeName(home.filePath(QStringLiteral("drives"))));
    }
    void TearDown() override
    {
        // The cancel-send form is hidden so that it does not outlast the test; the variable is
        // unset so later tests see no drive folder.
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        qunsetenv("KOVAR_DRIVES");
        LinkedFrameTest::TearDown();
    }

    // Writes the content into home and returns the full path even when the write fails, in which
    // case the EXPECT marks the test failed.
    QString file(const QString& name, const QByteArray& content)
    {
        const QString path = home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        return path;
    }

    QAction* transmitKey() const { return window->tbrButton(QStringLiteral("TransmitTextFile")); }
    // einst.par is the file saveeinst writes; tests compare it before and after a menu to see
    // whether that menu wrote the settings.
    QByteArray settingsFile() const { return readAll(home.filePath(QStringLiteral("einst.par"))); }
    kovar::TerminalSettings& terminalSettings() { return kovar::settings().terminal; }

    // Ends once the controller has ended its newest stream and `tail` has arrived.
    bool lineEndsWith(const QByteArray& tail)
    {
        // Both must hold: the receiver has no stream running and the recorded serial bytes end
        // with tail; this is false if waitUntil times out.
        return waitUntil([&] { return !streams.active() && serialSent.bytes().endsWith(tail); });
    }

    kovartest::ScopedTimeScale slower{0.05};
    sim::SimController controller;
    sim::StreamReceiver streams{controller};
};

} // namespace

TEST_F(SendingMenuTest, ACancelledDialogSendsNothingAndLeavesTheRememberedPathAndTheSettingsFile)
{
    ASSERT_TRUE(startWithPortOpen());
    // Saved once so that the settings file exists before the loop's first comparison.
    window->saveeinst();
    // Each row holds the title the file dialog must show, the menu call, and the remembered-path
    // entry that the menu reads and must leave alone when cancelled.
    const struct {
        const char* title;
        std::function<void(frmTerminal&)> click;
        Variant* entry;
    } menus[] = {
        {"Datei senden", [](frmTerminal& w) { w.mnusendtext_Click(1); }, &terminalSettings().lastTransferPaths[0]},
        {"Datei senden (h0)", [](frmTerminal& w) { w.mnusendtext_Click(5); }, &terminalSettings().lastTransferPaths[0]},
        {"Datei laden", [](frmTerminal& w) { w.mnuloadText_Click(1); }, &terminalSettings().lastProgramPaths[0]},
        {"Datei senden", [](frmTerminal& w) { w.mnusendonly_Click(); }, &terminalSettings().lastTransferPaths[0]},
        {"Datei Checksumme", [](frmTerminal& w) { w.mnuCHKSUM_Click(); }, &terminalSettings().lastTransferPaths[0]},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.title);
        *m.entry = Variant::fromText(QStringLiteral("c:\\Daten\\alt.txt"));
        // The old path is both in memory and in the file, so any change by the cancelled menu
        // would show in one of them.
        window->saveeinst();
        const QByteArray before = settingsFile();
        // Disabled beforehand so that the check below shows the menu enables the key again even
        // when the dialog is cancelled.
        transmitKey()->setEnabled(false);
        kovar::moduleState().transferStop = false;
        // An empty result is a cancelled dialog.
        dialogs->expectFile(QString::fromUtf8(m.title), {});
        m.click(*window);
        EXPECT_TRUE(sentOnSerial().isEmpty());
        EXPECT_EQ(m.entry->toString(), QStringLiteral("c:\\Daten\\alt.txt"));
        EXPECT_EQ(settingsFile(), before);
        EXPECT_TRUE(transmitKey()->isEnabled());
        EXPECT_FALSE(kovar::moduleState().transferStop) << "a cancelled dialog touches no transfer state";
        // The dialog starts at the remembered path itself, a file path, not its folder.
        EXPECT_EQ(fileDialogs->fileRequests.last().initDir, QStringLiteral("c:\\Daten\\alt.txt"));
        EXPECT_EQ(fileDialogs->fileRequests.last().filter, kAllFiles);
    }
}

TEST_F(SendingMenuTest, ANameNotFoundAsksAgainAndTheMenusWriteTheSettingsAtOnce)
{
    ASSERT_TRUE(startWithPortOpen());
    const QByteArray content = "Programm\r\nZeile 2\r\n";
    const QString chosen = file(QStringLiteral("prog.psr"), content);
    const QString missing = home.filePath(QStringLiteral("fehlt.psr"));
    // Queued in order: a name that does not exist, the "not found" message, then an existing file,
    // so the dialog must be asked a second time.
    dialogs->expectFile(QStringLiteral("Datei laden"), missing);
    dialogs->expectMessage(missing + QStringLiteral(" nicht gefunden!"), platform::MsgResult::OK);
    dialogs->expectFile(QStringLiteral("Datei laden"), chosen);

    // Read back from the file while the stream still runs.
    QString storedWhileRunning;
    // The connection lives in a shared_ptr so the lambda can disconnect itself on its first hit;
    // reading the stored settings during the stream proves the path was written before the stream
    // ended.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = QObject::connect(&serialSent, &sim::Recorder::recorded, [&, conn] {
        if (serialSent.contains("Programm")) {
            QObject::disconnect(*conn);
            storedWhileRunning = readStoredSettings().terminal.lastProgramPaths[0].toString();
        }
    });
    window->mnuloadText_Click(1);
    EXPECT_EQ(dialogs->shown().at(1).icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(storedWhileRunning, chosen);
    // The load ends with Ctrl-D (0x04) right after the file's bytes.
    ASSERT_TRUE(lineEndsWith(QByteArray(content) + "\x04"));
    EXPECT_EQ(streams.stored("program"), content);
    EXPECT_EQ(streams.last()->command, QByteArray("LOAD PRIO 1 /TYB/"));
    // The load sends no "SD /TY/ 33" end sequence, unlike send-only and the copies.
    EXPECT_FALSE(serialSent.contains("SD /TY/ 33")) << "the load ends with Ctrl-D alone";

    // Send-only and the h0 copy keep their choice in entry 0 of the transfer paths, also at once.
    const QString other = file(QStringLiteral("nur.txt"), "nur senden");
    serialSent.clear();
    dialogs->expectFile(QStringLiteral("Datei senden"), other);
    window->mnusendonly_Click();
    EXPECT_EQ(readStoredSettings().terminal.lastTransferPaths[0].toString(), other);
    // Send-only ends with 0x01 and "SD /TY/ 33\r" and no Ctrl-D.
    ASSERT_TRUE(lineEndsWith("nur senden\x01SD /TY/ 33\r"));
    EXPECT_FALSE(serialSent.contains("\x04")) << "send-only ends without Ctrl-D";

    dialogs->expectFile(QStringLiteral("Datei senden (h0)"), chosen);
    // Index 5 is the h0 copy; the controller stores it under /h0/test.
    window->mnusendtext_Click(5);
    ASSERT_TRUE(lineEndsWith("SD /TY/ 33\r"));
    EXPECT_EQ(streams.stored("/h0/test"), content);
    // The dialog starts at the path send-only chose, because both menus share entry 0 of the
    // transfer paths.
    EXPECT_EQ(fileDialogs->fileRequests.last().initDir, other);
    EXPECT_EQ(readStoredSettings().terminal.lastTransferPaths[0].toString(), chosen);
}

TEST_F(SendingMenuTest, PanelsKeepTheirChoiceInMemoryOnlyInTheirOwnEntry)
{
    ASSERT_TRUE(startWithPortOpen());
    window->saveeinst();
    // A snapshot of the file, which a panel's choice must not change.
    const QByteArray before = settingsFile();
    terminalSettings().lastProgramPaths[2] = Variant::fromText(QStringLiteral("c:\\zwei.psr"));
    terminalSettings().lastProgramPaths[3] = Variant::fromText(QStringLiteral("c:\\drei.psr"));
    const QString chosen = file(QStringLiteral("orvik.psr"), "orvik");
    dialogs->expectFile(QStringLiteral("Datei laden"), chosen);

    // A panel's host is built on the link with its own timer counter, as a panel runs a stream
    // without the menus.
    platform::FormTimer panelTimer{100, false};
    platform::WaitCounter panelTicks{&panelTimer};
    LinkTransferHost host(window->link, panelTicks);
    RawStream stream(rawMember(RawMemberId::Orvik2LoadProgram), host);
    stream.setSaveSettings([this] { window->saveeinst(); }); // offered, and not used by a panel
    // run(3) reads entry 3: the dialog starts at c:\drei.psr, and the choice lands in entry 3
    // only, while entry 2 keeps c:\zwei.psr.
    EXPECT_EQ(stream.run(3), Outcome::Completed);
    EXPECT_EQ(fileDialogs->fileRequests.last().initDir, QStringLiteral("c:\\drei.psr"));
    EXPECT_EQ(terminalSettings().lastProgramPaths[3].toString(), chosen);
    EXPECT_EQ(terminalSettings().lastProgramPaths[2].toString(), QStringLiteral("c:\\zwei.psr"));
    EXPECT_EQ(settingsFile(), before);
}

TEST_F(SendingMenuTest, TheP90pLoadAlwaysStartsInItsFolder)
{
    ASSERT_TRUE(startWithPortOpen());
    platform::FormTimer panelTimer{100, false};
    platform::WaitCounter panelTicks{&panelTimer};
    LinkTransferHost host(window->link, panelTicks);
    // Two runs with different files: each dialog starts at c:\p90p\, whatever the previous run
    // chose, and the controller stores each under 1FFF0.
    for (const QString& name : {QStringLiteral("a.psr"), QStringLiteral("b.psr")}) {
        dialogs->expectFile(QStringLiteral("Datei laden"), file(name, name.toLatin1()));
        RawStream stream(rawMember(RawMemberId::QuenLoadP90p), host);
        EXPECT_EQ(stream.run(2), Outcome::Completed);
        EXPECT_EQ(fileDialogs->fileRequests.last().initDir, QStringLiteral("c:\\p90p\\"));
        ASSERT_TRUE(waitUntil([&] { return streams.last() && !streams.active(); }));
        EXPECT_EQ(streams.stored("1FFF0"), name.toLatin1());
    }
}

TEST_F(SendingMenuTest, TheFixedProgramFilesAndAMissingOne)
{
    ASSERT_TRUE(startWithPortOpen());
    platform::FormTimer panelTimer{100, false};
    platform::WaitCounter panelTicks{&panelTimer};
    // A host that counts showProgress calls, so the missing-file case can prove that no progress
    // dialog opened.
    struct ProgressHost : LinkTransferHost {
        using LinkTransferHost::LinkTransferHost;
        void showProgress(const QString& label) override
        {
            ++shown;
            LinkTransferHost::showProgress(label);
        }
        int shown = 0;
    } host(window->link, panelTicks);

    // "c:\pearl\uebertr.psr" missing: its text, nothing sent, no progress dialog, transferStop set.
    kovar::moduleState().transferStop = false;
    dialogs->expectMessage({}, platform::MsgResult::OK);
    RawStream missing(rawMember(RawMemberId::OrvikLoadFixed), host);
    EXPECT_EQ(missing.run(1), Outcome::OpenFailed);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    EXPECT_TRUE(sentOnSerial().isEmpty());
    EXPECT_EQ(host.shown, 0);
    EXPECT_TRUE(kovar::moduleState().transferStop);

    QDir(home.path()).mkpath(QStringLiteral("drives/c/pearl"));
    file(QStringLiteral("drives/c/pearl/uebertr.psr"), "uebertr");
    file(QStringLiteral("drives/c/pearl/flload.psr"), "flload");
    // Selector 1 picks uebertr.psr; 0, 2 and 7 all pick flload.psr, as the two expectations below
    // check.
    for (const int which : {1, 0, 2, 7}) {
        SCOPED_TRACE(which);
        RawStream stream(rawMember(RawMemberId::Orvik2LoadFixed), host);
        EXPECT_EQ(stream.run(which), Outcome::Completed);
        ASSERT_TRUE(waitUntil([&] { return streams.last() && !streams.active(); }));
        EXPECT_EQ(streams.stored("program"), which == 1 ? QByteArray("uebertr") : QByteArray("flload"));
        EXPECT_EQ(stream.path(), which == 1 ? QStringLiteral("c:\\pearl\\uebertr.psr") : QStringLiteral("c:\\pearl\\flload.psr"));
    }
}

TEST_F(SendingMenuTest, TheChecksumShowsCountAndSumWithoutIcon)
{
    ASSERT_TRUE(startWithPortOpen());
    const struct {
        QByteArray content;
        QString text;
    } cases[] = {
        {"abc", QStringLiteral("Zeichen: 3 Checksumme:294")},
        {{}, QStringLiteral("Zeichen: 0 Checksumme:0")},
    };
    for (const auto& c : cases) {
        // The same file name is used in each case and overwritten with the case's content.
        const QString path = file(QStringLiteral("summe.bin"), c.content);
        dialogs->expectFile(QStringLiteral("Datei Checksumme"), path);
        dialogs->expectMessage(c.text, platform::MsgResult::OK);
        window->mnuCHKSUM_Click();
        EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::None);
        EXPECT_EQ(dialogs->shown().last().buttons, platform::MsgButtons::OK);
        // The chosen path is written to the stored settings at once, even though nothing is sent.
        EXPECT_EQ(readStoredSettings().terminal.lastTransferPaths[0].toString(), path);
    }
    EXPECT_TRUE(sentOnSerial().isEmpty());

    // A file that cannot be opened: only its text.
    const QString unreadable = QStringLiteral("/proc/sys/vm/drop_caches");
    QFile probe(unreadable);
    if (!QFileInfo(unreadable).isFile() || probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no unreadable file on this machine";
    dialogs->expectFile(QStringLiteral("Datei Checksumme"), unreadable);
    // The expected text is the error string QFile gave when opening the same file.
    dialogs->expectMessage(probe.errorString(), platform::MsgResult::OK);
    const qsizetype shownBefore = dialogs->shown().size();
    window->mnuCHKSUM_Click();
    // Exactly two entries are added: the file dialog and the error message, with no checksum
    // message.
    EXPECT_EQ(dialogs->shown().size(), shownBefore + 2);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
}

TEST_F(SendingMenuTest, TheBatramMenusCopyTheTransferProgramAndGoOnAfterIt)
{
    ASSERT_TRUE(startWithPortOpen());
    // Each row holds the index passed to mnusendtext_Under, the expected dialog title, and the
    // purposeFolders slot that the menu reads and writes.
    const struct {
        int index;
        const char* title;
        int folder;
    } programs[] = {
        {2, "Übertragungsprogramm Delsa senden", 3},
        {3, "Übertragungsprogramm Orvik senden", 4},
        {4, "Übertragungsprogramm Faron senden", 5},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.index);
        terminalSettings().purposeFolders[static_cast<std::size_t>(p.folder)] = Variant::fromText(QStringLiteral("c:\\"));
        // The gate is held as the BATRAM menu holds it and is passed in, so the copy runs under
        // the caller's hold.
        auto hold = kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmTerminal.sendbatdelsa_Click"));

        // Cancelled: back at once, nothing sent.
        dialogs->expectFile(QString::fromUtf8(p.title), {});
        EXPECT_EQ(window->mnusendtext_Under(p.index, &hold), Outcome::Cancelled);
        EXPECT_TRUE(sentOnSerial().isEmpty());

        const QByteArray program = "uebertragungsprogramm " + QByteArray::number(p.index);
        const QString path = file(QStringLiteral("ueb.psr"), program);
        dialogs->expectFile(QString::fromUtf8(p.title), path);
        EXPECT_EQ(window->mnusendtext_Under(p.index, &hold), Outcome::Completed);
        // On return the end sequence has gone.
        const QByteArray sent = sentOnSerial();
        // The stream opens with 0x01, "SD /TY/ 0B" and the COPY command to /ed/test, then sends
        // the program, Ctrl-D and 0x01; it closes with "SD /TY/ 33\r".
        EXPECT_TRUE(sent.startsWith("\x01SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /ed/test\r" + program + "\x04\x01"));
        EXPECT_TRUE(sent.endsWith("\x01SD /TY/ 33\r"));
        ASSERT_TRUE(waitUntil([&] { return !streams.active() && streams.last(); }));
        EXPECT_EQ(streams.stored("/ed/test"), program);

        const platform::FileDialogRequest& r = fileDialogs->fileRequests.last();
        EXPECT_EQ(r.filter, QStringLiteral("Programmdateien (*.psr)|*.psr|Alle Dateien (*.*)|*.*"));
        EXPECT_EQ(r.initDir, QStringLiteral("c:\\"));
        // The chosen path replaces the folder entry both in memory and in the stored settings.
        EXPECT_EQ(terminalSettings().purposeFolders[static_cast<std::size_t>(p.folder)].toString(), path);
        EXPECT_EQ(readStoredSettings().terminal.purposeFolders[static_cast<std::size_t>(p.folder)].toString(), path);
        // The copy leaves the caller's hold in place, so the BATRAM operation can go on after it.
        EXPECT_TRUE(hold.held());
    }
}

TEST_F(SendingMenuTest, RefusedWithoutALink)
{
    // No port and no socket: refused before the dialog, and the toolbar key stays as the port left it.
    mapPort(1, home.filePath(QStringLiteral("kein-port")));
    startQuietly();
    ASSERT_TRUE(waitUntil([&] { return !window->Timer26.enabled(); }));
    ASSERT_FALSE(window->MSComm1.portOpen());
    // Each of the three menus must be refused with the same message before any file dialog opens.
    for (const auto& click : {std::function<void()>([this] { window->mnusendtext_Click(1); }),
                              std::function<void()>([this] { window->mnuloadText_Click(1); }),
                              std::function<void()>([this] { window->mnusendonly_Click(); })}) {
        dialogs->expectMessage(QStringLiteral("Keine Verbindung zum Regler."), platform::MsgResult::OK);
        click();
        EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    }
    EXPECT_TRUE(fileDialogs->fileRequests.isEmpty());
    // The key stays disabled, as the closed port left it; the refusals do not enable it.
    EXPECT_FALSE(transmitKey()->isEnabled());
}

TEST_F(SendingMenuTest, ASecondSendingMenuIsRefusedWhileAStreamRuns)
{
    ASSERT_TRUE(startWithPortOpen());
    // 3000 bytes, so the stream is still running when more than 1000 bytes have been recorded.
    const QByteArray content(3000, 'x');
    dialogs->expectFile(QStringLiteral("Datei senden"), file(QStringLiteral("gross.txt"), content));
    dialogs->expectMessage(QStringLiteral("Es läuft bereits eine Übertragung oder Befehlsfolge."), platform::MsgResult::OK);
    // The send-only menu chosen again while the copy streams: refused, the copy goes on.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = QObject::connect(&serialSent, &sim::Recorder::recorded, [this, conn] {
        if (serialSent.size() > 1000) {
            QObject::disconnect(*conn);
            window->mnusendonly_Click();
        }
    });
    window->mnusendtext_Click(1);
    ASSERT_TRUE(lineEndsWith("SD /TY/ 33\r"));
    EXPECT_EQ(streams.stored("/ed/test"), content);
    // No strays: nothing beyond the copy's own stream reached the controller.
    EXPECT_TRUE(streams.strays().isEmpty());
}

TEST_F(SendingMenuTest, TheToolbarKeyFollowsThePortAndRunsTheCopy)
{
    ASSERT_TRUE(startWithPortOpen());
    EXPECT_TRUE(transmitKey()->isEnabled());
    // Each call of mnuOpen_Click toggles the port, and the key follows it off and on.
    window->mnuOpen_Click();
    EXPECT_FALSE(transmitKey()->isEnabled());
    window->mnuOpen_Click();
    EXPECT_TRUE(transmitKey()->isEnabled());
    EXPECT_FALSE(transmitKey()->toolTip().isEmpty());

    dialogs->expectFile(QStringLiteral("Datei senden"), file(QStringLiteral("k.txt"), "key"));
    transmitKey()->trigger();
    ASSERT_TRUE(lineEndsWith("SD /TY/ 33\r"));
    EXPECT_EQ(streams.stored("/ed/test"), QByteArray("key"));
    EXPECT_TRUE(transmitKey()->isEnabled());
}

namespace {

// "Datei nur senden" over a modem connection, and the user's "Telefon auflegen" in the middle of it (the stream's
// window is not modal): the stream ends first, as a dropped line ends it, and reports itself incomplete; then the
// hang-up goes out. The controller gets the file's bytes up to a point and nothing of the file after them, and no
// byte of the hang-up goes out inside the file's bytes.
class HangUpDuringStreamTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        // The modem connects after 20 ms, and zero guard times let the hang-up's "+++" escape be
        // taken without pauses; the chain puts the modem between the pty and the controller.
        modem.config().connectDelayMs = 20;
        modem.config().guardBeforeMs = 0;
        modem.config().guardAfterMs = 0;
        sim::chain(pty, {&modem, &controller});
        // farSide collects the bytes the modem passes on to the controller, which is what the
        // controller actually got.
        QObject::connect(&modem, &sim::Stage::toFarSide, [this](const QByteArray& bytes) { farSide += bytes; });
    }
    void TearDown() override
    {
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        LinkedFrameTest::TearDown();
    }

    kovartest::ScopedTimeScale slower{0.05};
    sim::HayesModem modem;
    sim::SimController controller;
    QByteArray farSide;
};

} // namespace

TEST_F(HangUpDuringStreamTest, TheStreamEndsBeforeTheHangUpGoesOut)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    kovartest::dialledTicksAgo(1000); // dialled long ago: the CONNECT starts no remote operation
    w.MSComm1.output("ATD0531123\r");
    ASSERT_TRUE(waitUntil([&] { return modem.carrier() && serialSent.contains("\x11"); }));
    // Cleared after the connect, so the checks below see only the stream and the hang-up.
    serialSent.clear();
    farSide.clear();
    w.link.txtterm.clear();

    QByteArray content;
    // About 1.5 million bytes cycling a to z: large enough that the hang-up comes in the middle,
    // and any 28 consecutive file bytes contain "abc", which the check below relies on.
    for (int i = 0; content.size() < 1500000; ++i)
        content.append(char('a' + i % 26));
    const QString path = home.filePath(QStringLiteral("gross.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    f.close();

    // "Anruf > Telefon auflegen" once a part of the file has reached the controller.
    bool hungUp = false;
    QTimer poll;
    // Polled every millisecond; it triggers the hang-up once, after 20000 bytes have reached the
    // controller.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (hungUp || farSide.size() < 20000)
            return;
        hungUp = true;
        w.mnuHangUp->trigger();
    });
    poll.start(1);
    dialogs->expectFile(QStringLiteral("Datei senden"), path);
    // Returns only after the stream has ended.
    w.mnusendonly_Click();
    poll.stop();
    ASSERT_TRUE(hungUp);
    ASSERT_TRUE(waitUntil([&] { return !modem.carrier(); }))
        << sim::Recorder::readable(serialSent.bytes().right(200)).toStdString();

    EXPECT_LT(farSide.size(), content.size());
    EXPECT_TRUE(content.startsWith(farSide)) << "the controller got the file up to a point, and nothing else";
    const QByteArray sent = serialSent.bytes();
    // The position of the escape; everything before it must be a prefix of the file, so no hang-up
    // byte is mixed into the data.
    const qsizetype escape = sent.indexOf("+++");
    ASSERT_GT(escape, 0);
    EXPECT_TRUE(content.startsWith(sent.left(escape))) << "no hang-up byte inside the file's bytes";
    const QByteArray after = sent.mid(escape);
    EXPECT_FALSE(after.contains("abc")) << "nothing of the file after the hang-up: "
                                         << sim::Recorder::readable(after.left(200)).toStdString();
    EXPECT_FALSE(after.contains("SD /TY/")) << "nor the stream's end";
    EXPECT_TRUE(after.contains("ATH\r"));
    // The stream was ended and reported before the hang-up went out and the modem answered it.
    const QString text = terminalText();
    ASSERT_TRUE(text.contains(LinkLostText)) << text.toStdString();
    ASSERT_TRUE(text.contains(QStringLiteral("OK"))) << text.toStdString();
    // The stream's link-lost report appears in the terminal before the modem's OK to the hang-up.
    EXPECT_LT(text.indexOf(LinkLostText), text.indexOf(QStringLiteral("OK"))) << text.toStdString();
}
