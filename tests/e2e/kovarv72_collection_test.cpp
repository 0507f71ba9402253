// The whole terminal program running the automatic collection against the simulated plants: a run started in the
// phone book's start panel (kovarv72_collection_probe presses its buttons) collects a plant over TCP/IP and one through
// the modem on the serial line; a program killed during a plant resumes the run at its next start. A plant whose
// modem never answers is reported and its archive saved, also when the program is told to end during the wait. Two runs
// armed in the same minute share their log, one behind the other.
#include "support/FrameFixture.h"

#include "archive/ArchiveFile.h"
#include "archive/OpenArchive.h"
#include "controller-sim/Simulator.h"
#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include "support/ArchiveFiles.h"
#include "support/FileChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using kovartest::waitUntil;

namespace {

const QByteArray kStars(44, '*');

struct Plant {
    int entry;
    const char* name;
    const char* number;
    const char* remarks;
    // The newest complete day of its archive, counted from today.
    int lastCompleteDay = -1;
};

class CollectionProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        logFolder = home.filePath(QStringLiteral("drives/s/Eigene Dateien/kovar/Viertelstundendaten/log"));
        ASSERT_TRUE(QDir().mkpath(logFolder));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KOVAR_HOME"), home.path());
        env.insert(QStringLiteral("KOVAR_DRIVES"), home.filePath(QStringLiteral("drives")));
        env.insert(QStringLiteral("KOVAR_TIME_SCALE"), QStringLiteral("0.05"));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    // The simulated lines: a modem on a pty (dials answered unless `silentModem`) and a plant on TCP/IP, both with
    // the controller's download; times on the program's scale. A plant behind a login ("service", "geheim") asks
    // for its user name 1.5 s after the connect and for its password 1 s after the user name, in real time.
    void simulate(bool silentModem = false, bool greetingPlant = false, bool login = false)
    {
        sim::Options options;
        QStringList args = {QStringLiteral("kovar-sim"), QStringLiteral("--pty"), QStringLiteral("--plant"),
                            QStringLiteral("0")};
        if (silentModem)
            args << QStringLiteral("--dial") << QStringLiteral("silent");
        if (login)
            args << QStringLiteral("--login") << QStringLiteral("service:geheim");
        ASSERT_FALSE(sim::parseOptions(args, options));
        if (login) {
            options.loginConfig.promptDelayMs = 1500;
            options.loginConfig.passwordPromptDelayMs = 1000;
        }
        options.modem.connectDelayMs = 50;
        options.modem.guardBeforeMs = options.modem.guardAfterMs = 20;
        options.download.initDelayMs = 150;
        options.download.initRetryMs = 400;
        options.download.gapMs = 10;
        options.connectOnAccept = greetingPlant;
        simulator = std::make_unique<sim::Simulator>(options);
        env.insert(QStringLiteral("KOVAR_COM1"), simulator->pty()->slavePath());
        env.insert(QStringLiteral("KOVAR_TCP1100"), QString::number(simulator->plantEndpoint(0).port()));
        env.insert(QStringLiteral("KOVAR_TCP23"), QString::number(simulator->plantEndpoint(0).port()));
    }

    // The phone book: each plant marked for the collection, with a new archive whose newest complete day is
    // yesterday unless the plant says otherwise, kept in four-hour packets.
    void phoneBook(const QList<Plant>& plants)
    {
        auto legacy = std::make_unique<kovar::LegacyPhoneBookArray>();
        auto records = std::make_unique<kovar::PhoneBookArray>();
        for (const Plant& p : plants) {
            const QDate last = today.addDays(p.lastCompleteDay);
            kovar::PhoneBookRecord& r = (*records)[std::size_t(p.entry)];
            r.Name = kovar::Variant::fromBytes(p.name);
            r.Number = kovar::Variant::fromBytes(p.number);
            r.Remarks = kovar::Variant::fromBytes(p.remarks);
            r.CollectMode = 8;
            r.QuarterHourFile = kovar::Variant::fromText(archive(p.entry));
            kovartest::writeNewArchive(archive(p.entry), 30, today.year() - 1, last, [&](kovar::OpenArchive& a) {
                const int y = last.year() - (today.year() - 1);
                a.value(y, last.month(), last.day(), 1, 1) = 1;
                a.value(y, last.month(), last.day(), 96, 1) = 1;
                a.setPacketMode(0);
            });
        }
        ASSERT_TRUE(kovartest::writeFileBytes(home.filePath(QStringLiteral("telefon.par")),
                                              kovar::encodePhoneBook(*legacy, *records)));
    }

