/*
 * Output waits in a queue of items, each with its own delay; a single-shot timer fires pump(),
 * which emits the head item and calls schedule() to time the next, and schedule() emits drained()
 * once nothing is left.
 */
#include "controller-sim/OutputScript.h"

#include <algorithm>
#include <cmath>

namespace sim {

double timeScale()
{
    // Read once, on the first call, and kept for the process; a missing, non-numeric, zero or
    // negative value gives scale 1.
    static const double scale = [] {
        bool ok = false;
        const double v = qEnvironmentVariable("KOVAR_TIME_SCALE").toDouble(&ok);
        return ok && v > 0 ? v : 1.0;
    }();
    return scale;
}

int scaledMs(int nominalMs)
{
    if (nominalMs <= 0)
        return 0;
    // A positive delay never scales down to zero: 10 ms at scale 0.01 rounds to 0 and becomes 1.
    return std::max(1, static_cast<int>(std::lround(nominalMs * timeScale())));
}

QList<QByteArray> Cut::split(const QByteArray& bytes) const
{
    QList<QByteArray> chunks;
    if (byteByByte) {
        for (char c : bytes)
            chunks.append(QByteArray(1, c));
        return chunks;
    }
    qsizetype from = 0;
    for (int at : offsets) {
        // Offsets that do not move forward or fall outside the bytes are passed over: "ABCDE" with
        // {2, 2, 9} gives "AB" and "CDE".
        if (at <= from || at >= bytes.size())
            continue;
        chunks.append(bytes.mid(from, at - from));
        from = at;
    }
    if (from < bytes.size())
        chunks.append(bytes.mid(from));
    return chunks;
}

OutputScript::OutputScript(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &OutputScript::pump);
}

OutputScript& OutputScript::send(const QByteArray& bytes)
{
    return send(bytes, defaultCut_);
}

OutputScript& OutputScript::send(const QByteArray& bytes, const Cut& cut)
{
    if (bytes.isEmpty())
        return *this;
    if (!cut.cuts() && idle()) {
        Q_EMIT chunk(bytes);
        return *this;
    }
    const QList<QByteArray> chunks = cut.split(bytes);
    for (qsizetype i = 0; i < chunks.size(); ++i)
        queue_.append(Item{chunks[i], i == 0 ? 0 : cut.gapMs});
    // While pump() is emitting, it schedules the next item itself once the emit returns.
    if (!timer_.isActive() && !pumping_)
        schedule();
    return *this;
}

OutputScript& OutputScript::pause(int ms)
{
    queue_.append(Item{{}, std::max(0, ms)});
    if (!timer_.isActive() && !pumping_)
        schedule();
    return *this;
}

void OutputScript::clear()
{
    queue_.clear();
    timer_.stop();
}

void OutputScript::schedule()
{
    if (queue_.isEmpty()) {
        Q_EMIT drained();
        return;
    }
    // Even without a delay the next chunk waits for the next event-loop turn, so that the reader sees it alone.
    const int delay = queue_.first().delayMs;
    // The head's delay is spent here, so scheduling the same head again does not wait twice.
    queue_.first().delayMs = 0;
    timer_.start(delay);
}

void OutputScript::pump()
{
    if (queue_.isEmpty())
        return;
    const Item item = queue_.takeFirst();
    pumping_ = true;
    if (!item.bytes.isEmpty())
        Q_EMIT chunk(item.bytes);
    pumping_ = false;
    if (!timer_.isActive())
        schedule();
}

} // namespace sim
