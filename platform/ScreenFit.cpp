#include "platform/ScreenFit.h"

#include "platform/FormControls.h"
#include "platform/System.h"

#include <QAbstractNativeEventFilter>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

#include <xcb/xcb.h>

namespace platform {

namespace {

const char* const kScrollArea = "screenFitScrollArea";
const char* const kFit = "screenFit";

// What the fit keeps of one window; a child object of the window.
class WindowFit : public QObject {
public:
    explicit WindowFit(QWidget& window) : QObject(&window) {}

    bool known = false;      // the window has been looked at once, and the next four fields hold
    bool byHand = false;     // its controls are placed by hand, not by a layout
    QSize reach;             // by hand: how far the controls it showed first reach in what holds them
    QSize chrome;            // by hand: what the window holds around that (menus, tool and status bars)
    QMargins frame;          // the frame the last fit worked with
    QSize design;            // the size the window had when it was first shown, before any fit: its design
    bool shown = false;      // the window's own show has come (the controls shown with it are not panels)
    bool busy = false;       // a fit of the window runs
    bool fitDue = false;     // a fit is posted
    bool contentDue = false; // a fit to the size its layout asks for is posted
    // The sizes the program gave the shown window that the window system has not answered yet, oldest first. It answers
    // in the order it was asked, so a size it reports that is one of the earlier ones is a late answer on the way to
    // the latest one: a fit to it would ask for it again (a move carries the size the program sees).
    QList<QSize> asked;
    QList<QPoint> placed; // the same for the places the program gave it
    // Every place the program gave the window since its show, answered or not: a window manager may carry a request
    // out again after a placing of its own (a maximize it gives up).
    QList<QPoint> placedSinceShow;
    int reports = 0;           // how many places and sizes the window system has reported for it
    bool lostCheckDue = false; // a look for a lost answer is posted
    QRect askedAgain;          // what the program saw when it last asked again for it after a lost answer
};

WindowFit& fitOf(QWidget& window)
{
    if (auto* fit = static_cast<WindowFit*>(window.property(kFit).value<QObject*>()))
        return *fit;
    auto* fit = new WindowFit(window);
    window.setProperty(kFit, QVariant::fromValue(static_cast<QObject*>(fit)));
    return *fit;
}

// Windows of their own (not menus, drop-down lists, tool tips).
bool guarded(const QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

bool fixedSize(const QWidget& window)
{
    return window.minimumSize() == window.maximumSize();
}

// Looks at a window the first time: how its controls are placed and, placed by hand, how far they reach.
void learn(QWidget& window, WindowFit& fit)
{
    auto* main = qobject_cast<QMainWindow*>(&window);
    const QWidget* holder = main ? main->centralWidget() : &window;
    fit.byHand = holder && !holder->layout();
    if (fit.byHand) {
        const QRect placed = holder->childrenRect();
        fit.reach = placed.isValid() ? QSize(placed.right() + 1, placed.bottom() + 1).expandedTo(QSize(0, 0))
                                     : QSize(0, 0);
        fit.chrome = window.size() - holder->size();
    }
    fit.known = true;
}

// The smallest size at which the window shows all of its content without scrolling.
QSize needOf(const QWidget& window, const WindowFit& fit)
{
    if (fit.byHand)
        return fit.reach + fit.chrome;
    const QScrollArea* scroll = windowScrollArea(window);
    if (!scroll || !scroll->widget())
        return window.minimumSizeHint();
    return scroll->widget()->minimumSizeHint() + (window.size() - scroll->size());
}

// The size of the window's own area that the available area holds, with the frame around it.
QSize limitOf(const QWidget& window)
{
    return availableScreenArea(window).size().shrunkBy(windowFrame(window));
}

// Moves what `from` holds into `to`: its layout (when given) with the widgets in it, and the widgets placed by hand at
// the same places; each is shown or hidden as it was.
void moveContent(QWidget& from, QWidget& to, QLayout* layout, const QWidget* except)
{
    QList<QPair<QPointer<QWidget>, bool>> moved;
    const QObjectList children = from.children();
    for (QObject* child : children) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == except || w == &to || w->isWindow())
            continue;
        moved.append({w, w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden()});
    }
    if (layout)
        to.setLayout(layout);
    for (const auto& [w, hidden] : std::as_const(moved)) {
        if (!w)
            continue;
        if (w->parentWidget() != &to) {
            const QRect place = w->geometry();
            w->setParent(&to);
            w->setGeometry(place);
        }
        w->setVisible(!hidden);
    }
}

// The control that has the window's focus, its focus taken off it for the moves: a control that leaves its parent
// would pass the focus on along the focus chain (a field reached that way selects its text, and the next key
// replaces it). It is given back once the content has moved. The menu bar stays with the window and keeps the focus:
// taken off, it would end the keyboard's stay in it (a title marked by Alt).
QPointer<QWidget> holdFocus(QWidget& window)
{
    QPointer<QWidget> focus = window.focusWidget();
    if (qobject_cast<QMenuBar*>(focus))
        return nullptr;
    if (focus)
        focus->clearFocus();
    return focus;
}

// Puts the window's content into a scroll area that fills the window; the content keeps its places and, placed by
// hand, at least the size its controls reach. Null when the window has nothing to put there.
QScrollArea* wrapInScrollArea(QWidget& window, const WindowFit& fit)
{
    const QPointer<QWidget> focus = holdFocus(window);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("screenFitScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content's own controls take the focus; the scroll area would hide its focus mark under them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);

    if (auto* main = qobject_cast<QMainWindow*>(&window)) {
        QWidget* central = main->centralWidget();
        if (!central) {
            delete scroll;
            return nullptr;
        }
        central = main->takeCentralWidget();
        if (fit.byHand)
            central->setMinimumSize(fit.reach);
        scroll->setWidget(central);
        main->setCentralWidget(scroll);
    } else {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("screenFitContent"));
        QWidget* menu = nullptr;
        QLayout* layout = window.layout();
        if (layout) {
            menu = layout->menuBar();
            if (menu)
                layout->setMenuBar(nullptr);
        } else {
            content->setMinimumSize(fit.reach);
        }
        content->resize(layout ? window.size() : window.size().expandedTo(fit.reach));
        moveContent(window, *content, layout, menu);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        if (menu)
            outer->setMenuBar(menu);
        outer->addWidget(scroll);
        scroll->setWidget(content);
    }
    window.setProperty(kScrollArea, QVariant::fromValue(static_cast<QObject*>(scroll)));
    if (window.isVisible())
        scroll->show();
    if (focus)
        focus->setFocus();
    return scroll;
}

// Gives a window laid out by its layout its content back once that fits on the area again (its panels closed); a
// window placed by hand keeps its scroll area, which shows no scroll bars once the window is large enough.
void unwrapWhenItFits(QWidget& window)
{
    QScrollArea* scroll = windowScrollArea(window);
    if (!scroll || qobject_cast<QMainWindow*>(&window) || !scroll->widget() || !scroll->widget()->layout())
        return;
    QWidget* content = scroll->widget();
    // What the content needs now that panels may have closed.
    content->layout()->invalidate();
    content->layout()->activate();
    QLayout* outer = window.layout();
    QWidget* menu = outer ? outer->menuBar() : nullptr;
    QSize need = content->minimumSizeHint();
    if (menu)
        need.rheight() += menu->sizeHint().height();
    const QSize limit = limitOf(window);
    if (need.width() > limit.width() || need.height() > limit.height())
        return;

    const QPointer<QWidget> focus = holdFocus(window);
    if (outer) {
        outer->setMenuBar(nullptr);
        delete outer;
    }
    scroll->takeWidget();
    QLayout* inner = content->layout();
    moveContent(*content, window, inner, nullptr);
    if (menu)
        inner->setMenuBar(menu);
    delete content;
    scroll->hide();
    scroll->deleteLater();
    window.setProperty(kScrollArea, QVariant());
    window.setMinimumSize(0, 0);
    if (focus)
        focus->setFocus();
}

// Places the window's frame wholly on the available area, moving it as little as it can.
void moveOntoArea(QWidget& window, const QMargins& frame)
{
    const QRect outer = window.geometry().marginsAdded(frame);
    const QPoint to = placeOnArea(outer.topLeft(), outer.size(), availableScreenArea(window));
    if (to != outer.topLeft())
        window.move(window.pos() + (to - outer.topLeft()));
}

// Fits the window to the available area as it stands now: its real size and frame, whatever state it asked for. At
// its show (`showing`) the window has not yet sized itself for what it shows (a message box does that as it shows):
// the fit then only makes a window that is larger than the area smaller, and looks at its content once it is shown.
void fitToScreen(QWidget& window, bool showing = false)
{
    if (availableScreenArea(window).isEmpty())
        return;
    WindowFit& fit = fitOf(window);
    if (fit.busy)
        return;
    fit.busy = true;
    if (!fit.known)
        learn(window, fit);
    const QMargins frame = windowFrame(window);
    fit.frame = frame;
    const QSize limit = limitOf(window);
    const QSize need = needOf(window, fit);
    QSize size = window.size();
    const QSize shown = size.boundedTo(limit);
    // A window laid out by its layout becomes as large as its layout asks (a size the window system reports below that
    // is one it has not yet carried out): it scrolls only where the area is smaller than that.
    const QSize room = fit.byHand ? shown : limit;
    QScrollArea* scroll = windowScrollArea(window);
    if (!scroll && (need.width() > room.width() || need.height() > room.height()) && (!showing || shown != size))
        scroll = wrapInScrollArea(window, fit);
    if (shown != size) {
        if (scroll) {
            // The scroll bar of the one direction that scrolls takes room in the other.
            const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
            if (need.width() > limit.width())
                size.rheight() += bar;
            if (need.height() > limit.height())
                size.rwidth() += bar;
        }
        size = size.boundedTo(limit);
        if (fixedSize(window)) {
            window.setFixedSize(size);
        } else {
            // A minimum its layout set stays the layout's, to follow its panels, wherever the area holds it.
            if (window.minimumWidth() > size.width() || window.minimumHeight() > size.height())
                window.setMinimumSize(window.minimumSize().boundedTo(size));
            window.resize(size);
        }
        if (QLayout* layout = window.layout())
            layout->activate();
    }
    moveOntoArea(window, frame);
    fit.busy = false;
}

// A window laid out by its layout takes the size its layout asks for, no more than the available area, and stays on
// the screen: it grows when a panel of it opens and gives the room back when the panel closes.
void fitToContent(QWidget& window)
{
    WindowFit& fit = fitOf(window);
    if (fit.busy)
        return;
    fit.busy = true;
    unwrapWhenItFits(window);
    if (QLayout* layout = window.layout()) {
        layout->invalidate();
        layout->activate();
        if (!windowScrollArea(window)) {
            window.adjustSize();
            // Never smaller than the window's design: a closing panel gives back only the room it took.
            if (fit.design.isValid() && window.size().expandedTo(fit.design) != window.size())
                window.resize(window.size().expandedTo(fit.design));
        }
    }
    fit.busy = false;
    fitToScreen(window);
}

// Whether the window takes the size its layout asks for: laid out by a layout, neither a main window nor of a fixed
// size.
bool followsContent(const QWidget& window, const WindowFit& fit)
{
    return !fit.byHand && !qobject_cast<const QMainWindow*>(&window) && !fixedSize(window);
}

// Whether showing or hiding the control changes what the window's layout asks for: the control is an item of a layout
// of the form's own (not a page of a tab or a part of a compound control such as a scroll bar).
bool shapesLayout(const QWidget& window, const QWidget& control)
{
    if (!formcontrols::placedByLayout(&control) || qobject_cast<const QStackedWidget*>(control.parentWidget()))
        return false;
    const QScrollArea* scroll = windowScrollArea(window);
    const QWidget* content = scroll ? scroll->widget() : nullptr;
    for (const QWidget* w = control.parentWidget(); w && w != &window && w != content; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(w))
            return false;
    return true;
}

// Runs a fit of the window once the events now pending (a layout's work among them) are done; one of each kind at a
// time.
void post(QWidget& window, bool toContent)
{
    WindowFit& fit = fitOf(window);
    bool& due = toContent ? fit.contentDue : fit.fitDue;
    if (due)
        return;
    due = true;
    QMetaObject::invokeMethod(
        &window,
        [w = QPointer<QWidget>(&window), toContent] {
            if (!w)
                return;
            WindowFit& f = fitOf(*w);
            (toContent ? f.contentDue : f.fitDue) = false;
            if (toContent)
                fitToContent(*w);
            else
                fitToScreen(*w);
        },
        Qt::QueuedConnection);
}

// Notes a size or place the program gave the shown window in `list`, oldest first.
template <typename T>
void noteRequest(QList<T>& list, const T& value)
{
    if (list.isEmpty() || list.last() != value)
        list.append(value);
    if (list.size() > 16)
        list.removeFirst();
}

// What a size or place the window system reported is to the program's requests in `list`.
enum class Answer {
    Latest, // the answer to the latest request: what was asked is carried out
    Late,   // a late answer to an earlier one, which the fit leaves alone (the answers to the later ones follow it)
    Other,  // none asked for (the window manager's, the user's)
};

// Reads a reported size or place against the requests in `list`, and takes the requests it answers off it. A value
// none asked for ends what was asked where `othersEnd`; otherwise the requests stay, to be answered after it (a window
// manager may place a window as it maps it and carry out the program's request for its place only after that).
template <typename T>
Answer readAnswer(QList<T>& list, const T& value, bool othersEnd)
{
    const qsizetype answered = list.indexOf(value);
    if (answered < 0) {
        if (othersEnd)
            list.clear();
        return Answer::Other;
    }
    const bool latest = answered == list.size() - 1;
    list.remove(0, answered + 1);
    return latest ? Answer::Latest : Answer::Late;
}

// Whether `value` is one the program asked for before the latest in `list`: a report of it is a late answer.
template <typename T>
bool askedEarlier(const QList<T>& list, const T& value)
{
    const qsizetype i = list.indexOf(value);
    return i >= 0 && i < list.size() - 1;
}

// A resize of a shown window asks the window system for the new size at the place it reported last, a move for the
// new place at the size it reported last. Where that report is a late answer to an earlier request (read, and not yet
// handed to the window), the request just made asked for the window's earlier place or size, and the window would end
// there while the program sees the later one: the window system is asked for what the program sees.
void askForWhatTheProgramSees(QWidget& window, const WindowFit& fit)
{
    QWindow* handle = window.windowHandle();
    if (!handle || !handle->handle() || !handle->isExposed())
        return;
    const QRect asked = handle->geometry();
    const QRect seen = window.geometry();
    if ((asked.topLeft() != seen.topLeft() && askedEarlier(fit.placed, asked.topLeft()))
        || (asked.size() != seen.size() && askedEarlier(fit.asked, asked.size())))
        handle->setGeometry(seen);
}

// The window system reported a place and size for the window. Where that is the place and size it reported before,
// the toolkit passes it on to no one, although the program may have asked for another since (a window manager keeps a
// window where it was against a request, or places it as it maps it): the window then stands where the program does not
// see it. Once the toolkit has handed on what it does hand on, a window that the window system has elsewhere than the
// program sees it, where that is no late answer to an earlier request, had its answer lost: the window system is asked
// once more for what the program sees; should it keep the window where it is, the program takes its place and size.
void lookForLostAnswer(QWidget& window, int hops)
{
    WindowFit& fit = fitOf(window);
    if (fit.lostCheckDue && hops == 0)
        return;
    fit.lostCheckDue = true;
    QMetaObject::invokeMethod(
        &window,
        [w = QPointer<QWidget>(&window), hops, reports = fit.reports] {
            if (!w)
                return;
            // One more pass first: the toolkit hands the report on from its own queue. A report that came meanwhile
            // (a window the user drags) starts the wait again.
            WindowFit& f = fitOf(*w);
            if (f.reports != reports) {
                f.lostCheckDue = false;
                lookForLostAnswer(*w, 0);
                return;
            }
            if (hops < 1) {
                lookForLostAnswer(*w, hops + 1);
                return;
            }
            f.lostCheckDue = false;
            QWindow* handle = w->windowHandle();
            if (!w->isVisible() || !handle || !handle->handle() || !handle->isExposed() || f.busy)
                return;
            const QRect system = handle->geometry();
            const QRect seen = w->geometry();
            // Answers still on their way: what the program sees is a late answer to an earlier request. (Where it
            // sees what it asked for last, asking for that once more changes nothing, also where the window system's
            // place and size is a late answer and the answer to the latest is still to come.)
            const bool awaited = (!f.placed.isEmpty() && f.placed.last() != seen.topLeft())
                || (!f.asked.isEmpty() && f.asked.last() != seen.size());
            if (system == seen || awaited)
                return;
            if (f.askedAgain != seen) {
                f.askedAgain = seen;
                noteRequest(f.placed, seen.topLeft());
                noteRequest(f.asked, seen.size());
                handle->setGeometry(seen);
                return;
            }
            f.askedAgain = QRect();
            f.busy = true;
            w->setGeometry(system);
            f.busy = false;
        },
        Qt::QueuedConnection);
}

void windowEvent(QWidget& window, QEvent::Type type, bool spontaneous = false)
{
    if (!guarded(&window))
        return;
    bool placeAnswered = false;
    if ((type == QEvent::Move || type == QEvent::Resize) && window.isVisible()) {
        WindowFit& fit = fitOf(window);
        if (!spontaneous) {
            noteRequest(fit.placed, window.geometry().topLeft());
            noteRequest(fit.placedSinceShow, window.geometry().topLeft());
            noteRequest(fit.asked, window.size());
            askForWhatTheProgramSees(window, fit);
        } else {
            // The window system carried out a place the program asked for: the frame it has there now may be another
            // than the one the place was worked out with.
            // (Not where the size that comes with it is a late answer: a fit then would ask for that size again.)
            const Answer place = readAnswer(fit.placed, window.geometry().topLeft(), false);
            placeAnswered = (place == Answer::Latest
                             || (place == Answer::Other && fit.placedSinceShow.contains(window.geometry().topLeft())))
                && (fit.asked.isEmpty() || fit.asked.last() == window.size());
            if (type == QEvent::Resize && readAnswer(fit.asked, window.size(), true) == Answer::Late)
                return;
        }
    }
    if (type == QEvent::Show) {
        WindowFit& fit = fitOf(window);
        if (!fit.design.isValid())
            fit.design = window.size();
        fit.shown = true;
        fit.asked.clear();
        fit.placed.clear();
        fit.placedSinceShow.clear();
        // Fitted before it is first drawn, and again once the window system has placed it and drawn its frame.
        fitToScreen(window, true);
        post(window, false);
        return;
    }
    if (!window.isVisible())
        return;
    WindowFit& fit = fitOf(window);
    if (fit.busy)
        return;
    // A move alone is the user's (or the form's) choice. A move or an exposure that comes with another frame is the
    // window system's, and so is the move that carries out the program's request for a place.
    if (type == QEvent::Resize || !fit.known || windowFrame(window) != fit.frame || placeAnswered)
        post(window, false);
}

void controlShownOrHidden(QWidget& control)
{
    if (control.isWindow())
        return;
    QWidget* window = control.window();
    if (!guarded(window) || !window->isVisible())
        return;
    WindowFit& fit = fitOf(*window);
    // The controls a window shows with itself (its show shows them one by one) are its design, not a panel: a fit
    // to them would resize the window while the window system maps it.
    if (fit.busy || !fit.shown || !shapesLayout(*window, control))
        return;
    if (!fit.known)
        learn(*window, fit);
    if (followsContent(*window, fit))
        post(*window, true);
}

class Guard : public QObject, public QAbstractNativeEventFilter {
public:
    using QObject::QObject;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
            return false;
        const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
        if (QWidget* window = QWidget::find(WId(configure->window)); window && guarded(window) && window->isVisible()) {
            ++fitOf(*window).reports;
            lookForLostAnswer(*window, 0);
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::WindowStateChange:
            if (watched->isWidgetType())
                windowEvent(*static_cast<QWidget*>(watched), event->type(), event->spontaneous());
            break;
        case QEvent::Hide:
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()
                && guarded(static_cast<QWidget*>(watched)))
                fitOf(*static_cast<QWidget*>(watched)).shown = false;
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (watched->isWidgetType())
                controlShownOrHidden(*static_cast<QWidget*>(watched));
            break;
        case QEvent::Expose:
            // A window system may frame a window without moving its own area: the next exposure shows the frame.
            if (watched->isWindowType() && static_cast<QWindow*>(watched)->handle())
                if (QWidget* window = QWidget::find(static_cast<QWindow*>(watched)->winId()))
                    windowEvent(*window, QEvent::Expose);
            break;
        default:
            break;
        }
        return false;
    }
};

QPointer<Guard>& guard()
{
    static QPointer<Guard> theGuard;
    return theGuard;
}

} // namespace

void keepWindowsOnScreen()
{
    if (guard() || !qApp)
        return;
    guard() = new Guard(qApp);
    qApp->installEventFilter(guard());
    qApp->installNativeEventFilter(guard());
}

QScrollArea* windowScrollArea(const QWidget& window)
{
    return qobject_cast<QScrollArea*>(window.property(kScrollArea).value<QObject*>());
}

} // namespace platform
