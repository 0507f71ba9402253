#include "siteA/SiteA.h"

namespace vis {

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
    return site;
}

} // namespace vis
