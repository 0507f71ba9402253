// The terminal program as a whole, started as its own process on a simulated line.
#include "support/FrameFixture.h"

#include "controller-sim/HayesModem.h"
#include "controller-sim/SimPty.h"
#include "shared/TaggedValue.h"

#include <QFile>

#include "shared/PhoneBook.h"
#include "shared/PhoneBookBytes.h"
#include "support/ArchiveFiles.h"
#include "support/DdeNamespace.h"
#include "support/FileChecks.h"
#include "support/TerminalProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

using kovar::Variant;
using kovartest::waitUntil;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Variant text(const char* latin1)
{
    return Variant::fromBytes(QByteArray(latin1));
}

Variant integer(int16_t v)
{
    return Variant::fromInteger(v);
}

// Reads a settings file item by item and compares each with what the tables of the settings files give it.
class ItemReader {
public:
    ItemReader(const QByteArray& bytes, const char* file) : r_(bytes), file_(file) {}

    void variant(const char* item, const Variant& expected)
    {
        EXPECT_EQ(r_.readVariant(), expected) << file_ << " item " << item;
    }
    void variants(const char* item, int count, const std::function<Variant(int index)>& expected)
    {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(r_.readVariant(), expected(i)) << file_ << " item " << item << " element " << i;
    }
    void raw16(const char* item, int16_t expected) { EXPECT_EQ(r_.readInt16(), expected) << file_ << " item " << item; }
    void atEnd() { EXPECT_TRUE(r_.atEnd()) << file_ << ": " << r_.size() - r_.position() << " bytes after the items"; }

private:
    kovar::TaggedValueReader r_;
    const char* file_;
};

// The program ended through its window's close: exit status 0, and the settings files whole, read back in one pass,
// with this start counted and the automatic collection cleared by the close's save.
void expectEndedThroughItsClose(const QProcess& program, const QString& home)
{
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    kovar::Settings stored;
    kovar::SettingsLoader loader(home, stored);
    EXPECT_EQ(loader.readPass(), kovar::SettingsLoader::Pass::Completed);
    EXPECT_TRUE(loader.keptFiles().isEmpty());
    EXPECT_EQ(stored.terminal.restartCounter.toInt(-1), 1) << "the close's save reached the files";
    EXPECT_EQ(stored.network.autoCollectIndex.toInt(-1), 0);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = kovartest::terminalEnvironment(home, line.slavePath(), QStringLiteral("0.05"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        kovartest::prepareTerminal(program, env);
    }

    void TearDown() override { kovartest::killIfRunning(program); }

    QTemporaryDir home;
    sim::SimPty line;
    QProcess program;
};

} // namespace

