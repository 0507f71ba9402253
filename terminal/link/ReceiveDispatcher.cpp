#include "link/ReceiveDispatcher.h"

#include "platform/Handlers.h"
#include "platform/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace kovar {

ReceiveDispatcher::ReceiveDispatcher(QObject* parent)
    : QObject(parent)
{
}

ReceiveDispatcher::~ReceiveDispatcher() = default;

void ReceiveDispatcher::post(const QByteArray& chunk, Transport transport)
{
    if (!held()) {
        queue_.push_back({chunk, transport});
        queuedBytes_ += chunk.size();
        schedule(1);
        updateIntake();
        return;
    }
    // Behind the gate the text that came first is kept, as far as the bound allows; what comes once it is reached
    // becomes one gap behind it, which grows as long as nothing is kept after it.
    const bool gapOpen = !queue_.empty() && queue_.back().dropped > 0;
    const qsizetype room = std::max<qsizetype>(0, heldLimit_ - queuedBytes_);
    const qsizetype kept = gapOpen ? 0 : std::min(room, chunk.size());
    if (kept > 0) {
        queue_.push_back({chunk.left(kept), transport});
        queuedBytes_ += kept;
    }
    if (kept < chunk.size()) {
        droppedBytes_ += chunk.size() - kept;
        if (gapOpen)
            queue_.back().dropped += chunk.size() - kept;
        else
            queue_.push_back({QByteArray(), transport, chunk.size() - kept});
    }
    updateIntake();
}

void ReceiveDispatcher::updateIntake()
{
    const bool stop = held() || queuedBytes_ >= backlogLimit_;
    if (stop == intakeStopped_)
        return;
    intakeStopped_ = stop;
    if (intakeChanged_)
        intakeChanged_(stop);
}

void ReceiveDispatcher::schedule(int events)
{
    for (int i = 0; i < events; ++i) {
        ++scheduled_;
        QMetaObject::invokeMethod(this, &ReceiveDispatcher::deliverOne, Qt::QueuedConnection);
    }
}

void ReceiveDispatcher::deliverOne()
{
    --scheduled_;
    if (held() || queue_.empty())
        return;
    // The chunk is this handling's own copy: a nested handling cannot change it.
    Item item = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= item.chunk.size();
    updateIntake();
    // The hold ends as the last chunk it held back is taken, before its chain runs: a step of that chain that waits
    // for an answer counts again (the chunk's text is read before any tick can come).
    if (heldLeft_ > 0) {
        --heldLeft_;
        settleTextHeld();
    }
    if (item.dropped > 0) {
        droppedBytes_ -= item.dropped;
        if (gap_)
            gap_(item.dropped);
    } else if (chain_) {
        // A handler of the chunk's own: a window the chain opens inside a wait (the LOG dialog on ESC ESC "R") opens
        // beside that wait.
        platform::runHandler([chain = chain_, chunk = std::move(item.chunk), transport = item.transport] {
            chain(chunk, transport);
        });
    }
}

void ReceiveDispatcher::settleTextHeld()
{
    // The waits for an answer count again once the gate is open and the last chunk it held back has been taken.
    if (holds_ == 0 && heldLeft_ == 0)
        textHeld_.reset();
}

void ReceiveDispatcher::hold()
{
    if (holds_++ > 0)
        return;
    if (!textHeld_)
        textHeld_ = std::make_unique<platform::ReceivedTextHeld>();
    updateIntake();
}

void ReceiveDispatcher::release()
{
    if (holds_ > 0 && --holds_ == 0) {
        // What waited behind the gate is read before the waits' counts go on.
        heldLeft_ = int(queue_.size());
        settleTextHeld();
        updateIntake();
        // The handler may have held the gate again.
        if (held())
            return;
        const int missing = int(queue_.size()) - scheduled_;
        if (missing > 0)
            schedule(missing);
    }
}

void ReceiveDispatcher::drain()
{
    while (!queue_.empty() && !held())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace kovar
