// Every window of the three programs shows its captions whole in the program's font on this system: each label and
// button is large enough for its text, and a status caption for the longest text it shows at run time.
#include "EveryWindow.h"

#include "platform/FormControls.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QHash>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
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

class CaptionsTest : public EveryWindowTest {
protected:
    // Every label and button of the window shows its caption whole and lies inside what holds it; the status
    // captions of the window do so with each of their texts.
    void expectWhole(QWidget* window)
    {
        ASSERT_TRUE(window);
        SCOPED_TRACE(window->objectName().toStdString());
        Revealed revealed(window);
        // This test has no screen fit: a window manager first holds a window that grows beyond the screen (every panel
        // shown) to the screen, and the window takes its minimum back a moment later. The captions count once it has.
        if (onRealDisplay())
            waitUntil([&] { return window->width() >= window->minimumWidth() && window->height() >= window->minimumHeight()
                                   && std::ranges::all_of(captionControls(window),
                                                          [](QWidget* c) { return cutCaption(c).isEmpty(); }); },
                      5000);
        for (QWidget* control : captionControls(window)) {
            const QString why = cutCaption(control);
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
            const QString why = cutCaption(control);
            EXPECT_TRUE(why.isEmpty())
                << pathOf(control).toStdString() << " \"" << c.text << "\": " << why.toStdString();
            setCaption(control, before);
        }
    }
};

TEST_F(CaptionsTest, EveryWindowOfTheThreeProgramsShowsItsCaptionsWhole)
{
    forEveryWindow([this](QWidget* window) { expectWhole(window); });
}

// Controls that the design aligns in one container (the same left edge: a column; the same top edge: a row) stay
// aligned after the captions have been fitted, however far the fit moved some of them.
TEST_F(CaptionsTest, RowsAndColumnsOfTheDesignStayAlignedAfterTheFit)
{
    using platform::formcontrols::designedGeometry;
    using platform::formcontrols::fittedGeometry;
    forEveryWindow([](QWidget* window) {
        SCOPED_TRACE(window->objectName().toStdString());
        QHash<QWidget*, QList<QWidget*>> byContainer;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->window() == window && !placedByLayout(w) && w->parentWidget())
                byContainer[w->parentWidget()].append(w);
        for (const QList<QWidget*>& controls : std::as_const(byContainer)) {
            for (qsizetype i = 0; i < controls.size(); ++i) {
                for (qsizetype j = i + 1; j < controls.size(); ++j) {
                    QWidget* a = controls[i];
                    QWidget* b = controls[j];
                    const QString pair = pathOf(a) + QStringLiteral(" and ") + pathOf(b);
                    if (designedGeometry(a).left() == designedGeometry(b).left()) {
                        EXPECT_EQ(fittedGeometry(a).left(), fittedGeometry(b).left())
                            << pair.toStdString() << " share a column";
                    }
                    if (designedGeometry(a).top() == designedGeometry(b).top()) {
                        EXPECT_EQ(fittedGeometry(a).top(), fittedGeometry(b).top())
                            << pair.toStdString() << " share a row";
                    }
                }
            }
        }
        if (auto* evaluation = qobject_cast<frmgrafick*>(window)) {
            for (QWidget* box : {evaluation->txjahrdauende, evaluation->txjahrdaup1, evaluation->txjahrdaup2})
                EXPECT_EQ(box->x(), evaluation->txjahrdausum->x()) << "the curve's boxes";
            EXPECT_EQ(evaluation->Label13->y(), evaluation->cbodatstart->y()) << "\"Startdatum:\" and its row";
        }
    });
}

} // namespace
