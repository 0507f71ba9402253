#include "shared/ControllerOperationGate.h"

#include <vector>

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
    return gate_ && id_ != 0 && gate_->holds_.count(id_);
}

void ControllerOperationGate::Hold::release()
{
    if (gate_)
        gate_->release(id_);
    gate_ = nullptr;
    id_ = 0;
}

ControllerOperationGate::Hold ControllerOperationGate::Hold::share(const QString& holder) const
{
    if (!held())
        return {};
    return gate_->add(holder, gate_->holds_.at(id_).ended);
}

void ControllerOperationGate::Hold::endsWithConnection(std::function<void()> ended)
{
    if (!held())
        return;
    Entry& entry = gate_->holds_.at(id_);
    entry.bound = true;
    entry.onEnd = std::move(ended);
}

void ControllerOperationGate::Hold::spansConnections()
{
    if (!held())
        return;
    Entry& entry = gate_->holds_.at(id_);
    entry.bound = false;
    entry.ended = false;
    entry.onEnd = {};
    gate_->notify();
}

bool ControllerOperationGate::Hold::connectionEnded() const
{
    return held() && gate_->holds_.at(id_).ended;
}

ControllerOperationGate& ControllerOperationGate::instance()
{
    static ControllerOperationGate gate;
    return gate;
}

ControllerOperationGate::Hold ControllerOperationGate::tryAcquire(const QString& holder)
{
    if (busy())
        return {};
    return add(holder, false);
}

ControllerOperationGate::Hold ControllerOperationGate::add(const QString& holder, bool ended)
{
    const std::uint64_t id = next_++;
    holds_.emplace(id, Entry{holder, false, ended, {}});
    notify();
    return Hold(this, id);
}

QString ControllerOperationGate::holder() const
{
    return holds_.empty() ? QString() : holds_.begin()->second.holder;
}

void ControllerOperationGate::connectionEnded()
{
    // The hooks may release holds, take new ones or end the program's windows: each runs only while its hold is there.
    std::vector<std::uint64_t> bound;
    for (auto& [id, entry] : holds_) {
        if (entry.bound) {
            entry.ended = true;
            bound.push_back(id);
        }
    }
    for (const std::uint64_t id : bound) {
        const auto it = holds_.find(id);
        if (it == holds_.end() || !it->second.onEnd)
            continue;
        const std::function<void()> ended = it->second.onEnd;
        ended();
    }
}

bool ControllerOperationGate::connectionBound() const
{
    for (const auto& [id, entry] : holds_)
        if (entry.bound)
            return true;
    return false;
}

void ControllerOperationGate::release(std::uint64_t id)
{
    if (id != 0 && holds_.erase(id))
        notify();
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
