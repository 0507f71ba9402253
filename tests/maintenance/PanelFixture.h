#pragma once

#include "support/LinkedFrameFixture.h"

#include "maintenance/MaintenancePanel.h"
#include "maintenance/MaintenancePanels.h"

#include "transfer/frmCancelSend.h"

#include "controller-sim/MaintenanceReceiver.h"
#include "controller-sim/PlantLogin.h"
#include "controller-sim/SimController.h"
#include "controller-sim/StreamReceiver.h"
#include "controller-sim/TransferReceiver.h"

#include "shared/ControllerOperationGate.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>

namespace kovartest {

// Ticks of form timers, counted as they come; every byte a line's recorder takes is noted with the count when the
// terminal sent it, so that pauses are measured in the ticks that made them, whatever the load on the machine. A
// byte sent inside the tick handler of a counted timer counts that tick (count() a timer after its handler is
// connected). A byte the recorder was not told about counts at its arrival.
class TickClock : public QObject {
public:
    void count(platform::FormTimer& timer)
    {
        timers_.append(&timer);
        connect(&timer, &platform::FormTimer::tick, this, [this] { ++ticks_; });
    }
    void watch(sim::Recorder& recorder)
    {
        recorder.setSendMark([this] { return now(); });
        connect(&recorder, &sim::Recorder::recorded, this, [this, r = &recorder](const QByteArray& bytes) {
            QList<int>& at = arrivals_[r];
            for (qsizetype i = 0; i < bytes.size(); ++i)
                at.append(ticks_);
        });
    }
    int ticks() const { return ticks_; }
    // The count when byte `index` of what `recorder` took was sent.
    int tickAt(const sim::Recorder& recorder, qsizetype index) const
    {
        if (index >= 0 && recorder.sentMarkOf(index) >= 0)
            return recorder.sentMarkOf(index);
        return arrivals_.value(&recorder).value(index, -1);
    }
    // The count at the last byte of the first `pattern` at or after `from`; -1 when it is not there.
    int tickOf(const sim::Recorder& recorder, const QByteArray& pattern, qsizetype from = 0) const
    {
        const qsizetype at = recorder.indexOf(pattern, from);
        return at < 0 ? -1 : tickAt(recorder, at + pattern.size() - 1);
    }
    // Forgets what the recorder took and the count: both start again at 0.
    void restart(sim::Recorder& recorder)
    {
        recorder.clear();
        arrivals_[&recorder].clear();
        ticks_ = 0;
    }

private:
    // The count now, with the tick whose handler is running.
    int now() const
    {
        int n = ticks_;
        for (const QPointer<platform::FormTimer>& timer : timers_)
            if (timer && timer->inHandler())
                ++n;
        return n;
    }

