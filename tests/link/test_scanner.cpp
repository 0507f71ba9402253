// The keyword scanner on its own: flags and buffer before, a chunk, and what it leaves behind and makes happen.
#include "support/ConnectionMoves.h"
#include "link/ControllerScanner.h"
#include "link/TerminalLog.h"

#include "controller-sim/Recorder.h"
#include "platform/Clock.h"
#include "shared/ModuleState.h"
#include "shared/ScannerFlag.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>
#include <ostream>
#include <random>

using kovar::ControllerScanner;

namespace {

QString readable(const QByteArray& bytes)
{
    return sim::Recorder::readable(bytes);
}

// Every field the scanner reads or writes.
struct Flags {
    bool remoteActive = false;
    bool remoteJustEnded = false;
    bool edInfoMode = false;
    int emulatorState = 0;
    int cursorRow = 1;
    int cursorCol = 1;
    // Each line's output switch.
    bool serialOutputOn = true;
    bool tcpOutputOn = true;
    bool awaitingModemOk = false;
    bool awaitingLineFeed = false;
    int answerCode = 0;
    bool awaitingAnswer = false;
    bool usernamePromptSeen = false;
    bool passwordPromptSeen = false;
    bool awaitingResumePosition = false;
    int transferPosition = 0;
    bool autoCollectAwaitingConnect = false;
    bool autoCollectLogOn = false;
    int dialAgeTicks = 0;
    int connectAgeTicks = 0;
    bool protocolRecording = false;
    QString projectName = QStringLiteral("Kessel");
    bool tcpResetActive = false;

    bool operator==(const Flags&) const = default;

    // The serial port's connection is brought where the flags say through its own moves: a text switched off is
    // the end of a remote operation by its controller; the remote operation, shown or just ended, is the serial
    // port's.
    void apply(kovar::LinkFields& f) const
    {
        const std::pair<kovar::LinkLine, bool> switches[] = {{kovar::LinkLine::Serial, serialOutputOn},
                                                             {kovar::LinkLine::Tcp, tcpOutputOn}};
        for (auto [line, on] : switches) {
            kovar::LineConnection& c = f.lines.on(line);
            if (!on) {
                c.remoteStarts();
                c.remoteEndedByController();
                c.armDone(kovar::LineConnection::Armed::RemoteEnd);
            }
            c.ageBy(dialAgeTicks - c.dialAgeTicks());
        }
        kovar::LineConnection& serial = f.lines.on(kovar::LinkLine::Serial);
        if (remoteActive)
            serial.remoteStarts();
        else if (remoteJustEnded)
            serial.remoteEndedByKey();
        f.edInfoMode = edInfoMode;
        f.emulatorState = int16_t(emulatorState);
        f.cursorRow = int16_t(cursorRow);
        f.cursorCol = int16_t(cursorCol);
        kovar::ModuleState& ms = kovar::moduleState();
        ms.awaitingModemOk = awaitingModemOk;
        ms.awaitingLineFeed = awaitingLineFeed;
        ms.answerCode = int16_t(answerCode);
        ms.awaitingAnswer = awaitingAnswer;
        ms.usernamePromptSeen = usernamePromptSeen;
        ms.passwordPromptSeen = passwordPromptSeen;
        ms.awaitingResumePosition = awaitingResumePosition;
        ms.transferPosition = transferPosition;
        ms.autoCollectAwaitingConnect = autoCollectAwaitingConnect;
        ms.autoCollectLogOn = autoCollectLogOn;
        ms.connectAgeTicks = int16_t(connectAgeTicks);
        ms.protocolRecording = protocolRecording;
        ms.projectName = projectName;
        ms.tcpResetActive = tcpResetActive;
    }

    static Flags read(const kovar::LinkFields& f)
    {
        const kovar::ModuleState& ms = kovar::moduleState();
        return Flags{f.remoteActive(), f.lines.remoteJustEnded(), f.edInfoMode, f.emulatorState, f.cursorRow,
                     f.cursorCol, f.lines.on(kovar::LinkLine::Serial).outputOn(),
                     f.lines.on(kovar::LinkLine::Tcp).outputOn(), ms.awaitingModemOk, ms.awaitingLineFeed,
                     ms.answerCode, ms.awaitingAnswer, ms.usernamePromptSeen, ms.passwordPromptSeen,
                     ms.awaitingResumePosition, ms.transferPosition, ms.autoCollectAwaitingConnect,
                     ms.autoCollectLogOn, f.lines.on(kovar::LinkLine::Serial).dialAgeTicks(), ms.connectAgeTicks,
                     ms.protocolRecording, ms.projectName, ms.tcpResetActive};
    }

    friend void PrintTo(const Flags& f, std::ostream* os)
    {
        *os << "{remote " << f.remoteActive << " justEnded " << f.remoteJustEnded << " edInfo " << f.edInfoMode
            << " emul " << f.emulatorState << " cursor " << f.cursorRow << "," << f.cursorCol << " outputOn "
            << f.serialOutputOn << "," << f.tcpOutputOn << " modemOk " << f.awaitingModemOk << " lineFeed " << f.awaitingLineFeed
            << " answer " << f.answerCode << " awaitingAnswer " << f.awaitingAnswer << " user "
            << f.usernamePromptSeen << " password " << f.passwordPromptSeen << " resume " << f.awaitingResumePosition
            << " position " << f.transferPosition << " collectConnect " << f.autoCollectAwaitingConnect
            << " runLog " << f.autoCollectLogOn << " dialAge " << f.dialAgeTicks << " connectAge "
            << f.connectAgeTicks << " recording " << f.protocolRecording << " project '"
            << f.projectName.toStdString() << "' tcpReset " << f.tcpResetActive << "}";
    }
};

// A scanner whose hooks write what they are asked into one list, in order. What is meant for the socket's line says
// so ("send tcp <17>", "timer4 tcp", "protocol tcp  CONNECT "); protocol entries show without their line break and
// date (the file tests check those), the caller name is "Anrufer".
class Harness {
public:
    explicit Harness(bool incremental = true) : scanner(fields, log, incremental)
    {
        ControllerScanner::Hooks& h = scanner.hooks();
        const auto on = [](kovar::LinkLine line) {
            return line == kovar::LinkLine::Tcp ? QStringLiteral(" tcp") : QString();
        };
        h.send = [this, on](kovar::LinkLine line, const QByteArray& t) {
            effects << QStringLiteral("send") + on(line) + QLatin1Char(' ') + readable(t);
        };
        h.closeLog = [this] { effects << QStringLiteral("closeLog"); };
        h.startTimer3 = [this, on](kovar::LinkLine line) { effects << QStringLiteral("timer3") + on(line); };
        h.startTimer4 = [this, on](kovar::LinkLine line) { effects << QStringLiteral("timer4") + on(line); };
        h.stopTimer24 = [this, on](kovar::LinkLine line) { effects << QStringLiteral("stop24") + on(line); };
        h.setProjectPanel = [this](const QString& t) { effects << QStringLiteral("panel ") + t; };
        h.showRemoteDisplay = [this] { effects << QStringLiteral("view remote"); };
        h.showTerminalWindow = [this] { effects << QStringLiteral("view terminal"); };
        h.endVisualisationFeed = [this] { effects << QStringLiteral("feedEnd"); };
        h.protocolEntry = [this, on](kovar::LinkLine line, const QByteArray& e) {
            EXPECT_TRUE(e.startsWith("\r\n11.12.2024 09:30:05")) << readable(e).toStdString();
            effects << QStringLiteral("protocol") + on(line) + readable(e.mid(21));
        };
        h.runLog = [this](const QByteArray& b) { effects << QStringLiteral("runLog ") + readable(b); };
        h.callerName = [] { return QByteArray("Anrufer"); };
    }

