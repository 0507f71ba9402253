// Every operation that owns the line gives it back however it ends, on the running main window against the simulated
// controller: a raw stream, a BATRAM dump, a device menu's command line and the modem search with its box, each ended
// by its own end, by the user (cancel, the key "e", the box), by its watchdog, and by its connection ending (the
// user's hang-up, the serial port closed, the socket closed, the serial device gone, the plant closing the socket).
// Afterwards nothing of theirs holds the line: the
// visualisation's "v" and a remote-operation start go out, and a download or a collection run would take the line.
// (The download's and the run's own endings are tested with their windows.)
#include "ControllerLineFixture.h"

#include "archive/DownloadSession.h"
#include "phonebook/CollectionScheduler.h"
#include "shared/ControllerOperationGate.h"
#include "transfer/frmCancelSend.h"

#include "controller-sim/BatramDumpSource.h"
#include "controller-sim/HayesModem.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using kovartest::ControllerLineTest;
using kovartest::Line;
using kovartest::waitUntil;

namespace {

kovar::ControllerOperationGate& gate()
{
    return kovar::ControllerOperationGate::instance();
}

enum class Owner { Stream, Dump, CommandLine, ModemSearch };
enum class Ending { Own, User, Watchdog, HangUp, PortClosed, SocketClosed, PortLost, PeerClosed };

struct Row {
    Owner owner;
    Ending ending;
    Line line = Line::Serial;
    std::string name;

    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

class LineOwnerEndingTest : public ControllerLineTest, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override
    {
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        ControllerLineTest::TearDown();
    }

