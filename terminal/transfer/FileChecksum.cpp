/*
 * Sums a file the way a raw stream sends it. The file is read in 64 KiB blocks; each block's
 * length is added to the count, and each byte, taken unsigned as 0 to 255, is added to the 64-bit
 * sum. checksumText formats the pair.
 */
#include "transfer/FileChecksum.h"

#include <QFile>

#include <array>

namespace kovar::transfer {

FileChecksum fileChecksum(const QString& hostPath)
{
    FileChecksum result;
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    std::array<char, 64 * 1024> block;
    for (;;) {
        const qint64 n = file.read(block.data(), static_cast<qint64>(block.size()));
        // On a read error, the count and sum so far are returned together with the error text.
        if (n < 0) {
            result.error = file.errorString();
            return result;
        }
        if (n == 0)
            break;
        result.count += n;
        for (qint64 i = 0; i < n; ++i)
            result.sum += static_cast<unsigned char>(block[static_cast<std::size_t>(i)]);
    }
    return result;
}

QString checksumText(const FileChecksum& checksum)
{
    return QStringLiteral("Zeichen: ") + QString::number(checksum.count) + QStringLiteral(" Checksumme:")
           + QString::number(checksum.sum);
}

} // namespace kovar::transfer
