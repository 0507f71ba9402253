/*
 * Owns the process-wide Settings, builds program file paths inside a folder, and encodes the three
 * settings groups into tagged-value bytes in a fixed field order. writeSettingsFiles encodes all
 * three groups before creating the folder or touching any file, so an encoding error writes
 * nothing. The files are then replaced atomically one after another, and the network file is
 * written owner-only. Any failure throws SettingsError naming the path and the reason; files
 * already replaced by then stay replaced.
 */
#include "shared/Settings.h"

#include "shared/AtomicFile.h"
#include "shared/FileNumbers.h"
#include "shared/TaggedValue.h"

#include "platform/Text.h"

#include <QDir>

namespace kovar {

Settings& settings()
{
    static Settings instance;
    return instance;
}

QString programFilePath(const QString& folder, const QString& fileName)
{
    // Example: ("C:\\data", "x.par") gives "C:\\data/x.par", while a folder that already ends in
    // '\\' gets no second separator.
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + fileName;
    return folder + QLatin1Char('/') + fileName;
}

QString defaultProgramFilePath(const QString& folder, const QString& fileName)
{
    // When platform::isCp1252 rejects the folder, only the bare file name is returned, which is a
    // path relative to the current directory.
    return platform::isCp1252(folder) ? programFilePath(folder, fileName) : fileName;
}

QByteArray encodeTerminalSettings(const TerminalSettings& s)
{
    TaggedValueWriter w;
    w.reserve(1024);
    // The order of these writes is the file layout; moving or inserting a field changes where
    // every later field is read from.
    w.writeVariants(s.lastTransferPaths);
    w.writeVariants(s.lastProgramPaths);
    w.writeVariant(s.remoteFontName);
    w.writeVariant(s.remoteFontSize);
    w.writeVariant(s.commSettings);
    w.writeVariant(s.commPort);
    w.writeVariant(s.commHandshaking);
    w.writeVariant(s.commEcho);
    w.writeVariant(s.callerName);
    w.writeVariant(s.modemInit);
    w.writeVariant(s.firstVisibleEntry);
    w.writeVariant(s.settingsVersion1);
    w.writeVariant(s.phoneBookPath);
    w.writeVariants(s.fkeyTexts);
    w.writeVariants(s.ctrlFkeyTexts);
    w.writeVariant(s.settingsVersion2);
    w.writeInt16(s.selectedRow);
    w.writeVariant(s.terminalFontName);
    w.writeVariant(s.terminalFontSize);
    w.writeVariant(s.colourScheme);
    w.writeVariant(s.charSpacing);
    w.writeVariant(s.inverseCorrection);
    w.writeVariant(s.snapshotFilePath);
    w.writeVariant(s.remoteAutoStart);
    w.writeVariant(s.usePrefix);
    w.writeVariant(s.dialPrefix);
    w.writeVariants(s.purposeFolders);
    w.writeVariant(s.restartCounter);
    return w.take();
}

QByteArray encodeNetworkSettings(const NetworkSettings& s)
{
    TaggedValueWriter w;
    // The twelve network fields are written one by one in this order, which is the file layout.
    for (const Variant* v : {&s.defaultTcpPort, &s.reserved, &s.useOperatorTelnet, &s.loginUser, &s.loginPassword,
                             &s.autoLogin, &s.autoCollectIndex, &s.autoCollectLogPath, &s.lanSpare1, &s.lanSpare2,
                             &s.lanSpare3, &s.lanSpare4})
        w.writeVariant(*v);
    return w.take();
}

QByteArray encodeDataPaths(const DataPaths& paths)
{
    TaggedValueWriter w;
    w.writeVariants(paths);
    return w.take();
}

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw SettingsError(QStringLiteral("Einstellungen können nicht gespeichert werden: %1 (%2)").arg(path, reason));
}

void replaceFile(const QString& path, const QByteArray& bytes, bool ownerOnly)
{
    takeSharedFileNumber();
    QString reason;
    // ownerOnly is passed through to replaceFileAtomically; the callers below set it only for the
    // network file, which carries the login password.
    if (!replaceFileAtomically(path, bytes, &reason, ownerOnly))
        fail(path, reason);
}

} // namespace

void writeSettingsFiles(const QString& folder, const Settings& s)
{
    QByteArray terminal, dataPaths, network;
    try {
        terminal = encodeTerminalSettings(s.terminal);
        dataPaths = encodeDataPaths(s.dataPaths);
        network = encodeNetworkSettings(s.network);
    } catch (const TaggedValueError& e) {
        // An encoding error is rethrown as SettingsError without a path, because no file has been
        // chosen yet at this point.
        throw SettingsError(QStringLiteral("Einstellungen können nicht gespeichert werden: %1").arg(e.text()));
    }
    // mkpath also succeeds when the folder already exists, so the folder only fails here when it
    // cannot be created.
    if (!QDir().mkpath(folder))
        fail(folder, QStringLiteral("Ordner kann nicht angelegt werden"));
    replaceFile(programFilePath(folder, QString::fromLatin1(kTerminalSettingsFile)), terminal, false);
    replaceFile(programFilePath(folder, QString::fromLatin1(kDataPathsFile)), dataPaths, false);
    replaceFile(programFilePath(folder, QString::fromLatin1(kNetworkSettingsFile)), network, true);
}

} // namespace kovar
