/*
 * Writes the per-channel, per-day CSV export. fileName builds a name from the stored channel name
 * and the date, and pathInFolder checks that it stays one file in the host folder. write streams
 * the header and 96 quarter lines into an ExportWriter. writeAll runs these for every day of the
 * fixed period and every exported channel, and stops at the first failure.
 */
#include "archive/ChannelDayCsv.h"

#include "archive/ExportFormat.h"
#include "archive/ExportWriter.h"
#include "archive/OpenArchive.h"
#include "archive/PeriodDays.h"
#include "archive/ViewExport.h"

#include "shared/FileNames.h"

#include "platform/Paths.h"
#include "platform/Text.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace kovar {

namespace {

// Room for one file: 3 short lines and 96 value lines.
constexpr std::size_t kFileChunk = std::size_t(64) << 10;

// Pads to at least two digits, so 3 becomes "03". Longer numbers are not cut.
QByteArray twoDigits(int v)
{
    return QByteArray::number(v).rightJustified(2, '0');
}

} // namespace

const QString ChannelDayCsv::kStoredFolder = QStringLiteral("c:\\Daten\\Datencsv\\");

ChannelDayCsv::ChannelDayCsv(const OpenArchive& archive) : archive_(archive)
{
    // A count that is not a number reads as 0, and then nothing is exported.
    channels_ = std::clamp(archive.controllerChannelCount.toInt(0), 0, archive.channelCount());
}

bool ChannelDayCsv::rangeInArchive() const
{
    const int startYear = archive_.archiveStartYear.toInt(0);
    // Only the first day's year is checked; the last fixed day lies in the same year. The
    // archive's ten years run from startYear to startYear + 9.
    return archive_.isOpen() && kFirstDay.year >= startYear && kFirstDay.year <= startYear + 9;
}

QByteArray ChannelDayCsv::reducedName(const QByteArray& storedName)
{
    QByteArray reduced;
    int run = 0;
    // Exactly 14 positions are visited. run counts consecutive underscores, and a character is
    // kept only while run is below 2, so in "A__B" the second underscore is dropped. Past the end
    // of the name, run resets to 0.
    for (int pos = 0; pos < 14; ++pos) {
        const bool present = pos < storedName.size();
        const char c = present ? storedName[pos] : '\0';
        run = present && c == '_' ? run + 1 : 0;
        if (present && run < 2)
            reduced += c;
    }
    // run is nonzero only when the 14th character is an underscore, and then the suffix drops its
    // leading underscore. "Vorlauf_HK1" gives "Vorlauf_HK1_1_Day_".
    return reduced + (run == 0 ? "_1_Day_" : "1_Day_");
}

QString ChannelDayCsv::fileName(int channel, const ChartDate& date) const
{
    // The date is written as ddmmyyyy, so 5 January 2014 gives "05012014". The bytes are decoded
    // from code page 1252 before cleaning.
    const QByteArray name = "Norvale_" + reducedName(archive_.channelNames[std::size_t(channel)].toBytes())
                            + twoDigits(date.day) + twoDigits(date.month)
                            + QByteArray::number(date.year).rightJustified(4, '0') + ".csv";
    return cleanFileName(platform::fromCp1252(name));
}

QString ChannelDayCsv::folder()
{
    // cleanPath drops a trailing separator, so pathInFolder can append '/' without doubling it.
    return QDir::cleanPath(platform::hostPath(kStoredFolder));
}

std::optional<QString> ChannelDayCsv::pathInFolder(const QString& folder, const QString& fileName)
{
    // These names would not name a single entry in the folder: an empty name, a dot name, or one
    // holding '/' or NUL.
    if (fileName.isEmpty() || fileName == u"." || fileName == u".." || fileName.contains(u'/')
        || fileName.contains(QChar(0)))
        return std::nullopt;
    return folder + u'/' + fileName;
}

void ChannelDayCsv::write(ExportWriter& out, int channel, const ChartDate& date) const
{
    const std::size_t c = std::size_t(channel);
    out.put(std::string_view("Name: "));
    out.put(archive_.channelNames[c].toBytes());
    out.put(std::string_view("\nEinheit: "));
    out.put(archive_.channelUnits[c].toBytes());
    out.put(std::string_view("\nDatum/Zeit;Wert\n"));

    const QByteArray dateText = exportDateText(date);
    const SlotArray& values = archive_.quarterHourArchive();
    // The day row's year index is the date's year minus archiveStartYear. Quarter q of the channel
    // is found at q times the width plus the channel.
    const float* day = values.day(date.year - archive_.archiveStartYear.toInt(0), date.month, date.day);
    for (int q = 1; q <= 96; ++q) {
        out.put(dateText);
        out.put(exportQuarterTimes(QuarterStamp::Start)[std::size_t(q)]);
        out.put(';');
        const float v = day[q * values.width() + channel];
        // One extra byte is reserved for the newline. advance then commits only the bytes actually
        // written.
        char* p = out.room(kValueTextRoom + 1);
        std::size_t n = 0;
        if (isMissing(v)) {
            std::memcpy(p, "0.00", 4);
            n = 4;
        } else {
            n = formatTwoDecimals(v, p);
        }
        p[n] = '\n';
        out.advance(n + 1);
    }
}

ChannelDayCsv::Outcome ChannelDayCsv::writeAll() const
{
    Outcome outcome;
    if (!rangeInArchive()) {
        outcome.kind = Outcome::NoDays;
        return outcome;
    }
    const QString dir = folder();
    // The count is inclusive: 1 to 20 January gives 20 days.
    const int days = chartDayNumber(kLastDay) - chartDayNumber(kFirstDay) + 1;
    for (const PeriodDay& day : periodDays(kFirstDay, days, archive_.archiveStartYear.toInt(0))) {
        for (int channel = 1; channel <= channels_; ++channel) {
            const std::optional<QString> path = pathInFolder(dir, fileName(channel, day.date));
            if (!path) {
                outcome.kind = Outcome::Failed;
                // The name is built again here only for the message.
                outcome.error = QStringLiteral("Ungültiger Dateiname: %1").arg(fileName(channel, day.date));
                return outcome;
            }
            ExportWriter out(*path, kFileChunk);
            // commit is reached even when open fails, so its error string reports the failure. A
            // file is counted only after a successful commit.
            if (out.open())
                write(out, channel, day.date);
            if (!out.commit()) {
                outcome.kind = Outcome::Failed;
                outcome.error = out.errorString();
                return outcome;
            }
            ++outcome.files;
        }
    }
    return outcome;
}

} // namespace kovar