    void feed(QByteArray chunk, kovar::LinkLine from = kovar::LinkLine::Serial)
    {
        scanner.ScanControllerMessages(chunk, from);
    }
    kovar::ScanBuffer& com1() { return scanner.txtvergl(kovar::LinkLine::Serial); }

    kovar::LinkFields fields;
    kovar::TerminalLog log{fields};
    ControllerScanner scanner;
    QStringList effects;
};

class ScannerTest : public ::testing::Test {
protected:
    ScannerTest()
    {
        kovar::moduleState() = {};
        platform::Clock::freeze(QDateTime(QDate(2024, 12, 11), QTime(9, 30, 5)));
    }
    ~ScannerTest() override
    {
        kovar::moduleState() = {};
        platform::Clock::reset();
    }
};

struct ScanCase {
    const char* name;
    Flags in;
    QByteArray buffer;
    QByteArray chunk;
    // The flags afterwards: `in` with these changes.
    std::function<void(Flags&)> change;
    QByteArray bufferAfter;
    QStringList effects;
    // The line the chunk comes on; the buffer is that line's.
    kovar::LinkLine from = kovar::LinkLine::Serial;

    friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
};

class ScanTable : public ScannerTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTable, FlagsBufferAndEffects)
{
    const ScanCase& c = GetParam();
    Harness h;
    c.in.apply(h.fields);
    h.scanner.txtvergl(c.from).setText(c.buffer);

    h.feed(c.chunk, c.from);

    Flags expected = c.in;
    if (c.change)
        c.change(expected);
    EXPECT_EQ(Flags::read(h.fields), expected);
    EXPECT_EQ(readable(h.scanner.txtvergl(c.from).text()), readable(c.bufferAfter));
    EXPECT_EQ(h.effects, c.effects);
}

const QByteArray kHeader(ControllerScanner::HeaderEnde);
const QByteArray kAusstieg(ControllerScanner::HeaderAusstieg);
const QByteArray kName = "Heizzentrale Nord                       "; // 40 characters
const QByteArray kShortName = "Anlage West 12345678901234567890abcde"; // 37 characters
const QByteArray kDots(34, '.');
const QByteArray kBlanksDots = "  " + QByteArray(32, '.');
const QByteArray kOffline = " - OFFLINE - ";
const QByteArray kBeendet = "   Fernbedienung beendet   ";
const QStringList kRemoteEnds{"panel online mit: Kessel", "timer3", "view terminal", "feedEnd"};
const QStringList kConnect{"stop24", "send <17>", "protocol  CONNECT "};
const QStringList kConnectRemote{"stop24", "send <17>", "timer4", "protocol  CONNECT "};
const QStringList kConnectOnTheSocket{"stop24 tcp", "send tcp <17>", "protocol tcp  CONNECT "};

const QByteArray kFull(ControllerScanner::BufferCap, 'x');
// 54000 characters: an answer at the front that the cap drops, a resume position at the end that it keeps.
const QByteArray kLong = "OKK" + QByteArray(54000 - 3 - 25, 'x') + "00012345Fortsetzung Datei";
const QByteArray kLongChunk(4000, 'y');

auto endsRemote = [](Flags& f) {
    f.remoteActive = false;
    f.serialOutputOn = false;
};

