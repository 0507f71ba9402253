/*
 * Every received byte becomes an entry with its arrival time; bytes a sender announced through
 * sending() wait in a told queue, and each arrival is matched to the oldest told byte of the same
 * value, whose time and mark land in sent_ at the entry's index.
 */
#include "controller-sim/Recorder.h"

#include "controller-sim/Endpoint.h"

namespace sim {

Recorder::Recorder(QObject* parent) : QObject(parent)
{
    clock_.start();
}

void Recorder::attach(Endpoint& endpoint)
{
    connect(&endpoint, &Endpoint::received, this, &Recorder::record);
}

void Recorder::record(const QByteArray& bytes)
{
    const qint64 now = clock_.elapsed();
    for (char c : bytes) {
        entries_.append(Entry{now, c});
        // Skipped only while nothing is told and sent_ is still empty; once sent_ has begun, every
        // entry gets a slot.
        if (told_.isEmpty() && sent_.isEmpty())
            continue;
        // The oldest told byte that matches; the told bytes before it never left.
        qsizetype match = 0;
        while (match < told_.size() && told_.at(match).byte != c)
            ++match;
        Sent sent{-1, -1};
        // No match leaves the told queue as it was and the entry untimed (-1).
        if (match < told_.size()) {
            sent = Sent{told_.at(match).ms, told_.at(match).mark};
            told_.remove(0, match + 1);
        }
        // Pads for entries that arrived before any told byte, so slot i of sent_ stays entry i:
        // three untold arrivals, then a told "A", give three -1 slots and the time of "A" at index
        // 3.
        if (sent_.size() < entries_.size() - 1)
            sent_.resize(entries_.size() - 1, Sent{-1, -1});
        sent_.append(sent);
    }
    Q_EMIT recorded(bytes);
}

void Recorder::sending(const QByteArray& bytes)
{
    const qint64 now = clock_.elapsed();
    // One mark and one time for the whole call.
    const int mark = sendMark_ ? sendMark_() : -1;
    for (char c : bytes)
        told_.append(Told{now, mark, c});
}

void Recorder::clear()
{
    entries_.clear();
    sent_.clear();
}

QByteArray Recorder::bytes() const
{
    QByteArray out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_)
        out.append(e.byte);
    return out;
}

qsizetype Recorder::indexOf(const QByteArray& pattern, qsizetype from) const
{
    return bytes().indexOf(pattern, from);
}

QString Recorder::dump() const
{
    QString out;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_.at(i);
        const int code = static_cast<unsigned char>(e.byte);
        if (sentMsOf(i) >= 0)
            out += QStringLiteral("sent %1 ms  ").arg(sentMsOf(i), 8);
        out += QStringLiteral("%1 ms  %2").arg(e.ms, 8).arg(code, 3);
        if (code > 31 && code < 127) {
            out += QLatin1Char(' ');
            out += QLatin1Char(e.byte);
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QString Recorder::readable(const QByteArray& bytes)
{
    QString out;
    for (char c : bytes) {
        const int code = static_cast<unsigned char>(c);
        if (code > 31 && code < 127)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("<%1>").arg(code);
    }
    return out;
}

} // namespace sim
