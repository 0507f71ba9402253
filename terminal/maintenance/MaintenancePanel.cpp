/*
 * Turns a PanelDesign into a live window and runs what its buttons start. The `act` helpers and
 * the item builders make the design's data; the constructor builds the groups, shrinking the font
 * until they fit the design's client size. A click runs a command sequence through a
 * PanelSequenceHost, or a block or raw transfer through the link, each inside an Operation that
 * counts this panel's own work. The controller operation gate's listener and the own count decide
 * in `updateEnabled` which buttons are enabled, and `closeEvent` refuses to close while an own
 * operation runs unless the program is shutting down.
 */
#include "maintenance/MaintenancePanel.h"

#include "maintenance/MaintenancePanels.h"

#include "transfer/AckTransfer.h"
#include "transfer/RawStream.h"
#include "transfer/TransferHost.h"

#include "link/ControllerLink.h"

#include "shared/ControllerOperationGate.h"
#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/Handlers.h"
#include "platform/System.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kovar::maintenance {

namespace {

// The screen's pixels per inch; twips are 1/1440 inch.
double screenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 96 dpi is assumed.
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

// The design's font size of every control.
constexpr qreal kPointSize = 8;
constexpr qreal kSmallestPointSize = 6;

} // namespace

int twipsToPixels(int twips)
{
    // At 96 dpi, 1440 twips are 96 pixels and 6300 twips are 420.
    return qRound(twips * screenDpi() / 1440.0);
}

// --- design helpers --------------------------------------------------------------------------------------------

namespace act {

PanelAction sequence(const maintenance::Sequence& steps)
{
    PanelAction a;
    a.kind = PanelAction::Sequence;
    a.steps = steps;
    return a;
}

PanelAction reset(const QByteArray& command, int resetTicks)
{
    PanelAction a;
    a.kind = PanelAction::Reset;
    // The reset's steps are built here, from its command and tick count, so the click only has to
    // run them.
    a.steps = resetSequence(command, resetTicks);
    return a;
}

PanelAction block(transfer::MemberId member, int argument, bool hide)
{
    PanelAction a;
    a.kind = PanelAction::Block;
    a.block = member;
    a.argument = argument;
    a.hide = hide;
    return a;
}

PanelAction stream(transfer::RawMemberId member, int argument, bool hide)
{
    PanelAction a;
    a.kind = PanelAction::Stream;
    a.stream = member;
    a.argument = argument;
    a.hide = hide;
    return a;
}

PanelAction lcd(int kind)
{
    PanelAction a;
    a.kind = PanelAction::Lcd;
    a.lcdKind = kind;
    return a;
}

PanelAction close()
{
    PanelAction a;
    a.kind = PanelAction::Close;
    return a;
}

PanelAction none()
{
    return {};
}

} // namespace act

PanelItem button(const QString& name, const QString& caption, const PanelAction& action,
                 std::optional<QColor> background)
{
    PanelItem item;
    item.kind = PanelItem::Button;
    item.name = name;
    item.text = caption;
    // For a button the colour is its face; for a label it is the text colour.
    item.colour = background;
    item.action = action;
    return item;
}

PanelItem largeButton(const QString& name, const QString& caption, const PanelAction& action)
{
    PanelItem item = button(name, caption, action);
    item.large = true;
    return item;
}

PanelItem checkBox(const QString& name)
{
    PanelItem item;
    item.kind = PanelItem::CheckBox;
    item.name = name;
    return item;
}

PanelItem label(const QString& text, std::optional<QColor> textColour)
{
    PanelItem item;
    item.kind = PanelItem::Label;
    item.text = text;
    item.colour = textColour;
    return item;
}

// --- frame ------------------------------------------------------------------------------------------------------

PanelFrame::PanelFrame(const QColor& border, QWidget* parent) : QFrame(parent), border_(border)
{
    // The frame draws nothing itself; the border comes only from paintEvent.
    setFrameShape(QFrame::NoFrame);
}

