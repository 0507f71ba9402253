/*
 * Sizes the status arrays from a site's bounds and finds an array by its name. The status records
 * and the animation table both name arrays as strings, and this lookup makes them reach the same
 * vector. The constructor goes through the same lookup, so a bound under a name not in the table
 * is skipped.
 */
#include "engine/PlantStatus.h"

namespace vis {

PlantStatus::PlantStatus(const QHash<QString, int>& upperBounds)
{
    // A bound b gives b + 1 elements, all false: bound 70 gives indexes 0 to 70, and a bound of -1
    // or less gives an empty array.
    for (auto it = upperBounds.cbegin(); it != upperBounds.cend(); ++it)
        if (std::vector<bool>* a = array(it.key()))
            a->assign(size_t(std::max(0, it.value() + 1)), false);
}

std::vector<bool>* PlantStatus::array(const QString& name)
{
    static const QHash<QString, std::vector<bool> PlantStatus::*> members = {
        {QStringLiteral("heatingPumpOn"), &PlantStatus::heatingPumpOn},
        {QStringLiteral("boilerPumpOn"), &PlantStatus::boilerPumpOn},
        {QStringLiteral("burnerOn"), &PlantStatus::burnerOn},
        {QStringLiteral("enginePumpOn"), &PlantStatus::enginePumpOn},
        {QStringLiteral("engineRunning"), &PlantStatus::engineRunning},
        {QStringLiteral("loadingPumpOn"), &PlantStatus::loadingPumpOn},
        {QStringLiteral("feedPumpOn"), &PlantStatus::feedPumpOn},
        {QStringLiteral("circulationPumpOn"), &PlantStatus::circulationPumpOn},
        {QStringLiteral("binaryInput"), &PlantStatus::binaryInput},
        {QStringLiteral("engineHeatingPumpOn"), &PlantStatus::engineHeatingPumpOn},
        {QStringLiteral("engineWaterPumpOn"), &PlantStatus::engineWaterPumpOn},
    };
    const auto it = members.constFind(name);
    // generalFault is a plain bool and not in the table, so asking for it yields nullptr.
    return it == members.cend() ? nullptr : &(this->*(it.value()));
}

} // namespace vis
