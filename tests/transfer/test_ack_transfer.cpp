// The transfer engine on a fake link: refusals, the file dialog, answers and time-outs counted in ticks, stops,
// errors and the texts of the terminal window. The wire itself is checked against the simulator elsewhere.
#include "FakeTransferHost.h"

#include "transfer/AckTransfer.h"

#include "shared/ControllerOperationGate.h"
#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

using namespace kovar::transfer;
using kovartest::FakeController;
using Answer = kovartest::FakeController::Answer;
using Outcome = AckTransfer::Outcome;

namespace {

// The escape byte that begins every frame trailer; the checks below build expected trailers from
// it.
const QByteArray ESC(1, 27);

// Repeats the alphabet, so character i is 'a' + i % 26. For example, pattern(28) ends in "ab".
// Every byte is a known lowercase letter, so frame sums can be worked out by hand.
QByteArray pattern(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char('a' + i % 26));
    return b;
}

// Adds a fake host, whose ticker runs at a 0.05 time scale, to the fresh program folder and reset
// state of TransferEngineTest.
class AckTransferTest : public kovartest::TransferEngineTest {
protected:
    QString writeFile(const QByteArray& content, const QString& name = QStringLiteral("send.epr"))
    {
        return kovartest::writeSourceFile(home.filePath(name), content);
    }

    // Runs the member over a file chosen in its dialog; the messages are expected after the dialog.
    Outcome run(MemberId id, const QByteArray& content, int argument = 1, const QStringList& messages = {})
    {
        // The file must exist before the dialog hands its path over. The dialog's answer is
        // scripted ahead of the messages because the dialog is shown first.
        const QString path = writeFile(content);
        dialogs->expectFile(member(id).dialogTitle, path);
        for (const QString& m : messages)
            dialogs->expectMessage(m, platform::MsgResult::OK);
        AckTransfer transfer(member(id), host);
        const Outcome outcome = transfer.run(argument);
        // Copied while the transfer still exists, so a test can compare the terminal's sum line
        // with it after run returns.
        totalSum = transfer.totalSum();
        return outcome;
    }

    // Indexes of the writes that are a frame's trailer (they start with ESC and are longer than a pair).
    QList<int> trailers() const
    {
        // A write counts as a trailer by the same two shapes FakeController looks for. These are a
        // block trailer (ESC first, at least 8 bytes) and a ty trailer (at least 19 bytes, ending
        // in CR, containing ESC). A lone ESC or the 'F' padding of a ty frame therefore never
        // counts.
        QList<int> at;
        for (int i = 0; i < host.writes.size(); ++i) {
            const QByteArray& b = host.writes[i].bytes;
            if ((b.size() >= 8 && b.at(0) == char(27)) || (b.size() >= 19 && b.endsWith('\r') && b.contains(char(27))))
                at << i;
        }
        return at;
    }

    // Declared before host, so the scale is in force when the host's ticker is built.
    kovartest::ScopedTimeScale scale{0.05};
    kovartest::FakeTransferHost host;
    // Filled by run from the last transfer.
    std::uint64_t totalSum = 0;
};

} // namespace

