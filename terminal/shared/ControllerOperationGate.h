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
// A hold is released when its Hold object goes (or by release()). An operation that starts another one from inside
// its own sequence (the BATRAM restore running the binary transfer) hands its hold down instead of taking a second
// one. A hold can be moved into an object that outlives the handler that took it (a BATRAM backup keeps it until the
// dump reception ends).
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
    bool busy() const { return current_ != 0; }
    // Who holds the gate; empty when it is free.
    QString holder() const { return holder_; }

    // Windows whose buttons start operations follow the gate: a listener is told every change between free and held
    // (true: held). It stays until removed with the number it was given.
    using Listener = std::function<void(bool busy)>;
    int addListener(Listener listener);
    void removeListener(int id);

private:
    void release(std::uint64_t id);
    void notify();

    std::uint64_t current_ = 0;
    std::uint64_t next_ = 1;
    QString holder_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
};

} // namespace kovar
