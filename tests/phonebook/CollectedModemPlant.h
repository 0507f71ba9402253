#pragma once

#include "archive/OpenArchive.h"
#include "shared/PhoneBook.h"

#include "support/ArchiveFiles.h"
#include "support/DialSetUp.h"
#include "support/FileChecks.h"

#include <QDate>
#include <QDir>

#include <gtest/gtest.h>

namespace kovartest {

// Entry `index` of the phone book in memory: a modem plant marked for the collection, whose archive `archive` in
// `home` has its newest day, 14 March 2014, complete, so that a run on 15 March fetches that day.
inline void markCollectedModemPlant(const QString& home, int index, const char* name, const char* number,
                                    const QString& archive)
{
    const QString file = QDir(home).filePath(archive);
    writeNewArchive(file, 30, 2014, QDate(2014, 3, 14), [](kovar::OpenArchive& a) {
        a.value(0, 3, 14, 1, 1) = 1;
        a.value(0, 3, 14, 96, 1) = 1;
    });
    kovar::PhoneBookRecord& r = kovar::phoneBook()[std::size_t(index)];
    r.Name = kovar::Variant::fromBytes(name);
    r.Number = kovar::Variant::fromBytes(number);
    r.CollectMode = 8;
    r.QuarterHourFile = kovar::Variant::fromText(file);
}

// Entry 1, "Anlage Nord" (0531123), marked as above and stored.
inline ::testing::AssertionResult storeCollectedModemPlant(const QString& home)
{
    markCollectedModemPlant(home, 1, "Anlage Nord", "0531123", QStringLiteral("nord.dat"));
    return storePhoneBook(home);
}

} // namespace kovartest
