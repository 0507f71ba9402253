/*
 * Checks the main window's start-up: which settings files a first start writes, the design values
 * of its timers and controls, how screen size and font settings shape the layout, how damaged or
 * cut settings files are repaired and reported, and how a failed port or save is handled. Each
 * test builds the window with the fixture's start(), usually after writing the settings files with
 * prepareFirstStartSettings() and storeSettings(), and reads the files back with
 * readStoredSettings() or a SettingsLoader. Expected message boxes are queued on the scripted
 * dialogs before the call that shows them. Loops call window.reset() so that each case starts a
 * new window.
 */
#include "support/ConnectionMoves.h"
#include "support/FileChecks.h"
#include "support/FrameFixture.h"

#include "shared/TaggedValue.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTextEdit>

#include <array>
#include <utility>

using kovar::Variant;
using kovartest::FrameTest;
using kovartest::waitUntil;

namespace {

// The start-up's own text for a port that cannot be opened, matched word for word by the scripted
// dialogs in the test of an unusable port.
const QString kPortMessage = QStringLiteral("Com-Port läßt sich nicht öffnen, Einstellungen überprüfen");

} // namespace

// No settings are prepared beforehand, so start() finds an empty program folder and has to create
// every file itself.
TEST_F(FrameTest, FirstStartInEmptyFolderWritesDefaultsAndCountsTheStart)
{
    frmTerminal& w = start();

    for (const char* name : {"einst.par", "lan.par", "datpfad.par"})
        EXPECT_TRUE(QFileInfo::exists(home.filePath(QString::fromLatin1(name)))) << name;
    const kovar::TerminalSettings& t = kovar::settings().terminal;
    EXPECT_EQ(t.restartCounter.toInt(-1), 1);
    EXPECT_EQ(t.commSettings.toString(), QStringLiteral("19200,n,8,1"));
    EXPECT_EQ(t.settingsVersion1.toInt(), 4);
    EXPECT_EQ(t.settingsVersion2.toInt(), 20);
    EXPECT_EQ(kovar::settings().network.defaultTcpPort.toString(), QStringLiteral("23"));
    // The count reaches the file with the next save only.
    EXPECT_EQ(readStoredSettings().terminal.restartCounter.toInt(-1), 0);

    EXPECT_FALSE(w.programEnded());
    // The title has two spaces between the name and the version, and the check compares them
    // exactly.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kovar  V72"));
    EXPECT_EQ(platform::Dialogs::applicationTitle(), QStringLiteral("Kovar"));
    EXPECT_EQ(w.frontImage(), w.imgNotConnected);
    EXPECT_FALSE(w.txtterm->isHidden());
    EXPECT_TRUE(w.txtterm->toPlainText().isEmpty());
    EXPECT_EQ(w.txtterm->palette().color(QPalette::Text), QColor(0, 0, 255));
    EXPECT_TRUE(kovar::moduleState().showTcpText);
    EXPECT_EQ(w.MSComm1.settings(), QStringLiteral("19200,n,8,1"));
    EXPECT_EQ(w.MSComm1.commPort(), 1);
    EXPECT_EQ(w.MSComm1.handshaking(), 1);
    EXPECT_FALSE(w.MSComm1.portOpen());
    EXPECT_EQ(w.link.fields.cursorRow, 1);
    EXPECT_EQ(w.link.fields.cursorCol, 1);
    EXPECT_FALSE(w.link.fields.remoteActive());
    EXPECT_TRUE(kovartest::bothLinesShown(w.link));
    // The buffer is indexed column first and row second, as in the snapshot fixture's show(); a
    // cell that nothing has written yet holds a space.
    EXPECT_EQ(w.screenBuffer[80][29].ch, ' ');
    // Remote operation starts after CONNECT without asking: step 16's default, shown by the menu's check mark.
    EXPECT_TRUE(w.fernbedauto->isChecked());
    EXPECT_FALSE(w.termfarb->isChecked());
    EXPECT_EQ(frmTerminal::backColor(w.Picture1), QColor(192, 192, 255));
}

