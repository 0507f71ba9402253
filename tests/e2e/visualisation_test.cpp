// The terminal feeding the real visualisation programs of both sites, started from the toolbar, with the simulated
// controller answering every "v" with a data block, on a serial line and over TCP/IP.
#include "support/QtPrinters.h"
#include "support/StartedVisualisationFixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

using kovartest::waitUntil;

namespace {

enum class Line { Serial, Tcp };
enum class Site { A, B };

struct Run {
    Line line;
    Site site;
};

std::string nameOf(const Run& run)
{
    return std::string(run.line == Line::Serial ? "Serial" : "Tcp") + (run.site == Site::A ? "A" : "B");
}

class VisualisationProgramTest : public kovartest::StartedVisualisationTest, public ::testing::WithParamInterface<Run> {
protected:
    void SetUp() override
    {
        kovartest::StartedVisualisationTest::SetUp();
        QStringList args{QStringLiteral("--pty"), QStringLiteral("--no-modem")};
        if (GetParam().line == Line::Tcp)
            args << QStringLiteral("--plant") << QStringLiteral("0");
        args << QStringLiteral("--vis") << (GetParam().site == Site::A ? QStringLiteral("A") : QStringLiteral("B"));
        startSimulator(args);
        ASSERT_TRUE(simulator);
        recorder = GetParam().line == Line::Serial ? simulator->ptyRecorder() : &simulator->plantRecorder(0);
    }

    // The terminal with its line to the plant and remote operation on.
    frmTerminal& connected()
    {
        frmTerminal& w = start();
        EXPECT_TRUE(waitUntil([&] { return !w.Timer26.enabled(); }));
        if (GetParam().line == Line::Tcp) {
            w.Winsock1.connectTo(QStringLiteral("127.0.0.1"), simulator->plantEndpoint(0).port());
            EXPECT_TRUE(waitUntil([&] { return w.Winsock1.state() == platform::TcpSocket::Connected; }));
            kovar::moduleState().tcpMode = true;
        } else {
            EXPECT_TRUE(w.MSComm1.portOpen());
        }
        w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
        EXPECT_TRUE(w.link.fields.remoteActive());
        return w;
    }

    // The program of the run's site: its path as the phone book stores it, and the start of its blocks.
    QString storedPath() const
    {
        return GetParam().site == Site::A ? QStringLiteral("c:\\Programme\\Kovar\\halvoriavis.exe")
                                          : QStringLiteral("c:\\Programme\\Kovar\\kerrowvis.exe");
    }
    QByteArray blockStart() const { return GetParam().site == Site::A ? "STOE07Kesselst" : "STOE007Kesselst"; }

    // What the probe program of the run's site showed after the second block, started through the toolbar and ended
    // from the terminal at once: the sections of its record, one per parse, by the block number behind the end mark.
    struct Shown {
        QMap<QString, QStringList> parses;
        QStringList order;
    };
    std::optional<Shown> probeTwoBlocks()
    {
        QTemporaryDir dir;
        const QString shownFile = dir.filePath(QStringLiteral("gezeigt.txt"));
        qputenv("KOVAR_VIS_PROBE_OUT", QFile::encodeName(shownFile));
        frmTerminal& w = connected();
        kovar::moduleState().visualisationPath = GetParam().site == Site::A
            ? QStringLiteral(KOVAR_BIN_DIR "/kovar-vis-probe")
            : QStringLiteral(KOVAR_BIN_DIR "/kovar-vis-probe-b");
        w.tbrButton(QStringLiteral("visualstart"))->trigger();
        programs.pid = w.visualisation.visualisationPid;
        EXPECT_GT(programs.pid, 0) << "the program did not start";
        // The second block handed over, and the feed ended at once.
        EXPECT_TRUE(waitUntil([&] { return w.link.txttovis.text().endsWith("VISEND2"); }, 30000));
        kovar::EndVisualisationFeed(w.link);
        int status = 0;
        EXPECT_TRUE(waitUntil([&] { return programs.ended(status); }, 30000)) << "the program did not end";
        qunsetenv("KOVAR_VIS_PROBE_OUT");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        QFile file(shownFile);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "nothing written at the end";
            return std::nullopt;
        }
        Shown shown;
        QString current;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QStringLiteral("block|"))) {
                current = line.mid(6);
                shown.order << current;
                shown.parses[current].clear();
            } else if (!line.isEmpty()) {
                shown.parses[current] << line;
            }
        }
        return shown;
    }

    sim::Recorder* recorder = nullptr;
};

