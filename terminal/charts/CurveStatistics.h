#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace kovar {

// A value of the archive counts for the curves and their statistics unless it lies from -999.01 to -996.99, compared
// as a double: the markers -997 (not yet transferred) and -999 (transferred, missing) are missing, while the single
// precision values nearest to the two bounds (-996.989990234375 and -999.010009765625) and -1000 are present.
inline bool isPresent(double v)
{
    return v > -996.99 || v < -999.01;
}

// The statistics of one curve: each present value adds its quarter of an hour (sum of 0.25 v, value-hours for a power
// channel), and the possible count counts the quarter-hours the period holds.
struct CurveStatistics {
    double sum = 0;
    double hours = 0;
    int64_t possible = 0;

    void add(double v)
    {
        sum += 0.25 * v;
        hours += 0.25;
    }
    bool hasData() const { return hours > 0.0001; }

    // "########0.00" of the average and "########0.0" of the sum; "---" for both without data.
    QString averageText() const;
    QString sumText() const;
    // The present quarter-hours ("576") and the possible ones ("von 672").
    QString presentCountText() const;
    static QString possibleCountText(int64_t possible);
    // Average and sum in single precision for the printed legend; nothing without data.
    std::optional<float> legendAverage() const;
    std::optional<float> legendSum() const;
};

// No sum is shown for a channel whose unit contains "°C" (exactly so: "°c" shows its sum).
bool hidesSum(const QString& unit);

} // namespace kovar
