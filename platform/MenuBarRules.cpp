// The rules of every menu bar (see installControlRules in FormControls.h): the menu bar holds the keyboard only where
// the user sees it, and gives it back to the control that had it.
#include "platform/FormControls.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStyleOptionMenuItem>

namespace platform::formcontrols {

namespace {

// The menu bar that has `menu` as one of its titles. Its current title is not asked: the bar drops it when the window
// changes its size under the open menu (the window manager maximizing the window late, say).
QMenuBar* barOf(const QMenu* menu)
{
    for (QObject* o : menu->menuAction()->associatedObjects())
        if (auto* bar = qobject_cast<QMenuBar*>(o))
            return bar;
    return nullptr;
}

// The bar has the keyboard without an open menu (Alt pressed alone, or a menu closed by Escape): keys go to its titles.
bool holdsKeyboard(const QMenuBar* bar)
{
    return QApplication::focusWidget() == bar && bar->activeAction() && !QApplication::activePopupWidget();
}

// Lets the bar give the keyboard back, as its own Escape does: to the control that had it before.
void letGo(QMenuBar* bar)
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &escape);
}

class MenuBarRules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (auto* menu = qobject_cast<QMenu*>(watched))
                return escapeFromMenu(menu, static_cast<QKeyEvent*>(event));
            return false;
        case QEvent::MouseButtonPress:
            if (watched->isWidgetType())
                clickElsewhere(static_cast<QWidget*>(watched));
            return false;
        case QEvent::Paint:
            if (auto* bar = qobject_cast<QMenuBar*>(watched))
                return paintWithMark(bar, event);
            return false;
        case QEvent::Resize:
            if (auto* bar = qobject_cast<QMenuBar*>(watched))
                return resizeKeepingMark(bar, event);
            return false;
        default:
            return false;
        }
    }

private:
    // Escape that closes a menu of a menu bar closes it as the menu does and then also leaves the bar, so that the
    // next key goes where keys went before the menu opened (the system leaves the bar holding the keyboard).
    bool escapeFromMenu(QMenu* menu, QKeyEvent* key)
    {
        if (escaping_ || key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        QPointer<QMenuBar> bar = barOf(menu);
        if (!bar)
            return false;
        {
            const QScopedValueRollback<bool> inner(escaping_, true);
            QCoreApplication::sendEvent(menu, key);
        }
        if (bar && holdsKeyboard(bar))
            letGo(bar);
        return true;
    }

    // A click anywhere but on the bar gives the keyboard back.
    static void clickElsewhere(QWidget* clicked)
    {
        auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget());
        if (bar && clicked != bar && !bar->isAncestorOf(clicked) && clicked->window() == bar->window()
            && holdsKeyboard(bar))
            letGo(bar);
    }

    // The bar drops its current title when it changes its size; holding the keyboard, it marks the same title again, so
    // that it never holds the keyboard unseen and the arrows go on from there. (A mouse move over a title without an
    // open menu makes it the current one.)
    bool resizeKeepingMark(QMenuBar* bar, QEvent* event)
    {
        if (resizing_ || !holdsKeyboard(bar))
            return false;
        const QPointer<QAction> title = bar->activeAction();
        {
            const QScopedValueRollback<bool> inner(resizing_, true);
            QCoreApplication::sendEvent(bar, event);
        }
        if (title && !bar->activeAction() && QApplication::focusWidget() == bar && !QApplication::activePopupWidget()
            && bar->actions().contains(title)) {
            const QPointF at = bar->actionGeometry(title).center();
            QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &move);
        }
        return true;
    }

    // The bar holding the keyboard marks its current title as it marks the title of an open menu.
    bool paintWithMark(QMenuBar* bar, QEvent* event)
    {
        if (painting_ || !holdsKeyboard(bar))
            return false;
        {
            const QScopedValueRollback<bool> inner(painting_, true);
            QCoreApplication::sendEvent(bar, event);
        }
        QAction* title = bar->activeAction();
        QStyleOptionMenuItem option;
        option.initFrom(bar);
        option.state = QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_Sunken | QStyle::State_HasFocus;
        option.rect = bar->actionGeometry(title);
        option.menuRect = bar->rect();
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.checkType = QStyleOptionMenuItem::NotCheckable;
        option.text = title->text();
        option.icon = title->icon();
        QPainter painter(bar);
        bar->style()->drawControl(QStyle::CE_MenuBarItem, &option, &painter, bar);
        return true;
    }

    bool escaping_ = false;
    bool painting_ = false;
    bool resizing_ = false;
};

} // namespace

// Installed once, by installControlRules().
void installMenuBarRules()
{
    qApp->installEventFilter(new MenuBarRules(qApp));
}

} // namespace platform::formcontrols
