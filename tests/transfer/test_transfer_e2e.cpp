// Transfers against the simulated controller over a real pty and a real TCP connection: the main window's link and
// keyword scanner, the progress dialog, and a stand-in for the calling panel's tick counter.
#include "FakeTransferHost.h"

#include "transfer/AckTransfer.h"
#include "transfer/frmCancelSend.h"

#include "controller-sim/SimController.h"
#include "controller-sim/TransferReceiver.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "support/LinkedFrameFixture.h"
#include "support/TransferWatchdog.h"

#include <QLabel>
#include <QRandomGenerator>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kovar::transfer;
using Outcome = AckTransfer::Outcome;
using Fault = sim::TransferReceiver::Fault;

namespace {

enum class Line { Pty, Tcp };

const QByteArray ESC(1, 27);

QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, '\0');
    for (char& c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

// Printable bytes without ESC: text frames carry file bytes unchanged, and these keep the frames easy to find.
QByteArray textBytes(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(' ' + (i * 31) % 90));
    return b;
}

quint64 sumOf(const QByteArray& b)
{
    quint64 s = 0;
    for (char c : b)
        s += static_cast<unsigned char>(c);
    return s;
}

QString sumLine(quint64 sum)
{
    return QStringLiteral("PC gesCHKSum: ") + QString::number(sum).rightJustified(8, u'0');
}

class TransferLineTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        sim::chain(pty, {&ptyController});
        sim::chain(plant, {&plantController});
    }

    void TearDown() override
    {
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        LinkedFrameTest::TearDown();
    }

    bool open(Line line)
    {
        line_ = line;
        if (!startWithPortOpen())
            return false;
        return line == Line::Pty || connectSocket();
    }

    sim::TransferReceiver& receiver() { return line_ == Line::Pty ? ptyTransfers : plantTransfers; }
    sim::SimController& controller() { return line_ == Line::Pty ? ptyController : plantController; }
    sim::Recorder& recorder() { return line_ == Line::Pty ? serialSent : tcpSent; }

    QString writeFile(const QByteArray& content, const QString& name = QStringLiteral("quelle.epr"))
    {
        return kovartest::writeSourceFile(home.filePath(name), content);
    }

    // The member's procedure over `content`, chosen in its dialog (the restore gets the path), on the panel's
    // counter (the restore on the main window's).
    Outcome run(MemberId id, const QByteArray& content, int argument = 1)
    {
        const TransferMember& m = member(id);
        const QString path = writeFile(content);
        LinkTransferHost host(window->link, id == MemberId::BatramRestore ? window->waitTicks : panelTicks);
        AckTransfer transfer(m, host);
        const kovartest::TransferWatchdog watchdog;
        if (m.slot < 0)
            return transfer.runFile(path);
        dialogs->expectFile(m.dialogTitle, path);
        return transfer.run(argument);
    }

    // When the recorder has seen `count` bytes of the line since the start, `action` runs once.
    void whenSent(qsizetype count, std::function<void()> action)
    {
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = QObject::connect(&recorder(), &sim::Recorder::recorded, [this, count, action, conn] {
            if (recorder().size() >= count) {
                QObject::disconnect(*conn);
                action();
            }
        });
    }

    double tickMs() const { return platform::FormTimer::scaled(100); }

    QString terminal() const { return window->link.txtterm.text(); }

    // Ticks long enough that the simulator's answers stay well inside the shortest answer wait on a busy machine.
    kovartest::ScopedTimeScale slower{0.05};
    sim::SimController ptyController;
    sim::SimController plantController;
    sim::TransferReceiver ptyTransfers{ptyController};
    sim::TransferReceiver plantTransfers{plantController};
    platform::FormTimer panelTimer{100, false};
    platform::WaitCounter panelTicks{&panelTimer};
    Line line_ = Line::Pty;
};

QString lineName(Line l)
{
    return l == Line::Pty ? QStringLiteral("Pty") : QStringLiteral("Tcp");
}

// --- every member, once over each line ------------------------------------------------------------------------

using MemberLine = std::tuple<MemberId, Line>;

class MemberRowTest : public TransferLineTest, public ::testing::WithParamInterface<MemberLine> {};

