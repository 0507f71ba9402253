/*
 * Describes the Orvik panel as one full-width column of buttons. buildDesign fills it once into a
 * static, and the constructor hands that static to MaintenancePanel.
 */
#include "maintenance/frmorvik.h"

using namespace kovar::maintenance;
using kovar::transfer::MemberId;
using kovar::transfer::RawMemberId;

namespace {

PanelDesign buildDesign()
{
    PanelDesign d;
    d.name = QStringLiteral("frmorvik");
    d.caption = QStringLiteral("Entwicklung Orvik");
    // The panel stands at screen width / 1.4, screen height / 8.
    d.k = 1.4;
    d.clientTwips = QSize(3795, 8775);
    d.background = QColor(255, 192, 128);
    d.fixedDialog = true;
    // A fixed dialog frame, placed again at every activation.
    d.placeOnActivate = true;
    PanelGroup column;
    // One button per row. Command1 and Command2 share the OrvikLoadFixed stream and differ only in
    // argument 1 and 2, and Command3 and Command33 do the same with the OrvikText block. Every
    // transfer hides the panel while it runs except Command12, whose bank-3 stream leaves it in
    // place. Command5 and Command6 ask their question before sending, while Command4 passes an
    // empty question.
    column.rows = {
        {button("Commandreset", "RESET -- STOP", act::reset("SYSTEM_RESET", 50))},
        {button("Command1", "c:\\pearl\\uebertr.psr  laden", act::stream(RawMemberId::OrvikLoadFixed, 1, true))},
        {button("Command2", "c:\\pearl\\flload.psr  laden", act::stream(RawMemberId::OrvikLoadFixed, 2, true))},
        {button("Command3", "Datei *.*  Modemübertr. B2. > ed.test", act::block(MemberId::OrvikText, 1, true))},
        {button("Command33", "Datei *.*  Modemübertr. B1. > ed.test", act::block(MemberId::OrvikText, 2, true))},
        {button("Command4", "FLLOAD -L BANK 3 OFFS 0 ED.test",
                act::sequence(commandSequence({}, "FLLOAD -L BANK 3 OFFS 0 ED.test")))},
        {button("Command5", "CLEARFLASH AD 3 SZ 6",
                act::sequence(commandSequence("Sollen Flash Block 3 - 8 gelöscht werden", "CLEARFLASH AD 3 SZ 6")))},
        {button("Command6", "FLLOAD BANK 3 OFFS 0 ED.test",
                act::sequence(commandSequence("Soll Flash ab Block 3 neu gebrannt werden",
                                              "FLLOAD BANK 3 OFFS 0 ED.test")))},
        {button("Command12", "FLLOAD BANK 3 OFFS 0 /TYB/", act::stream(RawMemberId::OrvikBank3, 0, false))},
        {button("Command7", "Datei *.psr laden", act::stream(RawMemberId::OrvikLoadProgram, 3, true))},
        {button("Command8", "Baud auf 38400", act::sequence(orvikBaudSequence("38400")))},
        {button("Command9", "Baud auf 19200", act::sequence(orvikBaudSequence("19200")))},
        {button("Command11", "Text auf LC-Display Schreiben", act::lcd(1))},
        {button("Command13", "binäre Datei > R8.test kopieren", act::block(MemberId::OrvikBinary, 2, true))},
        {button("cmdexit", "Abbruch", act::close())},
    };
    d.groups = {column};
    return d;
}

} // namespace

const PanelDesign& frmorvik::panelDesign()
{
    // Built on the first call only; every later panel reuses the same design.
    static const PanelDesign design = buildDesign();
    return design;
}

frmorvik::frmorvik() : MaintenancePanel(panelDesign()) {}
