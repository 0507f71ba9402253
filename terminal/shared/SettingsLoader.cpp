#include "shared/SettingsLoader.h"

#include "shared/FileNumbers.h"
#include "shared/TaggedValue.h"

#include "platform/Numbers.h"
#include "platform/Text.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovar {

namespace {

const char* const kDefaultFkeyTexts[12] = {
    "<01>TERMINATE Watch -- PREVENT WATCHDOG",
    "<01>TERMINATE START",
    "<01>AFTER 60 MIN ACTIVATE RESET",
    "<01>CLEARFLASH AD 3 SZ 6",
    "<01>SYSTEM_RESET",
    "<01>FLLOAD BANK 3 OFFS 0 ED.test",
    "<01>sh WATCHDOG",
    "<01>s",
    "<01>l",
    "<01>lu",
    "<01>lu<13>",
    "<01>define.x--clock; ALL 8 SEC x",
};

// The items of "einst.par" by number, as failures name them.
const char* const kItemNames[29] = {
    "",
    "lastTransferPaths", "lastProgramPaths", "remoteFontName", "remoteFontSize", "commSettings", "commPort",
    "commHandshaking", "commEcho", "callerName", "modemInit", "firstVisibleEntry", "settingsVersion1",
    "phoneBookPath", "fkeyTexts", "ctrlFkeyTexts", "settingsVersion2", "selectedRow", "terminalFontName",
    "terminalFontSize", "colourScheme", "charSpacing", "inverseCorrection", "snapshotFilePath", "remoteAutoStart",
    "usePrefix", "dialPrefix", "purposeFolders", "restartCounter",
};

Variant text(const char* latin1)
{
    return Variant::fromBytes(QByteArray(latin1));
}

Variant integer(int value)
{
    return Variant::fromInteger(int16_t(value));
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    // A missing file reads as Empty values; the steps and the recovery fill in the defaults.
    if (!file.exists())
        return {};
    takeSharedFileNumber();
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsError(QStringLiteral("Einstellungen können nicht gelesen werden: %1 (%2)")
                                .arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SettingsError(QStringLiteral("Einstellungen können nicht gelesen werden: %1 (%2)")
                                .arg(path, file.errorString()));
    return bytes;
}

// Where the n-th copy of a damaged file is kept: "<name>.defekt", then "<name>.defekt.2", ".3", ...
QString keptName(const QString& path, int n)
{
    QString name = path + QStringLiteral(".defekt");
    if (n > 1)
        name += u'.' + QString::number(n);
    return name;
}

// Copies beside one file, at most; when all names are taken, something else is wrong.
constexpr int kMaxKeptCopies = 999;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString noFreeName()
{
    return QStringLiteral("alle %1 Namen sind vergeben").arg(kMaxKeptCopies);
}

// Writes the bytes of a damaged file into a new file of its own beside it, readable by its owner only. An existing
// kept copy, or anything else under a name, is never touched: the first free name is taken. The path of the copy, or
// empty with the reason.
QString keepCopy(const QString& path, const QByteArray& bytes, QString& reason)
{
    for (int n = 1; n <= kMaxKeptCopies; ++n) {
        const QString kept = keptName(path, n);
        const QByteArray name = QFile::encodeName(kept);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            reason = systemReason(errno);
            return {};
        }
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t rc = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (rc < 0 && errno == EINTR)
                continue;
            if (rc <= 0)
                break;
            written += rc;
        }
        const int writeError = written == bytes.size() ? 0 : (errno ? errno : EIO);
        const bool synced = writeError == 0 && ::fsync(fd) == 0;
        const int syncError = errno;
        ::close(fd);
        if (!synced) {
            // Half a copy is no copy: it goes, and the damaged file stays where it is.
            ::unlink(name.constData());
            reason = systemReason(writeError ? writeError : syncError);
            return {};
        }
        return kept;
    }
    reason = noFreeName();
    return {};
}

// Renames `from` to `to` unless something is there already (false with errno EEXIST then).
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot rename without replacing (a network drive): the name is checked first. The folder
    // is the user's own, so nobody else puts anything there in between.
    struct stat st = {};
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