    int ticks_ = 0;
    QList<QPointer<platform::FormTimer>> timers_;
    QHash<const sim::Recorder*, QList<int>> arrivals_;
};

// The main window on simulated lines with the maintenance panels installed: the controller sits right on the serial
// line's pty and on the plant's port (behind a login when asked for), and takes files, streams and the maintenance
// commands as a controller does.
class PanelTest : public LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        sim::chain(pty, {&ptyController});
        ptyStreams.idleMs = 300;
        plantStreams.idleMs = 300;
        qputenv("KOVAR_DRIVES", QFile::encodeName(home.filePath(QStringLiteral("drives"))));
        clock.watch(serialSent);
        clock.watch(tcpSent);
    }

    void TearDown() override
    {
        kovar::maintenance::destroyPanels();
        if (frmCancelSend* form = frmCancelSend::existing())
            form->hide();
        qunsetenv("KOVAR_DRIVES");
        LinkedFrameTest::TearDown();
        EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy()) << "the gate is free at the end";
    }

    // The window with its serial port open on the pty.
    frmTerminal& startSerial()
    {
        EXPECT_TRUE(startWithPortOpen());
        return *window;
    }

    // The window with its port open and its socket on the plant; with a login, the test logs in by hand first.
    frmTerminal& startTcp(bool login = false)
    {
        if (login) {
            sim::chain(plant, {&plantLogin, &plantController});
        } else {
            sim::chain(plant, {&plantController});
        }
        EXPECT_TRUE(startWithPortOpen());
        if (!login) {
            EXPECT_TRUE(connectSocket());
            return *window;
        }
        modemInitDoneEarlier();
        window->Winsock1.connectTo(QStringLiteral("127.0.0.1"), plant.port());
        EXPECT_TRUE(waitUntil([&] { return plantLogin.state() == sim::PlantLogin::State::AwaitUser; }));
        window->Winsock1.sendData(plantLogin.config().user + '\r');
        EXPECT_TRUE(waitUntil([&] { return plantLogin.state() == sim::PlantLogin::State::AwaitPassword; }));
        window->Winsock1.sendData(plantLogin.config().password + '\r');
        EXPECT_TRUE(waitUntil([&] { return plantLogin.state() == sim::PlantLogin::State::LoggedIn; }));
        EXPECT_TRUE(waitUntil([&] { return kovar::moduleState().tcpMode; }));
        EXPECT_TRUE(waitUntil([&] { return window->link.txtterm.text().contains(QStringLiteral("hergestellt")); }));
        tcpSent.clear();
        return *window;
    }

    // Opens the panel as the device menu does (no command line) and waits for its ticker's first tick.
    kovar::maintenance::MaintenancePanel& panel(const QString& name)
    {
        kovar::maintenance::openPanel(name);
        kovar::maintenance::MaintenancePanel* p = kovar::maintenance::loadedPanel(name);
        EXPECT_NE(p, nullptr) << name.toStdString();
        EXPECT_TRUE(waitUntil([&] { return !p->Timer5.enabled(); })) << "the first tick stops the ticker";
        return *p;
    }

    static QAbstractButton* control(kovar::maintenance::MaintenancePanel& p, const char* name)
    {
        QAbstractButton* b = p.control(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }

    // A file in the program folder.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A piece of what the terminal sends, with the ticks before it, counted from the end of the piece before.
    struct Piece {
        QByteArray bytes;
        int ticksBefore;
    };
    // The serial line begins with `pieces`, each after its pause (a tick either way: a byte may land in the next
    // tick); the ticks are those `clock` counts since its restart. Returns the pieces as one.
    QByteArray expectSerialStart(const QList<Piece>& pieces)
    {
        QByteArray all;
        for (const Piece& p : pieces)
            all += p.bytes;
        EXPECT_TRUE(waitUntil([&] { return serialSent.size() >= all.size(); }));
        EXPECT_EQ(serialSent.bytes().left(all.size()), all);
        qsizetype at = 0;
        int previous = -1;
        for (const Piece& p : pieces) {
            const int tick = clock.tickAt(serialSent, at + p.bytes.size() - 1);
            if (previous >= 0) {
                EXPECT_NEAR(tick - previous, p.ticksBefore, 1) << p.bytes.toStdString();
            }
            previous = tick;
            at += p.bytes.size();
        }
        return all;
    }

    // Ticks of 5 ms: timings are counted in ticks, and a byte then reaches the far end within the tick it was sent
    // in also on a busy machine.
    ScopedTimeScale tickScale{0.05};
    sim::SimController ptyController;
    sim::SimController plantController;
    sim::PlantLogin plantLogin{sim::PlantLogin::Config{"service", "geheim"}};
    sim::TransferReceiver ptyTransfers{ptyController};
    sim::StreamReceiver ptyStreams{ptyController};
    sim::StreamReceiver plantStreams{plantController};
    sim::MaintenanceReceiver ptyCommands{ptyController, [this] { return pty.lineSpeed(); }};
    sim::MaintenanceReceiver plantCommands{plantController};
    TickClock clock;
};

} // namespace kovartest
