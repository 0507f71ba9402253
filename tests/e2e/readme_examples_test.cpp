// The README's examples run as they are written there: the simulator program with the README's options beside the
// terminal (the main window of this process, or the programs themselves), and what the README says they do.
#include "support/DdeNamespace.h"
#include "support/LinkedFrameFixture.h"
#include "support/RemoteScreenText.h"
#include "support/TerminalProcess.h"

#include "charts/frmgraph96.h"
#include "controller-sim/DayRecord.h"
#include "controller-sim/SimPty.h"
#include "shared/ModuleState.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using kovartest::waitUntil;

namespace {

// build/bin/kovar-sim run with the README's options; times shrunk as the test's own.
class SimProgram {
public:
    ~SimProgram() { kovartest::killIfRunning(process_); }

    // Starts it and waits until it has said what it offers.
    bool start(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KOVAR_TIME_SCALE"), QString::number(platform::FormTimer::timeScale()));
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(KOVAR_BIN_DIR "/kovar-sim"), arguments);
        return process_.waitForStarted(10000) && waitUntil([&] { return read().contains("pty-link "); }, 10000);
    }

    // A line typed on its standard input (--stdin).
    void type(const QByteArray& line) { process_.write(line + '\n'); }

    // What it printed with --log of the bytes the terminal sent on the pty, readable as it prints them.
    QString sentOnPty()
    {
        static const QRegularExpression logged(QStringLiteral("^pty \\d+ ms (.*)$"));
        QString sent;
        for (const QByteArray& line : read().split('\n'))
            if (const QRegularExpressionMatch m = logged.match(QString::fromLatin1(line)); m.hasMatch())
                sent += m.captured(1);
        return sent;
    }

private:
    const QByteArray& read()
    {
        said_ += process_.readAllStandardOutput();
        return said_;
    }

    QProcess process_;
    QByteArray said_;
};

class ReadmeExampleTest : public kovartest::LinkedFrameTest {
protected:
    // The simulator on the README's link path, serial port 1 on that link, the window started with its port open.
    frmTerminal& startBeside(QStringList simArguments)
    {
        const QString link = home.filePath(QStringLiteral("kovar-com1"));
        simArguments.prepend(link);
        simArguments.prepend(QStringLiteral("--pty-link"));
        EXPECT_TRUE(sim.start(simArguments));
        mapPort(1, link);
        EXPECT_TRUE(startWithPortOpen());
        return *window;
    }

    SimProgram sim;
};

// "`--stdin` ... `\e\eE` followed by any further line (say `x`) closes the terminal's LOG, and the terminal answers
// CR twice": the end mark alone leaves the LOG open.
TEST_F(ReadmeExampleTest, TheLogEndClosesTheLogWithTheLineAfterIt)
{
    frmTerminal& w = startBeside({QStringLiteral("--log"), QStringLiteral("--stdin")});
    openLog();
    ASSERT_TRUE(w.link.log.isOpen());

    sim.type("\\e\\eE");
    const kovar::ScanBuffer& com1 = w.link.scanner.txtvergl(kovar::LinkLine::Serial);
    ASSERT_TRUE(waitUntil([&] { return com1.text().endsWith("\x1b\x1b" "E"); }));
    EXPECT_TRUE(w.link.log.isOpen()) << "the end mark alone";

    sim.type("x");
    ASSERT_TRUE(waitUntil([&] { return !w.link.log.isOpen(); }));
    ASSERT_TRUE(waitUntil([&] { return sim.sentOnPty() == QStringLiteral("<13><13>"); }))
        << sim.sentOnPty().toStdString();
}

// "Example: `<26><27>=  Kessel 1<27>= 5<27>G4 Heizen <27>G0<13>` clears the screen, writes "Kessel 1" at row 1, column 1
// and an inverse " Heizen " at row 1, column 22", as the answer of `--remote-script FILE` to "FERNBED".
TEST_F(ReadmeExampleTest, TheRemoteScriptExampleDrawsWhatItSays)
{
    const QString script = home.filePath(QStringLiteral("bild.txt"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<26><27>=  Kessel 1<27>= 5<27>G4 Heizen <27>G0<13>\n");
    }
    frmTerminal& w = startBeside({QStringLiteral("--no-modem"), QStringLiteral("--remote-script"), script});
    w.tbrButton(QStringLiteral("fernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return kovartest::layer(w.screenBuffer, 0).find("Heizen") != std::string::npos; }))
        << kovartest::layer(w.screenBuffer, 0);
    EXPECT_EQ(kovartest::layer(w.screenBuffer, 0), "01:01 Kessel 1" + std::string(14, ' ') + "Heizen");
    EXPECT_EQ(kovartest::layer(w.screenBuffer, 1), "01:22 IIIIIIII");
}

// Acts on the one-day chart window while it is shown modally inside the receive handler: presses `key` once the
// window shows the record.
class ChartCloser {
public:
    explicit ChartCloser(std::function<void(frmgraph96&)> press) : press_(std::move(press))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            frmgraph96* chart = frmgraph96::loaded();
            if (!chart || !chart->isVisible())
                return;
            if (deadline_.hasExpired()) {
                ADD_FAILURE() << "the chart window was left open";
                chart->Unload();
                return;
            }
            if (!pressed_ && chart->labdatanz->text() == QStringLiteral("Anzahl 1/4h Daten: 96")) {
                pressed_ = true;
                press_(*chart);
            }
        });
        timer_.start(5);
    }
    bool pressed() const { return pressed_; }

private:
    std::function<void(frmgraph96&)> press_;
    QTimer timer_;
    QDeadlineTimer deadline_{20000};
    bool pressed_ = false;
};

