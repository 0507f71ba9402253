#pragma once

#include "archive/OpenArchive.h"

#include "shared/Variant.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QStringList>

namespace exporttest {

using kovar::Variant;

// A new archive of `channels` channels whose ten years begin in `startYear`: every value not yet transferred, no
// channel shown.
inline kovar::OpenArchive newArchive(int channels = 30, int startYear = 2014)
{
    kovar::OpenArchive a;
    a.buildNew(channels, startYear, QDate(2014, 3, 5));
    for (Variant& shown : a.channelShown)
        shown = Variant::fromBoolean(false);
    return a;
}

// Stored bytes of a text (code page 1252 on the test's side: "\xB0" is the degree sign).
inline Variant bytes(const char* text)
{
    return Variant::fromBytes(QByteArray(text));
}

// The files of a folder, sorted; temporary files of an unfinished replacement would show here.
inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace exporttest
