#pragma once

#include <QDate>

namespace kovar {

class OpenArchive;

// The two parameters of a new archive, asked for after its file was chosen.
struct NewArchiveParameters {
    int archiveStartYear = 2000; // 2000..2050
    int channelCount = 60;       // 30, 60, 90, 120 or 150
};

// Asks for the first year ("Startjahr", proposal: this year) and the channel count ("Datenspuren", proposal "60").
// An empty answer (also Cancel) keeps the proposal. Answers are read by the strict German rule (decimal comma, no
// grouping; a fraction is rounded, halves to even) into a 16-bit number; a failed conversion shows its error
// ("Typen unverträglich", "Überlauf") with the exclamation icon: the year then counts as 0, the channel question is
// asked again. The year is kept within 2000..2050; a channel count other than 30, 60, 90, 120 or 150 is asked again
// without a message.
NewArchiveParameters askNewArchiveParameters(const QDate& today);

// The newest day with data on channel 1: the last day in scan order (years, months, days 1..31, impossible days
// included) whose first quarter-hour of channel 1 is not exactly -997; complete when its quarter 96 is neither -999
// nor -997. Only quarters 1 and 96 of channel 1 are read. Without such a day: 1 January of the start year, not
// complete.
struct NewestData {
    int day = 1;
    int month = 1;
    int year = 2000;
    bool complete = false;
};
NewestData findNewestData(const OpenArchive& archive, int archiveStartYear);

} // namespace kovar