TEST_P(VisualisationProgramTest, ToolbarStartsTheProgramWhichShowsEveryBlockAndQuitsOnBeenden)
{
    frmTerminal& w = connected();
    kovar::moduleState().visualisationPath = storedPath();

    // Every "v" the controller gets, timed from the click.
    QElapsedTimer clock;
    QList<qint64> requests;
    QObject::connect(recorder, &sim::Recorder::recorded, [&](const QByteArray& bytes) {
        for (char c : bytes)
            if (c == 'v')
                requests.append(clock.elapsed());
    });
    clock.start();
    w.tbrButton(QStringLiteral("visualstart"))->trigger();
    programs.pid = w.visualisation.visualisationPid;
    ASSERT_GT(programs.pid, 0) << "the program did not start";
    EXPECT_EQ(dialogs->shown().size(), 0);

    // The first "v" a second after the start; each next one about a second after its block.
    ASSERT_TRUE(waitUntil([&] { return requests.size() >= 4; }, 30000)) << requests.size();
    const qint64 second = platform::FormTimer::scaled(1000);
    EXPECT_GE(requests[0], second - 5);
    for (int i = 1; i < requests.size(); ++i)
        EXPECT_GE(requests[i] - requests[i - 1], second - 5) << "request " << i;
    EXPECT_TRUE(w.link.txttovis.text().startsWith(blockStart())) << "the block handed over last";
    EXPECT_TRUE(w.link.txttovis.text().contains("\r\nGR 01 2 020000150\r\nVISEND"));
    EXPECT_GT(w.visAliveCountdown, 0) << "set by each neuanf";

    // The feed ends from the terminal: "BEENDEN", the program quits with "ENDE", and 2.5 s later the backspace.
    qint64 endeAt = -1;
    qint64 backspaceAt = -1;
    // The terminal waits inside its change handler, so the text is polled. The pause is measured from the last
    // poll that did not yet see "ENDE": a poll that comes late on a loaded machine can only lengthen it.
    qint64 beforeEndeAt = clock.elapsed();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (endeAt >= 0)
            return;
        const qint64 now = clock.elapsed();
        if (w.visualisation.txttotermLink.text() == "ENDE")
            endeAt = now;
        else
            beforeEndeAt = now;
    });
    watch.start(1);
    QObject::connect(recorder, &sim::Recorder::recorded, [&](const QByteArray& bytes) {
        if (backspaceAt < 0 && bytes.contains('\x08'))
            backspaceAt = clock.elapsed();
    });
    kovar::EndVisualisationFeed(w.link);
    EXPECT_EQ(w.link.txttovis.text(), QByteArray("BEENDEN"));

    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return programs.ended(status); }, 30000)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(waitUntil([&] { return backspaceAt >= 0; }, 30000));
    ASSERT_GE(endeAt, 0) << "no ENDE from the program";
    EXPECT_GE(backspaceAt - beforeEndeAt, platform::FormTimer::scaled(2500) - 5);
    EXPECT_FALSE(w.link.fields.visLinkActive);
}

// What the program showed: a program built from the same site library writes it down at its end.
class VisualisationContentsTest : public VisualisationProgramTest {};

