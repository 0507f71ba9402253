/*
 * Builds, once, the table of raw stream members. Each row names its caller, its file dialog or
 * fixed files, the remembered path list and slot, the pacing factor k, and the step lists that
 * RawStream::runSteps runs before and after the data. Small builders make single steps and the
 * recurring sequences, and the row builders fill the fields that each family of callers shares.
 * Rows are looked up by their position, so buildMembers must append them in the order of
 * RawMemberId.
 */
#include "transfer/RawStreamMembers.h"

namespace kovar::transfer {

namespace {

// Each filter is a description and a pattern joined by '|'. kProgramFiles offers two such pairs,
// with *.psr first.
const QString kAllFiles = QStringLiteral("Alle Dateien (*.*)|*.*");
const QString kAllFilesLower = QStringLiteral("alle Dateien (*.*)|*.*");
const QString kEprFiles = QStringLiteral("epr Dateien (*.epr)|*.epr");
const QString kProgramFiles = QStringLiteral("Programmdateien (*.psr)|*.psr|Alle Dateien (*.*)|*.*");
// These are the two fixed files of the loadFixed rows. RawStream::stream converts a path with
// platform::hostPath before opening it.
const QString kUebertr = QStringLiteral("c:\\pearl\\uebertr.psr");
const QString kFlload = QStringLiteral("c:\\pearl\\flload.psr");

// Every step starts here, so text, awaitLineFeed and minusX keep StreamStep's defaults unless set.
// Ticks follow the comments below: wait(10) is 1 s.
StreamStep step(StreamStep::Kind kind, int ticks = 0)
{
    StreamStep s;
    s.kind = kind;
    s.ticks = ticks;
    return s;
}

StreamStep progress() { return step(StreamStep::ShowProgress); }
StreamStep ctrlA() { return step(StreamStep::CtrlA); }
StreamStep ctrlD() { return step(StreamStep::CtrlD); }
StreamStep crIfStopped() { return step(StreamStep::CrIfStopped); }
StreamStep wait(int ticks) { return step(StreamStep::Wait, ticks); }
StreamStep waitLineFeed(int ticks) { return step(StreamStep::WaitLineFeed, ticks); }
StreamStep resetErrors() { return step(StreamStep::ResetErrors); }
// With awaitLineFeed, runSteps clears the scan buffer and raises awaitingLineFeed before the line
// goes. Only a later waitLineFeed step waits on that flag, and RawStream::end releases it in any
// case.
StreamStep line(const char* text, bool awaitLineFeed = false)
{
    StreamStep s = step(StreamStep::Line);
    s.text = text;
    s.awaitLineFeed = awaitLineFeed;
    return s;
}

// Ctrl-A, 1 s, the command whose echo is awaited, at most 3 s for its line feed.
QList<StreamStep> commandAwaitingEcho(const char* command, bool minusX = false)
{
    StreamStep cmd = line(command, true);
    cmd.minusX = minusX;
    return {ctrlA(), wait(10), cmd, waitLineFeed(30)};
}

// "SD /TY/ 0B", then the flash load; its echo does not shorten the 2 s after it. The progress dialog comes after.
QList<StreamStep> bankCommands(const char* flload)
{
    // Only the flload line raises the echo flag. The progress dialog opens after both commands,
    // whereas the other rows open it first.
    return {ctrlA(), wait(10), line("SD /TY/ 0B"), wait(10), ctrlA(), wait(10), line(flload, true), wait(20), progress()};
}

// After a bank: Ctrl-D, 1 s, "SD /TY/ 33" without Ctrl-A and without awaiting its echo.
QList<StreamStep> bankEnd()
{
    return {ctrlD(), wait(10), line("SD /TY/ 33")};
}

// After a copy: a carriage return when stopped, then Ctrl-D, Ctrl-A and "SD /TY/ 33", 1 s apart.
QList<StreamStep> copyEnd()
{
    // The carriage return goes only when transferStop is set, as after "Abbrechen". The closing
    // line raises an echo flag that no step waits on.
    return {crIfStopped(), wait(10), ctrlD(), wait(10), ctrlA(), wait(10), line("SD /TY/ 33", true)};
}

RawMember loadProgram(RawMemberId id, const QString& form, int slot)
{
    RawMember m;
    m.id = id;
    m.form = form;
    m.name = form + QStringLiteral(".LoadProgramFile");
    m.dialogTitle = QStringLiteral("Datei laden");
    m.filter = kAllFiles;
    m.paths = PathList::Program;
    m.slot = slot;
    // An argument of 0 to 4 picks the lastProgramPaths entry; any other argument falls back to
    // `slot`.
    m.slotFromArgument = true;
    // With k = 4 and an output buffer of 1000 bytes, c is 200, so events run before each chunk
    // while 800 or more characters wait.
    m.k = 4;
    m.before = QList<StreamStep>{progress()} + commandAwaitingEcho("LOAD /TYB/");
    return m;
}

RawMember loadFixed(RawMemberId id, const QString& form)
{
    RawMember m;
    m.id = id;
    m.form = form;
    m.name = form + QStringLiteral(".LoadFixedProgramFile");
    // No dialog title, filter or path list is set, so chooseFile remembers nothing for these rows.
    m.fixedFor1 = kUebertr;
    m.fixedOther = kFlload;
    m.k = 1;
    m.before = QList<StreamStep>{progress()} + commandAwaitingEcho("LOAD /TYB/");
    return m;
}

RawMember bank(RawMemberId id, const QString& form, const char* flload)
{
    RawMember m;
    m.id = id;
    m.form = form;
    m.name = form + QStringLiteral(".Command12_Click");
    m.dialogTitle = QStringLiteral("Datei auswählen");
    m.filter = kEprFiles;
    m.paths = PathList::Transfer;
    m.slot = 2;
    m.k = 4;
    m.before = bankCommands(flload);
    m.after = bankEnd();
    return m;
}

// A menu of the main window: its dialog, the choice saved at once, the chunking.
RawMember mainMenu(RawMemberId id, const char* handler, const QString& title, const QString& filter, PathList paths,
                   int slot, bool roundChunk, double k)
{
    RawMember m;
    m.id = id;
    m.form = QStringLiteral("frmTerminal");
    m.name = QStringLiteral("frmTerminal.") + QLatin1String(handler);
    m.dialogTitle = title;
    m.filter = filter;
    m.paths = paths;
    m.slot = slot;
    // chooseFile calls the saver right after storing the chosen path, when setSaveSettings
    // supplied one.
    m.saveAtOnce = true;
    m.roundChunk = roundChunk;
    m.k = k;
    return m;
}

RawMember mainCopy(RawMemberId id, int index, const QString& title, const QString& filter, PathList paths, int slot)
{
    // With roundChunk, a 1002-byte buffer gives c = 200.4, which is rounded at once to 200, so
    // pacing starts at 3.5 × 200 = 700 waiting characters.
    RawMember m = mainMenu(id, "mnusendtext_Click", title, filter, paths, slot, true, 3.5);
    // Index 5 copies to /h0/test and every other index to /ed/test. After the echo wait, 1.5 s
    // pass and transferErrors is zeroed, so the dialog's error count starts with the data.
    m.before = QList<StreamStep>{progress()}
               + commandAwaitingEcho(index == 5 ? "SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /h0/test"
                                                : "SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /ed/test")
               + QList<StreamStep>{wait(15), resetErrors()};
    m.after = copyEnd();
    return m;
}

RawMember flash(RawMemberId id, const QString& form, const char* handler, const char* command, const QString& filter,
                int slot, bool minusX)
{
    RawMember m;
    m.id = id;
    m.form = form;
    m.name = form + QLatin1Char('.') + QLatin1String(handler);
    m.dialogTitle = QStringLiteral("Datei auswählen");
    m.filter = filter;
    m.paths = PathList::Transfer;
    m.slot = slot;
    m.k = 4;
    m.before = QList<StreamStep>{progress()} + commandAwaitingEcho(command, minusX);
    // Flash rows end with a lone Ctrl-D and no wait or command after it.
    m.after = {ctrlD()};
    return m;
}

QList<RawMember> buildMembers()
{
    using Id = RawMemberId;
    const QString orvik = QStringLiteral("frmorvik");
    const QString orvik2 = QStringLiteral("frmorvik2");
    const QString delsat = QStringLiteral("frmdelsat");
    const QString quen = QStringLiteral("frmquen");
    const QString iepcore = QStringLiteral("frmiepcore");
    QList<RawMember> rows;

    // The append order must follow RawMemberId, since rawMember indexes this list by the enum's
    // value.
    rows << loadProgram(Id::OrvikLoadProgram, orvik, 3);
    rows << loadFixed(Id::OrvikLoadFixed, orvik);
    rows << bank(Id::OrvikBank3, orvik, "flload BANK 3 OFFS 0 /TYB/");

    // The indices 1 to 5 and the five ids here run in step, which is what mainCopyMember's
    // arithmetic relies on.
    rows << mainCopy(Id::MainCopyEd, 1, QStringLiteral("Datei senden"), kAllFiles, PathList::Transfer, 0);
    rows << mainCopy(Id::MainCopyDelsa, 2, QStringLiteral("Übertragungsprogramm Delsa senden"), kProgramFiles,
                     PathList::Purpose, 3);
    rows << mainCopy(Id::MainCopyOrvik, 3, QStringLiteral("Übertragungsprogramm Orvik senden"), kProgramFiles,
                     PathList::Purpose, 4);
    rows << mainCopy(Id::MainCopyFaron, 4, QStringLiteral("Übertragungsprogramm Faron senden"), kProgramFiles,
                     PathList::Purpose, 5);
    rows << mainCopy(Id::MainCopyH0, 5, QStringLiteral("Datei senden (h0)"), kAllFiles, PathList::Transfer, 0);

    // Unlike the copies, the chunk size is not rounded here (roundChunk false), and k is 4. After
    // the data, 1 s passes and then Ctrl-D follows.
    RawMember load = mainMenu(Id::MainLoad, "mnuloadText_Click", QStringLiteral("Datei laden"), kAllFiles,
                              PathList::Program, 0, false, 4);
    load.before = QList<StreamStep>{progress()} + commandAwaitingEcho("LOAD PRIO 1 /TYB/");
    load.after = {wait(10), ctrlD()};
    rows << load;

    RawMember sendOnly = mainMenu(Id::MainSendOnly, "mnusendonly_Click", QStringLiteral("Datei senden"), kAllFiles,
                                  PathList::Transfer, 0, true, 3.5);
    // No command line precedes the data and no Ctrl-D follows it; only the error count is zeroed
    // before the data.
    sendOnly.before = {progress(), resetErrors()};
    sendOnly.after = {ctrlA(), wait(10), line("SD /TY/ 33", true)};
    rows << sendOnly;

    rows << loadProgram(Id::DelsaLoadProgram, delsat, 2);
    rows << loadProgram(Id::Orvik2LoadProgram, orvik2, 3);
    rows << loadProgram(Id::QuenLoadProgram, quen, 2);
    rows << loadProgram(Id::IepcoreLoadProgram, iepcore, 2);
    rows << loadFixed(Id::Orvik2LoadFixed, orvik2);

    RawMember p90p;
    p90p.id = Id::QuenLoadP90p;
    p90p.form = quen;
    p90p.name = QStringLiteral("frmquen.LoadP90pProgramFile");
    p90p.dialogTitle = QStringLiteral("Datei laden");
    p90p.filter = kAllFiles;
    // The dialog starts here whenever rememberedEntry finds no remembered entry for this row.
    p90p.initialFolder = QStringLiteral("c:\\p90p\\");
    p90p.k = 4;
    p90p.before = QList<StreamStep>{progress()} + commandAwaitingEcho("LOAD PRIO 5 AD 1FFF0 /TYB/");
    rows << p90p;

    rows << flash(Id::DelsaFlashProgram, delsat, "Command12_Click", "rtflash -T 20140000 -R /TYB/", kEprFiles, 0, true);
    rows << flash(Id::DelsaFlashAccessory, delsat, "Command13_Click", "rtflash -T 203C0000 -R /TYB/", kEprFiles, 3, true);
    rows << flash(Id::DelsaFlashSystem, delsat, "Command19_Click", "rtflash -T 20000000 -R /TYB/", kAllFilesLower, 0, true);
    rows << flash(Id::IepcoreFlashProgram, iepcore, "Command12_Click", "rtflash -T 20240000 -R /TYB/", kEprFiles, 0, true);
    rows << flash(Id::IepcoreFlashAccessory, iepcore, "Command13_Click", "rtflash -T 206C0000 -R /TYB/", kEprFiles, 3,
                  true);
    rows << flash(Id::IepcoreFlashSystem, iepcore, "Command19_Click", "rtflash -T 20000000 -R /TYB/", kAllFilesLower, 0,
                  true);
    rows << flash(Id::QuenFlashProgram, quen, "Command12_Click", "rtflash -T 900000 -R /TYB/", kEprFiles, 0, false);
    rows << flash(Id::QuenFlashAccessory, quen, "Command13_Click", "rtflash -T 8A0000 -R /TYB/", kEprFiles, 3, false);
    rows << flash(Id::QuenFlashDriver, quen, "Command17_Click", "rtflash -T 880000 -R /TYB/", kAllFilesLower, 0, false);

    // This row matches a main-window copy but with PRIO 0, no 1.5 s pause before the error reset
    // and no immediate save.
    RawMember copy;
    copy.id = Id::Orvik2Copy;
    copy.form = orvik2;
    copy.name = QStringLiteral("frmorvik2.Command10_Click");
    copy.dialogTitle = QStringLiteral("Datei senden");
    copy.filter = kAllFiles;
    copy.paths = PathList::Transfer;
    copy.slot = 2;
    copy.roundChunk = true;
    copy.k = 3.5;
    copy.before = QList<StreamStep>{progress()} + commandAwaitingEcho("SD /TY/ 0B -- COPY PRIO 0 /TYB/ > /ed/test")
                  + QList<StreamStep>{resetErrors()};
    copy.after = copyEnd();
    rows << copy;

    rows << bank(Id::Orvik2Bank1, orvik2, "flload BANK 1 OFFS 0 /TYB/");
    return rows;
}

} // namespace

const QList<RawMember>& rawMembers()
{
    // The table is built on the first call and shared by every later one.
    static const QList<RawMember> rows = buildMembers();
    return rows;
}

const RawMember& rawMember(RawMemberId id)
{
    // The id's enum value is the row's position; an id past the end lies outside the list.
    return rawMembers().at(static_cast<int>(id));
}

const RawMember* mainCopyMember(int index)
{
    // Indices outside 1 to 5 give null; for example, index 3 maps to MainCopyEd + 2, the Orvik
    // copy.
    if (index < 1 || index > 5)
        return nullptr;
    return &rawMember(static_cast<RawMemberId>(static_cast<int>(RawMemberId::MainCopyEd) + index - 1));
}

} // namespace kovar::transfer