TEST_F(ProgramTest, FirstStartOpensThePortWritesItsFilesAndEndsCleanlyWhenClosed)
{
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));

    ASSERT_TRUE(waitUntil([&] { return kovartest::holdsOpen(program.processId(), line.slavePath()); }, 20000))
        << "the serial port was not opened";
    // The line gets its settings just after the device is opened.
    EXPECT_TRUE(waitUntil([&] { return line.lineSettings() == QStringLiteral("19200,n,8,1"); }, 20000))
        << line.lineSettings().toStdString();

    // What the first start wrote: the upgrade steps' defaults and, since a first start has no port settings, the
    // recovery's first-layout defaults; the start is not counted on disk yet.
    const QByteArray home8 = home.path().toLatin1();
    ItemReader einst(fileBytes(home.filePath(QStringLiteral("einst.par"))), "einst.par");
    einst.variants("1 lastTransferPaths", 5, [](int) { return text("c:\\"); });
    einst.variants("2 lastProgramPaths", 5, [](int) { return text("c:\\"); });
    einst.variant("3 remoteFontName", text("Courier New"));
    einst.variant("4 remoteFontSize", integer(14));
    einst.variant("5 commSettings", text("19200,n,8,1"));
    einst.variant("6 commPort", text("1"));
    einst.variant("7 commHandshaking", text("1"));
    einst.variant("8 commEcho", Variant::fromBoolean(false));
    einst.variant("9 callerName", text("Benutzer"));
    einst.variant("10 modemInit", text("e1"));
    einst.variant("11 firstVisibleEntry", integer(0));
    einst.variant("12 settingsVersion1", integer(4));
    einst.variant("13 phoneBookPath", Variant::fromBytes(home8 + "/telefon.par"));
    const char* const macros[12] = {
        "<01>TERMINATE Watch -- PREVENT WATCHDOG", "<01>TERMINATE START", "<01>AFTER 60 MIN ACTIVATE RESET",
        "<01>CLEARFLASH AD 3 SZ 6", "<01>SYSTEM_RESET", "<01>FLLOAD BANK 3 OFFS 0 ED.test", "<01>sh WATCHDOG",
        "<01>s", "<01>l", "<01>lu", "<01>lu<13>", "<01>define.x--clock; ALL 8 SEC x",
    };
    einst.variants("14 fkeyTexts", 13, [&](int i) { return i == 0 ? Variant() : text(macros[i - 1]); });
    einst.variants("15 ctrlFkeyTexts", 13, [](int i) {
        return i == 0 ? Variant() : i == 6 ? text("<01>EDINFO") : text("");
    });
    einst.variant("16 settingsVersion2", integer(20));
    einst.raw16("17 selectedRow", -1);
    einst.variant("18 terminalFontName", text("Courier"));
    einst.variant("19 terminalFontSize", integer(12));
    einst.variant("20 colourScheme", integer(0));
    einst.variant("21 charSpacing", Variant::fromDouble(0.87));
    einst.variant("22 inverseCorrection", integer(0));
    einst.variant("23 snapshotFilePath", Variant::fromBytes(home8 + "/dispauf.par"));
    einst.variant("24 remoteAutoStart", integer(1));
    einst.variant("25 usePrefix", integer(0));
    einst.variant("26 dialPrefix", text("01019"));
    einst.variants("27 purposeFolders", 11, [](int) { return text("c:\\"); });
    einst.variant("28 restartCounter", integer(0));
    einst.atEnd();

    ItemReader lan(fileBytes(home.filePath(QStringLiteral("lan.par"))), "lan.par");
    lan.variant("1 defaultTcpPort", text("23"));
    lan.variants("2..12", 11, [](int) { return Variant(); });
    lan.atEnd();

    ItemReader dataPaths(fileBytes(home.filePath(QStringLiteral("datpfad.par"))), "datpfad.par");
    dataPaths.variants("dataPaths", 601, [](int) { return Variant(); });
    dataPaths.atEnd();

    // The system asking the program to end closes its window: settings saved (the count of this start with them),
    // port drained and closed.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    expectEndedThroughItsClose(program, home.path());
}

// Ctrl-C in the terminal that started the program, once it runs with its port open, ends it as the system's stop
// does: the close saves the settings (with this start counted) and the program ends with status 0.
TEST_F(ProgramTest, CtrlCEndsTheRunningProgramAsTheSystemsStopDoes)
{
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return kovartest::holdsOpen(program.processId(), line.slavePath()); }, 20000))
        << "the serial port was not opened";

    ::kill(pid_t(program.processId()), SIGINT);
    ASSERT_TRUE(program.waitForFinished(20000));
    expectEndedThroughItsClose(program, home.path());
}

TEST_F(ProgramTest, ResumedCollectionLoadsThePhoneBookUnseenAndTheEndKeepsItsFile)
{
    // Settings of an earlier version, a collection interrupted at entry 3, and a phone book with legacy marks.
    kovar::Settings settings;
    {
        kovar::SettingsLoader loader(home.path(), settings);
        while (loader.readPass() == kovar::SettingsLoader::Pass::StartOver) {
        }
    }
    kovar::applyRecoveryDefaults(settings.terminal, home.path());
    settings.terminal.settingsVersion2 = kovar::Variant::fromInteger(21);
    settings.network.autoCollectIndex = kovar::Variant::fromInteger(3);
    kovar::writeSettingsFiles(home.path(), settings);
    const QString book = home.filePath(QStringLiteral("telefon.par"));
    const QByteArray records = phonebookbytes::richFile().records;
    {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(records);
    }
    const ino_t inode = kovartest::inodeOf(book);

    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    // The resume 20 s after the start loads the phone book, which makes the missing snapshot file.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(home.filePath(QStringLiteral("dispauf.par"))); }, 30000))
        << "the phone book was not loaded";

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);

    kovar::Settings stored;
    kovar::SettingsLoader loader(home.path(), stored);
    EXPECT_EQ(loader.readPass(), kovar::SettingsLoader::Pass::Completed);
    EXPECT_EQ(stored.terminal.settingsVersion2.toInt(), 22);
    EXPECT_EQ(stored.network.autoCollectIndex.toInt(), 0);
    QFile f(book);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), records);
    EXPECT_EQ(kovartest::inodeOf(book), inode);
}

