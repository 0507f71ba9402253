#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>

namespace kovar {

// The keyboard as the controller sees it. A key press is a key code and a modifier state (the codes of the classic
// windowing system: F1 112, Left 37, ...; Shift 1, Ctrl 2, Alt 4 added), and, for a key that produces one, a
// character. What a key sends follows from these alone, whichever view is shown.
class KeyMap {
public:
    enum KeyCode : int16_t {
        Backspace = 8,
        Tab = 9,
        Return = 13,
        Shift = 16,
        Control = 17,
        Alt = 18,
        Escape = 27,
        Space = 32,
        PageUp = 33,
        PageDown = 34,
        End = 35,
        Home = 36,
        Left = 37,
        Up = 38,
        Right = 39,
        Down = 40,
        Insert = 45,
        Delete = 46,
        KeyA = 65,
        KeyV = 86,
        F1 = 112,
        F12 = 123,
    };
    enum Modifier : int16_t { ShiftMask = 1, CtrlMask = 2, AltMask = 4 };

    struct Press {
        int16_t keyCode = 0;
        int16_t shift = 0;
        // The character the key produces (code page 1252), if any.
        std::optional<char> character;
    };

    // A key press as the toolkit reports it. Characters: Enter CR, Tab, Esc and Backspace (with any modifier) their
    // codes; Ctrl+letter 1..26 whether or not the toolkit gave a text; any other text as its code-page-1252 byte
    // (AltGr characters, which some systems report with Ctrl+Alt, included). Alt+key (without Ctrl) produces none: it
    // belongs to the menus. Delete produces none (the toolkit's DEL text), nor does a text outside code page 1252.
    static Press fromQt(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);
    static int16_t keyCodeOf(int qtKey);
    static int16_t shiftOf(Qt::KeyboardModifiers modifiers);

    // What the key handler does with a key besides its character.
    struct KeyDown {
        // Codes to send, each in its own call.
        QList<QByteArray> sends;
        // Sent only while the link is up (the unshifted arrows); the other codes go to the send routine regardless.
        bool onlyWithLink = false;
        // F1..F12: the macro of this key (1..12), from the Ctrl texts when ctrlMacro.
        int macro = 0;
        bool ctrlMacro = false;
    };
    static KeyDown keyDown(int16_t keyCode, int16_t shift);

    // A function-key macro: "<01>" stands for Ctrl-A and a pause, "<13>" for a pause and CR. The payload is what
    // stands behind the first "<01>" (or the whole text) up to the first "<13>".
    struct Macro {
        bool ctrlA = false;
        QByteArray payload;
        bool cr = false;
    };
    static Macro splitMacro(const QByteArray& text);
};

} // namespace kovar
