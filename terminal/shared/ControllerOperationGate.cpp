/*
 * Keeps one process-wide gate over the controller line. Each hold is an entry in holds_ under a
 * fresh id, and a Hold object refers only to that id. The gate is busy while any entry is not
 * yielding. A yielding entry is dropped, and its onTaken hook run, when someone else takes the
 * line. Entries bound to a line are marked ended and get their onEnd hook when that connection
 * ends. Every change runs notify(), which tells the listeners whether the gate is busy and queues
 * one pass over the waiters; each pass starts at most one waiter whose canGo allows it.
 */
#include "shared/ControllerOperationGate.h"

#include "platform/Handlers.h"

#include <QMetaObject>

#include <vector>

namespace kovar {

const QString ControllerOperationGate::BusyText = QStringLiteral("Es läuft bereits eine Übertragung oder Befehlsfolge.");

// The hold this object had is released first, so assigning over a held Hold never keeps its old
// entry. The source is left empty.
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
    // True only while the entry still exists: release(), endYielding() or another copy of the id
    // may remove it without this object knowing.
    return gate_ && id_ != 0 && gate_->holds_.count(id_);
}

void ControllerOperationGate::Hold::release()
{
    if (gate_)
        gate_->release(id_);
    gate_ = nullptr;
    id_ = 0;
}

// The share is a new, unbound entry that takes over the owner's ended flag and line. An empty Hold
// comes back when this one is no longer held.
ControllerOperationGate::Hold ControllerOperationGate::Hold::share(const QString& holder) const
{
    if (!held())
        return {};
    const Entry& owner = gate_->holds_.at(id_);
    const std::optional<LinkLine> line = owner.line;
    Hold shared = gate_->add(holder, owner.ended);
    // The step sends on its owner's line until it binds itself.
    gate_->holds_.at(shared.id_).line = line;
    return shared;
}

// Binds the entry to `line`: connectionEnded(line) later marks it ended and runs `ended`.
void ControllerOperationGate::Hold::endsWithConnection(LinkLine line, std::function<void()> ended)
{
    if (!held())
        return;
    Entry& entry = gate_->holds_.at(id_);
    entry.line = line;
    entry.bound = true;
    entry.onEnd = std::move(ended);
}

void ControllerOperationGate::Hold::endsWithConnection(std::function<void()> ended)
{
    endsWithConnection(selectedLine(), std::move(ended));
}

// Sends on `line` without being bound, so the end of that connection no longer marks this entry or
// runs a hook.
void ControllerOperationGate::Hold::sendsOn(LinkLine line)
{
    if (!held())
        return;
    Entry& entry = gate_->holds_.at(id_);
    entry.line = line;
    entry.bound = false;
    entry.onEnd = {};
}

// Unbinds and clears ended, so the hold outlives connection ends. notify() follows because
// ownersPassSoon() and the waiters' checks depend on these flags.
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

std::optional<LinkLine> ControllerOperationGate::Hold::line() const
{
    return held() ? gate_->holds_.at(id_).line : std::nullopt;
}

bool ControllerOperationGate::Hold::bound() const
{
    return held() && gate_->holds_.at(id_).bound;
}

// A brief entry counts as passing soon in ownersPassSoon(), though it keeps the gate busy.
void ControllerOperationGate::Hold::brief()
{
    if (held())
        gate_->holds_.at(id_).brief = true;
}

// The entry stays but stops making the gate busy. The next tryAcquire() or admitting share drops
// it and runs `taken`.
void ControllerOperationGate::Hold::yieldLine(std::function<void()> taken)
{
    if (!held())
        return;
    Entry& entry = gate_->holds_.at(id_);
    entry.yielding = true;
    entry.onTaken = std::move(taken);
    gate_->notify();
}

// Takes back a yield that has not been taken yet. It returns true as long as the hold still
// exists, whether or not it was yielding.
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

// Lets tryAcquireForHangUp() share the line while this hold is busy.
void ControllerOperationGate::Hold::admitHangUps()
{
    if (held())
        gate_->holds_.at(id_).admitsHangUps = true;
}

// Lets tryAcquireForDial() share the line while this hold is busy.
void ControllerOperationGate::Hold::admitDials()
{
    if (held())
        gate_->holds_.at(id_).admitsDials = true;
}

