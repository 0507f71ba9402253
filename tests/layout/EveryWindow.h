// Every window of the three programs, opened in turn as its program opens it, for the checks of their layouts.
#pragma once

#include "support/FrameFixture.h"
#include "support/XDisplay.h"

#include "archive/frmgrafick.h"
#include "charts/frmgraph96.h"
#include "frame/frmFunctionKeys.h"
#include "frame/frmProperties.h"
#include "frame/frmfrak.h"
#include "maintenance/MaintenancePanel.h"
#include "maintenance/MaintenancePanels.h"
#include "maintenance/frmputlcd.h"
#include "phonebook/frmedit.h"
#include "phonebook/frmtelefon.h"
#include "transfer/frmCancelSend.h"

#include "engine/frmsceno.h"
#include "siteA/SiteA.h"
#include "siteB/SiteB.h"

#include "platform/FormControls.h"
#include "platform/ScreenFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <functional>

namespace kovartest {

inline QString pathOf(const QWidget* control)
{
    QStringList names;
    for (const QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget())
        names.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    return names.join(QLatin1Char('/'));
}

// Why the control's caption is not shown whole; empty when it is.
inline QString cutCaption(QWidget* control)
{
    const QString text = platform::formcontrols::captionOf(control);
    if (text.isEmpty())
        return {};
    QSize needed;
    QSize has = control->size();
    if (auto* label = qobject_cast<QLabel*>(control)) {
        needed = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width())) : label->sizeHint();
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        // The text is drawn inside the button's edge and clipped there.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        has = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
        needed = button->fontMetrics().size(Qt::TextShowMnemonic, text);
    } else {
        needed = control->sizeHint();
    }
    if (needed.width() <= has.width() && needed.height() <= has.height())
        return {};
    return QStringLiteral("needs %1 x %2, has %3 x %4")
        .arg(needed.width())
        .arg(needed.height())
        .arg(has.width())
        .arg(has.height());
}

// The window's own labels and buttons (not those of the windows it owns, nor the insides of compound controls; those
// of the scroll area that holds a window's content where it is smaller than its design are its own).
inline QList<QWidget*> captionControls(QWidget* window)
{
    const QScrollArea* scroll = platform::windowScrollArea(*window);
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
            continue;
        bool inside = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            inside = inside || (qobject_cast<QAbstractScrollArea*>(p) && p != static_cast<const QWidget*>(scroll))
                || qobject_cast<QAbstractButton*>(p);
        if (!inside)
            controls.append(w);
    }
    return controls;
}

// Why the control cannot be reached; empty when the window shows it whole or it lies whole in the window's scrolled
// content.
inline QString unreachable(QWidget* window, QWidget* control)
{
    const QScrollArea* scroll = platform::windowScrollArea(*window);
    const QWidget* content = scroll ? scroll->widget() : nullptr;
    QRect r = control->rect();
    for (QWidget* w = control; w != window && w != content; w = w->parentWidget()) {
        r.translate(w->pos());
        const QWidget* holder = w->parentWidget();
        if (!holder->rect().contains(r))
            return QStringLiteral("cut off by %1 (%2,%3 %4x%5 in %6x%7)")
                .arg(pathOf(holder))
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .arg(holder->width())
                .arg(holder->height());
    }
    return {};
}

// Shows the window and then every control its layouts hide, as the window shows them in use (its panels open after
// it opened), for the time of a check.
class Revealed {
public:
    explicit Revealed(QWidget* window) : window_(window), wasVisible_(window->isVisible())
    {
        window->show();
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->window() == window && w->isHidden() && platform::formcontrols::placedByLayout(w)) {
                w->show();
                shown_.append(w);
            }
        settle();
    }
    ~Revealed()
    {
        for (QWidget* w : std::as_const(shown_))
            if (w)
                w->hide();
        if (!wasVisible_ && window_)
            window_->hide();
    }
    Revealed(const Revealed&) = delete;
    Revealed& operator=(const Revealed&) = delete;

    // Lets what the layouts, the screen fit and (on a real display) the window system have for the windows happen:
    // on a real display every window shown is then placed by the window manager.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            if (onRealDisplay())
                syncWithServer();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        QCoreApplication::processEvents();
        if (!onRealDisplay())
            return;
        // A wait runs the event loop, in which a window may go.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = w->windowType();
            if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool))
                windows.append(w);
        }
        for (const QPointer<QWidget>& w : std::as_const(windows)) {
            if (w && w->isVisible()) {
                EXPECT_TRUE(waitForPlaced(w)) << pathOf(w).toStdString() << " placed by the window manager";
            }
        }
    }

private:
    QPointer<QWidget> window_;
    bool wasVisible_;
    QList<QPointer<QWidget>> shown_;
};

class EveryWindowTest : public FrameTest {
protected:
    // The phone book's window, loaded. Left alone it closes itself 301 s after its load, 6 s on the tests' time scale:
    // a test that looks at it longer than that on a busy machine keeps it open.
    static QDialog* phoneBookHeldOpen()
    {
        frmtelefon& book = frmtelefon::instance();
        QDialog* view = book.ensureLoaded().form();
        book.Timer99.setEnabled(false);
        return view;
    }

    void TearDown() override
    {
        kovar::maintenance::destroyPanels();
        delete kovar::maintenance::frmputlcd::loaded();
        if (frmgraph96* chart = frmgraph96::loaded())
            delete chart;
        if (frmgrafick* evaluation = frmgrafick::loaded()) {
            evaluation->closeWithoutSaving = true;
            evaluation->Unload();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmsceno::setExitHook({});
        FrameTest::TearDown();
    }

    // Opens every window of the three programs and hands each to `visit` while it is open.
    void forEveryWindow(const std::function<void(QWidget*)>& visit)
    {
        frmTerminal& main = startQuietly();
        visit(&main);

        visit(phoneBookHeldOpen());

        frmgrafick& evaluation = frmgrafick::load();
        evaluation.Timer3.setEnabled(false);
        visit(&evaluation);
        visit(&frmgraph96::load());
        visit(&frmCancelSend::instance());

        for (const char* name : {"frmquen", "frmdelsat", "frmiepcore", "frmorvik", "frmorvik2"}) {
            kovar::maintenance::openPanel(QString::fromLatin1(name));
            visit(kovar::maintenance::loadedPanel(QString::fromLatin1(name)));
        }
        visit(kovar::maintenance::frmputlcd::instance());

        {
            frmProperties properties(main, &main);
            visit(&properties);
        }
        {
            frmftast functionKeys;
            visit(&functionKeys);
        }
        {
            frmfrak fractal(&main);
            visit(&fractal);
        }
        {
            const QString protocol = home.filePath(QStringLiteral("anlage.txt"));
            QFile file(protocol);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("01.02.2014 10:00:00  angewählt\r\n");
            file.close();
            kovar::moduleState().protocolFilePath = protocol;
            kovar::moduleState().protocolFileValid = true;
            frmedit editor(&main);
            editor.Form_Load();
            visit(&editor);
        }

        frmsceno::setExitHook([](int) {});
        for (const vis::SiteConfig& site : {vis::siteAConfig(), vis::siteBConfig()}) {
            frmsceno visualisation(site);
            visit(&visualisation);
        }
    }
};

} // namespace kovartest
