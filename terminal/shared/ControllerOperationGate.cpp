#include "shared/ControllerOperationGate.h"

namespace kovar {

const QString ControllerOperationGate::BusyText = QStringLiteral("Es läuft bereits eine Übertragung oder Befehlsfolge.");

ControllerOperationGate::Hold& ControllerOperationGate::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        gate_ = other.gate_;
        id_ = other.id_;
        other.gate_ = nullptr;
        other.id_ = 0;
    }
    return *this;
}

bool ControllerOperationGate::Hold::held() const
{
    return gate_ && id_ != 0 && gate_->current_ == id_;
}

void ControllerOperationGate::Hold::release()
{
    if (gate_)
        gate_->release(id_);
    gate_ = nullptr;
    id_ = 0;
}

ControllerOperationGate& ControllerOperationGate::instance()
{
    static ControllerOperationGate gate;
    return gate;
}

ControllerOperationGate::Hold ControllerOperationGate::tryAcquire(const QString& holder)
{
    if (current_ != 0)
        return {};
    current_ = next_++;
    holder_ = holder;
    const std::uint64_t id = current_;
    notify();
    return Hold(this, id);
}

void ControllerOperationGate::release(std::uint64_t id)
{
    if (id != 0 && current_ == id) {
        current_ = 0;
        holder_.clear();
        notify();
    }
}

int ControllerOperationGate::addListener(Listener listener)
{
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void ControllerOperationGate::removeListener(int id)
{
    listeners_.erase(id);
}

void ControllerOperationGate::notify()
{
    // A copy: a listener may add or remove listeners.
    const std::map<int, Listener> listeners = listeners_;
    const bool held = busy();
    for (const auto& [id, listener] : listeners)
        if (listeners_.count(id) && listener)
            listener(held);
}

} // namespace kovar
