/*
 * Builds site A's configuration for the engine's window: its caption, tags, status array bounds,
 * fault digits, unit texts, display builder, counter record handler, closing steps and animation
 * table. Counter records go through storeCounter into the site form's counterValues. After each
 * parse, the closing steps refresh the day/night labels and rebuild the counter report from those
 * stored values. Both callbacks do nothing when the window has no site A part.
 */
#include "siteA/SiteA.h"

#include "engine/Controls.h"
#include "engine/Display.h"
#include "engine/frmsceno.h"

#include "platform/Clock.h"

#include <QLabel>

namespace vis {

namespace {

QList<AnimationStep> siteAAnimation()
{
    // The pump helper gives a symbol the status element of the same index, together with the pump
    // frame set and the pump phase.
    auto pump = [](const char* symbol, int index, const char* array) {
        return AnimationStep{QString::fromLatin1(symbol), index, {{QString::fromLatin1(array), index}},
                             QStringLiteral("pmpdreh"), Phase::Pump, 0, 0};
    };
    QList<AnimationStep> steps;
    steps.append({QStringLiteral("bhkwbl"), 1, {{QStringLiteral("engineRunning"), 1}}, QStringLiteral("bhkwdre"),
                  Phase::Wheel, 0, 0});
    steps.append(pump("pbhkw", 1, "enginePumpOn"));
    // The heating-circuit pumps lie on the lighter grey of their window.
    for (int i = 1; i <= 4; ++i)
        steps.append({QStringLiteral("phk"), i, {{QStringLiteral("heatingPumpOn"), i}}, QStringLiteral("pmpdreh"),
                      Phase::Pump, 4, 4});
    steps.append(pump("pkes", 1, "boilerPumpOn"));
    steps.append({QStringLiteral("feukes"), 1, {{QStringLiteral("burnerOn"), 1}}, QStringLiteral("feuflak"),
                  Phase::Pump, 0, 0});
    steps.append(pump("pwwlp", 1, "loadingPumpOn"));
    steps.append(pump("pwwsp", 1, "feedPumpOn"));
    steps.append(pump("pwwzp", 1, "circulationPumpOn"));
    // Indexes 3 and 4 of "pwwlp" are the solar buffer's discharge and charge pumps in the symbol
    // table. They are driven by elements 3 and 4 of loadingPumpOn.
    steps.append(pump("pwwlp", 3, "loadingPumpOn"));
    steps.append(pump("pwwlp", 4, "loadingPumpOn"));
    return steps;
}

// After every parse: the day/night labels of the heating circuits from binary inputs 110 to 113, and the counter
// report with the time of the parse.
void closingSteps(frmsceno& form)
{
    SiteAForm* a = siteAForm(form);
    if (!a)
        return;
    for (int k = 1; k <= 4; ++k)
        if (a->abstx[size_t(k)])
            a->abstx[size_t(k)]->setText(dayOrNight(form.statusArrays, 109 + k));
    if (form.textzaehl)
        form.textzaehl->setText(counterReport(a->counterValues, platform::Clock::now()));
}

} // namespace

SiteConfig siteAConfig()
{
    SiteConfig site;
    site.caption = QStringLiteral("Visualisierung Heizzentrale  Am Halvoria  Brennig");
    site.tags = standardTags();
    site.statusUpperBounds = {
        {QStringLiteral("heatingPumpOn"), 32},    {QStringLiteral("boilerPumpOn"), 8},
        {QStringLiteral("burnerOn"), 8},          {QStringLiteral("enginePumpOn"), 8},
        {QStringLiteral("engineRunning"), 8},     {QStringLiteral("loadingPumpOn"), 8},
        {QStringLiteral("feedPumpOn"), 8},        {QStringLiteral("circulationPumpOn"), 8},
        {QStringLiteral("binaryInput"), 180},
    };
    site.faultDigits = 2;
    site.unitTexts = standardUnitTexts();
    site.buildDisplay = buildSiteADisplay;
    site.counterRecord = [](frmsceno& form, const RecordFields& record) {
        if (SiteAForm* a = siteAForm(form))
            storeCounter(a->counterValues, record);
    };
    site.closingSteps = closingSteps;
    site.animation = siteAAnimation();
    return site;
}

} // namespace vis
