// The chart's controls below the picture: the eight navigation buttons, the four period buttons, the two view-mode
// toggles with the export button they switch, and the quarter-hour box. Each handler changes the view and redraws
// through RefreshChannelsAndRedraw.
#include "archive/frmgrafick.h"

#include "platform/FormControls.h"
#include "platform/Handlers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

using platform::formcontrols::button;
using platform::formcontrols::checkBox;
using platform::formcontrols::label;

namespace {

// kSelected marks the button of the shown period and any active view mode; every other one of
// these buttons gets kNotSelected (see showPeriod and showViewModes).
const QColor kSelected(255, 128, 128);
const QColor kNotSelected(224, 224, 224);

} // namespace

// Creates the eight navigation buttons in one row, wires the four period buttons to their
// handlers, creates the two view-mode toggles, the scale, export and print buttons and the
// quarter-hour box, then builds the scale panel and the channel dialogs.
void frmgrafick::buildChartControls()
{
    // One navigation button: the member that receives the created button, its object name, its
    // caption and the member function its click calls.
    struct Nav {
        QPushButton** control;
        const char* name;
        const char* caption;
        void (frmgrafick::*handler)();
    };
    // The captions as the window has always shown them, trailing blanks included.
    const Nav navigation[] = {
        {&minustag, "minustag", "- Tag     ", &frmgrafick::minustag_Click},
        {&plustag, "plustag", "+ Tag     ", &frmgrafick::plustag_Click},
        {&minuswoche, "minuswoche", "- Woche", &frmgrafick::minuswoche_Click},
        {&pluswoche, "pluswoche", "+ Woche", &frmgrafick::pluswoche_Click},
        {&minusmonat, "minusmonat", "- Monat ", &frmgrafick::minusmonat_Click},
        {&plusmonat, "plusmonat", "+ Monat ", &frmgrafick::plusmonat_Click},
        {&minusjahr, "minusjahr", "- Jahr    ", &frmgrafick::minusjahr_Click},
        {&plusjahr, "plusjahr", "+ Jahr    ", &frmgrafick::plusjahr_Click},
    };
    // The buttons are 76 wide with a step of 79, so there is a 3-pixel gap between them. Example:
    // the eighth button (plusjahr) starts at 4 + 7*79 = 561 and ends at 637.
    int x = 4;
    for (const Nav& n : navigation) {
        *n.control = button(QString::fromUtf8(n.caption), this, QString::fromLatin1(n.name), {x, 565, 76, 24});
        // The handler is copied into the lambda, because n goes out of scope when its loop pass
        // ends.
        platform::onEvent(*n.control, &QPushButton::clicked, this, [this, h = n.handler] { (this->*h)(); });
        x += 79;
    }

    comtag->setToolTip(QStringLiteral("96 1/4h-Werte"));
    comwoch->setToolTip(QStringLiteral("84 2h-Durchschittswerte"));
    comjahr->setToolTip(QStringLiteral("Tagesdurchschnittswerte eines Jahres"));
    platform::onEvent(comtag, &QPushButton::clicked, this, [this] { comtag_Click(); });
    platform::onEvent(comwoch, &QPushButton::clicked, this, [this] { comwoch_Click(); });
    platform::onEvent(commonat, &QPushButton::clicked, this, [this] { commonat_Click(); });
    platform::onEvent(comjahr, &QPushButton::clicked, this, [this] { comjahr_Click(); });

    comdauer = button(QStringLiteral("Dauerlinie"), this, QStringLiteral("comdauer"), {424, 592, 100, 24});
    comdauer->setToolTip(QStringLiteral("Dauerlinie der aktuellen Werte"));
    comtagschnitt = button(QStringLiteral("ø Tagesgang"), this, QStringLiteral("comtagschnitt"), {528, 592, 100, 24});
    comtagschnitt->setToolTip(QStringLiteral("durchsch. Tagesgang der aktuellen Werte"));
    // Auto-fill lets setBackColour's colour show on these two toggles; both start as not selected,
    // matching both modes being off.
    for (QPushButton* b : {comdauer, comtagschnitt}) {
        b->setAutoFillBackground(true);
        setBackColour(b, kNotSelected);
    }
    platform::onEvent(comdauer, &QPushButton::clicked, this, [this] { comdauer_Click(); });
    platform::onEvent(comtagschnitt, &QPushButton::clicked, this, [this] { comtagschnitt_Click(); });

    openyskala = button(QStringLiteral("Y-Skala"), this, QStringLiteral("openyskala"), {4, 619, 76, 24});
    platform::onEvent(openyskala, &QPushButton::clicked, this, [this] { openyskala_Click(); });
    checkviertel = checkBox(this, QStringLiteral("checkviertel"), {90, 622, 18, 18});
    Label40 = label(QStringLiteral(": immer 1/4h Werte anzeigen"), this, QStringLiteral("Label40"), {110, 622, 190, 18});
    platform::onEvent(checkviertel, &QCheckBox::clicked, this, [this] { checkviertel_Click(); });
    datexport = button(QStringLiteral("Daten exportieren"), this, QStringLiteral("datexport"), {316, 619, 130, 24});
    datexport->setToolTip(QStringLiteral("aktuell angezeigte Daten werden in Textdatei (Excel-tauglich) übertragen"));
    plott = button(QStringLiteral("Drucken"), this, QStringLiteral("plott"), {460, 680, 110, 26});
    platform::onEvent(plott, &QPushButton::clicked, this, [this] { plott_Click(); });
    platform::onEvent(datexport, &QPushButton::clicked, this, [this] { datexport_Click(); });

    buildScalePanel();
    buildChannelDialogs();
}