// start() is called with no settings prepared, so every value compared below comes from the
// window's design or from the start-up.
TEST_F(FrameTest, TimersAndChiefControlsHaveTheirDesignValues)
{
    frmTerminal& w = start();

    // State right after the load, before any tick: the design's, plus the two timers the start-up enables.
    struct TimerCase {
        const char* name;
        platform::FormTimer frmTerminal::*timer;
        int interval;
        bool enabled;
    };
    const TimerCase timers[] = {
        {"Timerglobal", &frmTerminal::Timerglobal, 1000, true}, {"Timer26", &frmTerminal::Timer26, 400, true},
        {"Timer27", &frmTerminal::Timer27, 1000, false},        {"Timer28", &frmTerminal::Timer28, 1000, true},
        {"Timer5", &frmTerminal::Timer5, 100, true},            {"Timer6", &frmTerminal::Timer6, 1000, false},
        {"Timer11", &frmTerminal::Timer11, 1000, false},        {"Timer7", &frmTerminal::Timer7, 100, true},
        {"Timer8", &frmTerminal::Timer8, 100, true},            {"Timer10", &frmTerminal::Timer10, 1000, false},
        {"Timer3", &frmTerminal::Timer3, 1200, false},          {"Timer4", &frmTerminal::Timer4, 1000, false},
        {"Timer9", &frmTerminal::Timer9, 2000, true},           {"Timer12", &frmTerminal::Timer12, 1000, true},
        {"Timer20", &frmTerminal::Timer20, 1000, false},        {"Timer23", &frmTerminal::Timer23, 1000, false},
        {"Timer24", &frmTerminal::Timer24, 1000, false},        {"Timer30", &frmTerminal::Timer30, 8000, false},
        {"Timer31", &frmTerminal::Timer31, 20000, false},
    };
    for (const TimerCase& c : timers) {
        SCOPED_TRACE(c.name);
        // w.*c.timer picks the named timer out of this window through the member pointer.
        EXPECT_EQ((w.*c.timer).interval(), c.interval);
        EXPECT_EQ((w.*c.timer).enabled(), c.enabled);
    }

    // The hidden text boxes that carry data between the parts, and the visible controls of the window.
    for (const char* name : {"txttovis", "txttovis2", "txttoterm"}) {
        // Found by object name; ASSERT is used because the next line dereferences the pointer.
        auto* box = w.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr) << name;
        EXPECT_TRUE(box->isHidden()) << name;
    }
    // The day record being received is bytes, not a widget's text.
    EXPECT_TRUE(w.txttograph96.isEmpty());
    // Only checks that each control exists, not whether it is shown.
    for (const char* name : {"txtterm", "Picture1", "txtsnapshot", "txtbattload", "txtprotschreib", "txtprotwarn",
                             "txttest10", "txttest3", "picabs", "imgConnected", "imgNotConnected", "Label4",
                             "Picture3", "Picture4", "Picture5", "Picture6", "Picture7", "Picture8", "Label5",
                             "Command1", "tbrToolBar", "sbrStatus"})
        EXPECT_NE(w.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* panel : {"Settings", "projekt", "txt"})
        EXPECT_NE(w.sbrPanel(QString::fromLatin1(panel)), nullptr) << panel;
    // The design text has two spaces; after a failed port open the start-up writes it with one, as
    // the test of an unusable port checks.
    EXPECT_EQ(w.Label4->text(), QStringLiteral("COM  geschlossen"));
    EXPECT_FALSE(w.mnuOpen->isChecked());
    EXPECT_FALSE(w.mnuHangUp->isEnabled());
}

// Timer27 drives the resumed collection, which calls the phone book's weiterholen after 20 ticks.
// It is enabled only when a non-zero collection index is stored, so 0 leaves it off and 3 turns it
// on. The other three timers are on in both cases.
TEST_F(FrameTest, StartTimersFollowTheInterruptedCollection)
{
    struct Case {
        int autoCollectIndex;
        bool resumes;
    };
    for (const Case c : {Case{0, false}, Case{3, true}}) {
        SCOPED_TRACE(c.autoCollectIndex);
        // Rewrites the settings files in every pass, so the first case's stored index cannot reach
        // the second start.
        prepareFirstStartSettings();
        kovar::settings().network.autoCollectIndex = Variant::fromInteger(int16_t(c.autoCollectIndex));
        storeSettings();
        frmTerminal& w = start();
        EXPECT_TRUE(w.Timer26.enabled());
        EXPECT_TRUE(w.Timer28.enabled());
        EXPECT_TRUE(w.Timerglobal.enabled());
        EXPECT_EQ(w.Timer27.enabled(), c.resumes);
        // Destroys this pass's window so that the next start() builds a new one.
        window.reset();
    }
}

