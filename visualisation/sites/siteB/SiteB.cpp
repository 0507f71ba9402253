#include "siteB/SiteB.h"

#include "engine/Display.h"
#include "engine/frmsceno.h"

#include "platform/Numbers.h"

#include <QLabel>

#include <algorithm>

namespace vis {

namespace {

const QString kFbhkw = QStringLiteral("fbhkw");
const QString kZztxt = QStringLiteral("zztxt");
const QString kPditx = QStringLiteral("pditx");

// The engine data on the engine window: the generator's on the left, the engine's below it, the exhaust's and the
// heating side's on the right.
constexpr QRect at(int x, int y, int width = 60) { return QRect(x, y, width, 14); }

QList<AnimationStep> siteBAnimation()
{
    auto step = [](const char* symbol, QList<StatusElement> states, const char* frames, Phase phase, int offset,
                   int stopped) {
        return AnimationStep{QString::fromLatin1(symbol), 1, std::move(states), QString::fromLatin1(frames), phase,
                             offset, stopped};
    };
    auto state = [](const char* array) { return StatusElement{QString::fromLatin1(array), 1}; };
    return {
        step("bhkwbl", {state("engineRunning")}, "bhkwdre", Phase::Wheel, 0, 0),
        step("bhkwmotor", {state("engineRunning")}, "bhkwmot", Phase::Motor, 0, 0),
        // The engine pump turns with either of the engine's heating pumps.
        step("pbhkw", {state("engineHeatingPumpOn"), state("enginePumpOn")}, "pmpdreh", Phase::Pump, 0, 0),
        step("phk", {state("heatingPumpOn")}, "pmpdreh", Phase::Pump, 0, 0),
        step("pkes", {state("boilerPumpOn")}, "pmpdreh", Phase::Pump, 0, 0),
        step("feukes", {state("burnerOn")}, "feuflak", Phase::Pump, 0, 0),
        step("pwwlp", {state("loadingPumpOn")}, "pmpdreh", Phase::Pump, 0, 0),
        step("pwwsp", {state("feedPumpOn")}, "pmpdreh", Phase::Pump, 0, 0),
        step("pwwzp", {state("circulationPumpOn")}, "pmpdreh", Phase::Pump, 0, 0),
        // The engine window's pumps lie on its lighter grey.
        step("pbhkw2", {state("engineHeatingPumpOn")}, "pmpdreh", Phase::Pump, 4, 4),
        step("pbhkw3", {state("engineWaterPumpOn")}, "pmpdreh", Phase::Pump, 4, 4),
    };
}

void setFlag(std::vector<bool>& flags, bool on)
{
    if (flags.size() > 1)
        flags[1] = on;
}

// "PDI": the value as read is kept, whatever the mode, before the caption is made.
void analogRecord(frmsceno& form, const TagSpec& tag, const RecordFields& record)
{
    SiteBForm* b = siteBForm(form);
    if (!b || tag.tag != "PDI" || !record.value || record.index < 0 || record.index >= int(b->pdiValues.size()))
        return;
    b->pdiValues[size_t(record.index)] = *record.value * 0.01;
}

// "BH": the flags of the engine's two pumps from records 33 and 34, judged on the raw value, then the datum's caption.
void engineRecord(frmsceno& form, const TagSpec&, const RecordFields& record)
{
    if (!record.value)
        return;
    const double raw = *record.value;
    if (record.index == 33)
        setFlag(form.statusArrays.engineWaterPumpOn, raw > 5);
    else if (record.index == 34)
        setFlag(form.statusArrays.engineHeatingPumpOn, raw > 5);
    if (const std::optional<QString> caption = engineDataCaption(record.index, raw))
        setCaption(form, kFbhkw, record.index, *caption);
}

// "ZZ": only the label shows the counter; nothing is kept.
void counterRecord(frmsceno& form, const RecordFields& record)
{
    if (!record.value)
        return;
    if (const std::optional<QString> caption = counterCaption(record.index, *record.value))
        setCaption(form, kZztxt, record.index, *caption);
}

// In the pass that finds no record, also ahead of the quit word: the boiler's gas power from the latest values.
void beforeEndMarks(frmsceno& form)
{
    if (const SiteBForm* b = siteBForm(form))
        setCaption(form, kPditx, 100, boilerGasPower(b->pdiValues[15], b->pdiValues[14]));
}

// After every parse: the engine pump's output on the plant picture as the engine window shows it, and day or night.
void closingSteps(frmsceno& form)
{
    setCaption(form, QStringLiteral("aotx"), 50, captionOf(form, kFbhkw, 34));
    if (SiteBForm* b = siteBForm(form); b && b->abstx1)
        b->abstx1->setText(dayOrNight(form.statusArrays, 110));
}

} // namespace

const std::vector<EngineDatum>& engineData()
{
    static const std::vector<EngineDatum> data = {
        {7, "el. Leistung", 0.01, 1, "##0.0", "kW", "XXX.XkW", at(16, 130)},
        {8, "th. Leistung", 0.01, 1, "##0.0", "kW", "XXX.XkW", at(16, 194)},
        {9, "BHKW-HZG-VL", 0.01, 1, "##0.0", "°C", "XXX.X°C", at(490, 70)},
        {10, "BHKW-HZG-RL", 0.01, 1, "##0.0", "°C", "XXX.X°C", at(490, 330)},
        {13, "HZG n. Abgaswärmetauscher", 0.01, 1, "##0.0", "°C", "XXX.X°C", at(376, 156)},
        {14, "Primärkreisrücklauf", 0.01, 1, "##0.0", "°C", "XXX.X°C", at(376, 226)},
        {15, "Motorwasser", 0.01, 1, "##0.0", "°C", "XXX.X°C", at(190, 208)},
        {16, "Öltemp.", 0.01, 1, "##0.0", "°C", "XXX.X°C", at(190, 224)},
        {17, "Primärvorlauf", 0.01, 1, "##0.0", "°C", "XXX.X°C", at(376, 60)},
        {18, "Abgas n. Wärmetauscher", 0.01, 1, "##0.0", "°C", "XXX.X°C", at(376, 108)},
        {19, "Ansaugluft", 0.01, 1, "##0.0", "°C", "XXX.X°C", at(190, 256)},
        {20, "Gehäusetemp.", 0.01, 1, "##0.0", "°C", "XXX.X°C", at(190, 240)},
        {21, "Generatorwicklung", 0.01, 1, "##0.0", "°C", "XXX.X°C", at(16, 162)},
        {22, "Lambdasondenspannung", 0.1, 1, "##0.0", "mV", "XXX.XmV", at(256, 240)},
        {23, "Motorwasserdruck", 0.01, 2, "#0.00", "bar", "XX.XXbar", at(256, 208)},
        {24, "Öldruck", 0.01, 2, "#0.00", "bar", "XX.XXbar", at(256, 224)},
        {25, "Abgasgegendruck", 0.01, 1, "##0.0", "mbar", "XXX.Xmbar", at(376, 124)},
        {27, "Abgas v. KAT", 0.1, 1, "##0.0", "°C", "XXX.X°C", at(200, 50)},
        {28, "Abgas n. KAT", 0.1, 1, "##0.0", "°C", "XXX.X°C", at(264, 50)},
        {29, "Drehzahl", 1, 0, "###0", "UPM", "XXXXUPM", at(190, 192)},
        {30, "Strom", 0.1, 1, "##0.0", "A", "XXX.XA", at(16, 146)},
        {31, "Punrund (el. Leistungsschwankung)", 0.01, 2, "#0.00", "%", "XX.XX%", at(16, 178)},
        {32, "PWM Gasdruckregler", 0.1, 1, "##0.0", "%", "XXX.X%", at(256, 256)},
        {33, "PWM Motorwasserpumpe", 0.1, 1, "##0.0", "%", "XXX.X%", at(346, 284)},
        {34, "PWM Heizungspumpe", 0.1, 1, "##0.0", "%", "XXX.X%", at(490, 296)},
        {35, "Öffnung Motorwassermischer", 0.1, 1, "##0.0", "%", "XXX.X%", at(256, 192)},
        {36, "Zündung  ° vor OT", 0.1, 1, "#0.0", "°vOT", "XX.X°vOT", at(256, 312)},
        {37, "Zündung Schließzeit", 0.1, 1, "#0.0", "ms", "XX.Xms", at(256, 328)},
    };
    return data;
}

std::optional<QString> engineDataCaption(int index, double raw)
{
    const std::vector<EngineDatum>& data = engineData();
    const auto it = std::find_if(data.begin(), data.end(), [index](const EngineDatum& d) { return d.index == index; });
    if (it == data.end())
        return std::nullopt;
    const double value = platform::roundHalfEven(raw * it->scale, it->decimals);
    return platform::formatNumber(value, QString::fromLatin1(it->pattern)) + QString::fromUtf8(it->unit);
}

std::optional<QString> counterCaption(int index, double value)
{
    if (index < 1 || index > 10)
        return std::nullopt;
    static const QString pattern = QStringLiteral("#######0.0");
    return platform::formatNumber(platform::roundHalfEven(value * 0.1, 1), pattern)
        + (index == 2 ? QStringLiteral("Bh") : QStringLiteral("kWh"));
}

QString boilerGasPower(double total, double engine)
{
    // No rounding of its own: the pattern decides a value halfway between two tenths.
    static const QString pattern = QStringLiteral("##0.0");
    return platform::formatNumber(total - engine, pattern) + QStringLiteral("kW");
}

SiteConfig siteBConfig()
{
    SiteConfig site;
    site.caption = QStringLiteral("Visualisierung Heizzentrale Kerrow Str. Tollmar");
    site.tags = standardTags();
    // The engine-data records stand between the binary inputs and the counters.
    const auto zz = std::find_if(site.tags.begin(), site.tags.end(), [](const TagSpec& t) { return t.tag == "ZZ"; });
    site.tags.insert(zz, TagSpec{"BH", RecordKind::SiteRecord, kFbhkw, 2, 5});
    site.statusUpperBounds = {
        {QStringLiteral("heatingPumpOn"), 16},       {QStringLiteral("boilerPumpOn"), 8},
        {QStringLiteral("burnerOn"), 8},             {QStringLiteral("enginePumpOn"), 8},
        {QStringLiteral("engineRunning"), 8},        {QStringLiteral("loadingPumpOn"), 8},
        {QStringLiteral("feedPumpOn"), 8},           {QStringLiteral("circulationPumpOn"), 8},
        {QStringLiteral("binaryInput"), 180},        {QStringLiteral("engineHeatingPumpOn"), 8},
        {QStringLiteral("engineWaterPumpOn"), 8},
    };
    site.faultDigits = 3;
    // Units 1 to 7 only.
    site.unitTexts = standardUnitTexts().mid(0, 8);
    site.buildDisplay = buildSiteBDisplay;
    site.analogRecord = analogRecord;
    site.siteRecord = engineRecord;
    site.counterRecord = counterRecord;
    site.beforeEndMarks = beforeEndMarks;
    site.closingSteps = closingSteps;
    site.animation = siteBAnimation();
    return site;
}

} // namespace vis
