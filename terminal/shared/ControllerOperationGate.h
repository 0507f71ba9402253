#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

namespace kovar {

// One controller operation at a time: the one owner of the line. File transfers and raw streams, panel command
// sequences, the BATRAM menus and dumps, a controller reset's re-login, quarter-hour downloads and a collection run
// share one link, one answer flag, one scan buffer and one progress dialog, and every wait of theirs runs other
// handlers in between; an operation therefore takes the gate before it asks or sends anything, and one that finds it
// taken is refused (a collection run waits). What the terminal sends of its own accord asks the link whether the line
// is free (ControllerLink::lineFree).
//
// A hold is released when its Hold object goes (or by release()). An operation that runs another one as a step of its
// own (the BATRAM restore running the binary transfer, a collection run its downloads) gives it a share of its hold:
// the line stays owned until the owner and every share have let go, so a step may also outlast its owner (a run's
// download goes on to its end after the run's "Abbruch"). A hold can be moved into an object that outlives the handler
// that took it (a BATRAM backup keeps it until the dump reception ends).
//
// Most operations live on one connection: a download, a transfer, a stream, a dump, a panel's commands. Such a hold
// is bound to the connection (endsWithConnection); when the connection ends or is replaced (a hang-up, the socket or
// the port closed, a new dial), the link tells the gate, every bound hold is marked, and the operation is ended by the
// hook it gave or at its next step. A share taken from a marked hold is marked from the start. A collection run, a
// controller reset's re-login and the modem search span connections and stay unbound.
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

        // The operation lives on the connection in use: when that ends, the hold is marked and `ended` runs (it may
        // end the operation and release the hold at once). Operations that have no hook see the mark at their next
        // step (connectionEnded()).
        void endsWithConnection(std::function<void()> ended = {});
        // The operation goes on over the next connection (a re-login taking over a sequence's hold).
        void spansConnections();
        // The connection this hold was bound to has ended.
        bool connectionEnded() const;

    private:
        friend class ControllerOperationGate;
        Hold(ControllerOperationGate* gate, std::uint64_t id) : gate_(gate), id_(id) {}

        ControllerOperationGate* gate_ = nullptr;
        std::uint64_t id_ = 0;
    };

    // The gate of the program.
    static ControllerOperationGate& instance();

    // What a start refused by the gate says.
    static const QString BusyText;

    // The gate for `holder` (a name the operation goes by), or an empty hold when another operation holds it.
    Hold tryAcquire(const QString& holder);
    bool busy() const { return !holds_.empty(); }
    // Who holds the gate (the first of the holds still there); empty when it is free.
    QString holder() const;

    // The connection in use has ended or was replaced: every hold bound to it is marked and its hook runs.
    void connectionEnded();
    // A hold bound to the connection is still there: an operation on the connection has not yet wound down.
    bool connectionBound() const;

    // Windows whose buttons start operations follow the gate: a listener is told every change of its holds (true: the
    // gate is held), a hold released or unbound included. It stays until removed with the number it was given.
    using Listener = std::function<void(bool busy)>;
    int addListener(Listener listener);
    void removeListener(int id);

private:
    struct Entry {
        QString holder;
        bool bound = false;
        bool ended = false;
        std::function<void()> onEnd;
    };

    Hold add(const QString& holder, bool ended);
    void release(std::uint64_t id);
    void notify();

    // The holds of the owner and its shares, in the order they were taken.
    std::map<std::uint64_t, Entry> holds_;
    std::uint64_t next_ = 1;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
};

} // namespace kovar
