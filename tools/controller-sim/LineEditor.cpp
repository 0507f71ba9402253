/*
 * Collects bytes into a bounded line and hands the line back whole when a CR ends it.
 */
#include "controller-sim/LineEditor.h"

namespace sim {

std::optional<QByteArray> LineEditor::take(char c)
{
    switch (c) {
    case '\r': {
        QByteArray done;
        // The swap returns the line and leaves the buffer empty for the next one.
        done.swap(line_);
        return done;
    }
    case '\n':
    case '\0':
        break;
    case '\b':
    case 127:
        line_.chop(1);
        break;
    default:
        if (line_.size() < maxLength_)
            line_.append(c);
        break;
    }
    return std::nullopt;
}

} // namespace sim
