/*
 * Describes the Orvik Marlow panel as one full-width column. It mirrors the Orvik panel but works
 * on flash bank 1, and it replaces the second text block and the binary copy with a raw TYB copy
 * to ed.test.
 */
#include "maintenance/frmorvik2.h"

using namespace kovar::maintenance;
using kovar::transfer::MemberId;
using kovar::transfer::RawMemberId;

namespace {

PanelDesign buildDesign()
{
    PanelDesign d;
    d.name = QStringLiteral("frmorvik2");
    d.caption = QStringLiteral("Entwickl. Orvik Marlow Modulst.");
    // The panel stands at screen width / 1.5, screen height / 8.
    d.k = 1.5;
    d.clientTwips = QSize(4680, 7770);
    d.background = QColor(255, 128, 255);
    // Sizeable frame, unlike the Orvik panel's fixed dialog, and still placed again at each
    // activation.
    d.fixedDialog = false;
    d.placeOnActivate = true;
    PanelGroup column;
    // Command1 and Command2 send the Orvik2LoadFixed stream with arguments 1 and 2. Command12 and
    // Command10 are raw streams with argument 0 that leave the panel shown, while the other
    // transfers hide it. Command5 asks before erasing the flash from block 1 over 8 blocks.
    column.rows = {
        {button("Commandreset", "RESET -- STOP", act::reset("SYSTEM_RESET", 50))},
        {button("Command1", "c:\\pearl\\uebertr.psr  laden", act::stream(RawMemberId::Orvik2LoadFixed, 1, true))},
        {button("Command2", "c:\\pearl\\flload.psr  laden", act::stream(RawMemberId::Orvik2LoadFixed, 2, true))},
        {button("Command3", "Datei *.*  Modemübertr. B2. > ed.test", act::block(MemberId::Orvik2Text, 1, true))},
        {button("Command4", "FLLOAD -L BANK 1 OFFS 0 ED.test",
                act::sequence(commandSequence({}, "FLLOAD -L BANK 1 OFFS 0 ED.test")))},
        {button("Command5", "CLEARFLASH AD 1 SZ 8",
                act::sequence(commandSequence("Soll Flash komplett gelöscht werden", "CLEARFLASH AD 1 SZ 8")))},
        {button("Command6", "FLLOAD BANK 1 OFFS 0 ED.test",
                act::sequence(commandSequence("Soll Flash ab Block 1 neu gebrannt werden",
                                              "FLLOAD BANK 1 OFFS 0 ED.test")))},
        {button("Command12", "FLLOAD BANK 1 OFFS 0 /TYB/", act::stream(RawMemberId::Orvik2Bank1, 0, false))},
        {button("Command7", "Datei *.psr laden", act::stream(RawMemberId::Orvik2LoadProgram, 3, true))},
        {button("Command8", "Baud auf 38400", act::sequence(orvikBaudSequence("38400")))},
        {button("Command9", "Baud auf 19200", act::sequence(orvikBaudSequence("19200")))},
        {button("Command10", "Datei *.*  senden  TYB. > ed.test", act::stream(RawMemberId::Orvik2Copy, 0, false))},
        {button("Command11", "Text auf LC-Display Schreiben", act::lcd(1))},
        {button("cmdexit", "Abbruch", act::close())},
    };
    d.groups = {column};
    return d;
}

} // namespace

const PanelDesign& frmorvik2::panelDesign()
{
    // Built on the first call only; every later panel reuses the same design.
    static const PanelDesign design = buildDesign();
    return design;
}

frmorvik2::frmorvik2() : MaintenancePanel(panelDesign()) {}