TEST_P(MemberRowTest, RebuiltFileCommandGapAndPadding)
{
    const auto [id, line] = GetParam();
    const TransferMember& m = member(id);
    ASSERT_TRUE(open(line));

    QByteArray file;
    int lastLength = 0;
    int expectedPadding = 0;
    qint64 resumeAt = 1;
    switch (m.kind) {
    case FrameKind::Text:
        file = textBytes(2500);
        if (m.resume) {
            resumeAt = 700;
            receiver().script.resumePosition = resumeAt;
            lastLength = int((file.size() - (resumeAt - 1)) % 985);
        } else {
            lastLength = file.size() % 985;
        }
        expectedPadding = 985 - lastLength + m.extraPadding;
        break;
    case FrameKind::Binary:
        file = randomBytes(1100, 7);
        lastLength = file.size() % 492;
        expectedPadding = 492 - lastLength + m.extraPadding;
        break;
    case FrameKind::Ty:
        file = randomBytes(m.tyFrameSize + 1000, 11);
        expectedPadding = m.tyFrameSize - 1000;
        break;
    }
    receiver().script.extraPadding = m.extraPadding;

    EXPECT_EQ(run(id, file, 1), Outcome::Completed);
    const sim::TransferReceiver::Session* s = receiver().last();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->complete);
    EXPECT_FALSE(s->aborted);
    EXPECT_TRUE(s->problems.isEmpty()) << s->problems.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(s->rebuilt, file.mid(resumeAt - 1)) << "the rebuilt file is the source";
    EXPECT_EQ(s->lastFramePadding, expectedPadding);
    EXPECT_EQ(s->zerosAfterEnd, 0);
    if (m.kind == FrameKind::Text) {
        EXPECT_TRUE(s->newLayout);
    }

    // Ctrl-A alone, the member's pause, then the command and CR in one piece.
    const QByteArray command = m.command(1) + '\r';
    EXPECT_EQ(controller().commandLines().value(0), m.command(1));
    const qsizetype at = recorder().indexOf(command);
    ASSERT_GT(at, 0);
    EXPECT_EQ(recorder().entries().at(at - 1).byte, '\x01');
    EXPECT_GE(recorder().gap(at - 1, at), (m.ctrlAPause - 2) * tickMs()) << "the first tick can come at once";

    const quint64 sum = m.kind == FrameKind::Binary ? sumOf(encodePairs(file))
                        : m.kind == FrameKind::Ty  ? sumOf(file) + 27 + 70ull * expectedPadding
                                                   : sumOf(file.mid(resumeAt - 1));
    EXPECT_TRUE(terminal().contains(QStringLiteral("\r\n") + sumLine(sum) + QStringLiteral("\r\n")));
    EXPECT_TRUE(kovar::moduleState().transferStop);
    EXPECT_FALSE(frmCancelSend::instance().isVisible());
}