    // The plants' login on port 23 ("service", "geheim"), answered by the program.
    void loginSettings()
    {
        kovar::NetworkSettings network;
        network.defaultTcpPort = kovar::Variant::fromText(QStringLiteral("23"));
        network.loginUser = kovar::Variant::fromText(QStringLiteral("service"));
        network.loginPassword = kovar::Variant::fromText(QStringLiteral("geheim"));
        network.autoLogin = kovar::Variant::fromBoolean(true);
        ASSERT_TRUE(kovartest::writeFileBytes(home.filePath(QStringLiteral("lan.par")),
                                              kovar::encodeNetworkSettings(network)));
    }

    void run(const QString& binary)
    {
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(KOVAR_BIN_DIR "/") + binary);
        program.start();
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    QString archive(int entry) const { return home.filePath(QStringLiteral("anlage%1.dat").arg(entry)); }
    // The run's log (there is one, named by the minute the run was armed).
    QByteArray logBytes() const
    {
        const QStringList logs = QDir(logFolder).entryList({QStringLiteral("log*.txt")}, QDir::Files);
        return logs.size() == 1 ? kovartest::fileBytes(logFolder + u'/' + logs[0]) : QByteArray();
    }
    // Every part in `log`, each after the one before it.
    static void expectInOrder(const QByteArray& log, const QList<QByteArray>& parts)
    {
        qsizetype at = 0;
        for (const QByteArray& part : parts) {
            const qsizetype found = log.indexOf(part, at);
            if (found < 0) {
                ADD_FAILURE() << "missing after " << at << ": " << part.toStdString() << "\n" << log.toStdString();
                return;
            }
            at = found + part.size();
        }
    }
    bool runEnded() const { return logBytes().contains(" Ende automatische Datenabholung  "); }
    // Today's quarter-hours of channels 1 and 2 as the plant sent them.
    void expectTodayStored(int entry)
    {
        SCOPED_TRACE(entry);
        kovar::OpenArchive a;
        kovar::ArchiveWindowState state;
        state.archivePath = archive(entry);
        ASSERT_TRUE(kovar::ReadArchive(a, state, kovar::ArchiveMessages::Silent).failure.isEmpty());
        const int y = today.year() - (today.year() - 1);
        for (int q : {1, 40, 96})
            for (int k : {1, 2})
                EXPECT_EQ(a.value(y, today.month(), today.day(), q, k), float(sim::DownloadPlant::value(today, q, k)))
                    << "quarter " << q << " channel " << k;
    }
    bool dialled(const QByteArray& number) const
    {
        return simulator->ptyRecorder()->bytes().toLower().contains("atd" + number + "\r");
    }

    QTemporaryDir home;
    QString logFolder;
    QProcessEnvironment env;
    std::unique_ptr<sim::Simulator> simulator;
    QProcess program;
    const QDate today = QDate::currentDate();
};

TEST_F(CollectionProgramTest, ARunCollectsAPlantOverTcpAndOneThroughTheModem)
{
    simulate();
    phoneBook({{1, "Anlage Nord", "127.0.0.1", "port 1100"}, {2, "Anlage S\xfc" "d", "0531 222", ""}});
    run(QStringLiteral("kovarv72_collection_probe"));
    ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 120000)) << logBytes().toStdString();

    const QByteArray log = logBytes();
    const QList<QByteArray> order = {"\r\nManueller Start ", " Start automatische Datenabholung  ",
                                     " lade Datei von:  Anlage Nord\r\n", " Anwahl:  ", " starte Download",
                                     " FERTIG! 96 neue 1/4h-Daten   ", " lade Datei von:  Anlage S\xfc" "d\r\n",
                                     " Anwahl:  ", " CONNECT  \r\n", " starte Download", " FERTIG! 96 neue 1/4h-Daten   ",
                                     " Ende automatische Datenabholung  "};
    expectInOrder(log, order);
    EXPECT_FALSE(log.contains("ABBRUCH"));
    EXPECT_EQ(simulator->plantDownload(0).backspaces(), 1);
    // (The modem's hang-up began a new session on the line, which the controller's player starts afresh.)
    EXPECT_EQ(simulator->ptyRecorder()->bytes().count('\x08'), 1);
    ASSERT_TRUE(waitUntil([&] { return simulator->ptyRecorder()->bytes().toUpper().endsWith("ATH\r"); }, 30000))
        << "the line was hung up";

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    expectTodayStored(1);
    expectTodayStored(2);
}