TEST_P(VisualisationContentsTest, AfterTwoBlocksTheWindowShowsTheSecondBlocksValuesFaultsAndReport)
{
    const std::optional<Shown> shown = probeTwoBlocks();
    ASSERT_TRUE(shown);
    const QMap<QString, QStringList>& parses = shown->parses;
    const QStringList& order = shown->order;
    ASSERT_TRUE(parses.contains(QStringLiteral("2"))) << order.join(u',').toStdString();
    const QStringList second = parses.value(QStringLiteral("2"));
    auto has = [&](const QString& line) { return second.contains(line); };

    // Values of the simulated plant's second block.
    EXPECT_TRUE(has(QStringLiteral("caption|aitx_1|-4,3°C")));
    EXPECT_TRUE(has(QStringLiteral("caption|thtx_1|70,4°C")));
    EXPECT_TRUE(has(QStringLiteral("caption|aitx_32|2,06bar")));
    EXPECT_TRUE(has(QStringLiteral("caption|ptktx_1|47kW")));
    EXPECT_TRUE(has(QStringLiteral("caption|grtx_1|1,50bar")));
    EXPECT_FALSE(second.filter(QStringLiteral("|XX")).size() > 0) << "every field got its value";
    EXPECT_TRUE(has(QStringLiteral("status|heatingPumpOn|2|1")));
    EXPECT_TRUE(has(QStringLiteral("status|heatingPumpOn|1|0")));
    EXPECT_TRUE(has(QStringLiteral("status|binaryInput|66|1")));
    EXPECT_TRUE(has(QStringLiteral("label|abstx1|Tag")));
    EXPECT_TRUE(has(QStringLiteral("label|abstx2|Nacht")));
    EXPECT_EQ(second.filter(QStringLiteral("fault|")),
              (QStringList{"fault|anstehende Störungen:", "fault|", "fault|07 Kesselstörung   ",
                           "fault|keine weiteren Störungen"}));
    const QStringList report = second.filter(QStringLiteral("report|"));
    ASSERT_EQ(report.size(), 22);
    EXPECT_TRUE(report[0].startsWith(QStringLiteral("report|Zähler:  Halvoria Brennig  ")));
    EXPECT_EQ(report[2], QStringLiteral("report|Wärme BHKW:                   114,5 kWh         225,5 kWh         336,5 kWh"));
    EXPECT_EQ(report[21], QStringLiteral("report|Kessel Betrieb:              1714,5 Bh         1825,5 Bh         1936,5 Bh "));

    // The quit path emptied the block: its parse cleared the fault list and kept the counters.
    ASSERT_EQ(order.last(), QString());
    const QStringList last = parses.value(QString());
    EXPECT_EQ(last.filter(QStringLiteral("fault|")).size(), 3);
    EXPECT_EQ(last.filter(QStringLiteral("report|")).mid(1), report.mid(1));
}

class SiteBContentsTest : public VisualisationProgramTest {};

TEST_P(SiteBContentsTest, AfterTwoBlocksTheWindowShowsTheEngineDataCountersGasPowerAndFaults)
{
    const std::optional<Shown> shown = probeTwoBlocks();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->parses.contains(QStringLiteral("2"))) << shown->order.join(u',').toStdString();
    const QStringList second = shown->parses.value(QStringLiteral("2"));
    auto caption = [&](const char* control) {
        const QString head = QStringLiteral("caption|%1|").arg(QLatin1String(control));
        const QStringList found = second.filter(head);
        return found.size() == 1 ? found.first().mid(head.size()) : QStringLiteral("(%1 lines)").arg(found.size());
    };

    // The simulated plant's second block: engine data, the operating hours, the boiler's gas power (61,40 - 58,20)
    // and the engine pump's output copied from the engine window.
    EXPECT_EQ(caption("fbhkw_7"), QStringLiteral("12,5kW"));
    EXPECT_EQ(caption("zztxt_2"), QStringLiteral("1436,1Bh"));
    EXPECT_EQ(caption("pditx_15"), QStringLiteral("61kW"));
    EXPECT_EQ(caption("pditx_14"), QStringLiteral("58kW"));
    EXPECT_EQ(caption("pditx_100"), QStringLiteral("3,2kW"));
    EXPECT_EQ(caption("fbhkw_34"), QStringLiteral("45,2%"));
    EXPECT_EQ(caption("aotx_50"), caption("fbhkw_34"));
    EXPECT_EQ(second.filter(QStringLiteral("|XX")), QStringList{"caption|fbhkw_8|XXX.XkW"})
        << "every field but the engine's thermal power, which the plant does not send, got its value";
    EXPECT_TRUE(second.contains(QStringLiteral("status|engineWaterPumpOn|1|1")));
    EXPECT_TRUE(second.contains(QStringLiteral("status|engineHeatingPumpOn|1|1")));
    EXPECT_TRUE(second.contains(QStringLiteral("label|abstx1|Tag")));
    EXPECT_EQ(second.filter(QStringLiteral("fault|")),
              (QStringList{"fault|anstehende Störungen:", "fault|", "fault|007 Kesselstörung   ",
                           "fault|keine weiteren Störungen"}));
    EXPECT_TRUE(second.filter(QStringLiteral("report|")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Serial, VisualisationContentsTest, ::testing::Values(Run{Line::Serial, Site::A}),
                         [](const auto& info) { return nameOf(info.param); });

INSTANTIATE_TEST_SUITE_P(Tcp, SiteBContentsTest, ::testing::Values(Run{Line::Tcp, Site::B}),
                         [](const auto& info) { return nameOf(info.param); });

INSTANTIATE_TEST_SUITE_P(Lines, VisualisationProgramTest,
                         ::testing::Values(Run{Line::Serial, Site::A}, Run{Line::Tcp, Site::A}, Run{Line::Serial, Site::B}),
                         [](const auto& info) { return nameOf(info.param); });

} // namespace
