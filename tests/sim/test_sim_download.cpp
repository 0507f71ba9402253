// The simulated controller's quarter-hour download: its blocks, and how it answers the terminal's side of the exchange.
#include "PlantClient.h"

#include "controller-sim/DownloadPlayer.h"
#include "controller-sim/Simulator.h"
#include "controller-sim/SimController.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using sim::DownloadPlant;
using sim::DownloadPlayer;

namespace {

// ESC ESC markers: D5 ends each block that waits for OK or ER, D6 comes before the first record
// block, D7 refuses a range, and D4 ends the download, as the tests below show.
const QByteArray kD4 = "\x1b\x1b" "D4";
const QByteArray kD5 = "\x1b\x1b" "D5";
const QByteArray kD6 = "\x1b\x1b" "D6";
const QByteArray kD7 = "\x1b\x1b" "D7";

TEST(SimDownload, Blocks)
{
    DownloadPlant p;
    // Default plant with two channels: the count is written twice with three digits ("002002"),
    // then units and names, each given twice.
    EXPECT_EQ(p.initBlock(), "002002" "   kW   kW" "  kWh  kWh" "Vorlauf 1     Vorlauf 1     "
                             "Leistung 2    Leistung 2    " + kD5);
    p.countWidth = 2;
    p.umlauts = true;
    // With countWidth 2, the count of 2 becomes "02", written twice.
    EXPECT_EQ(p.initBlock().left(4), QByteArray("0202"));
    EXPECT_EQ(p.name(1), QByteArray("R\x81" "cklauf 1    "));
    // Every name of both tables, the number after it, cut to 14 bytes.
    const struct {
        bool umlauts;
        int channel;
        QByteArray name;
    } names[] = {
        {false, 1, "Vorlauf 1     "},  {false, 2, "Leistung 2    "},      {false, 3, "Druck 3       "},
        {false, 4, "Zaehler 4     "},  {false, 5, "Kanal 5       "},      {false, 150, "Kanal 150     "},
        {true, 1, "R\x81" "cklauf 1    "}, {true, 2, "W\x84rme 2       "}, {true, 3, "\x99ltank 3      "},
        {true, 4, "\x9a" "berdruck 4   "}, {true, 5, "K\x81hlung 5     "}, {true, 149, "\x9a" "berdruck 149 "},
    };
    // Each case uses a fresh plant, so only the umlauts flag differs from the defaults. Without
    // umlauts, channels past 4 are "Kanal" plus the number; with umlauts, channel 149 repeats
    // channel 4's name.
    for (const auto& n : names) {
        DownloadPlant q;
        q.umlauts = n.umlauts;
        EXPECT_EQ(q.name(n.channel), n.name) << n.channel << (n.umlauts ? " with umlauts" : "");
    }
    // A record is the date as day, month, two-digit year, then the quarter (37), then one 8-byte
    // field per channel with a decimal comma.
    EXPECT_EQ(p.record(QDate(2014, 3, 5), 37), "05031437" "   17,25" "  -27,25");
    EXPECT_EQ(DownloadPlant::value(QDate(2014, 3, 5), 12, 1), -12.25) << "(12 + 1) % 13 == 0";
    p.missing = true;
    // With missing set, the field for quarter 2 of channel 1 shows asterisks instead of a value.
    EXPECT_EQ(p.valueField(QDate(2014, 3, 5), 2, 1), QByteArray("   ***  "));
    p.channels = 150;
    // 150 channels make a record of 8 + 8 × 150 = 1208 bytes.
    EXPECT_EQ(p.record(QDate(2014, 3, 5), 1).size(), 8 + 8 * 150);
    EXPECT_EQ(p.valueField(QDate(2014, 3, 5), 9, 150), QByteArray(" 1509,25"));
}

// The terminal's side played by hand: answers, ranges good and bad, the end.
class SimDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Short delays keep the exchange fast.
        config.initDelayMs = 1;
        config.gapMs = 1;
        // Set far above the tests' 5 s waits, so the init block only comes again in answer to ER.
        config.initRetryMs = 60000;
        player = std::make_unique<DownloadPlayer>(controller, config);
        // Collects everything the controller sends until expect clears it.
        QObject::connect(&controller, &sim::SimController::toTerminal,
                         [this](const QByteArray& bytes) { received += bytes; });
    }

    void fromTerminal(const QByteArray& bytes) { controller.fromTerminal(bytes); }
    // Waits for `bytes` at the end of what the controller sent, and forgets what it sent.
    bool expect(const QByteArray& bytes)
    {
        // Only the end of received must match, so bytes before it are ignored. received is cleared
        // even after a timeout.
        const bool ok = QTest::qWaitFor([&] { return received.endsWith(bytes); }, 5000);
        EXPECT_TRUE(ok) << "got: " << sim::Recorder::readable(received).toStdString();
        received.clear();
        return ok;
    }

    DownloadPlayer::Config config;
    sim::SimController controller;
    std::unique_ptr<DownloadPlayer> player;
    QByteArray received;
};