// A plant whose archive already holds every day up to the stop (today, or yesterday when only the days before today
// are fetched) gets no range: its line says 0 new records, its own connection is ended (the modem on COM1 gets
// nothing of it), and the next plant is collected.
TEST_F(CollectionProgramTest, APlantWithNothingNewEndsAtOnceAndTheRunGoesOn)
{
    for (const bool untilYesterday : {false, true}) {
        SCOPED_TRACE(untilYesterday ? "until yesterday" : "until today");
        ASSERT_TRUE(QDir(logFolder).removeRecursively() && QDir().mkpath(logFolder));
        simulate();
        phoneBook({{1, "Anlage Nord", "127.0.0.1", "port 1100", untilYesterday ? -1 : 0},
                   {2, "Anlage S\xfc" "d", "0531 222", "", untilYesterday ? -2 : -1}});
        if (untilYesterday)
            env.insert(QStringLiteral("KOVAR_PROBE_UNTIL_YESTERDAY"), QStringLiteral("1"));
        run(QStringLiteral("kovarv72_collection_probe"));
        ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 120000)) << logBytes().toStdString();

        const QByteArray log = logBytes();
        expectInOrder(log, {" lade Datei von:  Anlage Nord\r\n", " starte Download", " FERTIG! 0 neue 1/4h-Daten   ",
                            " lade Datei von:  Anlage S\xfc" "d\r\n", " starte Download",
                            " FERTIG! 96 neue 1/4h-Daten   ", " Ende automatische Datenabholung  "});
        EXPECT_FALSE(log.contains("ABBRUCH"));
        const QByteArray first = simulator->plantRecorder(0).bytes();
        EXPECT_FALSE(first.contains("DUE")) << first.toStdString();
        EXPECT_EQ(first.count('\x01'), 0) << "no request, no range";
        // The hang-up after the plant over TCP/IP went to its own connection: COM1's modem got nothing before the
        // next plant's dial.
        const QByteArray serial = simulator->ptyRecorder()->bytes();
        const qsizetype nextDial = serial.toLower().indexOf("atd0531 222\r");
        ASSERT_GE(nextDial, 0) << sim::Recorder::readable(serial).toStdString();
        EXPECT_FALSE(serial.left(nextDial).toUpper().contains("ATH")) << sim::Recorder::readable(serial).toStdString();
        EXPECT_FALSE(serial.left(nextDial).contains("+++")) << sim::Recorder::readable(serial).toStdString();

        program.terminate();
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitCode(), 0);
        env.remove(QStringLiteral("KOVAR_PROBE_UNTIL_YESTERDAY"));
    }
}

// A plant whose line greets every connect with "CONNECT": the collection owns the line, so the greeting starts no
// remote operation and no modem command goes there. Between the dial and the end of the download the controller gets
// the download's exchange alone: one Ctrl-A (the request's), no "FERNBED", no "AT".
TEST_F(CollectionProgramTest, APlantGreetingWithConnectGetsTheDownloadAlone)
{
    simulate(false, true);
    phoneBook({{1, "Anlage Nord", "127.0.0.1", "port 1100"}});
    run(QStringLiteral("kovarv72_collection_probe"));
    ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 120000)) << logBytes().toStdString();

    expectInOrder(logBytes(), {" Anwahl:  ", " starte Download", " FERTIG! 96 neue 1/4h-Daten   "});
    const QByteArray received = simulator->plantRecorder(0).bytes();
    EXPECT_EQ(received.count('\x01'), 1) << received.toStdString();
    EXPECT_FALSE(received.contains("FERNBED")) << received.toStdString();
    EXPECT_FALSE(received.toUpper().contains("AT")) << received.toStdString();
    EXPECT_TRUE(received.contains("\x01" "DUE4\r"));

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    expectTodayStored(1);
}

