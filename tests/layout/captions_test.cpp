// Every window of the three programs shows its captions whole in the program's font on this system: each label and
// button is large enough for its text, and a status caption for the longest text it shows at run time.
#include "support/FrameFixture.h"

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

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <memory>
#include <vector>

using namespace kovartest;
using platform::formcontrols::captionOf;
using platform::formcontrols::placedByLayout;

namespace {

// A text a control shows at run time, besides its design caption.
struct RunTimeCaption {
    const char* window;
    const char* control;
    const char* text;
};

// The longest texts of the status captions.
const RunTimeCaption kRunTimeCaptions[] = {
    {"frmTerminal", "Label4", "COM geöffnet"},
    {"frmTerminal", "Label4", "COM geschlossen"},
    {"frmTerminal", "Label5", "TCP/IP Verb. anstehend (3)"},
    {"frmTerminal", "Label5", "TCP/IP Host Name auflösen (4)"},
    {"frmTerminal", "Label5", "TCP/IP Host Name aufgelöst (5)"},
    {"frmTerminal", "Label5", "TCP/IP Partner beendet (8)"},
    {"frmCancelSend", "Label2", "Fehler: 2147483647"},
    {"frmCancelSend", "Label3", "3"},
    {"frmCancelSend", "byte", "Byte: 2147483647"},
    {"frmCancelSend", "proz", "100,0% "},
    {"frmCancelSend", "time", "23:59:59 "},
    {"frmCancelSend", "speed", "999999,9 Byte/s"},
    {"frmgrafick", "com1bis30", "121 - 150 anzeigen"},
    {"frmgrafick", "com1bis30", "91 - 150 anzeigen"},
    {"frmgrafick", "Label101", "B2:"},
    {"frmgrafick", "Label30", "Berechnung 2 !!"},
    {"frmgrafick", "labstatus", "Daten 28.12.2014     96.te 1/4h"},
    {"frmgrafick", "labstatus", "Timeout (keine Reaktion)"},
    {"frmtelefon", "Label5", "   Speicherort 1/4h-Datendatei"},
    {"frmtelefon", "Label8", "<--- Visualisierungsdatei"},
    {"frmtelefon", "Label9", "Visualisierungsdatei --->"},
    {"frmtelefon", "Label11", "bitte 1. Tauschposition auswählen"},
    {"frmtelefon", "Label13", "bitte 2. Tauschposition auswählen"},
    {"frmtelefon", "Label13", "getauscht gegen Position"},
    {"frmgraph96", "Command3", "als Linien"},
};

void setCaption(QWidget* control, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
}

// Why the control's caption is not shown whole; empty when it is.
QString cut(QWidget* control)
{
    const QString text = captionOf(control);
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

QString pathOf(const QWidget* control)
{
    QStringList names;
    for (const QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget())
        names.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    return names.join(QLatin1Char('/'));
}

// The window's own labels and buttons (not those of the windows it owns, nor the insides of compound controls).
QList<QWidget*> captionControls(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
            continue;
        bool inside = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            inside = inside || qobject_cast<QAbstractScrollArea*>(p) || qobject_cast<QAbstractButton*>(p);
        if (!inside)
            controls.append(w);
    }
    return controls;
}

// Shows the window with every control its layouts hide, as the window shows them in use, for the time of a check.
class Revealed {
public:
    explicit Revealed(QWidget* window) : window_(window), wasVisible_(window->isVisible())
    {
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->window() == window && w->isHidden() && placedByLayout(w)) {
                w->show();
                shown_.append(w);
            }
        window->show();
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

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }

private:
    QPointer<QWidget> window_;
    bool wasVisible_;
    QList<QPointer<QWidget>> shown_;
};

class CaptionsTest : public FrameTest {
protected:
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

    // Every label and button of the window shows its caption whole and lies inside what holds it; the status
    // captions of the window do so with each of their texts.
    void expectWhole(QWidget* window)
    {
        ASSERT_TRUE(window);
        SCOPED_TRACE(window->objectName().toStdString());
        Revealed revealed(window);
        for (QWidget* control : captionControls(window)) {
            const QString why = cut(control);
            EXPECT_TRUE(why.isEmpty()) << pathOf(control).toStdString() << " \"" << captionOf(control).toStdString()
                                       << "\": " << why.toStdString();
            if (!captionOf(control).isEmpty() && !placedByLayout(control) && control->parentWidget()) {
                EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()))
                    << pathOf(control).toStdString() << " sticks out of what holds it";
            }
        }
        for (const RunTimeCaption& c : kRunTimeCaptions) {
            if (window->objectName() != QLatin1String(c.window))
                continue;
            QWidget* control = nullptr;
            for (QWidget* w : captionControls(window))
                if (w->objectName() == QLatin1String(c.control))
                    control = w;
            ASSERT_TRUE(control) << c.control;
            const QString before = captionOf(control);
            setCaption(control, QString::fromUtf8(c.text));
            Revealed::settle();
            const QString why = cut(control);
            EXPECT_TRUE(why.isEmpty())
                << pathOf(control).toStdString() << " \"" << c.text << "\": " << why.toStdString();
            setCaption(control, before);
        }
    }
};

TEST_F(CaptionsTest, EveryWindowOfTheThreeProgramsShowsItsCaptionsWhole)
{
    frmTerminal& main = startQuietly();
    expectWhole(&main);

    expectWhole(frmtelefon::instance().ensureLoaded().form());

    frmgrafick& evaluation = frmgrafick::load();
    evaluation.Timer3.setEnabled(false);
    expectWhole(&evaluation);
    expectWhole(&frmgraph96::load());
    expectWhole(&frmCancelSend::instance());

    for (const char* name : {"frmquen", "frmdelsat", "frmiepcore", "frmorvik", "frmorvik2"}) {
        kovar::maintenance::openPanel(QString::fromLatin1(name));
        expectWhole(kovar::maintenance::loadedPanel(QString::fromLatin1(name)));
    }
    expectWhole(kovar::maintenance::frmputlcd::instance());

    {
        frmProperties properties(main, &main);
        expectWhole(&properties);
    }
    {
        frmftast functionKeys;
        expectWhole(&functionKeys);
    }
    {
        frmfrak fractal(&main);
        expectWhole(&fractal);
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
        expectWhole(&editor);
    }

    frmsceno::setExitHook([](int) {});
    for (const vis::SiteConfig& site : {vis::siteAConfig(), vis::siteBConfig()}) {
        frmsceno visualisation(site);
        expectWhole(&visualisation);
    }
}

} // namespace
