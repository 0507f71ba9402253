// Start-up and shut-down of the main window.
#include "frame/frmTerminal.h"
#include "frame/PortSettings.h"

#include "shared/PhoneBookHooks.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"
#include "shared/SettingsLoader.h"

#include "platform/ControlError.h"
#include "platform/Dialogs.h"
#include "platform/Handlers.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/System.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include <exception>
#include <functional>
#include <utility>

namespace {

frmTerminal::EndProgram& endProgramSlot()
{
    static frmTerminal::EndProgram slot;
    return slot;
}

QString failureText(const std::exception& e)
{
    if (const auto* control = dynamic_cast<const platform::ControlError*>(&e))
        return control->description();
    if (const auto* settingsError = dynamic_cast<const kovar::SettingsError*>(&e))
        return settingsError->text();
    return QString::fromLocal8Bit(e.what());
}

// A font the window refuses: no name, or a size that is not a positive number.
QFont fontFromSettings(const kovar::Variant& name, const kovar::Variant& size)
{
    const QString family = name.toString();
    const std::optional<double> points = size.number();
    if (family.isEmpty() || !points || !(*points > 0) || *points > 2048)
        throw platform::ControlError(platform::InvalidPropertyValue, QStringLiteral("Ungültiger Eigenschaftswert"));
    QFont font(family);
    font.setPointSizeF(*points);
    return font;
}

} // namespace

bool operatorTelnetInUse()
{
    const std::optional<double> v = kovar::settings().network.useOperatorTelnet.number();
    return v && *v == 1;
}

void frmTerminal::setEndProgram(EndProgram endProgram)
{
    endProgramSlot() = std::move(endProgram);
}

void frmTerminal::Form_Load()
{
    secondsCounter = 0;

    kovar::SettingsDisplayHooks hooks;
    hooks.colourRemoteDisplay = [this](const kovar::RemoteDisplayColours& colours) { applyRemoteColours(colours); };
    hooks.setRemoteAutoStartChecked = [this](bool checked) { fernbedauto->setChecked(checked); };
    kovar::SettingsLoader loader(platform::programFolder(), kovar::settings(), hooks);

    for (;;) {
        // Restart point: every new pass of the loader and the recovery continue here.
        setUpWindow();
        try {
            if (loader.readPass() == kovar::SettingsLoader::Pass::StartOver)
                continue;
            setWindowTitle(QStringLiteral("Kovar  V72"));
            kovar::moduleState().showTcpText = true;
            applyFontsAndPort();
        } catch (const std::exception& e) {
            QString text = failureText(e);
            bool recovered = false;
            try {
                recovered = loader.recover();
            } catch (const std::exception& again) {
                text = failureText(again);
            }
            if (recovered)
                continue;
            platform::msgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
            endProgram(1);
            return;
        }
        break;
    }
    // Told once the window shows (see showEvent).
    damagedSettingsNotices_ = loader.keptFiles();

    display.screen.blankAll();
    link.fields.cursorRow = 1;
    link.fields.cursorCol = 1;
    // Both lines' connections start without remote operation and with their text shown (LineConnection).

    portOpenTicks = 0;
    Timer26.setEnabled(true);

    kovar::checkRestartCounter(kovar::settings().terminal);

    if (kovar::settings().network.autoCollectIndex.isAbove(0)) {
        resumeTicks = 0;
        Timer27.setEnabled(true);
    }

    visAliveCountdown = 0;
    Timer28.setEnabled(true);

    // The item a visualisation follows; a second terminal finds it served and serves nothing.
    visualisation.serve();
}

void frmTerminal::setUpWindow()
{
    link.txtterm.clear();
    txtterm->setTextColor(QColor(0, 0, 255));
    txtterm->setVisible(true);

    platform::Dialogs::setApplicationTitle(QStringLiteral("Kovar"));

    imgNotConnected->raise();

    // The whole screen as far as windows may take it (without the system's task bars).
    const QSize screen = platform::availableScreenArea().size();
    const int w = screen.width();
    const int h = screen.height();
    if (w > 0 && h > 0) {
        resize(w, h);
        platform::placeWindow(*this, {0, 0});
        layOutViews(w, h);
    }
}

