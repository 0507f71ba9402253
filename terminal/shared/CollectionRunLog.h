#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// The run log of the automatic quarter-hour collection: one text file per run, named by the minute the run is armed,
// into which the scheduler, the keyword scanner and the evaluation window write the run's progress. Runs armed in the
// same minute share the file, each run's entries behind the one before it. Every entry is plain
// text, one byte per character; its lines end with CR LF. Entries are appended (open, write, close) only while
// `autoCollectLogOn` is set, at the stored path `autoCollectLogPath` (opened through hostPath()).
//
// When the file cannot be written, the run goes on without it: the log is switched off and the terminal window gets
// one line "Logdatei kann nicht geschrieben werden: <path> (<reason>)".
namespace kovar::CollectionRunLog {

// The folder of the run logs, as stored.
inline const QString kFolder = QStringLiteral("s:\\Eigene Dateien\\kovar\\Viertelstundendaten\\log");

// Appends `bytes` at the end of the file, only while `autoCollectLogOn`. False when nothing was written.
bool append(const QByteArray& bytes);
// Begins the run log at `storedPath` with its creation entry for `stamp`: a new file, or behind the end of a file of
// that name (a run armed earlier in the same minute), so that no run's log is lost. False when it could not be
// written (the failure has been reported).
bool create(const QString& storedPath, const QByteArray& stamp);

// Where a failure to write the log is reported: the terminal window. Left empty, nothing is shown.
void setFailureReporter(std::function<void(const QString& line)> reporter);

// The moment of a run as its log names it: yyMMdd_hhmm (the year counted from 2000).
QByteArray stamp(const QDateTime& moment);
// The stored path of the log of a run armed at `moment`: the folder, "\log", the stamp, ".txt".
QString pathFor(const QDateTime& moment);

// The time of a log line: "hh:mm:ss" of the clock.
QByteArray time();
// The usual entry: the time, the text, CR LF, then an empty line pair (CR LF CR LF).
QByteArray entry(const QByteArray& text);
// A line of the collection in the terminal window: CR, the time, the text, CR.
QByteArray terminalLine(const QByteArray& text);

// The entries of a run, in the order in which a run writes them.
QByteArray creation(const QByteArray& stamp);
QByteArray resume(const QByteArray& stamp, int walkIndex);
QByteArray runStart();
QByteArray entryChosen(const QByteArray& name);
QByteArray archiveMissing();
QByteArray dial();
QByteArray connectLine();
QByteArray noConnect();
QByteArray downloadStart();
QByteArray downloadDone(qint64 newRecords, const QByteArray& fileNumber);
QByteArray downloadTimeout(const QByteArray& fileNumber);
QByteArray runEnd();

} // namespace kovar::CollectionRunLog