namespace {

// True once process `pid` catches `signal` (its main has begun and set the handler up).
bool catchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (mask & (1ull << (signal - 1)));
    }
    return false;
}

// When a run is stopped, by `signal`: `delayMs` after the program catches it, polled from outside; or at a fixed
// moment of its start, raised inside the program by a preloaded library: before its main runs, or inside the load of
// the platform plugin (the application object being built, before the main window exists).
struct StopMoment {
    enum From { BeforeMain, PlatformPlugin, Catch };
    int delayMs = 0;
    From from = Catch;
    int signal = SIGTERM;
};

// One start of the program, stopped at its moment.
struct StoppedRun {
    StopMoment moment;
    QTemporaryDir home;
    QProcess process;
    QElapsedTimer sinceCatch;
    // From the signal sent; for a signal raised inside the program, from the start of the process.
    QElapsedTimer sinceSignal;
    qint64 endedAfterMs = -1;
};

// What a run left in its program folder.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Starts one run per moment, kAtOnce at a time, with a serial port that cannot be opened (its messages come at 1.6 s),
// and stops each at its moment; each ends by itself. A stop the program has caught ends it through its
// close: exit status 0, the settings files whole. A stop before its main runs, which sets up the catch first, ends the
// process by the signal before it wrote anything.
// Real time: the point is where the signal falls among the start-up's timers.
void expectEveryStopEndsTheProgram(const std::vector<StopMoment>& moments)
{
    constexpr std::size_t kAtOnce = 10;
    // A run that has not ended a minute after its stop hangs: it is killed and reported. The bound tells a hang from a
    // slow end on a busy machine (ten programs starting at once beside other tests), not how fast a stop is.
    constexpr qint64 kEndBoundMs = 60000;
    for (std::size_t first = 0; first < moments.size(); first += kAtOnce) {
        std::vector<std::unique_ptr<StoppedRun>> runs;
        for (std::size_t k = first; k < first + kAtOnce && k < moments.size(); ++k) {
            auto run = std::make_unique<StoppedRun>();
            ASSERT_TRUE(run->home.isValid());
            run->moment = moments[k];
            QProcessEnvironment env = kovartest::terminalEnvironment(
                run->home, run->home.filePath(QStringLiteral("no-such-device")), QStringLiteral("1"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("KOVAR_DDE_NS"), QString::fromLatin1(kovartest::ScopedDdeNamespace::fresh()));
            if (run->moment.from != StopMoment::Catch) {
                env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KOVAR_BIN_DIR "/libkovar-raise-at.so"));
                env.insert(QStringLiteral("KOVAR_RAISE_AT"), run->moment.from == StopMoment::BeforeMain
                                                                 ? QStringLiteral("start")
                                                                 : QStringLiteral("plugin"));
                env.insert(QStringLiteral("KOVAR_RAISE_SIGNAL"), QString::number(run->moment.signal));
                // A sanitizer build's runtime then comes second; it works all the same.
                env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
            }
            kovartest::prepareTerminal(run->process, env);
            StoppedRun* r = run.get();
            QObject::connect(&r->process, &QProcess::finished, [r] {
                if (r->sinceSignal.isValid())
                    r->endedAfterMs = r->sinceSignal.elapsed();
            });
            if (r->moment.from != StopMoment::Catch)
                r->sinceSignal.start();
            r->process.start();
            ASSERT_TRUE(r->process.waitForStarted(10000));
            runs.push_back(std::move(run));
        }

        const auto step = [&] {
            bool allEnded = true;
            for (const auto& r : runs) {
                if (r->process.state() == QProcess::NotRunning)
                    continue;
                allEnded = false;
                const qint64 pid = r->process.processId();
                if (r->sinceSignal.isValid()) {
                    // Not ended in time: the check below reports it.
                    if (r->sinceSignal.elapsed() > kEndBoundMs)
                        r->process.kill();
                    continue;
                }
                if (!r->sinceCatch.isValid() && catchesSignal(pid, SIGTERM))
                    r->sinceCatch.start();
                if (r->sinceCatch.isValid() && r->sinceCatch.elapsed() >= r->moment.delayMs) {
                    r->sinceSignal.start();
                    ::kill(pid_t(pid), r->moment.signal);
                }
            }
            return allEnded;
        };
        QTimer poll;
        poll.start(2);
        ASSERT_TRUE(waitUntil(step, 2 * kEndBoundMs)) << "runs still going";

        for (const auto& r : runs) {
            static const char* const from[] = {"before main", "inside the platform plugin's load", "after the catch"};
            SCOPED_TRACE(QStringLiteral("%1 %2 ms %3")
                             .arg(r->moment.signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"))
                             .arg(r->moment.delayMs)
                             .arg(QLatin1String(from[r->moment.from]))
                             .toStdString());
            ASSERT_TRUE(r->sinceSignal.isValid()) << "the program ended before it was stopped";
            EXPECT_GE(r->endedAfterMs, 0);
            EXPECT_LE(r->endedAfterMs, kEndBoundMs);
            if (r->moment.from == StopMoment::BeforeMain) {
                EXPECT_EQ(r->process.exitStatus(), QProcess::CrashExit);
                EXPECT_EQ(r->process.exitCode(), r->moment.signal) << "ended by the signal";
                EXPECT_EQ(filesIn(r->home.path()), QStringList()) << "nothing written before the catch";
            } else {
                expectEndedThroughItsClose(r->process, r->home.path());
            }
        }
    }
}

} // namespace

