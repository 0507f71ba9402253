#pragma once

#include "link/LinkFields.h"
#include "link/ReceiveDispatcher.h"
#include "link/RemoteScreen.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace kovar {

// The line code ESC ESC "Q" with its 13 digits: the position reached and the four values in thousandths of an area
// 40 cells wide and 16 cells high, and the mode (1 draws, anything else erases).
struct LineCode {
    int16_t position = 0;
    int16_t X1 = 0;
    int16_t Y1 = 0;
    int16_t X2 = 0;
    int16_t Y2 = 0;
    int16_t mode = 0;
};

// What the remote display hands on to the window. Every handler may run a modal window or a wait; further chunks
// then run through the emulator inside it, and the emulator goes on with the rest of its own chunk afterwards.
class RemoteDisplaySink {
public:
    virtual ~RemoteDisplaySink() = default;

    // ESC ESC "R": the LOG-file dialog, then a CR to the controller on the line the chunk came from.
    virtual void openLog(Transport) {}
    // ESC ESC "P": the start steps of a protocol recording, on the line the chunk came from; `codeAt`, where the code's
    // "P" stands in that line's text (none when the chunk's place was not given).
    virtual void startRecording(Transport, std::optional<qint64> /*codeAt*/) {}
    // ESC ESC "q", over TCP/IP only: the controller asks for a quarter-hour download.
    virtual void requestDownload() {}
    // ESC ESC "G" "1": the characters that follow are collected as a day record.
    virtual void dayRecordStarted() {}
    // ESC ESC "G" "0" closing a day record: its bytes, the closing ESC ESC "G" "0" included.
    virtual void dayRecordEnded(const QByteArray&) {}
    // ESC ESC "G" "8": the weekly panel is shown and the text screen gets the tiny font.
    virtual void weeklyViewStarted() {}
    // The 13th character of a line code.
    virtual void drawLine(const LineCode&) {}
    // The reset sequence: the weekly panel hidden, the display's font size back to the setting.
    virtual void resetFont() {}
    // The end of every chunk: a full pass (more than 150 cells written) or a partial pass over the marked cells.
    virtual void drawingPass(const RemoteScreen&, bool /*full*/, Transport) {}
    // After each pass while the weekly view is on.
    virtual void drawWeeklyView(const RemoteScreen&) {}
};

// The remote-display emulator: the controller's escape-sequence parser over the screen. It reads each chunk byte by
// byte, keeps its parse across chunks (any sequence may be cut anywhere), and hands the in-band codes and the drawing
// passes to its sink. Its parser state, cursor and editor mode are the link's fields, so the window and the scanner
// see and reset the same values.
//
// Re-entrant: a sink handler that runs a modal window lets further chunks through EmulateRemoteDisplay inside the
// first call; each call keeps its own chunk and position, and no call holds a cell or any other state across a
// handler.
class RemoteDisplay {
public:
    explicit RemoteDisplay(LinkFields& fields);
    RemoteDisplay(const RemoteDisplay&) = delete;
    RemoteDisplay& operator=(const RemoteDisplay&) = delete;

    // nullptr: the codes have no effect outside the emulator.
    void setSink(RemoteDisplaySink* sink);

    // Every character of the chunk, then the drawing pass (and the weekly view while it is on). `chunkAt`: where the
    // chunk begins in its line's text, so that an ESC ESC "P" is handed on with its place.
    void EmulateRemoteDisplay(const QByteArray& chunk, Transport transport, std::optional<qint64> chunkAt = {});

    RemoteScreen screen;
    // The weekly panel is drawn after every pass (ESC ESC "G" "8" to the reset).
    bool weeklyViewActive = false;
    LineCode lineCode;
    // Received characters are collected in txttograph96 (ESC ESC "G" "1" to ESC ESC "G" "0"), the first
    // kDayRecordKept of them: a record uses its first 719 columns, and what a controller sends beyond the margin
    // without the end mark is dropped.
    bool dayChartForwarding = false;
    QByteArray txttograph96;
    static constexpr qsizetype kDayRecordKept = 8192;

    LinkFields& fields() { return fields_; }

private:
    // `at`: the character's place in its line's text, when known.
    void handle(uint8_t c, Transport transport, std::optional<qint64> at);
    void lineDigit(uint8_t c);

    LinkFields& fields_;
    RemoteDisplaySink* sink_;
};

} // namespace kovar