    // Starts the owner; the ending runs from the event loop once the owner is under way (most owners run inside
    // their handler, with events running in their waits).
    void run(const Row& row)
    {
        sim::ControllerAnswers::Config config;
        config.batram.image = QByteArray(300, 'x');
        config.batram.silentAfterHeader = row.ending != Ending::Own;
        if (row.owner == Owner::ModemSearch) {
            // The search looks for a modem's "OK".
            modem = std::make_unique<sim::HayesModem>();
            sim::chain(pty, {modem.get(), &controller});
            answers = std::make_unique<sim::ControllerAnswers>(controller, config);
            ASSERT_TRUE(startWithPortOpen());
        } else if (row.ending == Ending::PortLost) {
            // A device of its own on COM1, which goes away under the open port.
            farEnd = std::make_unique<sim::SimPty>();
            mapPort(1, farEnd->slavePath());
            sim::chain(*farEnd, {&controller});
            answers = std::make_unique<sim::ControllerAnswers>(controller, config);
            ASSERT_TRUE(startWithPortOpen());
        } else {
            startOn(row.line, config);
        }
        frmTerminal& w = *window;
        w.setDevicePanelOpener([](const QString&) {});
        const auto endOnce = [this, row] {
            if (ended || !underWay(row.owner))
                return;
            ended = true;
            end(row);
        };
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, endOnce);
        poll.start(1);
        // The command line's pause is short: its ending comes right behind its Ctrl-A, inside the pause.
        const auto queue = [endOnce, &w](const QByteArray& bytes) {
            if (bytes == "\x01")
                QMetaObject::invokeMethod(&w, endOnce, Qt::QueuedConnection);
        };
        QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &w, queue);
        QObject::connect(&w.Winsock1, &platform::TcpSocket::sent, &w, queue);
        start(row.owner);
        ASSERT_TRUE(waitUntil([&] { return ended || row.ending == Ending::Own; }));
        ASSERT_TRUE(waitUntil([&] { return w.link.lineFree(); }, 30000)) << "held by " << gate().holder().toStdString();
        poll.stop();
        // A hang-up that waited for the owner has its turn now; a closed line is opened again for the checks.
        ASSERT_TRUE(waitUntil([&] { return w.modemDialogue() == frmTerminal::ModemDialogue::None; }));
        if (row.ending == Ending::PortClosed && !w.MSComm1.portOpen())
            w.mnuOpen_Click();
        if (row.ending == Ending::PortLost) {
            ASSERT_FALSE(w.MSComm1.portOpen());
            sim::chain(pty, {&controller});
            mapPort(1, pty.slavePath());
            w.mnuOpen_Click();
        }
        // What the plant left of the socket is closed as the user would; the serial line takes over.
        if (row.ending == Ending::PeerClosed)
            w.tbrButton(QStringLiteral("HangUpPhone"))->trigger();
        if (row.line == Line::Tcp && row.ending != Ending::SocketClosed && row.ending != Ending::PeerClosed) {
            EXPECT_EQ(w.Winsock1.state(), platform::TcpSocket::Connected);
        }
    }

    void start(Owner owner)
    {
        frmTerminal& w = *window;
        switch (owner) {
        case Owner::Stream: {
            const QString path = home.filePath(QStringLiteral("gross.txt"));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(400000, 'x')) == 400000);
            f.close();
            dialogs->expectFile(QStringLiteral("Datei senden"), path);
            w.mnusendonly_Click();
            return;
        }
        case Owner::Dump:
            target = home.filePath(QStringLiteral("sicherung.par"));
            dialogs->expectFile(QStringLiteral("Gepufferte Parameter-Datei erstellen"), target);
            w.savebatdelsa2_Click(2);
            return;
        case Owner::CommandLine:
            w.mnuquen_Click();
            return;
        case Owner::ModemSearch:
            dialogs->expectMessage(QStringLiteral("Modem gefunden, soll dieser Anschluß genutzt werden?"),
                                   platform::MsgResult::Yes);
            w.modsearch_Click();
            return;
        }
    }

    bool underWay(Owner owner) const
    {
        const kovar::ModuleState& ms = kovar::moduleState();
        switch (owner) {
        case Owner::Stream:
            return gate().busy() && ms.transferPosition > 20000;
        case Owner::Dump:
            return window->batramDump.batramHeaderSeen && ms.batramDumpActive;
        case Owner::CommandLine:
            return gate().holder() == QStringLiteral("frmTerminal.mnuquen_Click");
        case Owner::ModemSearch:
            return gate().busy();
        }
        return false;
    }

    void end(const Row& row)
    {
        frmTerminal& w = *window;
        switch (row.ending) {
        case Ending::Own:
        case Ending::Watchdog:
            // It ends by itself: the stream's last byte, the dump's end mark or its silence, the command line's end.
            return;
        case Ending::User:
            if (row.owner == Owner::Stream)
                frmCancelSend::existing()->Command1->click();
            if (row.owner == Owner::Dump)
                QTest::keyClick(w.txtterm, Qt::Key_E, Qt::NoModifier);
            return;
        case Ending::HangUp:
            w.mnuHangUp->trigger();
            return;
        case Ending::PortClosed:
            w.mnuOpen_Click();
            return;
        case Ending::SocketClosed:
            // The toolbar's hang-up closes a direct TCP/IP link.
            w.tbrButton(QStringLiteral("HangUpPhone"))->trigger();
            return;
        case Ending::PortLost:
            farEnd.reset();
            return;
        case Ending::PeerClosed:
            plant.dropSession();
            return;
        }
    }

    // What the terminal sends of its own accord goes out again.
    void expectTheLineGivenBack()
    {
        frmTerminal& w = *window;
        EXPECT_TRUE(w.link.lineFree()) << "held by " << gate().holder().toStdString();
        EXPECT_FALSE(gate().connectionBound(kovar::LinkLine::Serial) || gate().connectionBound(kovar::LinkLine::Tcp));
        // After the socket closed the serial line is the one in use.
        sim::Recorder& line = w.link.linkInUse() == kovar::LinkInUse::Tcp ? tcpSent : serialSent;
        const qsizetype requests = line.bytes().count('v');
        w.link.fields.visLinkActive = true;
        w.visualisation.txttoterm_Change("neuanf");
        EXPECT_TRUE(waitUntil([&] { return line.bytes().count('v') > requests; })) << "the visualisation's request";
        w.link.fields.visLinkActive = false;
        w.startTimer4(kovar::selectedLine());
        EXPECT_TRUE(w.Timer4.enabled()) << "a remote-operation start";
        w.Timer4.setEnabled(false);
        for (const QString& holder : {kovar::DownloadSession::kHolder, kovar::CollectionScheduler::kHolder}) {
            kovar::ControllerOperationGate::Hold next = gate().tryAcquire(holder);
            EXPECT_TRUE(next.held()) << holder.toStdString();
        }
    }

    QString target;
    std::unique_ptr<sim::HayesModem> modem;
    std::unique_ptr<sim::SimPty> farEnd;
    bool ended = false;
};

