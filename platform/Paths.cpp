#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace platform {

namespace {

QString homeKovar()
{
    return QDir::homePath() + QStringLiteral("/.kovar");
}

// The entry of `folder` named `name`: the exact name when it exists, else the first name equal to it without regard
// to case; empty when there is none.
QString findEntry(const QString& folder, const QString& name)
{
    if (name == u'.' || name == QStringLiteral("..") || QFileInfo::exists(folder + u'/' + name))
        return name;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

// Appends `components` to `base`, taking existing entries as they are spelled on disk; from the first component that
// does not exist on, the rest is kept as given.
QString resolve(QString base, const QStringList& components)
{
    bool resolving = true;
    for (const QString& component : components) {
        const QString folder = base.isEmpty() ? QStringLiteral(".") : base;
        QString name = component;
        if (resolving) {
            const QString found = findEntry(folder, component);
            if (found.isEmpty())
                resolving = false;
            else
                name = found;
        }
        if (!base.isEmpty() && !base.endsWith(u'/'))
            base += u'/';
        base += name;
    }
    return base;
}

// The components of a path below a root: as on a drive, "." is the folder itself and ".." goes up one folder, never
// above the root.
QStringList withinRoot(const QString& path)
{
    QStringList components;
    for (const QString& component : path.split(u'/', Qt::SkipEmptyParts)) {
        if (component == QStringLiteral("..")) {
            if (!components.isEmpty())
                components.removeLast();
        } else if (component != u'.') {
            components.append(component);
        }
    }
    return components;
}

} // namespace

QString drivesFolder()
{
    const QString configured = qEnvironmentVariable("KOVAR_DRIVES");
    return configured.isEmpty() ? homeKovar() + QStringLiteral("/drives") : QDir::cleanPath(configured);
}

QString hostPath(const QString& storedPath)
{
    if (storedPath.isEmpty())
        return {};
    QString path = storedPath;
    path.replace(u'\\', u'/');

    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]):/*(.*)$"));
    if (const auto m = drive.match(path); m.hasMatch()) {
        const QString drives = drivesFolder();
        QString letter = findEntry(drives, m.captured(1));
        if (letter.isEmpty())
            letter = m.captured(1).toLower();
        return resolve(drives + u'/' + letter, withinRoot(m.captured(2)));
    }
    // A path of this machine (a name chosen in a file dialog, a folder from the environment) is used as it is: its
    // case is its own, and a file whose name differs only in case is another file.
    if (path.startsWith(u'/'))
        return path;
    // A relative stored path belongs to the program folder, spelled there as the stored programs spell names.
    return resolve(programFolder(), withinRoot(path));
}

QString programFolder()
{
    const QString configured = qEnvironmentVariable("KOVAR_HOME");
    if (!configured.isEmpty()) {
        // A relative folder is taken from the working folder of the start; a later change of the working folder does
        // not move the program's files.
        static QString lastConfigured;
        static QString lastResolved;
        if (configured != lastConfigured) {
            lastConfigured = configured;
            lastResolved = QDir::cleanPath(QDir(configured).absolutePath());
        }
        return lastResolved;
    }
    const QString exeFolder = QCoreApplication::applicationDirPath();
    if (!exeFolder.isEmpty() && QFileInfo(exeFolder).isWritable())
        return exeFolder;
    const QString fallback = homeKovar();
    QDir().mkpath(fallback);
    return fallback;
}

QString programPath(const QString& storedPath)
{
    if (storedPath.isEmpty())
        return {};
    const QString direct = hostPath(storedPath);
    if (QFileInfo(direct).isFile())
        return direct;
    static const QString exe = QStringLiteral(".exe");
    if (storedPath.endsWith(exe, Qt::CaseInsensitive)) {
        const QString bare = hostPath(storedPath.chopped(exe.size()));
        if (QFileInfo(bare).isFile())
            return bare;
    }
    return {};
}

QString folderOfPath(const QString& storedPath)
{
    const qsizetype cut = std::max(storedPath.lastIndexOf(u'\\'), storedPath.lastIndexOf(u'/'));
    return cut < 0 ? QString() : storedPath.left(cut);
}

QString fileNameOfPath(const QString& storedPath)
{
    const qsizetype cut = std::max(storedPath.lastIndexOf(u'\\'), storedPath.lastIndexOf(u'/'));
    return storedPath.mid(cut + 1);
}

} // namespace platform
