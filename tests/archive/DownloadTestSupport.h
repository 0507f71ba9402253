#pragma once

#include "archive/DownloadBlockDecoder.h"
#include "archive/SlotArray.h"

#include <QByteArray>

#include <algorithm>
#include <vector>

namespace downloadtest {

inline const QByteArray kD4 = QByteArrayLiteral("\x1b\x1b" "D4");
inline const QByteArray kD5 = QByteArrayLiteral("\x1b\x1b" "D5");
inline const QByteArray kD6 = QByteArrayLiteral("\x1b\x1b" "D6");
inline const QByteArray kD7 = QByteArrayLiteral("\x1b\x1b" "D7");

// Where decoded blocks go: `channels` channels, an archive beginning in 2014. Without values only init blocks can be
// read; with them every slot starts as not transferred.
struct Target {
    Target(int channels, bool withValues, int startYear = 2014)
        : units(std::size_t(channels) + 1), names(std::size_t(channels) + 1)
    {
        if (withValues) {
            values = kovar::SlotArray::allocate(channels + 1);
            std::fill_n(values.data(), values.size(), kovar::kNotTransferred);
        }
        target.values = &values;
        target.units = &units;
        target.names = &names;
        target.controllerChannelCount = &controllerChannelCount;
        target.channelCount = channels;
        target.archiveStartYear = startYear;
    }

    float value(int y, int m, int d, int q, int k) const { return values.at(y, m, d, q, k); }

    // Slots with any value that is no longer "not transferred".
    int changedSlots() const
    {
        int changed = 0;
        const int w = values.width();
        const float* p = values.data();
        for (int64_t slot = 0; slot < kovar::kSlots; ++slot, p += w)
            changed += std::any_of(p, p + w, [](float v) { return v != kovar::kNotTransferred; });
        return changed;
    }

    kovar::SlotArray values;
    std::vector<kovar::Variant> units;
    std::vector<kovar::Variant> names;
    kovar::Variant controllerChannelCount;
    kovar::DownloadTarget target;
};

} // namespace downloadtest
