#pragma once

#include "link/LinkFields.h"
#include "link/TextBoxModel.h"

#include <QByteArray>
#include <QDateTime>

namespace kovar {

class TerminalLog;

// The last stage of the receive chain for text that is shown: backspaces, line ends and time stamps edited in, the
// result put into the terminal window `txtterm`, and, while time stamps are on, written to the LOG file.
class TerminalOutput {
public:
    TerminalOutput(LinkFields& fields, TextBoxModel& txtterm, TerminalLog& log);

    // `line`: the line the text came on; while its output switch is off the window does not get it.
    void ShowTerminalText(QByteArray text, LinkLine line);

    // What one chunk becomes: backspaces applied (`selectLast`: a backspace at the start takes back the window's last
    // character), received LF dropped, LF behind every CR, then the time when `stamp` is given.
    struct Edited {
        QByteArray text;
        bool selectLast = false;
    };
    static Edited edit(const QByteArray& text, const QByteArray& stamp);

    // Beyond this many characters the window loses every character in front of character TrimKeepFrom (counted
    // from 1) at the start of the next call; the window's model applies the same limit to every other text put into
    // it (the program's messages), so that the window never grows past it, whatever runs and for however long.
    static constexpr int TrimAbove = 550000;
    static constexpr int TrimKeepFrom = 50000;

private:
    LinkFields& fields_;
    TextBoxModel& txtterm_;
    TerminalLog& log_;
};

} // namespace kovar