// Collects the window's current view into one ChartView value: the date and its derived day number
// and weekday, the period, the three display flags, the scales derived from the archive, and the
// list's paging and layout.
kovar::ChartView frmgrafick::currentView() const
{
    kovar::ChartView v;
    v.date = viewDate();
    // Worked out from the date itself: a download or a collection moves the date without repairing it.
    v.dayNumber = kovar::chartDayNumber(v.date);
    v.weekday = kovar::chartWeekday(v.dayNumber);
    // The same integer that showPeriod and choosePeriod use: 1 day, 2 week, 3 month, 4 year.
    v.period = archive.viewPeriod.toInt(0);
    v.durationCurveMode = durationCurveMode;
    v.averageDayMode = averageDayMode;
    v.alwaysQuarterHours = alwaysQuarterHours;
    v.scaleValues = kovar::chartScaleValues(archive);
    v.scales = kovar::drawableChartScales(v.scaleValues);
    v.firstListedChannel = firstListedChannel;
    v.listOnFirstPage = listOnFirstPage;
    v.wideLayout = wideLayout;
    return v;
}

// --- navigation ----------------------------------------------------------------------------------------------------------

void frmgrafick::stepViewDate(int days, int months, int years)
{
    // The fields may leave their range here, for example viewDay 32 after +1 on the 31st, or
    // viewMonth 0 after -1 in January. NormaliseViewDate runs before the redraw, so the redraw
    // sees only the normalised date.
    viewDay += days;
    viewMonth += months;
    viewYear += years;
    NormaliseViewDate();
    RefreshChannelsAndRedraw();
}

void frmgrafick::minustag_Click()
{
    stepViewDate(-1, 0, 0);
}

void frmgrafick::plustag_Click()
{
    stepViewDate(1, 0, 0);
}

void frmgrafick::minuswoche_Click()
{
    // A week is seven steps of viewDay, so crossing into another month is left to
    // NormaliseViewDate.
    stepViewDate(-7, 0, 0);
}

void frmgrafick::pluswoche_Click()
{
    stepViewDate(7, 0, 0);
}

void frmgrafick::minusmonat_Click()
{
    stepViewDate(0, -1, 0);
}

void frmgrafick::plusmonat_Click()
{
    stepViewDate(0, 1, 0);
}

void frmgrafick::minusjahr_Click()
{
    stepViewDate(0, 0, -1);
}

void frmgrafick::plusjahr_Click()
{
    stepViewDate(0, 0, 1);
}

// --- period and view modes ---------------------------------------------------------------------------------------------

void frmgrafick::showPeriod()
{
    // The button of the period shown (1 day, 2 week, 3 month, 4 year) stands out.
    const int period = archive.viewPeriod.toInt(0);
    // Period p maps to index p - 1. Example: period 3 highlights commonat. A period outside 1..4
    // leaves all four buttons unselected.
    QPushButton* const periods[] = {comtag, comwoch, commonat, comjahr};
    for (int p = 1; p <= 4; ++p)
        setBackColour(periods[p - 1], p == period ? kSelected : kNotSelected);
}

void frmgrafick::showViewModes()
{
    setBackColour(comdauer, durationCurveMode ? kSelected : kNotSelected);
    setBackColour(comtagschnitt, averageDayMode ? kSelected : kNotSelected);
    // The export writes the period curves; it waits while another view is shown.
    datexport->setEnabled(!durationCurveMode && !averageDayMode);
}

// The period is stored in the archive as a 16-bit integer; showPeriod reads it back from there to
// colour the buttons.
void frmgrafick::choosePeriod(int period)
{
    // The view mode stays: duration curves or the average day are drawn for the new period.
    archive.viewPeriod = kovar::Variant::fromInteger(int16_t(period));
    showPeriod();
    RefreshChannelsAndRedraw();
}

void frmgrafick::comtag_Click()
{
    choosePeriod(1);
}

void frmgrafick::comwoch_Click()
{
    choosePeriod(2);
}

void frmgrafick::commonat_Click()
{
    choosePeriod(3);
}

void frmgrafick::comjahr_Click()
{
    choosePeriod(4);
}

void frmgrafick::comdauer_Click()
{
    // The two modes exclude each other. A click turns its own mode on and the other off, or turns
    // its own mode off if it was already on. Example: with duration curves on, clicking
    // comtagschnitt leaves averageDayMode true and durationCurveMode false.
    averageDayMode = false;
    durationCurveMode = !durationCurveMode;
    showViewModes();
    RefreshChannelsAndRedraw();
}

void frmgrafick::comtagschnitt_Click()
{
    durationCurveMode = false;
    averageDayMode = !averageDayMode;
    showViewModes();
    RefreshChannelsAndRedraw();
}

void frmgrafick::plott_Click()
{
    // Nothing is printed once the window is closed or when no print function is set.
    if (closed_ || !charts().print)
        return;
    // The print dialog waits: the window is not deleted meanwhile.
    Operation running(*this);
    charts().print(*this);
}

void frmgrafick::checkviertel_Click()
{
    // The box's state goes to alwaysQuarterHours, which currentView hands to the chart with the
    // next redraw.
    alwaysQuarterHours = checkviertel->isChecked();
    RefreshChannelsAndRedraw();
}