void PanelFrame::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    QPen pen(border_);
    pen.setWidth(kBorderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // Insetting by half the pen width keeps the whole 2-pixel stroke inside the widget; drawn on
    // rect() itself, half of it would be clipped.
    painter.drawRect(QRectF(rect()).adjusted(kBorderWidth / 2.0, kBorderWidth / 2.0, -kBorderWidth / 2.0,
                                             -kBorderWidth / 2.0));
}

// --- sequence host ----------------------------------------------------------------------------------------------

PanelSequenceHost::PanelSequenceHost(MaintenancePanel& panel) : panel_(&panel) {}

platform::WaitCounter& PanelSequenceHost::waitCounter()
{
    // The same counter the panel's transfers wait on, driven by Timer5.
    return panel_->waitTicks;
}

bool PanelSequenceHost::alive() const
{
    // panel_ is a QPointer, so a deleted panel reads as not alive and the sequence stops.
    return MaintenancePanel::running(panel_);
}

void PanelSequenceHost::send(LinkLine line, const QByteArray& bytes)
{
    // Without a link the bytes are dropped and nothing reports it.
    if (ControllerLink* link = ControllerLink::instance())
        link->sendOn(line, bytes);
}

int PanelSequenceHost::checkMinusX() const
{
    return panel_ ? panel_->checkMinusXValue() : 0;
}

QString PanelSequenceHost::switchPort(const QByteArray& speed)
{
    const MainWindowServices& main = mainWindowServices();
    // Without the main window's port the switch is skipped and the result is empty.
    if (!main.MSComm1)
        return {};
    const QString commPort = settings().terminal.commPort.toString();
    // The port setting is read at each switch; progress text goes to the main window's "Settings"
    // panel only when it offers a setter.
    return switchPortSpeed(*main.MSComm1, speed, commPort, [&main](const QString& text) {
        if (main.setPanelText)
            main.setPanelText(QStringLiteral("Settings"), text);
    });
}

// --- panel ------------------------------------------------------------------------------------------------------

const QString MaintenancePanel::CloseRefusedText =
    QStringLiteral("Das Fenster kann erst nach dem Ende seiner Befehlsfolge geschlossen werden.");

MaintenancePanel::Operation::Operation(MaintenancePanel& panel) : panel_(&panel)
{
    // The count rises on construction and falls in the destructor, so an operation ends however
    // its handler returns; the QPointer skips the end if the panel is gone.
    panel.beginOperation();
}

MaintenancePanel::Operation::~Operation()
{
    if (panel_)
        panel_->endOperation();
}

void MaintenancePanel::beginOperation()
{
    ++ownOperations_;
    // The close button follows the own count, so it is disabled from the first begin to the
    // matching end.
    updateEnabled();
}

void MaintenancePanel::endOperation()
{
    --ownOperations_;
    updateEnabled();
}

MaintenancePanel::MaintenancePanel(const PanelDesign& design) : QWidget(nullptr), design_(design)
{
    setObjectName(design_.name);
    // Closing deletes the panel; the destructor then drops the gate listener.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(design_.caption);
    if (design_.fixedDialog)
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowCloseButtonHint);
    else
        setWindowFlags(Qt::Window);
    QFont f = font();
    // The font is set before building so that `buildToFit` starts at the design's 8 points.
    f.setPointSizeF(kPointSize);
    setFont(f);
    if (design_.background) {
        QPalette p = palette();
        p.setColor(QPalette::Window, *design_.background);
        setPalette(p);
        setAutoFillBackground(true);
    }

    const QSize client(twipsToPixels(design_.clientTwips.width()), twipsToPixels(design_.clientTwips.height()));
    buildToFit(client);
    // The layout is activated before the size is fixed, so the controls take their geometry at the
    // final client size.
    layout()->activate();
    if (design_.fixedDialog)
        setFixedSize(client);
    else
        resize(client);

    // A button disabled while an operation holds the line keeps the keyboard: keys pressed meanwhile act on nothing.
    platform::formcontrols::keepKeyboardWhileDisabled(this);
    // The listener captures this, so it must be removed in the destructor before the panel is
    // freed.
    gateListener_ = ControllerOperationGate::instance().addListener([this](bool) { updateEnabled(); });
    // Sets the buttons once for the gate's current state, before any change is reported.
    updateEnabled();
}

