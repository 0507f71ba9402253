// Navigation, period and view-mode buttons of the evaluation window.
#include "ChartWindowFixture.h"

using namespace chartwindowtest;

namespace {

const QColor kSelected(255, 128, 128);
const QColor kNotSelected(224, 224, 224);

// The window's button with exactly this caption.
QPushButton* buttonCaptioned(frmgrafick& w, const QString& caption)
{
    QPushButton* found = nullptr;
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        if (b->text() == caption) {
            // A second button with the same caption fails the check but the loop goes on, so a
            // duplicate is reported instead of one of them being taken silently; captions must
            // match exactly, trailing spaces included, as in "- Tag     ".
            EXPECT_EQ(found, nullptr) << "two buttons captioned " << caption.toStdString();
            found = b;
        }
    }
    return found;
}

TEST_F(ChartWindowTest, ButtonsCarryTheirCaptionsAndTooltips)
{
    frmgrafick& w = open(30);
    struct Case {
        // A pointer to member lets one table cover every button; (w.*c.button) reads that member
        // from the window that was opened.
        QPushButton* frmgrafick::*button;
        const char* caption;
        const char* tooltip;
    };
    // An empty tooltip in the table means the button must have no tooltip at all.
    const Case cases[] = {
        {&frmgrafick::minustag, "- Tag     ", ""},
        {&frmgrafick::plustag, "+ Tag     ", ""},
        {&frmgrafick::minuswoche, "- Woche", ""},
        {&frmgrafick::pluswoche, "+ Woche", ""},
        {&frmgrafick::minusmonat, "- Monat ", ""},
        {&frmgrafick::plusmonat, "+ Monat ", ""},
        {&frmgrafick::minusjahr, "- Jahr    ", ""},
        {&frmgrafick::plusjahr, "+ Jahr    ", ""},
        {&frmgrafick::comtag, "Tagesgang", "96 1/4h-Werte"},
        {&frmgrafick::comwoch, "Wochengang", "84 2h-Durchschittswerte"},
        {&frmgrafick::commonat, "Monatsgang", ""},
        {&frmgrafick::comjahr, "Jahresgang", "Tagesdurchschnittswerte eines Jahres"},
        {&frmgrafick::comdauer, "Dauerlinie", "Dauerlinie der aktuellen Werte"},
        {&frmgrafick::comtagschnitt, "ø Tagesgang", "durchsch. Tagesgang der aktuellen Werte"},
        {&frmgrafick::datexport, "Daten exportieren",
         "aktuell angezeigte Daten werden in Textdatei (Excel-tauglich) übertragen"},
        {&frmgrafick::openyskala, "Y-Skala", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((w.*c.button)->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ((w.*c.button)->toolTip(), QString::fromUtf8(c.tooltip)) << c.caption;
    }
    // txyremax is a line edit, so it cannot go in the table of QPushButton members and is checked
    // on its own.
    EXPECT_EQ(w.txyremax->toolTip(),
              QStringLiteral("Wenn Y-Links MIN <=0 dann wird Y-Rechts Schrittweite für identische Nullinien berechnet"));
    EXPECT_EQ(w.closepicy->text(), QStringLiteral("Schließen und übernehmen"));
}

TEST_F(ChartWindowTest, NavigationStepsTheViewDateWithinTheArchivesTenYears)
{
    // The archive holds 2010..2019.
    struct Case {
        kovar::ChartDate from;
        const char* button;
        kovar::ChartDate to;
    };
    // Invalid days roll forward by the overshoot: 31.1.2013 "+ Monat" gives 31 February, three
    // days past 28 February, so 3.3.2013; in 2012 February has 29 days, so 2.3.2012. 29.2.2012 "+
    // Jahr" becomes 1.3.2013 the same way. At the archive's edges the date is clamped: "- Jahr"
    // from 15.6.2010 lands on 1.1.2010 and "+ Jahr" from 15.6.2019 on 31.12.2019.
    const Case cases[] = {
        {{31, 12, 2019}, "+ Tag     ", {31, 12, 2019}},
        {{1, 1, 2010}, "- Tag     ", {1, 1, 2010}},
        {{28, 2, 2013}, "+ Tag     ", {1, 3, 2013}},
        {{15, 6, 2010}, "- Jahr    ", {1, 1, 2010}},
        {{15, 6, 2019}, "+ Jahr    ", {31, 12, 2019}},
        {{31, 1, 2013}, "+ Monat ", {3, 3, 2013}},
        {{31, 1, 2012}, "+ Monat ", {2, 3, 2012}},
        {{31, 3, 2013}, "- Monat ", {3, 3, 2013}},
        {{31, 3, 2012}, "- Monat ", {2, 3, 2012}},
        {{31, 5, 2013}, "- Monat ", {1, 5, 2013}},
        {{31, 3, 2013}, "+ Monat ", {1, 5, 2013}},
        {{15, 12, 2013}, "+ Monat ", {15, 1, 2014}},
        {{29, 2, 2012}, "+ Jahr    ", {1, 3, 2013}},
        {{3, 3, 2012}, "- Woche", {25, 2, 2012}},
        {{3, 3, 2013}, "- Woche", {24, 2, 2013}},
        {{28, 12, 2013}, "+ Woche", {4, 1, 2014}},
    };
    frmgrafick& w = open(30);
    for (const Case& c : cases) {
        // Each failure message names its start date and button.
        const std::string where = std::to_string(c.from.day) + "." + std::to_string(c.from.month) + "." +
                                  std::to_string(c.from.year) + " \"" + c.button + "\"";
        w.viewDay = c.from.day;
        w.viewMonth = c.from.month;
        w.viewYear = c.from.year;
        // The date is set on the fields directly and earlier drawings are dropped, so the single
        // drawing counted below comes from this click alone.
        forget();
        QPushButton* b = buttonCaptioned(w, QString::fromUtf8(c.button));
        ASSERT_NE(b, nullptr) << where;
        b->click();
        EXPECT_EQ((kovar::ChartDate{w.viewDay, w.viewMonth, w.viewYear}), c.to) << where;
        ASSERT_EQ(drawings(), 1) << where;
        // The last drawing must show the new date, and its weekday must match the one chartWeekday
        // gives for that date's day number.
        EXPECT_EQ(views.back().date, c.to) << where;
        EXPECT_EQ(views.back().weekday, kovar::chartWeekday(kovar::chartDayNumber(c.to))) << where;
    }
}

TEST_F(ChartWindowTest, PeriodButtonsChooseThePeriodAndKeepTheViewMode)
{
    frmgrafick& w = open(30);
    QPushButton* const periods[] = {w.comtag, w.comwoch, w.commonat, w.comjahr};
    // The duration-curve mode is switched on first, so every period click below has to keep it,
    // and export stays disabled while it is on.
    w.comdauer->click();
    forget();
    // p is the button's position in periods, counted from 1, and it is also the viewPeriod value
    // that click must store; each click highlights only its own button and draws once, which gives
    // four drawings in all.
    for (int p = 4; p >= 1; --p) {
        periods[p - 1]->click();
        EXPECT_EQ(w.archive.viewPeriod, Variant::fromInteger(int16_t(p)));
        for (int q = 1; q <= 4; ++q)
            EXPECT_EQ(frmgrafick::backColour(periods[q - 1]), q == p ? kSelected : kNotSelected) << p << " " << q;
        ASSERT_FALSE(views.empty());
        EXPECT_EQ(views.back().period, p);
        EXPECT_TRUE(views.back().durationCurveMode) << "duration curves for the new period";
        EXPECT_TRUE(w.durationCurveMode);
        EXPECT_FALSE(w.datexport->isEnabled());
    }
    EXPECT_EQ(drawings(), 4);
}

TEST_F(ChartWindowTest, TheTwoViewModesExcludeEachOtherAndSwitchTheExport)
{
    frmgrafick& w = open(30);
    ASSERT_TRUE(w.datexport->isEnabled());
    struct Step {
        QPushButton* frmgrafick::*button;
        bool duration;
        bool average;
    };
    // Clicking the active mode's button turns that mode off, while clicking the other mode's
    // button switches modes directly; export is enabled only while neither mode is on.
    const Step steps[] = {
        {&frmgrafick::comdauer, true, false},
        {&frmgrafick::comdauer, false, false}, // twice: the period curves again
        {&frmgrafick::comtagschnitt, false, true},
        {&frmgrafick::comdauer, true, false}, // from the average day straight to the duration curves
        {&frmgrafick::comtagschnitt, false, true},
        {&frmgrafick::comtagschnitt, false, false},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        (w.*s.button)->click();
        // The trace numbers the steps from 1.
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(w.durationCurveMode, s.duration);
        EXPECT_EQ(w.averageDayMode, s.average);
        EXPECT_EQ(frmgrafick::backColour(w.comdauer), s.duration ? kSelected : kNotSelected);
        EXPECT_EQ(frmgrafick::backColour(w.comtagschnitt), s.average ? kSelected : kNotSelected);
        EXPECT_EQ(w.datexport->isEnabled(), !s.duration && !s.average);
        EXPECT_EQ(views.back().durationCurveMode, s.duration);
        EXPECT_EQ(views.back().averageDayMode, s.average);
    }
    EXPECT_EQ(drawings(), int(std::size(steps)));

    // A new opening shows the period curves again.
    w.comdauer->click();
    // Duration curves are switched on and then the window is filled again, which must reset the
    // mode, its highlight and the export button.
    w.FillWindow();
    EXPECT_FALSE(w.durationCurveMode);
    EXPECT_EQ(frmgrafick::backColour(w.comdauer), kNotSelected);
    EXPECT_TRUE(w.datexport->isEnabled());
}

} // namespace
