#pragma once

#include "archive/ChartDate.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kovar {

class ExportWriter;
class OpenArchive;

// One small semicolon-separated file per channel and day for an importer: the channel's 96 quarter-hour values of that
// day, in a fixed folder, for the fixed days 1 to 20 January 2014 and the channels 1..controllerChannelCount (shown or
// not).
//
// Bytes (code page 1252, every line ends with LF, the last one too):
//   "Name: " and the name as stored (trailing blanks kept), "Einheit: " and the unit, "Datum/Zeit;Wert", then per
//   quarter "d.m.yyyy  h:mm:00;" (the start of the quarter) and the value: two decimals with a comma ("-3,50"), or
//   "0.00" with a full stop when the value is missing.
//
// File name: "Norvale_", the channel name reduced (its first 14 characters, an underscore that follows an underscore
// dropped), "_1_Day_" (or "1_Day_" when the 14th character is an underscore), ddmmyyyy, ".csv". Characters a file
// name cannot hold become "_", so that the name always stays one file inside the folder.
class ChannelDayCsv {
public:
    // The folder as the program stores it; opened through hostPath.
    static const QString kStoredFolder;
    static constexpr ChartDate kFirstDay{1, 1, 2014};
    static constexpr ChartDate kLastDay{20, 1, 2014};

    explicit ChannelDayCsv(const OpenArchive& archive);

    // The channels exported: controllerChannelCount, held to 0..N.
    int channelCount() const { return channels_; }
    // The days 1..20 January 2014 exist in the archive (2014 is one of its ten years).
    bool rangeInArchive() const;

    // The reduced name with its suffix, as the stored bytes give it ("Vorlauf_HK1_1_Day_"), before the clean-up.
    static QByteArray reducedName(const QByteArray& storedName);
    // The file name of channel `channel` on `date`: "Norvale_..._ddmmyyyy.csv", cleaned, decoded from code page 1252.
    QString fileName(int channel, const ChartDate& date) const;
    // The file's bytes written into `out`.
    void write(ExportWriter& out, int channel, const ChartDate& date) const;

    // Writes every file, day by day and within a day channel by channel, each replacing an older file of its name
    // whole. Ends at the first file that cannot be written; the files before it stay.
    struct Outcome {
        enum Kind { Written, NoDays, Failed };
        Kind kind = Written;
        QString error; // the system's reason, for Failed
        int files = 0;  // files written
    };
    Outcome writeAll() const;

    // The export folder on this machine.
    static QString folder();
    // The full path of `fileName` in `folder`; nothing when the name would not be one file inside it.
    static std::optional<QString> pathInFolder(const QString& folder, const QString& fileName);

private:
    const OpenArchive& archive_;
    int channels_ = 0;
};

} // namespace kovar
