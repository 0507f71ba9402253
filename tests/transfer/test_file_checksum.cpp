// The character count and byte sum of a file, beyond what 32 bits hold.
#include "transfer/FileChecksum.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovar::transfer;

TEST(FileChecksum, CountsAndSumsEveryByteIn64Bits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QByteArray content;
        QString text;
    } cases[] = {
        {"abc", QStringLiteral("Zeichen: 3 Checksumme:294")},
        {{}, QStringLiteral("Zeichen: 0 Checksumme:0")},
        {QByteArray("\x00\xff", 2), QStringLiteral("Zeichen: 2 Checksumme:255")},
        // 8,421,505 bytes of 255: one more than a 32-bit signed sum holds is 2147483648; this is 2147483775.
        {QByteArray(8421505, '\xff'), QStringLiteral("Zeichen: 8421505 Checksumme:2147483775")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.size());
        const QString path = dir.filePath(QStringLiteral("f.bin"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(c.content), c.content.size());
        f.close();
        const FileChecksum sum = fileChecksum(path);
        EXPECT_TRUE(sum.error.isEmpty());
        EXPECT_EQ(checksumText(sum), c.text);
    }
    const FileChecksum missing = fileChecksum(dir.filePath(QStringLiteral("fehlt")));
    EXPECT_FALSE(missing.error.isEmpty());
}
