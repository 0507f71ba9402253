#pragma once

#include "archive/ArchiveFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace kovartest {

// Writes a new archive of `channels` channels beginning in `startYear`, with `viewDate` as its stored chart date;
// `edit` may change it before the save. For test programs that link the archive.
inline void writeNewArchive(const QString& file, int channels, int startYear, const QDate& viewDate,
                            const std::function<void(kovar::OpenArchive&)>& edit = {})
{
    kovar::OpenArchive a;
    a.buildNew(channels, startYear, viewDate);
    if (edit)
        edit(a);
    kovar::ArchiveWindowState st;
    st.archivePath = file;
    st.archiveLoaded = true;
    st.viewDay = viewDate.day();
    st.viewMonth = viewDate.month();
    st.viewYear = viewDate.year();
    ASSERT_EQ(kovar::SaveArchive(a, st), kovar::ArchiveSaveOutcome::Saved) << file.toStdString();
}

} // namespace kovartest
