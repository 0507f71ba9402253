#include "siteB/SiteB.h"

#include <algorithm>

namespace vis {

SiteConfig siteBConfig()
{
    SiteConfig site;
    site.caption = QStringLiteral("Visualisierung Heizzentrale Kerrow Str. Tollmar");
    site.tags = standardTags();
    // The engine-data records stand between the binary inputs and the counters.
    const auto zz = std::find_if(site.tags.begin(), site.tags.end(), [](const TagSpec& t) { return t.tag == "ZZ"; });
    site.tags.insert(zz, TagSpec{"BH", RecordKind::SiteRecord, QStringLiteral("fbhkw"), 2, 5});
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
    return site;
}

} // namespace vis
