#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QTextDocument;

// A protocol file as editable text and back. The file is bytes of code page 1252 whose lines may end in CR LF, a lone
// CR or a lone LF (controller output is recorded as it came). A text document knows only paragraphs, so each
// paragraph remembers the line end that followed it in the file (its block's user state), and the text goes back
// byte for byte as long as it is unchanged. A line the user adds ends like most lines of the file.
namespace kovar::ProtocolText {

enum LineEnd : int { NoEnd = 0, CrLf = 1, Cr = 2, Lf = 3 };

// Replaces the document's text with the file's bytes.
void load(QTextDocument& document, const QByteArray& bytes);
// The document's text as the file's bytes.
QByteArray save(const QTextDocument& document);

// Where a stop of the program keeps the editor's unsaved text (the `bytes` a save would write): in a file of its own
// beside the protocol file `protocolFile` (a path of this machine), which stays as it was last saved. The file is
// "<protocol file>.ungespeichert", or "<protocol file>.ungespeichert-2", "-3" ... where that name is taken, so that the
// text an earlier stop kept is never replaced; it is written whole or not at all. Returns its path, or nothing with
// `error` set to the reason.
std::optional<QString> keepUnsaved(const QString& protocolFile, const QByteArray& bytes, QString* error);

} // namespace kovar::ProtocolText