const ScanCase kCases[] = {
    // NUL characters and the steps that run on the buffer as it was.
    {"NulsOnlyAddNothing", {}, "abc", QByteArray(3, '\0'), {}, "abc", {}},
    {"NulsStillScanTheOldBuffer", {.awaitingModemOk = true}, "xOKy", QByteArray(2, '\0'),
     [](Flags& f) { f.awaitingModemOk = false; }, "", {}},
    {"NulsRemovedBeforeSearching", {.awaitingAnswer = true}, "", QByteArray("O\0K\0K", 5),
     [](Flags& f) { f.answerCode = 2; f.awaitingAnswer = false; }, "", {}},

    // Transfer answers.
    {"ErrBeforeOkkGivesOne", {.awaitingAnswer = true}, "", "OKK ERR",
     [](Flags& f) { f.answerCode = 1; f.awaitingAnswer = false; }, "", {}},
    {"OkkBeforeNeuvGivesTwo", {.awaitingAnswer = true}, "NEUV2.0", "OKK",
     [](Flags& f) { f.answerCode = 2; f.awaitingAnswer = false; }, "", {}},
    {"NeuvGivesTen", {.awaitingAnswer = true}, "NEU", "V2.0",
     [](Flags& f) { f.answerCode = 10; f.awaitingAnswer = false; }, "", {}},
    {"AnswersWaitWhileRecording", {.protocolRecording = true}, "", "OKK", {}, "OKK", {}},

    // The modem's OK and the echoed line feed, only while awaited.
    {"OkNotAwaitedStays", {}, "", "OK", {}, "OK", {}},
    {"OldOkClearedByAnyChunk", {.awaitingModemOk = true}, "OK", "z", [](Flags& f) { f.awaitingModemOk = false; },
     "", {}},
    {"OkHidesConnectOfTheSameBuffer", {.awaitingModemOk = true}, "", "OK\r\nCONNECT 9600\r\n",
     [](Flags& f) { f.awaitingModemOk = false; }, "", {}},
    {"LineFeedAwaited", {.awaitingLineFeed = true}, "LOAD", "\r\n", [](Flags& f) { f.awaitingLineFeed = false; }, "",
     {}},
    {"LineFeedNotAwaitedStays", {}, "LOAD", "\r\n", {}, "LOAD\r\n", {}},

    // The controller ends the LOG: seen only in the buffer from before the chunk.
    {"EscEscEWaitsForTheNextChunk", {}, "", "ab\x1b\x1b" "Ecd", {}, "ab\x1b\x1b" "Ecd", {}},
    {"EscEscEActsOnTheNextChunk", {}, "ab\x1b\x1b" "Ecd", "ef", {}, "cdef", {"closeLog", "send <13>", "send <13>"}},

    // CONNECT: acted on once, remote operation only after a recent dial and outside a collection.
    {"ConnectAtDialAge30StartsTimer4", {.dialAgeTicks = 30}, "", "\r\nCONNECT 9600\r\n", {}, "", kConnectRemote},
    {"ConnectAtDialAge31OnlyAnswers", {.dialAgeTicks = 31}, "", "\r\nCONNECT 9600\r\n", {}, "", kConnect},
    // The pool's CONNECT after a controller reset reconnected: the login prompts count again, no remote operation.
    {"ConnectDuringAResetRestartsThePromptWindow", {.dialAgeTicks = 30, .connectAgeTicks = 20, .tcpResetActive = true},
     "", "\r\nCONNECT 9600\r\n", [](Flags& f) { f.connectAgeTicks = 0; }, "", kConnectOnTheSocket,
     kovar::LinkLine::Tcp},
    // The reset reconnects the socket: a CONNECT on the serial port is the serial connection's own.
    {"ConnectOnTheSerialLineDuringAReset", {.dialAgeTicks = 30, .connectAgeTicks = 20, .tcpResetActive = true}, "",
     "\r\nCONNECT 9600\r\n", {}, "", kConnectRemote},
    {"ConnectSeventySecondsAfterTheDial", {.dialAgeTicks = 35}, "ATD123\r", "\r\nCONNECT 9600\r\n", {}, "",
     kConnect},
    {"ConnectDuringCollectionLogs", {.autoCollectAwaitingConnect = true, .autoCollectLogOn = true}, "",
     "CONNECT 9600",
     [](Flags& f) { f.autoCollectAwaitingConnect = false; }, "",
     {"stop24", "send <17>", "runLog <13><10><13><10>09:30:05 CONNECT  <13><10>", "protocol  CONNECT "}},
    {"ConnectDuringCollectionWithoutLog", {.autoCollectAwaitingConnect = true}, "", "CONNECT",
     [](Flags& f) { f.autoCollectAwaitingConnect = false; }, "", kConnect},

    // Login prompts, only in the first 30 s or so after the connect, and only from the socket, whose login they ask
    // for.
    {"UsernameAtConnectAge14", {.connectAgeTicks = 14}, "", "\r\nUsername: ",
     [](Flags& f) { f.usernamePromptSeen = true; }, "", {}, kovar::LinkLine::Tcp},
    {"UsernameAtConnectAge20Stays", {.connectAgeTicks = 20}, "", "\r\nUsername: ", {}, "\r\nUsername: ", {},
     kovar::LinkLine::Tcp},
    {"UsernameHidesPasswordOfTheSameBuffer", {}, "", "Username: Password:",
     [](Flags& f) { f.usernamePromptSeen = true; }, "", {}, kovar::LinkLine::Tcp},
    {"Password", {}, "", "\r\nPassword: ", [](Flags& f) { f.passwordPromptSeen = true; }, "", {},
     kovar::LinkLine::Tcp},
    {"PromptsOnTheSerialLineStay", {}, "", "Username: Password:", {}, "Username: Password:", {}},

    // The resume position: eight digits in front of the text.
    {"ResumePositionRead", {.awaitingResumePosition = true}, "", "00012345Fortsetzung Datei",
     [](Flags& f) {
         f.awaitingResumePosition = false;
         f.transferPosition = 12345;
     },
     "00012345Fortsetzung Datei", {}},
    {"ResumeShortNumberChangesNothing", {.awaitingResumePosition = true}, "", "12Fortsetzung Datei", {},
     "12Fortsetzung Datei", {}},
    {"ResumeNotANumberChangesNothing", {.awaitingResumePosition = true}, "", "1234x678Fortsetzung Datei", {},
     "1234x678Fortsetzung Datei", {}},
    {"ResumeNotAwaited", {}, "", "00012345Fortsetzung Datei", {}, "00012345Fortsetzung Datei", {}},

    // The identification prompts: answered with the caller name, no CR, once enough follows.
    {"DotsWithFourMoreAnswered", {}, "", kDots + "Name", {}, "", {"send Anrufer"}},
    {"DotsWithThreeMoreWait", {}, "", kDots + "Nam", {}, kDots + "Nam", {}},
    {"BlanksAndDotsAnswered", {}, "", kBlanksDots, {}, "", {"send Anrufer"}},

    // The remote display's header rows name the plant; near the buffer's start and complete only.
    {"HeaderAtPosition1", {}, "\x1a", kHeader + kName + "\r",
     [](Flags& f) { f.projectName = QStringLiteral("Heizzentrale Nord                       "); },
     "\x1a" + kHeader + kName + "\r", {"panel Fernbed.: Heizzentrale Nord                       ", "protocol  *FERNBED "}},
    {"HeaderDuringRemoteWritesNoEntry", {.remoteActive = true}, "", kHeader + kName + "\r",
     [](Flags& f) { f.projectName = QStringLiteral("Heizzentrale Nord                       "); },
     kHeader + kName + "\r", {"panel Fernbed.: Heizzentrale Nord                       "}},
    {"HeaderAtPosition40", {.remoteActive = true}, QByteArray(39, ' '), kHeader + kName + "\r",
     [](Flags& f) { f.projectName = QStringLiteral("Heizzentrale Nord                       "); },
     QByteArray(39, ' ') + kHeader + kName + "\r", {"panel Fernbed.: Heizzentrale Nord                       "}},
    {"HeaderAtPosition41Ignored", {.remoteActive = true}, QByteArray(40, ' '), kHeader + kName + "\r", {},
     QByteArray(40, ' ') + kHeader + kName + "\r", {}},
    {"HeaderWithoutMoreWaits", {}, "", kHeader + kName, {}, kHeader + kName, {}},
    // The name starts 35 characters behind this header; 72 characters suffice, leaving a name of 37.
    {"AusstiegHeaderGivesShortName", {.remoteActive = true}, "", kAusstieg + "F1 ESC " + kShortName,
     [](Flags& f) { f.projectName = QString::fromLatin1(kShortName); }, kAusstieg + "F1 ESC " + kShortName,
     {"panel Fernbed.: " + QString::fromLatin1(kShortName)}},

    // Remote operation begins.
    {"FernbedSwitchesRemoteOn", {.edInfoMode = true, .emulatorState = 5, .cursorRow = 3, .cursorCol = 7}, "",
     "FERNBED\r\n*FERNBED\r\n",
     [](Flags& f) {
         f.remoteActive = true;
         f.edInfoMode = false;
         f.emulatorState = 0;
         f.cursorRow = 1;
         f.cursorCol = 1;
     },
     "", {"view remote", "protocol  *FERNBED "}},
    {"FernbedWhileRemoteOnOnlyClears", {.remoteActive = true, .emulatorState = 5}, "", "*FERNBED", {}, "", {}},
    {"FernbedHidesConnectOfTheSameBuffer", {.dialAgeTicks = 30}, "CONNECT", "*FERNBED",
     [](Flags& f) { f.remoteActive = true; }, "", {"view remote", "protocol  *FERNBED "}},
    {"EdInfoSwitchesEditorMode", {.emulatorState = 5}, "", "*EDINFO",
     [](Flags& f) {
         f.remoteActive = true;
         f.edInfoMode = true;
         f.emulatorState = 0;
     },
     "", {"view remote"}},
    {"EdInfoWhileRemoteOn", {.remoteActive = true}, "", "*EDINFO", [](Flags& f) { f.edInfoMode = true; }, "",
     {"view remote"}},

    // Remote operation ends.
    {"OfflineEndsRemote", {.remoteActive = true}, "", kOffline, endsRemote, "", kRemoteEnds},
    {"OfflineRightAfterTheToolbarEnded", {.remoteJustEnded = true}, "", kOffline, endsRemote, "", kRemoteEnds},
    {"OfflineWithoutRemoteOnlyShowsOnline", {}, "", kOffline, {}, "", {"panel online mit: Kessel"}},
    {"BeendetEndsRemote", {.remoteActive = true}, "", kBeendet, endsRemote, "", kRemoteEnds},
    {"BeendetRightAfterTheToolbarEnded", {.remoteJustEnded = true}, "", kBeendet, endsRemote, "", kRemoteEnds},
    {"BeendetWithoutRemote", {}, "", kBeendet, {}, "", {"panel online mit: Kessel"}},
    {"FernbedClearsBeforeOffline", {}, "", "*FERNBED" + kOffline, [](Flags& f) { f.remoteActive = true; }, "",
     {"view remote", "protocol  *FERNBED "}},

    // The cap: before a chunk is added, a buffer above 50000 characters loses its first 499, or as many more as keep
    // it at its last 50000; what stands in the kept tail is still found, what went is not.
    {"CapDropsNothingAtExactly50000", {}, kFull, "z", {}, kFull + "z", {}},
    {"CapDrops499OneCharacterAbove", {}, kFull + "y", "z", {}, kFull.mid(499) + "yz", {}},
    {"CapKeepsTheLast50000BeforeALongChunk", {.awaitingResumePosition = true}, kLong, kLongChunk,
     [](Flags& f) {
         f.awaitingResumePosition = false;
         f.transferPosition = 12345;
     },
     kLong.right(ControllerScanner::BufferCap) + kLongChunk, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScanTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The hand-over to protocol recording and dump reception comes last, with the buffer as the scan left it.
TEST_F(ScannerTest, HandOverComesLastWithTheBuffer)
{
    Harness h;
    h.fields.lines.startRemote(kovar::LinkLine::Serial);
    QByteArray seen;
    h.scanner.hooks().recordAndDump = [&](kovar::ScanBuffer& b, kovar::LinkLine) {
        h.effects << QStringLiteral("handOver");
        seen = b.text();
    };
    h.feed(" - OFFLINE - then");
    EXPECT_EQ(h.effects.last(), QStringLiteral("handOver"));
    EXPECT_EQ(seen, QByteArray());
    h.feed("more");
    EXPECT_EQ(seen, QByteArray("more"));
}

// Each keyword split into two chunks at every position acts exactly once, with the chunk that brings its last byte;
// and byte by byte as well.
struct CutCase {
    const char* name;
    Flags in;
    QByteArray text;
    // Keeps acting on later chunks while it stays in the buffer (the header rows are not cleared).
    bool repeats = false;
    kovar::LinkLine from = kovar::LinkLine::Serial;

    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class CutInput : public ScannerTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutInput, ActsOnceAtTheLastByte)
{
    const CutCase& c = GetParam();
    // What the whole text does in one chunk.
    Flags whole;
    QStringList wholeEffects;
    {
        Harness h;
        c.in.apply(h.fields);
        h.feed(c.text, c.from);
        whole = Flags::read(h.fields);
        wholeEffects = h.effects;
    }
    ASSERT_FALSE(wholeEffects.isEmpty() && whole == c.in) << "the text does nothing";

    auto check = [&](const QList<QByteArray>& chunks, const std::string& how) {
        Harness h;
        c.in.apply(h.fields);
        for (qsizetype i = 0; i + 1 < chunks.size(); ++i) {
            h.feed(chunks[i], c.from);
            ASSERT_TRUE(h.effects.isEmpty()) << how << ": acted at chunk " << i;
            ASSERT_EQ(Flags::read(h.fields), c.in) << how << ": acted at chunk " << i;
        }
        h.feed(chunks.last(), c.from);
        EXPECT_EQ(h.effects, wholeEffects) << how;
        EXPECT_EQ(Flags::read(h.fields), whole) << how;
        if (!c.repeats) {
            h.feed(".", c.from);
            EXPECT_EQ(h.effects, wholeEffects) << how << ": acted again";
            EXPECT_EQ(Flags::read(h.fields), whole) << how << ": acted again";
        }
    };
    for (qsizetype cut = 1; cut < c.text.size(); ++cut)
        check({c.text.left(cut), c.text.mid(cut)}, "cut at " + std::to_string(cut));
    QList<QByteArray> bytes;
    for (char b : c.text)
        bytes.append(QByteArray(1, b));
    check(bytes, "byte by byte");
}

const CutCase kCutCases[] = {
    {"Fernbed", {}, "*FERNBED"},
    {"EdInfo", {}, "*EDINFO"},
    {"Offline", {.remoteActive = true}, kOffline},
    {"Beendet", {.remoteActive = true}, kBeendet},
    {"Header", {.remoteActive = true}, kHeader + kName + "\r", true},
    {"Ausstieg", {.remoteActive = true}, kAusstieg + QByteArray(43, 'n') + "\r", true},
    {"Dots", {}, kDots + "Name"},
    {"BlanksDots", {}, kBlanksDots},
    {"Ok", {.awaitingModemOk = true}, "OK"},
    {"NoCarrier", {.awaitingModemOk = true}, "NO CARRIER"},
    {"Connect", {}, "CONNECT"},
    {"Username", {}, "Username:", false, kovar::LinkLine::Tcp},
    {"Password", {}, "Password:", false, kovar::LinkLine::Tcp},
    {"Err", {}, "ERR"},
    {"Okk", {}, "OKK"},
    {"Neuv", {}, "NEUV2.0"},
    {"Resume", {.awaitingResumePosition = true}, "00012345Fortsetzung Datei"},
};

INSTANTIATE_TEST_SUITE_P(Keywords, CutInput, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ESC ESC "E" acts once, with the chunk after the one that completed it, however it was cut.
TEST_F(ScannerTest, EscEscECutAnywhereActsWithTheFollowingChunk)
{
    const QByteArray text = "x\x1b\x1b" "Ey";
    const QStringList acts{"closeLog", "send <13>", "send <13>"};
    for (qsizetype cut = 1; cut < text.size(); ++cut) {
        Harness h;
        const QList<QByteArray> chunks{text.left(cut), text.mid(cut), "z", "w"};
        // The chunk that brings the "E", then the one after it.
        const int completing = cut >= 4 ? 0 : 1;
        for (int i = 0; i < chunks.size(); ++i) {
            h.feed(chunks[i]);
            EXPECT_EQ(h.effects, i <= completing ? QStringList() : acts) << "cut at " << cut << ", chunk " << i;
        }
        EXPECT_EQ(h.com1().text(), QByteArray("yzw")) << "cut at " << cut;
    }
}

// A waiter listens on its own line: the modem's "OK" on the serial port, a plant's answers on the socket. Text of the
// other line answers none of its flags (it stays in the buffer for later); text of its own line does.
TEST_F(ScannerTest, AFlagRaisedForOneLineIsAnsweredByThatLinesTextOnly)
{
    using kovar::LinkLine;
    struct Case {
        const char* name;
        bool kovar::ModuleState::*flag; // raised for the serial line; none: the answer line of a transfer
        QByteArray answer;
    };
    const Case cases[] = {
        {"the modem's OK", &kovar::ModuleState::awaitingModemOk, "OK\r\n"},
        {"the modem's NO CARRIER", &kovar::ModuleState::awaitingModemOk, "NO CARRIER\r\n"},
        {"an echo's line feed", &kovar::ModuleState::awaitingLineFeed, "LOAD\r\n"},
        {"the collection's CONNECT", &kovar::ModuleState::autoCollectAwaitingConnect, "CONNECT 9600\r\n"},
        {"a resume position", &kovar::ModuleState::awaitingResumePosition, "00004711Fortsetzung Datei\r\n"},
        {"a transfer's answer code", nullptr, "OKK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kovar::ModuleState& ms = kovar::moduleState();
        ms = {};
        Harness h;
        kovartest::dialledTicksAgo(h.fields, 1000);
        std::optional<kovar::ScannerFlag> raised;
        if (c.flag)
            raised.emplace(ms.*c.flag, LinkLine::Serial);
        else
            ms.answerLine = LinkLine::Serial;
        const auto answered = [&] { return c.flag ? !(ms.*c.flag) : ms.answerCode == 2; };

        h.feed(c.answer, LinkLine::Tcp);
        EXPECT_FALSE(answered()) << "the socket's text answers no wait of the serial line";
        h.feed("", LinkLine::Serial);
        EXPECT_FALSE(answered()) << "nor later, from the buffer";
        h.feed(c.answer, LinkLine::Serial);
        EXPECT_TRUE(answered());
    }
    kovar::moduleState() = {};
}

// Searching only where a new match can start gives what a search of the whole buffer after every chunk gives, for
// random controller text with keywords cut anywhere, flags changing between chunks and the buffer at its cap.
TEST_F(ScannerTest, IncrementalSearchMatchesFullSearch)
{
    const QList<QByteArray> pieces{"*FERNBED", "*EDINFO", kOffline, kBeendet, kHeader, kName, kAusstieg, kDots,
                                   kBlanksDots, "OK", "\n", "CONNECT 9600", "Username:", "Password:", "ERR", "OKK",
                                   "NEUV2.0", "00012345", "Fortsetzung Datei", "\x1b\x1b" "E", "\r\n", "Vorlauf 55 ",
                                   QByteArray(1, '\0'), QByteArray(1, char(0x81))};
    struct Step {
        QByteArray chunk;
        Flags flags;
        bool setFlags;
    };
    std::mt19937 rng(20241211);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    std::vector<Step> steps;
    // Random text cut into random chunks; in a quiet stretch the flags keep every keyword of `quietPieces` from
    // clearing the buffer, so that it grows past its cap, with keywords standing in it.
    auto addStretch = [&](int groups, bool quiet) {
        const QList<QByteArray> quietPieces{"OK", "\n", "ERR", "Username:", kName, "Vorlauf 55 ", "Fortsetzung Datei",
                                            "\r\n", kHeader};
        const QList<QByteArray>& from = quiet ? quietPieces : pieces;
        QByteArray stream;
        for (int i = 0; i < groups; ++i) {
            for (int k = 1 + pick(12); k > 0; --k) {
                if (pick(25) == 0)
                    stream += QByteArray(2000 + pick(4000), 'x');
                else
                    stream += from[pick(int(from.size()))];
            }
        }
        Flags quietFlags;
        quietFlags.protocolRecording = true;
        quietFlags.connectAgeTicks = 20;
        quietFlags.awaitingResumePosition = true;
        for (qsizetype at = 0; at < stream.size();) {
            const int length = 1 + pick(pick(4) == 0 ? 3000 : 40);
            Step s{stream.mid(at, length), quietFlags, quiet && at == 0};
            at += length;
            if (!quiet) {
                s.setFlags = pick(6) == 0;
                s.flags.awaitingModemOk = pick(3) == 0;
                s.flags.awaitingLineFeed = pick(4) == 0;
                s.flags.awaitingResumePosition = pick(3) == 0;
                s.flags.connectAgeTicks = pick(2) ? 0 : 20;
                s.flags.dialAgeTicks = pick(2) ? 0 : 40;
                s.flags.protocolRecording = pick(4) == 0;
                s.flags.remoteActive = pick(2) == 0;
                s.flags.autoCollectAwaitingConnect = pick(4) == 0;
            }
            steps.push_back(s);
        }
    };
    addStretch(300, false);
    addStretch(120, true);
    addStretch(300, false);
    addStretch(120, true);
    addStretch(300, false);

    struct Trace {
        QStringList effects;
        QList<QByteArray> buffers;
        QList<Flags> flags;
        qsizetype largest = 0;
    };
    auto run = [&](bool incremental) {
        kovar::moduleState() = {};
        Harness h(incremental);
        Trace t;
        for (const Step& s : steps) {
            if (s.setFlags)
                s.flags.apply(h.fields);
            h.feed(s.chunk);
            t.buffers.append(h.com1().text());
            t.flags.append(Flags::read(h.fields));
            t.largest = std::max(t.largest, h.com1().size());
        }
        t.effects = h.effects;
        return t;
    };
    const Trace full = run(false);
    const Trace incremental = run(true);

    EXPECT_GT(full.largest, ControllerScanner::BufferCap) << "the cap was never reached";
    EXPECT_GT(full.effects.size(), 200);
    ASSERT_EQ(incremental.buffers.size(), full.buffers.size());
    for (qsizetype i = 0; i < full.buffers.size(); ++i) {
        ASSERT_EQ(incremental.buffers[i], full.buffers[i]) << "after chunk " << i;
        ASSERT_EQ(incremental.flags[i], full.flags[i]) << "after chunk " << i;
    }
    EXPECT_EQ(incremental.effects, full.effects);
}


// --- each line's text on its own --------------------------------------------------------------------------------

// A keyword, a code or an answer on one line acts on nothing of the other line. This line runs remote operation (or
// has just ended it from the toolbar), its modem waits for "OK", a stream for its echo, a transfer for its answer and
// its resume position, the collection for its CONNECT, and half of " - OFFLINE - " stands in its buffer. Each text
// then comes whole on the other line: this line's buffer, flags and remote operation stay as they were, nothing is
// sent to it or armed for it, the display, the plant's name, the status panel and the run log stay; and the rest of
// " - OFFLINE - " on this line still ends its remote operation. The same text on this line does act.
struct OtherLineCase {
    const char* name;
    // On the other line, chunk by chunk.
    QList<QByteArray> text;
    // This line's remote operation was just ended from the toolbar (else it runs).
    bool justEnded = false;
    // Counts only on the socket (the login prompts): on the serial line it acts on nothing even there.
    bool socketOnly = false;

    friend void PrintTo(const OtherLineCase& c, std::ostream* os) { *os << c.name; }
};

class OtherLine : public ScannerTest,
                  public ::testing::WithParamInterface<std::tuple<OtherLineCase, kovar::LinkLine>> {};

TEST_P(OtherLine, ActsOnNothingOfThisLine)
{
    using kovar::LinkLine;
    const auto& [c, ours] = GetParam();
    const LinkLine other = ours == LinkLine::Serial ? LinkLine::Tcp : LinkLine::Serial;
    kovar::ModuleState& ms = kovar::moduleState();
    const QByteArray halfEnd = " - OFF";

    // This line busy as said; the flags are held for this line until the end of the case.
    std::vector<std::unique_ptr<kovar::ScannerFlag>> held;
    const auto setUp = [&](Harness& h) {
        ms = {};
        held.clear();
        ms.projectName = QStringLiteral("Kessel");
        ms.autoCollectLogOn = true;
        if (c.justEnded)
            h.fields.lines.on(ours).remoteEndedByKey();
        else
            h.fields.lines.startRemote(ours);
        h.fields.emulatorState = 3;
        h.fields.cursorRow = 5;
        h.fields.cursorCol = 7;
        for (bool* flag : {&ms.awaitingModemOk, &ms.awaitingLineFeed, &ms.awaitingResumePosition,
                           &ms.autoCollectAwaitingConnect})
            held.push_back(std::make_unique<kovar::ScannerFlag>(*flag, ours));
        ms.answerLine = ours;
        ms.awaitingAnswer = true;
        h.scanner.txtvergl(ours).setText(halfEnd);
    };
    // Effects that belong to this line: what is sent to it or armed for it, and what touches its remote operation or
    // its collection.
    const auto tcpTagged = [](const QString& effect) { return effect.section(QLatin1Char(' '), 1, 1) == "tcp"; };
    const auto oursIn = [&](const QStringList& effects) {
        QStringList found;
        for (const QString& e : effects) {
            const bool lineBound = e.startsWith(QLatin1String("send")) || e.startsWith(QLatin1String("timer3"))
                                   || e.startsWith(QLatin1String("timer4"));
            if ((lineBound && tcpTagged(e) == (ours == LinkLine::Tcp)) || e.startsWith(QLatin1String("view"))
                || e == QLatin1String("feedEnd") || e.startsWith(QLatin1String("panel"))
                || e.startsWith(QLatin1String("runLog")))
                found << e;
        }
        return found;
    };

    Harness h;
    setUp(h);
    const Flags before = Flags::read(h.fields);
    for (const QByteArray& chunk : c.text)
        h.feed(chunk, other);

    EXPECT_EQ(readable(h.scanner.txtvergl(ours).text()), readable(halfEnd)) << "this line's buffer";
    Flags expected = before;
    if (ours == LinkLine::Serial) {
        // The socket's prompts are the socket's login's.
        const Flags after = Flags::read(h.fields);
        expected.usernamePromptSeen = after.usernamePromptSeen;
        expected.passwordPromptSeen = after.passwordPromptSeen;
    }
    EXPECT_EQ(Flags::read(h.fields), expected);
    EXPECT_EQ(h.fields.lines.remoteLine(), ours);
    EXPECT_EQ(oursIn(h.effects), QStringList()) << h.effects.join(QStringLiteral(" | ")).toStdString();

    // This line's own end of remote operation still comes through, and ends its connection; only this line's text
    // stays out of the terminal window until Timer3.
    h.effects.clear();
    h.feed("LINE - ", ours);
    EXPECT_FALSE(h.fields.remoteActive());
    EXPECT_FALSE(h.fields.lines.on(ours).outputOn());
    EXPECT_TRUE(h.fields.lines.on(other).outputOn()) << "the other line's text was switched off too";
    EXPECT_TRUE(h.effects.contains(ours == LinkLine::Tcp ? QStringLiteral("timer3 tcp") : QStringLiteral("timer3")))
        << h.effects.join(QStringLiteral(" | ")).toStdString();

    // The same text on this line acts on it.
    if (c.socketOnly && ours == LinkLine::Serial)
        return;
    Harness mine;
    setUp(mine);
    const Flags mineBefore = Flags::read(mine.fields);
    for (const QByteArray& chunk : c.text)
        mine.feed(chunk, ours);
    EXPECT_TRUE(!oursIn(mine.effects).isEmpty() || !(Flags::read(mine.fields) == mineBefore)
                || mine.scanner.txtvergl(ours).text() != halfEnd + c.text.join())
        << "the text does nothing on its own line either";
    held.clear();
    ms = {};
}

const OtherLineCase kOtherLineCases[] = {
    {"LogEnd", {"\x1b\x1b" "E", "x"}},
    {"Fernbed", {"FERNBED\r\n*FERNBED\r\n"}},
    {"EdInfo", {"*EDINFO\r\n"}},
    {"Offline", {kOffline}},
    {"Beendet", {kBeendet}},
    {"OfflineAfterTheToolbarEnded", {kOffline}, true},
    {"BeendetAfterTheToolbarEnded", {kBeendet}, true},
    {"HeaderEnde", {kHeader + kName + "\r"}},
    {"HeaderAusstieg", {kAusstieg + QByteArray(43, 'n') + "\r"}},
    {"Dots", {kDots + "Name"}},
    {"BlanksDots", {kBlanksDots}},
    {"Ok", {"OK\r\n"}},
    {"LineFeed", {"LOAD\r\n"}},
    {"Connect", {"\r\nCONNECT 9600\r\n"}},
    {"Username", {"Username: "}, false, true},
    {"Password", {"Password: "}, false, true},
    {"Err", {"ERR\r\n"}},
    {"Okk", {"OKK\r\n"}},
    {"Neuv", {"NEUV2.0\r\n"}},
    {"ResumePosition", {"00012345Fortsetzung Datei\r\n"}},
};

INSTANTIATE_TEST_SUITE_P(Keywords, OtherLine,
                         ::testing::Combine(::testing::ValuesIn(kOtherLineCases),
                                            ::testing::Values(kovar::LinkLine::Serial, kovar::LinkLine::Tcp)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) == kovar::LinkLine::Serial ? "_BesideCom1"
                                                                                          : "_BesideTheSocket");
                         });

// The collection waits for the CONNECT of the line its entry is dialled on: before the dial no line's CONNECT counts,
// afterwards only that line's (the other line's is answered on its own line and starts what it starts there).
// The modem's "NO CARRIER" while its call is online drops that call, and only that one: the other line's "NO CARRIER"
// drops nothing here, and the one that dropped the call, still in the buffer, drops no later call.
TEST_F(ScannerTest, ANoCarrierDropsTheCallOfItsOwnLineOnce)
{
    using Call = kovar::LineConnection::Call;
    using kovar::LinkLine;
    Harness h;
    kovar::LineConnection& com1 = h.fields.lines.on(LinkLine::Serial);
    com1.dialSent();
    h.feed("\r\nCONNECT 9600\r\n");
    com1.remoteStarts();
    ASSERT_EQ(com1.call(), Call::Online);
    QStringList over;
    com1.setRemoteOverHandler([&over](LinkLine, bool shown) { over << (shown ? "shown" : "behind"); });

    h.feed("\r\nNO CARRIER\r\n", LinkLine::Tcp);
    EXPECT_EQ(com1.call(), Call::Online) << "the socket's text";
    h.feed("\r\nNO CARRIER\r\n");
    EXPECT_EQ(com1.call(), Call::Idle);
    EXPECT_FALSE(com1.remoteRunning());
    EXPECT_EQ(over, QStringList{"shown"});

    // A call that comes online without the buffer being emptied (a hang-up the modem did not confirm) is not dropped
    // by the old word.
    com1.dialAnswered(kovar::LineConnection::Answer::Connect);
    h.feed("x");
    EXPECT_EQ(com1.call(), Call::Online);
}

TEST_F(ScannerTest, TheCollectionCountsOnlyTheConnectOfTheLineItsEntryWasDialledOn)
{
    using kovar::LinkLine;
    Harness h;
    kovar::ModuleState& ms = kovar::moduleState();
    ms.autoCollectLogOn = true;
    kovartest::dialledTicksAgo(h.fields, 1000);
    kovar::ScannerFlag awaited(ms.autoCollectAwaitingConnect);

    h.feed("\r\nCONNECT 9600\r\n", LinkLine::Serial);
    EXPECT_TRUE(ms.autoCollectAwaitingConnect) << "before the dial";
    awaited.listenOn(LinkLine::Tcp);
    h.feed("\r\nCONNECT 9600\r\n", LinkLine::Serial);
    EXPECT_TRUE(ms.autoCollectAwaitingConnect) << "the other line's";
    EXPECT_FALSE(h.effects.join(QLatin1Char('|')).contains(QStringLiteral("runLog")));
    h.effects.clear();
    h.feed("\r\nCONNECT 9600\r\n", LinkLine::Tcp);
    EXPECT_FALSE(ms.autoCollectAwaitingConnect);
    EXPECT_EQ(h.effects, (QStringList{"stop24 tcp", "send tcp <17>", "runLog <13><10><13><10>09:30:05 CONNECT  <13><10>",
                                      "protocol tcp  CONNECT "}));
}

// --- a dial's wait for its modem's answer ---------------------------------------------------------------------------

using Call = kovar::LineConnection::Call;

// The serial port's call brought to `call` through its moves.
void bringTo(kovar::LineConnection& c, Call call)
{
    if (call == Call::Idle)
        return;
    c.dialSent();
    if (call == Call::StoppingDial)
        c.dialGivenUp();
    else if (call == Call::Online)
        c.dialAnswered(kovar::LineConnection::Answer::Connect);
}

struct DialCase {
    const char* name;
    // Where the serial port's call stands before the chunk, and whether a stop waits for the modem's "OK" there.
    Call before;
    bool awaitingModemOk;
    QByteArray chunk;
    Call after;
    bool modemOkAfter;
    QStringList effects;
    kovar::LinkLine from = kovar::LinkLine::Serial;
    friend void PrintTo(const DialCase& c, std::ostream* os) { *os << c.name; }
};

class DialAnswers : public ScannerTest, public ::testing::WithParamInterface<DialCase> {};

// The modem's CONNECT or failure ends the wait of the dial it answers (which gives its line back); "OK" or other text
// does not. Once the dial was given up (replaced, hung up) its CONNECT starts nothing, neither greeting, nor remote
// operation, nor protocol line; the modem's word that it stopped dialling answers the stop that waits for it, and ends
// the stop: a CONNECT after it is a CONNECT as any other.
TEST_P(DialAnswers, EndTheWaitOfTheDialTheyAnswerOnly)
{
    const DialCase& c = GetParam();
    Harness h;
    kovar::LineConnection& serial = h.fields.lines.on(kovar::LinkLine::Serial);
    bringTo(serial, c.before);
    std::optional<kovar::ScannerFlag> modemOk;
    if (c.awaitingModemOk)
        modemOk.emplace(kovar::moduleState().awaitingModemOk, kovar::LinkLine::Serial);

    h.feed("\r\n" + c.chunk + "\r\n", c.from);

    EXPECT_STREQ(kovar::LineConnection::name(serial.call()), kovar::LineConnection::name(c.after));
    EXPECT_EQ(kovar::moduleState().awaitingModemOk, c.modemOkAfter);
    EXPECT_EQ(h.effects, c.effects);
}

const QStringList kConnectOfTheDial{"stop24", "send <17>", "timer4", "protocol  CONNECT "};

const DialCase kDialCases[] = {
    {"ConnectAnswersTheDial", Call::Dialling, false, "CONNECT 9600", Call::Online, false, kConnectOfTheDial},
    {"NoCarrierEndsTheDial", Call::Dialling, false, "NO CARRIER", Call::Idle, false, {}},
    {"BusyEndsTheDial", Call::Dialling, false, "BUSY", Call::Idle, false, {}},
    {"NoDialtoneEndsTheDial", Call::Dialling, false, "NO DIALTONE", Call::Idle, false, {}},
    {"ErrorEndsTheDial", Call::Dialling, false, "ERROR", Call::Idle, false, {}},
    {"OkEndsNoDial", Call::Dialling, false, "OK", Call::Dialling, false, {}},
    {"TheOtherLinesConnectAnswersNoDialHere", Call::Dialling, false, "CONNECT 9600", Call::Dialling, false,
     {"stop24 tcp", "send tcp <17>", "timer4 tcp", "protocol tcp  CONNECT "}, kovar::LinkLine::Tcp},
    {"ConnectOfAGivenUpDialStartsNothing", Call::StoppingDial, false, "CONNECT 9600", Call::Online, false, {}},
    {"NoCarrierAnswersTheStop", Call::StoppingDial, true, "NO CARRIER", Call::Idle, false, {}},
    {"OkAnswersTheStop", Call::StoppingDial, false, "OK", Call::Idle, false, {}},
    {"BusyAnswersTheStop", Call::StoppingDial, true, "BUSY", Call::Idle, false, {}},
    {"NoDialtoneAnswersTheStop", Call::StoppingDial, true, "NO DIALTONE", Call::Idle, false, {}},
    {"BusyAnswersNoOtherWait", Call::Idle, true, "BUSY", Call::Idle, true, {}},
    {"AConnectWithoutADialActsAsAlways", Call::Idle, false, "CONNECT 9600", Call::Online, false,
     {"stop24", "send <17>", "timer4", "protocol  CONNECT "}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DialAnswers, ::testing::ValuesIn(kDialCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One line's clearing keyword leaves the other line's half-received keyword: it is found when its line brings the
// rest.
TEST_F(ScannerTest, AClearingKeywordOfOneLineLeavesTheOtherLinesHalfKeyword)
{
    using kovar::LinkLine;
    Harness h;
    kovar::ModuleState& ms = kovar::moduleState();
    const kovar::ScannerFlag modemOk(ms.awaitingModemOk, LinkLine::Serial);
    h.feed("*FERN", LinkLine::Tcp);
    h.feed("OK\r\n", LinkLine::Serial);
    EXPECT_FALSE(ms.awaitingModemOk);
    EXPECT_EQ(h.scanner.txtvergl(LinkLine::Tcp).text(), QByteArray("*FERN"));
    h.feed("BED\r\n", LinkLine::Tcp);
    EXPECT_TRUE(h.fields.remoteActive());
    EXPECT_EQ(h.fields.lines.shownLine(), LinkLine::Tcp);
}

} // namespace
