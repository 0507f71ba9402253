#pragma once

#include "controller-sim/OutputScript.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace sim {

// A scripted stream of controller output, such as a remote-display screen: bytes and pauses. In its text form the bytes stand as they are, "<nnn>" is the
// byte with that decimal code (0..255) and "<pause MS>" waits MS nominal milliseconds; line breaks only lay the text
// out and are not sent (a CR is written "<13>", a "<" as "<60>").
class ScreenScript {
public:
    struct Step {
        QByteArray bytes; // empty: a pause
        int pauseMs = 0;
    };

    ScreenScript() = default;
    explicit ScreenScript(const QByteArray& bytes) { add(bytes); }

    ScreenScript& add(const QByteArray& bytes);
    ScreenScript& pause(int nominalMs);

    // Nothing and a message naming the bad token and its line when the text is not a script.
    static std::optional<ScreenScript> parse(const QByteArray& text, QString* error);
    // Nothing and a message naming the file (or the bad token) when it cannot be read or is not a script.
    static std::optional<ScreenScript> load(const QString& path, QString* error);

    const QList<Step>& steps() const { return steps_; }
    // Every byte, without the pauses.
    QByteArray bytes() const;

    // Queues the script on an output, each piece of bytes cut as given, the pauses scaled like every delay of the
    // simulator.
    void play(OutputScript& output, const Cut& cut) const;

private:
    QList<Step> steps_;
};

} // namespace sim
