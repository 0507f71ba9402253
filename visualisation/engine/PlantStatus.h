#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace vis {

// The status arrays of the window: written only by the parse, read by the animation. All false at program start; an
// element keeps its value until a record changes it. Each array is indexed from 0 to the bound the site gives it; an
// array the site does not have is empty.
struct PlantStatus {
    std::vector<bool> heatingPumpOn;
    std::vector<bool> boilerPumpOn;
    std::vector<bool> burnerOn;
    std::vector<bool> enginePumpOn;
    std::vector<bool> engineRunning;
    std::vector<bool> loadingPumpOn;
    std::vector<bool> feedPumpOn;
    std::vector<bool> circulationPumpOn;
    std::vector<bool> binaryInput;
    std::vector<bool> engineHeatingPumpOn;
    std::vector<bool> engineWaterPumpOn;
    bool generalFault = false;

    // Sizes every array from the site's upper bounds.
    explicit PlantStatus(const QHash<QString, int>& upperBounds = {});
    // The array of that name, or nullptr.
    std::vector<bool>* array(const QString& name);
};

} // namespace vis
