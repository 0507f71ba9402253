// Raw streams against the simulated controller over a real pty and a real TCP connection: for every caller the
// stored bytes equal the file, and the line carries the commands, the data and the end of input in the order and
// with the pauses (in ticks) its procedure has.
#include "FakeTransferHost.h"

#include "transfer/RawStream.h"
#include "transfer/frmCancelSend.h"

#include "controller-sim/SimController.h"
#include "controller-sim/StreamReceiver.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "support/LinkedFrameFixture.h"

#include "platform/Paths.h"

#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kovar::transfer;
using Outcome = RawStream::Outcome;

namespace {

enum class Line { Pty, Tcp };

QString lineName(Line l)
{
    return l == Line::Pty ? QStringLiteral("Pty") : QStringLiteral("Tcp");
}

// Every byte but Ctrl-D (which ends the controller's input), Ctrl-A and CR among them.
QByteArray anyBytes(int n)
{
    QByteArray b;
    for (int i = 0; b.size() < n; ++i)
        if (i % 256 != 4)
            b.append(char(i % 256));
    return b;
}

// Text without control characters: a file sent without a command reaches the controller as keys.
QByteArray plainText(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char('a' + i % 26));
    return b;
}

// What a caller's procedure puts on the line: bytes, pauses of at least n ticks, and the file's data.
struct Wire {
    enum Kind { Bytes, Pause, Data };
    Kind kind;
    QByteArray bytes;
    int ticks = 0;
};
Wire b(const QByteArray& bytes) { return {Wire::Bytes, bytes}; }
Wire p(int ticks) { return {Wire::Pause, {}, ticks}; }
Wire data() { return {Wire::Data, {}}; }
const QByteArray A("\x01");
const QByteArray D("\x04");

// The host of the program, noting the caller's counter at every send.
class CountingHost : public LinkTransferHost {
public:
    using LinkTransferHost::LinkTransferHost;
    QString send(const QByteArray& bytes) override
    {
        counterAtSend << waitCounter().value();
        sends << bytes;
        return LinkTransferHost::send(bytes);
    }
    QList<int> counterAtSend;
    QList<QByteArray> sends;
};

class RawStreamLineTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        sim::chain(pty, {&ptyController});
        sim::chain(plant, {&plantController});
        for (sim::StreamReceiver* r : {&ptyStreams, &plantStreams}) {
            r->idleMs = 300;
            r->tickMs = tickMs();
        }
        qputenv("KOVAR_DRIVES", QFile::encodeName(home.filePath(QStringLiteral("drives"))));
        QDir(home.path()).mkpath(QStringLiteral("drives/c/pearl"));
    }

    void TearDown() override
    {
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        qunsetenv("KOVAR_DRIVES");
        LinkedFrameTest::TearDown();
    }

    bool open(Line line)
    {
        line_ = line;
        if (!startWithPortOpen())
            return false;
        const bool up = line == Line::Pty || connectSocket();
        // What the connect itself sent (Chr(8)) is no stray of a stream.
        streams().clear();
        return up;
    }

    sim::StreamReceiver& streams() { return line_ == Line::Pty ? ptyStreams : plantStreams; }
    sim::SimController& controller() { return line_ == Line::Pty ? ptyController : plantController; }
    sim::Recorder& recorder() { return line_ == Line::Pty ? serialSent : tcpSent; }

    double tickMs() const { return platform::FormTimer::scaled(100); }

    // The member's procedure over `content`, chosen in its dialog or placed as its fixed file.
    Outcome run(RawMemberId id, const QByteArray& content, int argument = 1, std::function<int()> checkminusx = {})
    {
        const RawMember& m = rawMember(id);
        QString path;
        if (m.fixedFile()) {
            path = m.fixedPath(argument);
            kovartest::writeSourceFile(platform::hostPath(path), content);
        } else {
            path = kovartest::writeSourceFile(home.filePath(QStringLiteral("quelle.bin")), content);
            dialogs->expectFile(m.dialogTitle, path);
        }
        const bool mainWindow = m.form == QLatin1String("frmTerminal");
        host = std::make_unique<CountingHost>(window->link, mainWindow ? window->waitTicks : panelTicks);
        RawStream stream(m, *host);
        if (checkminusx)
            stream.setCheckMinusX(std::move(checkminusx));
        if (m.saveAtOnce)
            stream.setSaveSettings([this] { window->saveeinst(); });
        // A stream that does not end is stopped: the test fails rather than hangs.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "the stream did not end";
            kovar::moduleState().transferStop = true;
        });
        watchdog.start(60000);
        return stream.run(argument);
    }

    // The line carries exactly `wire` (with `file` for the data), each pause at least its ticks long less two (the first
    // tick of a wait can come early, a byte can reach the far end late), and the controller has ended its last stream.
    void expectWire(const QList<Wire>& wire, const QByteArray& file)
    {
        QByteArray expected;
        QList<std::pair<qsizetype, int>> pauses; // offset of the byte after the pause, ticks
        for (const Wire& w : wire) {
            switch (w.kind) {
            case Wire::Bytes: expected += w.bytes; break;
            case Wire::Data: expected += file; break;
            case Wire::Pause: pauses.append({expected.size(), w.ticks}); break;
            }
        }
        ASSERT_TRUE(kovartest::waitUntil([&] { return recorder().size() >= expected.size() && !streams().active(); }))
            << sim::Recorder::readable(recorder().bytes()).toStdString();
        kovartest::waitUntil([] { return false; }, 50);
        EXPECT_EQ(recorder().bytes(), expected) << sim::Recorder::readable(recorder().bytes()).toStdString();
        if (recorder().bytes() != expected)
            return;
        for (const auto& [at, ticks] : pauses) {
            SCOPED_TRACE("pause of " + std::to_string(ticks) + " ticks before byte " + std::to_string(at));
            EXPECT_GE(recorder().gap(at - 1, at), (ticks - 2) * tickMs());
        }
    }

    // Ticks long enough for the echo to come well inside the line-feed wait on a busy machine.
    kovartest::ScopedTimeScale slower{0.05};
    sim::SimController ptyController;
    sim::SimController plantController;
    sim::StreamReceiver ptyStreams{ptyController};
    sim::StreamReceiver plantStreams{plantController};
    platform::FormTimer panelTimer{100, false};
    platform::WaitCounter panelTicks{&panelTimer};
    std::unique_ptr<CountingHost> host;
    Line line_ = Line::Pty;
};

// --- every member, over each line -------------------------------------------------------------------------------

struct Expected {
    RawMemberId id;
    QList<Wire> wire;
    QByteArray target; // where the controller keeps the stream; empty: the file arrives as keys
};

QList<Wire> loadWire(const QByteArray& command)
{
    return {b(A), p(10), b(command + "\r"), data()};
}

QList<Wire> flashWire(const QByteArray& command)
{
    return {b(A), p(10), b(command + "\r"), data(), b(D)};
}

QList<Wire> bankWire(const QByteArray& flload)
{
    return {b(A), p(10), b("SD /TY/ 0B\r"), p(10), b(A), p(10), b(flload + "\r"), p(20), data(), b(D), p(10),
            b("SD /TY/ 33\r")};
}

QList<Wire> copyWire(const QByteArray& command, int pauseAfterEcho)
{
    QList<Wire> w{b(A), p(10), b(command + "\r")};
    if (pauseAfterEcho > 0)
        w << p(pauseAfterEcho);
    w << data() << p(10) << b(D) << p(10) << b(A) << p(10) << b("SD /TY/ 33\r");
    return w;
}