TEST_F(FrameTest, WindowGeometryFollowsTheScreen)
{
    struct Case {
        QSize screen;
        int viewWidth;
        int viewHeight;
    };
    // 0.99 of the width; 0.8, 0.77 or 0.7 of the height as it is above 650, above 590, or neither.
    const Case cases[] = {
        {{1024, 768}, 1014, 614},
        {{800, 600}, 792, 462},
        {{640, 480}, 634, 336},
        {{800, 651}, 792, 521},
        {{800, 590}, 792, 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.height());
        // Set before start() because the sizes are worked out while the window is being built.
        platform::setScreenSize(c.screen);
        frmTerminal& w = start();
        EXPECT_EQ(w.size(), c.screen);
        EXPECT_EQ(w.txtterm->size(), QSize(c.viewWidth, c.viewHeight));
        EXPECT_EQ(w.Picture1->size(), QSize(c.viewWidth, c.viewHeight));
        window.reset();
    }
}

// The cell width is the font size times the spacing, rounded half to even: 10 × 1.25 = 12.5 gives
// 12, 18 × 0.75 = 13.5 gives 14, and 20 × 1.25 = 25 is exact. The heights are compared as listed.
TEST_F(FrameTest, CellSizeFollowsFontSizeAndSpacingRoundingHalvesToEven)
{
    struct Case {
        double fontSize;
        double spacing;
        int cellWidth;
        int cellHeight;
    };
    const Case cases[] = {
        {10, 1.25, 12, 20}, // 12.5 -> 12
        {18, 0.75, 14, 22}, // 13.5 -> 14, 21.6
        {20, 1.25, 25, 40},
    };
    // Called once only; each pass sets both values and stores them again, so the previous pass
    // leaves nothing behind.
    prepareFirstStartSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontSize);
        kovar::settings().terminal.remoteFontSize = Variant::fromDouble(c.fontSize);
        kovar::settings().terminal.charSpacing = Variant::fromDouble(c.spacing);
        storeSettings();
        frmTerminal& w = start();
        EXPECT_EQ(w.cellWidth, c.cellWidth);
        EXPECT_EQ(w.cellHeight, c.cellHeight);
        window.reset();
    }
}

// Semicolons in place of commas make the port refuse its settings. The start then puts back the
// defaults of the first-layout items, saves them, and keeps the program running.
TEST_F(FrameTest, RefusedPortSettingsAreRecoveredOnce)
{
    prepareFirstStartSettings();
    kovar::TerminalSettings& t = kovar::settings().terminal;
    t.commSettings = Variant::fromText(QStringLiteral("19200;n;8;1"));
    t.callerName = Variant::fromText(QStringLiteral("Hausmeister"));
    t.lastTransferPaths[4] = Variant::fromText(QStringLiteral("c:\\log\\a.log"));
    t.dialPrefix = Variant::fromText(QStringLiteral("0190"));
    storeSettings();

    frmTerminal& w = start();

    EXPECT_FALSE(w.programEnded());
    EXPECT_EQ(w.MSComm1.settings(), QStringLiteral("19200,n,8,1"));
    const kovar::Settings stored = readStoredSettings();
    EXPECT_EQ(stored.terminal.commSettings.toString(), QStringLiteral("19200,n,8,1"));
    EXPECT_EQ(stored.terminal.callerName.toString(), QStringLiteral("Benutzer"));
    // The transfer path that had been changed goes back to the bare drive.
    EXPECT_EQ(stored.terminal.lastTransferPaths[4].toString(), QStringLiteral("c:\\"));
    // Only the first-layout items go back to their defaults.
    EXPECT_EQ(stored.terminal.dialPrefix.toString(), QStringLiteral("0190"));
}