void frmTerminal::layOutViews(int width, int height)
{
    const int viewWidth = int(platform::roundHalfEven(0.99 * width));
    double factor = 0.7;
    if (height > 650)
        factor = 0.8;
    else if (height > 590)
        factor = 0.77;
    const int viewHeight = int(platform::roundHalfEven(factor * height));
    txtterm->setGeometry(0, 0, viewWidth, viewHeight);
    Picture1->setGeometry(0, 0, viewWidth, viewHeight);
    picture1Image.resize(Picture1->size());
    txtsnapshot->setGeometry(viewWidth / 2, 0, viewWidth - viewWidth / 2, viewHeight);
    clrtxtsnap->move(viewWidth - clrtxtsnap->width() - 4, viewHeight - clrtxtsnap->height() - 4);
    txttest10->setGeometry(viewWidth / 2, 0, viewWidth - viewWidth / 2, viewHeight);
    Frame1->move(0, viewHeight + 4);
    Command1->move(Frame1->width() + 8, viewHeight + 5);
    txttest3->move(Command1->x() + Command1->width() + 8, viewHeight + 5);
    picipunterbr->move(txttest3->x() + txttest3->width() + 8, viewHeight + 4);
    // The notices of a protocol recording (one of the two at a time) and of a BATRAM dump, below the lamps.
    txtprotschreib->setGeometry(0, viewHeight + 34, 360, 24);
    txtprotwarn->setGeometry(0, viewHeight + 34, 360, 24);
    txtbattload->setGeometry(368, viewHeight + 34, 300, 24);
}

void frmTerminal::applyFontsAndPort()
{
    kovar::TerminalSettings& t = kovar::settings().terminal;
    const QString einstPath =
        kovar::programFilePath(platform::programFolder(), QString::fromLatin1(kovar::kTerminalSettingsFile));
    // A refusal names the setting and its file, after the control's own text.
    auto applying = [&einstPath](const char* item, const std::function<void()>& step) {
        try {
            step();
        } catch (const platform::ControlError& e) {
            throw kovar::SettingsError(kovar::settingFailureText(e.description(), QString::fromLatin1(item), einstPath));
        }
    };

    applying("remoteFontName", [&] { setRemoteFont(fontFromSettings(t.remoteFontName, t.remoteFontSize)); });

    // A terminal font that is missing or refused (a file cut short, a damaged item) is no reason to reset the port
    // settings: it falls back to the default its upgrade step gives it, and the start goes on with that saved.
    QFont terminalFont;
    try {
        terminalFont = fontFromSettings(t.terminalFontName, t.terminalFontSize);
    } catch (const platform::ControlError&) {
        t.terminalFontName = kovar::Variant::fromText(QStringLiteral("Courier"));
        t.terminalFontSize = kovar::Variant::fromInteger(12);
        terminalFont = fontFromSettings(t.terminalFontName, t.terminalFontSize);
        kovar::writeSettingsFiles(platform::programFolder());
    }
    txtterm->setFont(terminalFont);

    applying("commSettings", [&] { MSComm1.setSettings(t.commSettings.toString()); });
    applying("commPort", [&] { MSComm1.setCommPort(portNumberFromSettings(t.commPort)); });
    applying("commHandshaking", [&] { MSComm1.setHandshaking(handshakingFromSettings(t.commHandshaking)); });
}

void frmTerminal::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (damagedSettingsNotices_.isEmpty())
        return;
    const QStringList notices = std::exchange(damagedSettingsNotices_, {});
    // After the window has appeared, not inside its showing.
    QMetaObject::invokeMethod(
        this,
        [notices] {
            for (const QString& kept : notices)
                platform::msgBox(QStringLiteral("Die Einstellungen waren beschädigt und wurden zurückgesetzt. "
                                                "Die alte Datei liegt unter %1.")
                                     .arg(kept),
                                 platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        },
        Qt::QueuedConnection);
}

