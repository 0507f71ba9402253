/*
 * Maps a mouse x position on the day chart to a quarter-hour and formats the time and value the
 * read-out shows.
 */
#include "archive/CursorReadout.h"

#include "platform/Numbers.h"

#include <algorithm>

namespace kovar {

bool readoutCovers(float X)
{
    return X > 80 && X < 560;
}

int readoutQuarter(float X)
{
    return std::max(1, int(platform::roundHalfEven((double(X) - 80) / 5)));
}

QString readoutTimeText(int quarter)
{
    static const char* const kMinutes[] = {":07", ":22", ":37", ":52"};
    // Quarter 5 gives hour (5 - 1) / 4 = 1 and minute index 0, so "  1:07".
    return QStringLiteral("  ") + QString::number((quarter - 1) / 4) + QLatin1String(kMinutes[(quarter - 1) % 4]);
}

QString readoutValueText(float value)
{
    return platform::formatNumber(double(value), QStringLiteral("#####0.00"));
}

} // namespace kovar
