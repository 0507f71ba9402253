// The text of a display snapshot, byte for byte, from the remote display's characters.
#include "link/SnapshotBlock.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using kovar::ScreenBuffer;

namespace {

const QByteArray kRuler = "  " + QByteArray(83, '-') + "\r\n";
const QByteArray kHeader = "  Displayaufnahme Anlage Nord11.12.2024 09:30:05\r\n";

QByteArray snapshot(const ScreenBuffer& screen)
{
    return kovar::SnapshotBlock(screen, "Anlage Nord", "11.12.2024 09:30:05");
}

void put(ScreenBuffer& screen, int col, int row, const QByteArray& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        screen[col + i][row].ch = text[i];
}

TEST(SnapshotBlock, WordInRowTwoFromColumnFive)
{
    ScreenBuffer screen{};
    put(screen, 5, 2, "HALLO");
    EXPECT_EQ(snapshot(screen), kRuler + kHeader + "\r\n\r\n" + "    " + "     HALLO\r\n" + "\r\n\r\n");
}

TEST(SnapshotBlock, BlankDisplayGivesRulerHeaderAndTheClosingLineEnds)
{
    ScreenBuffer screen{};
    EXPECT_EQ(snapshot(screen), kRuler + kHeader + "\r\n\r\n");
}

// Leading blanks and column 0 kept, trailing blanks and rows dropped, inner empty rows as empty lines, the last
// column and the rows beyond 24 read too, the attributes not at all; umlaut codes converted.
TEST(SnapshotBlock, RowsColumnsAndUmlauts)
{
    ScreenBuffer screen{};
    put(screen, 0, 0, "A  ");
    screen[3][0].attr = 'I';
    put(screen, 78, 1, "xyz");
    put(screen, 2, 4, "Gr\x94\xe1" "e \x81\x84\x8e\x99\x9a");
    put(screen, 0, 29, "Ende");
    EXPECT_EQ(snapshot(screen), kRuler + kHeader + "    A\r\n" + "    " + QByteArray(78, ' ') + "xyz\r\n"
                                    + "\r\n\r\n" + "      Gr\xf6\xe1" "e \xfc\xe4\xc4\xd6\xdc\r\n"
                                    + QByteArray("\r\n").repeated(24) + "    Ende\r\n" + "\r\n\r\n");
}

} // namespace
