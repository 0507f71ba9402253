#include "archive/OpeningSteps.h"

#include "archive/OpenArchive.h"

#include "platform/Dialogs.h"
#include "platform/Numbers.h"

#include <algorithm>

namespace kovar {

namespace {

// One answer of an input box: nothing typed (also Cancel), a number, or a text that is none (its conversion error was
// shown).
struct Answer {
    bool empty = false;
    std::optional<int> value;
};

Answer askNumber(const QString& prompt, const QString& title, int proposal)
{
    const QString text = platform::inputBox(prompt, title, QString::number(proposal));
    if (text.isEmpty())
        return {true, std::nullopt};
    const platform::Conversion<int16_t> converted = platform::strictGermanInt16(text);
    if (!converted.ok()) {
        platform::msgBox(converted.errorText(), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return {};
    }
    return {false, converted.value};
}

} // namespace

NewArchiveParameters askNewArchiveParameters(const QDate& today)
{
    NewArchiveParameters p;
    p.archiveStartYear = today.year();
    const Answer year = askNumber(QStringLiteral("Startjahr der 1/4h-Aufzeichnung eingeben: (z.B.: 2009)"),
                                  QStringLiteral("Startjahr"), p.archiveStartYear);
    // The empty answer keeps this year as it is; an answer given is kept within the archive's range, a failed one
    // counts as 0.
    if (!year.empty)
        p.archiveStartYear = std::clamp(year.value.value_or(0), 2000, 2050);

    for (;;) {
        p.channelCount = 60;
        const Answer channels = askNumber(QStringLiteral("Anzahl der Datenspuren eingeben (30,60,90,120 oder 150): "),
                                          QStringLiteral("Datenspuren"), p.channelCount);
        if (channels.empty)
            return p;
        if (channels.value && OpenArchive::isChannelCount(*channels.value)) {
            p.channelCount = *channels.value;
            return p;
        }
    }
}

NewestData findNewestData(const OpenArchive& archive, int archiveStartYear)
{
    NewestData newest;
    newest.year = archiveStartYear;
    if (!archive.isOpen())
        return newest;
    for (int y = 0; y < 10; ++y) {
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= 31; ++d) {
                if (archive.value(y, m, d, 1, 1) == kNotTransferred)
                    continue;
                const float last = archive.value(y, m, d, 96, 1);
                newest = {d, m, archiveStartYear + y, last != kTransferredMissing && last != kNotTransferred};
            }
        }
    }
    return newest;
}

} // namespace kovar
