#pragma once

#include "archive/OpenArchive.h"
#include "shared/PhoneBook.h"

#include "support/ArchiveFiles.h"
#include "support/FileChecks.h"

#include <QDate>
#include <QDir>

#include <gtest/gtest.h>

namespace kovartest {

// Entry 1 of the phone book, "Anlage Nord", a modem plant (0531123) marked for the collection, stored in the
// "telefon.par" of `home` (the phone book in memory is emptied, as at a start): its archive's newest day, 14 March
// 2014, is complete, so that a run on 15 March fetches that day.
inline ::testing::AssertionResult storeCollectedModemPlant(const QString& home)
{
    const QString file = QDir(home).filePath(QStringLiteral("nord.dat"));
    writeNewArchive(file, 30, 2014, QDate(2014, 3, 14), [](kovar::OpenArchive& a) {
        a.value(0, 3, 14, 1, 1) = 1;
        a.value(0, 3, 14, 96, 1) = 1;
    });
    kovar::PhoneBookRecord& r = kovar::phoneBook()[1];
    r.Name = kovar::Variant::fromBytes("Anlage Nord");
    r.Number = kovar::Variant::fromBytes("0531123");
    r.CollectMode = 8;
    r.QuarterHourFile = kovar::Variant::fromText(file);
    const bool written = writeFileBytes(QDir(home).filePath(QStringLiteral("telefon.par")),
                                        kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook()));
    kovar::resetPhoneBook();
    return written ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "telefon.par not written";
}

} // namespace kovartest