MaintenancePanel::~MaintenancePanel()
{
    ControllerOperationGate::instance().removeListener(gateListener_);
    forgetPanel(this);
}

void MaintenancePanel::build()
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->setSpacing(4);
    // The index moves inside the loop: a full-width group takes one row, and each run of following
    // left or right groups takes one two-column block, so Full, Left, Right, Full gives three
    // blocks.
    for (qsizetype i = 0; i < design_.groups.size();) {
        const PanelGroup& group = design_.groups[i];
        if (group.side == PanelGroup::Full) {
            main->addWidget(buildGroup(group));
            ++i;
            continue;
        }
        // Left and right groups that follow each other stand in two columns.
        auto* columns = new QHBoxLayout;
        columns->setSpacing(6);
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        left->setSpacing(4);
        right->setSpacing(4);
        for (; i < design_.groups.size() && design_.groups[i].side != PanelGroup::Full; ++i) {
            const PanelGroup& g = design_.groups[i];
            (g.side == PanelGroup::Left ? left : right)->addWidget(buildGroup(g));
        }
        // The stretch keeps the groups at the top of their columns when one column is shorter.
        left->addStretch(1);
        right->addStretch(1);
        // Equal stretch factors make both columns the same width.
        columns->addLayout(left, 1);
        columns->addLayout(right, 1);
        main->addLayout(columns);
    }
}

void MaintenancePanel::buildToFit(const QSize& client)
{
    // The design's size holds every control at the design's font; where this system's font is wider, the controls
    // are built again with a smaller one until they fit.
    QFont f = font();
    for (;;) {
        build();
        const QSize needed = layout()->totalMinimumSize();
        // At 6 points the loop stops whether or not the controls fit.
        if ((needed.width() <= client.width() && needed.height() <= client.height())
            || f.pointSizeF() <= kSmallestPointSize)
            return;
        // The lists and the box pointer are cleared with the widgets they point to, so that the
        // next build starts empty.
        qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        delete layout();
        controls_.clear();
        actions_.clear();
        checkminusx = nullptr;
        // A narrower face of the font first, then smaller sizes.
        if (f.stretch() != QFont::Condensed)
            f.setStretch(QFont::Condensed);
        else
            f.setPointSizeF(f.pointSizeF() - 0.5);
        setFont(f);
    }
}

QWidget* MaintenancePanel::buildGroup(const PanelGroup& group)
{
    QWidget* box = nullptr;
    if (group.frame == PanelGroup::NoFrame)
        box = new QWidget(this);
    else
        box = new PanelFrame(group.frame == PanelGroup::RedFrame ? colour::red : colour::frameBlue, this);
    auto* rows = new QVBoxLayout(box);
    // Framed groups keep 2 + 3 = 5 pixels between the border and their rows.
    const int margin = group.frame == PanelGroup::NoFrame ? 0 : PanelFrame::kBorderWidth + 3;
    rows->setContentsMargins(margin, margin, margin, margin);
    rows->setSpacing(3);
    for (const PanelRow& row : group.rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        for (const PanelItem& item : row)
            addItem(line, item);
        rows->addLayout(line);
    }
    return box;
}