const QList<Expected>& expectations()
{
    using Id = RawMemberId;
    static const QList<Expected> rows = {
        {Id::OrvikLoadProgram, loadWire("LOAD /TYB/"), "program"},
        {Id::OrvikLoadFixed, loadWire("LOAD /TYB/"), "program"},
        {Id::OrvikBank3, bankWire("flload BANK 3 OFFS 0 /TYB/"), "bank 3"},
        {Id::MainCopyEd, copyWire("SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /ed/test", 15), "/ed/test"},
        {Id::MainCopyDelsa, copyWire("SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /ed/test", 15), "/ed/test"},
        {Id::MainCopyOrvik, copyWire("SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /ed/test", 15), "/ed/test"},
        {Id::MainCopyFaron, copyWire("SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /ed/test", 15), "/ed/test"},
        {Id::MainCopyH0, copyWire("SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /h0/test", 15), "/h0/test"},
        {Id::MainLoad, {b(A), p(10), b("LOAD PRIO 1 /TYB/\r"), data(), p(10), b(D)}, "program"},
        {Id::MainSendOnly, {data(), b(A), p(10), b("SD /TY/ 33\r")}, {}},
        {Id::DelsaLoadProgram, loadWire("LOAD /TYB/"), "program"},
        {Id::Orvik2LoadProgram, loadWire("LOAD /TYB/"), "program"},
        {Id::QuenLoadProgram, loadWire("LOAD /TYB/"), "program"},
        {Id::IepcoreLoadProgram, loadWire("LOAD /TYB/"), "program"},
        {Id::Orvik2LoadFixed, loadWire("LOAD /TYB/"), "program"},
        {Id::QuenLoadP90p, loadWire("LOAD PRIO 5 AD 1FFF0 /TYB/"), "1FFF0"},
        {Id::DelsaFlashProgram, flashWire("rtflash -T 20140000 -R /TYB/"), "20140000"},
        {Id::DelsaFlashAccessory, flashWire("rtflash -T 203C0000 -R /TYB/"), "203C0000"},
        {Id::DelsaFlashSystem, flashWire("rtflash -T 20000000 -R /TYB/"), "20000000"},
        {Id::IepcoreFlashProgram, flashWire("rtflash -T 20240000 -R /TYB/"), "20240000"},
        {Id::IepcoreFlashAccessory, flashWire("rtflash -T 206C0000 -R /TYB/"), "206C0000"},
        {Id::IepcoreFlashSystem, flashWire("rtflash -T 20000000 -R /TYB/"), "20000000"},
        {Id::QuenFlashProgram, flashWire("rtflash -T 900000 -R /TYB/"), "900000"},
        {Id::QuenFlashAccessory, flashWire("rtflash -T 8A0000 -R /TYB/"), "8A0000"},
        {Id::QuenFlashDriver, flashWire("rtflash -T 880000 -R /TYB/"), "880000"},
        {Id::Orvik2Copy, copyWire("SD /TY/ 0B -- COPY PRIO 0 /TYB/ > /ed/test", 0), "/ed/test"},
        {Id::Orvik2Bank1, bankWire("flload BANK 1 OFFS 0 /TYB/"), "bank 1"},
    };
    return rows;
}

using MemberLine = std::tuple<int, Line>;

class RawMemberRowTest : public RawStreamLineTest, public ::testing::WithParamInterface<MemberLine> {};

TEST_P(RawMemberRowTest, StoredBytesEqualTheFileAndTheLineCarriesTheProcedure)
{
    const auto [row, line] = GetParam();
    const Expected& e = expectations().at(row);
    ASSERT_TRUE(open(line));
    const QByteArray file = e.target.isEmpty() ? plainText(700) : anyBytes(700);

    EXPECT_EQ(run(e.id, file), Outcome::Completed);
    expectWire(e.wire, file);
    if (e.target.isEmpty()) {
        EXPECT_EQ(streams().strays(), file);
    } else {
        EXPECT_EQ(streams().stored(e.target), file);
        EXPECT_TRUE(streams().strays().isEmpty()) << sim::Recorder::readable(streams().strays()).toStdString();
    }
    EXPECT_TRUE(kovar::moduleState().transferStop);
    EXPECT_EQ(kovar::moduleState().transferLength, file.size());
    EXPECT_FALSE(frmCancelSend::instance().isVisible());
    EXPECT_EQ(frmCancelSend::instance().Label1->text(), QStringLiteral("Übertragen der Datei - ") +
                                                            (rawMember(e.id).fixedFile() ? rawMember(e.id).fixedPath(1)
                                                                                         : home.filePath(QStringLiteral("quelle.bin"))));
}

