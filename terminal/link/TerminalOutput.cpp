/*
 * Edits each shown chunk in two passes and puts it at the end of `txtterm`. The first pass applies
 * backspaces within the chunk; the second drops LF and gives every CR an LF and the time stamp.
 * ShowTerminalText trims the window first, places the insertion point at its end and, after
 * inserting, moves it to the new end.
 */
#include "link/TerminalOutput.h"

#include "link/TerminalLog.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace kovar {

namespace {
constexpr char BS = 8;
constexpr char LF = 10;
constexpr char CR = 13;
} // namespace

TerminalOutput::TerminalOutput(LinkFields& fields, TextBoxModel& txtterm, TerminalLog& log)
    : fields_(fields)
    , txtterm_(txtterm)
    , log_(log)
{
}

TerminalOutput::Edited TerminalOutput::edit(const QByteArray& text, const QByteArray& stamp)
{
    // A backspace takes back the character in front of it in the chunk; one with nothing in front of it (also after
    // earlier backspaces took everything back) selects the window's last character instead.
    QByteArray kept;
    kept.reserve(text.size());
    bool selectLast = false;
    // Example: "ab" BS BS "c" keeps "c"; BS "x" keeps "x" and sets selectLast, so "x" replaces the
    // window's last character.
    for (char c : text) {
        if (c == BS) {
            if (kept.isEmpty())
                selectLast = true;
            else
                kept.chop(1);
        } else {
            kept.append(c);
        }
    }

    Edited out;
    out.selectLast = selectLast;
    out.text.reserve(kept.size() + kept.size() / 8);
    // Received LF is dropped before an LF is added behind each CR, so a CR LF from the controller
    // becomes exactly one CR LF plus stamp.
    for (char c : kept) {
        if (c == LF)
            continue;
        out.text.append(c);
        if (c == CR) {
            out.text.append(LF);
            out.text.append(stamp);
        }
    }
    return out;
}

void TerminalOutput::ShowTerminalText(QByteArray text, LinkLine line)
{
    int length = txtterm_.length();
    if (length > TrimAbove) {
        // Removing 49999 characters makes character 50000 the first; removeHead shifts the
        // selection, and the next line sets it again anyway.
        txtterm_.removeHead(TrimKeepFrom - 1);
        length = txtterm_.length();
    }
    txtterm_.setSelStart(length);

    QByteArray stamp;
    if (fields_.timeStamps)
        stamp = platform::Clock::now().time().toString(QStringLiteral("HH:mm:ss")).toLatin1();
    const Edited edited = edit(text, stamp);
    if (edited.selectLast && length > 0) {
        txtterm_.setSelStart(length - 1);
        txtterm_.setSelLength(1);
    }

    if (fields_.lines.on(line).outputOn())
        txtterm_.setSelText(platform::fromCp1252(edited.text));

    // The LOG gets the edited text even while the line's output switch keeps it out of the window.
    if (fields_.timeStamps && log_.isOpen())
        log_.write(edited.text);

    txtterm_.setSelStart(txtterm_.length());
}

} // namespace kovar
