#pragma once

#include "shared/LinkLine.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>

namespace kovar {

// One controller operation at a time: the one owner of the line. File transfers and raw streams, panel command
// sequences, the BATRAM menus and dumps, a controller reset's re-login, quarter-hour downloads, a collection run, a
// hang-up and the modem's initialisation and search share one link, one answer flag, the scan buffers and one progress
// dialog, and every wait of theirs runs other handlers in between; an operation therefore takes the gate before it
// asks or sends anything, and one that finds it taken is refused (a collection run and a hang-up wait). What the
// terminal sends of its own accord asks the link whether the line is free (ControllerLink::lineFree).
//
// A hold is released when its Hold object goes (or by release()). An operation that runs another one as a step of its
// own (the BATRAM restore running the binary transfer, a collection run its downloads) gives it a share of its hold:
// the line stays owned until the owner and every share have let go, so a step may also outlast its owner (a run's
// download goes on to its end after the run's "Abbruch"). A hold can be moved into an object that outlives the handler
// that took it (a BATRAM backup keeps it until the dump reception ends).
//
// Most operations live on one connection, and a connection lives on one line, the serial port or the socket: a
// download, a transfer, a stream, a dump, a panel's commands. Such a hold is bound to its line (endsWithConnection);
// when the connection on that line ends or is replaced (a hang-up, the socket or the port closed or lost, a new dial
// or connect), the link tells the gate which line it was, every hold bound to that line is marked, and the operation
// is ended by the hook it gave or at its next step. The end of the other line leaves it alone. A share taken from a
// marked hold is marked from the start. A collection run, a controller reset's re-login and the modem search span
// connections and stay unbound.
class ControllerOperationGate {
public:
    class Hold {
    public:
        Hold() = default;
        ~Hold() { release(); }
        Hold(Hold&& other) noexcept : gate_(other.gate_), id_(other.id_) { other.gate_ = nullptr; other.id_ = 0; }
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // True while this object holds the gate.
        bool held() const;
        explicit operator bool() const { return held(); }
        void release();

        // A hold of its own for an operation that runs as a step of this one; it keeps the line owned until it is
        // released, also after this hold. Empty when this object does not hold the gate.
        Hold share(const QString& holder) const;

        // The operation lives on the connection of `line`: when that ends, the hold is marked and `ended` runs (it may
        // end the operation and release the hold at once). Operations that have no hook see the mark at their next
        // step (connectionEnded()). Without a line: the line SendToController sends on now.
        void endsWithConnection(LinkLine line, std::function<void()> ended = {});
        void endsWithConnection(std::function<void()> ended = {});
        // The operation sends on `line` and is not ended by its connection's end (a hang-up, the initialisation).
        void sendsOn(LinkLine line);
        // The operation goes on over the next connection (a re-login taking over a sequence's hold); it keeps its line.
        void spansConnections();
        // The connection this hold was bound to has ended.
        bool connectionEnded() const;
        // The line the operation sends on; nothing when none was set (the line in use then).
        std::optional<LinkLine> line() const;
        // The hold ends with its line's connection (endsWithConnection).
        bool bound() const;
        // The operation owns the line only for a moment (a hang-up, a dial, the modem initialisation): what waits for
        // the line may wait for it.
        void brief();

        // The operation only listens now (a download by hand that timed out): the line counts as free, and whatever
        // takes it (another operation, a text the terminal sends of its own accord) ends this hold first, through
        // `taken`. The hold stays bound to its line.
        void yieldLine(std::function<void()> taken);
        // A listening operation takes the line back; false when it no longer holds it.
        bool keepLine();
        bool yielding() const;

        // A hang-up may run under a share of this hold: the operation hangs its connections up itself and ends no
        // hang-up of the user's (a collection run).
        void admitHangUps();
        // The dial through the pool modem may run under a share of this hold: the operation reaches its plants again
        // that way itself (a collection run, a controller reset's re-login reconnecting through the pool).
        void admitDials();
        // A hang-up waits for this operation: `asked` runs when one is asked for, and may end the operation where it
        // can still stop cleanly.
        void onHangUpAsked(std::function<void()> asked);

    private:
        friend class ControllerOperationGate;
        Hold(ControllerOperationGate* gate, std::uint64_t id) : gate_(gate), id_(id) {}

        ControllerOperationGate* gate_ = nullptr;
        std::uint64_t id_ = 0;
    };

    // Marks, for its lifetime, that the running handler keeps its holds while a person answers a question or a file
    // dialog of its own operation, on purpose: the line stays kept for what the answer decides (a panel's question
    // between its command lines, the modem search's question about the port it has switched to, the file a transfer
    // or a backup that owns the line asks for). What waits for the line meanwhile waits visibly or is refused; no wait
    // judges text behind it. Elsewhere a hold must not live across a wait for a person: a handler that suspends for a
    // window's answer with a hold of its own alive is named (platform::NoPersonWaitCheck).
    class KeptForAnswer {
    public:
        KeptForAnswer();
        ~KeptForAnswer();
        KeptForAnswer(const KeptForAnswer&) = delete;
        KeptForAnswer& operator=(const KeptForAnswer&) = delete;

