#pragma once

#include "controller-sim/OutputScript.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace sim {

class SimController;

// A scripted remote-display stream: bytes and pauses. In its text form the bytes stand as they are, "<nnn>" is the
// byte with that decimal code (0..255) and "<pause MS>" waits MS nominal milliseconds; line breaks only lay the text
// out and are not sent (a CR is written "<13>", a "<" as "<60>").
class RemoteScript {
public:
    struct Step {
        QByteArray bytes; // empty: a pause
        int pauseMs = 0;
    };

    RemoteScript() = default;
    explicit RemoteScript(const QByteArray& bytes) { add(bytes); }

    RemoteScript& add(const QByteArray& bytes);
    RemoteScript& pause(int nominalMs);

    // Nothing and a message naming the bad token and its line when the text is not a script.
    static std::optional<RemoteScript> parse(const QByteArray& text, QString* error);
    // Nothing and a message naming the file (or the bad token) when it cannot be read or is not a script.
    static std::optional<RemoteScript> load(const QString& path, QString* error);

    const QList<Step>& steps() const { return steps_; }
    // Every byte, without the pauses.
    QByteArray bytes() const;

    // Queues the script on an output, each piece of bytes cut as given, the pauses scaled like every delay of the
    // simulator.
    void play(OutputScript& output, const Cut& cut) const;

private:
    QList<Step> steps_;
};

// The script becomes the controller's whole answer to "FERNBED", after the echo of the command line, cut as the
// controller's output is; it replaces any answer given before.
void answerFernbedWith(SimController& controller, const RemoteScript& script);

} // namespace sim
