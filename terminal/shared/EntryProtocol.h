#pragma once

#include <QByteArray>
#include <QString>

// A plant's protocol file: one text file per plant, CR LF between lines, written by many parts of the terminal. Every
// writer appends through appendFor() (ConnectionPlant.h), into the file of the plant its connection was made for, and
// takes its text from the entry functions here, so that all entries share one rule and one form.
namespace kovar::EntryProtocol {

// A protocol file takes entries when it exists and holds at least 4 bytes (`protocolFileValid` is derived from this).
bool isUsable(const QString& storedPath);

// Appends `bytes` at the current end of the protocol file at `storedPath` (through hostPath). Opens, writes and closes
// the file each time, so that every entry lands at the end the file has at that moment: behind whatever else was
// written meanwhile, and in the new file after the editor replaced the old one. A recorded protocol goes through here
// chunk by chunk as it arrives, then recordingEnd(), into the file it started in. False when nothing was written (the
// file could not be opened or written, with the system's reason in `error`); callers that need not report this
// ignore it.
bool appendAt(const QString& storedPath, const QByteArray& bytes, QString* error = nullptr);

// The first line of a protocol file chosen in the phone book: "neu angelegt am:  " and the clock's date
// ("dd.MM.yyyy"), CR LF.
QByteArray creationLine();
// Prepares the protocol file at `storedPath` (through hostPath) for entries, whatever `protocolFileValid` says: a
// missing file is created, an empty one gets the creation line, a file that holds bytes is left exactly as it is
// (never truncated). False with the system's reason in `error` when the file cannot be opened or written.
bool createFile(const QString& storedPath, QString* error = nullptr);

// The date and time of an entry: "dd.MM.yyyy hh:mm:ss" of the clock.
QByteArray now();

// The names by which the operator's two pool modems appear in connection attempts.
inline constexpr const char* kPoolModem1 = "Voltaris Modem1";
inline constexpr const char* kPoolModem2 = "Voltaris Modem2";

// Entry texts. Each starts with its line break and ends without one.
// A dial, by modem or through the pool modem: the prefix (empty when none is used) and the entry's number.
QByteArray dialEntry(const QByteArray& prefix, const QByteArray& number);
// A connection attempt: to a pool modem (kPoolModem1, kPoolModem2) or directly to the entry's host.
QByteArray attemptEntry(const QByteArray& target);
// The socket connected, or the scanner saw "CONNECT".
QByteArray connectEntry();
// Remote operation begins.
QByteArray remoteEntry();
// The modem was hung up.
QByteArray hangUpEntry();
// A display snapshot.
QByteArray snapshotEntry(const QByteArray& block);
// What follows a recorded protocol.
QByteArray recordingEnd();

} // namespace kovar::EntryProtocol
