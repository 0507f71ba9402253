#include "link/BatramDumpReception.h"

#include "shared/AtomicFile.h"
#include "shared/FileNumbers.h"
#include "shared/ModuleState.h"

#include "platform/Paths.h"

#include <algorithm>
#include <array>

namespace kovar {

namespace {

int code(char c)
{
    return static_cast<unsigned char>(c);
}

// A field of decimal digits only; nothing otherwise.
std::optional<int32_t> digits(const QByteArray& field)
{
    int32_t n = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

QString total(int32_t n)
{
    return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
}

} // namespace

BatramDumpReception::BatramDumpReception(std::span<ScanBuffer* const> buffers)
    : headerKey_(ScanBuffer::add(buffers, "\x1b\x1b" "b1"))
    , blockEndKey_(ScanBuffer::add(buffers, "\x1b\x1b" "b2"))
    , endKey_(ScanBuffer::add(buffers, "\x1b\x1b" "b3"))
{
    QObject::connect(&silence_, &platform::FormTimer::tick, [this] { silenceTick(); });
}

BatramDumpReception::BatramDumpReception(ScanBuffer& buffer) : BatramDumpReception(std::array{&buffer})
{
}

// A dump still running when the reception goes (its window closed) leaves no file number held behind it; its file
// goes unwritten with the writer.
BatramDumpReception::~BatramDumpReception()
{
    if (file_)
        releaseFileNumber(batramFileNumber);
}

bool BatramDumpReception::active() const
{
    return moduleState().batramDumpActive;
}

std::optional<uint8_t> BatramDumpReception::decodePair(char mode, char value)
{
    int byte = code(value);
    switch (mode) {
    case 'A': byte -= 60; break;
    case 'B': byte += 150; break;
    case 'C': byte += 80; break;
    default: break;
    }
    if (byte < 0 || byte > 255)
        return std::nullopt;
    return uint8_t(byte);
}

bool BatramDumpReception::start(const QString& path, LinkLine line, QString* error)
{
    auto file = std::make_unique<AtomicFileWriter>(platform::hostPath(path));
    if (!file->open()) {
        if (error)
            *error = file->errorString();
        return false;
    }
    if (active()) {
        file_.reset();
        stop();
    }
    file_ = std::move(file);
    path_ = path;
    line_ = line;
    batramFileNumber = freeFileNumber();
    holdFileNumber(batramFileNumber);
    batramTotalChars = 0;
    batramTotalChecksum = 0;
    batramHeaderSeen = false;
    lastBlockTaken_ = true;
    silentSeconds_ = 0;
    silence_.setEnabled(true);
    moduleState().batramDumpActive = true;
    if (hooks_.showHint)
        hooks_.showHint(true);
    return true;
}

void BatramDumpReception::stop()
{
    silence_.setEnabled(false);
    moduleState().batramDumpActive = false;
    if (hooks_.showHint)
        hooks_.showHint(false);
    releaseFileNumber(batramFileNumber);
    if (ended_) {
        const std::function<void()> ended = ended_;
        ended();
    }
}

void BatramDumpReception::answer(const QByteArray& reply, const QString& word)
{
    if (hooks_.send)
        hooks_.send(reply + '\r');
    if (!word.isEmpty() && hooks_.toTerminal)
        hooks_.toTerminal(word);
}

BatramDumpReception::Verdict BatramDumpReception::judge(const QByteArray& block, QByteArray& decoded)
{
    bool malformed = block.size() < BlockChars;
    batramBlockSum = 0;
    decoded.clear();
    for (int k = 0; k < PairChars / 2 && 2 * k + 1 < block.size(); ++k) {
        const char mode = block.at(2 * k);
        const char value = block.at(2 * k + 1);
        batramBlockSum += code(mode) + code(value);
        if (const std::optional<uint8_t> byte = decodePair(mode, value))
            decoded.append(char(*byte));
        else
            malformed = true;
    }
    const std::optional<int32_t> position = digits(block.mid(PairChars, PositionDigits));
    const std::optional<int32_t> checksum = digits(block.mid(PairChars + PositionDigits, ChecksumDigits));
    batramBlockPosition = position.value_or(0);
    batramBlockChecksum = checksum.value_or(0);
    if (malformed || !position || !checksum)
        return Verdict::Malformed;
    if (batramBlockChecksum != batramBlockSum)
        return Verdict::BadSum;
    if (batramBlockPosition == batramTotalChars + PairChars)
        return Verdict::Next;
    if (batramBlockPosition == batramTotalChars)
        return Verdict::Again;
    return Verdict::WrongPosition;
}

void BatramDumpReception::scan(ScanBuffer& buffer, LinkLine line)
{
    // A dump runs only with the file its start prepared, and reads only its own line's text.
    if (!active() || !file_ || line != line_)
        return;
    // Whatever came on its line, the controller is not silent.
    silentSeconds_ = 0;
    if (const qsizetype at = buffer.find(headerKey_); at >= 0) {
        buffer.dropFront(at + 4);
        batramHeaderSeen = true;
    }
    if (!batramHeaderSeen)
        return;

    const qsizetype blockEnd = buffer.find(blockEndKey_);
    if (blockEnd < 0) {
        // The end mark may also come after the last block was answered, with no block in front of it; after a
        // refused block it is that block's, which comes again.
        if (const qsizetype at = buffer.find(endKey_); at >= 0) {
            buffer.dropFront(at + 4);
            if (lastBlockTaken_)
                finish();
        }
        return;
    }

    QByteArray decoded;
    const Verdict verdict = judge(buffer.text().left(blockEnd), decoded);
    if (hooks_.discardPendingOutput)
        hooks_.discardPendingOutput();
    switch (verdict) {
    case Verdict::Malformed:
    case Verdict::BadSum:
        answer("ERR", QStringLiteral("ERR2"));
        break;
    case Verdict::Next:
        if (!file_->write(decoded) || !file_->flush()) {
            // Not taken: the controller hears "ERR", and the dump ends with the system's reason.
            answer("ERR", QString());
            fail(file_->errorString());
            buffer.dropFront(blockEnd + 4);
            return;
        }
        batramTotalChars += PairChars;
        batramTotalChecksum += batramBlockSum;
        answer("OKK", QStringLiteral("OKK"));
        break;
    case Verdict::Again:
        answer("OKK", QStringLiteral("OKK2"));
        break;
    case Verdict::WrongPosition:
        answer("ERR", QStringLiteral("ERR1"));
        break;
    }

    // The end mark behind a block ends the dump only when that block was taken. Behind a refused block it would
    // leave the backup without that block; the controller sends the block, and its mark, again, so the mark goes
    // with the refused block.
    lastBlockTaken_ = verdict == Verdict::Next || verdict == Verdict::Again;
    const qsizetype endAt = buffer.find(endKey_);
    if (endAt >= 0 && endAt < EndMarkWithin) {
        if (lastBlockTaken_) {
            finish();
        } else {
            buffer.dropFront(std::max(endAt, blockEnd) + 4);
            return;
        }
    }
    buffer.dropFront(blockEnd + 4);
}

void BatramDumpReception::finish()
{
    const bool committed = file_->commit();
    const QString reason = file_->errorString();
    file_.reset();
    stop();
    if (!committed) {
        fail(reason);
        return;
    }
    if (hooks_.toTerminal)
        hooks_.toTerminal(QStringLiteral("\r\nPC gesCHKSum:  ") + total(batramTotalChecksum)
                          + QStringLiteral("\r\nPC gesZeichen: ") + total(batramTotalChars) + QStringLiteral("\r\n"));
}

void BatramDumpReception::fail(const QString& reason)
{
    if (file_) {
        file_->abort();
        file_.reset();
        stop();
    }
    if (hooks_.report)
        hooks_.report(QStringLiteral("BATRAM-Datei kann nicht geschrieben werden: ") + path_ + QStringLiteral(" (")
                      + reason + QLatin1Char(')'));
}

void BatramDumpReception::silenceTick()
{
    if (!active()) {
        silence_.setEnabled(false);
        return;
    }
    if (++silentSeconds_ >= kSilenceSeconds)
        breakOff();
}

void BatramDumpReception::breakOff()
{
    if (!active())
        return;
    if (file_) {
        file_->abort();
        file_.reset();
    }
    stop();
    if (hooks_.toTerminal)
        hooks_.toTerminal(QStringLiteral("\r\nBATRAM-Sicherung abgebrochen: ") + path_
                          + QStringLiteral(" wurde nicht geändert\r\n"));
}

} // namespace kovar
