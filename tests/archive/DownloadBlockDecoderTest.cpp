// The blocks of a quarter-hour download: init blocks, quarter-hour and four-hour record blocks, value fields.
#include "DownloadTestSupport.h"

#include "platform/Numbers.h"

#include <gtest/gtest.h>

using kovar::BlockAnswer;
using kovar::BlockOutcome;
using kovar::DownloadBlockDecoder;
using namespace downloadtest;

namespace {

// An init block's fields: the count text, then unit and name pairs as given.
QByteArray initBlock(const QByteArray& counts, const QList<QByteArray>& unitPairs, const QList<QByteArray>& namePairs)
{
    // The count text, unit pairs and name pairs are joined with no separator, so the decoder must
    // split them by fixed widths; kD5 goes last and is expected to stay unread behind the last
    // name (see the check on r.consumed).
    QByteArray b = counts;
    for (const QByteArray& u : unitPairs)
        b += u;
    for (const QByteArray& n : namePairs)
        b += n;
    return b + kD5;
}

TEST(DownloadBlockDecoder, InitBlockCountFormsAndCopies)
{
    struct Case {
        const char* label;
        QByteArray counts;
        int units; // pairs that follow
        BlockOutcome outcome;
        int count; // controllerChannelCount afterwards (-1: unchanged)
    };
    // "060061" fails as follows: its halves 060 and 061 differ, so its first four characters are
    // read as the two-digit form, where 06 and 00 differ as well, and the block is answered ER.
    const Case cases[] = {
        {"three digits 060060", "060060", 60, BlockOutcome::InitAccepted, 60},
        {"two digits 6060", "6060", 60, BlockOutcome::InitAccepted, 60},
        {"two digits with blanks", " 8 8", 8, BlockOutcome::InitAccepted, 8},
        {"060061: two-digit form, 06 and 00 differ", "060061", 60, BlockOutcome::TransmissionError, -1},
        {"count not a number", "0x20x2", 2, BlockOutcome::TransmissionError, -1},
        {"count 0", "000000", 0, BlockOutcome::InitAccepted, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An archive of 60 channels, so every count in the table fits; a count above the archive's
        // channels is refused as TooManyChannels in a later test.
        Target t(60, false);
        QList<QByteArray> units, names;
        for (int k = 1; k <= c.units; ++k) {
            // Each unit pair is the same 5-byte unit twice, e.g. k = 8 gives "    8    8"; each
            // name pair is a 14-byte name twice, 28 bytes.
            const QByteArray unit = QByteArray::number(k).rightJustified(5, ' ');
            units << unit + unit;
            const QByteArray name = ("Kanal " + QByteArray::number(k)).leftJustified(14, ' ');
            names << name + name;
        }
        const QByteArray block = initBlock(c.counts, units, names);
        // Phase 2 reads an init block. The count comes from the block itself, not from the last
        // argument: 60 is accepted here with 2 passed.
        const kovar::BlockResult r = DownloadBlockDecoder::decode(block, 2, 1, 2, t.target);
        EXPECT_EQ(r.outcome, c.outcome);
        if (c.outcome == BlockOutcome::InitAccepted) {
            EXPECT_EQ(r.answer, BlockAnswer::OK);
            EXPECT_EQ(r.status, QStringLiteral("Sende OK"));
            EXPECT_EQ(t.controllerChannelCount.typeCode(), 2) << "stored as an integer";
            EXPECT_EQ(t.controllerChannelCount.toInt(), c.count);
            // The text behind the last name stays: the end marker.
            EXPECT_EQ(block.mid(r.consumed), kD5);
            // Channel 8 exists only when at least eight pairs were built; its stored unit and name
            // are the first copy of each pair.
            if (c.count >= 8) {
                EXPECT_EQ(t.units[8].toBytes(), QByteArray("    8"));
                EXPECT_EQ(t.names[8].toBytes(), QByteArray("Kanal 8       "));
            }
        } else {
            EXPECT_EQ(r.answer, BlockAnswer::ER);
            // Target starts with no count, so a refused block must leave it empty, not zero.
            EXPECT_TRUE(t.controllerChannelCount.isEmpty());
        }
        // With no pairs built, unit 1 must stay as the Target made it.
        if (c.count == 0) {
            EXPECT_TRUE(t.units[1].isEmpty()) << "a count of 0 changes no unit";
        }
    }
}

TEST(DownloadBlockDecoder, UnitsAreKeptAsReceivedAndACopyInAnotherCaseFailsAfterTheEarlierOnesWereStored)
{
    Target t(8, false);
    // One 56-byte entry holds both name pairs, each 14 'N' or 14 'M' twice, so the names always
    // agree and only the units decide the outcome.
    const QByteArray names = QByteArray(28, 'N') + QByteArray(28, 'M');
    const kovar::BlockResult good =
        DownloadBlockDecoder::decode(initBlock("002002", {"  kW   kW ", " bar  bar "}, {names}), 2, 1, 0, t.target);
    ASSERT_EQ(good.outcome, BlockOutcome::InitAccepted);
    EXPECT_EQ(t.units[1].toBytes(), QByteArray("  kW "));
    EXPECT_EQ(t.units[2].toBytes(), QByteArray(" bar "));

    // The first pair "   m3" matches and is stored over "  kW ". The second differs only by case,
    // "kWh" against "kwh", so the block fails, but unit 1 keeps the new value.
    const kovar::BlockResult bad =
        DownloadBlockDecoder::decode(initBlock("002002", {"   m3   m3", "  kWh  kwh"}, {names}), 2, 1, 0, t.target);
    EXPECT_EQ(bad.outcome, BlockOutcome::TransmissionError);
    EXPECT_EQ(bad.answer, BlockAnswer::ER);
    EXPECT_EQ(t.units[1].toBytes(), QByteArray("   m3")) << "stored before the fault";
    EXPECT_EQ(t.units[2].toBytes(), QByteArray(" bar ")) << "the faulty pair stores nothing";
    // The failed block leaves the count from the first call.
    EXPECT_EQ(t.controllerChannelCount.toInt(), 2);
}

// More channels than the archive: refused whole, and not answered.
TEST(DownloadBlockDecoder, ACountAboveTheArchivesChannelsStoresNothing)
{
    // A count of 9 against 8 archive channels; the earlier count 2 shows that nothing, not even
    // the count, is overwritten.
    Target t(8, false);
    t.controllerChannelCount = kovar::Variant::fromInteger(2);
    QList<QByteArray> units(9, QByteArray("   kW   kW"));
    QList<QByteArray> names(9, QByteArray(28, 'x'));
    const kovar::BlockResult r = DownloadBlockDecoder::decode(initBlock("009009", units, names), 2, 1, 2, t.target);
    EXPECT_EQ(r.outcome, BlockOutcome::TooManyChannels);
    EXPECT_EQ(r.answer, BlockAnswer::None);
    EXPECT_EQ(t.controllerChannelCount.toInt(), 2);
    EXPECT_TRUE(t.units[1].isEmpty());
}

TEST(DownloadBlockDecoder, ValueFields)
{
    struct Case {
        const char* field;
        std::optional<float> value;
    };
    // Fields are 8 bytes with a decimal comma. Stars, in any run, read as -999; a blank field, a
    // point, thousands separators, inf, nan, a missing exponent and a value past float range
    // (4E+38) give no value.
    const Case cases[] = {
        {"   ***  ", -999.0f},  {"********", -999.0f}, {"   -12,5", -12.5f}, {"   1,5E3", 1500.0f},
        {"    -999", -999.0f},  {"     0,5", 0.5f},    {"  +3,25 ", 3.25f},  {"  1,5e-2", 0.015f},
        {"        ", std::nullopt}, {"    12.5", std::nullopt}, {" 1.000,5", std::nullopt}, {"   1 000", std::nullopt},
        {"     inf", std::nullopt}, {"     nan", std::nullopt}, {"   4E+38", std::nullopt}, {"    1,5E", std::nullopt},
        {"    ,   ", std::nullopt}, {"  1,2,3 ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(DownloadBlockDecoder::valueField(c.field), c.value);
    }
}

// The decoder's own reading of a value field gives what the strict German rule of the program gives.
TEST(DownloadBlockDecoder, ValueFieldsAgreeWithTheStrictGermanRule)
{
    // The hex escape is closed before "1,5", since "\xa01" would be read as one escape. The fields
    // also include 9-character ones, signed zeros and values at the float limits.
    const char* const fields[] = {
        "       0", "      -0", "   12,25", "  -12,25", "0,1     ", "  ,5    ", "  5,    ", "+0000001", "  1e10  ",
        " 1E-45  ", "  1E-46 ", "3,4E38  ", "3,41E38 ", "   1e400", "  1e-400", "99999999", "0,000001", " 1,17E-38",
        "\t1,5\t  ", " 16777217", "1234567,", "-,0000001", "12345678", "1,234E+5", "   1 2  ", " - 1    ", " 1E 5   ",
        "0x10    ", "  1,5EE2", "  1.5   ", "  \xa0" "1,5  ",
    };
    for (const char* field : fields) {
        SCOPED_TRACE(field);
        const QByteArray bytes(field);
        // Latin-1 maps each byte to one character, so 0xA0 reaches the strict rule as a
        // non-breaking space.
        const platform::Conversion<float> strict = platform::strictGermanSingle(QString::fromLatin1(bytes));
        const std::optional<float> own = DownloadBlockDecoder::valueField(bytes);
        ASSERT_EQ(own.has_value(), strict.ok());
        if (own) {
            EXPECT_EQ(*own, strict.value);
            // EXPECT_EQ treats -0 and +0 as equal, so the sign of "-0" is checked on its own.
            EXPECT_EQ(std::signbit(*own), std::signbit(strict.value));
        }
    }
}

TEST(DownloadBlockDecoder, QuarterHourBlocks)
{
    struct Case {
        const char* label;
        QByteArray block;
        BlockOutcome outcome;
        BlockAnswer answer;
        int stored;
        float channel1;
        float channel2;
        QString status;
    };
    // The value of a slot nothing was written to. It differs from the -999 that "***" stores.
    const float none = kovar::kNotTransferred;
    // The header 05031437 is day 5, month 3, year 14, quarter 37. The status shows the day and
    // month without leading zeros and the year as 2000 + 14.
    const QString status = QStringLiteral("Daten 5.3.2014     37.te 1/4h");
    // A block is an 8-byte header plus one 8-byte field per channel, 24 bytes for n = 2, then kD5.
    // A field is checked only as its channel is reached: blanks in channel 2 leave channel 1
    // stored, while a year or quarter outside the archive (99, or 97 of a day's 96) is answered OK
    // with nothing stored.
    const Case cases[] = {
        {"good", "05031437" "    1,50" "     ***" + kD5, BlockOutcome::Records, BlockAnswer::OK, 1, 1.5f, -999, status},
        {"one character too long", "05031437" "    1,50" "     *** " + kD5, BlockOutcome::TransmissionError,
         BlockAnswer::ER, 0, none, none, QString()},
        {"one character too short", "05031437" "    1,50" "    ***" + kD5, BlockOutcome::TransmissionError,
         BlockAnswer::ER, 0, none, none, QString()},
        {"eight blanks in channel 2", "05031437" "    1,50" "        " + kD5, BlockOutcome::TransmissionError,
         BlockAnswer::ER, 1, 1.5f, none, status},
        {"eight blanks in channel 1", "05031437" "        " "    1,50" + kD5, BlockOutcome::TransmissionError,
         BlockAnswer::ER, 0, none, none, status},
        {"a year outside the archive's is answered OK", "05039937" "    1,50" "    2,50" + kD5, BlockOutcome::Records,
         BlockAnswer::OK, 0, none, none, QStringLiteral("Daten 5.3.2099     37.te 1/4h")},
        {"quarter 97", "05031497" "    1,50" "    2,50" + kD5, BlockOutcome::Records, BlockAnswer::OK, 0, none, none,
         QStringLiteral("Daten 5.3.2014     97.te 1/4h")},
        {"a date field that is no number", "0503x437" "    1,50" "    2,50" + kD5, BlockOutcome::TransmissionError,
         BlockAnswer::ER, 0, none, none, QString()},
        {"the empty buffer of a D7", QByteArray(), BlockOutcome::TransmissionError, BlockAnswer::ER, 0, none, none,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Target t(8, true);
        // Phase 0 with packet mode 1 reads one quarter-hour record per block, with 2 channels.
        const kovar::BlockResult r = DownloadBlockDecoder::decode(c.block, 0, 1, 2, t.target);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.answer, c.answer);
        EXPECT_EQ(r.storedRecords, c.stored);
        EXPECT_EQ(t.value(0, 3, 5, 37, 1), c.channel1);
        EXPECT_EQ(t.value(0, 3, 5, 37, 2), c.channel2);
        // An empty status in the table means the case does not check it.
        if (!c.status.isEmpty()) {
            EXPECT_EQ(r.status, c.status);
        }
        // A slot holds every channel of one quarter-hour, so one stored record changes exactly one
        // slot.
        EXPECT_EQ(t.changedSlots(), c.channel1 != none ? 1 : 0) << "nothing else was written";
    }
}

TEST(DownloadBlockDecoder, AnImpossibleDayHasItsSlotAndPhaseOneReadsNothing)
{
    Target t(8, true);
    // 31 February is no date, but the archive has a slot for it, and phase 0 stores there.
    const QByteArray block = "31021401" "    7,25" + kD5;
    EXPECT_EQ(DownloadBlockDecoder::decode(block, 1, 1, 1, t.target).outcome, BlockOutcome::Ignored);
    EXPECT_EQ(t.changedSlots(), 0);
    const kovar::BlockResult r = DownloadBlockDecoder::decode(block, 0, 1, 1, t.target);
    EXPECT_EQ(r.outcome, BlockOutcome::Records);
    EXPECT_EQ(t.value(0, 2, 31, 1, 1), 7.25f);
    EXPECT_EQ(r.loopDay, 31);
    EXPECT_EQ(r.loopMonth, 2);
    // The loop fields report the record's own day, month and quarter; year 14 comes back as index
    // 0.
    EXPECT_EQ(r.loopYear, 0);
    EXPECT_EQ(r.loopQuarter, 1);
}

TEST(DownloadBlockDecoder, AFourHourBlockWithARecordOutsideTheYearsStoresTheOtherFifteen)
{
    Target t(8, true);
    QByteArray block;
    for (int r = 0; r < 16; ++r) {
        const QByteArray quarter = QByteArray::number(17 + r).rightJustified(2, '0');
        // Sixteen records for quarters 17 to 32. Record 2, quarter 19, carries year 99. Channel 1
        // holds the record's index and channel 2 holds -0.25.
        block += "0503" + QByteArray(r == 2 ? "99" : "14") + quarter + QByteArray::number(r).rightJustified(8, ' ')
                 + "   -0,25";
    }
    block += kD5;
    ASSERT_EQ(block.size(), DownloadBlockDecoder::fourHourBlockLength(2));
    const kovar::BlockResult r = DownloadBlockDecoder::decode(block, 0, 0, 2, t.target);
    EXPECT_EQ(r.outcome, BlockOutcome::Records);
    EXPECT_EQ(r.answer, BlockAnswer::OK);
    EXPECT_EQ(r.storedRecords, 15);
    // Quarter 32 is the last record's, so the status follows the last record read even though the
    // third one was skipped.
    EXPECT_EQ(r.status, QStringLiteral("Daten 5.3.2014     32.te 1/4h")) << "the last record's";
    EXPECT_EQ(t.value(0, 3, 5, 17, 1), 0.0f);
    EXPECT_EQ(t.value(0, 3, 5, 19, 1), kovar::kNotTransferred) << "the third record lies in 2099";
    EXPECT_EQ(t.value(0, 3, 5, 32, 1), 15.0f);
    EXPECT_EQ(t.value(0, 3, 5, 32, 2), -0.25f);
    EXPECT_EQ(t.changedSlots(), 15);

    // The same block read as quarter-hour packets is no block.
    EXPECT_EQ(DownloadBlockDecoder::decode(block, 0, 1, 2, t.target).outcome, BlockOutcome::TransmissionError);
}

TEST(DownloadBlockDecoder, FourHourBlocksOf150Channels)
{
    Target t(150, true);
    QByteArray block;
    for (int r = 0; r < 16; ++r) {
        // 15 June 2014, quarters 81 to 96, all two digits.
        block += "150614" + QByteArray::number(81 + r);
        for (int k = 1; k <= 150; ++k)
            block += (QByteArray::number(k * 100 + r) + ",5").rightJustified(8, ' ');
    }
    block += kD5;
    // 16 records of 8 + 150 * 8 = 1208 bytes make 19328, and kD5 adds 4.
    ASSERT_EQ(block.size(), 19332);
    const kovar::BlockResult r = DownloadBlockDecoder::decode(block, 0, 0, 150, t.target);
    ASSERT_EQ(r.outcome, BlockOutcome::Records);
    EXPECT_EQ(r.storedRecords, 16);
    for (int rec = 0; rec < 16; ++rec)
        for (int k : {1, 75, 150})
            EXPECT_EQ(t.value(0, 6, 15, 81 + rec, k), float(k * 100 + rec) + 0.5f);
    EXPECT_EQ(t.changedSlots(), 16);
    // One character short.
    block.remove(100, 1);
    EXPECT_EQ(DownloadBlockDecoder::decode(block, 0, 0, 150, t.target).outcome, BlockOutcome::TransmissionError);
}

} // namespace
