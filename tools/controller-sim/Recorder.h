#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace sim {

class Endpoint;

// Every byte the terminal sent, with the time it arrived (milliseconds on a monotonic clock, counted from the
// recorder's start), so that tests can check exact sequences and the pauses between them. A sender in the same
// process can tell the recorder when it hands bytes to the line (sending()); its bytes then carry that time too, and
// pauses are measured from it: a busy machine delays the arrival, never the sending.
class Recorder : public QObject {
    Q_OBJECT
public:
    struct Entry {
        qint64 ms;
        char byte;
    };

    explicit Recorder(QObject* parent = nullptr);
    // Records everything `endpoint` receives from now on.
    void attach(Endpoint& endpoint);

    void record(const QByteArray& bytes);
    // The sender hands `bytes` to the line now. When they arrive, their entries take this time and the mark; bytes
    // the sender dropped before they left are passed over. What was told stays across clear(): it may still arrive.
    void sending(const QByteArray& bytes);
    // A number noted with every byte told by sending(), such as the count of a form's ticks at that moment.
    void setSendMark(std::function<int()> mark) { sendMark_ = std::move(mark); }
    void clear();

    const QList<Entry>& entries() const { return entries_; }
    QByteArray bytes() const;
    qsizetype size() const { return entries_.size(); }
    // When byte `index` was sent, and the mark then, as the sender told; -1 when it did not tell.
    qint64 sentMsOf(qsizetype index) const { return index >= 0 && index < sent_.size() ? sent_.at(index).ms : -1; }
    int sentMarkOf(qsizetype index) const { return index >= 0 && index < sent_.size() ? sent_.at(index).mark : -1; }
    // Time byte `index` was sent when the sender told it, else the time it arrived.
    qint64 timeOf(qsizetype index) const
    {
        const qint64 sent = sentMsOf(index);
        return sent >= 0 ? sent : entries_.at(index).ms;
    }
    // Index of the first occurrence of `pattern` at or after `from`; -1 when it is not there.
    qsizetype indexOf(const QByteArray& pattern, qsizetype from = 0) const;
    bool contains(const QByteArray& pattern) const { return indexOf(pattern) >= 0; }
    // Time from the sending (else the arrival) of byte `first` to that of byte `second`.
    qint64 gap(qsizetype first, qsizetype second) const { return timeOf(second) - timeOf(first); }
    // One line per byte: the time it was sent (when told), the time it arrived, decimal code and, for printable
    // codes, the character.
    QString dump() const;
    // The bytes as readable text: printable ASCII as is, everything else as <code>.
    static QString readable(const QByteArray& bytes);

Q_SIGNALS:
    void recorded(const QByteArray& bytes);

private:
    struct Told {
        qint64 ms;
        int mark;
        char byte;
    };

    struct Sent {
        qint64 ms;
        int mark;
    };

    QElapsedTimer clock_;
    QList<Entry> entries_;
    // Beside the entries once a told byte has arrived (a recorder nobody tells keeps none).
    QList<Sent> sent_;
    // Told by the sender and not arrived yet, oldest first.
    QList<Told> told_;
    std::function<int()> sendMark_;
};

} // namespace sim
