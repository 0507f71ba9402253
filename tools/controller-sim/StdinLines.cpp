/*
 * Watches standard input through a socket notifier, so reads happen only when bytes are ready.
 * Bytes are collected until a newline arrives, and a trailing CR is dropped. Each complete line is
 * then emitted after its backslash escapes are turned into bytes.
 */
#include "controller-sim/StdinLines.h"

#include <QSocketNotifier>

#include <unistd.h>

namespace sim {

namespace {

// Gives the value of one hex digit in either case, or -1, which every caller checks before using
// it.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray unescapeLine(const QByteArray& line)
{
    QByteArray out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash that is the last byte has nothing to escape, so it is kept as it is.
        if (c != '\\' || i + 1 >= line.size()) {
            out.append(c);
            continue;
        }
        const char e = line[i + 1];
        if (e == 'r') {
            out.append('\r');
        } else if (e == 'n') {
            out.append('\n');
        } else if (e == 'e') {
            out.append('\x1b');
        } else if (e == '\\') {
            out.append('\\');
        } else if (e == 'x' && i + 3 < line.size() && hexDigit(line[i + 2]) >= 0 && hexDigit(line[i + 3]) >= 0) {
            // For example, "\x1b" gives byte 27; i moves 2 here and 1 more below, past all four
            // characters.
            out.append(char(hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3])));
            i += 2;
        } else {
            // An unknown escape keeps only the backslash, and the next pass copies the following
            // character, so "\q" stays "\q".
            out.append(c);
            continue;
        }
        ++i;
    }
    return out;
}

StdinLines::StdinLines(QObject* parent)
    : QObject(parent)
    , notifier_(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(notifier_, &QSocketNotifier::activated, this, &StdinLines::readAvailable);
}

void StdinLines::readAvailable()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // A zero result means end of input; disabling the notifier stops it from firing again on a
    // closed descriptor.
    if (n <= 0) {
        // End of input (or an error): nothing more will come.
        notifier_->setEnabled(false);
        return;
    }
    pending_.append(buffer, n);
    // A line split across reads waits in pending_ until its newline comes, so CRLF and LF ends
    // give the same line.
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
        QByteArray raw = pending_.left(end);
        pending_.remove(0, end + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        Q_EMIT line(unescapeLine(raw));
    }
}

} // namespace sim
