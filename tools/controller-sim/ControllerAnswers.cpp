/*
 * Builds the controller's scripted answers on top of a SimController by registering command and
 * key handlers and one keyPressed listener in the constructor. Commands "FERNBED" and "EDINFO"
 * switch remote operation on and play their scripts. The key 'E' switches it off. Every key then
 * feeds the identification answer, the protocol acknowledgement count, the day records and the
 * start screen's menu. connected() and restart() reset the per-session state, and two single-shot
 * timers send the identification prompt and the download request a set time after a connect. Every
 * script goes out through play() with the output's default cut.
 */
#include "controller-sim/ControllerAnswers.h"

#include "controller-sim/ScreenWriter.h"

namespace sim {

QByteArray RemoteScript::header(const QByteArray& plantName)
{
    return " Ende: <E>      Invers: <I>             " + plantName.leftJustified(40, ' ', true);
}

RemoteScript RemoteScript::builtIn(const QByteArray& plantName, bool endWithBeendet, int pieceGapMs)
{
    RemoteScript s;
    s.menu = true;
    s.onFernbed.add("*FERNBED\r\n").pause(pieceGapMs).add(RemoteMenu(header(plantName)).start());
    s.onEdInfo.add("*EDINFO\r\n");
    s.onEnd.add(endWithBeendet ? QByteArray("   Fernbedienung beendet   ") : QByteArray(" - OFFLINE - "));
    return s;
}

QByteArray ControllerAnswers::idPromptText(IdPrompt prompt)
{
    switch (prompt) {
    case IdPrompt::Dots:
        // Both prompts are 34 characters long; they differ only in the two leading blanks.
        return QByteArray(34, '.');
    case IdPrompt::BlanksDots:
        return QByteArray(2, ' ') + QByteArray(32, '.');
    case IdPrompt::None:
        break;
    }
    return {};
}

ControllerAnswers::ControllerAnswers(SimController& controller, const Config& config, QObject* parent)
    : QObject(parent)
    , controller_(controller)
    , config_(config)
    , script_(RemoteScript::builtIn(config.plantName, config.endWithBeendet, config.pieceGapMs))
    , menu_(RemoteScript::header(config.plantName))
    , batram_(std::make_unique<BatramDumpSource>(controller, config.batram))
{
    // A script from a file replaces only the "FERNBED" answer, and it switches the menu off, so
    // keys get no answers from the built-in start screen's fields.
    if (config.fernbedScript) {
        script_.onFernbed = *config.fernbedScript;
        script_.menu = false;
    }
    controller.onCommand("FERNBED", [this](SimController&, const QByteArray&) {
        remoteOn_ = true;
        // The menu is started again on each "FERNBED", so every start screen begins with its first
        // field marked, whatever keys moved it before.
        menu_.start();
        play(script_.onFernbed);
    });
    controller.onCommand("EDINFO", [this](SimController&, const QByteArray&) {
        remoteOn_ = true;
        play(script_.onEdInfo);
    });
    controller.onKey('E', [this](SimController&, char) {
        // An 'E' outside remote operation is ignored and plays nothing.
        if (!remoteOn_)
            return;
        remoteOn_ = false;
        play(script_.onEnd);
    });
    controller.onCommand("EMPFWEITER", [this](SimController& c, const QByteArray&) {
        // The position is zero-padded to 8 digits: 12345 goes out as "00012345Fortsetzung Datei".
        c.send(QByteArray::number(config_.resumePosition).rightJustified(8, '0') + "Fortsetzung Datei");
    });
    for (auto it = config_.answers.cbegin(); it != config_.answers.cend(); ++it) {
        // Each answer word is copied into its handler now, so later edits to config().answers
        // change no registered answer and add no command.
        const QByteArray word = it.value();
        controller.onCommand(it.key(), [word](SimController& c, const QByteArray&) { c.send(word); });
    }
    // A key can count for several things at once: an identification answer, a protocol
    // acknowledgement (Chr(8)), a day-record request (Chr(12)) and a menu step.
    connect(&controller, &SimController::keyPressed, this, [this](char key) {
        if (awaitingId_)
            idAnswer_.append(key);
        if (key == '\b')
            ++protocolAcks_;
        if (remoteOn_ && key == '\x0c' && !config_.dayRecords.isEmpty())
            sendDayRecords();
        if (remoteOn_ && script_.menu) {
            if (const QByteArray answer = menu_.key(key); !answer.isEmpty())
                controller_.send(answer);
        }
    });
    // The identification answer is closed by the next command line, not by any particular key.
    connect(&controller, &SimController::commandLine, this, [this] { awaitingId_ = false; });
    idPromptTimer_.setSingleShot(true);
    connect(&idPromptTimer_, &QTimer::timeout, this, &ControllerAnswers::sendIdPrompt);
    requestTimer_.setSingleShot(true);
    connect(&requestTimer_, &QTimer::timeout, this, &ControllerAnswers::requestDownload);
}

void ControllerAnswers::restart()
{
    idPromptTimer_.stop();
    requestTimer_.stop();
    remoteOn_ = false;
    awaitingId_ = false;
    idAnswer_.clear();
}

void ControllerAnswers::connected()
{
    // Restarting first stops any prompt or request timer left from an earlier session before new
    // ones are armed.
    restart();
    // The configured delays are nominal times and are scaled before they reach the timers.
    if (config_.idPrompt != IdPrompt::None)
        idPromptTimer_.start(scaledMs(config_.idPromptDelayMs));
    if (config_.requestDownloadAfterMs >= 0)
        requestTimer_.start(scaledMs(config_.requestDownloadAfterMs));
}

void ControllerAnswers::sendIdPrompt()
{
    // What the terminal sent before the prompt (its answer to the connect) is no part of the answer.
    awaitingId_ = true;
    controller_.send(idPromptText(config_.idPrompt) + config_.idPromptTail);
}

void ControllerAnswers::sendLogEnd(const QByteArray& more)
{
    controller_.send("\x1b\x1b" "E" + more);
}

void ControllerAnswers::sendProtocol(const QByteArray& text)
{
    // The count starts from zero before the protocol goes out, so only backspaces that follow it
    // are counted.
    protocolAcks_ = 0;
    controller_.send(ScreenWriter().startRecording().text(text).endRecording());
}

void ControllerAnswers::requestDownload()
{
    controller_.send(ScreenWriter().requestDownload());
}

void ControllerAnswers::sendDayRecords()
{
    ScreenScript records;
    for (qsizetype i = 0; i < config_.dayRecords.size(); ++i) {
        // Pauses go only between records: three records give two gaps of dayRecordGapMs.
        if (i > 0)
            records.pause(config_.dayRecordGapMs);
        records.add(ScreenWriter().dayRecord(config_.dayRecords.at(i)));
    }
    play(records);
}

void ControllerAnswers::sendDayRecord(const QByteArray& record)
{
    play(ScreenScript(ScreenWriter().dayRecord(record)));
}

void ControllerAnswers::play(const ScreenScript& script)
{
    script.play(controller_.output(), controller_.output().defaultCut());
}

} // namespace sim
