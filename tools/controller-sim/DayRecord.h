#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace sim {

// A controller's one-day chart record, built from its fields: 719 columns, texts left-aligned and padded with
// blanks, numbers right-aligned as whole numbers (scales x 10, values x 100). It is what the controller sends
// between ESC ESC "G" "1" and ESC ESC "G" "0".
struct DayRecord {
    static constexpr int kLength = 719;
    static constexpr int kValues = 96;
    static constexpr double kMissing = -999.0;

    QByteArray name = "Kanal 1";  // 14 columns
    QByteArray unit = "kW";       // 5
    QByteArray weekday = "Fr";    // 2
    QByteArray day = "15";        // 2
    QByteArray month = "03";      // 2
    QByteArray year = "2024";     // 4
    double scaleMin = -10;        // 6 columns, x 10
    double scaleMax = 100;        // 6
    double scaleStep = 10;        // 6
    std::array<double, kValues> values = filled(0); // value i + 1, 7 columns each, x 100

    static std::array<double, kValues> filled(double value);

    // The 719 columns; nothing, and what does not fit, when a field is too wide for its columns.
    std::optional<QByteArray> bytes(QString* error = nullptr) const;
};

} // namespace sim
