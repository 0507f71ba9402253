// The window's exports: the shown period (datexport), and on the special-functions panel the day files per channel
// (datexport2) and the project file (datexport3). The plain classes ViewExport, ChannelDayCsv and ProjectExport make
// the files; each is written to a temporary file and replaces the target only when complete, so a failure leaves an
// older file as it was.
#include "archive/frmgrafick.h"

#include "archive/ChannelDayCsv.h"
#include "archive/ExportFileChoice.h"
#include "archive/ExportWriter.h"
#include "archive/ProjectExport.h"
#include "archive/ViewExport.h"

#include "platform/Dialogs.h"

namespace {

void finished()
{
    platform::msgBox(QStringLiteral(" FERTIG!"), platform::MsgButtons::OK, platform::MsgIcon::None);
}

// Writes `file` whole to `path`; false after a failure, whose reason was shown.
template <typename Export>
bool writeWhole(const QString& path, const Export& file)
{
    kovar::ExportWriter out(path);
    if (out.open())
        file.write(out);
    if (out.commit())
        return true;
    kovar::showExportFailure(out.errorString());
    return false;
}

void takeWorkDate(frmgrafick& w, const kovar::ChartDate& date)
{
    w.workDay = date.day;
    w.workMonth = date.month;
    w.workYear = date.year;
}

} // namespace

void frmgrafick::datexport_Click()
{
    if (closed_ || !archive.isOpen())
        return;
    Operation running(*this);
    const std::optional<QString> path = kovar::chooseExportFile(dialogFileName, [this] { return closed_; });
    if (!path || closed_)
        return;

    const int period = archive.viewPeriod.toInt(0);
    if (period == 3)
        NormaliseViewDate();
    kovar::ChartDate first = viewDate();
    kovar::normaliseChartDate(first, archiveStartYear());
    const kovar::ViewExport view(archive, first, period, alwaysQuarterHours);
    takeWorkDate(*this, view.workDateAfter());
    writeWhole(*path, view);
}

void frmgrafick::datexport2_Click()
{
    if (closed_)
        return;
    Operation running(*this);
    const kovar::ChannelDayCsv csv(archive);
    const kovar::ChannelDayCsv::Outcome outcome = csv.writeAll();
    switch (outcome.kind) {
    case kovar::ChannelDayCsv::Outcome::Written:
        takeWorkDate(*this, {kovar::ChannelDayCsv::kLastDay.day + 1, kovar::ChannelDayCsv::kLastDay.month,
                             kovar::ChannelDayCsv::kLastDay.year});
        finished();
        break;
    case kovar::ChannelDayCsv::Outcome::NoDays:
        specialInputError();
        break;
    case kovar::ChannelDayCsv::Outcome::Failed:
        kovar::showExportFailure(outcome.error);
        break;
    }
}

void frmgrafick::datexport3_Click()
{
    exportProject(kovar::readDateRange(dateRangeTexts()));
}

void frmgrafick::exportProject(const std::optional<kovar::DateRange>& range)
{
    if (closed_)
        return;
    Operation running(*this);
    // The number and the dates are checked before the file is chosen.
    const int project = archiveEntryIndex;
    if (!kovar::ProjectExport::isProjectNumber(project)) {
        platform::msgBox(QStringLiteral(" Eingabefehler!  P  500 bis 9999 "), platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation);
        return;
    }
    if (!range || !archive.isOpen()) {
        specialInputError();
        return;
    }
    const std::optional<QString> path = kovar::chooseExportFile(dialogFileName, [this] { return closed_; });
    if (!path || closed_)
        return;

    const kovar::ProjectExport file(archive, project, range->start, range->stop);
    takeWorkDate(*this, file.workDateAfter());
    if (writeWhole(*path, file))
        finished();
}
