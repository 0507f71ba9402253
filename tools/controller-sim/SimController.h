#pragma once

#include "controller-sim/Endpoint.h"
#include "controller-sim/OutputScript.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

namespace sim {

// The plant's controller as far as the terminal's link needs it. Its own decoding, table-driven so that protocols are
// added by registering handlers:
// - a command line is Ctrl-A, the command text, CR; the controller echoes the text with CR LF (the line feed tells
//   the terminal that the line was taken), then runs the handler registered for the whole text, else the one for
//   its first word;
// - any other byte is a key: the handler registered for that byte runs;
// - a raw receiver, while set, sees every byte first (data streams, block transfers) and keeps those it takes.
// Output goes through an OutputScript, so every answer can be cut into chunks.
class SimController : public Stage {
    Q_OBJECT
public:
    using CommandHandler = std::function<void(SimController&, const QByteArray& line)>;
    using KeyHandler = std::function<void(SimController&, char key)>;
    using RawReceiver = std::function<bool(SimController&, char byte)>;

    explicit SimController(QObject* parent = nullptr);

    void onCommand(const QByteArray& command, CommandHandler handler) { commands_.insert(command, std::move(handler)); }
    void onKey(char key, KeyHandler handler) { keys_.insert(key, std::move(handler)); }
    void setRawReceiver(RawReceiver receiver) { raw_ = std::move(receiver); }
    // A further raw receiver; receivers see each byte in the order they were set, until one keeps it.
    void addRawReceiver(RawReceiver receiver) { moreRaw_.append(std::move(receiver)); }
    void setEcho(bool on) { echo_ = on; }
    // A command the controller answers without echoing its line (the download requests: data follows at once).
    void setUnechoed(const QByteArray& command) { unechoed_.insert(command); }

    void send(const QByteArray& bytes) { output_.send(bytes); }
    void send(const QByteArray& bytes, const Cut& cut) { output_.send(bytes, cut); }
    OutputScript& output() { return output_; }

    // Every command line and every key since the last restart.
    const QList<QByteArray>& commandLines() const { return lines_; }
    QByteArray keysReceived() const { return keysReceived_; }

    void fromTerminal(const QByteArray& bytes) override;
    // A command line that came without its Ctrl-A (the controller takes one right after an input stream ended):
    // handled as any command line.
    void takeLine(const QByteArray& line);
    // A new session: half-read lines and queued output are dropped; handlers stay.
    void restart() override;

Q_SIGNALS:
    void commandLine(const QByteArray& line);
    void keyPressed(char key);
    // A new session began (restart()).
    void restarted();

private:
    void lineDone();
    bool takenByMore(char c);

    QHash<QByteArray, CommandHandler> commands_;
    QHash<char, KeyHandler> keys_;
    RawReceiver raw_;
    QList<RawReceiver> moreRaw_;
    bool echo_ = true;
    QSet<QByteArray> unechoed_;
    bool inLine_ = false;
    QByteArray line_;
    QList<QByteArray> lines_;
    QByteArray keysReceived_;
    OutputScript output_;
};

} // namespace sim
