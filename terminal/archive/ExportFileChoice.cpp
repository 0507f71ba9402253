/*
 * Asks for the output file of an export. Each round shows an open dialog in the folder of the last
 * chosen file and tests the chosen path with stat. A missing path is returned at once. An existing
 * one is returned only after a Yes to the replace question. A failed test shows its reason and
 * ends with nothing.
 */
#include "archive/ExportFileChoice.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>

namespace kovar {

namespace {

enum class Existence { Missing, Exists, Unknown };

// A successful stat means the file exists; ENOENT or ENOTDIR mean it is missing; any other errno
// is an unknown state whose system text goes to reason.
Existence existence(const QString& path, QString* reason)
{
    struct stat st {};
    errno = 0;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return Existence::Exists;
    if (errno == ENOENT || errno == ENOTDIR)
        return Existence::Missing;
    *reason = qt_error_string(errno);
    return Existence::Unknown;
}

} // namespace

void showExportFailure(const QString& reason)
{
    platform::msgBox(reason, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

std::optional<QString> chooseExportFile(QString& lastFileName, const std::function<bool()>& gone)
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.title = QStringLiteral("Ausgabedatei anlegen");
    request.filter = QStringLiteral("Ausgabedateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*");
    for (;;) {
        // Taken anew each round, because lastFileName becomes every chosen name, even one that is
        // then declined.
        request.initDir = platform::folderOfPath(lastFileName);
        const std::optional<QString> chosen = platform::Dialogs::instance().fileDialog(request);
        // gone() is asked first so that nothing more is done for a window closed during the
        // dialog; an empty answer counts as a cancel.
        if (gone() || !chosen || chosen->isEmpty())
            return std::nullopt;
        lastFileName = *chosen;
        const QString path = platform::hostPath(*chosen);
        QString reason;
        switch (existence(path, &reason)) {
        case Existence::Missing:
            return path;
        case Existence::Unknown:
            showExportFailure(reason);
            return std::nullopt;
        case Existence::Exists:
            break;
        }
        const platform::MsgResult answer =
            platform::msgBox(QStringLiteral("Bestehende Datei ersetzen - %1?").arg(*chosen),
                             platform::MsgButtons::YesNoCancel, platform::MsgIcon::Question, {}, 0);
        // Only Yes returns the path; No and Cancel fall through and the loop shows the dialog
        // again.
        if (gone())
            return std::nullopt;
        if (answer == platform::MsgResult::Yes)
            return path;
    }
}

} // namespace kovar
