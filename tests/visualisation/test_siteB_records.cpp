// Site B's records as byte scripts through its window, under the German locale: engine data, counters, the kept gas
// powers and the boiler's gas power computed from them, the closing steps, and what the site's settings leave out.
#include "SiteBWindow.h"

#include "engine/Display.h"

#include <QMap>

using kovartest::SiteBWindowTest;

namespace {

struct Change {
    const char* control;
    const char* text;
};

struct Element {
    const char* array;
    int index;
};

struct Script {
    const char* name;
    QList<QByteArray> blocks; // each handed over with the end mark and a block number of its own
    // The captions that differ, after the last block, from those of a block without records.
    QList<Change> changes;
    // The status elements that are set afterwards; every other one is clear.
    QList<Element> on = {};
    // The lines of the fault list.
    QStringList faults = {};
};

void PrintTo(const Script& s, std::ostream* os)
{
    *os << s.name;
}

class SiteBRecords : public SiteBWindowTest, public ::testing::WithParamInterface<Script> {
protected:
    // Every display field and the day/night label by name.
    QMap<QString, QString> captions() const
    {
        QMap<QString, QString> all;
        for (const auto& members : std::as_const(window->controlArrays))
            for (const QLabel* label : members)
                all[label->objectName()] = label->text();
        all[QStringLiteral("abstx1")] = text(QStringLiteral("abstx1"));
        return all;
    }
    QStringList setElements() const
    {
        QStringList set;
        vis::PlantStatus& s = window->statusArrays;
        for (const char* name : {"heatingPumpOn", "boilerPumpOn", "burnerOn", "enginePumpOn", "engineRunning",
                                 "loadingPumpOn", "feedPumpOn", "circulationPumpOn", "binaryInput",
                                 "engineHeatingPumpOn", "engineWaterPumpOn"}) {
            const std::vector<bool>& a = *s.array(QLatin1String(name));
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i])
                    set << QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
        }
        if (s.generalFault)
            set << QStringLiteral("generalFault");
        return set;
    }
};

