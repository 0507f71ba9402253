/*
 * Steps are bytes or pauses; add() merges neighbouring bytes into one step so only a pause splits
 * them, and parse() reads the text form a character at a time, collecting bytes in pending and
 * flushing them before each pause so the order holds.
 */
#include "controller-sim/ScreenScript.h"

#include <QFile>

namespace sim {

ScreenScript& ScreenScript::add(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return *this;
    // Appending to a bytes step means a cut later applies to the merged piece as a whole.
    if (!steps_.isEmpty() && !steps_.last().bytes.isEmpty())
        steps_.last().bytes += bytes;
    else
        steps_.append({bytes, 0});
    return *this;
}

ScreenScript& ScreenScript::pause(int nominalMs)
{
    steps_.append({{}, nominalMs});
    return *this;
}

std::optional<ScreenScript> ScreenScript::parse(const QByteArray& text, QString* error)
{
    ScreenScript script;
    int lineNo = 1;
    auto fail = [&](const QByteArray& token) {
        if (error)
            *error = QStringLiteral("bad token in line %1: %2").arg(lineNo).arg(QString::fromLatin1(token));
        return std::nullopt;
    };
    QByteArray pending;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Line breaks are layout only; just LF counts lines for error messages, so a CR LF file
        // counts each line once.
        if (c == '\n' || c == '\r') {
            if (c == '\n')
                ++lineNo;
            continue;
        }
        if (c != '<') {
            pending += c;
            continue;
        }
        const qsizetype close = text.indexOf('>', i);
        const qsizetype lineEnd = text.indexOf('\n', i);
        // A "<" whose ">" is missing or lies on a later line fails, and the rest of that line is
        // shown as the token.
        if (close < 0 || (lineEnd >= 0 && lineEnd < close))
            return fail(text.mid(i, (lineEnd < 0 ? text.size() : lineEnd) - i).trimmed());
        const QByteArray token = text.mid(i, close - i + 1);
        const QByteArray inner = token.mid(1, token.size() - 2);
        bool ok = false;
        if (inner.startsWith("pause ")) {
            const QByteArray ms = inner.mid(6);
            const int v = ms.toInt(&ok);
            // Only plain digits are accepted: "<pause 250>" passes; "<pause -5>", "<pause +5>" and
            // "<pause >" fail.
            if (!ok || v < 0 || ms.contains('+') || ms.contains(' '))
                return fail(token);
            script.add(pending);
            pending.clear();
            script.pause(v);
        } else {
            const int code = inner.toInt(&ok);
            // One to three digits within 0..255: "<013>" gives byte 13; "<1000>", "<256>" and
            // "<-1>" fail.
            if (!ok || inner.isEmpty() || inner.size() > 3 || code < 0 || code > 255 || inner.contains('+')
                || inner.contains('-') || inner.contains(' '))
                return fail(token);
            pending += char(code);
        }
        i = close;
    }
    script.add(pending);
    return script;
}

std::optional<ScreenScript> ScreenScript::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString why;
    std::optional<ScreenScript> script = parse(file.readAll(), &why);
    // A parse error is prefixed with the path, like a read error.
    if (!script && error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return script;
}

QByteArray ScreenScript::bytes() const
{
    QByteArray all;
    for (const Step& s : steps_)
        all += s.bytes;
    return all;
}

void ScreenScript::play(OutputScript& output, const Cut& cut) const
{
    for (const Step& s : steps_) {
        // Only pauses are scaled here; the bytes go out with the cut as given.
        if (s.bytes.isEmpty())
            output.pause(scaledMs(s.pauseMs));
        else
            output.send(s.bytes, cut);
    }
}

} // namespace sim
