#pragma once

#include "shared/LinkLine.h"
#include "shared/Variant.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// The terminal's module-level state: flags and values shared between its windows for the whole run. Settings items
// live with the settings files, not here.
namespace kovar {

struct ModuleState {
    // Phone-book selection and what is derived from it.
    int selectedEntryIndex = -1;
    QString projectName;
    QString protocolFilePath;
    bool protocolFileValid = false;
    bool entryIsHost = false;
    QString visualisationPath;
    // A display snapshot was taken in this run: the phone book no longer reads "dispauf.par" at its load.
    bool snapshotTaken = false;

    // Link.
    bool tcpMode = false;
    bool showTcpText = true;
    // Codes of every character sent and received go to the test window.
    bool testWindowOn = false;

    // Controller answer flags, set by waiting code and cleared by the keyword scanner.
    int16_t answerCode = 0;
    bool awaitingModemOk = false;
    bool awaitingLineFeed = false;
    bool usernamePromptSeen = false;
    bool passwordPromptSeen = false;
    // The login answered the prompts (IpLogin).
    bool usernameSent = false;
    bool passwordSent = false;
    bool awaitingResumePosition = false;
    // A transfer waits for "ERR", "OKK" or "NEUV2.0"; the scanner clears it with every answer code it sets.
    bool awaitingAnswer = false;
    // The line whose "ERR", "OKK" and "NEUV2.0" the transfer that runs waits for; those of the other line are left in
    // that line's scan buffer. None: any line's.
    std::optional<LinkLine> answerLine;

    // The age of the last connect in 2-s ticks (Timer9 counts it up to 1000). The age of each line's last dial is that
    // line's connection's (LineConnection::dialAgeTicks).
    int16_t connectAgeTicks = 0;
    // Seconds counted by the connect and dial watchdogs (Timer23, Timer24).
    int16_t connectTimeoutSeconds = 0;
    // The connect to the operator's pool has been retried through its second modem.
    bool operatorRetryUsed = false;
    // A controller reset over TCP/IP reconnects the socket and logs in again, from the socket's close to the end of its
    // restart or its giving up (the reset owns the line meanwhile): a CONNECT counts the prompts' window anew.
    bool tcpResetActive = false;
    // The controller's protocol is being recorded into the protocol file.
    bool protocolRecording = false;
    // The line whose text the recording takes (and whose controller gets its Chr(8)); its transfer answers are not
    // looked for meanwhile.
    LinkLine protocolRecordingLine = LinkLine::Serial;
    // A BATRAM image is being received.
    bool batramDumpActive = false;

    // File transfers.
    bool transferStop = false;
    int32_t transferLength = 0;
    int32_t transferPosition = 0;
    int32_t transferErrors = 0;
    int16_t brakeLevel = 0;
    // Start of the progress dialog's elapsed time and speed (Clock time).
    QDateTime transferStart;

    // Quarter-hour archive window and download capture.
    bool captureMode = false;
    bool captureClearPending = false;
    // The line the download captures; the other line's text takes the ordinary road. None: every line's.
    std::optional<LinkLine> captureLine;
    bool graphicsRequested = false;
    // The line whose controller asked for that download from its remote display (ESC ESC "q"): the download runs
    // there, whichever line is in use. None: the line in use.
    std::optional<LinkLine> graphicsRequestLine;
    bool archiveFormOpen = false;
    QString archiveProjectName;

    // Automatic collection (the run itself owns the line through the ControllerOperationGate).
    bool autoCollectBusy = false;
    bool autoCollectDialPending = false;
    bool autoCollectAwaitingConnect = false;
    bool autoCollectLogOn = false;

    // One-day chart: a day record is shown modally; the key that closed the chart last.
    bool dayChartShown = false;
    int16_t dayChartKeyCode = 0;
    int16_t dayChartKeyShift = 0;

    // The command set the LCD-text dialog uses: 1 Orvik, 2 Delsa (set by the panels' LCD-text buttons).
    int16_t lcdDeviceKind = 0;

    // Number of the settings, phone-book or archive file last read or written (see FileNumbers.h); Empty until the
    // first one was taken.
    Variant sharedFileNumber;
    // The copy of sharedFileNumber that the download's watchdog showed last during an automatic download (the run
    // log's file number); Empty until then.
    Variant shownFileNumber;
};

// The one instance for the run; tests reset it with `moduleState() = {}`.
ModuleState& moduleState();

} // namespace kovar