TEST_P(SiteBRecords, Runs)
{
    const Script& s = GetParam();
    open();
    QMap<QString, QString> expected = captions();
    // What every parse writes: the boiler's gas power (no gas power received: 0), day or night, and the engine
    // pump's output as the engine window shows it.
    expected[QStringLiteral("pditx_100")] = QStringLiteral("0,0kW");
    expected[QStringLiteral("abstx1")] = QStringLiteral("Tag");
    for (const Change& c : s.changes)
        expected[QLatin1String(c.control)] = QString::fromUtf8(c.text);
    QStringList on;
    for (const Element& e : s.on)
        on << QStringLiteral("%1(%2)").arg(QLatin1String(e.array)).arg(e.index);

    for (const QByteArray& block : s.blocks)
        parse(block);

    const QMap<QString, QString> shown = captions();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(shown.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(setElements(), on);
    QString faults = QStringLiteral("anstehende Störungen:\r\n");
    for (const QString& line : s.faults)
        faults += QStringLiteral("\r\n") + line;
    EXPECT_EQ(window->textstoerzeig->text(), faults + QStringLiteral("\r\nkeine weiteren Störungen"));
    EXPECT_TRUE(exits.isEmpty());
}

// clang-format off
const Script kScripts[] = {
    {"EngineDataOfEachKind", {"BH007 0 0001234\r\nBH029 0 0001500\r\nBH023 0 0000250\r\nBH036 0 0000125\r\n"},
     {{"fbhkw_7", "12,3kW"}, {"fbhkw_29", "1500UPM"}, {"fbhkw_23", "2,50bar"}, {"fbhkw_36", "12,5°vOT"}}},
    // Every datum with the same raw value: its scale, decimals, pattern and unit. A hundredth's half goes to the even
    // tenth.
    {"EveryEngineDatum",
     {"BH007 0 0012345 BH008 0 0012345 BH009 0 0012345 BH010 0 0012345 BH013 0 0012345 BH014 0 0012345 "
      "BH015 0 0012345 BH016 0 0012345 BH017 0 0012345 BH018 0 0012345 BH019 0 0012345 BH020 0 0012345 "
      "BH021 0 0012345 BH022 0 0012345 BH023 0 0012345 BH024 0 0012345 BH025 0 0012345 BH027 0 0012345 "
      "BH028 0 0012345 BH029 0 0012345 BH030 0 0012345 BH031 0 0012345 BH032 0 0012345 BH033 0 0012345 "
      "BH034 0 0012345 BH035 0 0012345 BH036 0 0012345 BH037 0 0012345 "},
     {{"fbhkw_7", "123,4kW"}, {"fbhkw_8", "123,4kW"}, {"fbhkw_9", "123,4°C"}, {"fbhkw_10", "123,4°C"},
      {"fbhkw_13", "123,4°C"}, {"fbhkw_14", "123,4°C"}, {"fbhkw_15", "123,4°C"}, {"fbhkw_16", "123,4°C"},
      {"fbhkw_17", "123,4°C"}, {"fbhkw_18", "123,4°C"}, {"fbhkw_19", "123,4°C"}, {"fbhkw_20", "123,4°C"},
      {"fbhkw_21", "123,4°C"}, {"fbhkw_22", "1234,5mV"}, {"fbhkw_23", "123,45bar"}, {"fbhkw_24", "123,45bar"},
      {"fbhkw_25", "123,4mbar"}, {"fbhkw_27", "1234,5°C"}, {"fbhkw_28", "1234,5°C"}, {"fbhkw_29", "12345UPM"},
      {"fbhkw_30", "1234,5A"}, {"fbhkw_31", "123,45%"}, {"fbhkw_32", "1234,5%"}, {"fbhkw_33", "1234,5%"},
      {"fbhkw_34", "1234,5%"}, {"fbhkw_35", "1234,5%"}, {"fbhkw_36", "1234,5°vOT"}, {"fbhkw_37", "1234,5ms"},
      {"aotx_50", "1234,5%"}},
     {{"engineHeatingPumpOn", 1}, {"engineWaterPumpOn", 1}}},
    {"HalvesToEvenAndNegative", {"BH009 0 0000125 BH010 0 0000135 BH013 0 00-0125 "},
     {{"fbhkw_9", "1,2°C"}, {"fbhkw_10", "1,4°C"}, {"fbhkw_13", "-1,2°C"}}},
    {"ModeAndUnitPlayNoPart", {"BH007 x xx01234 BH029 7 1101500 "}, {{"fbhkw_7", "12,3kW"}, {"fbhkw_29", "1500UPM"}}},
    {"EngineValueThatIsNoNumberShowsNothing", {"BH007 0 0001x34 BH034 0 00 4 0 "}, {}},
    {"EngineWaterPumpOnAboveFive", {"BH033 0 0000006\r\n"}, {{"fbhkw_33", "0,6%"}}, {{"engineWaterPumpOn", 1}}},
    {"EngineWaterPumpOffAtFive", {"BH033 0 0000006\r\n", "BH033 0 0000005\r\n"}, {{"fbhkw_33", "0,5%"}}},
    {"HeatingPumpFlagAndTheEnginePumpsOutput", {"BH034 0 0000006\r\n"},
     {{"fbhkw_34", "0,6%"}, {"aotx_50", "0,6%"}}, {{"engineHeatingPumpOn", 1}}},
    {"HeatingPumpOffAtFive", {"BH034 0 0000006\r\n", "BH034 0 0000005\r\n"},
     {{"fbhkw_34", "0,5%"}, {"aotx_50", "0,5%"}}},
    {"EngineIndexesWithoutAFieldChangeNothing",
     {"BH011 0 0001234 BH012 0 0001234 BH026 0 0001234 BH006 0 0001234 BH038 0 0001234 BH000 0 0000009 "}, {}},
    {"EngineRecordInFrontOfABinaryInputIsLost", {"BH007 0 0001234\r\nBI110 0 001\r\n"},
     {{"abstx1", "Nacht"}}, {{"binaryInput", 110}}},
    {"CountersShowATenthWithTheirUnit",
     {"ZZ002 1 080000012345\r\nZZ001 1 080000012345\r\nZZ010 7 990000000007\r\nZZ005 0 089999999999\r\n"},
     {{"zztxt_2", "1234,5Bh"}, {"zztxt_1", "1234,5kWh"}, {"zztxt_10", "0,7kWh"}, {"zztxt_5", "999999999,9kWh"}}},
    {"CountersOutsideOneToTenChangeNothing", {"ZZ011 1 080000012345\r\nZZ000 1 080000012345\r\nZZ-01 1 080000012345\r\n"},
     {}},
    {"BoilerGasPowerIsTotalLessEngine", {"PDI15 0 040005000\r\nPDI14 0 040002000\r\n"},
     {{"pditx_15", "50kW"}, {"pditx_14", "20kW"}, {"pditx_100", "30,0kW"}}},
    {"NegativeBoilerGasPower", {"PDI14 1 040002500\r\nPDI15 1 040002000\r\n"},
     {{"pditx_14", "25,0kW"}, {"pditx_15", "20,0kW"}, {"pditx_100", "-5,0kW"}}},
    {"GasPowersOfEarlierBlocksCount", {"PDI15 0 040005000\r\n", "AI001 1 010002150\r\n", "PDI14 0 040002000\r\n"},
     {{"pditx_15", "50kW"}, {"pditx_14", "20kW"}, {"pditx_100", "30,0kW"}, {"aitx_1", "21,5°C"}}},
    // The pattern alone decides the halfway case, away from zero; the caption of the record itself goes to the even.
    {"HalfwayBoilerGasPowerGoesAwayFromZero", {"PDI15 1 040000025\r\n"},
     {{"pditx_15", "0,2kW"}, {"pditx_100", "0,3kW"}}},
    {"HalfwayNegativeBoilerGasPower", {"PDI14 1 040000025\r\n"}, {{"pditx_14", "0,2kW"}, {"pditx_100", "-0,3kW"}}},
    {"GasPowerWithModeThreeIsKeptAndShownNowhere", {"PDI15 3 040005000\r\n"}, {{"pditx_100", "50,0kW"}}},
    {"GasPowerOutsideTheKeptIndexesIsNotKept", {"PDI40 0 040005000\r\nPDI-1 0 040005000\r\n"}, {}},
    {"OutputFiftyIsOverwrittenWithTheEngineWindowsPumpOutput", {"AA050 1 070005000\r\nAA009 1 070004000\r\n"},
     {{"aotx_9", "40,0%"}}},
    {"OutputFiftyShowsTheEngineWindowsValue", {"AA050 1 070005000\r\nBH034 0 0000450\r\n"},
     {{"fbhkw_34", "45,0%"}, {"aotx_50", "45,0%"}}, {{"engineHeatingPumpOn", 1}}},
    {"HeatingPumpSeventeenIsOutsideTheArray", {"PH017 0 001\r\nPH016 0 001\r\n"}, {}, {{"heatingPumpOn", 16}}},
    {"FaultNumbersHaveThreeDigits", {"STOE007Kesselst\x94rung   \r\n"}, {}, {}, {"007 Kesselstörung   "}},
    {"NightFromBinaryInput110", {"BI110 0 001\r\n"}, {{"abstx1", "Nacht"}}, {{"binaryInput", 110}}},
    {"DayAgainWhenItClears", {"BI110 0 001\r\n", "BI110 0 000\r\n"}, {}},
    {"EmptyBlock", {""}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Blocks, SiteBRecords, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

class SiteBParseTest : public SiteBWindowTest {};

TEST_F(SiteBParseTest, BeforeTheFirstBlockThePlaceholdersShowAndTheFirstBlockWritesTheComputedFields)
{
    open();
    EXPECT_EQ(text(QStringLiteral("pditx_100")), QStringLiteral("XXXXkW"));
    EXPECT_EQ(text(QStringLiteral("aotx_50")), QStringLiteral("XXX.X%"));
    EXPECT_EQ(text(QStringLiteral("abstx1")), QStringLiteral("Nacht"));
    parse("");
    EXPECT_EQ(text(QStringLiteral("pditx_100")), QStringLiteral("0,0kW"));
    EXPECT_EQ(text(QStringLiteral("aotx_50")), QStringLiteral("XXX.X%"));
    EXPECT_EQ(text(QStringLiteral("abstx1")), QStringLiteral("Tag"));
}

TEST_F(SiteBParseTest, BlockThatQuitsStillComputesTheBoilerGasPower)
{
    // What the boiler's gas power showed each time it was computed, and when the closing steps ran.
    vis::SiteConfig site = vis::siteBConfig();
    QStringList steps;
    site.beforeEndMarks = [&steps, before = site.beforeEndMarks](frmsceno& form) {
        before(form);
        steps << vis::captionOf(form, QStringLiteral("pditx"), 100);
    };
    site.closingSteps = [&steps, closing = site.closingSteps](frmsceno& form) {
        closing(form);
        steps << QStringLiteral("closing");
    };
    open(site);
    window->setTxttovis("PDI15 0 040005000\r\nBEENDEN");
    EXPECT_EQ(exits, (QList<int>{0}));
    // The block that quits computes it and goes no further; the quit path's emptied block is parsed to its end.
    EXPECT_EQ(steps, (QStringList{"50,0kW", "50,0kW", "closing"}));
}

TEST_F(SiteBParseTest, GasPowersAreKeptForIndexes0To32AsReadInAnyMode)
{
    open();
    parse("PDI00 0 040000100 PDI07 9 04-001234 PDI32 3 040000001 PDI33 0 040009999 PDI15 2 040005000 ");
    std::array<double, 33> expected{};
    expected[0] = 100 * 0.01;
    expected[7] = -1234 * 0.01;
    expected[32] = 1 * 0.01;
    expected[15] = 5000 * 0.01;
    EXPECT_EQ(siteB().pdiValues, expected);
    EXPECT_EQ(text(QStringLiteral("pditx_15")), QStringLiteral("50,00kW"));
}

} // namespace
