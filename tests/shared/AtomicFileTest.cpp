/*
 * Checks that replaceFileAtomically writes a whole file in one step, and that AtomicFileWriter
 * collects the pieces written to it while the old file stays readable until commit succeeds. A
 * writer that is destroyed or aborted without a commit leaves the old content and no extra file in
 * the folder. A path under a missing folder fails and fills in the error text.
 */
#include "shared/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file never equals any
// expected content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AtomicFile, PiecesReplaceTheFileOnlyAtCommit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archiv.dat"));
    ASSERT_TRUE(kovar::replaceFileAtomically(path, QByteArray(100, 'x')));

    {
        kovar::AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("abc", 3));
        ASSERT_TRUE(writer.write(QByteArray("def")));
        EXPECT_EQ(readAll(path), QByteArray(100, 'x')) << "the old file stays until commit";
        ASSERT_TRUE(writer.commit()) << writer.errorString().toStdString();
    }
    EXPECT_EQ(readAll(path), QByteArray("abcdef"));

    // A writer given up (aborted, or gone without commit) leaves the file and no temporary behind.
    {
        kovar::AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.open());
        writer.write(QByteArray(5000, 'y'));
    }
    {
        kovar::AtomicFileWriter writer(path);
        ASSERT_TRUE(writer.open());
        writer.write(QByteArray(5000, 'y'));
        writer.abort();
        EXPECT_FALSE(writer.commit());
    }
    EXPECT_EQ(readAll(path), QByteArray("abcdef"));
    // Hidden entries are counted too, so a leftover temporary of any name would push the count
    // above the single target file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, AFolderInTheWayFailsWithTheSystemsReason)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(kovar::replaceFileAtomically(dir.filePath(QStringLiteral("missing/x.par")), "1", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
