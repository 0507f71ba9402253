#pragma once

#include <QByteArray>

#include <optional>

namespace sim {

// A line typed at the simulator, one byte at a time, as a modem's or a login's command line takes it: CR ends the
// line, LF and NUL are ignored, BS and DEL erase the last character. Past `maxLength` further characters are dropped,
// so that a terminal that never sends CR cannot grow the line without end.
class LineEditor {
public:
    explicit LineEditor(qsizetype maxLength = 256) : maxLength_(maxLength) {}

    // Takes one byte; the finished line (without its CR) when the byte ended one.
    std::optional<QByteArray> take(char c);
    void clear() { line_.clear(); }
    const QByteArray& text() const { return line_; }

private:
    qsizetype maxLength_;
    QByteArray line_;
};

} // namespace sim
