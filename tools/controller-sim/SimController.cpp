/*
 * Decodes the terminal's bytes one at a time. Raw receivers see each byte first. A Ctrl-A starts a
 * command line that is collected until CR, and any other byte is a key, dispatched through the key
 * table. A finished line is recorded, echoed unless its text is marked unechoed, and dispatched by
 * its whole text, else by its first word. Handlers answer through output_, whose chunks are passed
 * on toward the terminal.
 */
#include "controller-sim/SimController.h"

namespace sim {

SimController::SimController(QObject* parent) : Stage(parent)
{
    connect(&output_, &OutputScript::chunk, this, [this](const QByteArray& bytes) { Q_EMIT toTerminal(bytes); });
}

void SimController::restart()
{
    inLine_ = false;
    line_.clear();
    lines_.clear();
    keysReceived_.clear();
    output_.clear();
    Q_EMIT restarted();
}

void SimController::fromTerminal(const QByteArray& bytes)
{
    // With no raw receivers, the bytes Ctrl-A, "RD 5", CR go as follows: Ctrl-A opens a line, the
    // four bytes collect in line_, and CR hands "RD 5" to lineDone.
    for (char c : bytes) {
        if (raw_) {
            // A copy: the receiver may replace or clear itself.
            const RawReceiver receiver = raw_;
            if (receiver(*this, c))
                continue;
        }
        if (takenByMore(c))
            continue;
        if (c == '\x01') {
            inLine_ = true;
            line_.clear();
            continue;
        }
        if (inLine_) {
            if (c == '\r')
                lineDone();
            else if (c != '\n')
                line_.append(c);
            continue;
        }
        keysReceived_.append(c);
        Q_EMIT keyPressed(c);
        const auto it = keys_.constFind(c);
        if (it != keys_.cend()) {
            const KeyHandler handler = it.value();
            handler(*this, c);
        }
    }
}

bool SimController::takenByMore(char c)
{
    // A copy, so a receiver may add further receivers while the list is being walked.
    const QList<RawReceiver> receivers = moreRaw_;
    for (const RawReceiver& receiver : receivers)
        if (receiver(*this, c))
            return true;
    return false;
}

void SimController::takeLine(const QByteArray& line)
{
    inLine_ = false;
    line_ = line;
    lineDone();
}

void SimController::lineDone()
{
    inLine_ = false;
    const QByteArray line = line_;
    line_.clear();
    lines_.append(line);
    if (echo_ && !unechoed_.contains(line))
        send(line + "\r\n");
    Q_EMIT commandLine(line);

    // A line "RD 5" with no handler for the whole text falls back to the handler for "RD"; a line
    // without a blank is looked up twice under the same text.
    auto it = commands_.constFind(line);
    if (it == commands_.cend()) {
        const qsizetype blank = line.indexOf(' ');
        it = commands_.constFind(blank < 0 ? line : line.left(blank));
    }
    if (it != commands_.cend()) {
        const CommandHandler handler = it.value();
        handler(*this, line);
    }
}

} // namespace sim
