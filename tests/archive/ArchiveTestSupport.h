#pragma once

#include "archive/ArchiveFile.h"
#include "platform/Clock.h"
#include "shared/ModuleState.h"
#include "shared/StoredBytes.h"
#include "support/ScriptedDialogsFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace archivetest {

constexpr uint64_t kDoubleOne = 0x3FF0000000000000ull;

// Items 2..40 of a new archive with `n` channels as the tables give them, built byte by byte.
inline QByteArray newArchiveHeaderBytes(int n, int startYear, const QDate& stored)
{
    StoredBytes b;
    b.string("<1>-<2>").strings(n, QByteArray(16, '-'));          // 2 names
    b.strings(n + 1, "");                                          // 3 units
    b.longs(2, 0).longValue(255).longs(n - 2, 0);                  // 4 colours
    b.boolean(false).booleans(2, true).booleans(n - 2, false);     // 5 shown
    b.booleans(n + 1, false);                                      // 6 right axis
    b.integer(30).integer(100).integer(-10).integer(10).integer(3); // 7..11 scales
    b.boolean(false).integer(1).integer(int16_t(startYear)).integer(2); // 12..15
    b.integer(int16_t(stored.day())).integer(int16_t(stored.month())).integer(int16_t(stored.year())); // 16..18
    b.integer(105).integer(2).integer(1).integer(2);               // 19..22
    b.doubleBits(kDoubleOne);                                      // 23 formula1Factor
    for (int formula = 0; formula < 2; ++formula) {
        b.empty().integer(1).integer(2).integers(8, 0);            // tracks
        b.empty().integer(1).integers(9, 2);                       // operators
    }
    b.string("---").string("---").doubleBits(kDoubleOne);          // 28..30
    b.empties(4);                                                  // 31..34 duration-curve parameters
    b.empties(6);                                                  // 35..40 spare values
    return b.data();
}

// Items 42..46 of a new archive.
inline QByteArray newDerivedMetadataBytes()
{
    StoredBytes b;
    b.strings(5, QByteArray(16, '-')).empty();
    b.strings(5, "").empty();
    b.longs(5, 0).empty();
    b.booleans(5, false).empty();
    b.booleans(5, false).empty();
    return b.data();
}

// A slot value as the new-archive fill leaves it: 0 in every row of month 0, day 0 or quarter 0, else -997.
inline float newArchiveValue(int64_t element, int width)
{
    const int64_t slot = element / width;
    const int64_t q = slot % 97;
    const int64_t d = slot / 97 % 32;
    const int64_t m = slot / (97 * 32) % 13;
    return (m == 0 || d == 0 || q == 0) ? 0.0f : -997.0f;
}

// Number of elements of `values` that differ from the new-archive fill.
inline int64_t countOffNewFill(const float* values, int64_t count, int width)
{
    int64_t off = 0;
    for (int64_t e = 0; e < count; ++e)
        off += values[e] != newArchiveValue(e, width);
    return off;
}

// A temporary folder, scripted dialogs that fail the test on anything unexpected, a fixed clock and fresh module
// state.
class ArchiveTest : public kovartest::ScriptedDialogsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        platform::Clock::set(QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
        kovar::moduleState() = {};
    }
    void TearDown() override
    {
        platform::Clock::reset();
        ScriptedDialogsTest::TearDown();
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Writes `bytes` at `offset`, leaving the file's other bytes (and its length, unless it grows) as they are.
    static void writeAt(const QString& file, qint64 offset, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(offset));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A sparse file of `length` zero bytes.
    static void makeSparse(const QString& file, qint64 length)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(f.resize(length));
    }
    static QByteArray readAt(const QString& file, qint64 offset, qint64 count)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
            return {};
        return f.read(count);
    }
    // The files in the folder, hidden ones included.
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    void expectFailureShown(const QString& text)
    {
        ASSERT_FALSE(dialogs->shown().isEmpty());
        EXPECT_EQ(dialogs->shown().back().text, text);
        EXPECT_EQ(dialogs->shown().back().icon, platform::MsgIcon::Exclamation);
    }

    QTemporaryDir dir_;
};

} // namespace archivetest
