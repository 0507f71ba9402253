#include "link/ReceiveDispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace kovar {

ReceiveDispatcher::ReceiveDispatcher(QObject* parent)
    : QObject(parent)
{
}

void ReceiveDispatcher::post(const QByteArray& chunk, Transport transport)
{
    queue_.push_back({chunk, transport});
    queuedBytes_ += chunk.size();
    if (!held()) {
        schedule(1);
        return;
    }
    // Behind the gate the newest chunks are kept.
    while (queuedBytes_ > kHeldLimit && queue_.size() > 1) {
        queuedBytes_ -= queue_.front().chunk.size();
        queue_.pop_front();
    }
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
    if (chain_)
        chain_(item.chunk, item.transport);
}

void ReceiveDispatcher::hold()
{
    ++holds_;
}

void ReceiveDispatcher::release()
{
    if (holds_ > 0 && --holds_ == 0) {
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