QList<MemberLine> allRows()
{
    QList<MemberLine> rows;
    for (int i = 0; i < expectations().size(); ++i)
        for (Line l : {Line::Pty, Line::Tcp})
            rows.append({i, l});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(EveryStreamMember, RawMemberRowTest, ::testing::ValuesIn(allRows()),
                         [](const ::testing::TestParamInfo<MemberLine>& info) {
                             QString name = rawMember(expectations().at(std::get<0>(info.param)).id).name;
                             name += QString::number(std::get<0>(info.param)) + lineName(std::get<1>(info.param));
                             name.remove(QLatin1Char('.')).remove(QLatin1Char('_'));
                             return name.toStdString();
                         });

// --- stops, echoes and the box " (-X)", over each line ---------------------------------------------------------

class RawLineTest : public RawStreamLineTest, public ::testing::WithParamInterface<Line> {};

TEST_P(RawLineTest, AStoppedCopyEndsWithALoneCrAndACompleteOneWithout)
{
    ASSERT_TRUE(open(GetParam()));
    const QByteArray file = anyBytes(3000);
    const QByteArray command = "SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /ed/test\r";
    // "Abbrechen" once part of the data is on the line.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = QObject::connect(&recorder(), &sim::Recorder::recorded, [this, conn, &command] {
        if (recorder().size() >= 1 + command.size() + 500) {
            QObject::disconnect(*conn);
            frmCancelSend::instance().Command1_Click();
        }
    });
    EXPECT_EQ(run(RawMemberId::MainCopyEd, file), Outcome::Stopped);
    ASSERT_TRUE(kovartest::waitUntil([&] { return recorder().contains("SD /TY/ 33\r") && !streams().active(); }));
    const QByteArray sent = recorder().bytes();
    const qsizetype dataStart = 1 + command.size();
    const qsizetype end = sent.indexOf(QByteArray("\r") + D + A + "SD /TY/ 33\r", dataStart);
    ASSERT_GT(end, dataStart);
    const qsizetype sentData = end - dataStart;
    EXPECT_LT(sentData, file.size());
    EXPECT_EQ(sent.mid(dataStart, sentData), file.left(sentData));
    EXPECT_EQ(sent.size(), end + 1 + 1 + 1 + 11) << "nothing after the end sequence";
    EXPECT_FALSE(window->link.txtterm.text().contains(LinkLostText)) << "the user's stop is no lost link";
    // The lone CR goes into the file; CR, 1 s, Ctrl-D, 1 s, Ctrl-A, 1 s, the command.
    EXPECT_EQ(streams().stored("/ed/test"), file.left(sentData) + "\r");
    EXPECT_GE(recorder().gap(end, end + 1), 8 * tickMs());
    EXPECT_GE(recorder().gap(end + 1, end + 2), 8 * tickMs());
    EXPECT_GE(recorder().gap(end + 2, end + 3), 8 * tickMs());

    // Run to its end, the same copy sends no CR before Ctrl-D.
    recorder().clear();
    EXPECT_EQ(run(RawMemberId::MainCopyEd, file), Outcome::Completed);
    ASSERT_TRUE(kovartest::waitUntil([&] { return recorder().contains("SD /TY/ 33\r") && !streams().active(); }));
    EXPECT_TRUE(recorder().bytes().endsWith(file + D + A + "SD /TY/ 33\r"));
    EXPECT_EQ(streams().stored("/ed/test"), file);
}