namespace {

// A file that cannot be opened yields a marker text rather than empty bytes, so a missing file can
// never match empty expected content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT here returns from this helper only; the failure is still recorded against the
// test.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The length of items 1 to 17 of an "einst.par".
qsizetype lengthUpToItem17(const QByteArray& einst)
{
    kovar::TaggedValueReader r(einst);
    std::array<Variant, 13> keys;
    std::array<Variant, 5> paths;
    r.readVariants(paths);
    r.readVariants(paths);
    for (int item = 3; item <= 13; ++item)
        r.readVariant();
    r.readVariants(keys);
    r.readVariants(keys);
    r.readVariant();
    r.readInt16();
    return r.position();
}

} // namespace

// When the recovery itself cannot go through, the program ends with the failure's text, and the unreadable file is
// left as it was.
TEST_F(FrameTest, FailureAfterTheRecoveryEndsTheProgramWithItsText)
{
    // The byte at the start of item 18 becomes 99, an unknown type code, which sends the loader
    // into its recovery.
    prepareFirstStartSettings();
    const QString einst = home.filePath(QStringLiteral("einst.par"));
    QByteArray damaged = readAll(einst);
    const qsizetype item18 = lengthUpToItem17(damaged);
    damaged[item18] = char(99);
    writeAll(einst, damaged);
    // A program folder that takes no new file: the damaged file cannot be kept beside it.
    const QByteArray folder = QFile::encodeName(home.path());
    // With mode 0500 the folder can be read but no file can be created in it, so the recovery
    // cannot keep the damaged file beside it as ".defekt".
    ASSERT_EQ(::chmod(folder.constData(), 0500), 0);
    // Clears the settings held in memory so that start() has to load them from the damaged file.
    kovar::settings() = {};
    dialogs->expectMessage(QString(), platform::MsgResult::OK);

    // The start runs while a WithoutPermissionOverride object is in scope, and the window
    // reference is returned out of that scope.
    frmTerminal& w = [&]() -> frmTerminal& {
        const kovartest::WithoutPermissionOverride asAnOrdinaryUser;
        return start();
    }();
    ::chmod(folder.constData(), 0700);

    EXPECT_TRUE(w.programEnded());
    // The program ends with code 1 here, where a normal end passes 0.
    EXPECT_EQ(endCalls, std::vector<int>{1});
    // The start-up ends before the port-opening timer is left running.
    EXPECT_FALSE(w.Timer26.enabled());
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_TRUE(dialogs->shown().at(0).text.startsWith(
        QStringLiteral("Die beschädigte Datei kann nicht aufbewahrt werden: ") + einst + QStringLiteral(".defekt")))
        << dialogs->shown().at(0).text.toStdString();
    // The damaged file is left exactly as it was written.
    EXPECT_EQ(readAll(einst), damaged);
}