// "`--day-record FILE`: once remote operation runs, every Right arrow is answered with the record; the terminal shows
// it in its one-day chart window. Any key closes the window; the key then acts as in the terminal: ... Down sends
// Chr(10), a key that types a character ("x", "5", Enter) sends nothing."
TEST_F(ReadmeExampleTest, TheDayChartClosesOnAnyKeyAndPassesOnOnlyTheTerminalsKeys)
{
    sim::DayRecord record;
    record.name = "Kessel VL";
    record.values = sim::DayRecord::filled(10);
    const QString file = home.filePath(QStringLiteral("tag.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(record.bytes().value_or(QByteArray()));
    }
    frmTerminal& w = startBeside({QStringLiteral("--no-modem"), QStringLiteral("--day-record"), file,
                                  QStringLiteral("--log")});
    w.tbrButton(QStringLiteral("fernbed"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return kovartest::layer(w.screenBuffer, 0).find("Seite 1/2") != std::string::npos; }))
        << kovartest::layer(w.screenBuffer, 0);
    ASSERT_TRUE(waitUntil([&] { return sim.sentOnPty().endsWith(QStringLiteral("FERNBED<13>")); }));

    struct Case {
        const char* name;
        std::function<void(QWidget*)> press;
        QByteArray sent;
    };
    const Case cases[] = {
        {"Down", [](QWidget* c) { QTest::keyClick(c, Qt::Key_Down); }, "\n"},
        {"Up", [](QWidget* c) { QTest::keyClick(c, Qt::Key_Up); }, "\x0b"},
        {"Left", [](QWidget* c) { QTest::keyClick(c, Qt::Key_Left); }, "\x08"},
        {"Page Down", [](QWidget* c) { QTest::keyClick(c, Qt::Key_PageDown); }, "\x1b" "F"},
        {"x", [](QWidget* c) { QTest::keyClick(c, 'x'); }, ""},
        {"y", [](QWidget* c) { QTest::keyClick(c, 'y'); }, ""},
        {"5", [](QWidget* c) { QTest::keyClick(c, '5'); }, ""},
        {"Enter", [](QWidget* c) { QTest::keyClick(c, Qt::Key_Return); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = sim.sentOnPty().size();
        ChartCloser closer([&](frmgraph96& chart) { c.press(&chart); });
        QTest::keyClick(w.Picture1, Qt::Key_Right);
        ASSERT_TRUE(waitUntil([&] { return closer.pressed() && !frmgraph96::loaded(); }, 20000));
        EXPECT_FALSE(kovar::moduleState().dayChartShown);
        // Delete in the terminal (ESC Chr(8), which no closing key sends) as a mark behind what the closing key sent.
        QTest::keyClick(w.Picture1, Qt::Key_Delete);
        ASSERT_TRUE(waitUntil([&] { return sim.sentOnPty().endsWith(QStringLiteral("<27><8>")); }));
        EXPECT_EQ(sim.sentOnPty().mid(before), sim::Recorder::readable("\x0c" + c.sent + "\x1b\x08"));
    }
}

// "Socket: `<dir>/kovar-dde-<uid>[-<KOVAR_DDE_NS>]-<application>`, `<dir>` being `$XDG_RUNTIME_DIR`, or else the folder
// `kovar-dde-<uid>` (mode 0700) in the temp folder", for the terminal ("kovar") and a visualisation ("sceno"), each
// started as a program of its own.
struct SocketCase {
    const char* program;
    const char* application;
    bool runtimeDir;
};

class SocketPlaceTest : public ::testing::TestWithParam<SocketCase> {};

TEST_P(SocketPlaceTest, LiesWhereTheReadmeSays)
{
    const SocketCase c = GetParam();
    QTemporaryDir home;
    QTemporaryDir folder;
    ASSERT_TRUE(home.isValid() && folder.isValid());
    sim::SimPty line;
    const QByteArray ns = kovartest::ScopedDdeNamespace::fresh();
    QProcessEnvironment env = kovartest::terminalEnvironment(home, line.slavePath(), QStringLiteral("0.05"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KOVAR_DDE_NS"), QString::fromLatin1(ns));
    const QString uid = QString::number(::geteuid());
    const QString name = QStringLiteral("kovar-dde-%1-%2-%3").arg(uid, QString::fromLatin1(ns),
                                                                    QString::fromLatin1(c.application));
    QString socket;
    if (c.runtimeDir) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        socket = folder.filePath(name);
    } else {
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), folder.path());
        socket = folder.filePath(QStringLiteral("kovar-dde-%1/%2").arg(uid, name));
    }

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(KOVAR_BIN_DIR "/") + QString::fromLatin1(c.program), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QByteArray path = QFile::encodeName(socket);
    struct stat st = {};
    EXPECT_TRUE(waitUntil([&] { return ::lstat(path.constData(), &st) == 0; }, 30000)) << path.constData();
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "no group or other access: " << std::oct << st.st_mode;
    if (!c.runtimeDir) {
        struct stat dir = {};
        ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(socket).path()).constData(), &dir), 0);
        EXPECT_TRUE(S_ISDIR(dir.st_mode));
        EXPECT_EQ(dir.st_mode & 07777, 0700u) << std::oct << dir.st_mode;
    }
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
    kovartest::killIfRunning(program);
}

INSTANTIATE_TEST_SUITE_P(Programs, SocketPlaceTest,
                         ::testing::Values(SocketCase{"kovarv72", "kovar", true}, SocketCase{"kovarv72", "kovar", false},
                                           SocketCase{"halvoriavis", "sceno", true},
                                           SocketCase{"halvoriavis", "sceno", false}),
                         [](const auto& info) {
                             return std::string(info.param.program)
                                 + (info.param.runtimeDir ? "InTheRuntimeFolder" : "InTheTempFolder");
                         });

} // namespace
