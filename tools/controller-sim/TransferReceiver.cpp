/*
 * Plays the receiving controller in framed file transfers and checks each frame as the terminal
 * sends it. The constructor hooks the start commands into the SimController and installs take() as
 * the raw byte receiver. start() opens a Session and resets the per-transfer state. From then on
 * every byte is appended to buf_, and the checker for the session's kind re-examines the buffer
 * after each byte for a full frame, a last frame or an early trailer. A finished frame goes to
 * frameDone(), which compares its start with accepted_, treats repeats, applies the fault
 * faultFor() prepared, stores the data and answers. end() closes the session.
 */
#include "controller-sim/TransferReceiver.h"

#include "controller-sim/SimController.h"

#include <algorithm>

namespace sim {

namespace {

// ESC, the byte in every frame trailer.
constexpr char kEsc = 27;
// Data bytes of a text frame in the layout with a position field; kTextOld is the layout without
// one.
constexpr int kTextNew = 985;
constexpr int kTextOld = 992;
constexpr int kBinaryBytes = 492;

// Decimal digits of v; 0 and any negative value count as one digit.
int digitCount(qint64 v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Width of a position field: at least `minimum`, wider once the value needs more digits.
// fieldWidth(985, 7) is 7 and fieldWidth(12345678, 7) is 8; negative values count as 0.
int fieldWidth(qint64 v, int minimum)
{
    return std::max(minimum, digitCount(std::max<qint64>(0, v)));
}

bool allDigits(const QByteArray& b, qsizetype from, qsizetype count)
{
    // An out-of-range span is rejected rather than read. An empty span inside the buffer counts as
    // all digits.
    if (from < 0 || count < 0 || from + count > b.size())
        return false;
    for (qsizetype i = from; i < from + count; ++i)
        if (b[i] < '0' || b[i] > '9')
            return false;
    return true;
}

qint64 number(const QByteArray& b, qsizetype from, qsizetype count)
{
    // QByteArray::toLongLong yields 0 for text it cannot convert, so callers check with allDigits
    // first.
    return b.mid(from, count).toLongLong();
}

quint64 codeSum(const QByteArray& b)
{
    // Plain sum of the unsigned byte values, so bytes above 127 add 128..255 and not negative
    // amounts.
    quint64 s = 0;
    for (char c : b)
        s += static_cast<unsigned char>(c);
    return s;
}

// The receiving side's own reading of a byte pair; false for a pair no sender makes.
bool decodePair(char letter, char value, char& byte)
{
    // The four letters cover 0..31, 32..127, 128..200 and 201..255 without overlap. For example
    // 'C' with value 'H' (72) gives 152, and 'B' with 105 gives 255.
    const int v = static_cast<unsigned char>(value);
    switch (letter) {
    case 'A':
        if (v < 60 || v > 91)
            return false;
        byte = static_cast<char>(v - 60);
        return true;
    case 'y':
        if (v < 32 || v > 127)
            return false;
        byte = static_cast<char>(v);
        return true;
    case 'C':
        if (v < 48 || v > 120)
            return false;
        byte = static_cast<char>(v + 80);
        return true;
    case 'B':
        if (v < 51 || v > 105)
            return false;
        byte = static_cast<char>(v + 150);
        return true;
    default:
        return false;
    }
}

} // namespace

TransferReceiver::TransferReceiver(SimController& controller, const QList<QByteArray>& leave, QObject* parent)
    : QObject(parent)
    , controller_(controller)
{
    // A command listed in `leave` is not registered here, so another handler can answer it.
    for (const char* command : {"EMPFB1", "EMPFB2", "EMPFB3", "EMPFWEITER", "EMPFB2BIN", "EMPFBATB2BIN", "EMPFTY",
                                "EMPFTY2"}) {
        if (!leave.contains(QByteArray(command)))
            controller_.onCommand(command, [this](SimController&, const QByteArray& line) { start(line); });
    }
    // take() returns whether it used the byte. While no transfer runs, it lets bytes pass except
    // the zeros it swallows after a normal end.
    controller_.setRawReceiver([this](SimController&, char byte) { return take(byte); });
}

void TransferReceiver::start(const QByteArray& command)
{
    // A new start command during a transfer closes the running one as aborted. This runs before
    // the new Session is appended, so session() still refers to the old one.
    if (active_)
        end(true);
    Session s;
    s.command = command;
    frameNumber_ = 0;
    accepted_ = 0;
    lastFrameStart_ = -1;
    lastFrameData_.clear();
    tySum_ = 0;
    buf_.clear();
    trailingZeros_ = 0;
    swallowZeros_ = false;
    faultsUsed_.clear();
    pendingFault_ = Fault::None;
    lateAnswer_ = false;

    // frameSize_ is set only for TY transfers; only checkTy reads it.
    if (command == "EMPFB2BIN" || command == "EMPFBATB2BIN") {
        s.kind = Kind::Binary;
    } else if (command == "EMPFTY" || command == "EMPFTY2") {
        s.kind = Kind::Ty;
        frameSize_ = command == "EMPFTY" ? 65536 : 8192;
    } else {
        s.kind = Kind::Text;
    }

    // A resumed transfer always uses the new text layout and never gets the announcement. With
    // resumePosition 1001, accepted_ and startOffset become 1000 and the answer is
    // "00001001Fortsetzung Datei\r\n".
    if (command == "EMPFWEITER") {
        s.newLayout = true;
        s.layoutKnown = true;
        if (script.resumePosition) {
            accepted_ = std::max<qint64>(0, *script.resumePosition - 1);
            s.startOffset = accepted_;
            controller_.send(QByteArray::number(*script.resumePosition).rightJustified(8, '0')
                             + "Fortsetzung Datei\r\n");
        } else if (script.resumeText) {
            controller_.send(*script.resumeText);
        }
    } else if (script.announce == Announce::AtOnce) {
        controller_.send("NEUV2.0\r\n");
    } else if (script.announce == Announce::Late) {
        controller_.output().pause(script.announceDelayMs).send("NEUV2.0\r\n");
    }
    sessions_.append(s);
    active_ = true;
}

bool TransferReceiver::take(char byte)
{
    if (!active_) {
        // After a normal end the terminal's trailing zeros are counted into the last session and
        // kept from other handlers. The first byte that is not a zero stops the swallowing and is
        // passed on.
        if (swallowZeros_ && byte == '0' && !sessions_.isEmpty()) {
            ++session().zerosAfterEnd;
            return true;
        }
        swallowZeros_ = false;
        return false;
    }
    // A Late fault's OKK goes out only now, when the terminal sends again, and before this byte is
    // examined.
    if (lateAnswer_) {
        lateAnswer_ = false;
        answer("OKK\r\n");
    }
    buf_.append(byte);
    // Length of the run of '0' bytes at the end of buf_, used to tell padding from data.
    trailingZeros_ = byte == '0' ? trailingZeros_ + 1 : 0;
    switch (session().kind) {
    case Kind::Text: checkText(); break;
    case Kind::Binary: checkBinary(); break;
    case Kind::Ty: checkTy(); break;
    }
    return true;
}

void TransferReceiver::checkText()
{
    Session& s = session();
    const qsizetype size = buf_.size();
    const int extra = script.extraPadding;
    QList<bool> layouts;
    // An unknown layout tries the new one first. Both layouts make a 1000-byte full frame when
    // accepted_ is 0: 985+2+7+6 and 992+2+0+6. The ESC ESC position decides between them.
    if (s.layoutKnown)
        layouts << s.newLayout;
    else
        layouts << true << false;

    for (const bool newLayout : layouts) {
        const int n = newLayout ? kTextNew : kTextOld;
        // The old layout has no position field; its position is taken as accepted_ + n.
        const int w = newLayout ? fieldWidth(accepted_ + n, 7) : 0;

        // A full frame: N data bytes, ESC ESC, the position (new layout), the sum.
        if (size == n + 2 + w + 6 && buf_[n] == kEsc && buf_[n + 1] == kEsc && allDigits(buf_, n + 2, w + 6)) {
            const qint64 position = newLayout ? number(buf_, n + 2, w) : accepted_ + n;
            s.newLayout = newLayout;
            s.layoutKnown = true;
            frameDoneText(buf_.left(n), number(buf_, n + 2 + w, 6), position, false, 0);
            return;
        }
        // A last frame: its data, ESC "G", the fields, then zeros up to the full length.
        if (size == n + 8 + w + extra) {
            // Searches backwards for the ESC 'G' trailer. With the new layout, accepted_ 0 and 100
            // data bytes, k is 100, the fields end at 115 and 885 zeros bring the buffer to 1000.
            for (int k = n - 1; k >= 0; --k) {
                if (buf_[k] != kEsc || buf_[k + 1] != 'G' || !allDigits(buf_, k + 2, w + 6))
                    continue;
                const qint64 zeros = size - (k + 8 + w);
                // The bytes after the trailer must all be zeros; otherwise the match is data that
                // happens to look like a trailer.
                if (trailingZeros_ < zeros)
                    continue;
                const qint64 position = newLayout ? number(buf_, k + 2, w) : accepted_ + k;
                // A last frame must start exactly where the taken file ends; any other k is
                // rejected and the search goes on.
                if (position != accepted_ + k)
                    continue;
                s.newLayout = newLayout;
                s.layoutKnown = true;
                frameDoneText(buf_.left(k), number(buf_, k + 2 + w, 6), position, true, int(zeros));
                return;
            }
        }
    }

    // A trailer before its frame is complete: the transfer was stopped. Only the new layout says where a frame
    // ends, so only it can tell an early trailer from data.
    if (!s.layoutKnown || s.newLayout) {
        const int n = kTextNew;
        const int w = fieldWidth(accepted_ + n, 7);
        // A full-frame trailer found early, for example 500 data bytes then ESC ESC "0000985" and
        // the sum, still claims position accepted_ + 985, which marks an abort.
        const qsizetype full = size - (w + 8);
        if (full >= 0 && full < n && buf_[full] == kEsc && buf_[full + 1] == kEsc && allDigits(buf_, full + 2, w + 6)
            && number(buf_, full + 2, w) == accepted_ + n) {
            end(true);
            return;
        }
        if (trailingZeros_ > 0) {
            // The run of zeros can include up to 13 of the trailer's own digits (w + 6 is 13 at
            // the minimum width), so shorter runs are tried too. A last-frame trailer whose
            // claimed length exceeds the bytes before it, with padding for that claimed length,
            // marks an abort.
            for (qsizetype zeros = trailingZeros_; zeros >= 1 && zeros >= trailingZeros_ - 13; --zeros) {
                const qsizetype k = size - zeros - (w + 8);
                if (k < 0 || buf_[k] != kEsc || buf_[k + 1] != 'G' || !allDigits(buf_, k + 2, w + 6))
                    continue;
                const qint64 claimed = number(buf_, k + 2, w) - accepted_;
                if (claimed > k && claimed < n && zeros == n - claimed + script.extraPadding) {
                    end(true);
                    return;
                }
            }
        }
    }
}

void TransferReceiver::frameDoneText(QByteArray data, qint64 claimedSum, qint64 position, bool last, int padding)
{
    // The file offset of the frame's first byte, since the position points just past the data.
    const qint64 start = position - data.size();
    // A Spoil fault is only ever fetched for the frame at the expected offset. Flipping the lowest
    // bit of its first byte makes the sum fail.
    if (start == accepted_ && faultFor() == Fault::Spoil && !data.isEmpty())
        data[0] = static_cast<char>(data[0] ^ 0x01);
    const bool sumOk = codeSum(data) == static_cast<quint64>(claimedSum);
    frameDone(data, start, sumOk, last, padding, sumOk ? QString() : QStringLiteral("frame sum"));
}

void TransferReceiver::checkBinary()
{
    Session& s = session();
    const qsizetype size = buf_.size();
    // Binary trailers are found by the first ESC; the data pairs are printable and contain none.
    const qsizetype esc = buf_.indexOf(kEsc);
    if (esc < 0)
        return;
    if (size < esc + 2)
        return;
    const char mark = buf_[esc + 1];
    // The fields run up to a blank.
    const qsizetype blank = buf_.indexOf(' ', esc + 2);
    if (blank < 0)
        return;
    const qsizetype digits = blank - (esc + 2);
    // The fields need at least a 7-digit position plus the 6-digit sum. The data must be whole
    // pairs, so an odd ESC index is refused.
    if (digits < 13 || !allDigits(buf_, esc + 2, digits) || esc % 2 != 0 || (mark != kEsc && mark != 'G')) {
        s.problems << QStringLiteral("binary trailer");
        buf_.clear();
        answer("ERR\r\n");
        ++s.errAnswers;
        return;
    }
    // The position counts encoded characters, two a byte; for example 984 means 492 bytes.
    const qint64 chars = number(buf_, esc + 2, digits - 6);
    const qint64 claimedSum = number(buf_, blank - 6, 6);
    const int pairs = int(esc / 2);
    if (chars % 2 != 0) {
        s.problems << QStringLiteral("odd position");
        buf_.clear();
        answer("ERR\r\n");
        ++s.errAnswers;
        return;
    }
    const qint64 claimedBytes = chars / 2 - accepted_;
    int zeros = 0;
    if (mark == kEsc) {
        if (pairs != kBinaryBytes) {
            end(true);
            return;
        }
    } else {
        // Counts every byte after the blank as padding; the check waits for more bytes until there
        // are 2 × (492 − claimed bytes + extraPadding).
        zeros = int(size - 1 - blank);
        const qint64 expected = 2 * (kBinaryBytes - claimedBytes + script.extraPadding);
        if (zeros < expected)
            return;
        if (claimedBytes != pairs) {
            end(true);
            return;
        }
    }

    QByteArray line = buf_.left(esc);
    const qint64 start = chars / 2 - pairs;
    if (start == accepted_ && faultFor() == Fault::Spoil && !line.isEmpty())
        line[1] = static_cast<char>(line[1] ^ 0x01);
    QByteArray data;
    bool pairsOk = true;
    for (int i = 0; i + 1 < line.size(); i += 2) {
        char b = 0;
        pairsOk = pairsOk && decodePair(line[i], line[i + 1], b);
        data.append(b);
    }
    // The sum runs over the encoded characters, not over the decoded bytes.
    const bool ok = pairsOk && codeSum(line) == static_cast<quint64>(claimedSum);
    frameDone(data, start, ok, mark == 'G', zeros / 2, ok ? QString() : QStringLiteral("pairs or sum"));
}

void TransferReceiver::checkTy()
{
    Session& s = session();
    const qsizetype size = buf_.size();
    // A TY trailer is at least 16 digits, then ESC, the mark and CR: 19 bytes at least.
    if (size < 19 || buf_[size - 1] != '\r' || buf_[size - 3] != kEsc)
        return;
    const char mark = buf_[size - 2];
    if (mark != 'W' && mark != 'G')
        return;
    const int n = frameSize_;

    // Where the fields begin: right after the data (full frame) or after data, ESC and padding (last frame).
    const qsizetype fields = mark == 'W' ? n : n + 1;
    const qsizetype fieldLength = size - 3 - fields;
    const bool inPlace = fields < size && fieldLength >= 16 && allDigits(buf_, fields, fieldLength);
    if (!inPlace) {
        // The fields came early: the transfer was stopped within the frame.
        qsizetype d = size - 3;
        // Walks back over the digits in front of ESC. Fewer than 16 means the ESC mark CR was only
        // data, and buf_ keeps growing.
        while (d > 0 && buf_[d - 1] >= '0' && buf_[d - 1] <= '9')
            --d;
        if (size - 3 - d >= 16)
            end(true);
        return;
    }

    QByteArray data;
    int padding = 0;
    QByteArray frameChars;
    if (mark == 'W') {
        data = buf_.left(n);
        frameChars = data;
    } else {
        // A last frame is data, ESC, then 'F' up to index n. With n 8192 and 100 data bytes, ESC
        // is at 100 and the padding is 8092.
        qsizetype esc = n;
        while (esc >= 0 && buf_[esc] == 'F')
            --esc;
        if (esc < 0 || buf_[esc] != kEsc) {
            s.problems << QStringLiteral("TY end mark");
            buf_.clear();
            answer("ERR\r\n");
            ++s.errAnswers;
            return;
        }
        data = buf_.left(esc);
        padding = int(n - esc);
        // The running sum includes the ESC and the 'F' padding of a last frame.
        frameChars = buf_.left(n + 1);
    }

    // The position is the frame's first byte plus N; the sum runs over the whole transfer.
    const int w = fieldWidth(accepted_ + n, 7);
    const qint64 position = number(buf_, fields, w);
    const quint64 claimedSum = static_cast<quint64>(number(buf_, fields + w, fieldLength - w));
    const qint64 start = position - n;
    if (start == accepted_ && faultFor() == Fault::Spoil && !frameChars.isEmpty()) {
        frameChars[0] = static_cast<char>(frameChars[0] ^ 0x01);
        data = frameChars.left(data.size());
    }
    // A frame sent again after it was taken is checked against tySum_, which already includes it.
    const bool repeat = start == lastFrameStart_ && start != accepted_;
    const quint64 expected = repeat ? tySum_ : tySum_ + codeSum(frameChars);
    const bool ok = claimedSum == expected;
    if (ok && !repeat)
        tySum_ = expected;
    frameDone(data, start, ok, mark == 'G', padding, ok ? QString() : QStringLiteral("running sum"));
}

TransferReceiver::Fault TransferReceiver::faultFor()
{
    // Faults are keyed by the number of the next frame to take, and each fires once. A frame
    // resent after a fault therefore arrives clean.
    const int k = session().framesTaken + 1;
    if (faultsUsed_.contains(k) || !script.faults.contains(k))
        return pendingFault_ = Fault::None;
    faultsUsed_.insert(k);
    return pendingFault_ = script.faults.value(k);
}

void TransferReceiver::frameDone(const QByteArray& data, qint64 start, bool ok, bool last, int padding,
                                 const QString& problem)
{
    Session& s = session();
    // Every outcome clears the buffer, so the next byte starts a new frame.
    buf_.clear();
    trailingZeros_ = 0;
    const Fault fault = pendingFault_;
    pendingFault_ = Fault::None;
    // A repeat is the frame last taken, sent again with identical data; it is answered OKK without
    // being stored or counted again.
    const bool repeat = start == lastFrameStart_ && start != accepted_ && data == lastFrameData_;
    if (!ok || (!repeat && start != accepted_)) {
        s.problems << (ok ? QStringLiteral("position %1, expected %2").arg(start).arg(accepted_) : problem);
        ++s.errAnswers;
        answer("ERR\r\n");
        return;
    }
    if (repeat) {
        ++s.repeatsTaken;
        answer("OKK\r\n");
        return;
    }
    // The fault applies only after the frame checked out and sits at accepted_; Err, Silence and
    // Announce leave accepted_ and the file unchanged.
    if (fault == Fault::Err) {
        ++s.errAnswers;
        answer("ERR\r\n");
        return;
    }
    if (fault == Fault::Silence)
        return;
    if (fault == Fault::Announce) {
        answer("NEUV2.0\r\n");
        return;
    }
    s.rebuilt.append(data);
    accepted_ += data.size();
    lastFrameStart_ = start;
    lastFrameData_ = data;
    ++s.framesTaken;
    if (last)
        s.lastFramePadding = padding;
    // A Late fault on a last frame is answered at once, since no further byte would release it.
    if (fault == Fault::Late && !last)
        lateAnswer_ = true;
    else
        answer("OKK\r\n");
    if (last) {
        s.complete = true;
        end(false);
    }
}

void TransferReceiver::answer(const QByteArray& text)
{
    // Every answer, OKK, ERR or NEUV2.0, is cut as the script's answerCut says.
    controller_.send(text, script.answerCut);
    Q_EMIT frameAnswered(text);
}

void TransferReceiver::end(bool aborted)
{
    // A second call, or a call while idle, changes nothing.
    if (!active_)
        return;
    active_ = false;
    buf_.clear();
    trailingZeros_ = 0;
    session().aborted = aborted;
    // Only a completed transfer swallows the terminal's zeros that follow.
    swallowZeros_ = !aborted;
    Q_EMIT sessionEnded();
}

} // namespace sim
