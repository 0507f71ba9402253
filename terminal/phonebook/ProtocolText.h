#pragma once

#include <QByteArray>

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

} // namespace kovar::ProtocolText