TEST_F(SimDownloadTest, TheWholeExchangeWithARefusedRangeAndAResentBlock)
{
    fromTerminal("\x01" "DUE3\r");
    // DUE3 is answered by the init block alone, without the echo that other command lines get.
    ASSERT_TRUE(expect(DownloadPlant().initBlock())) << "no echo before it";
    fromTerminal("ER");
    ASSERT_TRUE(expect(DownloadPlant().initBlock())) << "sent again on ER";
    fromTerminal("OK");
    // A range whose doubled fields differ: ESC ESC "D7"; the "ER" that the terminal may send first is passed over.
    fromTerminal("05060303201420140505030320142014");
    ASSERT_TRUE(expect(kD7));
    // The refused range is counted.
    EXPECT_EQ(player->rangesRefused(), 1);
    // An ER before a valid range is skipped; D6 then comes before the first record block.
    fromTerminal("ER" "05050303201420140505030320142014");
    const QByteArray first = DownloadPlant().record(QDate(2014, 3, 5), 1) + kD5;
    ASSERT_TRUE(QTest::qWaitFor([&] { return received == kD6 + first; }, 5000))
        << sim::Recorder::readable(received).toStdString();
    received.clear();
    fromTerminal("ER");
    ASSERT_TRUE(expect(first)) << "a block answered ER comes again";
    // Quarters 2 to 96 follow one per OK, so a day has 96 records.
    for (int q = 1; q < 96; ++q) {
        fromTerminal("OK");
        ASSERT_TRUE(expect(DownloadPlant().record(QDate(2014, 3, 5), q + 1) + kD5));
    }
    fromTerminal("OK");
    ASSERT_TRUE(expect(kD4));
    // After D4 the player still waits for the terminal's last byte.
    EXPECT_FALSE(player->finished());
    fromTerminal("\x08");
    EXPECT_TRUE(player->finished());
    EXPECT_EQ(player->backspaces(), 1);
    // Three ERs: to the init block, before the second range, and to the first record block.
    EXPECT_EQ(player->answersEr(), 3);
    // Only DUE3 counted as a command line; the answers and ranges were taken by the download.
    EXPECT_EQ(controller.commandLines(), QList<QByteArray>{"DUE3"});

    // A new command line afterwards is a command line again.
    fromTerminal("\x01" "DUE5\r");
    // After the download, DUE5 brings records directly, with no init block.
    ASSERT_TRUE(expect(DownloadPlant().record(QDate(2014, 3, 5), 1) + kD5));
}

TEST_F(SimDownloadTest, FourHourBlocksAndFaults)
{
    // The year fault comes once (false) and the length-plus fault always (true).
    player->config().faults = {{DownloadPlayer::Fault::Year, false}, {DownloadPlayer::Fault::LengthPlus, true}};
    fromTerminal("\x01" "DUE4\r");
    ASSERT_TRUE(expect(DownloadPlant().initBlock()));
    fromTerminal("OK" "05050303201420140505030320142014");
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.endsWith(kD5); }, 5000));
    // Skips the 4-byte D6 marker.
    QByteArray block = received.mid(kD6.size());
    received.clear();
    // DUE4 sends 16 records of 24 bytes each (8 + 8 × 2 channels), plus the 4-byte D5 marker and
    // one extra byte: 384 + 4 + 1 = 389.
    ASSERT_EQ(block.size(), 132 + 128 * 2 + 1);
    // Offset 48 is the third 24-byte record, whose date carries year 99 instead of 14.
    EXPECT_EQ(block.mid(2 * 24, 8), QByteArray("05039903")) << "the third record in 2099";
    // The extra byte is a blank just before D5.
    EXPECT_EQ(block.at(block.size() - 5), ' ') << "one character too many";
    fromTerminal("ER");
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.endsWith(kD5); }, 5000));
    EXPECT_EQ(received.mid(2 * 24, 8), QByteArray("05031403")) << "the year fault came once";
    EXPECT_EQ(received.size(), 132 + 128 * 2 + 1) << "the length fault always";
}

