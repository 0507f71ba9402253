#pragma once

#include "link/ScanBuffer.h"
#include "shared/LinkLine.h"

#include "platform/FormTimer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace kovar {

class AtomicFileWriter;

// The reception of a BATRAM dump: the controller sends its battery-buffered memory as blocks of 100 character pairs
// with an 8-digit position and a 6-digit checksum, each block ended by ESC ESC "b2", the whole headed by ESC ESC "b1"
// and ended by ESC ESC "b3". Every block is checked, decoded, written once and answered "OKK" or "ERR" with CR; the
// terminal window shows "OKK", "OKK2", "ERR1" or "ERR2" for it, and the totals at the end.
//
// A dump runs on one line, the line its command was sent on: its blocks are built and judged from that line's text
// only, its answers go back there, and only that line's text tells that the controller is not silent.
//
// The backup is the only copy of a controller's parameters: the decoded blocks go into a temporary file beside the
// chosen one, which replaces the old backup only when the end mark has come. A dump ended by the key "e", by 30 s in
// which the controller sent nothing, by its connection ending, by a write failure or by the program's end leaves the
// old backup as it was.
class BatramDumpReception {
public:
    struct Hooks {
        // SendToController.
        std::function<void(const QByteArray& text)> send;
        // The serial port's pending output discarded (when it is open).
        std::function<void()> discardPendingOutput;
        // Text for the terminal window, at its insertion point.
        std::function<void(const QString& text)> toTerminal;
        // `txtbattload` ("BATRAM1 download, beenden mit "e"") shown or hidden.
        std::function<void(bool visible)> showHint;
        // A message the user must see (exclamation), shown after the receive event.
        std::function<void(const QString& text)> report;
    };

    // Registers its codes with the scan buffers it will be given (one per line).
    explicit BatramDumpReception(std::span<ScanBuffer* const> buffers);
    explicit BatramDumpReception(ScanBuffer& buffer);
    ~BatramDumpReception();

    Hooks& hooks() { return hooks_; }
    // Runs whenever a running dump ends, however it ends (the BATRAM menus release their hold on the controller
    // there).
    void setEndedHook(std::function<void()> hook) { ended_ = std::move(hook); }

    // The start of a dump on `line` as the BATRAM save menus make it, before they send the dump command there: the
    // file for `path` prepared under `batramFileNumber`, the totals 0, the header flag reset (so that a dump waits
    // for its own ESC ESC "b1"), `batramDumpActive` on and `txtbattload` shown. False with the system's reason when
    // the file cannot be prepared; nothing else changes then. A dump that is still running is ended first.
    bool start(const QString& path, LinkLine line, QString* error = nullptr);
    // The scan's last step, on the buffer of the chunk's `line`: acts only while `batramDumpActive`, on the dump's
    // own line.
    void scan(ScanBuffer& buffer, LinkLine line);
    // The key "e" or "E": the dump ends without totals; the old backup stays, and the terminal window says so.
    void endByKey() { breakOff(); }
    // The same end when the dump's connection ends, and (by itself) when the controller has sent nothing for
    // kSilenceSeconds, counted from the start and from every chunk received meanwhile.
    void breakOff();
    int silentSeconds() const { return silentSeconds_; }
    bool active() const;
    QString path() const { return path_; }
    // The line the dump runs on.
    LinkLine line() const { return line_; }

    // The byte a pair stands for: "A" code - 60, "B" code + 150, "C" code + 80, any other letter the value character
    // itself. Nothing when the byte falls outside 0..255.
    static std::optional<uint8_t> decodePair(char mode, char value);

    int16_t batramFileNumber = 0;
    bool batramHeaderSeen = false;
    int32_t batramBlockPosition = 0;
    int32_t batramBlockSum = 0;
    int32_t batramBlockChecksum = 0;
    int32_t batramTotalChars = 0;
    int32_t batramTotalChecksum = 0;

    static constexpr int PairChars = 200;
    static constexpr int PositionDigits = 8;
    static constexpr int ChecksumDigits = 6;
    static constexpr int BlockChars = PairChars + PositionDigits + ChecksumDigits;
    // ESC ESC "b3" ends the dump when it begins within this many characters of the block's start.
    static constexpr int EndMarkWithin = 249;
    static constexpr int kSilenceSeconds = 30;

private:
    enum class Verdict { Malformed, BadSum, Next, Again, WrongPosition };
    Verdict judge(const QByteArray& block, QByteArray& decoded);
    void answer(const QByteArray& reply, const QString& word);
    // Stops the dump: the flag off, the hint hidden, the file number released, the ended hook.
    void stop();
    void finish();
    void fail(const QString& reason);
    void silenceTick();

    Hooks hooks_;
    // Counts the seconds without a received chunk while the dump runs.
    platform::FormTimer silence_{1000};
    int silentSeconds_ = 0;
    std::function<void()> ended_;
    ScanBuffer::Key headerKey_;
    ScanBuffer::Key blockEndKey_;
    ScanBuffer::Key endKey_;
    QString path_;
    LinkLine line_ = LinkLine::Serial;
    std::unique_ptr<AtomicFileWriter> file_;
    // The last block handled was written or acknowledged again (true before the first block).
    bool lastBlockTaken_ = true;
};

} // namespace kovar
