/*
 * Builds the table of acknowledged-transfer callers once, on first use. Four builders set the
 * defaults for text, resume, binary and TY rows, and makeMembers appends the rows one by one.
 * member() looks a row up by the integer value of its MemberId, so the order of appends has to
 * follow the order of the enum exactly. Adding a caller means adding its enum value and its row at
 * the same position.
 */
#include "transfer/TransferMembers.h"

#include "transfer/TransferFrames.h"

namespace kovar::transfer {

namespace {

const QString kAllFiles = QStringLiteral("Alle Dateien (*.*)|*.*");
const QString kEprFiles = QStringLiteral("epr Dateien (*.epr)|*.epr|Alle Dateien (*.*)|*.*");
const QString kSendTitle = QStringLiteral("Datei senden");

TransferMember base(MemberId id, const QString& form, const QString& procedure, FrameKind kind)
{
    TransferMember m;
    m.id = id;
    m.form = form;
    // Example: "frmquen" and "SendFileBlocks" give "frmquen.SendFileBlocks".
    m.name = form + QLatin1Char('.') + procedure;
    m.kind = kind;
    return m;
}

// The three commands are picked by the caller's argument, 1, 2 or any other, through command().
// The two answer waits apply to the new and the old text layout.
TransferMember text(MemberId id, const char* form, QByteArray for1, QByteArray for2, QByteArray other,
                    const QString& filter, int slot, int newLayoutWait, TransferMember::Layout layout,
                    TransferMember::LayoutNote note, int answerNew, int answerOld, bool brake, int extraPadding)
{
    TransferMember m = base(id, QString::fromLatin1(form), QStringLiteral("SendFileBlocks"), FrameKind::Text);
    m.dialogTitle = kSendTitle;
    m.filter = filter;
    m.slot = slot;
    m.commandFor1 = std::move(for1);
    m.commandFor2 = std::move(for2);
    m.commandOther = std::move(other);
    m.newLayoutWait = newLayoutWait;
    m.layout = layout;
    m.layoutNote = note;
    m.answerWaitNew = answerNew;
    m.answerWaitOld = answerOld;
    m.brake = brake;
    m.extraPadding = extraPadding;
    return m;
}

TransferMember resume(MemberId id, const char* form, int answerWait)
{
    TransferMember m = base(id, QString::fromLatin1(form), QStringLiteral("Modweiter_Click"), FrameKind::Text);
    // A resume row sends "EMPFWEITER" for every argument, always uses the new layout and has one
    // answer wait for both layouts.
    m.resume = true;
    m.dialogTitle = QStringLiteral("Datei WEITERsenden");
    m.filter = kEprFiles;
    m.slot = 1;
    m.labelPrefix = QStringLiteral("WEITERÜbertragen der Datei - ");
    m.commandFor1 = m.commandFor2 = m.commandOther = "EMPFWEITER";
    m.layout = TransferMember::Layout::AlwaysNew;
    m.answerWaitNew = m.answerWaitOld = answerWait;
    m.brake = true;
    return m;
}

TransferMember binary(MemberId id, const char* form, int extraPadding)
{
    TransferMember m =
        base(id, QString::fromLatin1(form), QStringLiteral("SendBinaryFileBlocks"), FrameKind::Binary);
    m.dialogTitle = QStringLiteral("Binär-Datei senden");
    m.filter = kAllFiles;
    m.slot = 2;
    m.commandFor1 = m.commandFor2 = m.commandOther = "EMPFB2BIN";
    // Binary rows keep the default answer waits of 30 and no brake.
    m.newLayoutWait = 6;
    m.extraPadding = extraPadding;
    return m;
}

TransferMember ty(MemberId id, const char* form, const char* handler, QByteArray command, int frameSize,
                  int handshakeWait, int progressMark)
{
    TransferMember m = base(id, QString::fromLatin1(form), QString::fromLatin1(handler), FrameKind::Ty);
    m.dialogTitle = kSendTitle;
    m.filter = kEprFiles;
    m.slot = 1;
    // TY rows pause 20 after Ctrl-A instead of 10. `newLayoutWait` carries the handshake wait, and
    // both answer waits are 900.
    m.ctrlAPause = 20;
    m.commandFor1 = m.commandFor2 = m.commandOther = std::move(command);
    m.newLayoutWait = handshakeWait;
    m.answerWaitNew = m.answerWaitOld = 900;
    m.brake = true;
    m.tyFrameSize = frameSize;
    m.tyProgressMark = progressMark;
    return m;
}

QList<TransferMember> makeMembers()
{
    using L = TransferMember::Layout;
    using N = TransferMember::LayoutNote;
    QList<TransferMember> all;
    // Rows are appended in the order of MemberId. Example: OrvikText sends "EMPFB2" for argument 1
    // and "EMPFB1" for any other.
    all << text(MemberId::OrvikText, "frmorvik", "EMPFB2", "EMPFB1", "EMPFB1", kAllFiles, 2, 12, L::ByAnswer,
                N::WhenAnswered, 30, 30, false, 1);
    all << text(MemberId::DelsaText, "frmdelsat", "EMPFB1", "EMPFB2", "EMPFB2", kEprFiles, 1, 25, L::AlwaysNew,
                N::Always, 30, 30, true, 1);
    all << text(MemberId::Orvik2Text, "frmorvik2", "EMPFB2", "EMPFB1", "EMPFB1", kAllFiles, 2, 12, L::ByAnswer,
                N::WhenAnswered, 30, 30, false, 0);
    // Only this row has different answer waits for the two layouts, 180 and 30, and three distinct
    // commands.
    all << text(MemberId::QuenText, "frmquen", "EMPFB1", "EMPFB2", "EMPFB3", kEprFiles, 1, 40, L::ByAnswer,
                N::WhenAnswered, 180, 30, true, 0);
    all << text(MemberId::IepcoreText, "frmiepcore", "EMPFB1", "EMPFB2", "EMPFB2", kEprFiles, 1, 25, L::AlwaysNew,
                N::WhenAnswered, 60, 60, true, 0);
    all << resume(MemberId::QuenResume, "frmquen", 30);
    all << resume(MemberId::IepcoreResume, "frmiepcore", 60);
    all << binary(MemberId::OrvikBinary, "frmorvik", 1);
    all << binary(MemberId::DelsaBinary, "frmdelsat", 0);
    all << binary(MemberId::QuenBinary, "frmquen", 0);
    all << binary(MemberId::IepcoreBinary, "frmiepcore", 0);
    // The restore is built as a binary row with no dialog and slot -1, so the caller passes the
    // path; its name and command are then overridden.
    TransferMember restore = binary(MemberId::BatramRestore, "frmTerminal", 0);
    restore.name = QStringLiteral("frmTerminal.sendbatdelsa_Click");
    restore.dialogTitle.clear();
    restore.filter.clear();
    restore.slot = -1;
    restore.commandFor1 = restore.commandFor2 = restore.commandOther = "EMPFBATB2BIN";
    all << restore;
    all << ty(MemberId::DelsaTy, "frmdelsat", "tyueber_Click", "EMPFTY", TyFrameSize, 45, 20000);
    all << ty(MemberId::QuenTy, "frmquen", "tyueber_Click", "EMPFTY", TyFrameSize, 150, 20000);
    all << ty(MemberId::IepcoreTy, "frmiepcore", "tyueber_Click", "EMPFTY", TyFrameSize, 45, 20000);
    // The slow variant uses 8192-byte frames and a progress mark of 2000.
    all << ty(MemberId::IepcoreTySlow, "frmiepcore", "tyueber2_Click", "EMPFTY2", TySlowFrameSize, 45, 2000);
    return all;
}

} // namespace

QByteArray TransferMember::command(int argument) const
{
    // Any argument other than 1 or 2, including 0 or a negative value, gets `commandOther`.
    if (argument == 1)
        return commandFor1;
    if (argument == 2)
        return commandFor2;
    return commandOther;
}

const QList<TransferMember>& members()
{
    // A function-local static, so it is built once on first call; C++ makes that first
    // initialization thread-safe.
    static const QList<TransferMember> all = makeMembers();
    return all;
}

const TransferMember& member(MemberId id)
{
    // Indexes by position, so it is only correct while the rows follow the order of MemberId.
    return members().at(static_cast<int>(id));
}

} // namespace kovar::transfer
