#include "maintenance/BatramMenus.h"

#include "maintenance/CommandSequence.h"
#include "maintenance/Due1Converter.h"

#include "transfer/AckTransfer.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferMembers.h"
#include "transfer/TransferSupport.h"

#include "link/ControllerLink.h"

#include "shared/AtomicFile.h"
#include "shared/ModuleState.h"
#include "shared/ScannerFlag.h"
#include "shared/Settings.h"

#include "platform/Clock.h"
#include "platform/ControlError.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/SerialPort.h"

#include <QFile>
#include <QFileInfo>

namespace kovar::maintenance {

namespace {

const QString kParameterFilter = QStringLiteral("Parameterdateien (*.par)|*.par|Alle Dateien (*.*)|*.*");

// The transfer program's index of mnusendtext_Click for a menu index.
int transferProgramIndex(int Index)
{
    return Index == 1 ? 2 : Index == 2 ? 3 : 4;
}

Variant& purposeFolder(int Index)
{
    return settings().terminal.purposeFolders.at(std::size_t(std::clamp(Index, 0, 10)));
}

} // namespace

const QString BatramMenus::SerialClosedText = QStringLiteral("Die serielle Schnittstelle ist nicht geöffnet.");

// The menus' sequences on the main window's counter.
class BatramMenus::MainSequenceHost : public SequenceHost {
public:
    explicit MainSequenceHost(BatramHost& host) : host_(host) {}
    platform::WaitCounter& waitCounter() override { return host_.waitCounter(); }
    bool alive() const override { return host_.alive(); }
    void send(LinkLine line, const QByteArray& bytes) override { host_.link().sendOn(line, bytes); }

private:
    BatramHost& host_;
};

BatramMenus::BatramMenus(std::unique_ptr<BatramHost> host)
    : host_(std::move(host)), sequenceHost_(std::make_unique<MainSequenceHost>(*host_))
{
    // However a backup's dump ends (end mark, key "e", a failed write), the controller is free again.
    host_->setDumpEndedHook([this] { dumpHold_.release(); });
}

BatramMenus::~BatramMenus()
{
    host_->setDumpEndedHook({});
}

QString BatramMenus::proposedName()
{
    return platform::Clock::now().date().toString(QStringLiteral("yy-MM-dd")) + QStringLiteral("BAT.par");
}

bool BatramMenus::wait(int ticks)
{
    return CommandSequence(*sequenceHost_, QString()).wait(ticks);
}

bool BatramMenus::admit(const QString& holder, bool serialOnly, ControllerOperationGate::Hold& hold)
{
    if (!serialOnly) {
        // Bound to the connection: a hang-up or a closed link ends the menu's sequence before its next step.
        transfer::LinkTransferHost check(host_->link(), host_->waitCounter());
        return transfer::admitTransfer(check, holder, nullptr, hold);
    }
    hold = ControllerOperationGate::instance().tryAcquire(holder);
    if (!hold) {
        transfer::showExclamation(transfer::RefusalTexts::Busy);
        return false;
    }
    // The serial port's answers are not looked for while its text is recorded.
    if (moduleState().protocolRecording && moduleState().protocolRecordingLine == LinkLine::Serial) {
        hold.release();
        transfer::showExclamation(transfer::RefusalTexts::Recording);
        return false;
    }
    if (!host_->serialPort().portOpen()) {
        hold.release();
        transfer::showExclamation(SerialClosedText);
        return false;
    }
    // On the serial port, whatever link SendToController would use: only the port's end ends it.
    hold.endsWithConnection(LinkLine::Serial);
    return true;
}

bool BatramMenus::goesOn(const ControllerOperationGate::Hold& hold) const
{
    return host_->alive() && !hold.connectionEnded();
}

bool BatramMenus::preamble(int Index, const ControllerOperationGate::Hold& hold)
{
    CommandSequence sequence(*sequenceHost_, QString());
    const Sequence ending = {step::ctrlA(), step::wait(10), step::line("TERMINATE SERTAST"), step::wait(5)};
    if (sequence.run(ending, &hold) != CommandSequence::Outcome::Completed)
        return false;
    // Whatever became of the transfer program (a cancelled dialog sends nothing), the controller is asked to start it;
    // unless the connection ended meanwhile.
    host_->sendTransferProgram(transferProgramIndex(Index), hold);
    if (!goesOn(hold))
        return false;
    const Sequence start = {step::wait(5), step::ctrlA(), step::wait(10), step::line("load ed.test"), step::wait(5)};
    return sequence.run(start, &hold) == CommandSequence::Outcome::Completed;
}

std::optional<QString> BatramMenus::chooseBackupFile(int Index)
{
    // The backup keeps the line it has prepared (the controller's transfer program waits) while its file is chosen.
    const ControllerOperationGate::KeptForAnswer kept;
    platform::FileDialogRequest request;
    request.title = QStringLiteral("Gepufferte Parameter-Datei erstellen");
    request.filter = kParameterFilter;
    request.initDir = purposeFolder(Index).toString();
    request.fileName = proposedName();
    for (;;) {
        const std::optional<QString> chosen = platform::chooseFile(request);
        if (!chosen || !host_->alive())
            return std::nullopt;
        if (QFileInfo::exists(platform::hostPath(*chosen))) {
            // Yes lets the finished dump replace the file; No and Cancel leave it as it is and show the dialog again.
            const platform::MsgResult answer =
                platform::msgBox(QStringLiteral("Bestehende Datei ersetzen - ") + *chosen + QStringLiteral("?"),
                                 platform::MsgButtons::YesNoCancel, platform::MsgIcon::Question, QString(), 0);
            if (!host_->alive())
                return std::nullopt;
            if (answer != platform::MsgResult::Yes) {
                request.fileName = *chosen;
                continue;
            }
        }
        purposeFolder(Index) = Variant::fromText(*chosen);
        host_->saveeinst();
        return chosen;
    }
}

bool BatramMenus::armDump(const QString& path, ControllerOperationGate::Hold& hold)
{
    // The dump runs on the line of its hold: only that line's text is its.
    const LinkLine line = hold.line().value_or(selectedLine());
    QString error;
    if (!host_->startDump(path, line, &error)) {
        // The line is free before the box waits for its OK.
        hold.release();
        transfer::showExclamation(error);
        return false;
    }
    dumpHold_ = std::move(hold);
    // The dump ends with its connection, as the key "e" ends it.
    dumpHold_.endsWithConnection(line, [this] { host_->endDump(); });
    return true;
}

void BatramMenus::savebatdelsa_Click(int Index)
{
    ControllerOperationGate::Hold hold;
    if (!admit(QStringLiteral("frmTerminal.savebatdelsa_Click"), false, hold))
        return;
    if (!preamble(Index, hold))
        return;
    const std::optional<QString> path = chooseBackupFile(Index);
    if (!path || !goesOn(hold) || !armDump(*path, hold))
        return;
    // On the dump's line, which keeps the backup's hold.
    host_->link().send(dumpHold_, QByteArray(1, '\x01'));
    // The dump may have ended meanwhile (the key "e"): nothing is asked for then.
    if (!wait(10) || !moduleState().batramDumpActive)
        return;
    host_->link().send(dumpHold_, "SENDBATB2BIN\r");
}

void BatramMenus::savebatdelsa2_Click(int Index)
{
    ControllerOperationGate::Hold hold;
    if (!admit(QStringLiteral("frmTerminal.savebatdelsa2_Click"), true, hold))
        return;
    const std::optional<QString> path = chooseBackupFile(Index);
    if (!path || !goesOn(hold) || !armDump(*path, hold))
        return;
    // Straight into the serial port, whatever link SendToController would use.
    auto write = [this](const QByteArray& bytes) {
        try {
            host_->serialPort().output(bytes);
            return true;
        } catch (const platform::ControlError& e) {
            host_->endDump();
            transfer::showExclamation(e.description());
            return false;
        }
    };
    if (!write(QByteArray(1, '\x01')))
        return;
    if (!wait(10) || !moduleState().batramDumpActive)
        return;
    write("SENDBIN\r");
}

void BatramMenus::sendbatdelsa_Click(int Index)
{
    ControllerOperationGate::Hold hold;
    if (!admit(QStringLiteral("frmTerminal.sendbatdelsa_Click"), false, hold))
        return;
    const QString question = Index == 1 ? QStringLiteral("Soll Delsa mit Reset gestoppt werden?")
                                        : QStringLiteral("Soll Orvik/Faron mit Reset gestoppt werden?");
    platform::MsgResult answer;
    {
        // The restore keeps the line for the reset the answer may ask for.
        const ControllerOperationGate::KeptForAnswer kept;
        answer = platform::msgBox(question, platform::MsgButtons::YesNo, platform::MsgIcon::Question, QString(), 1);
    }
    if (!goesOn(hold))
        return;
    CommandSequence sequence(*sequenceHost_, QString());
    if (answer == platform::MsgResult::Yes) {
        const Sequence reset = Index == 1 ? resetSequence("TERMINATE Watch -- PREVENT WATCHDOG", 60)
                                          : resetSequence("SYSTEM_RESET", 50);
        if (sequence.run(reset, &hold) != CommandSequence::Outcome::Completed)
            return;
    }
    if (sequence.run({step::wait(6)}, &hold) != CommandSequence::Outcome::Completed || !preamble(Index, hold))
        return;

    host_->link().scanner.txtvergl(hold.line().value_or(selectedLine())).clear();
    ScannerFlag::clearUnheld(moduleState().awaitingModemOk);

    platform::FileDialogRequest request;
    request.title = QStringLiteral("vorhandene Parameter-Datei senden");
    request.filter = kParameterFilter;
    request.initDir = purposeFolder(Index).toString();
    const std::optional<QString> path = transfer::chooseExistingFile(request);
    if (!goesOn(hold))
        return;
    if (!path) {
        transfer::showExclamation(transfer::AckTransfer::CancelText);
        return;
    }
    // In memory only: the settings files get it at the next saveeinst.
    purposeFolder(Index) = Variant::fromText(*path);

    BatramHost* host = host_.get();
    transfer::LinkTransferHost transferHost(host_->link(), host_->waitCounter(), [host] { return host->alive(); });
    transfer::AckTransfer restore(transfer::member(transfer::MemberId::BatramRestore), transferHost);
    restore.runFile(*path, &hold);
}

void BatramMenus::mnubatram_Click()
{
    // No folder of its own: the dialog opens where the previous file choice did.
    platform::FileDialogRequest request;
    request.title = QStringLiteral("DUE1 Datei auswählen");
    request.filter = QStringLiteral("Alle Dateien (*.*)|*.*");
    const std::optional<QString> chosen = transfer::chooseExistingFile(request);
    if (!host_->alive())
        return;
    if (!chosen) {
        host_->enableTransmitKey();
        return;
    }
    const QString outputPath = *chosen + QLatin1Char('b');
    auto failed = [&outputPath](const QString& reason) {
        transfer::showExclamation(reason + QLatin1Char('\n') + outputPath + QStringLiteral(" wurde nicht geschrieben."));
    };

    QFile input(platform::hostPath(*chosen));
    if (!input.open(QIODevice::ReadOnly)) {
        failed(input.errorString());
        return;
    }
    const QByteArray listing = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        failed(input.errorString());
        return;
    }
    input.close();

    const Due1Converter::Result result = Due1Converter::convert(listing);
    // The output takes the place of an earlier one only when it was written whole.
    AtomicFileWriter output(platform::hostPath(outputPath));
    if (!output.open() || !output.write(result.words) || !output.commit()) {
        failed(output.errorString());
        return;
    }
    host_->link().txtterm.setSelText(Due1Converter::echo(result));
    const QString warnings = Due1Converter::warnings(result);
    if (!warnings.isEmpty())
        transfer::showExclamation(warnings);
}

} // namespace kovar::maintenance
