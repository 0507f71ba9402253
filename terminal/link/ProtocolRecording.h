#pragma once

#include "link/ScanBuffer.h"
#include "shared/LinkLine.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace kovar {

// The controller's protocol recording: what it prints between ESC ESC "P" and ESC ESC "O" goes into the protocol file
// of the plant whose connection brought it. It runs on the scan buffer at the end of every scan; a countdown of 50 s and a limit of
// 8000 characters end it otherwise. Without a usable protocol file a warning counts down 10 s instead. Every end
// sends Chr(8), so that the controller goes on.
//
// A recording takes the text of the line whose ESC ESC "P" started it, and only that: the other line's text stays
// in that line's own buffer, and its Chr(8) goes back on the recording's line.
//
// The file is written through the protocol file's append service, piece by piece, each write at the end the file
// has at that moment: no handle is held, so entries written meanwhile and an editor that replaced the file are kept.
// The recording stays with the file it started in.
//
// One code, one action. The scan and, during remote operation, the display's emulator meet the same ESC ESC "P"; each
// tells where the code stands in its line's text (ScanBuffer::streamPosition of its "P"). A code is taken by the start
// it makes (a recording or its warning), an end code by the end it makes, and with it everything in front of it: a
// code taken, or one standing in a protocol that has ended, starts nothing later, however the chunks were cut. A code
// met while a recording runs is not taken: the scan that still holds it starts the next recording with it. The end
// code leaves the buffer together with the text that went into the file, so that none of it acts again.
class ProtocolRecording {
public:
    struct Hooks {
        // SendToController.
        std::function<void(const QByteArray& text)> send;
        // `txtprotschreib` ("Protokoll wird in Datei geschrieben") and `txtprotwarn` shown or hidden.
        std::function<void(bool visible)> showWriting;
        std::function<void(bool visible)> showWarning;
        // The texts of both fields while the countdown runs.
        std::function<void(const QString& writing, const QString& warning)> setCountdownTexts;
        // Timer10 on or off.
        std::function<void(bool on)> runCountdown;
        // The protocol file a recording of `line` goes into: that of the plant its connection was made for, while it
        // takes entries; empty when none does. Unset: the selected plant's, while valid.
        std::function<QString(LinkLine line)> protocolFile;
        // The protocol file could not be written: once per recording, with the file and the system's reason.
        std::function<void(const QString& path, const QString& reason)> reportFailure;
    };

    // Registers its codes with the scan buffers it will be given (one per line).
    explicit ProtocolRecording(std::span<ScanBuffer* const> buffers);
    explicit ProtocolRecording(ScanBuffer& buffer);
    // A recording still running when the recording goes leaves no file number held behind it.
    ~ProtocolRecording();
    ProtocolRecording(const ProtocolRecording&) = delete;
    ProtocolRecording& operator=(const ProtocolRecording&) = delete;

    Hooks& hooks() { return hooks_; }

    // The start steps, as an ESC ESC "P" on `line` asks for them (from the scan or from the remote-display emulator),
    // whose "P" stands at `codeAt` in that line's text; a code already taken starts nothing. Without a place the code
    // counts as one not met before.
    void start(LinkLine line, std::optional<qint64> codeAt);
    // The scan's last steps but the dump, on the buffer of the chunk's `line`: ESC ESC "P" in the buffer (the buffer
    // keeps what follows it, then the start steps), then, while a recording of this line runs, its writing and its
    // end (the buffer keeps what follows the end code).
    void scan(ScanBuffer& buffer, LinkLine line);
    // The line of the recording (or of its warning): its Chr(8) goes there.
    LinkLine line() const;
    // Timer10: one second of the countdown.
    void countdownTick();

    // While `protocolRecording` (module state) is on, the file's number is held under this number.
    int16_t protocolFileNumber = 0;
    int32_t protocolCharsWritten = 0;
    int16_t protocolCountdown = 0;

    static constexpr int KeepChars = 28;
    static constexpr int FlushAbove = 52;
    static constexpr int32_t CharLimit = 8000;
    static constexpr int16_t RecordingSeconds = 50;
    static constexpr int16_t WarningSeconds = 10;

private:
    void write(const QByteArray& bytes);
    // The file gets the text (if any) and CR LF twice; the recording is off.
    void close(const QByteArray& text);
    // Chr(8) to the controller; the countdown off.
    void acknowledge();
    // Ends a running recording: close, then acknowledge.
    void end(const QByteArray& text);
    void send(const QByteArray& text);
    qint64& takenThrough(LinkLine line);
    // Every code of `line` up to `through` has acted.
    void take(LinkLine line, qint64 through);

    Hooks hooks_;
    ScanBuffer::Key startKey_;
    ScanBuffer::Key endKey_;
    // The file the running recording writes into.
    QString path_;
    bool failureReported_ = false;
    // protocolFileNumber is held by the running recording.
    bool numberHeld_ = false;
    // Per line (serial, socket): the place of the last code taken; every code up to it has acted.
    qint64 takenThrough_[2] = {-1, -1};
};

} // namespace kovar
