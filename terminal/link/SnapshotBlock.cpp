/*
 * Builds a snapshot from layer 0 of the screen. Each row is cut after its last non-blank
 * character. Empty rows are only counted, and are written as bare line ends once a later row has
 * content, so trailing empty rows never appear.
 */
#include "link/SnapshotBlock.h"

#include "platform/Text.h"

namespace kovar {

namespace {
const QByteArray kCrLf("\r\n");
} // namespace

QByteArray SnapshotBlock(const ScreenBuffer& screen, const QByteArray& projectName, const QByteArray& now)
{
    QByteArray block;
    block.reserve(200 + kScreenRows * (kScreenColumns + 6));
    block += "  " + QByteArray(83, '-') + kCrLf;
    block += "  Displayaufnahme " + projectName + now + kCrLf;
    int pendingEmpty = 0;
    for (int row = 0; row < kScreenRows; ++row) {
        int last = kLastColumn;
        // Column 0 is scanned too, so a character there alone makes the row non-empty.
        while (last >= 0 && screen[last][row].ch == ' ')
            --last;
        if (last < 0) {
            ++pendingEmpty;
            continue;
        }
        for (; pendingEmpty > 0; --pendingEmpty)
            block += kCrLf;
        QByteArray line(4, ' ');
        for (int col = 0; col <= last; ++col)
            line += screen[col][row].ch;
        platform::convertUmlauts(line);
        block += line + kCrLf;
    }
    block += kCrLf + kCrLf;
    return block;
}

} // namespace kovar
