/*
 * Tests a tagged binary format in which each variant is a 16-bit little-endian type code followed
 * by its payload, while fixed fields such as Int16 or Date are written raw with no code. A writer
 * and a reader are tested as a pair: every case is checked byte for byte against a hex literal and
 * then read back from that same literal. The reader is tolerant at the end of its data, filling
 * missing bytes with zero, but it throws TaggedValueError on a type code it does not know. The
 * writer refuses strings longer than 65535 bytes. The last tests check Variant's own conversions:
 * numbers, German display text, comparisons and day-count dates.
 */
#include "shared/TaggedValue.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <optional>

using kovar::TaggedValueError;
using kovar::TaggedValueReader;
using kovar::TaggedValueWriter;
using kovar::Variant;
using kovar::VarType;

namespace {

// code is the value typeCode() must report; hex is the exact encoding in lower case, because
// QByteArray::toHex produces lower case.
struct EncodingCase {
    const char* name;
    Variant value;
    uint16_t code;
    const char* hex;
};

TEST(TaggedValue, EveryTypeCodeEncodesByteExactAndReadsBack)
{
    // Worked examples: Integer -2 is code bytes 02 00, then 0xfffe low byte first, giving fe ff.
    // Long 0x12345678 becomes 78 56 34 12. Currency 125000 is 0x1e848, giving 48 e8 01 and five
    // zero bytes. String "K\xFCche" is count 05 00, then its five bytes, with 0xFC kept as one
    // byte. Byte 200 is a single c8 byte, not two.
    const EncodingCase cases[] = {
        {"Empty", Variant(), 0, "0000"},
        {"Null", Variant::null(), 1, "0100"},
        {"Integer", Variant::fromInteger(-2), 2, "0200feff"},
        {"Long", Variant::fromLong(0x12345678), 3, "030078563412"},
        {"Single", Variant::fromSingle(1.5f), 4, "04000000c03f"},
        {"Double", Variant::fromDouble(0.87), 5, "0500d7a3703d0ad7eb3f"},
        {"Currency", Variant::fromCurrencyUnits(125000), 6, "060048e8010000000000"},
        {"Currency negative", Variant::fromCurrencyUnits(-1), 6, "0600ffffffffffffffff"},
        {"Date", Variant::fromDate(32874.5), 7, "070000000000500de040"},
        {"String", Variant::fromBytes("K\xFC" "che"), 8, "080005004bfc636865"},
        {"String empty", Variant::fromBytes(""), 8, "08000000"},
        {"Boolean true", Variant::fromBoolean(true), 11, "0b00ffff"},
        {"Boolean false", Variant::fromBoolean(false), 11, "0b000000"},
        {"Byte", Variant::fromByte(200), 17, "1100c8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The type code is checked on its own, so a wrong code is reported apart from a wrong
        // payload.
        EXPECT_EQ(c.value.typeCode(), c.code);
        TaggedValueWriter w;
        w.writeVariant(c.value);
        EXPECT_EQ(w.bytes().toHex(), QByteArray(c.hex));

        // The reader works from the literal, not from the writer's output, so reading is checked
        // even when writing fails; atEnd proves the value used up every byte.
        TaggedValueReader r(QByteArray::fromHex(c.hex));
        EXPECT_EQ(r.readVariant(), c.value);
        EXPECT_TRUE(r.atEnd());
    }
}

TEST(TaggedValue, RawFixedTypesHaveNoTypeCode)
{
    TaggedValueWriter w;
    // Raw writes give each field only its payload: true becomes ffff (-1) and false 0000, a byte
    // is one byte, 1.25f is 0x3fa00000 (0000a03f), and a date is just the double holding the day
    // count.
    w.writeInt16(-1);
    w.writeInt32(-2);
    w.writeSingle(1.25f);
    w.writeDouble(1.25);
    w.writeDate(32874.0);
    w.writeBoolean(true);
    w.writeBoolean(false);
    w.writeByte(7);
    EXPECT_EQ(w.bytes().toHex(), QByteArray("ffff"
                                            "feffffff"
                                            "0000a03f"
                                            "000000000000f43f"
                                            "00000000400de040"
                                            "ffff"
                                            "0000"
                                            "07"));
    // With no type codes in the data, the reader must be called in the same order and with the
    // same types as the writer.
    TaggedValueReader r(w.bytes());
    EXPECT_EQ(r.readInt16(), -1);
    EXPECT_EQ(r.readInt32(), -2);
    EXPECT_EQ(r.readSingle(), 1.25f);
    EXPECT_EQ(r.readDouble(), 1.25);
    EXPECT_EQ(r.readDate(), 32874.0);
    EXPECT_TRUE(r.readBoolean());
    EXPECT_FALSE(r.readBoolean());
    EXPECT_EQ(r.readByte(), 7);
    EXPECT_TRUE(r.atEnd());
}

// A record as the phone book stores one: variants around raw fields, nothing in between.
TEST(TaggedValue, RecordWithRawFieldBetweenVariants)
{
    // A record here is three variants, then a raw Int16, then one more variant.
    const std::array<Variant, 3> head{Variant::fromBytes("ab"), Variant(), Variant::fromInteger(3)};
    TaggedValueWriter w;
    w.writeVariants(head);
    w.writeInt16(-1);
    w.writeVariant(Variant::fromLong(7));
    // "ab" is 08 00, count 02 00, then 61 62; Empty is 00 00; Integer 3 is 02 00 03 00; the raw -1
    // is ffff with no code; Long 7 is 03 00 07 00 00 00.
    const QByteArray expected = QByteArray::fromHex("080002006162"
                                                    "0000"
                                                    "02000300"
                                                    "ffff"
                                                    "030007000000");
    ASSERT_EQ(w.bytes(), expected);

    TaggedValueReader r(expected);
    std::array<Variant, 3> back;
    // readVariants fills the given array in order and reads exactly as many variants as the array
    // holds.
    r.readVariants(back);
    EXPECT_EQ(back, head);
    EXPECT_EQ(r.readInt16(), -1);
    EXPECT_EQ(r.readVariant(), Variant::fromLong(7));
    EXPECT_TRUE(r.atEnd());
}

TEST(TaggedValue, ReadingPastTheEndYieldsEmptyAndZero)
{
    // Past the end: whole values.
    {
        // After the single Integer 5, every further read returns Empty, 0 or false instead of
        // throwing.
        TaggedValueReader r(QByteArray::fromHex("02000500"));
        EXPECT_EQ(r.readVariant(), Variant::fromInteger(5));
        EXPECT_EQ(r.readVariant(), Variant());
        EXPECT_EQ(r.readInt16(), 0);
        EXPECT_EQ(r.readInt32(), 0);
        EXPECT_EQ(r.readDouble(), 0.0);
        EXPECT_FALSE(r.readBoolean());
        // Each element is set to 1 first, so the test can see that readVariants overwrote it with
        // Empty.
        std::array<Variant, 4> rest{Variant::fromInteger(1), Variant::fromInteger(1), Variant::fromInteger(1),
                                    Variant::fromInteger(1)};
        r.readVariants(rest);
        for (const Variant& v : rest)
            EXPECT_TRUE(v.isEmpty());
    }
    // Values cut by the end: the bytes present are the low bytes, the missing ones 0; a cut text keeps what is there.
    struct Cut {
        const char* name;
        const char* hex;
        Variant expected;
    };
    // "03003412" yields 0x1234 because the missing high bytes count as 0. In "080003" the count's
    // low byte is present but no text follows, so the string is empty. In "02" only the code's low
    // byte is present, which still reads as Integer code 2 with a zero payload.
    const Cut cuts[] = {
        {"Long cut after 2 payload bytes", "03003412", Variant::fromLong(0x1234)},
        {"Integer cut after 1 payload byte", "020034", Variant::fromInteger(0x34)},
        {"String cut after 2 of 5 characters", "080005004142", Variant::fromBytes("AB")},
        {"String count cut", "080003", Variant::fromBytes("")},
        {"type code cut", "02", Variant::fromInteger(0)},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.name);
        TaggedValueReader r(QByteArray::fromHex(c.hex));
        EXPECT_EQ(r.readVariant(), c.expected);
        EXPECT_TRUE(r.atEnd());
        // A cut value leaves the reader at its end, so every further read gives Empty.
        EXPECT_TRUE(r.readVariant().isEmpty());
    }
    // A raw read is cut the same way: two bytes present out of four give 0x1234.
    TaggedValueReader raw(QByteArray::fromHex("3412"));
    EXPECT_EQ(raw.readInt32(), 0x1234);
}

TEST(TaggedValue, UnknownTypeCodeAndOverlongStringAreRefused)
{
    // Integer 1 reads normally. The next code, 09 00, matches no type this reader knows, so that
    // read throws.
    TaggedValueReader r(QByteArray::fromHex("0200010009000000"));
    EXPECT_EQ(r.readVariant(), Variant::fromInteger(1));
    EXPECT_THROW(r.readVariant(), TaggedValueError);

    TaggedValueWriter w;
    // 65535 is the largest count the 16-bit field holds, so the encoding is 4 header bytes plus
    // the text.
    w.writeVariant(Variant::fromBytes(QByteArray(65535, 'x')));
    EXPECT_EQ(w.bytes().size(), 4 + 65535);
    // The Integer comes before the over-long string, yet w2 stays empty after the throw:
    // writeVariants keeps nothing unless every value is written.
    const std::array<Variant, 2> tooLong{Variant::fromInteger(1), Variant::fromBytes(QByteArray(65536, 'x'))};
    TaggedValueWriter w2;
    EXPECT_THROW(w2.writeVariants(tooLong), TaggedValueError);
    EXPECT_TRUE(w2.bytes().isEmpty());
}

TEST(TaggedValue, Cp1252TextWithUmlautsRoundTrips)
{
    // In Windows-1252 each character is one byte: ö is 0xF6, ß is 0xDF and € is 0x80. That is why
    // the raw size equals the character count.
    const QString text = QString::fromUtf8("Größe Ä Ö Ü ä ö ü ß 5 € Heizkörper");
    const Variant v = Variant::fromText(text);
    EXPECT_TRUE(v.rawBytes().contains("Gr\xF6\xDF" "e"));
    EXPECT_TRUE(v.rawBytes().contains("5 \x80"));
    EXPECT_EQ(v.rawBytes().size(), text.size());

    TaggedValueWriter w;
    w.writeVariant(v);
    TaggedValueReader r(w.bytes());
    const Variant back = r.readVariant();
    // Both the stored bytes and the decoded text must survive a write followed by a read.
    EXPECT_EQ(back.rawBytes(), v.rawBytes());
    EXPECT_EQ(back.toString(), text);
}

// Booleans with an unusual stored true value and every other payload go back to the file as they came.
TEST(TaggedValue, StoredBytesRoundTripUnchanged)
{
    // Boolean true stored as 0100 instead of ffff, a NaN bit pattern and the date -1.0 must all go
    // back out bit for bit and not be normalised. They are followed by Null, Byte 255 and Empty.
    const QByteArray stored = QByteArray::fromHex("0b000100"                 // Boolean stored as 1
                                                  "0400ffffffff"             // Single NaN pattern
                                                  "0700000000000000f0bf"     // Date -1.0
                                                  "0100" "1100ff" "0000");
    TaggedValueReader r(stored);
    TaggedValueWriter w;
    while (!r.atEnd())
        w.writeVariant(r.readVariant());
    EXPECT_EQ(w.bytes(), stored);
}

// number is nullopt where the value has no numeric meaning; text is the display form, with ',' as
// the decimal separator.
struct ConversionCase {
    const char* name;
    Variant value;
    std::optional<double> number;
    const char* text;
};

TEST(Variant, NumbersAndDisplayText)
{
    // Currency -125000 is -125000 / 10000 = -12.5. Day count 32874 is 01.01.1990, and its .5 is
    // 12:00, so a whole day count shows the date alone. Boolean true is numerically -1. Numeric
    // text is parsed with a comma, and surrounding blanks are ignored for the number but kept in
    // the display text.
    const ConversionCase cases[] = {
        {"Empty", Variant(), 0.0, ""},
        {"Null", Variant::null(), std::nullopt, ""},
        {"Integer", Variant::fromInteger(14), 14.0, "14"},
        {"Long", Variant::fromLong(-70000), -70000.0, "-70000"},
        {"Single", Variant::fromSingle(1.25f), 1.25, "1,25"},
        {"Double", Variant::fromDouble(0.87), 0.87, "0,87"},
        {"Double large", Variant::fromDouble(1234567.5), 1234567.5, "1234567,5"},
        {"Currency", Variant::fromCurrencyUnits(-125000), -12.5, "-12,5"},
        {"Date with time", Variant::fromDate(32874.5), 32874.5, "01.01.1990 12:00:00"},
        {"Date only", Variant::fromDate(32874.0), 32874.0, "01.01.1990"},
        {"Boolean true", Variant::fromBoolean(true), -1.0, "Wahr"},
        {"Boolean false", Variant::fromBoolean(false), 0.0, "Falsch"},
        {"Byte", Variant::fromByte(255), 255.0, "255"},
        {"numeric text", Variant::fromBytes("0,87"), 0.87, "0,87"},
        {"whole text with blanks", Variant::fromBytes(" 41 "), 41.0, " 41 "},
        {"other text", Variant::fromBytes("abc"), std::nullopt, "abc"},
        {"empty text", Variant::fromBytes(""), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.number(), c.number);
        EXPECT_EQ(c.value.toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(c.value.toDouble(), c.number.value_or(0.0));
    }
}

TEST(Variant, ComparisonsCountEmptyAsZeroAndOtherTextsAsNeither)
{
    // Empty counts as 0, so it is below 1 but not above 0. Null, non-numeric text and empty text
    // are neither below nor above any bound.
    EXPECT_TRUE(Variant().isBelow(1));
    EXPECT_FALSE(Variant().isAbove(0));
    EXPECT_TRUE(Variant::fromBytes("41").isAbove(40));
    EXPECT_TRUE(Variant::fromDouble(2.0).isAbove(1.25));
    for (const Variant& v : {Variant::null(), Variant::fromBytes("abc"), Variant::fromBytes("")}) {
        EXPECT_FALSE(v.isBelow(1));
        EXPECT_FALSE(v.isAbove(-1));
    }
    EXPECT_EQ(Variant::fromBytes("1").toInt(), 1);
    // 12.5 gives 12 and 13.5 gives 14, so halves round to the even neighbour. 40000 exceeds
    // Int16's 32767, so toInt16 has no value, and toInt returns the given default when there is no
    // number.
    EXPECT_EQ(Variant::fromDouble(12.5).toInt32(), 12);
    EXPECT_EQ(Variant::fromDouble(13.5).toInt32(), 14);
    EXPECT_EQ(Variant::fromLong(40000).toInt16(), std::nullopt);
    EXPECT_EQ(Variant::fromBytes("x").toInt(-7), -7);
}

TEST(Variant, DatesCountDaysFromTheZeroDay)
{
    // 18:00 is 0.75 of a day, and 1.1.1990 lies 32874 days after 30.12.1899.
    const QDateTime t(QDate(1990, 1, 1), QTime(18, 0));
    EXPECT_DOUBLE_EQ(kovar::toOleDate(t), 32874.75);
    EXPECT_EQ(kovar::fromOleDate(32874.75), t);
    // Before the zero day the time of day still counts forward.
    EXPECT_EQ(kovar::fromOleDate(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_DOUBLE_EQ(kovar::toOleDate(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    // A count a tiny fraction short of the next whole day comes out as that next midnight rather
    // than a moment before it.
    EXPECT_EQ(kovar::fromOleDate(32874.9999999), QDateTime(QDate(1990, 1, 2), QTime(0, 0)));
}

} // namespace
