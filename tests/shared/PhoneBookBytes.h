#pragma once

#include "StoredBytes.h"

// Phone-book files built from their layout: 601 legacy records of ten fields (Index, five variants, CollectMode,
// two 32-bit numbers, a date), then 2011 records of those ten fields, two more variants and nine spare variants.
namespace phonebookbytes {

inline constexpr int kLegacyRecords = 601;
inline constexpr int kRecords = 2011;
inline constexpr int kEmptyLegacySize = 30;
inline constexpr int kEmptyRecordSize = 52;
inline constexpr int kEmptyFileSize = kLegacyRecords * kEmptyLegacySize + kRecords * kEmptyRecordSize; // 122,602

// The ten legacy fields with every variant Empty and every number 0.
inline StoredBytes& emptyLegacyFields(StoredBytes& b)
{
    return b.raw16(0).empties(5).raw16(0).raw32(0).raw32(0).rawDouble(0.0);
}

inline StoredBytes& emptyLegacyRecords(StoredBytes& b, int count)
{
    for (int i = 0; i < count; ++i)
        emptyLegacyFields(b);
    return b;
}

inline StoredBytes& emptyRecords(StoredBytes& b, int count)
{
    for (int i = 0; i < count; ++i)
        emptyLegacyFields(b).empties(11);
    return b;
}

inline QByteArray emptyFile()
{
    StoredBytes b;
    emptyLegacyRecords(b, kLegacyRecords);
    emptyRecords(b, kRecords);
    return b.data();
}

// Offset of record `index` in a file whose legacy records and records before `index` are all empty.
inline qsizetype emptyRecordOffset(int index)
{
    return qsizetype(kLegacyRecords) * kEmptyLegacySize + qsizetype(index) * kEmptyRecordSize;
}

} // namespace phonebookbytes

namespace phonebookbytes {

// A phone book that uses every kind of field: texts with umlauts, numbers in text fields, every variant type among the
// spare values, the records behind the reachable ones and legacy records. Without the stale tail that follows it in
// `withTail`. Legacy records 0 and 600 carry `legacyCollectMode`.
struct RichFile {
    QByteArray records;
    QByteArray withTail;
};

inline RichFile richFile(int16_t legacyCollectMode = 8)
{
    StoredBytes b;
    // Legacy record 0, 1..599 empty, 600.
    b.raw16(7).string("Alt Anlage").string("0815").empty().empty().string("alt").raw16(legacyCollectMode).raw32(-5).raw32(70000)
        .rawDouble(40000.5);
    emptyLegacyRecords(b, 599);
    b.raw16(0).string("Letzte alte").empties(4).raw16(legacyCollectMode).raw32(0).raw32(0).rawDouble(0.0);

    // Record 0: umlauts (code page 1252), a Long number, every variant type among the spare values.
    b.raw16(0)
        .string("M\xfcller W\xe4rme")
        .longValue(5551234)
        .string("c:\\prog\\kerrowvis.exe")
        .empty()
        .string("Gru\xdf \xdf")
        .raw16(8)
        .raw32(1)
        .raw32(-1)
        .rawDouble(32874.0)
        .string("c:\\daten\\a.dat")
        .string("Bild 1\r\nZeile 2\r\n")
        .null()
        .longValue(-7)
        .currencyUnits(125000)
        .date(45000.25)
        .byteValue(200)
        .boolean(true)
        .integer(-3)
        .doubleBits(0x3FEBD70A3D70A3D7ull)
        .string("\xfc");
    // Records 1..2000: empty but 1999, a host.
    emptyRecords(b, 1998);
    b.raw16(1999).string("Kabelwerk").string("anlage.example").empties(3).raw16(0).raw32(0).raw32(0).rawDouble(0.0)
        .empties(11);
    emptyRecords(b, 1);
    // Records 2001..2010, never shown, carried.
    for (int i = 2001; i <= 2010; ++i)
        b.raw16(int16_t(i)).string("R" + QByteArray::number(i)).empties(4).raw16(0).raw32(i).raw32(0)
            .rawDouble(0.0).empties(2).string("spare").empties(8);
    RichFile f;
    f.records = b.data();
    f.withTail = b.data() + QByteArray("STALE TAIL BYTES\0\x01\x02", 19);
    return f;
}

} // namespace phonebookbytes
