// The data-block parser as byte scripts: a block in, the sink's calls out, under the German locale.
#include "support/QtPrinters.h"

#include "engine/DataBlockParser.h"

#include "siteA/SiteA.h"
#include "siteB/SiteB.h"

#include "platform/Text.h"

#include <QStringList>

#include <gtest/gtest.h>

using vis::DataBlockParser;

namespace {

// Writes every call as one line: "aitx 1 = 21,5°C", "burnerOn 8 on", "SG on", "ZZ 1", "BH 7", "before", "closing".
class RecordingSink : public vis::ParserSink {
public:
    void caption(const vis::TagSpec& tag, int index, const QString& text) override
    {
        // The caption is recorded under the tag's target control name, so "aitx 1" stands for the
        // caption given to AI record 1.
        calls << QStringLiteral("%1 %2 = %3").arg(tag.target).arg(index).arg(text);
    }
    void status(const vis::TagSpec& tag, int index, bool on) override
    {
        calls << QStringLiteral("%1 %2 %3").arg(tag.target).arg(index).arg(on ? u"on" : u"off");
    }
    void generalFault(bool on) override { calls << QStringLiteral("SG %1").arg(on ? u"on" : u"off"); }
    // The fault list is stored rather than appended, so only the last text handed over is checked.
    void faultList(const QString& text) override { faults = text; }
    void counterRecord(const vis::RecordFields& r) override
    {
        // A record with no value is written as "-" so that it can be told apart from a value of 0.
        calls << QStringLiteral("ZZ %1 %2").arg(r.index).arg(r.value ? QString::number(*r.value) : QStringLiteral("-"));
    }
    void siteRecord(const vis::TagSpec& tag, const vis::RecordFields& r) override
    {
        // Site records are written under their raw tag bytes, for example "BH 7 1234".
        calls << QStringLiteral("%1 %2 %3")
                     .arg(QString::fromLatin1(tag.tag))
                     .arg(r.index)
                     .arg(r.value ? QString::number(*r.value) : QStringLiteral("-"));
    }
    // The two markers show the order: every record call comes before "before", and "closing" comes
    // last.
    void beforeEndMarks() override { calls << QStringLiteral("before"); }
    void closingSteps() override { calls << QStringLiteral("closing"); }

