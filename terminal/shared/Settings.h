#pragma once

#include "shared/Variant.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <stdexcept>

// The terminal's settings: the items of "einst.par", "lan.par" and "datpfad.par", held for the whole run. Every part
// reads and assigns them directly and calls the main window's saveeinst afterwards, which writes all three files.
namespace kovar {

// The 28 items of "einst.par", in file order.
struct TerminalSettings {
    std::array<Variant, 5> lastTransferPaths;   // 1; [4] the LOG-file dialog
    std::array<Variant, 5> lastProgramPaths;    // 2
    Variant remoteFontName;                     // 3
    Variant remoteFontSize;                     // 4
    Variant commSettings;                       // 5  "19200,n,8,1"
    Variant commPort;                           // 6
    Variant commHandshaking;                    // 7  0 none, 1 Xon/Xoff, 2 RTS, 3 both
    Variant commEcho;                           // 8
    Variant callerName;                         // 9
    Variant modemInit;                          // 10
    Variant firstVisibleEntry;                  // 11
    Variant settingsVersion1;                   // 12
    Variant phoneBookPath;                      // 13
    std::array<Variant, 13> fkeyTexts;          // 14; [1..12] F1..F12
    std::array<Variant, 13> ctrlFkeyTexts;      // 15; [1..12] Ctrl+F1..Ctrl+F12
    Variant settingsVersion2;                   // 16
    int16_t selectedRow = 0;                    // 17, stored raw (2 bytes, no type code)
    Variant terminalFontName;                   // 18
    Variant terminalFontSize;                   // 19
    Variant colourScheme;                       // 20  above 0: blue background, yellow characters
    Variant charSpacing;                        // 21  0.75..1.25 after reading
    Variant inverseCorrection;                  // 22  -5..5 after reading
    Variant snapshotFilePath;                   // 23
    Variant remoteAutoStart;                    // 24  above 0: remote operation after CONNECT without asking
    Variant usePrefix;                          // 25
    Variant dialPrefix;                         // 26
    std::array<Variant, 11> purposeFolders;     // 27
    Variant restartCounter;                     // 28
};

// The 12 fields of "lan.par", in file order. "lan.par" holds the login password and is kept readable by its owner
// only.
struct NetworkSettings {
    Variant defaultTcpPort;      // 1
    Variant reserved;            // 2
    Variant useOperatorTelnet;   // 3
    Variant loginUser;           // 4
    Variant loginPassword;       // 5
    Variant autoLogin;           // 6
    Variant autoCollectIndex;    // 7  above 0 at start: resume the interrupted collection
    Variant autoCollectLogPath;  // 8
    Variant lanSpare1;           // 9
    Variant lanSpare2;           // 10
    Variant lanSpare3;           // 11
    Variant lanSpare4;           // 12
};

// "datpfad.par": carried and written back as it is.
using DataPaths = std::array<Variant, 601>;

struct Settings {
    TerminalSettings terminal;
    NetworkSettings network;
    DataPaths dataPaths;
};

// The one instance for the run; tests reset it with `settings() = {}`.
Settings& settings();

// File names in the program folder.
inline constexpr const char* kTerminalSettingsFile = "einst.par";
inline constexpr const char* kDataPathsFile = "datpfad.par";
inline constexpr const char* kNetworkSettingsFile = "lan.par";

// A file in the program folder as the settings store it ("phoneBookPath", "snapshotFilePath"): the folder as given
// and the name, joined with "/" (the folder is a path of this machine; hostPath() reads "\" and "/" alike when the
// stored value is opened).
QString programFilePath(const QString& folder, const QString& fileName);
// The default the settings store for a file of the program folder: programFilePath(), or just the file name when the
// folder cannot be written in code page 1252 (the stored text would hold '?' and name no file). A relative stored
// path is opened in the program folder (platform::hostPath).
QString defaultProgramFilePath(const QString& folder, const QString& fileName);

// Saving or loading the settings failed; text() is what the user is shown.
class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// The bytes of each file.
QByteArray encodeTerminalSettings(const TerminalSettings& s);
QByteArray encodeNetworkSettings(const NetworkSettings& s);
QByteArray encodeDataPaths(const DataPaths& paths);

// What saveeinst does: writes "einst.par", then "datpfad.par", then "lan.par" into `folder` (created when missing),
// always all items. Each file is built in memory first and then replaces the old one as a whole, so a failed save
// leaves that file and the ones after it as they were, and no stale bytes of a longer old file remain. "lan.par" is
// made readable and writable by its owner only. Throws SettingsError with the text to show.
void writeSettingsFiles(const QString& folder, const Settings& s = settings());

} // namespace kovar