// A plant behind the login on its telnet port, its archive up to date, and a modem plant on the serial line in the
// same run: the run owns the lines from its start to its end line. The plant asks for its user name and its password
// later than the download would start after the connect: the entry waits for the login's end, and then, with nothing
// to fetch, comes to its end. The start of remote operation that the login armed never comes, whether it falls due
// while the run still owns the line or after the entry's end: the plant gets no Ctrl-A after its password, and the
// serial line, in use again once the plant's socket has closed, gets no "FERNBED".
TEST_F(CollectionProgramTest, ALoginPlantUpToDateGetsNoRemoteOperationOnAnyLine)
{
    env.insert(QStringLiteral("KOVAR_TIME_SCALE"), QStringLiteral("2"));
    simulate(false, false, true);
    phoneBook({{1, "Anlage Login", "127.0.0.1", "port 23 Login", 0}, {2, "Anlage S\xfc" "d", "0531 222", ""}});
    loginSettings();
    run(QStringLiteral("kovarv72_collection_probe"));
    ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 180000)) << logBytes().toStdString();

    expectInOrder(logBytes(), {" lade Datei von:  Anlage Login\r\n", " starte Download",
                               " FERTIG! 0 neue 1/4h-Daten   ", " lade Datei von:  Anlage S\xfc" "d\r\n",
                               " CONNECT  \r\n", " FERTIG! 96 neue 1/4h-Daten   ",
                               " Ende automatische Datenabholung  "});
    const QByteArray plant = simulator->plantRecorder(0).bytes();
    const qsizetype password = plant.indexOf("geheim\r");
    ASSERT_GE(password, 0) << "the entry ended before the login: " << sim::Recorder::readable(plant).toStdString();
    EXPECT_FALSE(plant.mid(password).contains('\x01')) << sim::Recorder::readable(plant).toStdString();
    EXPECT_FALSE(plant.contains("FERNBED"));
    const QByteArray serial = simulator->ptyRecorder()->bytes();
    EXPECT_FALSE(serial.contains("FERNBED")) << sim::Recorder::readable(serial).toStdString();

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    expectTodayStored(2);
}

// A plant behind the login with days to fetch: its download request goes out after the password, not into the login
// (where the plant drops it or takes it for an answer to its prompt), and the days are collected.
TEST_F(CollectionProgramTest, ALoginPlantsDownloadWaitsForTheLogin)
{
    env.insert(QStringLiteral("KOVAR_TIME_SCALE"), QStringLiteral("2"));
    simulate(false, false, true);
    phoneBook({{1, "Anlage Login", "127.0.0.1", "port 23 Login"}});
    loginSettings();
    run(QStringLiteral("kovarv72_collection_probe"));
    ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 180000)) << logBytes().toStdString();

    expectInOrder(logBytes(), {" lade Datei von:  Anlage Login\r\n", " starte Download",
                               " FERTIG! 96 neue 1/4h-Daten   ", " Ende automatische Datenabholung  "});
    EXPECT_FALSE(logBytes().contains("ABBRUCH")) << logBytes().toStdString();
    const QByteArray plant = simulator->plantRecorder(0).bytes();
    const qsizetype password = plant.indexOf("geheim\r");
    ASSERT_GE(password, 0) << sim::Recorder::readable(plant).toStdString();
    EXPECT_EQ(plant.indexOf('\x01'), plant.indexOf("\x01" "DUE4\r", password))
        << sim::Recorder::readable(plant).toStdString();

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    expectTodayStored(1);
}

