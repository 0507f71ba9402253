#pragma once

#include "controller-sim/OutputScript.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <optional>

namespace sim {

class SimController;

// The measurements of a simulated plant as its controller sends them in a quarter-hour download, and the blocks that
// carry them, encoded here on their own (fixed-width fields, no separators):
// - init block: the channel count twice (`countWidth` digits each), the unit of every channel twice (5 characters),
//   the name of every channel twice (14 characters), ESC ESC "D5";
// - record: day, month, year within the century and quarter (two digits each), then one value of 8 characters per
//   channel; a quarter-hour block is one record and ESC ESC "D5", a four-hour block 16 records and ESC ESC "D5".
struct DownloadPlant {
    int channels = 2;
    int countWidth = 3;     // 3, or 2 (only below 100 channels)
    bool umlauts = false;   // names with umlauts in code page 437
    bool missing = false;   // some values are "***"

    // The value of a channel at a quarter-hour: a multiple of 0.25 (exact in single precision), negative now and then.
    static double value(const QDate& day, int quarter, int channel);
    // With `missing`: every seventh value is sent as "***".
    bool isMissing(const QDate& day, int quarter, int channel) const;
    // The text of a value field as the controller sends it (German decimal comma, right-aligned).
    QByteArray valueField(const QDate& day, int quarter, int channel) const;

    QByteArray unit(int channel) const; // 5 bytes
    QByteArray name(int channel) const; // 14 bytes, code page 437
    QByteArray initBlock() const;
    QByteArray record(const QDate& day, int quarter) const;

    static QByteArray marker(char digit) { return QByteArray("\x1b\x1b" "D") + digit; }
};

// The controller's side of a quarter-hour download on a SimController:
// - "DUE3" / "DUE4": after `initDelayMs` the init block in one write (again on "ER", and again when it is left
//   unanswered for `initRetryMs`, as one that came while the terminal still dropped its input would be); after "OK"
//   the 32 characters of the date range, whose doubled fields must agree and name valid dates (else ESC ESC "D7", and
//   the range is awaited again; an "ER" in front of it is passed over); then ESC ESC "D6" on its own, a pause, and
//   the record blocks of every quarter-hour of the range, one block per write, each sent again on "ER"; after the
//   last "OK" a pause and ESC ESC "D4" on its own; then Chr(8) is expected.
// - "DUE5": quarter-hour blocks at once, `due5Records` of them from `due5From`, each with a value for every channel
//   that the init block of "DUE3" names (the terminal reads them with the channels its archive has from that block).
// - Ctrl-A (a new command line) ends whatever download was going on.
// The download requests are not echoed. Faults can be injected once (the first block it fits) or always.
class DownloadPlayer : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        InitCopy,        // a unit's copy differs in the case of one letter
        LengthPlus,      // a record block one character too long
        LengthMinus,     // ... one character too short
        Blanks,          // a value field of eight blanks (channel 2, or 1 with one channel)
        Year,            // a record in 2099 (in a four-hour block the third)
        Count,           // the init block names 999 channels
        D6WithBlock,     // ESC ESC "D6" and the start of the first block in one write
        LastBlockWithD4, // the last block and ESC ESC "D4" in one write
        Silence,         // nothing more after the first block's answer
        Flood,           // a megabyte of digits without a marker (ten writes of 100 KB) in front of the first block
    };
    // The option names of the faults (--download-fault NAME[:always]).
    static std::optional<Fault> faultNamed(const QString& name);

    struct Config {
        DownloadPlant plant;
        // Fault -> always (else once).
        QMap<Fault, bool> faults;
        int initDelayMs = 1000; // after the request; more than the terminal's 0.8 s
        int gapMs = 200;        // after ESC ESC "D6" and before ESC ESC "D4"
        int initRetryMs = 5000; // an unanswered init block goes out again
        QDate due5From = QDate(2014, 3, 5);
        int due5Records = 4;
        // Cuts of every write at these offsets; `cutBetweenEscs` also cuts every marker between its two ESCs.
        QList<int> cutAt;
        bool cutBetweenEscs = false;
    };

    DownloadPlayer(SimController& controller, const Config& config, QObject* parent = nullptr);

    Config& config() { return config_; }

    // What happened so far in this session.
    int initBlocksSent() const { return initBlocksSent_; }
    int blocksSent() const { return blocksSent_; }
    int answersOk() const { return answersOk_; }
    int answersEr() const { return answersEr_; }
    int backspaces() const { return backspaces_; }
    int rangesRefused() const { return rangesRefused_; }
    QList<QByteArray> ranges() const { return ranges_; }
    bool finished() const { return state_ == State::Done; }

    // The range's dates, when its fields are doubled and valid.
    static std::optional<std::pair<QDate, QDate>> parseRange(const QByteArray& range);

Q_SIGNALS:
    void done();

public Q_SLOTS:
    void reset();

private:
    enum class State { Idle, InitSent, Range, Blocks, End, Silent, Done };

    bool take(char byte);
    void start(bool quarterHours, bool atCall);
    void sendInit();
    void rangeReceived(const QByteArray& range);
    void buildBlocks(const QDate& from, const QDate& to);
    void sendBlock();
    void blockAnswered(bool ok);
    void write(const QByteArray& bytes);
    // The fault applies to this send: always, or once at its first chance.
    bool applies(Fault fault);
    QByteArray withFaults(const QList<std::pair<QDate, int>>& records);

    SimController& controller_;
    Config config_;
    QTimer initRetry_;
    DownloadPlant plant_;
    State state_ = State::Idle;
    bool quarterHours_ = true;
    QByteArray in_;
    // The blocks: the records of each, first record's day and quarter first.
    QList<QList<std::pair<QDate, int>>> blocks_;
    qsizetype current_ = 0;
    QMap<Fault, bool> usedOnce_;
    int initBlocksSent_ = 0;
    int blocksSent_ = 0;
    int answersOk_ = 0;
    int answersEr_ = 0;
    int backspaces_ = 0;
    int rangesRefused_ = 0;
    QList<QByteArray> ranges_;
};

} // namespace sim