    private:
        std::uint64_t handler_;
    };

    ControllerOperationGate();
    ~ControllerOperationGate();
    ControllerOperationGate(const ControllerOperationGate&) = delete;
    ControllerOperationGate& operator=(const ControllerOperationGate&) = delete;

    // The gate of the program.
    static ControllerOperationGate& instance();

    // What a start refused by the gate says.
    static const QString BusyText;

    // The gate for `holder` (a name the operation goes by), or an empty hold when another operation owns the line. An
    // operation that only listens gives the line up to it (its hook runs first).
    Hold tryAcquire(const QString& holder);
    // The line for a hang-up: the gate as tryAcquire gives it, or, where only operations that admit hang-ups own the
    // line, a share of theirs. Empty when another operation owns it.
    Hold tryAcquireForHangUp(const QString& holder);
    // A hang-up would get the line now.
    bool admitsHangUp() const;
    // The dial through the pool modem would get the line now.
    bool admitsDial() const;
    // The line for the dial through the pool modem: as tryAcquire gives it, or a share of the operations that admit
    // dials where only they own the line.
    Hold tryAcquireForDial(const QString& holder);
    // A hang-up waits: the operations that own the line are asked to give it up where they can.
    void askForHangUp();

    // An operation owns the line (one that only listens does not).
    bool busy() const;
    // Who owns the line (the first of the holds that do); empty when it is free.
    QString holder() const;
    // The terminal takes the free line for a text of its own accord: operations that only listen end.
    void takeFreeLine();

    // Every owner of the line will soon let it go: each owns it only briefly, or its connection has ended (or is the
    // connection on `ending`, which the caller ends) and it winds down. True also when the line is free.
    bool ownersPassSoon(std::optional<LinkLine> ending = std::nullopt) const;

    // What waits for the line. `wanted` false: it is dropped unrun (what it was for has gone). `canGo` true: it runs
    // (`go`, from the event loop, never inside the handler that freed the line); `go` takes the line itself. The
    // waiting run one at a time, the oldest first among those that can go. The number it gets cancels it.
    struct Waiter {
        QString name;
        std::function<bool()> wanted;
        std::function<bool()> canGo;
        std::function<void()> go;
    };
    int whenFree(Waiter waiter);
    void cancelWaiting(int id);
    // Something waits under `name`.
    bool waiting(const QString& name) const;
    // A waiter's usual test: no operation owns the line.
    bool free() const { return !busy(); }

    // The connection on `line` has ended or was replaced: every hold bound to that line is marked and its hook runs.
    void connectionEnded(LinkLine line);
    // A hold bound to `line` is still there: an operation on its connection has not yet wound down.
    bool connectionBound(LinkLine line) const;

    // Windows whose buttons start operations follow the gate: a listener is told every change of its holds (true: an
    // operation owns the line), a hold released, unbound or yielding included. It stays until removed with the
    // number it was given.
    using Listener = std::function<void(bool busy)>;
    int addListener(Listener listener);
    void removeListener(int id);

private:
    struct Entry {
        QString holder;
        // The handler that took it (platform::handlerNumber).
        std::uint64_t handler = 0;
        std::optional<LinkLine> line;
        bool bound = false;
        bool brief = false;
        bool ended = false;
        bool yielding = false;
        bool admitsHangUps = false;
        bool admitsDials = false;
        std::function<void()> onEnd;
        std::function<void()> onTaken;
        std::function<void()> onHangUpAsked;
    };

    Hold add(const QString& holder, bool ended);
    void release(std::uint64_t id);
    void notify();
    // Ends the holds that only listen; each one's hook runs after it has gone.
    void endYielding();
    // Every owner admits what `admits` names (an owner that only listens gives the line up).
    bool admitted(bool Entry::*admits) const;
    // A share for `holder` of the first hold that admits it, where every owner does (`admits`); else empty.
    Hold shareOfAdmitting(const QString& holder, bool Entry::*admits);
    // The holder of a hold of `handler` that must not wait for a person now; empty when none.
    QString holdKeptFromAPerson(std::uint64_t handler) const;
    // Looks at the waiting from the event loop.
    void scheduleWaiting();
    void runWaiting();

    // The holds of the owner and its shares, in the order they were taken.
    std::map<std::uint64_t, Entry> holds_;
    std::uint64_t next_ = 1;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
    std::list<std::pair<int, Waiter>> waiting_;
    int nextWaiter_ = 1;
    bool waitingScheduled_ = false;
    // Handlers whose holds are kept for an answer now, with how many marks each.
    std::map<std::uint64_t, int> keptForAnswer_;
    int personCheck_ = 0;
    QObject context_;
};

// The named waits of one window on the gate: a wait asked for again under its name replaces the older one, and every
// wait goes with this object.
class LineWaits {
public:
    LineWaits() = default;
    ~LineWaits();
    LineWaits(const LineWaits&) = delete;
    LineWaits& operator=(const LineWaits&) = delete;

    void wait(const QString& name, ControllerOperationGate::Waiter waiter);
    void cancel(const QString& name);
    bool waiting(const QString& name) const { return ids_.count(name) > 0; }

private:
    std::map<QString, int> ids_;
};

} // namespace kovar