// Each refusal must leave every piece of shared state as it found it. The flags are set to true
// first so that any reset would show.
TEST_F(AckTransferTest, RefusedBeforeAnythingChanges)
{
    enum class Why { Busy, Recording, NoLink };
    const struct {
        Why why;
        QString text;
    } cases[] = {
        {Why::Busy, QStringLiteral("Es läuft bereits eine Übertragung oder Befehlsfolge.")},
        {Why::Recording, QStringLiteral("Während der Protokollaufzeichnung ist keine Übertragung möglich.")},
        {Why::NoLink, QStringLiteral("Keine Verbindung zum Regler.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ms.transferStop = true;
        ms.awaitingModemOk = true;
        // Every case except NoLink gets a TCP link, so only the chosen reason can cause the
        // refusal.
        host.recording = c.why == Why::Recording;
        host.link = c.why == Why::NoLink ? kovar::LinkInUse::None : kovar::LinkInUse::Tcp;
        // Declared inside the loop, so each case starts with an empty hold. Only the Busy case
        // takes the gate under another caller's name.
        kovar::ControllerOperationGate::Hold other;
        if (c.why == Why::Busy)
            other = kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmquen.Command5_Click"));
        // Stays empty if the box never appears, so the check below fails instead of comparing
        // against a default.
        std::optional<bool> ownedAtTheBox;
        dialogs->expectMessage(c.text, platform::MsgResult::OK, [&] {
            ownedAtTheBox = kovar::ControllerOperationGate::instance().busy();
            return true;
        });

        // The constructor gets the member's settings and the fake host.
        AckTransfer transfer(member(MemberId::QuenText), host);
        EXPECT_EQ(transfer.run(1), Outcome::Refused);
        // The gate is busy at the box only when someone else holds it. The transfer's own claim is
        // gone before the box waits.
        EXPECT_EQ(ownedAtTheBox, c.why == Why::Busy) << "a refused transfer lets the line go before its box waits";
        EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
        EXPECT_TRUE(host.writes.isEmpty());
        EXPECT_TRUE(host.progressLabels.isEmpty());
        EXPECT_EQ(host.scanClears, 0);
        EXPECT_TRUE(ms.transferStop);
        EXPECT_TRUE(ms.awaitingModemOk);
        EXPECT_EQ(kovar::ControllerOperationGate::instance().busy(), c.why == Why::Busy);
    }
}

// The restore member runs only under its sequence's hold.
TEST_F(AckTransferTest, ARunUnderTheHoldOfItsSequenceIsNotRefused)
{
    FakeController controller(host, 2 * 492);
    // The sequence holds the gate, as a batch of commands would.
    auto hold = kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmTerminal.sendbatdelsa_Click"));
    const QString path = writeFile({});
    AckTransfer transfer(member(MemberId::BatramRestore), host);
    dialogs->expectMessage(AckTransfer::BusyText, platform::MsgResult::OK);
    // Without the hold handed in, the gate is busy and the run is refused with the busy text.
    EXPECT_EQ(transfer.runFile(path), Outcome::Refused);
    // Handing in the sequence's own hold lets the same file go through. The hold stays with the
    // sequence afterwards.
    EXPECT_EQ(transfer.runFile(path, &hold), Outcome::Completed);
    EXPECT_EQ(host.progressLabels, QStringList({QStringLiteral("Übertragen der Datei - ") + path}));
    EXPECT_TRUE(host.sent().contains("EMPFBATB2BIN\r"));
    EXPECT_TRUE(hold.held()) << "the sequence keeps its hold";
}

// An empty path from the dialog means the user cancelled.
TEST_F(AckTransferTest, CancelledDialogSendsNothingAndKeepsTheState)
{
    // A path is stored in advance to prove that cancelling does not overwrite it.
    kovar::settings().terminal.lastTransferPaths[1] = kovar::Variant::fromText(QStringLiteral("c:\\alt.epr"));
    // Set to false so the check below can tell whether the cancel path touches the flag.
    ms.transferStop = false;
    dialogs->expectFile(QStringLiteral("Datei senden"), QString());
    dialogs->expectMessage(QStringLiteral("Abbruch durch Benutzer"), platform::MsgResult::OK);
    AckTransfer transfer(member(MemberId::DelsaText), host);
    EXPECT_EQ(transfer.run(1), Outcome::Cancelled);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    EXPECT_TRUE(host.writes.isEmpty());
    EXPECT_TRUE(host.progressLabels.isEmpty());
    EXPECT_FALSE(ms.transferStop) << "transferStop keeps its value";
    EXPECT_EQ(kovar::settings().terminal.lastTransferPaths[1].toString(), QStringLiteral("c:\\alt.epr"));
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
}

// The first choice names a file that does not exist. Its "nicht gefunden!" box is followed by the
// dialog again, and the second choice is the one stored.
TEST_F(AckTransferTest, MissingNameAsksAgainThenTheSlotKeepsTheChoiceInMemoryOnly)
{
    FakeController controller(host, 985 - 3);
    const QString missing = home.filePath(QStringLiteral("fehlt.epr"));
    const QString path = writeFile("abc");
    // The dialog hands over the missing file's path first.
    dialogs->expectFile(QStringLiteral("Datei senden"), missing);
    dialogs->expectMessage(missing + QStringLiteral(" nicht gefunden!"), platform::MsgResult::OK);
    dialogs->expectFile(QStringLiteral("Datei senden"), path);
    AckTransfer transfer(member(MemberId::IepcoreText), host);
    EXPECT_EQ(transfer.run(2), Outcome::Completed);
    EXPECT_EQ(kovar::settings().terminal.lastTransferPaths[1].toString(), path);
    // The stored choice lives only in the in-memory settings.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("einst.par")))) << "no settings file is written";
    EXPECT_TRUE(host.sent().contains("EMPFB2\r"));
}

// Two ways a file can fail before any byte is sent: it cannot be opened, or it is too large for
// the counters.
TEST_F(AckTransferTest, AFileThatCannotBeReadOrIsTooLargeSendsNothing)
{
    // Root reads any file; a sysctl without read permission fails to open for everyone.
    const QString unreadable = QStringLiteral("/proc/sys/vm/drop_caches");
    // If the file is missing or this process can open it, the test has no unreadable file to use
    // and is skipped.
    QFile probe(unreadable);
    if (!QFileInfo(unreadable).isFile() || probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no unreadable file on this machine";

    dialogs->expectFile(QStringLiteral("Datei senden"), unreadable);
    // Any message is accepted because its text is the system's error. It is compared afterwards
    // with the probe's own errorString.
    platform::ScriptedDialogs::Expectation anyMessage;
    anyMessage.kind = platform::ScriptedDialogs::Kind::Message;
    dialogs->expect(anyMessage);
    AckTransfer transfer(member(MemberId::OrvikText), host);
    EXPECT_EQ(transfer.run(1), Outcome::OpenFailed);
    EXPECT_EQ(dialogs->shown().last().text, probe.errorString());
    EXPECT_TRUE(host.writes.isEmpty());
    EXPECT_TRUE(host.progressLabels.isEmpty());
    // Even a file that never opened still produces the sum line, with a sum of zero.
    EXPECT_EQ(host.terminal, QStringLiteral("\r\nPC gesCHKSum: 00000000\r\n"));
    EXPECT_TRUE(ms.transferStop);

    // A file beyond the 32-bit counters (sparse, so it costs no disk).
    const QString big = home.filePath(QStringLiteral("gross.bin"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 2^31 bytes is 2147483648, one more than the largest signed 32-bit value.
    ASSERT_TRUE(f.resize(qint64(1) << 31));
    f.close();
    host.terminal.clear();
    dialogs->expectFile(QStringLiteral("Binär-Datei senden"), big);
    dialogs->expectMessage(AckTransfer::TooLargeText + big, platform::MsgResult::OK);
    AckTransfer binary(member(MemberId::QuenBinary), host);
    EXPECT_EQ(binary.run(2), Outcome::OpenFailed);
    EXPECT_TRUE(host.writes.isEmpty());
}

// Two runs: the first tests an answer arriving exactly at the time-out, the second tests a
// time-out followed by a resend.
TEST_F(AckTransferTest, AnAnswerInTheTimeOutPassWinsAndSilenceResendsAfter26Ticks)
{
    // For a 10-character file, the controller waits for 975 zeros after the trailer before it
    // treats the frame as ended.
    FakeController controller(host, 985 - 10 + 0);
    // Entries are used per frame end across both runs: run 1's frame, run 2's silent frame, then
    // run 2's resend.
    controller.script = {Answer::OkkInTimeOutPass, Answer::Silence, Answer::Okk};
    // Two files in a row: the first frame answered in the pass that reaches 4 ticks; then silence.
    EXPECT_EQ(run(MemberId::Orvik2Text, pattern(10)), Outcome::Completed);
    // The answer is set in the same pass as the tick that brings the counter to 4, and it beats
    // the time-out. No resend happens and no error is counted.
    EXPECT_EQ(trailers().size(), 1) << "no resend";
    EXPECT_EQ(ms.transferErrors, 0);

    host.writes.clear();
    EXPECT_EQ(run(MemberId::Orvik2Text, pattern(10)), Outcome::Completed);
    const QList<int> t = trailers();
    // The silent frame and its resend, with one error counted.
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(ms.transferErrors, 1);
    // The wait starts after the last zero; the repeat's first character follows the time-out at 4 ticks left.
    const auto& lastZero = host.writes.at(t[0] + 975);
    ASSERT_EQ(lastZero.bytes, "0");
    // The resend starts again at the frame's first data byte, the 'a' of the pattern.
    const auto& repeat = host.writes.at(t[0] + 976);
    EXPECT_EQ(repeat.bytes, "a");
    // The range of one tick allows for the pass in which the resend's first write lands.
    EXPECT_GE(repeat.tick - lastZero.tick, 26);
    EXPECT_LE(repeat.tick - lastZero.tick, 27);
}

TEST_F(AckTransferTest, ErrLateNewLayoutAndBrake)
{
    // frmquen: new layout after "NEUV2.0", brake after every answer. Frame 1 "ERR", then a late "NEUV2.0".
    FakeController controller(host, 985 - 15);
    // Frame 1 gets ERR, which counts as an error. Its resend gets a late NEUV2.0, which does not
    // count. The third sending and the last frame both get OKK.
    controller.script = {Answer::Err, Answer::LateNewLayout, Answer::Okk, Answer::Okk};
    // The brake level shows up as the gap in ticks after an accepted answer, checked at the end.
    ms.brakeLevel = 2;
    const QByteArray file = pattern(1000);
    EXPECT_EQ(run(MemberId::QuenText, file, 1), Outcome::Completed);
    EXPECT_EQ(ms.transferErrors, 1) << "the late NEUV2.0 repeats the frame without counting";
    const QList<int> t = trailers();
    // Three sendings of frame 1 plus one of frame 2.
    ASSERT_EQ(t.size(), 4);
    EXPECT_EQ(host.writes[t[0]].bytes, host.writes[t[1]].bytes);
    EXPECT_EQ(host.writes[t[1]].bytes, host.writes[t[2]].bytes);
    // A full frame's trailer has a second ESC where the last frame has 'G', followed by its end
    // position in seven digits.
    EXPECT_TRUE(host.writes[t[0]].bytes.startsWith(ESC + ESC + "0000985"));
    // The progress mark at the 200th character, once per sending.
    EXPECT_EQ(host.terminal.count(QStringLiteral("00000985  ")), 3);
    // The start command was answered with code 10, because announceNewLayout defaults to true.
    EXPECT_TRUE(host.terminal.startsWith(QStringLiteral("neues Format")));
    // After the accepted first frame: two brake ticks before the second frame's first character.
    const auto& trailer = host.writes.at(t[2]);
    const auto& next = host.writes.at(t[2] + 1);
    EXPECT_GE(next.tick - trailer.tick, 2);
    EXPECT_LE(next.tick - trailer.tick, 3);
}

// The stop is set one event pass after the start command. The transfer still completes the last
// frame's trailer and zeros.
TEST_F(AckTransferTest, AbbrechenDuringTheStartStillSendsTheFirstTrailerAndItsZeros)
{
    FakeController controller(host, 0);
    controller.announceNewLayout = false;
    // This replaces the controller's handler, so nothing ever answers.
    host.onSend = [&](const QByteArray& bytes) {
        if (bytes == "EMPFB1\r")
            QTimer::singleShot(0, [&] { ms.transferStop = true; });
    };
    const QByteArray file = pattern(300);
    EXPECT_EQ(run(MemberId::DelsaText, file, 1), Outcome::Stopped);
    // Ctrl-A, the command, then no data: the trailer of the (last) frame and its 985 - 300 + 1 zeros.
    QByteArray expected = QByteArray("\x01") + "EMPFB1\r" + ESC + "G" + "0000300";
    qint64 sum = 0;
    for (char c : file)
        sum += static_cast<unsigned char>(c);
    // For pattern(300), the sum is 11 × 2847 + 1449 = 32766, so "032766". The padding is 985 - 300
    // + 1 = 686 zeros.
    expected += QByteArray::number(sum).rightJustified(6, '0') + QByteArray(686, '0');
    EXPECT_EQ(host.sent(), expected);
    // The sum line counts the file that was read but not sent.
    EXPECT_TRUE(host.terminal.endsWith(QStringLiteral("\r\nPC gesCHKSum: ") + QString::number(sum).rightJustified(8, u'0')
                                       + QStringLiteral("\r\n")));
    EXPECT_TRUE(ms.transferStop);
    EXPECT_FALSE(host.progressVisible);
}

// Each loop runs a fresh controller over the same host. The writes and terminal are cleared so
// that each case is checked alone.
TEST_F(AckTransferTest, AbbrechenMidFrameAndALostLinkEndTheTransferAsStopped)
{
    for (const bool lostLink : {false, true}) {
        SCOPED_TRACE(lostLink ? "link lost" : "Abbrechen");
        host.writes.clear();
        host.terminal.clear();
        host.link = kovar::LinkInUse::Tcp;
        FakeController controller(host, 0);
        controller.script = {Answer::Silence};
        int dataSent = 0;
        // The controller's handler is kept so trailers are still seen. The frame stays unanswered
        // because its script says Silence.
        auto answering = host.onSend;
        host.onSend = [&](const QByteArray& bytes) {
            answering(bytes);
            // Only single data bytes are counted. Ctrl-A is excluded. The 500th one falls inside
            // the first 985-byte frame.
            if (bytes.size() == 1 && bytes != "\x01" && ++dataSent == 500) {
                if (lostLink)
                    host.link = kovar::LinkInUse::None;
                else
                    ms.transferStop = true;
            }
        };
        EXPECT_EQ(run(MemberId::IepcoreText, pattern(2000)), Outcome::Stopped);
        const QList<int> t = trailers();
        // The interrupted frame still gets its trailer, but no zeros, resend or further data
        // follow it.
        ASSERT_EQ(t.size(), 1) << "no resend into a stopped transfer";
        EXPECT_EQ(t[0], host.writes.size() - 1) << "nothing after the trailer";
        EXPECT_EQ(dataSent, 500);
        EXPECT_TRUE(host.writes[t[0]].bytes.startsWith(ESC + ESC + "0000985"));
        EXPECT_TRUE(ms.transferStop);
        // Only the lost link is told, on a line of its own after the sum line.
        const QRegularExpression end(QStringLiteral("PC gesCHKSum: \\d{8}\r\n")
                                     + (lostLink ? LinkLostText + QStringLiteral("\r\n") : QString()) + QLatin1Char('$'));
        EXPECT_TRUE(end.match(host.terminal).hasMatch()) << host.terminal.toStdString();
        EXPECT_EQ(host.terminal.count(LinkLostText), lostLink ? 1 : 0);
    }
}

TEST_F(AckTransferTest, ErrorsOfTheLinkAreShownBeforeTheClosingSteps)
{
    // A send refused during the data: shown after that character.
    {
        // The fifth send returns an error. Every other send returns an empty error.
        FakeController controller(host, 0);
        int n = 0;
        auto answering = host.onSend;
        host.onSend = [&](const QByteArray& bytes) {
            answering(bytes);
            host.sendError = ++n == 5 ? QStringLiteral("Senden fehlgeschlagen: E/A-Fehler") : QString();
        };
        EXPECT_EQ(run(MemberId::OrvikBinary, pattern(100), 2, {QStringLiteral("Senden fehlgeschlagen: E/A-Fehler")}),
                  Outcome::Failed);
        // The failure ends the transfer straight after the refused write.
        EXPECT_EQ(host.writes.size(), 5) << "Ctrl-A, the command, three pairs";
        // The terminal text is closed off with a line break after the failure.
        EXPECT_TRUE(host.terminal.endsWith(QStringLiteral("\r\n")));
        EXPECT_TRUE(ms.transferStop);
    }
    // A failing query of the pending output while the zeros go out: shown once the attempts end.
    {
        // The first block's writes and send error are cleared so they do not leak into this case.
        host.writes.clear();
        host.sendError.clear();
        FakeController controller(host, 2 * (492 - 3));
        auto answering = host.onSend;
        host.onSend = [&](const QByteArray& bytes) {
            answering(bytes);
            // Once a trailer starts going out, every later query of the pending output fails.
            if (bytes.startsWith(ESC))
                host.pendingError = QStringLiteral("Abfrage fehlgeschlagen");
        };
        EXPECT_EQ(run(MemberId::DelsaBinary, pattern(3), 2, {QStringLiteral("Abfrage fehlgeschlagen")}), Outcome::Failed);
        // Cleared so the host does not stay failing after this case.
        host.pendingError.clear();
        EXPECT_EQ(trailers().size(), 1);
    }
}

TEST_F(AckTransferTest, TyHandsOverInGroupsAndWritesItsTexts)
{
    FakeController controller(host, 0);
    // Frame 1 is accepted. The last frame gets ERR and its resend is accepted.
    controller.script = {Answer::Okk, Answer::Err, Answer::Okk};
    const QByteArray file = pattern(65536 + 1000);
    EXPECT_EQ(run(MemberId::DelsaTy, file), Outcome::Completed);
    EXPECT_EQ(ms.transferErrors, 1);

    // Sizes of the writes after Ctrl-A and the command: first frame 511 x 128 and 128 singles, its trailer.
    QList<int> sizes;
    for (const auto& w : host.writes)
        sizes << int(w.bytes.size());
    // 511 × 128 + 128 = 65536, the whole first frame.
    const QList<int> full = QList<int>(511, 128) + QList<int>(128, 1);
    EXPECT_EQ(sizes.mid(2, 639), full);
    // The trailer is seven digits of position, nine more bytes, then ESC, 'W' and CR: 19 bytes,
    // the shape trailers() looks for.
    EXPECT_EQ(host.writes.at(2 + 639).bytes, "0065536" + host.writes.at(2 + 639).bytes.mid(7, 9) + ESC + "W\r");
    // The last frame: 7 x 128 and 104 singles, ESC alone, the padding, its trailer; sent twice (ERR).
    const int lastFrame = 2 + 640;
    // 7 × 128 + 104 = 1000, the rest of the file.
    EXPECT_EQ(sizes.mid(lastFrame, 111), QList<int>(7, 128) + QList<int>(104, 1));
    EXPECT_EQ(host.writes.at(lastFrame + 111).bytes, ESC);
    EXPECT_EQ(host.writes.at(lastFrame + 112).bytes, QByteArray(128, 'F'));
    EXPECT_EQ(host.terminal.count(QStringLiteral("00065536  ")), 1) << "the mark at data position 20000";
    EXPECT_EQ(host.terminal.count(QStringLiteral("gesendet  ")), 3);
    // Answer code 2 (OKK) comes twice and code 1 (ERR) once, matching the script.
    EXPECT_EQ(host.terminal.count(QStringLiteral("  warten fertig02  ")), 2);
    EXPECT_EQ(host.terminal.count(QStringLiteral("  warten fertig01  ")), 1);
    EXPECT_TRUE(host.terminal.endsWith(QStringLiteral("\r\nPC gesCHKSum: ") + QString::number(totalSum).rightJustified(8, u'0')
                                       + QStringLiteral("\r\n")));
    const QList<int> t = trailers();
    ASSERT_EQ(t.size(), 3);
    // A resend repeats its trailer byte for byte.
    EXPECT_EQ(host.writes[t[1]].bytes, host.writes[t[2]].bytes) << "the resent last frame repeats position and sum";
}

// Each case answers EMPFWEITER with a position, a stop, or a run-out countdown.
TEST_F(AckTransferTest, ResumePositions)
{
    const QByteArray file = pattern(2000);
    // The position the controller reports (delivered as the scanner stores it), or none.
    const struct {
        const char* name;
        std::optional<int> position;
        bool stop;
        Outcome outcome;
        QString message;
    } cases[] = {
        {"from the start", 1, false, Outcome::Completed, {}},
        {"inside", 1500, false, Outcome::Completed, {}},
        {"length + 1", 2001, false, Outcome::Completed, {}},
        {"zero", 0, false, Outcome::Failed, QStringLiteral("Ungültige Fortsetzungsposition: 0")},
        {"length + 2", 2002, false, Outcome::Failed, QStringLiteral("Ungültige Fortsetzungsposition: 2002")},
        {"silence, then Abbrechen", std::nullopt, true, Outcome::Stopped, {}},
        {"silence to the end of the countdown", std::nullopt, false, Outcome::Failed,
         QStringLiteral("Keine Fortsetzungsposition vom Regler erhalten.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.writes.clear();
        host.terminal.clear();
        // The zeros after the last frame: 985 less its length.
        const int lastLength = c.position ? int((file.size() - (*c.position - 1)) % 985) : 0;
        FakeController controller(host, 985 - lastLength);
        controller.announceNewLayout = false;
        auto answering = host.onSend;
        host.onSend = [&](const QByteArray& bytes) {
            answering(bytes);
            // Only the resume command gets an answer. The frames after it are handled by the
            // controller alone.
            if (bytes != "EMPFWEITER\r")
                return;
            // The answer comes in a later event pass, as a received answer would.
            QTimer::singleShot(0, [&] {
                if (c.position) {
                    ms.transferPosition = *c.position;
                    ms.awaitingResumePosition = false;
                } else if (c.stop) {
                    ms.transferStop = true;
                } else {
                    // The counter is pushed straight to the value at which the wait gives up.
                    host.counter.setValue(3); // the 600 s run out
                }
            });
        };
        const QString path = writeFile(file);
        dialogs->expectFile(QStringLiteral("Datei WEITERsenden"), path);
        if (!c.message.isEmpty())
            dialogs->expectMessage(c.message, platform::MsgResult::OK);
        AckTransfer transfer(member(MemberId::QuenResume), host);
        EXPECT_EQ(transfer.run(1), c.outcome);
        EXPECT_EQ(host.progressLabels.last(), QStringLiteral("WEITERÜbertragen der Datei - ") + path);
        // Cleared in every case, including refusals and stops.
        EXPECT_FALSE(ms.awaitingResumePosition);
        const QByteArray sent = host.sent();
        EXPECT_TRUE(sent.startsWith(QByteArray("\x01") + "EMPFWEITER\r"));
        EXPECT_FALSE(sent.contains("EMPFB")) << "no block command, no wait for NEUV2.0";
        if (c.outcome != Outcome::Completed) {
            // A bad, missing or stopped position ends the run before any frame is sent.
            EXPECT_EQ(sent, QByteArray("\x01") + "EMPFWEITER\r") << "no frame";
            continue;
        }
        const int p = *c.position;
        EXPECT_TRUE(host.terminal.startsWith(QString::number(p).rightJustified(8, u'0') + QStringLiteral("  \r\n\r\n")));
        const QByteArray rest = file.mid(p - 1);
        const QByteArray firstData = rest.left(985);
        // For p = 1500: the 501 remaining bytes make one frame ending at 2000, so the trailer is
        // 'G' then "0002000".
        const qint64 firstPosition = p - 1 + firstData.size();
        // The first 12 bytes are Ctrl-A and the 11-byte resume command.
        EXPECT_TRUE(sent.mid(12).startsWith(firstData + ESC + (firstData.size() == 985 ? ESC : QByteArray("G"))
                                            + QByteArray::number(firstPosition).rightJustified(7, '0')));
        // Only bytes from position p onwards count.
        qint64 sum = 0;
        for (char ch : rest)
            sum += static_cast<unsigned char>(ch);
        EXPECT_TRUE(host.terminal.endsWith(QStringLiteral("PC gesCHKSum: ") + QString::number(sum).rightJustified(8, u'0')
                                           + QStringLiteral("\r\n"))) << "the sum of this run only";
    }
}

// The host reports its window gone in the pass after the last frame's trailer. The unanswered wait
// must notice this and stop.
TEST_F(AckTransferTest, TheCallersWindowGoingAwayEndsTheTransfer)
{
    FakeController controller(host, 0);
    controller.script = {Answer::Silence};
    auto answering = host.onSend;
    host.onSend = [&](const QByteArray& bytes) {
        answering(bytes);
        // A ty last-frame trailer ends in 'G' and CR.
        if (bytes.endsWith("G\r"))
            QTimer::singleShot(0, [&] { host.isAlive = false; });
    };
    EXPECT_EQ(run(MemberId::QuenTy, pattern(100)), Outcome::Stopped);
    // No resend once the window is gone.
    EXPECT_EQ(trailers().size(), 1);
    EXPECT_TRUE(ms.transferStop);
    EXPECT_FALSE(host.progressVisible);
}