// A file cut right after item 17 has no terminal font: it falls back to "Courier" 12, the port settings and the
// other items read before the cut stay, and the next start has nothing left to repair.
TEST_F(FrameTest, TerminalFontCutOffFallsBackAndTheNextStartIsClean)
{
    prepareFirstStartSettings();
    kovar::TerminalSettings& t = kovar::settings().terminal;
    t.commSettings = Variant::fromText(QStringLiteral("9600,e,7,1"));
    t.commPort = Variant::fromText(QStringLiteral("2"));
    t.callerName = Variant::fromText(QStringLiteral("Hausmeister"));
    t.modemInit = Variant::fromText(QStringLiteral("e0v1"));
    t.fkeyTexts[3] = Variant::fromText(QStringLiteral("<01>s"));
    t.selectedRow = 4;
    storeSettings();
    const QString einst = home.filePath(QStringLiteral("einst.par"));
    const QByteArray whole = readAll(einst);
    // Keeps items 1 to 17 and drops everything from item 18 on, so the terminal font is missing
    // altogether.
    writeAll(einst, whole.left(lengthUpToItem17(whole)));
    // The values the cut file still carries, against which memory and the re-saved file are
    // compared.
    const kovar::TerminalSettings before = readStoredSettings().terminal;
    kovar::settings() = {};

    frmTerminal& w = start();

    EXPECT_FALSE(w.programEnded());
    EXPECT_TRUE(dialogs->shown().isEmpty());
    EXPECT_EQ(w.txtterm->font().family(), QStringLiteral("Courier"));
    EXPECT_EQ(w.txtterm->font().pointSizeF(), 12);
    EXPECT_EQ(w.MSComm1.settings(), QStringLiteral("9600,e,7,1"));
    EXPECT_EQ(w.MSComm1.commPort(), 2);
    const kovar::TerminalSettings stored = readStoredSettings().terminal;
    // Compares the settings in memory and those saved again by the start in one loop;
    // std::as_const lets both be pointers to const.
    for (const kovar::TerminalSettings* s : {&std::as_const(kovar::settings().terminal), &stored}) {
        EXPECT_EQ(s->lastTransferPaths, before.lastTransferPaths);
        EXPECT_EQ(s->remoteFontName, before.remoteFontName);
        EXPECT_EQ(s->commSettings, Variant::fromText(QStringLiteral("9600,e,7,1")));
        EXPECT_EQ(s->commPort, Variant::fromText(QStringLiteral("2")));
        EXPECT_EQ(s->callerName, Variant::fromText(QStringLiteral("Hausmeister")));
        EXPECT_EQ(s->modemInit, Variant::fromText(QStringLiteral("e0v1")));
        EXPECT_EQ(s->phoneBookPath, before.phoneBookPath);
        EXPECT_EQ(s->fkeyTexts, before.fkeyTexts);
        EXPECT_EQ(s->ctrlFkeyTexts, before.ctrlFkeyTexts);
        EXPECT_EQ(s->settingsVersion2, Variant::fromInteger(20));
        EXPECT_EQ(s->selectedRow, 4);
        EXPECT_EQ(s->terminalFontName, Variant::fromText(QStringLiteral("Courier")));
        EXPECT_EQ(s->terminalFontSize, Variant::fromInteger(12));
    }

    // The next start reads a whole file: no recovery, no fallback, nothing saved.
    window.reset();
    kovar::settings() = {};
    // The file as the first start left it: if the second start saved anything, its bytes would
    // differ.
    const QByteArray afterFirst = readAll(einst);
    frmTerminal& again = start();
    EXPECT_FALSE(again.programEnded());
    EXPECT_TRUE(dialogs->shown().isEmpty());
    EXPECT_EQ(again.txtterm->font().family(), QStringLiteral("Courier"));
    EXPECT_EQ(readAll(einst), afterFirst);
}

// An unknown type code where the terminal font is stored: the recovery keeps the old file beside an earlier kept
// copy, as "einst.par.defekt.2", the start goes on, and the user is told once, after the window has appeared.
TEST_F(FrameTest, DamagedSettingsAreKeptAndTheUserIsToldOnce)
{
    prepareFirstStartSettings();
    kovar::settings().terminal.dialPrefix = Variant::fromText(QStringLiteral("0190"));
    storeSettings();
    const QString einst = home.filePath(QStringLiteral("einst.par"));
    QByteArray damaged = readAll(einst);
    // The same damage at item 18 as in the recovery-failure test, this time in a folder that can
    // be written.
    damaged[lengthUpToItem17(damaged)] = char(99);
    writeAll(einst, damaged);
    // The copy an earlier start kept stays as it is.
    writeAll(einst + QStringLiteral(".defekt"), "an older copy");
    kovar::settings() = {};

    frmTerminal& w = start();
    // No messages about the missing serial device meanwhile.
    kovar::settings().network.useOperatorTelnet = Variant::fromInteger(1);

    EXPECT_FALSE(w.programEnded());
    EXPECT_EQ(readAll(einst + QStringLiteral(".defekt")), QByteArray("an older copy"));
    EXPECT_EQ(readAll(einst + QStringLiteral(".defekt.2")), damaged);
    // The new file reads back whole, with the recovery's values and the fallback font.
    kovar::Settings stored;
    kovar::SettingsLoader loader(home.path(), stored);
    // readPass() returning Completed shows that the file written by the recovery can be read to
    // its end.
    ASSERT_NO_THROW(EXPECT_EQ(loader.readPass(), kovar::SettingsLoader::Pass::Completed));
    EXPECT_EQ(stored.terminal.commSettings, Variant::fromText(QStringLiteral("19200,n,8,1")));
    EXPECT_EQ(stored.terminal.terminalFontName, Variant::fromText(QStringLiteral("Courier")));
    EXPECT_EQ(stored.terminal.settingsVersion2, Variant::fromInteger(20));

    const QString notice = QStringLiteral("Die Einstellungen waren beschädigt und wurden zurückgesetzt. "
                                          "Die alte Datei liegt unter %1.")
                               .arg(einst + QStringLiteral(".defekt.2"));
    // The notice is held back until the window is shown.
    EXPECT_TRUE(dialogs->shown().isEmpty()) << "nothing is shown before the window";
    dialogs->expectMessage(notice, platform::MsgResult::OK);
    w.show();
    // Waits until the queued notice has been taken, that is, until it has been shown.
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
    EXPECT_EQ(dialogs->shown().back().icon, platform::MsgIcon::Exclamation);
    w.hide();
    // Showing the window a second time must not show the notice again; the short wait gives the
    // event loop time for any queued box.
    w.show();
    QTest::qWait(50);
    EXPECT_EQ(dialogs->shown().size(), 1) << "told once";
}

