// "Wählen" on a plant over TCP/IP while a stream ("Datei *.* > ed.test senden") runs, on the running main window: a
// dial ends only the connection it replaces. With the stream on COM1 the TCP/IP dial would have to end an operation on
// the other line: it is refused with the busy text, and COM1's controller gets the whole file, its Ctrl-D and its end
// line. With the stream on the socket the dial replaces that connection: the stream ends, says so, and the dial
// reaches the plant after it.
//
// The line that carries the stream reads nothing from the stream's start until the dial has been chosen: the stream
// stalls on the full line, so the dial comes in the middle of it however fast or slow the machine is.
#include "support/FileChecks.h"
#include "support/DialSetUp.h"
#include "support/LinkedFrameFixture.h"

#include "transfer/TransferSupport.h"
#include "transfer/frmCancelSend.h"

#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/SimController.h"
#include "controller-sim/StreamReceiver.h"

#include "shared/ControllerOperationGate.h"
#include "shared/PhoneBook.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using kovar::Variant;
using kovartest::waitUntil;

namespace {

constexpr qsizetype kStreamSize = 20 * 1024 * 1024;

class DialBesideStreamTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        kovar::resetPhoneBook();
        qputenv("KOVAR_TCP1100", QByteArray::number(plant.port()));
    }

    void TearDown() override
    {
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        LinkedFrameTest::TearDown();
        kovar::resetPhoneBook();
        qunsetenv("KOVAR_TCP1100");
    }

    // The window with COM1 open and the phone book shown, its first row a plant on TCP/IP.
    frmtelefon& begin()
    {
        EXPECT_TRUE(startWithPortOpen());
        kovartest::dialSettings(0, false);
        kovar::settings().network.autoLogin = Variant::fromBoolean(false);
        EXPECT_TRUE(kovartest::storePhoneBookRows(home.path(), {{0, "Anlage Netz", "127.0.0.1", "port 1100"}}));
        modemInitDoneEarlier();
        frmtelefon& book = openPhoneBook();
        book.Timer99.setEnabled(false);
        return book;
    }

    // Sends the file by "Datei *.* > ed.test senden"; "Wählen" on the first row is pressed once the stream has
    // filled its line, whose far end reads on (`readingPaused` false) once the dial has been chosen. `dialogs`
    // expects what follows the file dialog.
    void streamAndDial(const std::function<void(bool)>& readingPaused, frmtelefon& book,
                       const std::function<void()>& thenExpect)
    {
        frmTerminal& w = *window;
        path = home.filePath(QStringLiteral("gross.txt"));
        content = kovartest::writeLetterFile(path, kStreamSize);
        readingPaused(true);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &w, [&] {
            if (dialled || !kovar::ControllerOperationGate::instance().busy()
                || kovar::moduleState().transferPosition == 0)
                return;
            dialled = true;
            poll.stop();
            QTest::mouseClick(book.Picture1[0], Qt::LeftButton);
            book.Command1->click();
            readingPaused(false);
        });
        poll.start(1);
        dialogs->expectFile(QStringLiteral("Datei senden"), path);
        thenExpect();
        w.mnusendtext_Click(1);
        poll.stop();
    }

    QString path;
    QByteArray content;
    bool dialled = false;
};

TEST_F(DialBesideStreamTest, AStreamOnCom1RunsWholeAndTheTcpDialIsRefused)
{
    sim::SimController controller;
    sim::StreamReceiver streams{controller};
    streams.idleMs = 300;
    sim::chain(pty, {&controller});
    frmtelefon& book = begin();
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    streams.clear();

    streamAndDial([this](bool paused) { pty.setReadingPaused(paused); }, book, [this] {
        dialogs->expectMessage(kovar::ControllerOperationGate::BusyText, platform::MsgResult::OK);
    });
    ASSERT_TRUE(dialled) << "the stream never stalled";
    ASSERT_TRUE(waitUntil([&] { return !streams.active() && streams.lines().size() == 2; }, 60000));

    EXPECT_EQ(dialogs->pending(), 0) << "the busy text";
    ASSERT_EQ(streams.streams().size(), 1);
    const sim::StreamReceiver::Stream& stream = *streams.last();
    EXPECT_EQ(stream.target, QByteArray("/ed/test"));
    EXPECT_EQ(stream.end, sim::StreamReceiver::End::CtrlD);
    EXPECT_TRUE(stream.data == content) << stream.data.size() << " of " << content.size() << " bytes stored";
    EXPECT_EQ(streams.lines().last().text, QByteArray("SD /TY/ 33"));
    EXPECT_FALSE(w.link.txtterm.text().contains(kovar::transfer::LinkLostText));
    // Nothing of the dial: no connect, no "angewählt", nothing waiting in the phone book.
    EXPECT_EQ(plant.sessions(), 0);
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Closed));
    EXPECT_NE(w.panelText(QStringLiteral("projekt")), QStringLiteral("angewählt: Anlage Netz"));
    EXPECT_FALSE(book.dialWaiting());
}

TEST_F(DialBesideStreamTest, AStreamOnTheSocketEndsAndTheTcpDialFollowsIt)
{
    sim::SimController controller;
    sim::ControllerAnswers answers{controller, {}};
    sim::StreamReceiver streams{controller};
    streams.idleMs = 300;
    sim::chain(plant, {&controller});
    frmtelefon& book = begin();
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    ASSERT_TRUE(connectSocket());
    streams.clear();

    streamAndDial([this](bool paused) { plant.setReadingPaused(paused); }, book, [this] {
        // The new connection asks about remote operation.
        dialogs->expectMessage(QStringLiteral("Soll die Fernbedienung gestartet werden"), platform::MsgResult::No);
    });
    ASSERT_TRUE(dialled) << "the stream never stalled";
    ASSERT_TRUE(waitUntil([&] { return plant.sessions() == 2 && dialogs->pending() == 0; }, 60000))
        << w.link.txtterm.text().toStdString();

    EXPECT_TRUE(w.link.txtterm.text().contains(kovar::transfer::LinkLostText)) << "the stream says it is incomplete";
    ASSERT_EQ(streams.streams().size(), 1);
    EXPECT_NE(streams.last()->end, sim::StreamReceiver::End::CtrlD);
    EXPECT_LT(streams.last()->data.size(), content.size());
    EXPECT_TRUE(streams.lines().size() < 2 || streams.lines().last().text != QByteArray("SD /TY/ 33"))
        << "no end line of the stream";
    EXPECT_TRUE(w.link.txtterm.text().contains(QStringLiteral("Verbindungsversuch mit: 127.0.0.1")));
    EXPECT_EQ(w.Winsock1.state(), int(platform::TcpSocket::Connected));
    EXPECT_EQ(kovar::moduleState().projectName, QStringLiteral("Anlage Netz"));
}

} // namespace
