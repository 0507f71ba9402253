#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace sim {

// A line typed for the terminal: "\r", "\n", "\e" (ESC), "\xNN" (a byte in hex) and "\\" stand for those bytes;
// anything else stays as it is.
QByteArray unescapeLine(const QByteArray& line);

// Reads standard input and reports each complete line (without its line end), unescaped.
class StdinLines : public QObject {
    Q_OBJECT
public:
    explicit StdinLines(QObject* parent = nullptr);

Q_SIGNALS:
    void line(const QByteArray& bytes);

private:
    void readAvailable();

    QSocketNotifier* notifier_;
    QByteArray pending_;
};

} // namespace sim