// The line closed in the middle of the data (the serial port by its menu, the TCP connection by the controller's side):
// the stream ends as stopped, and the terminal window says, once and on a line of its own, that it is incomplete.
TEST_P(RawLineTest, ALineClosedMidStreamIsToldInTheTerminal)
{
    ASSERT_TRUE(open(GetParam()));
    window->link.txtterm.clear();
    window->link.txtterm.append(QStringLiteral("Regler>"));
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = QObject::connect(&recorder(), &sim::Recorder::recorded, [this, conn] {
        if (recorder().size() >= 1000) {
            QObject::disconnect(*conn);
            if (line_ == Line::Pty)
                window->mnuOpen_Click();
            else
                plant.dropSession();
        }
    });
    EXPECT_EQ(run(RawMemberId::MainCopyEd, anyBytes(20000)), Outcome::Stopped);
    const QString text = window->link.txtterm.text();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n") + LinkLostText + QStringLiteral("\r\n"))) << text.toStdString();
    EXPECT_EQ(text.count(LinkLostText), 1);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Regler>")));
}

TEST_P(RawLineTest, TheStreamStartsOnTheEchoOrAfterThirtyTicksTheBankAlwaysAfterTwenty)
{
    ASSERT_TRUE(open(GetParam()));
    const QByteArray file = anyBytes(50);
    for (const bool echo : {true, false}) {
        SCOPED_TRACE(echo ? "with echo" : "without echo");
        controller().setEcho(echo);

        recorder().clear();
        EXPECT_EQ(run(RawMemberId::DelsaFlashProgram, file), Outcome::Completed);
        ASSERT_TRUE(kovartest::waitUntil([&] { return !streams().active(); }));
        // The data is the third send; the counter shows whether the wait ran out.
        ASSERT_GE(host->sends.size(), 3);
        EXPECT_EQ(host->sends[2], file);
        if (echo) {
            EXPECT_GT(host->counterAtSend[2], 0) << "the line feed ended the wait";
        } else {
            EXPECT_EQ(host->counterAtSend[2], 0);
            const qsizetype at = recorder().indexOf(file);
            ASSERT_GT(at, 0);
            EXPECT_GE(recorder().gap(at - 1, at), 27 * tickMs());
        }

        recorder().clear();
        EXPECT_EQ(run(RawMemberId::OrvikBank3, file), Outcome::Completed);
        ASSERT_TRUE(kovartest::waitUntil([&] { return !streams().active() && recorder().contains("SD /TY/ 33\r"); }));
        const qsizetype at = recorder().indexOf(file);
        ASSERT_GT(at, 0);
        EXPECT_EQ(host->counterAtSend[host->sends.indexOf(file)], 0) << "the echo does not shorten the bank's wait";
        EXPECT_GE(recorder().gap(at - 1, at), 18 * tickMs());
        EXPECT_EQ(streams().stored("bank 3"), file);
    }
}

TEST_P(RawLineTest, CheckMinusXOnTheDelsaPanel)
{
    ASSERT_TRUE(open(GetParam()));
    const struct {
        int box;
        QByteArray command;
    } cases[] = {
        {1, "rtflash -X -T 20140000 -R /TYB/"},
        {0, "rtflash -T 20140000 -R /TYB/"},
        {2, "rtflash -T 20140000 -R /TYB/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        EXPECT_EQ(run(RawMemberId::DelsaFlashProgram, "bild", 0, [&c] { return c.box; }), Outcome::Completed);
        ASSERT_TRUE(kovartest::waitUntil([&] { return !streams().active() && streams().last(); }));
        EXPECT_EQ(streams().last()->command, c.command);
        EXPECT_EQ(streams().stored("20140000"), QByteArray("bild"));
    }
}

INSTANTIATE_TEST_SUITE_P(StreamLines, RawLineTest, ::testing::Values(Line::Pty, Line::Tcp),
                         [](const ::testing::TestParamInfo<Line>& info) { return lineName(info.param).toStdString(); });

} // namespace
