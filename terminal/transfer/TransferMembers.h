#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The callers of the acknowledged transfer engine and what differs between them. Each maintenance panel has its own
// copy of the procedures, and the copies differ in small ways (commands, waits, brake, padding); every one of them is
// a row here, with the values its procedure has.
namespace kovar::transfer {

enum class FrameKind { Text, Binary, Ty };

enum class MemberId {
    OrvikText,     // frmorvik.SendFileBlocks
    DelsaText,     // frmdelsat.SendFileBlocks
    Orvik2Text,    // frmorvik2.SendFileBlocks
    QuenText,      // frmquen.SendFileBlocks
    IepcoreText,   // frmiepcore.SendFileBlocks
    QuenResume,    // frmquen.Modweiter_Click
    IepcoreResume, // frmiepcore.Modweiter_Click
    OrvikBinary,   // frmorvik.SendBinaryFileBlocks
    DelsaBinary,   // frmdelsat.SendBinaryFileBlocks
    QuenBinary,    // frmquen.SendBinaryFileBlocks
    IepcoreBinary, // frmiepcore.SendBinaryFileBlocks
    BatramRestore, // the BATRAM restore's transfer (path given, the main window's counter)
    DelsaTy,       // frmdelsat.tyueber_Click
    QuenTy,        // frmquen.tyueber_Click
    IepcoreTy,     // frmiepcore.tyueber_Click
    IepcoreTySlow, // frmiepcore.tyueber2_Click
};

struct TransferMember {
    MemberId id = MemberId::OrvikText;
    QString name;      // the procedure, also the gate's holder name
    QString form;      // the form whose counter times the waits
    FrameKind kind = FrameKind::Text;
    bool resume = false;

    // File choice; slot -1: the caller gives the path.
    QString dialogTitle;
    QString filter;
    int slot = -1;
    QString labelPrefix = QStringLiteral("Übertragen der Datei - ");

    // Start: Ctrl-A, its pause, the command by the caller's argument (1, 2, any other), the wait for "NEUV2.0".
    int ctrlAPause = 10;
    QByteArray commandFor1;
    QByteArray commandFor2;
    QByteArray commandOther;
    int newLayoutWait = 0;

    // Text frames: the new layout always, or only after "NEUV2.0"; when "neues Format" is written.
    enum class Layout { ByAnswer, AlwaysNew };
    enum class LayoutNote { Never, WhenAnswered, Always };
    Layout layout = Layout::ByAnswer;
    LayoutNote layoutNote = LayoutNote::Never;

    int answerWaitNew = 30; // the answer wait, new text layout, binary and TY frames
    int answerWaitOld = 30; // old text layout
    bool brake = false;     // waits brakeLevel ticks after every answer
    // Zeros after the last text frame beyond N - n (binary: pairs beyond 492 - n).
    int extraPadding = 0;

    // TY frames.
    int tyFrameSize = 0;
    int tyProgressMark = 0;

    QByteArray command(int argument) const;
};

const TransferMember& member(MemberId id);
// Every row, in the order of MemberId.
const QList<TransferMember>& members();

} // namespace kovar::transfer
