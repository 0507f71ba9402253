/*
 * Translates the toolkit's key events into the controller's keyboard. keyCodeOf and shiftOf give
 * the classic key code and modifier bits, and fromQt adds the character a press produces. keyDown
 * turns a code and modifiers into bytes to send or a macro number, and splitMacro cuts a
 * function-key macro text into its Ctrl-A, payload and CR parts. No function keeps state: each
 * result follows from its arguments alone.
 */
#include "link/KeyMap.h"

#include "platform/Text.h"

namespace kovar {

namespace {
const QByteArray kEsc(1, '\x1b');
} // namespace

int16_t KeyMap::keyCodeOf(int qtKey)
{
    // The toolkit's letter and digit keys are contiguous, so an offset is enough: Qt::Key_C gives
    // 65 + 2 = 67.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return int16_t(KeyA + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return int16_t(48 + (qtKey - Qt::Key_0));
    // F1..F24 map to 112..135, but only 112..123 get a macro in keyDown.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return int16_t(F1 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace: return Backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Return;
    case Qt::Key_Shift: return Shift;
    case Qt::Key_Control: return Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return Alt;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return Escape;
    case Qt::Key_Space: return Space;
    case Qt::Key_PageUp: return PageUp;
    case Qt::Key_PageDown: return PageDown;
    case Qt::Key_End: return End;
    case Qt::Key_Home: return Home;
    case Qt::Key_Left: return Left;
    case Qt::Key_Up: return Up;
    case Qt::Key_Right: return Right;
    case Qt::Key_Down: return Down;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return Insert;
    case Qt::Key_Delete: return Delete;
    case Qt::Key_Meta: return 91;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    // Code 0 means a key the controller has no code for.
    default: return 0;
    }
}

int16_t KeyMap::shiftOf(Qt::KeyboardModifiers modifiers)
{
    // The bits add up: Shift+Ctrl gives 1 | 2 = 3.
    int16_t shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        shift |= CtrlMask;
    if (modifiers & Qt::AltModifier)
        shift |= AltMask;
    return shift;
}

KeyMap::Press KeyMap::fromQt(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    Press p;
    p.keyCode = keyCodeOf(qtKey);
    p.shift = shiftOf(modifiers);
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    // These keys get their character before the Alt check, so Alt+Return still produces CR.
    switch (qtKey) {
    case Qt::Key_Backspace:
        p.character = char(Backspace);
        return p;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        p.character = char(Return);
        return p;
    case Qt::Key_Escape:
        p.character = char(Escape);
        return p;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl+Tab or Alt+Tab produce no character, although the key code and shift are still
        // reported.
        if (!ctrl && !alt)
            p.character = char(Tab);
        return p;
    case Qt::Key_Delete:
        return p;
    default:
        break;
    }
    // Ctrl+Alt falls through on purpose, so that AltGr characters reported this way keep their
    // text.
    if (alt && !ctrl)
        return p;
    if (ctrl && !alt && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        // Ctrl+C gives 1 + 2 = 3, whatever text the toolkit supplied.
        p.character = char(1 + (qtKey - Qt::Key_A));
        return p;
    }
    // Only a single-character text that code page 1252 can hold becomes a character.
    if (text.size() != 1 || !platform::isCp1252(text))
        return p;
    const char c = platform::toCp1252(text).at(0);
    if (c == 0 || c == 127)
        return p;
    // A control code counts only with Ctrl (Ctrl+[ and the like); without it the toolkit's text of a key that has
    // no character of its own is not a character.
    if (static_cast<unsigned char>(c) < 32 && !ctrl)
        return p;
    p.character = c;
    return p;
}

KeyMap::KeyDown KeyMap::keyDown(int16_t keyCode, int16_t shift)
{
    KeyDown k;
    // Any modifier on an arrow sends nothing. Unshifted Right gives index 39 - 37 = 2, so byte 12
    // is sent.
    if (keyCode >= Left && keyCode <= Down) {
        if (shift == 0) {
            static const char arrows[] = {8, 11, 12, 10}; // Left, Up, Right, Down
            k.sends = {QByteArray(1, arrows[keyCode - Left])};
            k.onlyWithLink = true;
        }
        return k;
    }
    // F5 gives macro 5. Ctrl+Shift+F5 has shift 3, not CtrlMask, so it uses the plain texts.
    if (keyCode >= F1 && keyCode <= F12) {
        k.macro = keyCode - F1 + 1;
        k.ctrlMacro = shift == CtrlMask;
        return k;
    }
    // Apart from the arrows and function keys, only an unmodified key sends anything.
    if (shift != 0)
        return k;
    switch (keyCode) {
    // The ESC and the following byte go out as two separate sends.
    case PageDown: k.sends = {kEsc, "F"}; break;
    case Home: k.sends = {kEsc, "H"}; break;
    case Insert: k.sends = {kEsc, QByteArray(1, '\x0c')}; break;
    case Delete: k.sends = {kEsc, QByteArray(1, '\b')}; break;
    default: break;
    }
    return k;
}

KeyMap::Macro KeyMap::splitMacro(const QByteArray& text)
{
    Macro m;
    m.payload = text;
    // Everything up to and including the first "<01>" is dropped. For "AB<01>XY<13>Z" the payload
    // becomes "XY<13>Z".
    if (const qsizetype at = m.payload.indexOf("<01>"); at >= 0) {
        m.ctrlA = true;
        m.payload = m.payload.mid(at + 4);
    }
    // The search for "<13>" runs only on what is left after "<01>", so "XY<13>Z" becomes payload
    // "XY" with cr set. A "<13>" that stood before the "<01>" was dropped with that prefix and
    // sets nothing.
    if (const qsizetype at = m.payload.indexOf("<13>"); at >= 0) {
        m.cr = true;
        m.payload.truncate(at);
    }
    return m;
}

} // namespace kovar
