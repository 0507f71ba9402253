#pragma once

#include "shared/Settings.h"

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kovar {

// Colours of the remote display that follow from `colourScheme`.
struct RemoteDisplayColours {
    QRgb background; // also the fill colour
    QRgb drawing;
    bool termfarbChecked; // check mark of the menu item termfarb
};
// Above 0: RGB(0, 0, 192) with RGB(255, 255, 0), checked; otherwise RGB(192, 192, 255) with black, not checked.
RemoteDisplayColours remoteDisplayColours(const Variant& colourScheme);

// What the loader shows while it reads (the main window wires these to Picture1 and its menu items). Both may be left
// empty.
struct SettingsDisplayHooks {
    // After item 20 has been read.
    std::function<void(const RemoteDisplayColours&)> colourRemoteDisplay;
    // After item 24 has been read: check mark of the menu item fernbedauto (remoteAutoStart above 0).
    std::function<void(bool checked)> setRemoteAutoStartChecked;
};

// Reads the three settings files at start-up, upgrading an older "einst.par" in place. The start-up runs the loader
// from its restart point:
//
//     SettingsLoader loader(platform::programFolder(), kovar::settings(), hooks);
//     for (;;) {                               // restart point
//         try {
//             ...window set-up...
//             if (loader.readPass() == SettingsLoader::Pass::StartOver) continue;
//             ...apply fonts and serial port (a refusal throws)...
//         } catch (const std::exception& e) {
//             // a throwing recover() is final as well
//             if (!loader.recover()) ...end the program with e's text...
//             continue;
//         }
//         break;
//     }
//     kovar::checkRestartCounter(kovar::settings().terminal);
//
// The loader tracks the once-per-start rule of the recovery; one loader object lives for one start.
class SettingsLoader {
public:
    enum class Pass {
        Completed, // all three files read; the start-up goes on
        StartOver, // an upgrade step saved: run the start-up again from its restart point
    };

    explicit SettingsLoader(QString folder, Settings& target = settings(), SettingsDisplayHooks hooks = {});

    // One pass: "datpfad.par" and "lan.par" are read first, so that every save of the pass writes them back as they
    // are; then "einst.par" up to the first upgrade step whose test holds (that step sets its items, saves and the
    // pass ends with StartOver), else to its end; then defaultTcpPort below 1 becomes "23" and is saved. Items 21 and
    // 22 are clamped in memory only. A missing file reads as Empty values (it is not created: every first start saves
    // anyway). Throws SettingsError when a file cannot be read, holds an unknown type code (the text names the item
    // and the file), or a save fails; a failure of "datpfad.par" or "lan.par" is thrown only once "einst.par" has
    // been read to its end, so that the recovery keeps the items of "einst.par". The step defaults of the phone-book
    // and snapshot paths are defaultProgramFilePath()s.
    Pass readPass();

    // The recovery: first-layout defaults in memory, then a save. Returns false, doing nothing, when it already ran
    // in this start (the caller ends the program with the failure's text). Throws SettingsError when a file cannot
    // be kept or the save fails.
    //
    // Every save of the loader (the recovery's, an upgrade step's, the default port's) first keeps each settings file
    // that the pass could not read whole (its bytes unreadable, or a type code outside the table) beside it, so that
    // the save does not destroy it: under the first free name of "<name>.defekt", "<name>.defekt.2", ".3", ...; a
    // kept copy is never replaced. Bytes that could be read go into a new file for the owner only; a link, and
    // what could not even be read, is moved aside as it stands (a link as the link, never touching what it points
    // to; a folder with mode 0700; a file with 0600). A file that cannot be kept stops the save with a SettingsError.
    bool recover();
    bool recoveryUsed() const { return recoveryUsed_; }
    // The copies kept in this start, each once, as paths of this machine.
    const QStringList& keptFiles() const { return keptFiles_; }

    // Passes run so far (readPass calls).
    int passes() const { return passes_; }
    const QString& folder() const { return folder_; }
    // "einst.par" in the folder.
    QString terminalSettingsPath() const;

private:
    struct UnreadableFile {
        QString path;
        std::optional<QByteArray> bytes; // nothing: not even the bytes could be read
    };

    void save();
    void keepUnreadableFiles();
    std::optional<SettingsError> readCompanionFiles();
    // The whole file (empty when missing); nothing, with the failure noted, when it cannot be read.
    std::optional<QByteArray> readFile(const QString& path, std::optional<SettingsError>& failure);

    QString folder_;
    Settings& target_;
    SettingsDisplayHooks hooks_;
    bool recoveryUsed_ = false;
    int passes_ = 0;
    QList<UnreadableFile> unreadable_; // of the last pass
    QStringList keptFiles_;
};

// The text of a failure with a setting: the error's text, then the setting (when known) and its file.
QString settingFailureText(const QString& error, const QString& item, const QString& file);

// The first-layout defaults of the recovery, in memory only: elements 0..4 of lastTransferPaths and lastProgramPaths
// "c:\", remoteFontName "Courier New", remoteFontSize 14, commSettings "19200,n,8,1", commPort "1", commHandshaking
// "1", commEcho false, callerName "Benutzer", modemInit "e1", firstVisibleEntry 0, phoneBookPath the phone-book file
// in `folder`. Every other item keeps its value.
void applyRecoveryDefaults(TerminalSettings& s, const QString& folder);

// Once per start after the serial port is set up: a restartCounter that is not above -1 and below 30001 (a text counts
// only when it reads as a whole number) becomes 10; then, below 30000, it is increased by 1. Memory only.
void checkRestartCounter(TerminalSettings& s);

} // namespace kovar
