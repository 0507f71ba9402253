#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

namespace sim {

class Endpoint;

// Every byte the terminal sent, with the time it arrived (milliseconds on a monotonic clock, counted from the
// recorder's start), so that tests can check exact sequences and the pauses between them.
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
    void clear();

    const QList<Entry>& entries() const { return entries_; }
    QByteArray bytes() const;
    qsizetype size() const { return entries_.size(); }
    // Arrival time of byte `index`.
    qint64 timeOf(qsizetype index) const { return entries_.at(index).ms; }
    // Index of the first occurrence of `pattern` at or after `from`; -1 when it is not there.
    qsizetype indexOf(const QByteArray& pattern, qsizetype from = 0) const;
    bool contains(const QByteArray& pattern) const { return indexOf(pattern) >= 0; }
    // Time from byte `first` to byte `second`.
    qint64 gap(qsizetype first, qsizetype second) const { return timeOf(second) - timeOf(first); }
    // One line per byte: time, decimal code and, for printable codes, the character.
    QString dump() const;
    // The bytes as readable text: printable ASCII as is, everything else as <code>.
    static QString readable(const QByteArray& bytes);

Q_SIGNALS:
    void recorded(const QByteArray& bytes);

private:
    QElapsedTimer clock_;
    QList<Entry> entries_;
};

} // namespace sim
