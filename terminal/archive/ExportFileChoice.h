#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kovar {

// The output file of the view and project exports: the file dialog "Ausgabedatei anlegen" (an open dialog, filter
// "Ausgabedateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*", no proposed name, no overwrite prompt, no extension added)
// in the folder of `lastFileName`, the window dialog's last file, which then becomes the chosen one. The name is taken
// literally ("*.txt" is one file). For an existing file the question "Bestehende Datei ersetzen - <name>?" (Yes, No,
// Cancel; Yes the default): Yes takes the file, No and Cancel show the dialog again. Nothing is deleted here: the
// export replaces the file whole when it has written it.
//
// Returns the path to write (on this machine), or nothing: the dialog was cancelled, `gone` became true during a
// dialog, or the existence test failed (its reason was shown).
std::optional<QString> chooseExportFile(QString& lastFileName, const std::function<bool()>& gone);

// The system's reason in the exports' failure box (exclamation icon, OK).
void showExportFailure(const QString& reason);

} // namespace kovar
