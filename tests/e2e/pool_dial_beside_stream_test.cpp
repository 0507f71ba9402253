// A dial through the operator's modem pool while a stream runs on COM1, on the running main window: "Wählen" on a
// telephone number with "Telnet über Voltaris Modem nutzen" ticked, then "Datei *.* > ed.test senden" of 20 MB to the
// controller on COM1 (no modem in between). The first pool modem never answers; the retry through the second one
// connects while the stream runs, and the TCP/IP mode comes on under it. The stream stays on COM1 to its end, and the
// dial string goes to the pool modem only once the stream has ended.
//
// COM1's controller reads nothing from the stream's start until the retry has connected and its dial has had its
// turn: the stream stalls on the full line, so the connect comes in the middle of it however fast or slow the machine
// is.
#include "support/FileChecks.h"
#include "support/DialSetUp.h"
#include "support/LinkedFrameFixture.h"

#include "transfer/TransferSupport.h"
#include "transfer/frmCancelSend.h"

#include "controller-sim/ModemPool.h"
#include "controller-sim/SilentPort.h"
#include "controller-sim/SimController.h"
#include "controller-sim/StreamReceiver.h"

#include "shared/ControllerOperationGate.h"
#include "shared/PhoneBook.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <iostream>

using kovar::Variant;
using kovartest::waitUntil;

namespace {

constexpr qsizetype kStreamSize = 20 * 1024 * 1024;
const QByteArray kNumber = "0 44 12";

class PoolDialBesideStreamTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        sim::chain(pty, {&controller});
        streams.idleMs = 300;
        pool = std::make_unique<sim::ModemPool>(QList<quint16>{0, 0});
        pool->modem(1).config().connectDelayMs = 20;
        poolSent.attach(pool->endpoint(1));
        qputenv("KOVAR_POOL_HOST", "127.0.0.1");
        // The first pool modem never answers a connect; the second is reached on the retry.
        qputenv("KOVAR_TCP23", QByteArray::number(silent.port()));
        qputenv("KOVAR_TCP24", QByteArray::number(pool->port(1)));
    }

    void TearDown() override
    {
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        LinkedFrameTest::TearDown();
        kovar::resetPhoneBook();
        for (const char* name : {"KOVAR_POOL_HOST", "KOVAR_TCP23", "KOVAR_TCP24"})
            qunsetenv(name);
    }

    // The window with COM1 open, the pool ticked and a phone book whose first row is a plant behind a telephone
    // number.
    frmtelefon& begin()
    {
        EXPECT_TRUE(startWithPortOpen());
        kovartest::dialSettings(0, true);
        EXPECT_TRUE(kovartest::storePhoneBookRows(home.path(), {{0, "Anlage Pool", kNumber, "über Voltaris"}}));
        modemInitDoneEarlier();
        frmtelefon& book = openPhoneBook();
        // The marker that opening the phone book wrote to COM1 is no part of the stream.
        streams.clear();
        return book;
    }

    QByteArray writeFile()
    {
        path = home.filePath(QStringLiteral("gross.txt"));
        return kovartest::writeLetterFile(path, kStreamSize);
    }

    sim::SimController controller;
    sim::StreamReceiver streams{controller};
    sim::SilentPort silent;
    std::unique_ptr<sim::ModemPool> pool;
    sim::Recorder poolSent;
    QString path;
};

