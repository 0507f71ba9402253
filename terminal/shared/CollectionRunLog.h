#pragma once

#include <QByteArray>

// The run log of the automatic quarter-hour collection: a text file named when a run is armed, into which the
// scheduler, the scanner and the archive window write the run's progress.
namespace kovar::CollectionRunLog {

// Appends `bytes` at the end of the file at the setting `autoCollectLogPath`, only while `autoCollectLogOn`. False
// when nothing was written.
bool append(const QByteArray& bytes);

// The time of a log line: "hh:mm:ss" of the clock.
QByteArray time();

// The usual entry: the time, the text, CR LF, then an empty line pair (CR LF CR LF).
QByteArray entry(const QByteArray& text);

// The line of a "CONNECT" seen during the collection.
QByteArray connectLine();

} // namespace kovar::CollectionRunLog