void ControllerOperationGate::Hold::onHangUpAsked(std::function<void()> asked)
{
    if (held())
        gate_->holds_.at(id_).onHangUpAsked = std::move(asked);
}

// Counts per handler, so nested instances work. The handler's key stays in keptForAnswer_ until
// the last instance ends.
ControllerOperationGate::KeptForAnswer::KeptForAnswer() : handler_(platform::handlerNumber())
{
    ++instance().keptForAnswer_[handler_];
}

ControllerOperationGate::KeptForAnswer::~KeptForAnswer()
{
    std::map<std::uint64_t, int>& kept = instance().keptForAnswer_;
    if (--kept[handler_] <= 0)
        kept.erase(handler_);
}

// Registers the per-handler check for the gate's lifetime. The destructor removes it again.
ControllerOperationGate::ControllerOperationGate()
    : personCheck_(platform::NoPersonWaitCheck::add([this](std::uint64_t handler) {
          return holdKeptFromAPerson(handler);
      }))
{
}

ControllerOperationGate::~ControllerOperationGate()
{
    platform::NoPersonWaitCheck::remove(personCheck_);
}

// Returns an empty text when the handler is covered by a KeptForAnswer or has no non-yielding
// hold. Otherwise it returns text naming the holder of the first such hold found.
QString ControllerOperationGate::holdKeptFromAPerson(std::uint64_t handler) const
{
    if (keptForAnswer_.count(handler))
        return {};
    for (const auto& [id, entry] : holds_)
        if (entry.handler == handler && !entry.yielding)
            return QStringLiteral("the line held by ") + entry.holder;
    return {};
}

ControllerOperationGate& ControllerOperationGate::instance()
{
    static ControllerOperationGate gate;
    return gate;
}

ControllerOperationGate::Hold ControllerOperationGate::tryAcquire(const QString& holder)
{
    // Yielding entries do not make the gate busy. They are dropped here and their hooks run before
    // the new hold is added.
    if (busy())
        return {};
    endYielding();
    // A hook of a listening operation may have taken the line itself.
    if (busy())
        return {};
    return add(holder, false);
}

// `admits` picks the flag to check. Every non-yielding entry must carry it; an empty gate or one
// with only yielding entries passes.
bool ControllerOperationGate::admitted(bool Entry::*admits) const
{
    for (const auto& [id, entry] : holds_)
        if (!entry.yielding && !(entry.*admits))
            return false;
    return true;
}

bool ControllerOperationGate::admitsHangUp() const
{
    return admitted(&Entry::admitsHangUps);
}

bool ControllerOperationGate::admitsDial() const
{
    return admitted(&Entry::admitsDials);
}

ControllerOperationGate::Hold ControllerOperationGate::tryAcquireForHangUp(const QString& holder)
{
    return shareOfAdmitting(holder, &Entry::admitsHangUps);
}

ControllerOperationGate::Hold ControllerOperationGate::tryAcquireForDial(const QString& holder)
{
    return shareOfAdmitting(holder, &Entry::admitsDials);
}

// Example: a busy dial hold with admitDials() lets a dial share in. If any busy entry lacks the
// flag, the share is refused. When the gate is free, this is an ordinary tryAcquire().
ControllerOperationGate::Hold ControllerOperationGate::shareOfAdmitting(const QString& holder, bool Entry::*admits)
{
    if (!busy())
        return tryAcquire(holder);
    if (!admitted(admits))
        return {};
    endYielding();
    // The hooks run by endYielding() may have released the admitting holds. Then no entry carries
    // the flag and the share is refused.
    for (const auto& [id, entry] : holds_)
        if (entry.*admits)
            return add(holder, false);
    return {};
}

void ControllerOperationGate::askForHangUp()
{
    // Ids are gathered first because a hook may add or remove holds. Each hook is copied before it
    // runs, so it survives removal of its own entry.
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
    // Ids only grow, so a released id is never handed out again while an old Hold object still
    // refers to it.
    const std::uint64_t id = next_++;
    Entry entry;
    entry.holder = holder;
    entry.handler = platform::handlerNumber();
    entry.ended = ended;
    holds_.emplace(id, std::move(entry));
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
    // Names the first non-yielding entry met; an empty text when the gate is free.
    for (const auto& [id, entry] : holds_)
        if (!entry.yielding)
            return entry.holder;
    return {};
}

void ControllerOperationGate::takeFreeLine()
{
    // Drops the yielding entries only when no one else holds the line.
    if (!busy())
        endYielding();
}

