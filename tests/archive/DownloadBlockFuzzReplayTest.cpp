// The download-block fuzz target's check on its seeds and on mutations of them, in every ordinary test run.
#include "fuzz/DownloadBlockFuzz.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <random>

namespace {

std::string checked(const QByteArray& input)
{
    // An empty string means the input passed the check; any other text is the failure it
    // describes.
    return downloadfuzz::check(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
}

TEST(DownloadBlockFuzz, SeedsAndTheirMutationsStoreOnlyInRangeSlots)
{
    const QDir seeds(QStringLiteral(KOVAR_SOURCE_DIR "/tests/fuzz/seeds/download_block"));
    const QStringList names = seeds.entryList(QDir::Files);
    // At least 8 seeds at 150 mutations each give the 1200 runs checked at the end.
    ASSERT_GE(names.size(), 8);
    // A fixed seed repeats the same mutations on every run, so a failure can be replayed.
    std::mt19937 random(20140305);
    const char replacements[] = {'0', '9', ' ', '*', ',', '-', 'E', '\x1b', '\0', '\xff'};
    int runs = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray seed = f.readAll();
        ASSERT_EQ(checked(seed), std::string());
        for (int i = 0; i < 150; ++i) {
            QByteArray m = seed;
            // Each seed must be non-empty, since its size is the modulus.
            const qsizetype at = qsizetype(random() % uint32_t(m.size()));
            switch (random() % 6) {
            // A bit flip, a byte from the table, a removal, a doubled byte, a cut at the position
            // (an empty input when it is 0), or two random leading bytes; 1 % size keeps a
            // one-byte input at index 0.
            case 0: m[at] = char(m[at] ^ char(1u << (random() % 8))); break;
            case 1: m[at] = replacements[random() % sizeof replacements]; break;
            case 2: m.remove(at, 1); break;
            // m.at(at) is read before the insert, so the byte at that position is doubled.
            case 3: m.insert(at, m.at(at)); break;
            case 4: m.truncate(at); break;
            case 5: m[0] = char(random()); m[1 % m.size()] = char(random()); break;
            }
            // The failing input is printed in hex so it can be added as a seed.
            ASSERT_EQ(checked(m), std::string()) << "mutation " << i << ": " << m.toHex().toStdString();
            ++runs;
        }
    }
    EXPECT_GE(runs, 1200);
}

} // namespace
