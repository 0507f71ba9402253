/*
 * Formats each byte as its decimal code, followed by a blank and its Cp1252 character when the
 * code is above 31, then CR LF. Each dump is inserted with a single setSelText call.
 */
#include "link/TestWindow.h"

#include "platform/Text.h"

namespace kovar::TestWindow {

namespace {

void appendLine(QString& out, char byte)
{
    // Read unsigned so that bytes above 127 show as 128..255, not as negative codes.
    const int code = static_cast<unsigned char>(byte);
    out.append(QString::number(code));
    if (code > 31) {
        out.append(QLatin1Char(' '));
        out.append(platform::fromCp1252(byte));
    }
    out.append(QLatin1String("\r\n"));
}

} // namespace

void dumpSent(TextBoxModel& txttest10, const QByteArray& text, bool secret)
{
    const QLatin1String prefix("        out: ");
    QString out;
    for (char byte : text) {
        out.append(prefix);
        if (secret)
            out.append(QLatin1String("*\r\n"));
        else
            appendLine(out, byte);
    }
    // An empty text inserts nothing and leaves the selection as it was.
    if (!out.isEmpty())
        txttest10.setSelText(out);
}

void dumpReceived(TextBoxModel& txttest10, const QByteArray& chunk)
{
    QString out;
    for (char byte : chunk)
        appendLine(out, byte);
    if (!out.isEmpty())
        txttest10.setSelText(out);
}

} // namespace kovar::TestWindow