void MaintenancePanel::addItem(QHBoxLayout* line, const PanelItem& item)
{
    switch (item.kind) {
    case PanelItem::Button: {
        auto* b = new QPushButton(item.text, this);
        b->setObjectName(item.name);
        b->setAutoDefault(false);
        if (item.colour)
            platform::formcontrols::setFaceColour(b, *item.colour);
        if (item.large)
            b->setMinimumHeight(b->sizeHint().height() * 3 / 2);
        // The item is copied into the handler, so a click carries the action and name it was built
        // with.
        platform::onEvent(b, &QPushButton::clicked, this, [this, item] { clicked(item); });
        // Buttons stretch 3, labels 2 and boxes 0: in a row of one button and one label, the
        // button takes 3/5 of the spare width.
        line->addWidget(b, 3);
        controls_.append(b);
        actions_.append({b, item.action});
        break;
    }
    case PanelItem::CheckBox: {
        auto* c = new QCheckBox(this);
        c->setObjectName(item.name);
        line->addWidget(c, 0);
        controls_.append(c);
        // Only a box of exactly this name becomes the panel's " (-X)" box.
        if (item.name == QLatin1String("checkminusx"))
            checkminusx = c;
        break;
    }
    case PanelItem::Label: {
        // A text of several lines is a label per line, one under the other.
        auto* stack = new QVBoxLayout;
        stack->setSpacing(0);
        // Each line of the text becomes its own label, all with the same colour.
        for (const QString& text : item.text.split(QLatin1Char('\n'))) {
            auto* l = new QLabel(text, this);
            l->setWordWrap(true);
            if (item.colour) {
                QPalette p = l->palette();
                p.setColor(QPalette::WindowText, *item.colour);
                l->setPalette(p);
            }
            stack->addWidget(l);
            controls_.append(l);
        }
        line->addLayout(stack, 2);
        break;
    }
    }
}

QAbstractButton* MaintenancePanel::control(const QString& name) const
{
    // The first control with that name is returned, cast to a button; labels get no object name.
    for (QWidget* w : controls_)
        if (w->objectName() == name)
            return qobject_cast<QAbstractButton*>(w);
    return nullptr;
}

QPushButton* MaintenancePanel::button(const QString& name) const
{
    return qobject_cast<QPushButton*>(control(name));
}

QList<PanelFrame*> MaintenancePanel::frames() const
{
    // Also where the panel's content has moved into a scroll area on a small screen.
    return findChildren<PanelFrame*>();
}

QString MaintenancePanel::handlerName(const QString& control) const
{
    // A design named "P" and the control "Command16" give "P.Command16_Click".
    return design_.name + QLatin1Char('.') + control + QStringLiteral("_Click");
}

QPoint MaintenancePanel::placement() const
{
    // Single precision, as the screen's units are; a panel that does not fit stays partly outside the screen.
    const QSize screen = platform::screenSize();
    // Screen 1920 × 1080 and k 1.7 give 1129.41 and 135, rounded to (1129, 135).
    const float left = float(screen.width()) / float(design_.k);
    const float top = float(screen.height()) / 8.0f;
    return {qRound(left), qRound(top)};
}

void MaintenancePanel::place()
{
    platform::placeWindow(*this, placement());
}

int MaintenancePanel::checkMinusXValue() const
{
    return checkminusx && checkminusx->isChecked() ? 1 : 0;
}

void MaintenancePanel::Form_Load()
{
    // A panel placed at activation is not placed here; `showPanel` and the activation event do it.
    if (!design_.placeOnActivate)
        place();
    if (checkminusx)
        checkminusx->setChecked(true);
    // One tick takes the counter from 0 below 1 and the ticker stops itself.
    Timer5.setEnabled(true);
}

void MaintenancePanel::Form_Activate()
{
    if (design_.placeOnActivate)
        place();
}

void MaintenancePanel::showPanel()
{
    show();
    raise();
    activateWindow();
    // Being shown by the menu or after a hidden transfer is an activation, also when the window system reports none
    // (the panel was active already).
    Form_Activate();
}

bool MaintenancePanel::event(QEvent* event)
{
    // Every activation, from the window system or not, goes through Form_Activate before Qt's
    // handling.
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(event);
}

