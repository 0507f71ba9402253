#pragma once

#include <QString>

namespace platform {

// The stored programs keep Windows paths ("c:\Daten\...", "s:\Eigene Dateien\..."). Stored values stay as they are;
// hostPath maps one to this machine when it is opened: a drive path x:\a\b becomes <drives>/x/a/b (drives folder
// KOVAR_DRIVES, default ~/.kovar/drives), and a relative path a\b becomes <program folder>/a/b; in both, '\' and '/'
// both separate, "." and ".." never lead above the drive or the program folder, and existing components are found
// without regard to case. An absolute path of this machine (a name chosen in a file dialog) keeps its place and its
// case; only '\' is read as '/' there too. Every file a stored path or a dialog names is opened through this call.
QString hostPath(const QString& storedPath);

// The folder with the program's own files, always absolute: KOVAR_HOME when set (a relative one taken from the working
// folder of the start); else the executable's folder when writable; else ~/.kovar (created when missing).
QString programFolder();

// The drives folder that drive paths map to.
QString drivesFolder();

// For a program path: the path itself when it exists, else without a trailing ".exe" when that exists, else empty.
QString programPath(const QString& storedPath);

// The folder part of a stored path, cut at the last '\' or '/', without it.
QString folderOfPath(const QString& storedPath);
// The file name part of a stored path.
QString fileNameOfPath(const QString& storedPath);

} // namespace platform