// Moves whatever stands in the place of a settings file that cannot even be read aside, under the first free name,
// as it is: a link stays a link (what it points to is neither read nor changed), a folder stays enterable by its
// owner (0700), a plain file becomes its owner's only (0600). The path it went to, or empty with the reason.
QString moveAside(const QString& path, QString& reason)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n <= kMaxKeptCopies; ++n) {
        const QString kept = keptName(path, n);
        const QByteArray to = QFile::encodeName(kept);
        if (!renameWithoutReplacing(from, to)) {
            if (errno == EEXIST)
                continue;
            reason = systemReason(errno);
            return {};
        }
        struct stat st = {};
        if (::lstat(to.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                ::chmod(to.constData(), 0700);
            else if (S_ISREG(st.st_mode))
                ::chmod(to.constData(), 0600);
        }
        return kept;
    }
    reason = noFreeName();
    return {};
}

} // namespace

RemoteDisplayColours remoteDisplayColours(const Variant& colourScheme)
{
    if (colourScheme.isAbove(0))
        return {qRgb(0, 0, 192), qRgb(255, 255, 0), true};
    return {qRgb(192, 192, 255), qRgb(0, 0, 0), false};
}

SettingsLoader::SettingsLoader(QString folder, Settings& target, SettingsDisplayHooks hooks)
    : folder_(std::move(folder)), target_(target), hooks_(std::move(hooks))
{
}

void SettingsLoader::save()
{
    // Every save replaces all three files: one that could not be read whole is kept first, whichever save it is (an
    // upgrade step, the default port, the recovery).
    keepUnreadableFiles();
    writeSettingsFiles(folder_, target_);
}