// A damaged "lan.par" on a first start: the upgrade steps' first save keeps it as "lan.par.defekt" for its owner
// only, and the user is told once.
TEST_F(FrameTest, DamagedNetworkSettingsOnAFirstStartAreKeptAndTheUserIsToldOnce)
{
    const QString lan = home.filePath(QStringLiteral("lan.par"));
    // "2323", then a type code outside the table.
    const QByteArray damaged("\x08\x00\x04\x00" "2323" "\x63\x00", 10);
    writeAll(lan, damaged);

    frmTerminal& w = start();
    kovar::settings().network.useOperatorTelnet = Variant::fromInteger(1);

    EXPECT_FALSE(w.programEnded());
    const QString kept = lan + QStringLiteral(".defekt");
    EXPECT_EQ(readAll(kept), damaged);
    // Mode 0600.
    EXPECT_EQ(QFileInfo(kept).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // The value read before the damaged part is kept.
    EXPECT_EQ(kovar::settings().network.defaultTcpPort.toString(), QStringLiteral("2323"));

    dialogs->expectMessage(QStringLiteral("Die Einstellungen waren beschädigt und wurden zurückgesetzt. "
                                          "Die alte Datei liegt unter %1.")
                               .arg(kept),
                           platform::MsgResult::OK);
    w.show();
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0; }));
    w.hide();
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs->shown().size(), 1) << "told once";
}