// The simulator as the command line makes it: its plant's own request ("DUE5") sends records of as many values as
// "DUE3" names channels, --download-channels of them.
class SimDownloadChannelsTest : public ::testing::TestWithParam<int> {};

TEST_P(SimDownloadChannelsTest, Due5RecordsCarryTheChannelsOfTheInitBlock)
{
    // The channel count from the test parameter is given to the simulator through
    // --download-channels.
    const int channels = GetParam();
    sim::Options options;
    ASSERT_FALSE(sim::parseOptions({"kovar-sim", "--plant", "0", "--download-channels", QString::number(channels)},
                                   options));
    sim::Simulator simulator(options);

    kovartest::PlantClient client(simulator);
    ASSERT_TRUE(client.connected);
    QTcpSocket& terminal = client.socket;
    QByteArray& received = client.received;
    auto expect = [&](const QByteArray& bytes) {
        // Waits up to 10 s; on failure, only the first 200 bytes are printed.
        const bool ok = QTest::qWaitFor([&] { return received.endsWith(bytes); }, 10000);
        EXPECT_TRUE(ok) << "got: " << sim::Recorder::readable(received.left(200)).toStdString();
        received.clear();
        return ok;
    };

    DownloadPlant plant;
    plant.channels = channels;
    terminal.write("\x01" "DUE3\r");
    // The init block names the configured count; plant.channels is set to match it.
    ASSERT_TRUE(expect(plant.initBlock())) << "the init block names " << channels << " channels";

    // A new command line ends that download; the request's records follow at once.
    terminal.write("\x01" "DUE5\r");
    // The simulator's DUE5 sends four records, each acknowledged with OK, then D4.
    for (int quarter = 1; quarter <= 4; ++quarter) {
        const QByteArray record = plant.record(QDate(2014, 3, 5), quarter);
        // Each record has 8 + 8 × channels bytes, e.g. 248 for 30 channels.
        ASSERT_EQ(record.size(), 8 + 8 * channels);
        ASSERT_TRUE(expect(record + kD5)) << "record " << quarter;
        terminal.write("OK");
    }
    ASSERT_TRUE(expect(kD4));
}

INSTANTIATE_TEST_SUITE_P(Channels, SimDownloadChannelsTest, ::testing::Values(30, 7),
                         [](const auto& info) { return std::to_string(info.param) + "Channels"; });

TEST(SimDownloadOptions, ParsedFromTheCommandLine)
{
    sim::Options o;
    ASSERT_FALSE(sim::parseOptions({"kovar-sim", "--plant", "0", "--download-channels", "150", "--download-count-width",
                                    "2", "--download-umlauts", "--download-missing", "--download-fault", "blanks",
                                    "--download-fault", "length-1:always", "--download-cut", "7,esc",
                                    "--download-due5", "01.02.2015,9", "--connect-on-accept"},
                                   o));
    EXPECT_EQ(o.download.plant.channels, 150);
    EXPECT_EQ(o.download.plant.countWidth, 2);
    EXPECT_TRUE(o.download.plant.umlauts);
    EXPECT_TRUE(o.download.plant.missing);
    // The lookup default is the opposite of the expected value, so a missing key fails the check.
    // "blanks" without ":always" is stored as once (false).
    EXPECT_EQ(o.download.faults.value(DownloadPlayer::Fault::Blanks, true), false);
    EXPECT_EQ(o.download.faults.value(DownloadPlayer::Fault::LengthMinus, false), true);
    EXPECT_EQ(o.download.cutAt, QList<int>{7});
    // "7,esc" gives one cut position and sets cutting between the ESC bytes.
    EXPECT_TRUE(o.download.cutBetweenEscs);
    EXPECT_EQ(o.download.due5From, QDate(2015, 2, 1));
    EXPECT_EQ(o.download.due5Records, 9);
    EXPECT_TRUE(o.connectOnAccept);
    sim::Options bad;
    // An unknown fault name and a count width of 4 are both rejected.
    EXPECT_TRUE(sim::parseOptions({"kovar-sim", "--plant", "0", "--download-fault", "hiccup"}, bad));
    EXPECT_TRUE(sim::parseOptions({"kovar-sim", "--plant", "0", "--download-count-width", "4"}, bad));
}

} // namespace
