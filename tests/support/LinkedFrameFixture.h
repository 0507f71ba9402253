#pragma once

#include "support/FrameFixture.h"
#include "support/RecordingDialogs.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/Recorder.h"
#include "controller-sim/SimPty.h"
#include "controller-sim/SimTcpEndpoint.h"

#include "platform/Clock.h"

#include "shared/LinkLine.h"

#include <QFile>

namespace kovartest {

// A main window on simulated lines: serial port 1 is a simulator pty, and the socket can be connected to a simulated
// plant on 127.0.0.1. Everything the terminal sends on either line is recorded with the time the window sent it and
// the time it arrived.
class LinkedFrameTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        fileDialogs = installRecordingDialogs(dialogs);
        mapPort(1, pty.slavePath());
        serialSent.attach(pty);
        tcpSent.attach(plant);
    }

    void windowStarted(frmTerminal& w) override
    {
        QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &serialSent, &sim::Recorder::sending);
        QObject::connect(&w.Winsock1, &platform::TcpSocket::sent, &tcpSent, &sim::Recorder::sending);
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        platform::Clock::reset();
    }

    // Starts the window and waits until its start-up opened the serial port.
    bool startWithPortOpen()
    {
        frmTerminal& w = start();
        return waitUntil([&] { return !w.Timer26.enabled(); }) && w.MSComm1.portOpen();
    }

    // A connection made by a test comes without a dial from the phone book. In a real run the phone book's first
    // load, and the modem initialisation that load starts, came long before; marked as done, so that the connect's
    // hidden load of the phone book (it reads the telnet box) does not start an initialisation now.
    static void modemInitDoneEarlier() { frmtelefon::instance().modemInitStarted = true; }

    // Shows the phone book (loading it when it is not loaded) with its own timer off; it stays open until a dial closes
    // it.
    static frmtelefon& showPhoneBook()
    {
        frmtelefon& book = frmtelefon::instance().loadToShow();
        book.form()->show();
        book.Timer99.setEnabled(false);
        return book;
    }

    // Shows the phone book; its first load's modem initialisation is awaited, and what it sent and wrote forgotten.
    frmtelefon& openPhoneBook()
    {
        frmtelefon& book = frmtelefon::instance().loadToShow();
        book.form()->show();
        EXPECT_TRUE(waitUntil([&] { return !window->Timer6.enabled(); }));
        sentOnSerial();
        window->link.txtterm.clear();
        return book;
    }

    // Connects the socket directly to the simulated plant, which switches the TCP/IP mode on. What the connect itself
    // sends and writes (Chr(8), "Verbindung hergestellt") is awaited and then forgotten, so that a test sees only what
    // follows it.
    bool connectSocket()
    {
        modemInitDoneEarlier();
        // A Chr(8) or text of an earlier connection must not count for this one.
        tcpSent.clear();
        window->link.txtterm.clear();
        window->Winsock1.connectTo(QStringLiteral("127.0.0.1"), plant.port());
        const bool up = waitUntil([&] {
            return window->Winsock1.state() == platform::TcpSocket::Connected && plant.isOpen()
                && tcpSent.contains("\b") && window->link.txtterm.text().contains(QStringLiteral("hergestellt"));
        });
        tcpSent.clear();
        window->link.txtterm.clear();
        kovar::moduleState().tcpMode = up;
        return up;
    }

    // What the terminal sent on a line since the last call: a marker is written straight to that line and awaited, so
    // that everything sent before it has arrived.
    QByteArray sentOnSerial() { return untilMarker(serialSent, [this] { window->MSComm1.output("#"); }); }
    QByteArray sentOnTcp() { return untilMarker(tcpSent, [this] { window->Winsock1.sendData("#"); }); }

    // The received bytes the receive chain has handled since the test window was switched on (testwindow_Click): one
    // line each in the test window, where the sent bytes' lines begin with blanks.
    qsizetype receivedBytesHandled() const
    {
        qsizetype n = 0;
        for (const QString& line : window->link.txttest10.text().split(QStringLiteral("\r\n")))
            if (!line.isEmpty() && !line.startsWith(QLatin1Char(' ')))
                ++n;
        return n;
    }

    // Sends `bytes` from the far end of a line (COM1's pty, the plant's socket) and waits until the terminal has
    // handled every byte of them; the test window must be on.
    void bring(kovar::LinkLine line, const QByteArray& bytes)
    {
        const qsizetype before = receivedBytesHandled();
        (line == kovar::LinkLine::Serial ? static_cast<sim::Endpoint&>(pty) : plant).send(bytes);
        ASSERT_TRUE(waitUntil([&] { return receivedBytesHandled() >= before + bytes.size(); }))
            << sim::Recorder::readable(bytes).toStdString();
    }

    QString logPath(const QString& name = QStringLiteral("terminal.log")) const { return home.filePath(name); }
    QByteArray logBytes(const QString& name = QStringLiteral("terminal.log")) const
    {
        QFile f(logPath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Opens the LOG file through the toolbar and the file dialog.
    void openLog(const QString& name = QStringLiteral("terminal.log"))
    {
        dialogs->expectFile(QStringLiteral("LOG-Datei öffnen"), logPath(name));
        window->tbrButton(QStringLiteral("OpenLogFile"))->trigger();
    }

    RecordingDialogs* fileDialogs = nullptr;
    sim::SimPty pty;
    sim::SimTcpEndpoint plant;
    sim::Recorder serialSent;
    sim::Recorder tcpSent;

private:
    QByteArray untilMarker(sim::Recorder& recorder, const std::function<void()>& sendMarker)
    {
        sendMarker();
        EXPECT_TRUE(waitUntil([&] { return recorder.contains("#"); })) << "the marker never arrived";
        const QByteArray sent = recorder.bytes();
        recorder.clear();
        return sent.left(sent.indexOf('#'));
    }
};

} // namespace kovartest