void frmTerminal::saveeinst()
{
    try {
        kovar::writeSettingsFiles(platform::programFolder());
    } catch (const kovar::SettingsError& e) {
        platform::msgBox(e.text(), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    }
}

void frmTerminal::Timerglobal_Timer()
{
    ++secondsCounter;
    txttest3->setText(QString::number(secondsCounter));
}

void frmTerminal::Timer26_Timer()
{
    ++portOpenTicks;
    if (portOpenTicks != 4)
        return;
    // A close that began while the port's message was open (a stop asked for then) ends the tick: no second try and
    // no further message behind it.
    QPointer<frmTerminal> alive(this);
    mnuOpen_Click();
    if (!alive)
        return;
    if (!MSComm1.portOpen() && !shuttingDown())
        mnuOpen_Click();
    if (!alive)
        return;
    MSComm1.setInputLen(0);
    if (!MSComm1.portOpen() && !operatorTelnetInUse() && !shuttingDown())
        platform::msgBox(QStringLiteral("Com-Port läßt sich nicht öffnen, Einstellungen überprüfen"));
    if (!alive)
        return;
    setPanelText(QStringLiteral("projekt"), QStringLiteral("offline"));
    Timer26.setEnabled(false);
}

void frmTerminal::Timer27_Timer()
{
    if (resumeTicks >= 20) {
        Timer27.setEnabled(false);
        return;
    }
    // The hang-up of the 10th second asks the line as every timer does: while an operation owns it (a download the
    // user began, say), the countdown stays before its 10th second and the hang-up goes out once the line is free,
    // still ten seconds before the run resumes. The hang-up takes the line in this same tick and owns it while it
    // runs.
    if (resumeTicks == 9 && MSComm1.portOpen() && !link.lineFree())
        return;
    ++resumeTicks;
    if (resumeTicks == 1)
        writeToTerminal(QStringLiteral("Fortsetzung autom. Datenabholung (Abbrechen mit Kovar beenden) "));
    if (resumeTicks <= 19)
        writeToTerminal(QStringLiteral("."));
    if (resumeTicks == 10 && MSComm1.portOpen()) {
        QPointer<frmTerminal> alive(this);
        hangUp(kovar::LinkLine::Serial);
        if (!alive)
            return;
    }
    if (resumeTicks == 15 && MSComm1.portOpen())
        Timer6.setEnabled(true);
    if (resumeTicks == 20) {
        if (const auto& weiterholen = kovar::phoneBookHooks().weiterholen)
            weiterholen();
        Timer27.setEnabled(false);
    }
}

void frmTerminal::Timer28_Timer()
{
    if (visAliveCountdown > 0)
        --visAliveCountdown;
}

void frmTerminal::closeEvent(QCloseEvent* event)
{
    // A close request that arrives while the shut-down waits is the same request.
    if (closing_ || programEnded_) {
        event->ignore();
        return;
    }
    closing_ = true;
    // What the close clears for the next start; a close the user cancels puts it back.
    const kovar::NetworkSettings& network = kovar::settings().network;
    const kovar::Variant collectIndex = network.autoCollectIndex;
    const kovar::Variant collectLog = network.autoCollectLogPath;
    holdTimersForClose();
    QPointer<frmTerminal> alive(this);
    Form_QueryUnload();
    if (!alive)
        return;
    const bool unloaded = Form_Unload();
    if (!alive)
        return;
    closing_ = false;
    if (unloaded) {
        event->accept();
    } else {
        // A cancel leaves everything as it was: a running collection goes on, and a later start still resumes it.
        kovar::NetworkSettings& kept = kovar::settings().network;
        kept.autoCollectIndex = collectIndex;
        kept.autoCollectLogPath = collectLog;
        saveeinst();
        if (!alive)
            return;
        resumeTimersAfterCancelledClose();
        event->ignore();
    }
}

void frmTerminal::holdTimersForClose()
{
    heldForClose_.clear();
    for (platform::FormTimer* t : {&Timer26, &Timer27, &Timer3, &Timer4, &Timer11}) {
        if (t->enabled())
            heldForClose_.push_back(t);
        t->setEnabled(false);
    }
    // The collection ends with the close (its index is cleared for the next start): its scheduler takes no entry more
    // while the close waits. The run keeps what it holds, so that a cancelled close lets it go on where it was.
    collectionHeldForClose_ = false;
    if (const auto& stop = kovar::phoneBookHooks().stopCollectionScheduler)
        collectionHeldForClose_ = stop();
}

void frmTerminal::resumeTimersAfterCancelledClose()
{
    for (platform::FormTimer* t : std::exchange(heldForClose_, {}))
        t->setEnabled(true);
    if (std::exchange(collectionHeldForClose_, false)) {
        if (const auto& resume = kovar::phoneBookHooks().resumeCollectionScheduler)
            resume();
    }
}

void frmTerminal::stopRequested()
{
    if (programEnded_)
        return;
    stopSignalled_ = true;
    if (!stopUnderway_)
        stopUnderway_.emplace();
    if (!closing_) {
        close();
        return;
    }
    // The close runs already and goes on without asking; its question, when open, is answered by the end itself.
    if (drainQuestionOpen_)
        finishUnload();
}

void frmTerminal::Form_QueryUnload()
{
    writeToTerminal(QStringLiteral("ENDE!!!!! \r\n"));
    secondsCounter = 0;
    kovar::NetworkSettings& network = kovar::settings().network;
    network.autoCollectIndex = kovar::Variant::fromInteger(0);
    network.autoCollectLogPath = kovar::Variant::fromText(QString());
    QPointer<frmTerminal> alive(this);
    platform::waitTicks(waitTicks, 5, platform::WaitKind::Pause);
    if (!alive)
        return;
    saveeinst();
}

bool frmTerminal::Form_Unload()
{
    QPointer<frmTerminal> alive(this);
    if (MSComm1.portOpen()) {
        for (;;) {
            // 100 ticks of Timer5: 10 s.
            const bool timedOut = platform::waitTicks(waitTicks, 100, platform::WaitKind::Pause, [this] {
                return MSComm1.portOpen() && MSComm1.outBufferCount() > 0;
            });
            if (!alive)
                return false;
            if (programEnded_)
                return true;
            // A stop asked for by the system does not wait for a user's answer: as Ignore.
            if (!timedOut || !MSComm1.portOpen() || MSComm1.outBufferCount() == 0 || stopSignalled_)
                break;
            drainQuestionOpen_ = true;
            const platform::MsgResult answer =
                platform::msgBox(QStringLiteral("Daten können nicht gesendet werden"),
                                 platform::MsgButtons::AbortRetryIgnore, platform::MsgIcon::Question);
            if (!alive)
                return false;
            drainQuestionOpen_ = false;
            // A stop that came while the question was open has ended the program already.
            if (programEnded_)
                return true;
            if (answer == platform::MsgResult::Abort)
                return false;
            if (answer == platform::MsgResult::Retry)
                continue;
            break;
        }
    }
    finishUnload();
    return true;
}

void frmTerminal::finishUnload()
{
    if (programEnded_)
        return;
    if (const auto& end = kovar::phoneBookHooks().endCollectionRun)
        end();
    if (MSComm1.portOpen()) {
        try {
            MSComm1.setPortOpen(false);
        } catch (const platform::ControlError&) {
        }
    }
    if (link.log.isOpen())
        mnuCloseLog_Click();
    endProgram(0);
}

void frmTerminal::mnuFileExit_Click()
{
    // Only the unload steps: no end marker, no save, and the collection state stays for the next start.
    if (closing_ || programEnded_)
        return;
    closing_ = true;
    QPointer<frmTerminal> alive(this);
    Form_Unload();
    if (alive)
        closing_ = false;
}

void frmTerminal::endProgram(int exitCode)
{
    // Windows that hold unsaved data (the archive window above all) save it in their own close; they are closed that
    // way before the program ends.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows.append(w);
    for (const QPointer<QWidget>& w : windows) {
        if (!w || w == this || !w->isVisible())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog)
            continue;
        w->close();
    }

    programEnded_ = true;
    exitCode_ = exitCode;
    // Nothing of this window runs after the end.
    for (platform::FormTimer* t : {&Timerglobal, &Timer26, &Timer27, &Timer28, &Timer5, &Timer6, &Timer11, &Timer7,
                                   &Timer8, &Timer10, &Timer3, &Timer4, &Timer9, &Timer12, &Timer20, &Timer23,
                                   &Timer24, &Timer30, &Timer31})
        t->setEnabled(false);
    // The handlers whose windows closed above (each ended as cancelled) go to their ends now: the event loop takes no
    // next pass after the end.
    platform::finishWokenHandlers();

    if (const EndProgram& replaced = endProgramSlot())
        replaced(exitCode);
    else
        QCoreApplication::exit(exitCode);
}
