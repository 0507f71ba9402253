#pragma once

#include <QString>

#include <cstdint>

namespace kovar::transfer {

// The character count and the byte sum of a file: exactly what a raw stream of it sends, counted in 64 bits.
struct FileChecksum {
    std::int64_t count = 0;
    std::uint64_t sum = 0;
    QString error; // the text of a file that cannot be opened or read; the numbers then mean nothing
};

FileChecksum fileChecksum(const QString& hostPath);

// "Zeichen: <count> Checksumme:<sum>", both in plain decimal.
QString checksumText(const FileChecksum& checksum);

} // namespace kovar::transfer