// A program folder whose name code page 1252 cannot write: the stored default paths name the file only, and are
// opened in the program folder.
TEST_F(FrameTest, ProgramFolderOutsideCodePage1252StoresRelativeDefaults)
{
    const QString folder = home.filePath(QString::fromUtf8("Łódź"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The start takes its program folder from this environment variable.
    qputenv("KOVAR_HOME", QFile::encodeName(folder));

    frmTerminal& w = start();

    EXPECT_FALSE(w.programEnded());
    kovar::Settings stored;
    kovar::SettingsLoader loader(folder, stored);
    ASSERT_EQ(loader.readPass(), kovar::SettingsLoader::Pass::Completed);
    EXPECT_EQ(stored.terminal.phoneBookPath, Variant::fromText(QStringLiteral("telefon.par")));
    EXPECT_EQ(stored.terminal.snapshotFilePath, Variant::fromText(QStringLiteral("dispauf.par")));
    // The stored file name alone resolves to the file inside the program folder.
    EXPECT_EQ(platform::hostPath(stored.terminal.phoneBookPath.toString()), folder + QStringLiteral("/telefon.par"));
}

TEST_F(FrameTest, FailedSaveAfterTheStartIsReportedAndTheProgramGoesOn)
{
    frmTerminal& w = start();
    const QString lanPath = home.filePath(QStringLiteral("lan.par"));
    QFile lan(lanPath);
    ASSERT_TRUE(lan.open(QIODevice::ReadOnly));
    const QByteArray oldLan = lan.readAll();
    lan.close();
    // "einst.par" cannot be replaced: the save stops there.
    ASSERT_TRUE(QFile::remove(home.filePath(QStringLiteral("einst.par"))));
    // A folder under the name "einst.par" keeps the save from replacing that file.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("einst.par")));
    // A network setting, which belongs to "lan.par"; the unchanged "lan.par" checked below shows
    // that the save stopped at "einst.par".
    kovar::settings().network.loginUser = Variant::fromText(QStringLiteral("hans"));
    dialogs->expectMessage(QString(), platform::MsgResult::OK);

    w.saveeinst();

    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_TRUE(dialogs->shown().at(0).text.contains(QStringLiteral("einst.par")));
    EXPECT_EQ(dialogs->shown().at(0).icon, platform::MsgIcon::Exclamation);
    // No title of its own: the application title.
    EXPECT_EQ(dialogs->shown().at(0).title, QStringLiteral("Kovar"));
    EXPECT_FALSE(w.programEnded());
    // The failed save leaves the value in memory as it was set.
    EXPECT_EQ(kovar::settings().network.loginUser.toString(), QStringLiteral("hans"));
    ASSERT_TRUE(lan.open(QIODevice::ReadOnly));
    EXPECT_EQ(lan.readAll(), oldLan);
}

TEST_F(FrameTest, UnusablePortAtStartIsReportedUnlessOperatorTelnetIsOn)
{
    struct Case {
        int useOperatorTelnet;
        int messages;
    };
    // With operator telnet off there are three boxes, one for each of the two port toggles and
    // then the start-up's own; with it on there are none.
    for (const Case c : {Case{0, 3}, Case{1, 0}}) {
        SCOPED_TRACE(c.useOperatorTelnet);
        auto script = kovartest::makeScriptedDialogs();
        if (c.messages) {
            // Each of the two toggles reports the port's own error; then the start-up's own message.
            script->expectMessage(QString(), platform::MsgResult::OK);
            script->expectMessage(QString(), platform::MsgResult::OK);
            script->expectMessage(kPortMessage, platform::MsgResult::OK);
        }
        frmTerminal& w = start();
        // Set after start() returns but before the port-opening timer's first tick, since the
        // ticks read it.
        kovar::settings().network.useOperatorTelnet = Variant::fromInteger(int16_t(c.useOperatorTelnet));

        ASSERT_TRUE(waitUntil([&] { return !w.Timer26.enabled(); }));
        // Timer26 ticks every 400 ms and turns itself off on its fourth tick, 1.6 s after the
        // start.
        EXPECT_EQ(w.portOpenTicks, 4);
        EXPECT_EQ(script->pending(), 0);
        if (c.messages) {
            EXPECT_EQ(script->shown().at(0).icon, platform::MsgIcon::Exclamation);
            // The two toggle boxes carry an exclamation icon; the start-up's own message has no
            // icon.
            EXPECT_EQ(script->shown().at(2).icon, platform::MsgIcon::None);
        }
        EXPECT_EQ(w.panelText(QStringLiteral("projekt")), QStringLiteral("offline"));
        EXPECT_FALSE(w.MSComm1.portOpen());
        EXPECT_FALSE(w.mnuOpen->isChecked());
        EXPECT_EQ(w.Label4->text(), QStringLiteral("COM geschlossen"));
        EXPECT_EQ(frmTerminal::backColor(w.Picture5), QColor(255, 0, 0));
        EXPECT_EQ(w.panelText(QStringLiteral("Settings")), QStringLiteral("Einstellungen: "));
        EXPECT_TRUE(kovar::moduleState().transferStop);
        EXPECT_FALSE(w.mnuHangUp->isEnabled());
        window.reset();
        // The module state is shared by the whole program, so it is cleared before the next pass;
        // transferStop would otherwise carry over.
        kovar::moduleState() = {};
    }
}

TEST_F(FrameTest, SecondsCounterAndVisualisationCountdownTick)
{
    frmTerminal& w = start();
    kovar::settings().network.useOperatorTelnet = Variant::fromInteger(1);
    // Starts from 2 so that the countdown can reach 0 within the four seconds the wait below
    // takes.
    w.visAliveCountdown = 2;
    ASSERT_TRUE(waitUntil([&] { return w.secondsCounter >= 4; }));
    // The visible box shows the counter's current value.
    EXPECT_EQ(w.txttest3->text().toInt(), w.secondsCounter);
    EXPECT_FALSE(w.txttest3->isHidden()) << "a visible text box";
    // Counted down to 0 and never below.
    EXPECT_EQ(w.visAliveCountdown, 0);
}