    QStringList calls;
    QString faults;
};

enum class Site { A, B };
// None: the block has no end mark; Mark: "VISEND" or ESC ESC v was found; Quit: the quit word
// "BEENDEN" was found.
enum class End { None, Mark, Quit };

struct Script {
    const char* name;
    Site site;
    QByteArray block;
    // The runner adds "before" and, unless the script quits, "closing".
    QStringList calls; // without "before" and "closing"
    End end = End::Mark;
    // Each line is written as the fault number, a space and the text.
    QStringList faultLines = {}; // the lines between the head and the tail of the fault list
};

QString faultListOf(const QStringList& lines)
{
    // With no lines, the result is "anstehende Störungen:\r\n\r\nkeine weiteren Störungen", the
    // same text the window shows after a block without faults.
    QString text = QStringLiteral("anstehende Störungen:\r\n");
    for (const QString& line : lines)
        text += QStringLiteral("\r\n") + line;
    return text + QStringLiteral("\r\nkeine weiteren Störungen");
}

class ParserScript : public ::testing::TestWithParam<Script> {};

TEST_P(ParserScript, Runs)
{
    const Script& s = GetParam();
    const vis::SiteConfig site = s.site == Site::A ? vis::siteAConfig() : vis::siteBConfig();
    const DataBlockParser parser(site);
    RecordingSink sink;
    // The sink collects every call in order, and the outcome tells whether the parse quit or saw
    // an end mark.
    const DataBlockParser::Outcome outcome = parser.parse(s.block, sink);

    QStringList expected = s.calls;
    expected << QStringLiteral("before");
    // A quitting parse still calls beforeEndMarks() but stops before closingSteps().
    if (s.end != End::Quit)
        expected << QStringLiteral("closing");
    EXPECT_EQ(sink.calls, expected);
    EXPECT_EQ(outcome.quit, s.end == End::Quit);
    EXPECT_EQ(outcome.endMarkSeen, s.end == End::Mark);
    if (s.end == End::Quit)
        EXPECT_TRUE(sink.faults.isEmpty()) << "a parse that quits finishes no fault list";
    else
        EXPECT_EQ(sink.faults, faultListOf(s.faultLines));
}

// Two escape bytes followed by a lowercase v, which ends a block like "VISEND".
const QByteArray kEsc("\x1b\x1bv");

// clang-format off
const Script kScripts[] = {
    {"EmptyBlockChangesNothingAndAsksForNothing", Site::A, "", {}, End::None},
    {"RecordInFrontOfAHigherTagIsLost", Site::A,
     "TH001 1 010007000\r\nAI001 1 010002150\r\nVISEND17",
     {"aitx 1 = 21,5°C"}},
    {"ModeZeroRoundsHalfToEven", Site::A,
     "AI001 0 010000250\r\nAI002 0 010000350\r\nVISEND", {"aitx 1 = 2°C", "aitx 2 = 4°C"}},
    {"ModeOneAndTwoAndNegative", Site::A,
     "AI001 1 01-000216 AI002 2 020000215 AI003 1 010000225 VISEND",
     {"aitx 1 = -2,2°C", "aitx 2 = 2,15bar", "aitx 3 = 2,2°C"}},
    {"ModeThreeChangesNoCaption", Site::A, "AI001 3 010002150VISEND", {}},
    {"UnitsWithoutTextShowTheNumberAlone", Site::A,
     "AI001 1 000002150 AI002 1 120002150 AI003 1 080002150 VISEND",
     {"aitx 1 = 21,5", "aitx 2 = 21,5", "aitx 3 = 21,5kWh"}},
    {"SiteBHasNoUnitsBeyondSeven", Site::B,
     "AI001 1 070002150 AI002 1 080002150 AI003 1 110002150 VISEND",
     {"aitx 1 = 21,5%", "aitx 2 = 21,5", "aitx 3 = 21,5"}},
    {"StatusBoundsOfEachSite", Site::A,
     "PH032 0 001 PH033 0 001 KL008 0 001 KL009 0 001 KL-01 0 001 VISEND",
     {"heatingPumpOn 32 on", "burnerOn 8 on"}},
    {"SiteBStopsItsHeatingPumpsAtSixteen", Site::B,
     "PH016 0 000 PH017 0 001 VISEND", {"heatingPumpOn 16 off"}},
    {"StateOneIsOnAnyOtherDigitOff", Site::A,
     "BI110 0 001 BI111 0 002 BI112 0 000 VISEND",
     {"binaryInput 110 on", "binaryInput 111 off", "binaryInput 112 off"}},
    {"GeneralFaultTakesAnyIndex", Site::A,
     "SG000 0 001 SGxyz 0 000 VISEND", {"SG on", "SG off"}},
    {"FaultTextsConvertTheirUmlautsOnly", Site::A,
     "STOE07Kesselst\x94rung   \r\nSTOE12Gl\x81h\x81" "berwachung \r\nVISEND",
     {}, End::Mark, {"07 Kesselstörung   ", "12 Glühüberwachung "}},
    {"SiteBFaultNumbersHaveThreeDigits", Site::B,
     "STOE007Kessel          \r\nVISEND", {}, End::Mark, {"007 Kessel          "}},
    {"TagInsideAFaultTextIsFound", Site::A,
     "STOE03AI001 1 010002150\r\nVISEND",
     {"aitx 1 = 21,5°C"}, End::Mark, {"03 AI001 1 01000215"}},
    {"RecordAtTheEndOfTheTextTakesWhatIsLeft", Site::A, "AI005 1 01002", {"aitx 5 = 0,0°C"}, End::None},
    {"FaultAtTheEndOfTheTextHasAShortText", Site::A, "STOE09Kess", {}, End::None, {"09 Kess"}},
    {"FieldCutOffToNothingChangesNothing", Site::A, "AI005 1 01", {}, End::None},
    {"EscEscVAloneEndsTheBlock", Site::A, "AI001 1 010002150" + kEsc + "3", {"aitx 1 = 21,5°C"}},
    {"RecordThenQuitWord", Site::A, "AI001 1 010002150 BEENDEN", {"aitx 1 = 21,5°C"}, End::Quit},
    {"QuitWordBeatsEndMark", Site::A, "VISEND BEENDEN", {}, End::Quit},
    {"SameIndexTwiceTheLaterWins", Site::A,
     "AI001 1 010002150 AI001 1 010002160 VISEND", {"aitx 1 = 21,5°C", "aitx 1 = 21,6°C"}},
    {"LimitValueReadsItsIndexFromPositionThree", Site::A, "GR 01 2 020000150 VISEND", {"grtx 1 = 1,50bar"}},
    {"FieldsThatAreNotNumbers", Site::A,
     "STOExxText AIx01 1 010002150 AI001 x 010002150 AI001 1 010002x50 AI001 1 0x0002150 "
     "PT 1  1 04   2150 PT002 1 04+002150 PH001 0 00x VISEND",
     {"aitx 1 = 21,5", "pthtx 1 = 21,5kW", "pthtx 2 = 21,5kW"}},
    {"UnitElevenIsDegreeCAndTheControllersDegreeSign", Site::A, "AI001 1 110002150 VISEND",
     {QString::fromUtf8("aitx 1 = 21,5°Cø")}},
    {"CountersAndSiteRecordsGoToTheSite", Site::B,
     "BI110 0 001\r\nBH007 0 0001234\r\nBHx07 0 0001234\r\nZZ002 1 080000012345\r\nVISEND",
     {"binaryInput 110 on", "BH 7 1234", "ZZ 2 12345"}},
    {"SiteABHasNoEngineRecordsOfItsOwn", Site::A, "PBH01 1 040000550 BH007 0 0001234 VISEND",
     {"pebisttx 1 = 5,5kW"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Blocks, ParserScript, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Parser, UnitElevenAsBytes)
{
    const DataBlockParser parser(vis::siteAConfig());
    // The unit text is compared as Windows-1252 bytes, so that each of its three characters is
    // checked by its exact code.
    EXPECT_EQ(platform::toCp1252(parser.UnitText(11)), QByteArray("\xb0\x43\xf8"));
    EXPECT_EQ(parser.UnitText(0), QString());
    // Units 0 and 12 both have no text: the table has no entry for either.
    EXPECT_EQ(parser.UnitText(12), QString());
    // Site B has no text for unit 8.
    EXPECT_EQ(vis::DataBlockParser(vis::siteBConfig()).UnitText(8), QString());
}

// Every record of a block whose records stand in list order is read, however long the block.
TEST(Parser, LongBlockInListOrderIsReadCompletely)
{
    QByteArray block;
    for (int i = 0; i < 2000; ++i)
        block += "AI" + QByteArray::number(100 + i % 900) + " 1 010002150\r\n";
    for (int i = 0; i < 2000; ++i)
        block += "BI" + QByteArray::number(100 + i % 81) + " 0 001\r\n";
    block += "VISEND";
    const DataBlockParser parser(vis::siteAConfig());
    RecordingSink sink;
    EXPECT_TRUE(parser.parse(block, sink).endMarkSeen);
    // One call for each of the 4000 records, plus "before" and "closing".
    EXPECT_EQ(sink.calls.size(), 4000 + 2);
    // Call 1999 is the last AI record: 100 + 1999 % 900 = 299.
    EXPECT_EQ(sink.calls[1999], QStringLiteral("aitx %1 = 21,5°C").arg(100 + 1999 % 900));
    // Call 3999 is the last BI record: 100 + 1999 % 81 = 155.
    EXPECT_EQ(sink.calls[3999], QStringLiteral("binaryInput %1 on").arg(100 + 1999 % 81));
}

} // namespace
