/*
 * Checks the settings loader and writer against real files ("einst.par", "lan.par", "datpfad.par")
 * in a temporary program folder, with the global kovar::settings() reset before each test.
 * Expected file contents are built with StoredBytes and compared byte for byte, in hex where a
 * difference must be easy to find. startUp() drives the loader as the start-up does: it repeats
 * passes while they ask to start over, treats a read error or refused port text as a failure,
 * allows one recovery, and then counts the restart. The tests cover the defaults of a first start,
 * the upgrade steps from version 14, clamps and rules on read values, and trailing bytes. They
 * also cover keeping damaged files aside as ".defekt" copies, file modes, and saves that fail
 * partway.
 */
#include "shared/SettingsLoader.h"
#include "shared/TaggedValue.h"

#include "StoredBytes.h"
#include "support/FileChecks.h"
#include "support/QtPrinters.h"

#include "platform/ControlError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using kovar::SettingsLoader;
using kovar::Variant;
using Pass = kovar::SettingsLoader::Pass;

namespace {

// The twelve texts that a first start writes into "einst.par" after the empty marker that follows
// item 13, in this order. FirstStartWritesTheDefaultsOfBothTables compares them byte for byte, so
// changing any entry changes the expected file.
const char* const kMacros[12] = {
    "<01>TERMINATE Watch -- PREVENT WATCHDOG",
    "<01>TERMINATE START",
    "<01>AFTER 60 MIN ACTIVATE RESET",
    "<01>CLEARFLASH AD 3 SZ 6",
    "<01>SYSTEM_RESET",
    "<01>FLLOAD BANK 3 OFFS 0 ED.test",
    "<01>sh WATCHDOG",
    "<01>s",
    "<01>l",
    "<01>lu",
    "<01>lu<13>",
    "<01>define.x--clock; ALL 8 SEC x",
};
// Raw 64-bit patterns handed to StoredBytes::doubleBits, so that an expected file holds exact
// stored double bits. kBits087 is the first start's value of item 21; kBits100 is the value stored
// in item 21 of the upgrade test's old file.
constexpr uint64_t kBits087 = 0x3FEBD70A3D70A3D7ull;
constexpr uint64_t kBits100 = 0x3FF0000000000000ull;

// The serial port refuses an empty or malformed settings text.
bool portAccepts(const Variant& commSettings)
{
    // The whole text must match, because of the anchors: digits, a parity letter, 4 to 8 data
    // bits, and 1, 1.5 or 2 stop bits, in either case. For example "19200,n,8,1" passes, while
    // "19200;n;8;1" from the refused-settings test fails. The expression is static, so it is
    // compiled once.
    static const QRegularExpression form(QStringLiteral("^\\d+,[noems],[4-8],(1|1\\.5|2)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return form.match(commSettings.toString()).hasMatch();
}

mode_t fileMode(const QString& path)
{
    struct stat st {};
    // If stat fails, the result is 07777, which none of the expected modes (0600, 0700) equals. A
    // missing file therefore fails a mode check instead of passing it.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 07777;
    // The mask keeps the permission and special bits and drops the file-type bits, so a regular
    // file compares directly with 0600.
    return st.st_mode & 07777;
}

// Each test gets its own temporary program folder, which is removed with dir_ when the test ends.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path();
        // The settings are one global object shared by every test; clearing them here keeps one
        // test's loaded values out of the next.
        kovar::settings() = {};
    }

    QString path(const char* name) const { return kovar::programFilePath(folder_, QString::fromLatin1(name)); }
    QByteArray fileBytes(const char* name) const
    {
        QFile f(path(name));
        // A missing file yields the text "<missing>" rather than an empty array, so it never
        // equals an expected empty content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeFile(const char* name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        // ASSERT in a void helper returns only from the helper; the calling test goes on after a
        // failed write.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Expected file contents embed the folder as Latin-1 bytes, for example folderBytes() +
    // "/telefon.par" for item 13.
    QByteArray folderBytes() const { return folder_.toLatin1(); }

    // The settings part of the main window's start-up: passes from the restart point until one completes and the
    // serial port takes the stored settings text; the recovery at most once; then the restart counter.
    void startUp(kovar::SettingsDisplayHooks hooks = {})
    {
        SettingsLoader loader(folder_, kovar::settings(), std::move(hooks));
        // The cap of 40 rounds turns a loader that never finishes into a test failure instead of a
        // hang. A first start needs 14 passes.
        for (int guard = 0; guard < 40; ++guard) {
            try {
                // StartOver means a step has saved and wants a fresh pass from the restart point.
                // The port check applies only to a completed pass.
                if (loader.readPass() == Pass::StartOver)
                    continue;
                // A completed pass whose port text is refused goes into the same catch as a read
                // error, and so into the recovery.
                if (!portAccepts(kovar::settings().terminal.commSettings))
                    throw platform::ControlError(platform::InvalidPropertyValue, QStringLiteral("Ungültiger Wert"));
            } catch (const std::exception& e) {
                // recover() answers false on its second call, as the recovery test shows. FAIL()
                // then ends startUp with the first exception's text.
                if (!loader.recover())
                    FAIL() << "second failure: " << e.what();
                // The next pass reads the files that the recovery has just saved.
                continue;
            }
            kovar::checkRestartCounter(kovar::settings().terminal);
            // The results are copied out before the loader is destroyed on return; the tests read
            // them from these fields.
            passes_ = loader.passes();
            recovered_ = loader.recoveryUsed();
            kept_ = loader.keptFiles();
            return;
        }
        FAIL() << "the start-up does not end";
    }

    // A complete current "einst.par" with non-default values, through the writer (input only).
    kovar::TerminalSettings currentSettings() const
    {
        kovar::TerminalSettings t;
        // Starting from the recovery defaults gives every item a valid value. The values set below
        // differ from those defaults, so a test can tell a value read from the file from one the
        // recovery reset.
        kovar::applyRecoveryDefaults(t, folder_);
        t.commSettings = Variant::fromBytes("9600,e,7,1");
        t.settingsVersion1 = Variant::fromInteger(4);
        // Version 20 is the last one the upgrade reaches (see the version list of the upgrade
        // test), so files written from these settings read in one pass without an upgrade step.
        t.settingsVersion2 = Variant::fromInteger(20);
        t.selectedRow = 7;
        t.fkeyTexts[3] = Variant::fromBytes("F3");
        t.charSpacing = Variant::fromDouble(1.0);
        t.inverseCorrection = Variant::fromInteger(2);
        t.colourScheme = Variant::fromInteger(0);
        t.remoteAutoStart = Variant::fromInteger(1);
        return t;
    }

    QTemporaryDir dir_;
    QString folder_;
    int passes_ = 0;
    bool recovered_ = false;
    QStringList kept_;
};

TEST_F(SettingsFiles, FirstStartWritesTheDefaultsOfBothTables)
{
    std::vector<kovar::RemoteDisplayColours> colours;
    std::vector<bool> autoStartMarks;
    startUp({[&](const kovar::RemoteDisplayColours& c) { colours.push_back(c); },
             [&](bool checked) { autoStartMarks.push_back(checked); }});

    // Steps 1+3, 4, 10..18, 20, the completed pass, and the pass after the recovery.
    EXPECT_EQ(passes_, 14);
    // Even with no files at all, the start-up goes through the recovery once; the count of 14
    // passes includes the pass after it.
    EXPECT_TRUE(recovered_);

    StoredBytes einst;
    einst.strings(5, "c:\\").strings(5, "c:\\");                                   // 1, 2
    einst.string("Courier New").integer(14).string("19200,n,8,1").string("1");   // 3..6
    einst.string("1").boolean(false).string("Benutzer").string("e1");            // 7..10
    einst.integer(0).integer(4).string(folderBytes() + "/telefon.par");          // 11..13
    einst.empty();                                                                // 14
    for (const char* m : kMacros)
        einst.string(m);
    einst.empty().strings(5, "").string("<01>EDINFO").strings(6, "");            // 15
    einst.integer(20).raw16(-1).string("Courier").integer(12).integer(0);        // 16..20
    einst.doubleBits(kBits087).integer(0).string(folderBytes() + "/dispauf.par"); // 21..23
    einst.integer(1).integer(0).string("01019").strings(11, "c:\\").integer(0);  // 24..28
    // Comparing in hex makes gtest print both contents readably, so the first differing byte can
    // be located.
    EXPECT_EQ(fileBytes("einst.par").toHex(), einst.data().toHex());

    EXPECT_EQ(fileBytes("lan.par").toHex(), StoredBytes().string("23").empties(11).data().toHex());
    // A length check that does not depend on StoredBytes encoding the values the same way the
    // writer does.
    EXPECT_EQ(fileBytes("lan.par").size(), 28);
    EXPECT_EQ(fileBytes("datpfad.par"), StoredBytes().empties(601).data());

    // Counted in memory only; the file gets it with the next save.
    EXPECT_EQ(kovar::settings().terminal.restartCounter, Variant::fromInteger(1));
    // The hooks may be called on every pass, so only the last call shows the state the start-up
    // ended with.
    ASSERT_FALSE(colours.empty());
    EXPECT_FALSE(colours.back().termfarbChecked);
    EXPECT_EQ(colours.back().background, qRgb(192, 192, 255));
    ASSERT_FALSE(autoStartMarks.empty());
    EXPECT_TRUE(autoStartMarks.back());
}

TEST_F(SettingsFiles, UpgradeFromVersion14RunsOnePassPerStepAndKeepsEveryItem)
{
    // An older file: items 1..22 only.
    StoredBytes items1to14, items16to22;
    items1to14.string("d:\\a").string("d:\\b").string("d:\\c").string("d:\\d").string("d:\\log\\x.log");
    items1to14.strings(5, "d:\\prog");
    items1to14.string("Lucida").integer(11).string("9600,e,7,1").string("2").string("0").boolean(true);
    items1to14.string("M\xFCller").string("&f").integer(25).integer(4).string("c:\\kovar\\telefon.par");
    items1to14.empty();
    // Item 14 of the old file holds F1 to F12 in place of the default texts.
    for (int i = 1; i <= 12; ++i)
        items1to14.string("F" + QByteArray::number(i));
    // Item 15 is built in two halves around element 6, which the file stores as "C6". The
    // expectation can then swap that one element for what step 20 sets and keep the rest. The
    // empty marker goes at the start of the first half.
    StoredBytes ctrlBefore, ctrlAfter;
    ctrlBefore.empty();
    for (int i = 1; i <= 12; ++i) {
        if (i != 6)
            (i < 6 ? ctrlBefore : ctrlAfter).string("C" + QByteArray::number(i));
    }
    const QByteArray ctrlBefore6 = ctrlBefore.data();
    const QByteArray ctrlAfter6 = ctrlAfter.data();
    // The leading integer 14 is item 16, the version the upgrade starts from. raw16(3) is item 17,
    // which becomes selectedRow 3.
    items16to22.integer(14).raw16(3).string("Arial").integer(9).integer(1).doubleBits(kBits100).integer(-2);
    writeFile("einst.par", items1to14.data() + ctrlBefore6 + StoredBytes().string("C6").data() + ctrlAfter6
                               + items16to22.data());
    // The port is "2323", which is 1 or more, so the port rule does not save. The files change
    // only through the upgrade steps' saves.
    const QByteArray lan = StoredBytes().string("2323").empty().integer(1).string("hans").string("geheim")
                               .boolean(true).integer(17).string("s:\\log\\x.txt").empties(4).data();
    writeFile("lan.par", lan);
    StoredBytes dataPaths;
    // The 601st path is the only one with a value; it must come back unchanged after the saves.
    dataPaths.empties(600).string("e:\\daten");
    writeFile("datpfad.par", dataPaths.data());

    SettingsLoader loader(folder_);
    const auto& t = kovar::settings().terminal;
    std::vector<int> versions;
    // Each StartOver is one upgrade step, recorded by the version it leaves in memory.
    while (loader.readPass() == Pass::StartOver) {
        versions.push_back(t.settingsVersion2.toInt());
        // Every step has saved before its new pass.
        ASSERT_EQ(fileBytes("einst.par"), kovar::encodeTerminalSettings(t));
        // Guards the loop against a loader that keeps asking to start over.
        ASSERT_LT(versions.size(), 10u);
    }
    // There is no 19: the step after 18 goes straight to 20. Five steps plus the completing pass
    // make six passes.
    EXPECT_EQ(versions, (std::vector<int>{15, 16, 17, 18, 20}));
    EXPECT_EQ(loader.passes(), 6);
    EXPECT_FALSE(loader.recoveryUsed());

    // Items 1..22 as they were (step 20 sets element 6 of the Ctrl keys), then the defaults of 23..28.
    StoredBytes rest;
    rest.string(folderBytes() + "/dispauf.par").integer(1).integer(0).string("01019").strings(11, "c:\\").integer(0);
    const QByteArray expected = items1to14.data() + ctrlBefore6 + StoredBytes().string("<01>EDINFO").data()
                                + ctrlAfter6 + StoredBytes().integer(20).data()
                                + items16to22.data().mid(4) + rest.data();
    EXPECT_EQ(fileBytes("einst.par").toHex(), expected.toHex());
    EXPECT_EQ(t.selectedRow, 3);
    // The stored byte 0xFC reads back as "ü", so text items are decoded as Latin-1.
    EXPECT_EQ(t.callerName.toString(), QString::fromUtf8("Müller"));
    // The saves of the upgrade write the other two files back as they were.
    EXPECT_EQ(fileBytes("lan.par").toHex(), lan.toHex());
    EXPECT_EQ(fileBytes("datpfad.par"), dataPaths.data());
    EXPECT_EQ(kovar::settings().network.loginPassword, Variant::fromBytes("geheim"));
}

TEST_F(SettingsFiles, ClampsOfSpacingAndInverseCorrectionStayInMemory)
{
    struct Case {
        const char* name;
        Variant storedSpacing, storedInverse, usedSpacing, usedInverse;
    };
    // Spacing is clamped to 0.75..1.25 and the inverse correction to -5..5. A value out of range
    // comes back as the limit, as a double or an integer: the integer spacing 2 becomes 1.25.
    // Values within range keep their type, so the text "-5" stays text.
    const Case cases[] = {
        {"above", Variant::fromInteger(2), Variant::fromInteger(7), Variant::fromDouble(1.25),
         Variant::fromInteger(5)},
        {"below", Variant::fromDouble(0.5), Variant::fromInteger(-9), Variant::fromDouble(0.75),
         Variant::fromInteger(-5)},
        {"within", Variant::fromDouble(1.0), Variant::fromBytes("-5"), Variant::fromDouble(1.0),
         Variant::fromBytes("-5")},
        {"limits", Variant::fromDouble(1.25), Variant::fromInteger(5), Variant::fromDouble(1.25),
         Variant::fromInteger(5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kovar::Settings stored;
        stored.terminal = currentSettings();
        stored.terminal.charSpacing = c.storedSpacing;
        stored.terminal.inverseCorrection = c.storedInverse;
        // The port "23" keeps the port rule from saving, so an unchanged file shows that the
        // clamps were not written back.
        stored.network.defaultTcpPort = Variant::fromBytes("23");
        kovar::writeSettingsFiles(folder_, stored);
        const QByteArray before = fileBytes("einst.par");

        kovar::settings() = {};
        SettingsLoader loader(folder_);
        ASSERT_EQ(loader.readPass(), Pass::Completed);
        EXPECT_EQ(kovar::settings().terminal.charSpacing, c.usedSpacing);
        EXPECT_EQ(kovar::settings().terminal.inverseCorrection, c.usedInverse);
        // The clamped values live only in memory; the file keeps the out-of-range values.
        EXPECT_EQ(fileBytes("einst.par"), before);
    }
}

TEST_F(SettingsFiles, RestartCounterRule)
{
    struct Case {
        const char* name;
        Variant stored;
        Variant counted;
    };
    // Worked cases: a value from 0 to 29999 counts up by one, so 29999 gives 30000, and 30000
    // stays. An empty value counts as 0 and gives 1. Text or a double holding a whole number
    // counts too: "41" and 41.0 give integer 42. A negative value, one above 30000, a null, and
    // text that is empty or not a whole number all give 11.
    const Case cases[] = {
        {"30000 stays", Variant::fromInteger(30000), Variant::fromInteger(30000)},
        {"29999", Variant::fromInteger(29999), Variant::fromInteger(30000)},
        {"0", Variant::fromInteger(0), Variant::fromInteger(1)},
        {"Empty counts as 0", Variant(), Variant::fromInteger(1)},
        {"-3", Variant::fromInteger(-3), Variant::fromInteger(11)},
        {"30001", Variant::fromLong(30001), Variant::fromInteger(11)},
        {"empty text", Variant::fromBytes(""), Variant::fromInteger(11)},
        {"abc", Variant::fromBytes("abc"), Variant::fromInteger(11)},
        {"text not whole", Variant::fromBytes("4,5"), Variant::fromInteger(11)},
        {"Null", Variant::null(), Variant::fromInteger(11)},
        {"text 41", Variant::fromBytes("41"), Variant::fromInteger(42)},
        {"Double", Variant::fromDouble(41.0), Variant::fromInteger(42)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kovar::TerminalSettings t;
        t.restartCounter = c.stored;
        kovar::checkRestartCounter(t);
        EXPECT_EQ(t.restartCounter, c.counted);
    }
}

TEST_F(SettingsFiles, DefaultTcpPortBelowOneBecomes23AndIsSaved)
{
    struct Case {
        const char* name;
        Variant stored;
        Variant used;
    };
    // A port that is empty or below 1 (integer 0 or text "0") becomes the text "23". A valid port
    // keeps its type, so Long 5000 stays Long.
    const Case cases[] = {
        {"Empty", Variant(), Variant::fromBytes("23")},
        {"0", Variant::fromInteger(0), Variant::fromBytes("23")},
        {"text 0", Variant::fromBytes("0"), Variant::fromBytes("23")},
        {"text 2323", Variant::fromBytes("2323"), Variant::fromBytes("2323")},
        {"Long 5000", Variant::fromLong(5000), Variant::fromLong(5000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kovar::Settings stored;
        stored.terminal = currentSettings();
        stored.network.defaultTcpPort = c.stored;
        stored.network.loginUser = Variant::fromBytes("hans");
        kovar::writeSettingsFiles(folder_, stored);
        // Saves replace files whole, so the appended "stale" survives only if the port rule did
        // not save.
        writeFile("einst.par", fileBytes("einst.par") + "stale");

        kovar::settings() = {};
        SettingsLoader loader(folder_);
        ASSERT_EQ(loader.readPass(), Pass::Completed);
        EXPECT_EQ(kovar::settings().network.defaultTcpPort, c.used);
        EXPECT_EQ(kovar::settings().network.loginUser, Variant::fromBytes("hans"));
        {
            // The port is the first value of "lan.par", so reading a single value is enough to
            // check what was saved.
            kovar::TaggedValueReader r(fileBytes("lan.par"));
            EXPECT_EQ(r.readVariant(), c.used);
        }
        // The save of the rule rewrites all three files.
        EXPECT_EQ(fileBytes("einst.par").endsWith("stale"), c.used == c.stored);
    }
}

TEST_F(SettingsFiles, FileLongerThanItsItemsReadsNormally)
{
    kovar::Settings stored;
    stored.terminal = currentSettings();
    stored.network.defaultTcpPort = Variant::fromBytes("23");
    stored.dataPaths[5] = Variant::fromBytes("x");
    kovar::writeSettingsFiles(folder_, stored);
    // Unknown type codes in the tails: they would fail if anything read them.
    const QByteArray tail = QByteArray::fromHex("6300636363630909");
    for (const char* name : {"einst.par", "lan.par", "datpfad.par"})
        writeFile(name, fileBytes(name) + tail);

    std::vector<bool> marks;
    // No colour hook is given; only the auto-start hook is recorded.
    startUp({{}, [&](bool checked) { marks.push_back(checked); }});
    EXPECT_EQ(passes_, 1);
    EXPECT_FALSE(recovered_);
    EXPECT_EQ(kovar::settings().terminal.fkeyTexts[3], Variant::fromBytes("F3"));
    EXPECT_EQ(kovar::settings().terminal.selectedRow, 7);
    EXPECT_EQ(kovar::settings().dataPaths[5], Variant::fromBytes("x"));
    // A single mark, true, from remoteAutoStart 1 in the one completed pass.
    EXPECT_EQ(marks, std::vector<bool>{true});

    // The next save replaces the files whole: the stale tails are gone.
    kovar::writeSettingsFiles(folder_);
    EXPECT_FALSE(fileBytes("einst.par").endsWith(tail));
    EXPECT_EQ(fileBytes("datpfad.par").size(), 601 * 2 + 3);
}

TEST_F(SettingsFiles, RefusedPortSettingsResetTheFirstLayoutItemsOnce)
{
    kovar::Settings stored;
    stored.terminal = currentSettings();
    // Semicolons make portAccepts refuse this text, so startUp takes the recovery after the first
    // completed pass.
    stored.terminal.commSettings = Variant::fromBytes("19200;n;8;1");
    stored.terminal.lastTransferPaths[4] = Variant::fromBytes("d:\\log\\a.log");
    stored.terminal.remoteFontName = Variant::fromBytes("Lucida");
    stored.terminal.callerName = Variant::fromBytes("Hans");
    stored.terminal.phoneBookPath = Variant::fromBytes("c:\\telefon.par");
    stored.network.defaultTcpPort = Variant::fromBytes("23");
    kovar::writeSettingsFiles(folder_, stored);

    startUp();
    EXPECT_TRUE(recovered_);
    // One refused pass plus the pass after the recovery.
    EXPECT_EQ(passes_, 2);

    kovar::TerminalSettings expected = stored.terminal;
    // The expectation applies the same defaults as the recovery, so it follows whatever
    // applyRecoveryDefaults resets. The checks below pin two of them.
    kovar::applyRecoveryDefaults(expected, folder_);
    EXPECT_EQ(expected.lastTransferPaths[4], Variant::fromBytes("c:\\"));
    EXPECT_EQ(expected.commSettings, Variant::fromBytes("19200,n,8,1"));
    // Everything else is kept, and the defaults are saved (the counter is counted in memory only).
    EXPECT_EQ(fileBytes("einst.par"), kovar::encodeTerminalSettings(expected));
    EXPECT_EQ(kovar::settings().terminal.fkeyTexts[3], Variant::fromBytes("F3"));
    EXPECT_EQ(kovar::settings().terminal.selectedRow, 7);
}

TEST_F(SettingsFiles, UnreadableSettingsGoToTheRecoveryAtMostOnce)
{
    // An unknown type code at item 3.
    const QByteArray damaged = StoredBytes().strings(10, "c:\\").bytes({0x63, 0}).data();
    writeFile("einst.par", damaged);
    SettingsLoader loader(folder_);
    try {
        loader.readPass();
        // Reached only if readPass did not throw; the catch below accepts only SettingsError.
        ADD_FAILURE() << "an unknown type code was read";
    } catch (const kovar::SettingsError& e) {
        // The error's text, then the setting and the file.
        EXPECT_TRUE(e.text().contains(QStringLiteral("\nEinstellung: remoteFontName\nDatei: ") + path("einst.par")))
            << e.text().toStdString();
    }
    // Before the recovery's save replaces the file, its bytes are kept beside it.
    EXPECT_TRUE(loader.recover());
    // The damaged bytes are kept unchanged beside the file before the recovery's save replaces it.
    EXPECT_EQ(fileBytes("einst.par.defekt"), damaged);
    EXPECT_EQ(loader.keptFiles(), QStringList{path("einst.par.defekt")});
    // A second recovery is refused; startUp relies on this to end after a second failure.
    EXPECT_FALSE(loader.recover());
    // The recovery's save has replaced the unreadable file.
    EXPECT_EQ(loader.readPass(), Pass::StartOver);
}

TEST_F(SettingsFiles, UnreadableCompanionFileGoesToTheRecoveryWithoutLosingTheTerminalSettings)
{
    struct Case {
        const char* name;
        const char* file;
    };
    for (const Case c : {Case{"lan.par", "lan.par"}, Case{"datpfad.par", "datpfad.par"}}) {
        SCOPED_TRACE(c.name);
        kovar::settings() = {};
        kovar::Settings stored;
        stored.terminal = currentSettings();
        stored.terminal.dialPrefix = Variant::fromBytes("0190");
        stored.terminal.restartCounter = Variant::fromInteger(41);
        stored.network.defaultTcpPort = Variant::fromBytes("2323");
        stored.network.loginUser = Variant::fromBytes("hans");
        kovar::writeSettingsFiles(folder_, stored);
        // An unknown type code after the first four values.
        const QByteArray damaged = StoredBytes().string("2323").empties(2).string("hans").bytes({0x63, 0}).data();
        writeFile(c.file, damaged);

        startUp();

        EXPECT_TRUE(recovered_);
        EXPECT_EQ(fileBytes((std::string(c.file) + ".defekt").c_str()), damaged);
        const kovar::TerminalSettings& t = kovar::settings().terminal;
        // The items that the recovery does not reset are still those of the file, in memory and on disk.
        for (const kovar::TerminalSettings& kept : {t, [&] {
                 kovar::Settings again;
                 SettingsLoader loader(folder_, again);
                 EXPECT_EQ(loader.readPass(), Pass::Completed);
                 return again.terminal;
             }()}) {
            EXPECT_EQ(kept.fkeyTexts[3], Variant::fromBytes("F3"));
            EXPECT_EQ(kept.selectedRow, 7);
            EXPECT_EQ(kept.dialPrefix, Variant::fromBytes("0190"));
            EXPECT_EQ(kept.settingsVersion2, Variant::fromInteger(20));
        }
        // The stored 41 was counted up to 42, so the recovery keeps the counter it read.
        EXPECT_EQ(t.restartCounter, Variant::fromInteger(42));
        // The recovery resets the port text to its default even though the file held the valid
        // "9600,e,7,1".
        EXPECT_EQ(t.commSettings, Variant::fromBytes("19200,n,8,1"));
        // The other file is read all the same, and what could be read of the broken one is kept.
        EXPECT_EQ(kovar::settings().network.loginUser, Variant::fromBytes("hans"));
        EXPECT_EQ(kovar::settings().network.defaultTcpPort, Variant::fromBytes("2323"));
    }
}

// A damaged companion file is kept before any save replaces it: the first start's upgrade steps, an older
// "einst.par"'s, the recovery's. What could be read of it before the damage goes into its new file.
TEST_F(SettingsFiles, UnreadableCompanionFileIsKeptBeforeAnySaveReplacesIt)
{
    struct Case {
        const char* name;
        const char* file;
        bool einstAtVersion14; // else no "einst.par" at all
    };
    const Case cases[] = {
        {"lan.par beside no einst.par", "lan.par", false},
        {"lan.par beside an einst.par to upgrade", "lan.par", true},
        {"datpfad.par beside no einst.par", "datpfad.par", false},
        {"datpfad.par beside an einst.par to upgrade", "datpfad.par", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one folder, so files and copies from the previous case are removed
        // first.
        for (const char* name : {"einst.par", "lan.par", "datpfad.par", "lan.par.defekt", "datpfad.par.defekt"})
            QFile::remove(path(name));
        kovar::settings() = {};
        if (c.einstAtVersion14) {
            kovar::TerminalSettings t = currentSettings();
            // Version 14 makes the start-up run upgrade steps whose saves come before the
            // recovery. The damaged companion must be kept before the first of them.
            t.settingsVersion2 = Variant::fromInteger(14);
            writeFile("einst.par", kovar::encodeTerminalSettings(t));
        }
        // A type code outside the table after the first values.
        const QByteArray damaged = StoredBytes().string("2323").empties(2).string("hans").bytes({0x63, 0}).data();
        writeFile(c.file, damaged);

        startUp();

        const QString keptPath = path(c.file) + QStringLiteral(".defekt");
        EXPECT_EQ(fileBytes((std::string(c.file) + ".defekt").c_str()), damaged);
        EXPECT_EQ(fileMode(keptPath), 0600);
        // Several saves happen in one start, but the copy is made and reported once.
        EXPECT_EQ(kept_, QStringList{keptPath}) << "kept and told once";
        // The new files read whole.
        kovar::Settings again;
        SettingsLoader loader(folder_, again);
        // ASSERT_NO_THROW stops the case if reading the new files still throws.
        ASSERT_NO_THROW(EXPECT_EQ(loader.readPass(), Pass::Completed));
        if (std::string(c.file) == "lan.par") {
            EXPECT_EQ(again.network.loginUser, Variant::fromBytes("hans"));
            EXPECT_EQ(again.network.defaultTcpPort, Variant::fromBytes("2323"));
        }
    }
}

// A damaged file on two starts in a row: each start keeps its own copy under a name of its own, and neither copy is
// ever replaced.
TEST_F(SettingsFiles, EveryDamagedStartKeepsItsOwnCopy)
{
    for (const char* file : {"einst.par", "lan.par", "datpfad.par"}) {
        SCOPED_TRACE(file);
        const QDir folder(folder_);
        // Hidden files are removed too, so earlier copies cannot affect the names chosen in this
        // round.
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            QFile::remove(folder.filePath(name));
        kovar::settings() = {};
        kovar::Settings stored;
        stored.terminal = currentSettings();
        kovar::writeSettingsFiles(folder_, stored);

        // A type code outside the table, then junk of its own each time.
        const QByteArray first = QByteArray("\x63\x00", 2) + "Schrott A";
        const QByteArray second = QByteArray("\x63\x00", 2) + "Schrott B, anders lang";
        const QString firstCopy = path(file) + QStringLiteral(".defekt");
        // The second damaged start must not overwrite ".defekt"; it takes ".2" appended to that
        // name.
        const QString secondCopy = firstCopy + QStringLiteral(".2");
        writeFile(file, first);
        startUp();
        EXPECT_EQ(kept_, QStringList{firstCopy});
        kovar::settings() = {};
        writeFile(file, second);
        startUp();
        // kept_ names only the copy made by this start, not the earlier one.
        EXPECT_EQ(kept_, QStringList{secondCopy}) << "the message names the copy of this start";

        EXPECT_EQ(fileBytes((std::string(file) + ".defekt").c_str()), first);
        EXPECT_EQ(fileBytes((std::string(file) + ".defekt.2").c_str()), second);
        EXPECT_EQ(fileMode(firstCopy), 0600);
        EXPECT_EQ(fileMode(secondCopy), 0600);
    }
}

// What stands in the place of a settings file and cannot even be read is moved aside as it stands: a folder stays
// enterable by its owner, a link stays a link and what it points to, outside the program folder, is left alone.
TEST_F(SettingsFiles, WhatCannotBeReadIsMovedAsideAsItStands)
{
    // Folders in the place of each file, twice: the second goes beside the first.
    for (const char* file : {"einst.par", "lan.par", "datpfad.par"}) {
        SCOPED_TRACE(file);
        for (const char* kept : {".defekt", ".defekt.2"}) {
            const QString folder = path(file);
            // From the second round on, this removes the new settings file that the first round
            // wrote in the folder's place.
            QFile::remove(folder);
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inhalt")));
            kovar::settings() = {};
            startUp();
            const QString keptPath = folder + QString::fromLatin1(kept);
            EXPECT_EQ(kept_, QStringList{keptPath});
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(keptPath).constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            // The moved folder stays enterable by its owner with mode 0700.
            EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << st.st_mode;
            EXPECT_TRUE(QFileInfo(keptPath + QStringLiteral("/inhalt")).isDir()) << "moved with what it holds";
            EXPECT_TRUE(QFileInfo(folder).isFile()) << "a new settings file in its place";
        }
    }

    // Links to files outside the program folder: one its user cannot read, one that holds damaged settings.
    struct LinkCase {
        const char* file;
        mode_t mode;
        QByteArray bytes;
    };
    const LinkCase links[] = {
        {"einst.par", 0, "nicht meine Einstellungen"},
        {"lan.par", 0644, QByteArray("\x63\x00", 2) + "Schrott"},
    };
    // The folder copies from the first part are removed, so the links start in an empty program
    // folder.
    ASSERT_TRUE(QDir(folder_).removeRecursively() && QDir().mkpath(folder_));
    QTemporaryDir outsideDir;
    ASSERT_TRUE(outsideDir.isValid());
    for (const LinkCase& c : links) {
        SCOPED_TRACE(c.file);
        const QString outside = outsideDir.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(kovartest::writeFileBytes(outside, c.bytes));
        ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), c.mode), 0);
        const QString link = path(c.file);
        const QString kept = link + QStringLiteral(".defekt");
        QFile::remove(link);
        QFile::remove(kept);
        ASSERT_TRUE(QFile::link(outside, link));
        kovar::settings() = {};
        {
            const kovartest::WithoutPermissionOverride asAnOrdinaryUser;
            // If the process can still open a mode-000 file, the unreadable case cannot be set up,
            // and the test is skipped.
            if (c.mode == 0 && QFile(link).open(QIODevice::ReadOnly))
                GTEST_SKIP() << "this process reads a file of mode 000 (root without a way to drop that right)";
            startUp();
        }
        EXPECT_EQ(kept_, QStringList{kept});
        EXPECT_EQ(QFileInfo(kept).symLinkTarget(), outside) << "the link itself is kept";
        EXPECT_TRUE(QFileInfo(link).isFile() && !QFileInfo(link).isSymLink()) << "a file of its own in its place";
        EXPECT_EQ(fileMode(outside), c.mode) << "the file outside keeps its mode";
        // Read access is given back so the target's bytes can be compared.
        ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0600), 0);
        EXPECT_EQ(kovartest::fileBytes(outside), c.bytes) << "and its bytes";
    }
}

TEST_F(SettingsFiles, LanParIsOwnerOnly)
{
    writeFile("lan.par", "old");
    // The old file is readable by group and others. The save must narrow it to 0600, not keep its
    // mode.
    QFile::setPermissions(path("lan.par"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                               | QFileDevice::ReadOther);
    kovar::settings().network.loginPassword = Variant::fromBytes("geheim");
    kovar::writeSettingsFiles(folder_);
    EXPECT_EQ(fileMode(path("lan.par")), 0600);
    // Only the owner read and write bits are required of "einst.par"; other bits are not checked.
    EXPECT_EQ(fileMode(path("einst.par")) & 0600, 0600);

    // A new file in a new program folder as well.
    const QString sub = folder_ + QStringLiteral("/neu/kovar");
    // The folder "neu/kovar" does not exist yet; the save creates it and its files.
    kovar::writeSettingsFiles(sub);
    EXPECT_EQ(fileMode(sub + QStringLiteral("/lan.par")), 0600);
}

TEST_F(SettingsFiles, FailedSaveLeavesTheOldFilesWhole)
{
    kovar::Settings stored;
    stored.terminal = currentSettings();
    stored.network.loginUser = Variant::fromBytes("hans");
    kovar::writeSettingsFiles(folder_, stored);
    const QByteArray oldEinst = fileBytes("einst.par");
    const QByteArray oldLan = fileBytes("lan.par");

    kovar::settings().terminal.callerName = Variant::fromBytes("neu");
    kovar::settings().network.loginUser = Variant::fromBytes("neu");

    // The disk takes only the first 64 bytes of any file (as when it is full): a file written in place would now be
    // cut short.
    QString error;
    {
        // The file size limit is lowered to 64 bytes for this process only, and restored
        // afterwards. SIGXFSZ is ignored so that writing past the limit fails the write instead of
        // ending the test process.
        struct rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tight = old;
        tight.rlim_cur = 64;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        try {
            kovar::writeSettingsFiles(folder_);
        } catch (const kovar::SettingsError& e) {
            error = e.text();
        }
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_FALSE(error.isEmpty());
    // The error names "einst.par", the first file the save fails on.
    EXPECT_TRUE(error.contains(QStringLiteral("einst.par"))) << error.toStdString();
    EXPECT_EQ(fileBytes("einst.par"), oldEinst);
    EXPECT_EQ(fileBytes("lan.par"), oldLan);
    // Exactly three files remain: nothing written during the failed save stays behind under
    // another name.
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // A save that fails at the second file has replaced the first and left the rest as it was.
    ASSERT_TRUE(QFile::remove(path("datpfad.par")));
    // A folder in the place of "datpfad.par" makes that file's save fail.
    ASSERT_TRUE(QDir(folder_).mkdir(QStringLiteral("datpfad.par")));
    EXPECT_THROW(kovar::writeSettingsFiles(folder_), kovar::SettingsError);
    EXPECT_EQ(fileBytes("einst.par"), kovar::encodeTerminalSettings(kovar::settings().terminal));
    // "lan.par" still holds the user "hans" while memory holds "neu", so it was not rewritten
    // before the failing file.
    EXPECT_EQ(fileBytes("lan.par"), oldLan);
}

} // namespace
