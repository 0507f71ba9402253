// One phase of the archive benchmark in a process of its own, so that its peak resident memory (VmHWM) is that phase's
// alone: `kovar_archive_phase load <file>` reads an archive, `save <file>` builds a new 150-channel archive and saves
// it, `idle` does nothing (the process's own baseline). Prints the peak in kB; exit status 0 when the phase succeeded.
#include "archive/ArchiveFile.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    bool ok = mode == QStringLiteral("idle");
    if (mode == QStringLiteral("load")) {
        kovar::OpenArchive archive;
        kovar::ArchiveWindowState window{args.value(2), false, 0, 0, 0};
        ok = kovar::ReadArchive(archive, window).ok();
    } else if (mode == QStringLiteral("save")) {
        kovar::OpenArchive archive;
        archive.buildNew(150, 2020, QDate(2024, 1, 1));
        const kovar::ArchiveWindowState window{args.value(2), true, 1, 1, 2024};
        ok = kovar::SaveArchive(archive, window) == kovar::ArchiveSaveOutcome::Saved;
    }
    std::printf("%ld\n", peakResidentKb());
    return ok ? 0 : 1;
}