void SettingsLoader::keepUnreadableFiles()
{
    while (!unreadable_.isEmpty()) {
        const UnreadableFile& file = unreadable_.first();
        QString reason;
        // A link is kept as the link: the save then writes a file of its own in its place, and what the link points
        // to, perhaps outside the program folder, stays as it is.
        struct stat st = {};
        const bool link = ::lstat(QFile::encodeName(file.path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
        const QString keptPath =
            file.bytes && !link ? keepCopy(file.path, *file.bytes, reason) : moveAside(file.path, reason);
        // A file that cannot be kept is not replaced: the save stops here.
        if (keptPath.isEmpty())
            throw SettingsError(QStringLiteral("Die beschädigte Datei kann nicht aufbewahrt werden: %1 (%2)")
                                    .arg(keptName(file.path, 1), reason));
        // Told once, however often it is kept in this start.
        if (!keptFiles_.contains(keptPath))
            keptFiles_.append(keptPath);
        unreadable_.removeFirst();
    }
}

std::optional<QByteArray> SettingsLoader::readFile(const QString& path, std::optional<SettingsError>& failure)
{
    try {
        return readWholeFile(path);
    } catch (const SettingsError& e) {
        unreadable_.append({path, std::nullopt});
        if (!failure)
            failure.emplace(e);
        return std::nullopt;
    }
}

std::optional<SettingsError> SettingsLoader::readCompanionFiles()
{
    // Read before "einst.par": every upgrade step saves all three files, and they must be saved with what they hold,
    // not with the empty values of a start that has not read them yet. Each is read even when the other fails, and
    // a failure is handed back rather than thrown, so that "einst.par" is read first: the recovery's save then keeps
    // its items instead of writing the empty values of a pass that never got to them.
    std::optional<SettingsError> failure;

    const QString dataPath = programFilePath(folder_, QString::fromLatin1(kDataPathsFile));
    if (const std::optional<QByteArray> bytes = readFile(dataPath, failure)) {
        try {
            TaggedValueReader r(*bytes);
            r.readVariants(target_.dataPaths);
        } catch (const TaggedValueError& e) {
            unreadable_.append({dataPath, *bytes});
            if (!failure)
                failure.emplace(QStringLiteral("%1: %2").arg(dataPath, e.text()));
        }
    }

    const QString lanPath = programFilePath(folder_, QString::fromLatin1(kNetworkSettingsFile));
    NetworkSettings& n = target_.network;
    if (const std::optional<QByteArray> bytes = readFile(lanPath, failure)) {
        try {
            TaggedValueReader r(*bytes);
            for (Variant* v : {&n.defaultTcpPort, &n.reserved, &n.useOperatorTelnet, &n.loginUser, &n.loginPassword,
                               &n.autoLogin, &n.autoCollectIndex, &n.autoCollectLogPath, &n.lanSpare1, &n.lanSpare2,
                               &n.lanSpare3, &n.lanSpare4})
                *v = r.readVariant();
        } catch (const TaggedValueError& e) {
            unreadable_.append({lanPath, *bytes});
            if (!failure)
                failure.emplace(QStringLiteral("%1: %2").arg(lanPath, e.text()));
        }
    }
    return failure;
}

SettingsLoader::Pass SettingsLoader::readPass()
{
    ++passes_;
    unreadable_.clear();
    const std::optional<SettingsError> companionFailure = readCompanionFiles();
    TerminalSettings& t = target_.terminal;
    const QString einstPath = terminalSettingsPath();
    std::optional<SettingsError> einstFailure;
    const std::optional<QByteArray> einstBytes = readFile(einstPath, einstFailure);
    if (einstFailure)
        throw *einstFailure;
    int item = 0; // the item being read, for the failure's text
    try {
        TaggedValueReader r(*einstBytes);
        auto read = [&](int number) {
            item = number;
            return r.readVariant();
        };
        auto readArray = [&](int number, auto& values) {
            item = number;
            r.readVariants(values);
        };

        readArray(1, t.lastTransferPaths);
        readArray(2, t.lastProgramPaths);
        t.remoteFontName = read(3);
        t.remoteFontSize = read(4);
        t.commSettings = read(5);
        t.commPort = read(6);
        t.commHandshaking = read(7);
        t.commEcho = read(8);
        t.callerName = read(9);
        t.modemInit = read(10);
        t.firstVisibleEntry = read(11);
        t.settingsVersion1 = read(12);

        // Each step tests its version before the items it introduced are read, so an older file is read only as far
        // as its own layout goes; the items after that keep their values in memory and are saved as they are.
        if (t.settingsVersion1.isBelow(1)) {
            // No new pass: the next step's test holds as well.
            t.settingsVersion1 = integer(1);
            save();
        }
        if (t.settingsVersion1.isBelow(3)) {
            t.settingsVersion1 = integer(3);
            t.phoneBookPath = Variant::fromText(defaultProgramFilePath(folder_, QStringLiteral("telefon.par")));
            save();
            return Pass::StartOver;
        }
        t.phoneBookPath = read(13);

        if (t.settingsVersion1.isBelow(4)) {
            t.settingsVersion1 = integer(4);
            for (int i = 0; i < 12; ++i) {
                t.fkeyTexts[i + 1] = text(kDefaultFkeyTexts[i]);
                t.ctrlFkeyTexts[i + 1] = text("");
            }
            save();
            return Pass::StartOver;
        }
        readArray(14, t.fkeyTexts);
        readArray(15, t.ctrlFkeyTexts);
        t.settingsVersion2 = read(16);

        if (t.settingsVersion2.isBelow(10)) {
            t.settingsVersion2 = integer(10);
            t.selectedRow = -1;
            save();
            return Pass::StartOver;
        }
        item = 17;
        t.selectedRow = r.readInt16();

        if (t.settingsVersion2.isBelow(11)) {
            t.settingsVersion2 = integer(11);
            t.terminalFontName = text("Courier");
            t.terminalFontSize = integer(12);
            save();
            return Pass::StartOver;
        }
        t.terminalFontName = read(18);
        t.terminalFontSize = read(19);

        if (t.settingsVersion2.isBelow(12)) {
            t.settingsVersion2 = integer(12);
            t.colourScheme = integer(0);
            save();
            return Pass::StartOver;
        }
        t.colourScheme = read(20);
        if (hooks_.colourRemoteDisplay)
            hooks_.colourRemoteDisplay(remoteDisplayColours(t.colourScheme));

        if (t.settingsVersion2.isBelow(13)) {
            t.settingsVersion2 = integer(13);
            t.charSpacing = Variant::fromDouble(0.87);
            save();
            return Pass::StartOver;
        }
        // The clamps change only the values in memory; the file keeps what it has until the next save.
        t.charSpacing = read(21);
        if (t.charSpacing.isAbove(1.25))
            t.charSpacing = Variant::fromDouble(1.25);
        else if (t.charSpacing.isBelow(0.75))
            t.charSpacing = Variant::fromDouble(0.75);

        if (t.settingsVersion2.isBelow(14)) {
            t.settingsVersion2 = integer(14);
            t.inverseCorrection = integer(0);
            save();
            return Pass::StartOver;
        }
        t.inverseCorrection = read(22);
        if (t.inverseCorrection.isAbove(5))
            t.inverseCorrection = integer(5);
        else if (t.inverseCorrection.isBelow(-5))
            t.inverseCorrection = integer(-5);

        if (t.settingsVersion2.isBelow(15)) {
            t.settingsVersion2 = integer(15);
            t.snapshotFilePath = Variant::fromText(defaultProgramFilePath(folder_, QStringLiteral("dispauf.par")));
            save();
            return Pass::StartOver;
        }
        t.snapshotFilePath = read(23);

        if (t.settingsVersion2.isBelow(16)) {
            t.settingsVersion2 = integer(16);
            t.remoteAutoStart = integer(1);
            save();
            return Pass::StartOver;
        }
        t.remoteAutoStart = read(24);
        if (hooks_.setRemoteAutoStartChecked)
            hooks_.setRemoteAutoStartChecked(t.remoteAutoStart.isAbove(0));

        if (t.settingsVersion2.isBelow(17)) {
            t.settingsVersion2 = integer(17);
            t.usePrefix = integer(0);
            t.dialPrefix = text("01019");
            save();
            return Pass::StartOver;
        }
        t.usePrefix = read(25);
        t.dialPrefix = read(26);

        if (t.settingsVersion2.isBelow(18)) {
            t.settingsVersion2 = integer(18);
            t.purposeFolders.fill(text("c:\\"));
            save();
            return Pass::StartOver;
        }
        readArray(27, t.purposeFolders);

        if (t.settingsVersion2.isBelow(20)) {
            t.settingsVersion2 = integer(20);
            t.restartCounter = integer(0);
            t.ctrlFkeyTexts[6] = text("<01>EDINFO");
            save();
            return Pass::StartOver;
        }
        t.restartCounter = read(28);
    } catch (const TaggedValueError& e) {
        unreadable_.append({einstPath, *einstBytes});
        throw SettingsError(settingFailureText(e.text(), QString::fromLatin1(kItemNames[item]), einstPath));
    }

    // Where the two other files are read in the order of the start-up.
    if (companionFailure)
        throw *companionFailure;

    NetworkSettings& n = target_.network;
    if (n.defaultTcpPort.isBelow(1)) {
        n.defaultTcpPort = text("23");
        save();
    }
    return Pass::Completed;
}

bool SettingsLoader::recover()
{
    if (recoveryUsed_)
        return false;
    recoveryUsed_ = true;
    applyRecoveryDefaults(target_.terminal, folder_);
    // The save keeps a file that could not be read whole beside it before it replaces it.
    save();
    return true;
}

QString SettingsLoader::terminalSettingsPath() const
{
    return programFilePath(folder_, QString::fromLatin1(kTerminalSettingsFile));
}

QString settingFailureText(const QString& error, const QString& item, const QString& file)
{
    if (item.isEmpty())
        return QStringLiteral("%1\nDatei: %2").arg(error, file);
    return QStringLiteral("%1\nEinstellung: %2\nDatei: %3").arg(error, item, file);
}

void applyRecoveryDefaults(TerminalSettings& s, const QString& folder)
{
    s.lastTransferPaths.fill(text("c:\\"));
    s.lastProgramPaths.fill(text("c:\\"));
    s.remoteFontName = text("Courier New");
    s.remoteFontSize = integer(14);
    s.commSettings = text("19200,n,8,1");
    s.commPort = text("1");
    s.commHandshaking = text("1");
    s.commEcho = Variant::fromBoolean(false);
    s.callerName = text("Benutzer");
    s.modemInit = text("e1");
    s.firstVisibleEntry = integer(0);
    s.phoneBookPath = Variant::fromText(defaultProgramFilePath(folder, QStringLiteral("telefon.par")));
}

void checkRestartCounter(TerminalSettings& s)
{
    Variant& counter = s.restartCounter;
    std::optional<double> value = counter.number();
    // A text counts only when it reads as a whole number (the menu stores whatever the user typed).
    if (value && counter.isString() && std::trunc(*value) != *value)
        value.reset();
    if (!value || !(*value > -1 && *value < 30001)) {
        counter = integer(10);
        value = 10;
    }
    if (*value < 30000) {
        const double next = *value + 1;
        counter = std::trunc(next) == next ? integer(int(next)) : Variant::fromDouble(next);
    }
}

} // namespace kovar