// Every stop ends the program: SIGTERM at every 100 ms from 0.1 s to 4 s after the program catches it, and SIGTERM or
// Ctrl-C (SIGINT) early in the start, before its main window exists: inside the load of the platform plugin (the
// application object being built), where the signals must be caught already, and before the program's main runs.
TEST(StopTest, ASignalAtAnyMomentOfTheStartEndsTheProgram)
{
    std::vector<StopMoment> moments;
    for (int signal : {SIGTERM, SIGINT}) {
        moments.push_back({0, StopMoment::BeforeMain, signal});
        moments.push_back({0, StopMoment::PlatformPlugin, signal});
    }
    for (int k = 1; k <= 40; ++k)
        moments.push_back({100 * k, StopMoment::Catch, SIGTERM});
    expectEveryStopEndsTheProgram(moments);
}

namespace {

// The program (a probe of it) in a folder of its own, on a serial line with a modem, to be stopped by a signal.
class StopOnAModemLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        sim::chain(line, {&modem});
    }
    void TearDown() override { kovartest::killIfRunning(program); }

    QTemporaryDir home;
    sim::SimPty line;
    sim::HayesModem modem;
    QProcess program;
};

// The LOG's write-error question is asked inside the receive chain and holds the received text back until it is
// answered. A stop of the system (SIGTERM, SIGHUP at a logout) or Ctrl-C in the console (SIGINT) that comes while it is
// open ends the program through its close all the same, with nobody answering the question: the close's wait runs on
// its clock, the settings are saved, and the LOG keeps every byte it had written.
class StopBesideTheLogQuestionTest : public StopOnAModemLineTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopBesideTheLogQuestionTest, TheProgramEndsThroughItsCloseWhileTheQuestionIsOpen)
{
    // The LOG's file lies on a "disk" with three bytes left (the process's file-size limit): the modem's first answer
    // to "Modem initialisieren" is cut after them, and its write fails with the question.
    constexpr rlim_t kLimit = 64 * 1024;
    const QString log = home.filePath(QStringLiteral("terminal.log"));
    const QString dialogs = home.filePath(QStringLiteral("dialogs.txt"));
    const QByteArray before = QByteArray("Vorher\r\n").repeated(int(kLimit / 8)).left(int(kLimit) - 3);
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(before), before.size());
    }

    QProcessEnvironment env = kovartest::terminalEnvironment(home, line.slavePath(), QStringLiteral("0.05"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KOVAR_PROBE_LOG"), log);
    env.insert(QStringLiteral("KOVAR_PROBE_DIALOGS"), dialogs);
    env.insert(QStringLiteral("KOVAR_PROBE_THEN"), QStringLiteral("modinit"));
    env.insert(QStringLiteral("KOVAR_PROBE_KEEP_OPEN"), QStringLiteral("File too large"));
    kovartest::prepareLogProbeUnderFileSizeLimit(program, env, kLimit);
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto shown = [&] { return QString::fromUtf8(kovartest::fileBytes(dialogs)); };
    const QString opened = QStringLiteral("question open, initialisation waits: ");
    const QString later = QStringLiteral("question open for 30 ticks, initialisation waits: ");
    ASSERT_TRUE(waitUntil([&] { return shown().contains(later) || program.state() == QProcess::NotRunning; }, 60000))
        << "no write-error question, or it did not stay open: " << shown().toStdString();
    ASSERT_EQ(program.state(), QProcess::Running);
    // Which "AT" the modem's "OK" answered depends on the machine's load: on a busy one the first "AT"'s wait may run
    // out before its "OK" is read, and the second "AT" goes out before the question. Either way the wait that runs
    // when the question opens stands still behind it: the initialisation sends nothing more and does not end on its
    // count while the program's clock runs on, three times as long as that wait.
    const QStringList notes = shown().split(u'\n');
    const auto lineOf = [&](const QString& start) {
        for (qsizetype i = 0; i < notes.size(); ++i)
            if (notes[i].startsWith(start))
                return i;
        return qsizetype(-1);
    };
    const qsizetype question = lineOf(opened);
    const qsizetype end = lineOf(later);
    ASSERT_GE(question, 1) << shown().toStdString();
    ASSERT_GT(end, question) << shown().toStdString();
    EXPECT_TRUE(notes[question - 1].startsWith(QStringLiteral("box: "))
                && notes[question - 1].contains(QStringLiteral("File too large")))
        << shown().toStdString();
    EXPECT_GE(notes.mid(0, question).filter(QStringLiteral("sent: AT<CR>")).size(), 1);
    EXPECT_EQ(notes.mid(question, end - question).filter(QStringLiteral("sent: ")), QStringList())
        << "the initialisation sent behind the question: " << shown().toStdString();
    if (notes[question] == opened + u'1') {
        EXPECT_EQ(notes[end], later + u'1') << "the initialisation ended behind the question";
    }

    ::kill(pid_t(program.processId()), GetParam());
    // The bound tells a program that sits behind its question from one that ends, also on a busy machine.
    ASSERT_TRUE(program.waitForFinished(30000)) << "still running with the question open";
    expectEndedThroughItsClose(program, home.path());
    EXPECT_EQ(fileBytes(log), before + "\r\nO") << "the LOG keeps what it had written";
    EXPECT_EQ(shown().count(QStringLiteral("box: File too large")), 1) << shown().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, StopBesideTheLogQuestionTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                             return info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP";
                         });