// The first plant's formula B1 overflows in June of the first year (1e9 times a factor of 1e30): its download is
// still reported done, its archive saved with what the evaluation wrote before that slot, and the run goes on.
TEST_F(CollectionProgramTest, AnEvaluationErrorIsReportedAndTheRunGoesOn)
{
    simulate();
    phoneBook({{1, "Anlage Nord", "127.0.0.1", "port 1100"}, {2, "Anlage S\xfc" "d", "0531 222", ""}});
    const QDate yesterday = today.addDays(-1);
    kovartest::writeNewArchive(archive(1), 30, today.year() - 1, yesterday, [&](kovar::OpenArchive& a) {
        const int y = yesterday.year() - (today.year() - 1);
        a.value(y, yesterday.month(), yesterday.day(), 1, 1) = 1;
        a.value(y, yesterday.month(), yesterday.day(), 96, 1) = 1;
        a.setPacketMode(0);
        a.value(0, 6, 1, 1, 1) = 1e9f;
        for (int k = 1; k <= 8; ++k) {
            a.formula1Tracks[std::size_t(k)] = kovar::Variant::fromInteger(k == 1 ? 1 : 0);
            a.formula1Operators[std::size_t(k)] = kovar::Variant::fromInteger(2);
        }
        a.formula1Factor = kovar::Variant::fromSingle(1e30f);
    });
    const QString terminalCopy = home.filePath(QStringLiteral("terminal.txt"));
    env.insert(QStringLiteral("KOVAR_PROBE_TERMINAL"), terminalCopy);
    run(QStringLiteral("kovarv72_collection_probe"));
    ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 120000)) << logBytes().toStdString();

    const QByteArray log = logBytes();
    const QList<QByteArray> order = {" lade Datei von:  Anlage Nord\r\n", " starte Download",
                                     " BERECHNUNGSFEHLER (\xdc" "berlauf)\r\n\r\n\r\n", " FERTIG! 96 neue 1/4h-Daten   ",
                                     " lade Datei von:  Anlage S\xfc" "d\r\n", " FERTIG! 96 neue 1/4h-Daten   ",
                                     " Ende automatische Datenabholung  "};
    expectInOrder(log, order);
    EXPECT_EQ(log.count("BERECHNUNGSFEHLER"), 1);

    // The terminal: CR, the time, the text, CR, before the plant's FERTIG line.
    const QString terminal = QString::fromUtf8(kovartest::fileBytes(terminalCopy));
    static const QRegularExpression line(QStringLiteral("\r\\d\\d:\\d\\d:\\d\\d BERECHNUNGSFEHLER \\(Überlauf\\)\r"));
    const QRegularExpressionMatch m = line.match(terminal);
    ASSERT_TRUE(m.hasMatch()) << terminal.toStdString();
    EXPECT_GT(terminal.indexOf(QStringLiteral(" FERTIG! 96 neue"), m.capturedEnd()), m.capturedEnd());

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    // Ended through its close, and (in a build with the leak checker) leaving nothing allocated behind.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    expectTodayStored(1);
    expectTodayStored(2);
    kovar::OpenArchive a;
    kovar::ArchiveWindowState state;
    state.archivePath = archive(1);
    ASSERT_TRUE(kovar::ReadArchive(a, state, kovar::ArchiveMessages::Silent).failure.isEmpty());
    const kovar::SlotArray& derived = a.derivedChannelBuffer();
    EXPECT_EQ(derived.at(9, 12, 31, 96, 1), -999.0f) << "B2 computed whole";
    EXPECT_EQ(derived.at(0, 1, 1, 1, 0), -999.0f) << "B1 computed before the slot";
    EXPECT_EQ(derived.at(0, 5, 31, 96, 0), -999.0f);
    EXPECT_EQ(derived.at(0, 6, 1, 1, 0), -997.0f) << "the slot keeps its old value";
    EXPECT_EQ(derived.at(1, 1, 1, 1, 0), -997.0f);
}