void MaintenancePanel::cmdexit_Click()
{
    close();
}

void MaintenancePanel::Commandreset_Click()
{
    // The reset runs the steps stored with the button named "Commandreset"; a panel without it
    // does nothing. Reset clicks come here, so an override of this method changes them too.
    for (const auto& [b, action] : actions_)
        if (b->objectName() == QLatin1String("Commandreset"))
            runSequence(b->objectName(), action.steps);
}

bool MaintenancePanel::running(const QPointer<MaintenancePanel>& panel)
{
    // stopped_ is set only by stopOperation; a null pointer means the panel was deleted.
    return panel && !panel->stopped_ && !programEnded();
}

void MaintenancePanel::stopOperation()
{
    stopped_ = true;
    Timer5.setEnabled(false);
}

void MaintenancePanel::closeEvent(QCloseEvent* event)
{
    // While an own operation runs, a close is refused with a message unless the program is
    // shutting down; then the operation is stopped and the close goes on.
    if (operationRunning()) {
        if (!shuttingDown()) {
            event->ignore();
            platform::msgBox(CloseRefusedText, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
            return;
        }
        stopOperation();
    }
    // The ticker is turned off for every accepted close, with or without a running operation.
    Timer5.setEnabled(false);
    forgetPanel(this);
    event->accept();
}

void MaintenancePanel::clicked(const PanelItem& item)
{
    const PanelAction& action = item.action;
    switch (action.kind) {
    case PanelAction::None:
        break;
    case PanelAction::Sequence:
        runSequence(item.name, action.steps);
        break;
    case PanelAction::Reset:
        Commandreset_Click();
        break;
    case PanelAction::Block:
    case PanelAction::Stream:
        runTransfer(action);
        break;
    case PanelAction::Lcd:
        // The LCD kind is stored in the module state before the dialog opens.
        moduleState().lcdDeviceKind = int16_t(action.lcdKind);
        showLcdTextDialog();
        break;
    case PanelAction::Close:
        cmdexit_Click();
        break;
    }
}

void MaintenancePanel::runSequence(const QString& control, const Sequence& steps)
{
    // The Operation counts until `run` returns, keeping the close button disabled for the whole
    // sequence.
    Operation operation(*this);
    PanelSequenceHost host(*this);
    CommandSequence sequence(host, handlerName(control));
    sequence.run(steps);
}

void MaintenancePanel::runTransfer(const PanelAction& action)
{
    ControllerLink* link = ControllerLink::instance();
    if (!link)
        return;
    // The panel deletes itself on close, so the lambdas hold a QPointer and the end checks it
    // before touching the panel.
    QPointer<MaintenancePanel> self(this);
    Operation operation(*this);
    transfer::LinkTransferHost host(*link, waitTicks, [self] { return running(self); });
    // The panel is hidden only for transfers that ask for it, and shown again afterwards only if
    // it and the program still run.
    if (action.hide)
        hide();
    if (action.kind == PanelAction::Block) {
        transfer::AckTransfer t(transfer::member(action.block), host);
        t.run(action.argument);
    } else {
        transfer::RawStream s(transfer::rawMember(action.stream), host);
        // The stream reads the box at the time it asks, and gets 0 once the panel has gone.
        s.setCheckMinusX([self] { return self ? self->checkMinusXValue() : 0; });
        s.run(action.argument);
    }
    // Shown again however the transfer ended, unless the panel or the program went meanwhile.
    if (action.hide && running(self))
        showPanel();
}

void MaintenancePanel::updateEnabled()
{
    const bool busy = ControllerOperationGate::instance().busy();
    for (const auto& [b, action] : actions_) {
        // Close follows only this panel's own count; gate-taking buttons follow the global gate;
        // any other button is left as it is.
        if (action.kind == PanelAction::Close)
            b->setEnabled(ownOperations_ == 0);
        else if (action.takesGate())
            b->setEnabled(!busy);
    }
}

} // namespace kovar::maintenance