// A window whose close would ask a person is open when the program is stopped: the protocol editor with unsaved text
// (its close asks "Datei wurde verändert, soll sie gespeichert werden?"), the evaluation window on an archive that
// cannot be written (a file-size limit below the archive's size, as a full disk: its save fails, and its close would
// ask whether to close all the same), or the phone book on a file that cannot be written (its close's save would ask
// whether to try again). The stop asks no one: the program ends through its close with status 0, the protocol file
// stays as it was last saved and the text typed into the editor is kept in a file beside it, the archive and the phone
// book stay whole, and standard error tells where the text went or why a file was not saved.
struct WindowAtAStop {
    const char* window; // what the probe opens
    int signal;
};

class StopBesideAWindowsQuestionTest : public StopOnAModemLineTest,
                                       public ::testing::WithParamInterface<WindowAtAStop> {};

TEST_P(StopBesideAWindowsQuestionTest, TheProgramEndsAndEveryFileIsAsTheReadmeSays)
{
    const QString window = QString::fromLatin1(GetParam().window);
    const bool editor = window == QStringLiteral("editor");

    // The phone book's second row: a plant with its protocol file and its archive.
    const QString protocol = home.filePath(QStringLiteral("nordheim.txt"));
    const QByteArray protocolBytes = "neu angelegt am:  11.12.2024\r\n";
    ASSERT_TRUE(kovartest::writeFileBytes(protocol, protocolBytes));
    const QString archive = home.filePath(QStringLiteral("nordheim.dat"));
    const QDate today = QDate::currentDate();
    kovartest::writeNewArchive(archive, 30, today.year() - 1, today.addDays(-1));
    const QByteArray archiveBytes = kovartest::fileBytes(archive);
    const QString book = home.filePath(QStringLiteral("telefon.par"));
    {
        auto legacy = std::make_unique<kovar::LegacyPhoneBookArray>();
        auto records = std::make_unique<kovar::PhoneBookArray>();
        kovar::PhoneBookRecord& r = (*records)[1];
        r.Name = kovar::Variant::fromText(QStringLiteral("Nordheim"));
        r.Number = kovar::Variant::fromText(QStringLiteral("0531 4711"));
        r.ProtocolFile = kovar::Variant::fromText(protocol);
        r.QuarterHourFile = kovar::Variant::fromText(archive);
        ASSERT_TRUE(kovartest::writeFileBytes(book, kovar::encodePhoneBook(*legacy, *records)));
    }
    const QByteArray bookBytes = kovartest::fileBytes(book);

    const QString notes = home.filePath(QStringLiteral("notes.txt"));
    QProcessEnvironment env = kovartest::terminalEnvironment(home, line.slavePath(), QStringLiteral("0.05"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KOVAR_PROBE_OPEN"), QString::fromLatin1(GetParam().window));
    env.insert(QStringLiteral("KOVAR_PROBE_NOTES"), notes);
    // Room for the settings and the phone book, none for the archive; for the phone book's case room for the settings
    // only.
    const rlim_t limit = editor                              ? RLIM_INFINITY
                         : window == QStringLiteral("archive") ? rlim_t(archiveBytes.size() / 2)
                                                               : rlim_t(16 * 1024);
    ASSERT_GT(bookBytes.size(), 16 * 1024);
    kovartest::prepareProbeUnderFileSizeLimit(program, env, QStringLiteral("kovarv72_window_probe"), limit);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(notes) || program.state() == QProcess::NotRunning; }, 60000))
        << "the window was not opened";
    ASSERT_EQ(program.state(), QProcess::Running);

    ::kill(pid_t(program.processId()), GetParam().signal);
    // The bound tells a program that waits for an answer from one that ends, also on a busy machine.
    ASSERT_TRUE(program.waitForFinished(30000)) << "still running with the window open";
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    expectEndedThroughItsClose(program, home.path());
    EXPECT_FALSE(errors.contains(QStringLiteral("soll sie gespeichert werden"))) << errors.toStdString();
    if (editor) {
        EXPECT_EQ(kovartest::fileBytes(protocol), protocolBytes) << "the protocol file as last saved";
        EXPECT_EQ(kovartest::fileBytes(protocol + QStringLiteral(".ungespeichert")),
                  protocolBytes + "Kessel 2 gewartet\r\n");
        EXPECT_TRUE(errors.contains(QStringLiteral("Der ungespeicherte Text des Editors steht in: ") + protocol
                                    + QStringLiteral(".ungespeichert")))
            << errors.toStdString();
    } else if (window == QStringLiteral("archive")) {
        EXPECT_TRUE(errors.contains(QStringLiteral("Datenarchivierungsdatei kann nicht gespeichert werden: ") + archive
                                    + QStringLiteral(" (File too large)")))
            << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("trotzdem schließen"))) << errors.toStdString();
    } else {
        EXPECT_TRUE(errors.contains(QStringLiteral("Telefonbuch kann nicht gespeichert werden: ") + book
                                    + QStringLiteral(" (File too large)")))
            << errors.toStdString();
        EXPECT_TRUE(kovartest::fileBytes(book) == bookBytes) << "the phone book file changed";
    }
    EXPECT_TRUE(kovartest::fileBytes(archive) == archiveBytes) << "the archive file changed";
    // No piece of a file left beside them.
    QStringList plantFiles = {QStringLiteral("nordheim.dat"), QStringLiteral("nordheim.txt")};
    if (editor)
        plantFiles.append(QStringLiteral("nordheim.txt.ungespeichert"));
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("nordheim*")}, QDir::Files, QDir::Name), plantFiles);
}

INSTANTIATE_TEST_SUITE_P(Windows, StopBesideAWindowsQuestionTest,
                         ::testing::Values(WindowAtAStop{"editor", SIGTERM}, WindowAtAStop{"archive", SIGTERM},
                                           WindowAtAStop{"phonebook", SIGTERM}, WindowAtAStop{"editor", SIGHUP}),
                         [](const auto& info) {
                             return std::string(info.param.window)
                                    + (info.param.signal == SIGTERM ? "_SIGTERM" : "_SIGHUP");
                         });

} // namespace