TEST_F(CollectionProgramTest, AProgramKilledDuringAPlantResumesBehindItAtItsNextStart)
{
    simulate();
    phoneBook({{1, "Anlage Nord", "127.0.0.1", "port 1100"},
               {2, "Anlage S\xfc" "d", "0531 222", ""},
               {3, "Anlage West", "127.0.0.1", "port 1100"}});
    run(QStringLiteral("kovarv72_collection_probe"));
    ASSERT_TRUE(waitUntil([&] { return dialled("0531 222"); }, 120000)) << logBytes().toStdString();
    program.kill();
    ASSERT_TRUE(program.waitForFinished(10000));
    ASSERT_FALSE(logBytes().contains("Anlage West"));

    // The plain program: it finds the run interrupted at entry 2.
    run(QStringLiteral("kovarv72"));
    ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 120000)) << logBytes().toStdString();
    const QByteArray log = logBytes();
    const qsizetype resumed = log.indexOf("\r\n\r\nAutomatischer Start ");
    ASSERT_GE(resumed, 0) << log.toStdString();
    const QByteArray resumeLine = log.mid(resumed + 4, log.indexOf("\r\n", resumed + 4) - resumed - 4);
    EXPECT_TRUE(resumeLine.endsWith("_Nr0002")) << resumeLine.toStdString();
    EXPECT_EQ(resumeLine.size(), QByteArray("Automatischer Start 250101_0000_Nr0002").size());
    const qsizetype west = log.indexOf(" lade Datei von:  Anlage West", resumed);
    ASSERT_GT(west, resumed) << "the run goes on behind entry 2";
    EXPECT_GT(log.indexOf(" FERTIG! 96 neue 1/4h-Daten   ", west), west);
    EXPECT_EQ(log.count(" lade Datei von:  Anlage S\xfc" "d"), 1) << "the entry in work is not taken again";

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    expectTodayStored(1);
    expectTodayStored(3);
}

// A run to be resumed, with the plants reached through the operator's modem pool, and a serial port that does not
// open: the pool's line carries the run's own lines and nothing else (the modem initialisation that the phone book's
// first load starts sends nothing to the pool's line, nor anywhere else).
TEST_F(CollectionProgramTest, AResumedRunThroughThePoolSendsOnlyItsOwnLines)
{
    sim::Options options;
    options.poolPorts = {0, 0};
    options.modem.connectDelayMs = 50;
    options.modem.guardBeforeMs = options.modem.guardAfterMs = 20;
    options.download.initDelayMs = 150;
    options.download.initRetryMs = 400;
    options.download.gapMs = 10;
    simulator = std::make_unique<sim::Simulator>(options);
    env.insert(QStringLiteral("KOVAR_COM1"), home.filePath(QStringLiteral("no-such-device")));
    env.insert(QStringLiteral("KOVAR_POOL_HOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("KOVAR_TCP23"), QString::number(simulator->pool()->port(0)));
    env.insert(QStringLiteral("KOVAR_TCP24"), QString::number(simulator->pool()->port(1)));
    phoneBook({{2, "Anlage Pool", "0531 222", ""}});
    const QString log = logFolder + QStringLiteral("/log241224_2300.txt");
    ASSERT_TRUE(kovartest::writeFileBytes(log, "\r\nManueller Start 241224_2300\r\n"));
    kovar::NetworkSettings network;
    network.useOperatorTelnet = kovar::Variant::fromInteger(1);
    network.autoCollectIndex = kovar::Variant::fromInteger(1);
    network.autoCollectLogPath = kovar::Variant::fromText(log);
    ASSERT_TRUE(kovartest::writeFileBytes(home.filePath(QStringLiteral("lan.par")),
                                          kovar::encodeNetworkSettings(network)));

    run(QStringLiteral("kovarv72"));
    ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 120000)) << logBytes().toStdString();
    expectInOrder(logBytes(), {"\r\n\r\nAutomatischer Start ", " lade Datei von:  Anlage Pool\r\n", " CONNECT  \r\n",
                               " FERTIG! 96 neue 1/4h-Daten   ", " Ende automatische Datenabholung  "});
    // The pool modem's hang-up comes after the end line.
    ASSERT_TRUE(waitUntil([&] { return simulator->poolRecorder(0).bytes().endsWith("ATH\r"); }, 30000));

    // The connect's Chr(17), the dial, the CONNECT's Chr(17), the download, the hang-up through the pool modem.
    const QByteArray sent = simulator->poolRecorder(0).bytes();
    static const QRegularExpression runsOwn(QStringLiteral(
        "^\\x11atd0531 222\\r\\x11\\x01DUE4\\rOK\\d{32}(OK)+\\x08(\\+\\+\\+){1,2}ATH\\r$"));
    EXPECT_TRUE(runsOwn.match(QString::fromLatin1(sent)).hasMatch()) << sim::Recorder::readable(sent).toStdString();

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    expectTodayStored(2);
}

