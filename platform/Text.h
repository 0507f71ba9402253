#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Code page 1252, through our own table so that it does not depend on the system's codecs. Wire data and file
// contents stay bytes; conversion happens only for display and dialogs.
QString fromCp1252(const QByteArray& bytes);
QChar fromCp1252(char byte);
// Characters outside code page 1252 become '?'.
QByteArray toCp1252(const QString& text);
// True when every character of `text` has a code in code page 1252 (it survives toCp1252 unchanged).
bool isCp1252(const QString& text);

// The controller's umlaut codes (its DOS character set) to their code-page-1252 codes, in place; the length stays,
// and applying it twice changes nothing more.
void convertUmlauts(QByteArray& bytes);

} // namespace platform
