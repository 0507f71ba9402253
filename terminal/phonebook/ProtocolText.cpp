/*
 * Converts protocol-file bytes to an editable document and back, keeping each line's own ending.
 * load stores the end that followed each line in its block's user state. save writes that end
 * again, and uses the file's most common end for blocks that have none. keepUnsaved writes editor
 * text under the first free side-file name.
 */
#include "phonebook/ProtocolText.h"

#include "shared/AtomicFile.h"

#include "platform/Text.h"

#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>

#include <array>
#include <vector>

namespace kovar::ProtocolText {

void load(QTextDocument& document, const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    std::vector<LineEnd> ends;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char b = bytes[i];
        if (b == '\r') {
            // A CR followed by LF is one end, and the LF is skipped: "a\rb\r\nc" gives blocks a, b
            // and c with Cr, CrLf and NoEnd.
            const bool pair = i + 1 < n && bytes[i + 1] == '\n';
            ends.push_back(pair ? CrLf : Cr);
            i += pair ? 1 : 0;
            text += u'\n';
        } else if (b == '\n') {
            ends.push_back(Lf);
            text += u'\n';
        } else {
            text += platform::fromCp1252(b);
        }
    }
    document.setPlainText(text);
    std::size_t line = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++line)
        block.setUserState(line < ends.size() ? ends[line] : NoEnd);
}

QByteArray save(const QTextDocument& document)
{
    // The file's most common line end, for lines that have none of their own; CR LF when the file has no line yet.
    std::array<int, 4> seen{};
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int state = block.userState();
        // Blocks the user added carry the default state -1 and are not counted.
        if (state >= CrLf && state <= Lf)
            ++seen[std::size_t(state)];
    }
    LineEnd common = CrLf;
    // Ties keep the earlier end: equal counts of CrLf and Lf give CrLf.
    for (LineEnd end : {Cr, Lf})
        if (seen[std::size_t(end)] > seen[std::size_t(common)])
            common = end;

    QByteArray bytes;
    bytes.reserve(document.characterCount() + document.blockCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        bytes += platform::toCp1252(block.text());
        // The last block writes no end: "a\r\n" loads as "a" (CrLf) plus an empty block, and saves
        // back as "a\r\n".
        if (!block.next().isValid())
            break;
        const int state = block.userState();
        switch (state >= CrLf && state <= Lf ? LineEnd(state) : common) {
        case Cr: bytes += '\r'; break;
        case Lf: bytes += '\n'; break;
        default: bytes += "\r\n"; break;
        }
    }
    return bytes;
}

std::optional<QString> keepUnsaved(const QString& protocolFile, const QByteArray& bytes, QString* error)
{
    const QString base = protocolFile + QStringLiteral(".ungespeichert");
    for (int n = 1; n <= 999; ++n) {
        // The first free name wins: with ".ungespeichert" and "-2" taken, "-3" is written. After
        // 999 taken names, the error below is reported.
        const QString path = n == 1 ? base : base + u'-' + QString::number(n);
        if (QFileInfo::exists(path))
            continue;
        if (!replaceFileAtomically(path, bytes, error))
            return std::nullopt;
        return path;
    }
    if (error)
        *error = QStringLiteral("kein freier Name neben der Protokolldatei");
    return std::nullopt;
}

} // namespace kovar::ProtocolText
