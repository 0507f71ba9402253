#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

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
    bool awaitingResumePosition = false;

    // File transfers.
    bool transferStop = false;
    int32_t transferLength = 0;
    int32_t transferPosition = 0;
    int32_t transferErrors = 0;
    int16_t brakeLevel = 0;

    // Quarter-hour archive window and download capture.
    bool captureMode = false;
    bool captureClearPending = false;
    bool graphicsRequested = false;
    bool archiveFormOpen = false;
    QString archiveProjectName;

    // Automatic collection.
    bool autoCollectBusy = false;
    bool autoCollectDialPending = false;
    bool autoCollectAwaitingConnect = false;
    bool autoCollectLogOn = false;

    // One-day chart: a day record is shown modally; the key that closed the chart last.
    bool dayChartShown = false;
    int16_t dayChartKeyCode = 0;
    int16_t dayChartKeyShift = 0;
};

// The one instance for the run; tests reset it with `moduleState() = {}`.
ModuleState& moduleState();

} // namespace kovar