TEST_P(LineOwnerEndingTest, TheLineIsGivenBack)
{
    const Row& row = GetParam();
    run(row);
    if (HasFatalFailure())
        return;
    if (row.owner == Owner::Dump && row.ending != Ending::Own) {
        EXPECT_TRUE(window->link.txtterm.text().contains(QStringLiteral("BATRAM-Sicherung abgebrochen")));
        EXPECT_FALSE(QFile::exists(target)) << "no backup from a broken-off dump";
        if (row.ending != Ending::Watchdog) {
            EXPECT_LT(window->batramDump.silentSeconds(), kovar::BatramDumpReception::kSilenceSeconds)
                << "ended at once, not by the silence that followed";
        }
    }
    if (row.owner == Owner::Stream && row.ending != Ending::Own && row.ending != Ending::User) {
        EXPECT_TRUE(terminalText().contains(QStringLiteral("Übertragung unvollständig: Verbindung unterbrochen")));
    }
    expectTheLineGivenBack();
    // By now everything sent before the visualisation's request has arrived.
    if (row.owner == Owner::CommandLine) {
        const bool sentCommand = serialSent.contains("ZUB\r") || tcpSent.contains("ZUB\r");
        EXPECT_EQ(sentCommand, row.ending == Ending::Own) << "the command line goes only on its own connection";
    }
}

Row row(Owner owner, Ending ending, const char* name, Line line = Line::Serial)
{
    return Row{owner, ending, line, name};
}

INSTANTIATE_TEST_SUITE_P(
    Owners, LineOwnerEndingTest,
    ::testing::Values(row(Owner::Stream, Ending::Own, "StreamToItsEnd"),
                      row(Owner::Stream, Ending::User, "StreamAbbrechen"),
                      row(Owner::Stream, Ending::HangUp, "StreamHangUp"),
                      row(Owner::Stream, Ending::PortClosed, "StreamPortClosed"),
                      row(Owner::Stream, Ending::SocketClosed, "StreamSocketClosed", Line::Tcp),
                      row(Owner::Stream, Ending::PortLost, "StreamPortLost"),
                      row(Owner::Stream, Ending::PeerClosed, "StreamPeerClosed", Line::Tcp),
                      row(Owner::Dump, Ending::Own, "DumpToItsEndMark"),
                      row(Owner::Dump, Ending::User, "DumpKeyE"),
                      row(Owner::Dump, Ending::Watchdog, "DumpSilence"),
                      row(Owner::Dump, Ending::HangUp, "DumpHangUp"),
                      row(Owner::Dump, Ending::PortClosed, "DumpPortClosed"),
                      row(Owner::Dump, Ending::PortLost, "DumpPortLost"),
                      row(Owner::CommandLine, Ending::Own, "CommandLineToItsEnd"),
                      row(Owner::CommandLine, Ending::HangUp, "CommandLineHangUp"),
                      row(Owner::CommandLine, Ending::SocketClosed, "CommandLineSocketClosed", Line::Tcp),
                      row(Owner::ModemSearch, Ending::User, "ModemSearchBoxAnswered")),
    [](const auto& info) { return info.param.name; });

} // namespace
