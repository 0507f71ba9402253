#include "platform/ScreenFit.h"

#include "platform/System.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace platform {

namespace {

const char* const kScrollArea = "screenFitScrollArea";
const char* const kBusy = "screenFitBusy";
const char* const kPending = "screenFitPending";

// Windows of their own (not menus, drop-down lists, tool tips).
bool guarded(const QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

// What the window system draws around the window (title bar and edges); known once the window is shown.
QSize frameExtra(const QWidget& window)
{
    return (window.frameGeometry().size() - window.size()).expandedTo(QSize(0, 0));
}

// The size of the window's own area that the available area holds.
QSize limitOf(const QWidget& window)
{
    return availableScreenArea().size() - frameExtra(window);
}

bool fixedSize(const QWidget& window)
{
    return window.minimumSize() == window.maximumSize();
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

class Guard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() != QEvent::Show && event->type() != QEvent::Resize) || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!guarded(window) || window->property(kBusy).toBool())
            return false;
        if (event->type() == QEvent::Show) {
            fitWindowToScreen(*window);
        } else if (window->isVisible() && !window->property(kPending).toBool()) {
            // A window grows inside its layout's work: it is fitted once that work is done.
            window->setProperty(kPending, true);
            QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
                if (!w)
                    return;
                w->setProperty(kPending, false);
                fitWindowToScreen(*w);
            });
        }
        return false;
    }
};

QPointer<Guard>& guard()
{
    static QPointer<Guard> theGuard;
    return theGuard;
}

// The control that has the window's focus, its focus taken off it for the moves: a control that leaves its parent
// would pass the focus on along the focus chain (a field reached that way selects its text, and the next key
// replaces it). It is given back once the content has moved.
QPointer<QWidget> holdFocus(QWidget& window)
{
    QPointer<QWidget> focus = window.focusWidget();
    if (focus)
        focus->clearFocus();
    return focus;
}

// Puts the window's content into a scroll area that fills the window; the content keeps its design size (the window's
// size when it was designed) and places. Null when the window has nothing to put there.
QScrollArea* wrapInScrollArea(QWidget& window, const QSize& design)
{
    const QPointer<QWidget> focus = holdFocus(window);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("screenFitScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);

    if (auto* main = qobject_cast<QMainWindow*>(&window)) {
        QWidget* central = main->centralWidget();
        if (!central) {
            delete scroll;
            return nullptr;
        }
        central = main->takeCentralWidget();
        if (!central->layout())
            central->setMinimumSize(central->size() + design - window.size());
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
            content->setMinimumSize(design);
        }
        content->resize(design);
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
// window placed by hand keeps its scroll area. False when the window keeps it.
bool unwrapWhenItFits(QWidget& window)
{
    QScrollArea* scroll = windowScrollArea(window);
    if (!scroll || qobject_cast<QMainWindow*>(&window) || !scroll->widget() || !scroll->widget()->layout())
        return false;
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
        return false;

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
    return true;
}

// Places the window's frame wholly on the available area, moving it as little as it can.
void moveOntoArea(QWidget& window)
{
    const QPoint to = placeOnArea(window.pos(), window.size() + frameExtra(window));
    if (to != window.pos())
        window.move(to);
}

} // namespace

void keepWindowsOnScreen()
{
    if (guard() || !qApp)
        return;
    guard() = new Guard(qApp);
    qApp->installEventFilter(guard());
}

QScrollArea* windowScrollArea(const QWidget& window)
{
    return qobject_cast<QScrollArea*>(window.property(kScrollArea).value<QObject*>());
}

void fitWindowToScreen(QWidget& window)
{
    if (availableScreenArea().isEmpty() || window.property(kBusy).toBool())
        return;
    window.setProperty(kBusy, true);
    // The window system itself keeps a maximized or full-screen window on the screen; its content scrolls where the
    // controls placed by hand reach beyond what the window shows.
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        auto* main = qobject_cast<QMainWindow*>(&window);
        const QWidget* holder = main ? main->centralWidget() : &window;
        if (holder && !holder->layout() && !windowScrollArea(window)) {
            const QRect placed = holder->childrenRect();
            const QSize reach(placed.right() + 1, placed.bottom() + 1);
            if (reach.width() > holder->width() || reach.height() > holder->height())
                wrapInScrollArea(window, window.size() + reach - holder->size());
        }
        window.setProperty(kBusy, false);
        return;
    }
    const QSize limit = limitOf(window);
    QSize size = window.size();
    if (size.width() > limit.width() || size.height() > limit.height()) {
        QScrollArea* scroll = windowScrollArea(window);
        if (!scroll)
            scroll = wrapInScrollArea(window, size);
        if (scroll) {
            // The scroll bar of the one direction that scrolls takes room in the other.
            const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
            if (size.width() > limit.width())
                size.rheight() += bar;
            if (size.height() > limit.height())
                size.rwidth() += bar;
        }
        size = size.boundedTo(limit);
        if (fixedSize(window)) {
            window.setFixedSize(size);
        } else {
            window.setMinimumSize(window.minimumSize().boundedTo(size));
            window.resize(size);
        }
        if (QLayout* layout = window.layout())
            layout->activate();
    }
    moveOntoArea(window);
    window.setProperty(kBusy, false);
}

void fitWindowToContent(QWidget& window)
{
    unwrapWhenItFits(window);
    if (QLayout* layout = window.layout()) {
        layout->invalidate();
        layout->activate();
        // The size a window laid out by its layout opens with.
        if (!windowScrollArea(window))
            window.adjustSize();
    }
    fitWindowToScreen(window);
}

} // namespace platform
