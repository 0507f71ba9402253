/*
 * Builds the panel design for one Delsa variant: a fixed-size window of 6300 × 10095 twips with k
 * 1.7, made of a reset row, framed groups for program, accessory and flash-disk commands, a
 * right-hand system group and a left-hand column of transfer buttons. The variant's addresses and
 * questions go into the flash commands, and its optional transfer members add a slow TY button and
 * a large resume button. Each flash button's caption is the same byte string it sends, turned to
 * text with `text()`.
 */
#include "maintenance/DelsaPanelDesign.h"

#include "maintenance/FlashDiskSequences.h"

namespace kovar::maintenance {

namespace {

// A flash command of the Delsa panels: "-X" as the box says.
PanelAction flash(const QString& question, const QByteArray& command)
{
    return act::sequence(commandSequence(question, command, true));
}

QString text(const QByteArray& bytes)
{
    // Latin-1 maps each byte to one character, so a command's bytes show unchanged as the button's
    // caption.
    return QString::fromLatin1(bytes);
}

} // namespace

PanelDesign delsaPanelDesign(const DelsaVariant& v)
{
    PanelDesign d;
    d.name = v.name;
    d.caption = v.caption;
    // The panel's placement divides the screen width by k: at 1920 pixels, 1920 / 1.7 ≈ 1129.4, so
    // the left edge is at 1129.
    d.k = 1.7;
    // At 96 dpi this is 6300 × 96 / 1440 = 420 by 10095 × 96 / 1440 = 673 pixels.
    d.clientTwips = QSize(6300, 10095);
    d.background = v.background;
    // A fixed dialog gets a title bar with only a close button and a fixed size instead of a
    // resizable one.
    d.fixedDialog = true;
    // False places the panel once, at its load, and not again at each activation.
    d.placeOnActivate = false;

    // Byte-array concatenation: the variant's address goes between the fixed option strings, so
    // the command changes only with the variant.
    const QByteArray burnProgramH0 = "rtflash -T " + v.programAddress + " -R /h0/test";
    const QByteArray burnProgramEd = "rtflash -T " + v.programAddress + " -R /ed/test";
    const QByteArray streamProgram = "rtflash -T " + v.programAddress + " -R /TYB/";
    const QByteArray burnAccessoryEd = "rtflash -T " + v.accessoryAddress + " -R /ed/test";
    const QByteArray streamAccessory = "rtflash -T " + v.accessoryAddress + " -R /TYB/";
    // One question serves both program burn buttons, the /h0/test and the /ed/test one.
    const QString burnProgramQuestion =
        QStringLiteral("Soll Flash ab Adr ") + text(v.programAddress) + QStringLiteral(" neu gebrannt werden");
    const QString burnAccessoryQuestion =
        QStringLiteral("Soll Flash ab Adr ") + text(v.accessoryAddress) + QStringLiteral(" neu gebrannt werden");

    PanelGroup top;
    // The box's name must stay "checkminusx": the panel finds the box by that exact name, and
    // without it `checkMinusXValue()` always gives 0.
    top.rows = {{button("Commandreset", "RESET -- STOP ", act::reset("TERMINATE Watch -- PREVENT WATCHDOG", v.resetTicks)),
                 label("Programm stoppen, Neustart verhindern"), checkBox("checkminusx"), label(" (-X)")}};

    PanelGroup program;
    program.frame = PanelGroup::BlueFrame;
    PanelRow ty{button("tyueber", "Datei *.*  TY-Übertr. > h0.test", act::block(v.ty, 1, false), colour::peach)};
    // The slow transfer joins the same row as the TY button only when the variant sets it;
    // otherwise the row has one button.
    if (v.tySlow)
        ty << button("tyueber2", " TY-Übertr. SLOW", act::block(*v.tySlow, 1, false), colour::peach);
    // The program erase command and its question come from the variant; each burn and stream
    // command uses the program address.
    program.rows = {
        ty,
        {button("Command2", "Datei *.*  Modemübertr. B2. > h0.test", act::block(v.text, 2, false))},
        {button("Command3", text(v.programErase), flash(v.programEraseQuestion, v.programErase)),
         label("Programm löschen")},
        {button("Command4", text(burnProgramH0), flash(burnProgramQuestion, burnProgramH0)), label("Programm brennen")},
        {button("Command8", text(burnProgramEd), flash(burnProgramQuestion, burnProgramEd)),
         button("Command12", text(streamProgram), act::stream(v.flashProgram, 0, false))},
    };

    PanelGroup accessory;
    accessory.frame = PanelGroup::BlueFrame;
    // Unlike the program, the accessory erase command is fixed for all variants; only its question
    // comes from the variant.
    accessory.rows = {
        {button("Command9", "rtflash -S 30 -A 1 -D", flash(v.accessoryEraseQuestion, "rtflash -S 30 -A 1 -D")),
         label("Zubehör löschen")},
        {label("Zubehör brennen")},
        {button("Command10", text(burnAccessoryEd), flash(burnAccessoryQuestion, burnAccessoryEd)),
         button("Command13", text(streamAccessory), act::stream(v.flashAccessory, 0, false))},
    };

    // The flash disk's files.
    PanelGroup disk;
    disk.frame = PanelGroup::BlueFrame;
    // Each delete button asks its question first through the delete sequence; sync runs without a
    // question.
    disk.rows = {
        {button("Command16", "sync h0.", act::sequence(flashDiskSyncSequence())),
         label("Compact-Flash synchronisieren")},
        {button("Command17", "rm h0.BATRAM1",
                act::sequence(flashDiskDeleteSequence(
                    QStringLiteral("Soll Flashdisk h0.BATRAM1 (Parameter) gelöscht werden"), "rm h0.BATRAM1"))),
         label("h0.BATRAM1 löschen (Parameter)")},
        {button("Command22", "rm h0.BATRAM2",
                act::sequence(flashDiskDeleteSequence(
                    QStringLiteral("Soll Flashdisk h0.BATRAM2 (Parameter) gelöscht werden"), "rm h0.BATRAM2"))),
         label("h0.BATRAM2 löschen (Parameter)")},
        {button("Command18", "rm h0.DATEN",
                act::sequence(flashDiskDeleteSequence(
                    QStringLiteral("Soll Flashdisk h0.DATEN (1/4h Daten) gelöscht werden"), "rm h0.DATEN"))),
         label("h0.DATEN löschen (1/4h Daten)")},
    };

    // The external operating system, at the lower right beside the column of buttons.
    PanelGroup system;
    system.frame = PanelGroup::BlueFrame;
    // System and column follow each other without a full-width group between them, so the panel
    // stands them side by side, system on the right.
    system.side = PanelGroup::Right;
    system.rows = {
        {label("Betriebssystem externes Flash ", colour::red)},
        {label("löschen ")},
        {button("Command20", "rtflash -S 0 -A 10 -D",
                flash(QStringLiteral("Soll das externe Betriebssystem gelöscht werden"), "rtflash -S 0 -A 10 -D"),
                colour::red)},
        {label("brennen")},
        {button("Command19", "rtflash -T 20000000 -R /TYB/", act::stream(v.flashSystem, 0, false), colour::red)},
    };

    PanelGroup column;
    column.side = PanelGroup::Left;
    column.rows = {
        {button("Command11", "Text auf LC-Display schreiben", act::lcd(2))},
        {button("Command5", "Datei *.psr laden", act::stream(v.loadProgram, 2, false))},
        {button("Command6", "SB /TYB/ 115200", act::sequence(setBaudSequence("115200")))},
        {button("Command7", "SB /TYB/ 57600", act::sequence(setBaudSequence("57600")))},
        {button("Command1", "Datei *.*  Modemübertr. B1. > h0.test", act::block(v.text, 1, false))},
        {button("Command21", "binäre Datei > h0.test kopieren", act::block(v.binary, 0, true))},
        {button("cmdexit", "Abbruch", act::close())},
    };

    // The order is the order of building; a resume group appended after the column is also on the
    // right, so it stands under the system group in the same two-column block.
    d.groups = {top, program, accessory, disk, system, column};
    if (v.resume) {
        PanelGroup resume;
        resume.side = PanelGroup::Right;
        // A large button is one and a half times its usual height.
        resume.rows = {{largeButton("Modweiter", "Datei *.*  WEITERübertr. > h0.test", act::block(*v.resume, 1, false))}};
        d.groups << resume;
    }
    return d;
}

} // namespace kovar::maintenance
