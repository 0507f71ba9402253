#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

namespace sim {

class SimController;

// The controller's transfer program answering "SENDBATB2BIN" or "SENDBIN": it sends a BATRAM image as a dump, with
// its own encoding (each byte a class letter and a value character: "A" for 0..31, "y" for 32..127, "C" for
// 128..200, "B" for 201..255). ESC ESC "b1", then block by block 100 pairs, the 8-digit position (200 per block),
// the 6-digit sum of the 200 pair characters and ESC ESC "b2"; "OKK" CR brings the next block, "ERR" CR the same one
// again; ESC ESC "b3" follows the last block in its write, or comes after its answer. Faults are made on demand, each
// in the first sending of its block only, so that the resend is right.
class BatramDumpSource : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        BadSum,        // the checksum field one too high
        WrongPosition, // the position of the block after it
        Duplicate,     // after its "OKK" the block is sent once more
        NonDigit,      // a letter in the position field
        OutOfRange,    // a pair whose byte lies outside 0..255 (the sum fits)
    };
    struct BlockFault {
        Fault fault;
        int block; // 1-based
    };
    struct Config {
        QByteArray image; // padded with zero bytes to whole blocks
        QList<BlockFault> faults;
        bool endAfterAnswer = false;
        // The transfer program sends ESC ESC "b1" and then falls silent (answers or not).
        bool silentAfterHeader = false;
    };

    BatramDumpSource(SimController& controller, const Config& config, QObject* parent = nullptr);

    Config& config() { return config_; }
    // The pairs of 100 bytes, and one whole block as it goes on the line (without the ESC ESC "b1" in front).
    static QByteArray encode(const QByteArray& bytes);
    static QByteArray block(const QByteArray& pairs, int position);
    int blockCount() const;

    bool running() const { return running_; }
    // Every answer the terminal gave ("OKK", "ERR", or what else stood before a CR), and the blocks sent.
    const QList<QByteArray>& answers() const { return answers_; }
    int blocksSent() const { return blocksSent_; }

Q_SIGNALS:
    // The end mark was sent.
    void finished();

private:
    void begin();
    void sendBlock(bool first);
    bool fromTerminal(char byte);
    void answered(const QByteArray& answer);
    QByteArray blockBytes(int index, bool faulty) const;
    bool hasFault(Fault fault, int index) const;

    SimController& controller_;
    Config config_;
    bool running_ = false;
    int index_ = 0;
    bool duplicateSent_ = false;
    QList<int> faultsDone_;
    QByteArray pending_;
    QList<QByteArray> answers_;
    int blocksSent_ = 0;
};

} // namespace sim