// Two runs armed within one minute, each once the one before has ended, through the operator's modem pool: the one log
// file that minute names holds both runs whole, one behind the other, each with its creation line, its dial, its
// CONNECT, its download and its end. (The program's clock stands still, so that both are armed in the same minute.)
TEST_F(CollectionProgramTest, TwoRunsArmedInOneMinuteStandWholeInTheirLog)
{
    sim::Options options;
    options.pty = true;
    options.poolPorts = {0, 0};
    options.modem.connectDelayMs = 50;
    options.modem.guardBeforeMs = options.modem.guardAfterMs = 20;
    options.download.initDelayMs = 150;
    options.download.initRetryMs = 400;
    options.download.gapMs = 10;
    simulator = std::make_unique<sim::Simulator>(options);
    env.insert(QStringLiteral("KOVAR_COM1"), simulator->pty()->slavePath());
    env.insert(QStringLiteral("KOVAR_POOL_HOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("KOVAR_TCP23"), QString::number(simulator->pool()->port(0)));
    env.insert(QStringLiteral("KOVAR_TCP24"), QString::number(simulator->pool()->port(1)));
    env.insert(QStringLiteral("KOVAR_PROBE_RUNS"), QStringLiteral("2"));
    env.insert(QStringLiteral("KOVAR_PROBE_FROZEN_CLOCK"), QStringLiteral("1"));
    phoneBook({{2, "Anlage Pool", "0531 222", ""}});
    kovar::NetworkSettings network;
    network.useOperatorTelnet = kovar::Variant::fromInteger(1);
    ASSERT_TRUE(kovartest::writeFileBytes(home.filePath(QStringLiteral("lan.par")),
                                          kovar::encodeNetworkSettings(network)));

    // The terminal window shows each run's end whatever becomes of the log; the log's end line of the second run is
    // written after the window's, so both are awaited.
    const QString terminalCopy = home.filePath(QStringLiteral("terminal.txt"));
    env.insert(QStringLiteral("KOVAR_PROBE_TERMINAL"), terminalCopy);
    run(QStringLiteral("kovarv72_collection_probe"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return QFile::exists(terminalCopy)
                   && kovartest::fileBytes(terminalCopy).count(" Ende automatische Datenabholung  ") == 2
                   && logBytes().count(" Ende automatische Datenabholung  ") >= 2;
        },
        180000))
        << logBytes().toStdString();

    const QByteArray log = logBytes();
    const QList<QByteArray> oneRun = {"\r\nManueller Start ", " Start automatische Datenabholung  ",
                                      " lade Datei von:  Anlage Pool\r\n", " Anwahl:  ", " CONNECT  \r\n",
                                      " starte Download", " FERTIG! ", " Ende automatische Datenabholung  "};
    EXPECT_TRUE(log.startsWith("\r\nManueller Start ")) << log.toStdString();
    expectInOrder(log, oneRun + oneRun);
    for (const QByteArray& part : oneRun)
        EXPECT_EQ(log.count(part), 2) << part.toStdString() << "\n" << log.toStdString();
    EXPECT_TRUE(log.contains(" FERTIG! 96 neue 1/4h-Daten   ")) << "the first run's download";

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    expectTodayStored(2);
}

// The archive file as the program must save it after loading `written` (a new archive of `channels` channels) and
// changing nothing else: every load sets the duration-curve defaults (hours 8760 as an integer, sum 100000 as a long,
// maximum ratio 5 as an integer, minimum ratio 0.2 as a double) where they are still empty, and writes 1003 into their
// marker, derived value (year index 1, 2/31, quarter 1, channel 0). Built from the file's layout here, not through
// the program's archive code.
QByteArray savedAfterLoad(const QByteArray& written, int channels)
{
    constexpr qsizetype slots = 10 * 13 * 32 * 97;
    const auto little = [](auto value) {
        QByteArray b(sizeof value, '\0');
        std::memcpy(b.data(), &value, sizeof value);
        return b;
    };
    // The tagged items begin behind the measured values.
    qsizetype at = slots * (channels + 1) * 4;
    // Skips `count` tagged values, each its 16-bit type code and its payload.
    const auto skip = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const auto code = static_cast<quint16>(qFromLittleEndian<qint16>(written.constData() + at));
            at += 2;
            switch (code) {
            case 0: break;
            case 2: case 11: at += 2; break;
            case 3: case 4: at += 4; break;
            case 5: case 7: at += 8; break;
            case 8: at += 2 + static_cast<quint16>(qFromLittleEndian<qint16>(written.constData() + at)); break;
            default: ADD_FAILURE() << "type code " << code << " at " << at - 2; return;
            }
        }
    };
    // The channel metadata, the header values up to the formula texts and formula2Factor.
    skip(5 * (channels + 1) + 17 + 4 * 11 + 3);
    const qsizetype durationAt = at;
    skip(4);
    if (written.mid(durationAt, at - durationAt) != QByteArray(8, '\0'))
        ADD_FAILURE() << "the duration-curve parameters of the written archive are not empty";
    // Type code and value of each: integer, long, integer, double.
    const QByteArray defaults = little(qint16(2)) + little(qint16(8760)) + little(qint16(3)) + little(qint32(100000))
                                + little(qint16(2)) + little(qint16(5)) + little(qint16(5)) + little(0.2);
    QByteArray saved = written.left(durationAt) + defaults + written.mid(at);
    // Behind the six spare values the derived values, channel fastest (five channels).
    skip(6);
    const qsizetype derivedAt = at + defaults.size() - 8;
    const qsizetype marker = derivedAt + 4 * ((((1 * 13 + 2) * 32 + 31) * 97 + 1) * 5 + 0);
    if (saved.mid(marker, 4) != little(-997.0f))
        ADD_FAILURE() << "the marker of the written archive is not -997";
    saved.replace(marker, 4, little(1003.0f));
    return saved;
}

