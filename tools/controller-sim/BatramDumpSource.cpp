/*
 * Plays a simulated controller's memory dump to the terminal when it gets "SENDBATB2BIN" or
 * "SENDBIN". Begin sends the header and the first block, and each answer line ending in "OKK"
 * moves on to the next block. An answer ending in "ERR" sends the same block again. Configured
 * faults spoil a block only the first time it is sent, so the repeat after "ERR" or a duplicate
 * comes out clean. The raw receiver consumes the terminal's bytes only while a dump runs.
 */
#include "controller-sim/BatramDumpSource.h"

#include "controller-sim/SimController.h"

#include <QPointer>

namespace sim {

namespace {

// Image bytes per block; each block carries 200 pair characters.
constexpr int kBlockBytes = 100;
const QByteArray kHeader("\x1b\x1b" "b1");
const QByteArray kBlockEnd("\x1b\x1b" "b2");
const QByteArray kEnd("\x1b\x1b" "b3");

int sumOf(const QByteArray& pairs)
{
    int sum = 0;
    for (char c : pairs)
        sum += static_cast<unsigned char>(c);
    return sum;
}

} // namespace

BatramDumpSource::BatramDumpSource(SimController& controller, const Config& config, QObject* parent)
    : QObject(parent), controller_(controller), config_(config)
{
    for (const char* command : {"SENDBATB2BIN", "SENDBIN"})
        controller.onCommand(command, [this](SimController&, const QByteArray&) { begin(); });
    // One receiver beside the controller's others for the whole session: it takes the answers only while a dump
    // runs, and the end of a dump leaves the others (the frame receiver of a restore among them) as they were.
    controller.addRawReceiver([self = QPointer<BatramDumpSource>(this)](SimController&, char byte) {
        // The QPointer lets the receiver, which outlives this object, drop bytes once it is gone
        // instead of touching freed memory.
        return self && self->fromTerminal(byte);
    });
}

QByteArray BatramDumpSource::encode(const QByteArray& bytes)
{
    QByteArray pairs;
    pairs.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const int b = static_cast<unsigned char>(c);
        // Each byte becomes a letter and a shifted character. For example 10 becomes "A" with 70
        // ('F'), 65 becomes "yA", 200 becomes "C" with 120 ('x'), and 255 becomes "B" with 105
        // ('i').
        if (b < 32)
            pairs += 'A' + QByteArray(1, char(b + 60));
        else if (b < 128)
            pairs += 'y' + QByteArray(1, char(b));
        else if (b <= 200)
            pairs += 'C' + QByteArray(1, char(b - 80));
        else
            pairs += 'B' + QByteArray(1, char(b - 150));
    }
    return pairs;
}

QByteArray BatramDumpSource::block(const QByteArray& pairs, int position)
{
    // The position is zero-padded to 8 digits and the sum of the pair characters to 6 digits, with
    // no limit on their width.
    return pairs + QByteArray::number(position).rightJustified(8, '0')
        + QByteArray::number(sumOf(pairs)).rightJustified(6, '0') + kBlockEnd;
}

int BatramDumpSource::blockCount() const
{
    // Rounds up, so a 250-byte image gives 3 blocks and the last is padded with 50 zero bytes. An
    // empty image gives 0 blocks.
    return int((config_.image.size() + kBlockBytes - 1) / kBlockBytes);
}

bool BatramDumpSource::hasFault(Fault fault, int index) const
{
    for (const BlockFault& f : config_.faults)
        if (f.fault == fault && f.block == index + 1)
            return true;
    return false;
}

QByteArray BatramDumpSource::blockBytes(int index, bool faulty) const
{
    QByteArray bytes = config_.image.mid(index * kBlockBytes, kBlockBytes);
    bytes.append(QByteArray(kBlockBytes - bytes.size(), '\0'));
    QByteArray pairs = encode(bytes);
    // The first block's position is 200, the second's 400.
    const int position = (index + 1) * 2 * kBlockBytes;
    if (!faulty)
        return block(pairs, position);
    if (hasFault(Fault::OutOfRange, index)) {
        // "A" with a value below 60 stands for no byte; the sum is made to fit, so only the range is wrong.
        pairs[0] = 'A';
        pairs[1] = '0';
    }
    QByteArray b = block(pairs, position);
    if (hasFault(Fault::BadSum, index)) {
        const int sum = sumOf(pairs) + 1;
        // The sum field starts 8 characters after the pairs; the +1 makes only the checksum wrong.
        b.replace(pairs.size() + 8, 6, QByteArray::number(sum).rightJustified(6, '0'));
    }
    if (hasFault(Fault::WrongPosition, index))
        b.replace(pairs.size(), 8, QByteArray::number(position + 2 * kBlockBytes).rightJustified(8, '0'));
    if (hasFault(Fault::NonDigit, index))
        b[pairs.size() + 3] = 'x';
    return b;
}

void BatramDumpSource::begin()
{
    running_ = true;
    index_ = 0;
    duplicateSent_ = false;
    faultsDone_.clear();
    pending_.clear();
    answers_.clear();
    blocksSent_ = 0;
    // The dump stays running with no block sent, so the terminal's answers are still consumed.
    if (config_.silentAfterHeader) {
        controller_.send(kHeader);
        return;
    }
    if (blockCount() == 0) {
        controller_.send(kHeader + kEnd);
        running_ = false;
        Q_EMIT finished();
        return;
    }
    sendBlock(true);
}

void BatramDumpSource::sendBlock(bool first)
{
    // Only the first send of an index may be faulty.
    const bool faulty = !faultsDone_.contains(index_);
    faultsDone_.append(index_);
    QByteArray bytes = first ? kHeader : QByteArray();
    bytes += blockBytes(index_, faulty);
    const bool last = index_ + 1 == blockCount();
    // With endAfterAnswer set, the end marker waits for the last block's "OKK" instead.
    if (last && !config_.endAfterAnswer)
        bytes += kEnd;
    ++blocksSent_;
    controller_.send(bytes);
}

bool BatramDumpSource::fromTerminal(char byte)
{
    if (!running_)
        return false;
    // A command line ends the transfer program.
    if (byte == '\x01') {
        running_ = false;
        return false;
    }
    if (byte != '\r') {
        pending_ += byte;
        return true;
    }
    const QByteArray answer = pending_;
    pending_.clear();
    answered(answer);
    return true;
}

void BatramDumpSource::answered(const QByteArray& answer)
{
    answers_.append(answer);
    // Nothing advances here, so the same block is sent again, now without faults.
    if (answer.endsWith("ERR")) {
        sendBlock(false);
        return;
    }
    // Other lines are recorded in answers_ but change nothing.
    if (!answer.endsWith("OKK"))
        return;
    // The first "OKK" of a Duplicate block brings a second copy of it, and the next "OKK" moves
    // on.
    if (hasFault(Fault::Duplicate, index_) && !duplicateSent_) {
        duplicateSent_ = true;
        sendBlock(false);
        return;
    }
    duplicateSent_ = false;
    ++index_;
    if (index_ < blockCount()) {
        sendBlock(false);
        return;
    }
    if (config_.endAfterAnswer)
        controller_.send(kEnd);
    running_ = false;
    Q_EMIT finished();
}

} // namespace sim