QList<MemberLine> allRows()
{
    QList<MemberLine> rows;
    for (const TransferMember& m : members())
        for (Line l : {Line::Pty, Line::Tcp})
            rows.append({m.id, l});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(EveryMember, MemberRowTest, ::testing::ValuesIn(allRows()),
                         [](const ::testing::TestParamInfo<MemberLine>& info) {
                             const TransferMember& m = member(std::get<0>(info.param));
                             QString name = m.name + lineName(std::get<1>(info.param));
                             name.remove(QLatin1Char('.')).remove(QLatin1Char('_'));
                             return name.toStdString();
                         });

// --- answers, time-outs, layouts and stops, over each line ---------------------------------------------------------

class LineTest : public TransferLineTest, public ::testing::WithParamInterface<Line> {};

TEST_P(LineTest, ErrOnFrameTwoRepeatsItIdenticallyAndCountsOne)
{
    ASSERT_TRUE(open(GetParam()));
    receiver().script.faults = {{2, Fault::Err}};
    const QByteArray file = textBytes(2500);
    EXPECT_EQ(run(MemberId::QuenText, file, 2), Outcome::Completed);
    EXPECT_EQ(receiver().last()->rebuilt, file);
    EXPECT_EQ(receiver().last()->errAnswers, 1);
    EXPECT_EQ(kovar::moduleState().transferErrors, 1);
    // Frame 2 twice in a row on the line, the same bytes both times.
    const QByteArray frame2 = file.mid(985, 985) + ESC + ESC + "0001970";
    const QByteArray sent = recorder().bytes();
    const qsizetype first = sent.indexOf(frame2);
    ASSERT_GE(first, 0);
    EXPECT_EQ(sent.indexOf(frame2, first + 1), first + 1000);
    // The progress mark of frame 2 once per sending.
    EXPECT_EQ(terminal().count(QStringLiteral("00001970  ")), 2);
    EXPECT_TRUE(terminal().startsWith(QStringLiteral("neues Format")) || terminal().contains(QStringLiteral("neues Format")));
    // The dialog shows the count.
    frmCancelSend& form = frmCancelSend::instance();
    form.Timer1_Timer();
    EXPECT_EQ(form.Label2->text(), QStringLiteral("Fehler: 1"));
}

TEST_P(LineTest, SilenceRepeatsAfterTheTimeOutALateAnnouncementRepeatsWithoutCounting)
{
    ASSERT_TRUE(open(GetParam()));
    receiver().script.faults = {{1, Fault::Silence}, {2, Fault::Announce}};
    const QByteArray file = textBytes(1500);
    const QByteArray trailer1 = ESC + ESC + "0000985";
    EXPECT_EQ(run(MemberId::IepcoreText, file, 1), Outcome::Completed);
    EXPECT_EQ(receiver().last()->rebuilt, file);
    EXPECT_EQ(kovar::moduleState().transferErrors, 1) << "the time-out counts, the late NEUV2.0 does not";
    EXPECT_EQ(receiver().last()->framesTaken, 2);
    // The repeat leaves once frmiepcore's 60-tick answer wait is down to 4 ticks: 56 ticks after the trailer.
    const qsizetype t = recorder().indexOf(trailer1);
    ASSERT_GE(t, 0);
    ASSERT_GT(recorder().size(), t + 15);
    EXPECT_GE(recorder().gap(t + trailer1.size() - 1, t + 15), (60 - 4 - 2) * tickMs());
}

TEST_P(LineTest, WithoutAnnouncementOnlyTheAlwaysNewMembersUseTheNewLayout)
{
    ASSERT_TRUE(open(GetParam()));
    receiver().script.announce = sim::TransferReceiver::Announce::Never;
    for (MemberId id : {MemberId::OrvikText, MemberId::DelsaText, MemberId::Orvik2Text, MemberId::QuenText,
                        MemberId::IepcoreText}) {
        const TransferMember& m = member(id);
        SCOPED_TRACE(m.name.toStdString());
        window->link.txtterm.clear();
        receiver().script.extraPadding = m.extraPadding;
        const QByteArray file = textBytes(1200);
        EXPECT_EQ(run(id, file, 1), Outcome::Completed);
        const bool alwaysNew = m.layout == TransferMember::Layout::AlwaysNew;
        EXPECT_EQ(receiver().last()->newLayout, alwaysNew);
        EXPECT_EQ(receiver().last()->rebuilt, file);
        EXPECT_EQ(receiver().last()->lastFramePadding, (alwaysNew ? 985 : 992) - (1200 - (alwaysNew ? 985 : 992)) + m.extraPadding);
        // "neues Format": the Delsa panel writes it always, the others only after "NEUV2.0".
        EXPECT_EQ(terminal().contains(QStringLiteral("neues Format")), id == MemberId::DelsaText);
        // The progress mark sits at the 100th character of an old frame, the 200th of a new one.
        EXPECT_TRUE(terminal().contains(QString::number(alwaysNew ? 985 : 992).rightJustified(8, u'0') + QStringLiteral("  ")));
    }
}

TEST_P(LineTest, BrakeTwoWaitsTwoTicksAfterEachAnswer)
{
    ASSERT_TRUE(open(GetParam()));
    // Ticks of the panel's counter from the controller's answer to frame 1 until frame 2 begins.
    int ticks = 0;
    bool counting = false;
    int ticksBeforeFrame2 = -1;
    QObject::connect(&panelTimer, &platform::FormTimer::tick, [&] { ticks += counting ? 1 : 0; });
    QObject::connect(&receiver(), &sim::TransferReceiver::frameAnswered, [&] {
        if (ticksBeforeFrame2 < 0)
            counting = true;
    });
    // The dialog's first activation turns the brake off; the user sets it once frames flow.
    whenSent(200, [] {
        frmCancelSend::instance().Command2_Click();
        frmCancelSend::instance().Command2_Click();
    });
    whenSent(2 + 7 + 1000 + 1, [&] {
        ticksBeforeFrame2 = ticks;
        counting = false;
    });
    const QByteArray file = textBytes(2500);
    EXPECT_EQ(run(MemberId::DelsaText, file, 1), Outcome::Completed);
    EXPECT_EQ(kovar::moduleState().brakeLevel, 2);
    EXPECT_GE(ticksBeforeFrame2, 2);
    EXPECT_EQ(receiver().last()->rebuilt, file);
}

TEST_P(LineTest, AbbrechenMidFrameSendsTheTrailerAndNothingAfter)
{
    ASSERT_TRUE(open(GetParam()));
    for (const bool lastFrame : {false, true}) {
        SCOPED_TRACE(lastFrame ? "in the last frame" : "in a full frame");
        const QByteArray file = textBytes(lastFrame ? 700 : 2500);
        recorder().clear();
        whenSent(lastFrame ? 300 : 1500, [] { frmCancelSend::instance().Command1_Click(); });
        EXPECT_EQ(run(MemberId::Orvik2Text, file, 1), Outcome::Stopped);
        ASSERT_TRUE(kovartest::waitUntil([&] { return receiver().last() && receiver().last()->aborted; }));
        const QByteArray sent = recorder().bytes();
        if (lastFrame) {
            // Ctrl-A and the command, part of the data, the trailer with the full frame's position and sum, zeros.
            const QByteArray tail = ESC + "G" + "0000700" + QByteArray::number(sumOf(file)).rightJustified(6, '0')
                                    + QByteArray(285, '0');
            EXPECT_TRUE(sent.endsWith(tail));
        } else {
            const QByteArray tail = ESC + ESC + "0001970" + QByteArray::number(sumOf(file.mid(985, 985))).rightJustified(6, '0');
            EXPECT_TRUE(sent.endsWith(tail));
        }
        // The sum line counts what was read, the unsent rest of the frame included; the user's stop is no lost link.
        EXPECT_TRUE(terminal().contains(sumLine(sumOf(lastFrame ? file : file.left(1970)))));
        EXPECT_FALSE(terminal().contains(LinkLostText));
        kovartest::waitUntil([] { return false; }, 100);
        EXPECT_EQ(recorder().bytes(), sent) << "nothing follows";
    }
}

TEST_P(LineTest, TheLinkGoingDownEndsTheTransfer)
{
    ASSERT_TRUE(open(GetParam()));
    receiver().script.faults = {{2, Fault::Silence}};
    // The serial port closed by its menu; the TCP connection closed by the controller's side.
    whenSent(1300, [this] {
        if (line_ == Line::Pty)
            window->mnuOpen_Click();
        else
            plant.dropSession();
    });
    window->link.txtterm.clear();
    EXPECT_EQ(run(MemberId::QuenText, textBytes(2500), 1), Outcome::Stopped);
    EXPECT_TRUE(kovar::moduleState().transferStop);
    EXPECT_EQ(kovar::moduleState().transferErrors, 0) << "no resend into a line that is gone";
    // The terminal window tells the transfer is incomplete, once, on the line after the sum line.
    EXPECT_TRUE(terminal().endsWith(QStringLiteral("\r\n") + LinkLostText + QStringLiteral("\r\n")))
        << terminal().toStdString();
    EXPECT_EQ(terminal().count(LinkLostText), 1);
    EXPECT_TRUE(terminal().contains(QStringLiteral("PC gesCHKSum: ")));
}

TEST_P(LineTest, TextsOfAnEmptyFileAndOfTyFrames)
{
    ASSERT_TRUE(open(GetParam()));
    // A selection the user made in the terminal window stays: the texts go to the end.
    window->link.txtterm.clear();
    window->link.txtterm.append(QStringLiteral("Auswahl bleibt"));
    window->link.txtterm.setSelStart(0);
    window->link.txtterm.setSelLength(7);
    receiver().script.extraPadding = 1;
    EXPECT_EQ(run(MemberId::DelsaText, {}, 1), Outcome::Completed);
    EXPECT_TRUE(terminal().startsWith(QStringLiteral("Auswahl bleibt")));
    EXPECT_TRUE(terminal().contains(QStringLiteral("neues Format")));
    EXPECT_TRUE(terminal().endsWith(QStringLiteral("\r\nPC gesCHKSum: 00000000\r\n")));
    EXPECT_EQ(receiver().last()->lastFramePadding, 986);

    window->link.txtterm.clear();
    receiver().script.extraPadding = 0;
    EXPECT_EQ(run(MemberId::IepcoreTySlow, "abc", 1), Outcome::Completed);
    EXPECT_TRUE(terminal().contains(QStringLiteral("gesendet  ")));
    EXPECT_TRUE(terminal().contains(QStringLiteral("  warten fertig02  ")));
    EXPECT_TRUE(terminal().contains(QStringLiteral("\r\nPC gesCHKSum: 00573551\r\n")));
    EXPECT_EQ(receiver().last()->rebuilt, "abc");
}

TEST_P(LineTest, StaleTextMakesNoAnswer)
{
    // "OK" arrives while the frame's data goes out and "K" after its trailer: together they are no "OKK".
    ASSERT_TRUE(open(GetParam()));
    receiver().script.faults = {{1, Fault::Silence}};
    whenSent(500, [this] { controller().send("OK"); });
    whenSent(2 + 7 + 985 + 15, [this] { controller().send("K"); });
    const QByteArray file = textBytes(1500);
    EXPECT_EQ(run(MemberId::Orvik2Text, file, 1), Outcome::Completed);
    EXPECT_EQ(kovar::moduleState().transferErrors, 1) << "frame 1 timed out and went again";
    EXPECT_EQ(receiver().last()->rebuilt, file);
}

TEST_P(LineTest, ResumeFromTheReportedPosition)
{
    ASSERT_TRUE(open(GetParam()));
    const QByteArray file = textBytes(3000);
    receiver().script.resumePosition = 1971;
    EXPECT_EQ(run(MemberId::IepcoreResume, file, 1), Outcome::Completed);
    EXPECT_EQ(receiver().last()->rebuilt, file.mid(1970));
    EXPECT_TRUE(terminal().contains(QStringLiteral("00001971  \r\n\r\n")));
    EXPECT_FALSE(recorder().contains("EMPFB"));
    // The first frame's position counts from the start of the file.
    EXPECT_TRUE(recorder().contains(file.mid(1970, 985) + ESC + ESC + "0002955"));
}

TEST_P(LineTest, SpoiltLateAndCutAnswers)
{
    ASSERT_TRUE(open(GetParam()));
    // TY: a byte of frame 1 changed on the line; the running sum does not check out, "ERR", the frame again.
    receiver().script.faults = {{1, Fault::Spoil}};
    const QByteArray ty = randomBytes(2 * 8192 + 100, 3);
    EXPECT_EQ(run(MemberId::IepcoreTySlow, ty, 1), Outcome::Completed);
    EXPECT_EQ(receiver().last()->rebuilt, ty);
    EXPECT_EQ(receiver().last()->problems, QStringList({QStringLiteral("running sum")}));
    EXPECT_EQ(kovar::moduleState().transferErrors, 1);

    // Binary: the answer to frame 1 comes after the time-out, every answer in two pieces ("O", "KK"): the frame goes
    // again, the controller takes the repeat without storing it twice.
    receiver().script.faults = {{1, Fault::Late}};
    receiver().script.answerCut = sim::Cut::at({1});
    const QByteArray bin = randomBytes(1200, 5);
    EXPECT_EQ(run(MemberId::QuenBinary, bin, 1), Outcome::Completed);
    EXPECT_EQ(receiver().last()->rebuilt, bin);
    EXPECT_EQ(receiver().last()->repeatsTaken, 1);
    EXPECT_EQ(kovar::moduleState().transferErrors, 1);
}

INSTANTIATE_TEST_SUITE_P(BothLines, LineTest, ::testing::Values(Line::Pty, Line::Tcp),
                         [](const ::testing::TestParamInfo<Line>& info) { return lineName(info.param).toStdString(); });

} // namespace