void ControllerOperationGate::endYielding()
{
    // The entries are erased before any hook runs, so the hooks see a gate without them. Nothing
    // is notified when no entry was yielding.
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
    // Every bound entry on the line is marked ended before any hook runs.
    for (auto& [id, entry] : holds_) {
        if (entry.bound && entry.line == line) {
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
        if (entry.bound && entry.line == line)
            return true;
    return false;
}

bool ControllerOperationGate::ownersPassSoon(std::optional<LinkLine> ending) const
{
    for (const auto& [id, entry] : holds_) {
        const bool endsNow = ending && entry.bound && entry.line == ending;
        // An entry blocks only when it is busy, not brief, not ended and not bound to `ending`. An
        // empty gate passes.
        if (!entry.yielding && !entry.brief && !entry.ended && !endsNow)
            return false;
    }
    return true;
}

int ControllerOperationGate::whenFree(Waiter waiter)
{
    // The returned id is what cancelWaiting() takes.
    const int id = nextWaiter_++;
    waiting_.emplace_back(id, std::move(waiter));
    scheduleWaiting();
    return id;
}

void ControllerOperationGate::cancelWaiting(int id)
{
    waiting_.remove_if([id](const auto& w) { return w.first == id; });
}

bool ControllerOperationGate::waiting(const QString& name) const
{
    for (const auto& [id, waiter] : waiting_)
        if (waiter.name == name)
            return true;
    return false;
}

void ControllerOperationGate::scheduleWaiting()
{
    // At most one pass is queued at a time. It runs later from the event loop through context_,
    // never inside the caller.
    if (waiting_.empty() || waitingScheduled_)
        return;
    waitingScheduled_ = true;
    QMetaObject::invokeMethod(&context_, [this] { runWaiting(); }, Qt::QueuedConnection);
}

void ControllerOperationGate::runWaiting()
{
    waitingScheduled_ = false;
    // Waiters whose wanted() turns false are dropped. The first waiter that may go is removed and
    // started; the others stay.
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        Waiter& waiter = it->second;
        // When no waiter may go, no further pass is queued here: the next notify() or whenFree()
        // queues one.
        if (waiter.wanted && !waiter.wanted()) {
            it = waiting_.erase(it);
            continue;
        }
        if (!waiter.canGo || waiter.canGo()) {
            const std::function<void()> go = std::move(waiter.go);
            waiting_.erase(it);
            // The rest is looked at again once this one has taken the line (or not).
            scheduleWaiting();
            // What waited goes out as a handler of its own: a window it opens while a wait runs opens beside it.
            if (go)
                platform::runHandler(go);
            return;
        }
        ++it;
    }
}

void ControllerOperationGate::release(std::uint64_t id)
{
    // Id 0 belongs to an empty Hold and releases nothing. An id already gone changes nothing and
    // notifies no one.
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
    // Read once before any listener runs, so every listener gets the same state even if one of
    // them changes the holds.
    const bool held = busy();
    for (const auto& [id, listener] : listeners)
        if (listeners_.count(id) && listener)
            listener(held);
    scheduleWaiting();
}

LineWaits::~LineWaits()
{
    for (const auto& [name, id] : ids_)
        ControllerOperationGate::instance().cancelWaiting(id);
}

// One wait per name: a second wait under the same name cancels the first. The wrappers below drop
// the name from ids_ once the wait runs or is no longer wanted.
void LineWaits::wait(const QString& name, ControllerOperationGate::Waiter waiter)
{
    cancel(name);
    std::function<void()> go = std::move(waiter.go);
    std::function<bool()> wanted = std::move(waiter.wanted);
    // Runs only while this object is there: its end cancels the wait.
    waiter.go = [this, name, go = std::move(go)] {
        ids_.erase(name);
        if (go)
            go();
    };
    waiter.wanted = [this, name, wanted = std::move(wanted)] {
        if (!wanted || wanted())
            return true;
        ids_.erase(name);
        return false;
    };
    ids_[name] = ControllerOperationGate::instance().whenFree(std::move(waiter));
}

void LineWaits::cancel(const QString& name)
{
    if (const auto it = ids_.find(name); it != ids_.end()) {
        ControllerOperationGate::instance().cancelWaiting(it->second);
        ids_.erase(it);
    }
}

} // namespace kovar
