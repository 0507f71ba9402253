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
    for (char c : bytes)
        entries_.append(Entry{now, c});
    Q_EMIT recorded(bytes);
}

void Recorder::clear()
{
    entries_.clear();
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
    for (const Entry& e : entries_) {
        const int code = static_cast<unsigned char>(e.byte);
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