TEST_F(PoolDialBesideStreamTest, TheStreamStaysOnCom1AndTheDialFollowsItsEnd)
{
    frmtelefon& book = begin();
    if (HasFatalFailure())
        return;
    frmTerminal& w = *window;
    ASSERT_TRUE(book.telnet->isChecked());
    const QByteArray content = writeFile();
    kovar::ControllerOperationGate& gate = kovar::ControllerOperationGate::instance();
    const kovar::ModuleState& ms = kovar::moduleState();

    // The order in which the two lines' bytes leave the terminal, and how many of them have arrived.
    bool streamEnded = false;
    bool dialSent = false;
    bool dialAfterTheStream = false;
    qint64 toCom1 = 0, atCom1 = 0, toPool = 0, atPool = 0;
    QObject guard;
    QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &guard, [&](const QByteArray& bytes) {
        toCom1 += bytes.size();
        if (bytes.endsWith("SD /TY/ 33\r"))
            streamEnded = true;
    });
    QObject::connect(&w.Winsock1, &platform::TcpSocket::sent, &guard, [&](const QByteArray& bytes) {
        toPool += bytes.size();
        if (bytes.endsWith("SD /TY/ 33\r"))
            streamEnded = true;
        if (bytes.contains("atd") && !dialSent) {
            dialSent = true;
            dialAfterTheStream = streamEnded;
        }
    });
    QObject::connect(&pty, &sim::Endpoint::received, &guard, [&](const QByteArray& bytes) { atCom1 += bytes.size(); });
    QObject::connect(&pool->endpoint(1), &sim::Endpoint::received, &guard,
                     [&](const QByteArray& bytes) { atPool += bytes.size(); });
    // What the stream was doing when the retry connected.
    bool streamOwnedTheLineAtConnect = false;
    qint32 positionAtConnect = -1;
    QObject::connect(&pool->endpoint(1), &sim::Endpoint::opened, &guard, [&] {
        positionAtConnect = ms.transferPosition;
        streamOwnedTheLineAtConnect = gate.busy() && !streamEnded;
    });
    int dialTurns = 0;
    QObject::connect(&book.Timer14, &platform::FormTimer::tick, &guard, [&] { ++dialTurns; });

    // COM1 stops reading once the stream's data runs, and reads on once the retry has connected and its dial has had
    // its turn. The serial recorder is emptied as the bytes come (the stream's receiver keeps them).
    bool paused = false;
    bool released = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
        serialSent.clear();
        if (!paused && gate.busy() && ms.transferPosition > 0) {
            paused = true;
            pty.setReadingPaused(true);
        }
        if (paused && !released && pool->endpoint(1).isOpen() && dialTurns > 0) {
            released = true;
            pty.setReadingPaused(false);
        }
    });
    poll.start(1);

    QTest::mouseClick(book.Picture1[0], Qt::LeftButton);
    ASSERT_EQ(ms.selectedEntryIndex, 0);
    book.Command1->click();
    EXPECT_EQ(w.Winsock1.remotePort(), 23);

    QElapsedTimer took;
    took.start();
    dialogs->expectFile(QStringLiteral("Datei senden"), path);
    // Asked once the remote modem's CONNECT has come.
    dialogs->expectMessage(QStringLiteral("Soll die Fernbedienung gestartet werden"), platform::MsgResult::No);
    w.mnusendtext_Click(1);
    const qint64 streamMs = took.elapsed();

    ASSERT_TRUE(released) << "the retry never connected while the stream ran";
    EXPECT_TRUE(streamOwnedTheLineAtConnect);
    EXPECT_LT(positionAtConnect, kStreamSize);
    // Everything the terminal sent has arrived: on COM1, and on the socket once the dial string is out.
    ASSERT_TRUE(waitUntil([&] { return atCom1 == toCom1; }, 60000)) << atCom1 << " of " << toCom1 << " bytes";
    ASSERT_TRUE(waitUntil([&] { return dialSent && atPool == toPool; }, 60000)) << w.link.txtterm.text().toStdString();
    // The remote modem's CONNECT, its Chr(17) and the question about remote operation (asked on a free line only).
    if (dialAfterTheStream && pool->modem(1).lastDialled() == kNumber) {
        EXPECT_TRUE(waitUntil([&] { return poolSent.bytes().count('\x11') == 2 && dialogs->pending() == 0; }, 30000))
            << w.link.txtterm.text().toStdString();
    }
    poll.stop();

    // COM1: the copy's command line, every byte of the file, its Ctrl-D and its end line, and nothing else.
    ASSERT_EQ(streams.streams().size(), 1);
    const sim::StreamReceiver::Stream& stream = *streams.last();
    EXPECT_EQ(stream.target, QByteArray("/ed/test"));
    EXPECT_EQ(stream.end, sim::StreamReceiver::End::CtrlD);
    EXPECT_TRUE(stream.data == content) << stream.data.size() << " of " << content.size() << " bytes stored";
    EXPECT_EQ(streams.lines().size(), 2);
    EXPECT_EQ(streams.lines().last().text, QByteArray("SD /TY/ 33"));
    EXPECT_EQ(sim::Recorder::readable(streams.strays().left(200)).toStdString(), "") << "nothing outside the stream";
    EXPECT_FALSE(w.link.txtterm.text().contains(kovar::transfer::LinkLostText));

    // The pool modem: the connect's Chr(17), the dial string and the answer to its CONNECT; none of the stream.
    EXPECT_EQ(sim::Recorder::readable(poolSent.bytes().left(200)).toStdString(),
              sim::Recorder::readable("\x11" "atd" + kNumber + "\r\x11").toStdString());
    EXPECT_EQ(pool->modem(1).lastDialled(), kNumber);
    EXPECT_TRUE(dialSent);
    EXPECT_TRUE(dialAfterTheStream) << "the dial string went out while the stream ran";
    std::cout << "[ stream ] " << kStreamSize << " bytes on COM1 in " << streamMs << " ms; the retry connected at "
              << positionAtConnect << "\n";
}

} // namespace
