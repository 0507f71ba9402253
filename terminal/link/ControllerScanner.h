#pragma once

#include "link/LinkFields.h"

#include <QByteArray>

namespace kovar {

class TerminalLog;

// The scan buffer `txtvergl` and the scanner's work on each chunk that is not captured: NUL characters out, the raw
// chunk to the LOG file while time stamps are off, umlauts converted, the chunk added to the buffer.
class ControllerScanner {
public:
    ControllerScanner(LinkFields& fields, TerminalLog& log);

    // The hidden scan buffer; waiting code clears it before it sends a command whose answer it waits for.
    QByteArray txtvergl;

    // Rewrites `receivedChunk` in place; the later stages of the chain use it as left here.
    void ScanControllerMessages(QByteArray& receivedChunk);

    // The buffer keeps at most about this much: beyond it, the oldest characters go before a chunk is added.
    static constexpr int BufferCap = 50000;
    static constexpr int BufferDrop = 499;

private:
    LinkFields& fields_;
    TerminalLog& log_;
};

} // namespace kovar
