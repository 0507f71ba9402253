#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The callers of the raw stream and what differs between them: where the file comes from, the commands and pauses
// before and after the data, and how the chunks are sized and paced. Each caller is a row here, with the values its
// procedure has.
namespace kovar::transfer {

enum class RawMemberId {
    OrvikLoadProgram,      // frmorvik.LoadProgramFile (slot)
    OrvikLoadFixed,        // frmorvik.LoadFixedProgramFile (which)
    OrvikBank3,            // frmorvik.Command12_Click
    MainCopyEd,            // frmTerminal.mnusendtext_Click (1)
    MainCopyDelsa,         // frmTerminal.mnusendtext_Click (2)
    MainCopyOrvik,         // frmTerminal.mnusendtext_Click (3)
    MainCopyFaron,         // frmTerminal.mnusendtext_Click (4)
    MainCopyH0,            // frmTerminal.mnusendtext_Click (5)
    MainLoad,              // frmTerminal.mnuloadText_Click (1)
    MainSendOnly,          // frmTerminal.mnusendonly_Click
    DelsaLoadProgram,      // frmdelsat.LoadProgramFile (slot)
    Orvik2LoadProgram,     // frmorvik2.LoadProgramFile (slot)
    QuenLoadProgram,       // frmquen.LoadProgramFile (slot)
    IepcoreLoadProgram,    // frmiepcore.LoadProgramFile (slot)
    Orvik2LoadFixed,       // frmorvik2.LoadFixedProgramFile (which)
    QuenLoadP90p,          // frmquen.LoadP90pProgramFile
    DelsaFlashProgram,     // frmdelsat.Command12_Click
    DelsaFlashAccessory,   // frmdelsat.Command13_Click
    DelsaFlashSystem,      // frmdelsat.Command19_Click
    IepcoreFlashProgram,   // frmiepcore.Command12_Click
    IepcoreFlashAccessory, // frmiepcore.Command13_Click
    IepcoreFlashSystem,    // frmiepcore.Command19_Click
    QuenFlashProgram,      // frmquen.Command12_Click
    QuenFlashAccessory,    // frmquen.Command13_Click
    QuenFlashDriver,       // frmquen.Command17_Click
    Orvik2Copy,            // frmorvik2.Command10_Click
    Orvik2Bank1,           // frmorvik2.Command12_Click
};

// One step before or after the data.
struct StreamStep {
    enum Kind {
        ShowProgress, // transferStop := False, the progress dialog shown with the file's name
        CtrlA,        // Ctrl-A alone
        CtrlD,        // Ctrl-D alone
        CrIfStopped,  // a carriage return alone, when transferStop is set (the user stopped the stream)
        Wait,         // a timed wait of `ticks`
        WaitLineFeed, // a wait of at most `ticks` that ends when the echo's line feed has come
        Line,         // `text` and a carriage return in one piece
        ResetErrors,  // transferErrors := 0
    };
    Kind kind = Wait;
    int ticks = 0;
    QByteArray text;
    // Line: awaitingLineFeed := True right before it.
    bool awaitLineFeed = false;
    // Line: "-X " goes after "rtflash " when the panel's box `checkminusx` is 1.
    bool minusX = false;
};

// Where the remembered path of a file dialog lives (settings items 1, 2 and 27).
enum class PathList { None, Transfer, Program, Purpose };

struct RawMember {
    RawMemberId id = RawMemberId::OrvikLoadProgram;
    QString name; // the procedure, also the gate's holder name
    QString form; // the form whose counter times the waits

    // The file: chosen in a dialog, or fixed.
    QString dialogTitle;
    QString filter;
    PathList paths = PathList::None;
    int slot = -1;                 // the remembered entry: its initial folder, and where the choice goes
    bool slotFromArgument = false; // the caller's argument names the entry (0..4)
    QString initialFolder;         // with no remembered entry: the dialog always starts here
    bool saveAtOnce = false;       // the settings files are written right after the choice
    // Fixed files, by the caller's argument: 1, any other.
    QString fixedFor1;
    QString fixedOther;

    // Chunks of a fifth of the output buffer, rounded to whole bytes at once or kept with their fraction; the next
    // chunk goes when fewer than k chunks wait.
    bool roundChunk = false;
    double k = 4;

    QList<StreamStep> before;
    QList<StreamStep> after;

    bool fixedFile() const { return !fixedFor1.isEmpty(); }
    QString fixedPath(int argument) const { return argument == 1 ? fixedFor1 : fixedOther; }
};

const RawMember& rawMember(RawMemberId id);
// Every row, in the order of RawMemberId.
const QList<RawMember>& rawMembers();
// The main window's copy for a menu index 1..5; nullptr for another index.
const RawMember* mainCopyMember(int index);

} // namespace kovar::transfer
