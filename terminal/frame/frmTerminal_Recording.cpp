// What the main window keeps of the controller's output besides the terminal: the protocol recording, the BATRAM
// dump and the display snapshots.
#include "frame/frmTerminal.h"

#include "link/SnapshotBlock.h"

#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"

#include "platform/ControlError.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Numbers.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>

void frmTerminal::wireKeysAndRecording()
{
    qApp->installEventFilter(this);
    dayRecordHandOver.setKeyReplay([this](int16_t keyCode, int16_t shift) { Form_KeyDown(keyCode, shift); });

    for (QLineEdit* notice : {txtprotschreib, txtprotwarn, txtbattload})
        notice->setReadOnly(true);
    txtprotschreib->setText(QStringLiteral("Protokoll wird in Datei geschrieben"));
    txtprotwarn->setText(QStringLiteral("ACHTUNG!!!  keine Protokolldatei ausgewählt"));
    txtbattload->setText(QStringLiteral("BATRAM1 download, beenden mit \"e\""));

    kovar::ProtocolRecording::Hooks rec;
    // A recording's Chr(8) goes back on the line whose text started it, also when its countdown ends it.
    rec.send = [this](const QByteArray& text) { link.sendOn(recording.line(), text); };
    rec.showWriting = [this](bool visible) { txtprotschreib->setVisible(visible); };
    rec.showWarning = [this](bool visible) { txtprotwarn->setVisible(visible); };
    rec.setCountdownTexts = [this](const QString& writing, const QString& warning) {
        txtprotschreib->setText(writing);
        txtprotwarn->setText(warning);
    };
    rec.runCountdown = [this](bool on) { Timer10.setEnabled(on); };
    // A recording goes into the protocol file of the plant its line's connection was made for.
    rec.protocolFile = [this](kovar::LinkLine line) {
        const kovar::ConnectionPlant plant = link.plantOf(line);
        return plant.protocolFileValid ? plant.protocolFile : QString();
    };
    rec.reportFailure = [this](const QString& path, const QString& reason) {
        exclaimLater(QStringLiteral("Protokolldatei kann nicht geschrieben werden: ") + path + QStringLiteral(" (")
                     + reason + QLatin1Char(')'));
    };
    recording.hooks() = std::move(rec);
    // The emulator met ESC ESC "P" in the text of the chunk it draws: the recording is that chunk's line's, whatever
    // line's text came in while a window the emulator opened (the LOG dialog) was waiting. The scan usually took the
    // same code already; then it starts nothing.
    startProtocolRecording = [this](kovar::LinkLine line, std::optional<qint64> codeAt) {
        recording.start(line, codeAt);
    };

    kovar::BatramDumpReception::Hooks dump;
    // Each block is answered on the dump's line, where it came from: a dump asked for on the serial port is answered
    // there also while a TCP/IP connection is up.
    dump.send = [this](const QByteArray& text) { link.sendOn(batramDump.line(), text); };
    dump.discardPendingOutput = [this] {
        if (!MSComm1.portOpen())
            return;
        try {
            MSComm1.discardOutput();
        } catch (const platform::ControlError&) {
        }
    };
    dump.toTerminal = [this](const QString& text) { writeToTerminal(text); };
    dump.showHint = [this](bool visible) { txtbattload->setVisible(visible); };
    dump.report = [this](const QString& text) { exclaimLater(text); };
    batramDump.hooks() = std::move(dump);

    link.scanner.hooks().recordAndDump = [this](kovar::ScanBuffer& buffer, kovar::LinkLine line) {
        recording.scan(buffer, line);
        if (kovar::moduleState().batramDumpActive)
            batramDump.scan(buffer, line);
    };
}

void frmTerminal::exclaimLater(const QString& text)
{
    QMetaObject::invokeMethod(
        this, [text] { platform::msgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation); },
        Qt::QueuedConnection);
}

void frmTerminal::Timer10_Timer()
{
    recording.countdownTick();
}

bool frmTerminal::startBatramDump(const QString& path, kovar::LinkLine line, QString* error)
{
    return batramDump.start(path, line, error);
}

// --- display snapshots ---------------------------------------------------------------------------------------

QByteArray frmTerminal::snapshotBytes() const
{
    return platform::toCp1252(snapshotText.text());
}

void frmTerminal::takeSnapshot()
{
    kovar::ModuleState& ms = kovar::moduleState();
    // The snapshot is of the controller whose keys the window is (its remote operation's, else the line in use's): it
    // goes to the plant that connection was made for.
    const kovar::ConnectionPlant plant = link.plantOf(link.keyLine());
    if (snapshotText.length() > 20000)
        snapshotText.removeHead(999);
    if (plant.protocolFileValid)
        snapshotText.clear();
    const QByteArray block = kovar::SnapshotBlock(screenBuffer, platform::toCp1252(plant.name),
                                                  platform::toCp1252(platform::generalDateText(platform::Clock::now())));
    snapshotText.append(platform::fromCp1252(block));
    ms.snapshotTaken = true;

    if (plant.protocolFileValid) {
        QString reason;
        if (!kovar::EntryProtocol::appendFor(plant, kovar::EntryProtocol::snapshotEntry(snapshotBytes()), &reason))
            platform::msgBox(QStringLiteral("Protokolldatei kann nicht geschrieben werden: ") + plant.protocolFile
                                 + QStringLiteral(" (") + reason + QLatin1Char(')'),
                             platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return;
    }
    if (plant.entry < 0 || plant.entry >= kovar::kPhoneBookSize)
        return;
    kovar::phoneBook()[std::size_t(plant.entry)].Snapshot = kovar::Variant::fromBytes(snapshotBytes());
    // Kept in the file at once: the phone book reads its file anew at every load and would drop it otherwise. Only
    // a phone book read whole from that file in this run may be written back.
    const kovar::PhoneBookFileState& state = kovar::phoneBookFileState();
    if (state.phoneBookReadWhole && state.phoneBookReadPath == kovar::settings().terminal.phoneBookPath.toString())
        kovar::savePhoneBookFile();
}

void frmTerminal::toggleSnapshotView()
{
    const bool show = txtsnapshot->isHidden();
    txtsnapshot->setVisible(show);
    if (show)
        txtsnapshot->raise();
    if (QAction* looksnap = tbrButton(QStringLiteral("looksnap")))
        looksnap->setChecked(show);
    clrtxtsnap->setVisible(show);
    if (show)
        clrtxtsnap->raise();
}

void frmTerminal::printSnapshots()
{
    // The whole text, no page range.
    std::unique_ptr<QPrinter> printer(platform::newPrintJob(QStringLiteral("Displayaufnahmen")));
    printer->setPrintRange(QPrinter::AllPages);
    if (!platform::Dialogs::instance().printerDialog(*printer))
        return;
    QTextDocument Richtxt;
    Richtxt.setDefaultFont(txtsnapshot->font());
    Richtxt.setPlainText(kovar::TextBoxView::render(snapshotText.text()));
    Richtxt.print(printer.get());
}
