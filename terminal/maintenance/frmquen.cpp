/*
 * Describes the Quenta development panel as data: groups of rows, each holding buttons and labels,
 * and each button bound to an action. The actions are flash erase and burn commands behind a
 * confirmation question, file transfers, baud changes, a reset and a close. buildDesign assembles
 * the whole design. panelDesign builds it once, on its first call, and hands out the same object
 * after that. The constructor passes that shared design to the MaintenancePanel base.
 */
#include "maintenance/frmquen.h"

using namespace kovar::maintenance;
using kovar::transfer::MemberId;
using kovar::transfer::RawMemberId;

namespace {

// The question and the command text are passed through unchanged to commandSequence. Command15 and
// Command19 pass an empty question.
PanelAction command(const QString& question, const QByteArray& text)
{
    return act::sequence(commandSequence(question, text));
}

PanelDesign buildDesign()
{
    PanelDesign d;
    d.name = QStringLiteral("frmquen");
    d.caption = QStringLiteral("Entwicklung Quenta");
    d.k = 1.7;
    d.clientTwips = QSize(5415, 9060);
    d.background = QColor(219, 228, 218);
    d.fixedDialog = false;
    d.placeOnActivate = true;

    // Command4 and Command8 share this question; only their burn source differs (/r0/test or
    // /ed/test).
    const QString burnProgram = QStringLiteral("Soll Flash ab Adr 900000 neu gebrannt werden");

    PanelGroup top;
    // Each inner braced list is one row of the group. This row holds the reset button and its
    // label.
    top.rows = {{button("Commandreset", "RESET -- STOP ",
                        act::reset("TERMINATE Watch -- PREVENT WATCHDOG", 125)),
                 label("Programm stoppen, Neustart verhindern")}};

    PanelGroup program;
    program.frame = PanelGroup::BlueFrame;
    // Command2 and Command23 send the same member, QuenText, with 2 and 3 as the block action's
    // number. Command1, in the left column, uses 1 for the same member.
    program.rows = {
        {button("Command2", "Datei *.*  Modemübertr. > r0.test (Prio 1)", act::block(MemberId::QuenText, 2, false))},
        {button("Command23", "Datei *.*  Modemübertr.  > FLASH Adr  A40000", act::block(MemberId::QuenText, 3, false),
                colour::peach)},
        {button("tyueber", "Datei *.*  TY-Übertr.  > FLASH Adr  A40000", act::block(MemberId::QuenTy, 1, false),
                colour::peach)},
        {button("Command3", "rtflash -S 16 -A 20 -D",
                command(QStringLiteral("Sollen Flash Sector 16 - 36 gelöscht werden"), "rtflash -S 16 -A 20 -D")),
         label("Programm löschen")},
        {button("Command4", "rtflash -T 900000 -R /r0/test", command(burnProgram, "rtflash -T 900000 -R /r0/test")),
         label("Programm brennen")},
        {button("Command8", "rtflash -T 900000 -R /ed/test", command(burnProgram, "rtflash -T 900000 -R /ed/test")),
         button("Command12", "rtflash -T 900000 -R /TYB/", act::stream(RawMemberId::QuenFlashProgram, 0, false))},
        {button("Command16", "Brennen Flash aus FLASH",
                command(QStringLiteral("Soll Flash ab Adr 900000 neu gebrannt werden aus S-Record ab Adr A40000 ?"),
                        "BRENN"),
                colour::peach),
         button("Command17", "rtflash -T 880000 -R /TYB/", act::stream(RawMemberId::QuenFlashDriver, 0, false),
                colour::lightBlue),
         label("Treiber\ngr. Display")},
    };

    // The accessory area has its own erase command (sectors 10 to 14) and two burn sources at
    // 8A0000: a confirmed /ed/test command and a raw stream.
    PanelGroup accessory;
    accessory.frame = PanelGroup::BlueFrame;
    accessory.rows = {
        {button("Command9", "rtflash -S 10 -A 4 -D",
                command(QStringLiteral("Soll Flash Sector 10-14 gelöscht werden"), "rtflash -S 10 -A 4 -D")),
         label("Zubehör löschen")},
        {label("Zubehör brennen")},
        {button("Command10", "rtflash -T 8A0000 -R /ed/test",
                command(QStringLiteral("Soll Flash ab Adr 8A0000 neu gebrannt werden"), "rtflash -T 8A0000 -R /ed/test")),
         button("Command13", "rtflash -T 8A0000 -R /TYB/", act::stream(RawMemberId::QuenFlashAccessory, 0, false))},
    };

    // The renewal of the operating system, in reading order.
    PanelGroup renewal;
    renewal.frame = PanelGroup::RedFrame;
    renewal.side = PanelGroup::Right;
    renewal.rows = {
        {label("Betriebssystem erneuern:  Programm löschen")},
        {label("+ Zubehör löschen dann nochmal RESET")},
        {label("neues SYSTEM laden", colour::lightBlueText)},
        {button("Command11", "LOAD PRIO 5 AD 1FFF0 /TYB/", act::stream(RawMemberId::QuenLoadP90p, 0, false))},
        {button("Command15", "GO a000e", command({}, "GO a000e")), label("neues SYSTEM starten", colour::lightBlueText)},
        {button("Command19", "rtboot -a 7 -d -h 20000 -e 8ffff -u", command({}, "rtboot -a 7 -d -h 20000 -e 8ffff -u"))},
        {label("altes Sytem löschen neues SYSTEM brennen !!", colour::red)},
        {label("wenn fertig Spannung AUS...Spannung EIN")},
    };

    // The three speed buttons differ only in the rate text given to setBaudSequence.
    PanelGroup column;
    column.side = PanelGroup::Left;
    column.rows = {
        {button("Command5", "Datei *.psr laden", act::stream(RawMemberId::QuenLoadProgram, 2, false))},
        {button("Command7", "SB /TYB/ 57600", act::sequence(setBaudSequence("57600")))},
        {button("Command6", "SB /TYB/ 38400", act::sequence(setBaudSequence("38400")))},
        {button("Command14", "SB /TYB/ 19200", act::sequence(setBaudSequence("19200")))},
        {button("Command1", "Datei *.*  Modemübertr. B1. > h0.test", act::block(MemberId::QuenText, 1, false))},
        {button("Command21", "binäre Datei > r0.test kopieren", act::block(MemberId::QuenBinary, 0, true))},
    };

    PanelGroup resume;
    resume.side = PanelGroup::Right;
    resume.rows = {{largeButton("Modweiter", "Datei *.*  WEITERübertr. > r0.test",
                                act::block(MemberId::QuenResume, 1, false))}};

    // Abbruch only closes the panel; nothing is sent.
    PanelGroup exit;
    exit.side = PanelGroup::Left;
    exit.rows = {{button("cmdexit", "Abbruch", act::close())}};

    // The groups are handed over in this order.
    d.groups = {top, program, accessory, renewal, column, resume, exit};
    return d;
}

} // namespace

// A function-local static is initialised once, even when calls overlap. Every caller gets the same
// design.
const PanelDesign& frmquen::panelDesign()
{
    static const PanelDesign design = buildDesign();
    return design;
}

frmquen::frmquen() : MaintenancePanel(panelDesign()) {}
