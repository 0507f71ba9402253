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

void ControllerOperationGate::Hold::endsWithConnection(LinkLine line, std::function<void()> ended)
{
    if (!held())
        return;
    Entry& entry = gate_->holds_.at(id_);
    entry.line = line;
    entry.onEnd = std::move(ended);
}

void ControllerOperationGate::Hold::endsWithConnection(std::function<void()> ended)
{
    endsWithConnection(selectedLine(), std::move(ended));
}

void ControllerOperationGate::Hold::spansConnections()
{
    if (!held())
        return;
    Entry& entry = gate_->holds_.at(id_);
    entry.line.reset();
    entry.ended = false;
    entry.onEnd = {};
    gate_->notify();
}

bool ControllerOperationGate::Hold::connectionEnded() const
{
    return held() && gate_->holds_.at(id_).ended;
}

std::optional<LinkLine> ControllerOperationGate::Hold::line() const
{
    return held() ? gate_->holds_.at(id_).line : std::nullopt;
}

void ControllerOperationGate::Hold::yieldLine(std::function<void()> taken)
{
    if (!held())
        return;
    Entry& entry = gate_->holds_.at(id_);
    entry.yielding = true;
    entry.onTaken = std::move(taken);
    gate_->notify();
}

bool ControllerOperationGate::Hold::keepLine()
{
    if (!held())
        return false;
    Entry& entry = gate_->holds_.at(id_);
    if (entry.yielding) {
        entry.yielding = false;
        entry.onTaken = {};
        gate_->notify();
    }
    return true;
}

bool ControllerOperationGate::Hold::yielding() const
{
    return held() && gate_->holds_.at(id_).yielding;
}

void ControllerOperationGate::Hold::admitHangUps()
{
    if (held())
        gate_->holds_.at(id_).admitsHangUps = true;
}

void ControllerOperationGate::Hold::onHangUpAsked(std::function<void()> asked)
{
    if (held())
        gate_->holds_.at(id_).onHangUpAsked = std::move(asked);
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
    endYielding();
    // A hook of a listening operation may have taken the line itself.
    if (busy())
        return {};
    return add(holder, false);
}

bool ControllerOperationGate::admitsHangUp() const
{
    for (const auto& [id, entry] : holds_)
        if (!entry.yielding && !entry.admitsHangUps)
            return false;
    return true;
}

ControllerOperationGate::Hold ControllerOperationGate::tryAcquireForHangUp(const QString& holder)
{
    if (!busy())
        return tryAcquire(holder);
    if (!admitsHangUp())
        return {};
    endYielding();
    for (const auto& [id, entry] : holds_)
        if (entry.admitsHangUps)
            return add(holder, false);
    return {};
}

void ControllerOperationGate::askForHangUp()
{
    std::vector<std::uint64_t> asked;
    for (const auto& [id, entry] : holds_)
        if (entry.onHangUpAsked)
            asked.push_back(id);
    for (const std::uint64_t id : asked) {
        const auto it = holds_.find(id);
        if (it == holds_.end() || !it->second.onHangUpAsked)
            continue;
        const std::function<void()> hook = it->second.onHangUpAsked;
        hook();
    }
}

ControllerOperationGate::Hold ControllerOperationGate::add(const QString& holder, bool ended)
{
    const std::uint64_t id = next_++;
    holds_.emplace(id, Entry{holder, std::nullopt, ended, false, false, {}, {}, {}});
    notify();
    return Hold(this, id);
}

bool ControllerOperationGate::busy() const
{
    for (const auto& [id, entry] : holds_)
        if (!entry.yielding)
            return true;
    return false;
}

QString ControllerOperationGate::holder() const
{
    for (const auto& [id, entry] : holds_)
        if (!entry.yielding)
            return entry.holder;
    return {};
}

void ControllerOperationGate::takeFreeLine()
{
    if (!busy())
        endYielding();
}

void ControllerOperationGate::endYielding()
{
    std::vector<std::function<void()>> hooks;
    for (auto it = holds_.begin(); it != holds_.end();) {
        if (it->second.yielding) {
            hooks.push_back(std::move(it->second.onTaken));
            it = holds_.erase(it);
        } else {
            ++it;
        }
    }
    if (hooks.empty())
        return;
    for (const std::function<void()>& hook : hooks)
        if (hook)
            hook();
    notify();
}

void ControllerOperationGate::connectionEnded(LinkLine line)
{
    // The hooks may release holds, take new ones or end the program's windows: each runs only while its hold is there.
    std::vector<std::uint64_t> bound;
    for (auto& [id, entry] : holds_) {
        if (entry.line == line) {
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

bool ControllerOperationGate::connectionBound(LinkLine line) const
{
    for (const auto& [id, entry] : holds_)
        if (entry.line == line)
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
