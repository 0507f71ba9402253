#pragma once

#include "controller-sim/BatramDumpSource.h"
#include "controller-sim/RemoteMenu.h"
#include "controller-sim/ScreenScript.h"
#include "controller-sim/SimController.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace sim {

// What the controller sends when remote operation starts and ends, each after the echo of what started it. The
// built-in answers are the default; a screen script read from a file can replace the answer to "FERNBED".
struct RemoteScript {
    ScreenScript onFernbed; // the command "FERNBED"
    ScreenScript onEdInfo;  // the command "EDINFO"
    ScreenScript onEnd;     // the key "E" during remote operation
    // The start screen's fields answer the keys (only with the built-in answer to "FERNBED").
    bool menu = false;

    // "*FERNBED", a pause of `pieceGapMs` (so that the terminal reads the screen as a chunk of its own), then the
    // start screen (RemoteMenu): a cleared screen whose first row is the header
    // " Ende: <E>      Invers: <I>             " followed by the plant's name (padded or cut to 40 characters), then
    // its first page of fields with the first one marked; "*EDINFO"; and " - OFFLINE - " or, with `endWithBeendet`,
    // "   Fernbedienung beendet   ".
    static RemoteScript builtIn(const QByteArray& plantName, bool endWithBeendet, int pieceGapMs);
    // The header row of the built-in start screen.
    static QByteArray header(const QByteArray& plantName);
};

// The controller's answers that the terminal's keyword scanner waits for, on top of a SimController:
// - remote operation by the script above;
// - an optional identification prompt after a connect (34 dots, or two blanks and 32 dots, each followed by a few
//   characters), whose answer is recorded: every key up to the next command line;
// - a chosen answer ("OKK", "ERR", "NEUV2.0") to given commands, and the resume position to "EMPFWEITER";
// - the end of the terminal's LOG, ESC ESC "E", followed by more text;
// - a BATRAM dump to "SENDBATB2BIN" and "SENDBIN" (BatramDumpSource);
// - a protocol for the terminal to record, ESC ESC "P" text ESC ESC "O", after which Chr(8) is expected.
// - the plant's request for a quarter-hour download, ESC ESC "q": on request, or a set time after every connect.
// - one-day chart records (Config::dayRecords) on the Right arrow during remote operation, or at any moment.
class ControllerAnswers : public QObject {
    Q_OBJECT
public:
    enum class IdPrompt { None, Dots, BlanksDots };

    struct Config {
        QByteArray plantName = "Simulierte Anlage";
        bool endWithBeendet = false;
        IdPrompt idPrompt = IdPrompt::None;
        QByteArray idPromptTail = ": Wer ruft an? ";
        // Pause before the identification prompt and between the pieces of the remote script (nominal times).
        int idPromptDelayMs = 500;
        int pieceGapMs = 200;
        // The whole answer to "FERNBED" in place of the built-in one.
        std::optional<ScreenScript> fernbedScript;
        // Command (whole line or first word) -> the word sent back.
        QHash<QByteArray, QByteArray> answers;
        int resumePosition = 12345;
        BatramDumpSource::Config batram;
        // Nominal milliseconds from a connect to the download request; -1: none of its own.
        int requestDownloadAfterMs = -1;
        // One-day chart records: once remote operation runs, each Right arrow (Chr(12)) is answered with all of them,
        // each framed by ESC ESC "G" "1" and ESC ESC "G" "0", `dayRecordGapMs` (nominal) apart.
        QList<QByteArray> dayRecords;
        int dayRecordGapMs = 1000;
    };

    ControllerAnswers(SimController& controller, const Config& config, QObject* parent = nullptr);

    Config& config() { return config_; }
    void setScript(const RemoteScript& script) { script_ = script; }
    const RemoteScript& script() const { return script_; }

    bool remoteOn() const { return remoteOn_; }
    // The keys received after the identification prompt, up to the next command line.
    QByteArray idAnswer() const { return idAnswer_; }
    // The start screen of the built-in answer, as the keys left it.
    const RemoteMenu& menu() const { return menu_; }
    BatramDumpSource& batram() { return *batram_; }
    // Backspaces received since the last protocol was sent: the terminal's answer to its end.
    int protocolAcks() const { return protocolAcks_; }

    // The identification prompt on its own, and the same prompt with what follows it.
    static QByteArray idPromptText(IdPrompt prompt);

public Q_SLOTS:
    // A new session on the line: remote operation off, no answer recorded.
    void restart();
    // A connect reached the controller: restart, then the identification prompt when one is set.
    void connected();
    // ESC ESC "E", then `more`.
    void sendLogEnd(const QByteArray& more);
    // ESC ESC "P", the text, ESC ESC "O" (cut as the output's default cut).
    void sendProtocol(const QByteArray& text);
    // ESC ESC "q": the plant asks the terminal for a quarter-hour download (the terminal hears it over TCP/IP only).
    void requestDownload();
    // The configured day records, framed and `dayRecordGapMs` apart (cut as the output's default cut).
    void sendDayRecords();
    // One day record, framed.
    void sendDayRecord(const QByteArray& record);

private:
    void play(const ScreenScript& script);
    void sendIdPrompt();

    SimController& controller_;
    Config config_;
    RemoteScript script_;
    bool remoteOn_ = false;
    bool awaitingId_ = false;
    QByteArray idAnswer_;
    RemoteMenu menu_;
    std::unique_ptr<BatramDumpSource> batram_;
    int protocolAcks_ = 0;
    QTimer idPromptTimer_;
    QTimer requestTimer_;
};

} // namespace sim
