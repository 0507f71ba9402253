// The key map's own rules: which character a key press produces, and how a function-key macro splits. What each key
// sends through the main window is shown by the window's key tests.
#include "link/KeyMap.h"

#include <gtest/gtest.h>

#include <optional>

using kovar::KeyMap;

namespace {

// One key press as Qt delivers it, and the byte it should produce, or none.
struct CharacterCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    std::optional<int> character;

    // Makes gtest print the case name instead of the struct's bytes.
    friend void PrintTo(const CharacterCase& c, std::ostream* os) { *os << c.name; }
};

class CharacterTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterTest, KeyPressProducesItsCharacterOrNone)
{
    const CharacterCase& c = GetParam();
    const KeyMap::Press p = KeyMap::fromQt(c.key, c.modifiers, c.text);
    if (c.character) {
        ASSERT_TRUE(p.character.has_value());
        // The comparison goes through unsigned char so that bytes of 0x80 and above, such as € at
        // 0x80 or ä at 0xe4, compare as positive ints.
        EXPECT_EQ(static_cast<unsigned char>(*p.character), *c.character);
    } else {
        // gtest builds this message only when the expectation fails, that is when a character is
        // present, so it shows the byte that was produced.
        EXPECT_FALSE(p.character.has_value()) << int(static_cast<unsigned char>(*p.character));
    }
}

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kAlt = Qt::AltModifier;
const Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

// Ctrl with a letter gives its control code (A is 1, and Z is 26 even with Shift). Alt alone gives
// nothing. Ctrl+Alt is taken as AltGr and gives its code page 1252 byte. Delete, Ctrl+Tab and
// control text without Ctrl give nothing, while Enter, Escape and Tab without text give 13, 27 and
// 9. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Keys, CharacterTest,
    ::testing::Values(
        CharacterCase{"Letter", Qt::Key_A, kNone, "a", 'a'},
        CharacterCase{"CtrlLetterWithoutText", Qt::Key_A, kCtrl, "", 1},
        CharacterCase{"CtrlShiftZ", Qt::Key_Z, kCtrl | Qt::ShiftModifier, "", 26},
        CharacterCase{"CtrlBracketGivesItsControlCode", Qt::Key_BracketLeft, kCtrl, "\x1b", 27},
        CharacterCase{"AltLetterBelongsToTheMenus", Qt::Key_X, kAlt, "x", std::nullopt},
        CharacterCase{"AltGrAsCtrlAltGivesItsCharacter", Qt::Key_E, kCtrlAlt, QStringLiteral("€"), 0x80},
        CharacterCase{"AltGrWithoutModifiers", Qt::Key_At, kNone, "@", '@'},
        CharacterCase{"Umlaut", Qt::Key_Adiaeresis, kNone, QStringLiteral("ä"), 0xe4},
        CharacterCase{"OutsideCodePage1252", Qt::Key_unknown, kNone, QStringLiteral("ł"), std::nullopt},
        CharacterCase{"DeleteIsNoCharacter", Qt::Key_Delete, kNone, "\x7f", std::nullopt},
        CharacterCase{"BackspaceWithAnyModifier", Qt::Key_Backspace, kCtrl, "\x7f", 8},
        CharacterCase{"EnterWithoutText", Qt::Key_Enter, kNone, "", 13},
        CharacterCase{"EscapeWithoutText", Qt::Key_Escape, kNone, "", 27},
        CharacterCase{"TabWithoutText", Qt::Key_Tab, kNone, "", 9},
        CharacterCase{"CtrlTabIsNoCharacter", Qt::Key_Tab, kCtrl, "\t", std::nullopt},
        CharacterCase{"ControlTextWithoutCtrl", Qt::Key_F1, kNone, "\x10", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A macro text and how it should split: whether "<01>" was found, the payload, and whether "<13>"
// was found.
struct MacroCase {
    const char* name;
    QByteArray text;
    bool ctrlA;
    QByteArray payload;
    bool cr;

    friend void PrintTo(const MacroCase& c, std::ostream* os) { *os << c.name; }
};

class MacroTest : public ::testing::TestWithParam<MacroCase> {};

TEST_P(MacroTest, SplitsAtTheFirstTokens)
{
    const MacroCase& c = GetParam();
    const KeyMap::Macro m = KeyMap::splitMacro(c.text);
    EXPECT_EQ(m.ctrlA, c.ctrlA);
    EXPECT_EQ(m.payload, c.payload);
    EXPECT_EQ(m.cr, c.cr);
}

// The payload is what lies between the first "<01>" and the first "<13>" after it, and the text
// outside both is dropped. Later tokens stay in the payload: "<01>a<01>b<13>c<13>" gives "a<01>b".
// A "<13>" before the "<01>" does not count, so "a<13>b<01>c" gives "c" with no CR. Without
// "<01>", the whole text is the payload.
INSTANTIATE_TEST_SUITE_P(
    Texts, MacroTest,
    ::testing::Values(MacroCase{"Framed", "<01>lu<13>", true, "lu", true},
                      MacroCase{"WithoutCr", "<01>EDINFO", true, "EDINFO", false},
                      MacroCase{"TextAroundTheTokensIsDropped", "x<01>ab<13>y", true, "ab", true},
                      MacroCase{"SecondTokensArePayload", "<01>a<01>b<13>c<13>", true, "a<01>b", true},
                      MacroCase{"CrBeforeCtrlA", "a<13>b<01>c", true, "c", false},
                      MacroCase{"Plain", "ab", false, "ab", false},
                      MacroCase{"Empty", "", false, "", false},
                      MacroCase{"OnlyTokens", "<01><13>", true, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
