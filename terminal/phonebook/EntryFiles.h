#pragma once

#include <QString>

// What the phone book derives from the files a record names, and how it looks at a file the user chose. Stored paths
// are opened through platform::hostPath.
namespace kovar::EntryFiles {

// A quarter-hour archive counts as present from this size on.
inline constexpr qint64 kArchiveMinimumBytes = 1000000;

// The record names a visualisation program: its path holds ".exe" (any case), or names an existing executable file
// (programs on this system have no ".exe").
bool namesVisualisation(const QString& storedPath);
// The record's quarter-hour archive exists with at least kArchiveMinimumBytes.
bool hasArchive(const QString& storedPath);

// What the system says about a chosen path.
struct Examined {
    enum Outcome { Exists, Missing, Refused };
    Outcome outcome = Missing;
    QString error; // Refused: the system's reason ("Permission denied", "File name too long")
};
// Exists when the system finds the path; Missing when it or a folder on the way does not exist; Refused when the
// system will not look (no access to a folder on the way, a name too long, a loop of links).
Examined examine(const QString& path);

} // namespace kovar::EntryFiles