TEST_F(CollectionProgramTest, NoConnectIsReportedAndTheArchiveSaved)
{
    simulate(true);
    phoneBook({{1, "Anlage Nord", "0531123", ""}});
    const ino_t inode = kovartest::inodeOf(archive(1));
    const QByteArray written = kovartest::fileBytes(archive(1));
    run(QStringLiteral("kovarv72_collection_probe"));
    ASSERT_TRUE(waitUntil([&] { return dialled("0531123"); }, 30000)) << "the plant was not dialled";
    // 300 s on the program's clock.
    ASSERT_TRUE(waitUntil([&] { return logBytes().contains(" KEIN CONNECT\r\n\r\n\r\n"); }, 60000));
    EXPECT_TRUE(waitUntil([&] { return kovartest::inodeOf(archive(1)) != inode; }, 30000)) << "saved";
    ASSERT_TRUE(waitUntil([&] { return runEnded(); }, 60000));

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(kovar::archiveLayoutOfFile(archive(1)), (kovar::ArchiveLayout{kovar::ArchiveLayout::Kind::Archive, 30, 2}));
    EXPECT_TRUE(kovartest::sameBytes(kovartest::fileBytes(archive(1)), savedAfterLoad(written, 30)));
}

TEST_F(CollectionProgramTest, EndingTheProgramDuringTheWaitSavesTheArchive)
{
    // The wait for CONNECT lasts a minute here, longer than the program may take to end.
    env.insert(QStringLiteral("KOVAR_TIME_SCALE"), QStringLiteral("0.2"));
    simulate(true);
    phoneBook({{1, "Anlage Nord", "0531123", ""}});
    const ino_t inode = kovartest::inodeOf(archive(1));
    const QByteArray written = kovartest::fileBytes(archive(1));
    run(QStringLiteral("kovarv72_collection_probe"));
    ASSERT_TRUE(waitUntil([&] { return dialled("0531123"); }, 30000)) << "the plant was not dialled";

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_NE(kovartest::inodeOf(archive(1)), inode);
    EXPECT_TRUE(kovartest::sameBytes(kovartest::fileBytes(archive(1)), savedAfterLoad(written, 30)));
    EXPECT_FALSE(logBytes().contains("KEIN CONNECT"));
}

} // namespace
