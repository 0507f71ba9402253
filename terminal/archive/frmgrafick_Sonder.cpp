// The special-functions panel: feed-in and purchase, the analytic annual duration curve, deleting a date range and
// moving the archive's first year on. The logic lives in kovar::SonderPanel, kovar::AnnualDurationCurve and
// kovar::ArchiveMaintenance; the handlers here move texts between them and the controls.
#include "archive/frmgrafick.h"

#include "archive/ArchiveMaintenance.h"
#include "archive/DerivedChannels.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/Handlers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::formcontrols::button;
using platform::formcontrols::checkBox;
using platform::formcontrols::dateBox;
using platform::formcontrols::label;
using platform::formcontrols::textBox;

namespace {

// Shared by both export buttons, so the two tooltips cannot drift apart.
const QString kTooltipExport = QStringLiteral("aktuell angezeigte Daten werden in Textdatei (Excel-tauglich) übertragen");

// A typed box that shows up to 20 entries when it drops down, so long channel lists need less
// scrolling.
QComboBox* channelBox(QWidget* parent, const QString& name, const QRect& geometry)
{
    QComboBox* c = platform::formcontrols::typedBox(parent, name, geometry);
    c->setMaxVisibleItems(20);
    return c;
}

// Clears the box before adding items, so each reopening of the panel replaces the list instead of
// appending to it; the text is set only after the items exist.
void fill(QComboBox* box, const QStringList& items, const QString& text)
{
    box->clear();
    box->addItems(items);
    box->setCurrentText(text);
}

} // namespace

// Resizes the existing picsonder frame and fills it. The sonderfunkt and spezial buttons go on the
// form itself, not on the panel, so sonderfunkt stays reachable while the panel is hidden.
void frmgrafick::buildSpecialPanel()
{
    QFrame* p = picsonder;
    p->resize(600, 475);
    sonderfunkt = button(QStringLiteral("Sonderfunktionen"), this, QStringLiteral("sonderfunkt"), {460, 619, 120, 24});
    sonderfunkt->setToolTip(QStringLiteral("Jahresdauerline,..."));
    spezial = button(QStringLiteral("Spezial"), this, QStringLiteral("spezial"), {584, 619, 52, 24});

    label(QStringLiteral("Sonderfunktionen:"), p, QStringLiteral("Label60"), {10, 4, 140, 18});
    closesonder = button(QStringLiteral("Schließen"), p, QStringLiteral("closesonder"), {480, 4, 110, 24});

    // The analytic annual duration curve, with the row of derived channel 4 (placed with the channel list) at the top.
    label(QStringLiteral("Y-Skala    li   re"), p, QStringLiteral("Label61"), {161, 6, 96, 18});
    // A narrow label whose caption wraps onto two lines in a font at 80 % of the default, so it
    // fits the 62-pixel column.
    QLabel* computedSum = label(QStringLiteral("Summe (berechnet)"), p, QStringLiteral("Label62"), {254, 0, 62, 26});
    computedSum->setWordWrap(true);
    QFont small = computedSum->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    computedSum->setFont(small);
    label(QStringLiteral("ø"), p, QStringLiteral("Label63"), {318, 6, 20, 18});
    label(QStringLiteral("analytische Jahresdauerlinie:"), p, QStringLiteral("Label64"), {10, 50, 200, 18});
    struct Parameter {
        QLineEdit** box;
        const char* name;
        const char* caption;
    };
    const Parameter parameters[] = {
        {&txjahrdausum, "txjahrdausum", "Summe (Vorgabe):"},
        {&txjahrdauende, "txjahrdauende", "Ende in h:"},
        {&txjahrdaup1, "txjahrdaup1", "Max / Schnitt:"},
        {&txjahrdaup2, "txjahrdaup2", "Min / Schnitt:"},
    };
    // The four parameter rows sit 24 pixels apart at y = 72, 96, 120 and 144, which leaves the
    // button at y = 170 just below the last row.
    int y = 72;
    for (const Parameter& f : parameters) {
        label(QString::fromUtf8(f.caption), p, QStringLiteral("lab") + QString::fromLatin1(f.name), {10, y, 108, 20});
        *f.box = textBox(p, QString::fromLatin1(f.name), {120, y, 80, 20});
        y += 24;
    }
    struct Figure {
        QLabel** value;
        const char* name;
        const char* caption;
        int x;
        int y;
    };
    const Figure figures[] = {
        {&schnittdau, "schnittdau", "Schnitt:", 215, 72}, {&maxdau, "maxdau", "MAX:", 215, 96},
        {&mindau, "mindau", "MIN:", 215, 120},            {&m0dau, "m0dau", "m0:", 360, 72},
        {&mdau, "mdau", "m:", 360, 96},                   {&cdau, "cdau", "c:", 360, 120},
        {&bdau, "bdau", "b:", 360, 144},
    };
    for (const Figure& f : figures) {
        label(QString::fromUtf8(f.caption), p, QStringLiteral("lab") + QString::fromLatin1(f.name), {f.x, f.y, 48, 20});
        *f.value = label(QStringLiteral("??"), p, QString::fromLatin1(f.name), {f.x + 50, f.y, 80, 20});
    }
    jahrdauwerte = button(QStringLiteral("Werte übernehmen und berechnen"), p, QStringLiteral("jahrdauwerte"),
                          {10, 170, 250, 24});

    // Feed-in and purchase, with the rows of derived channels 2 and 3.
    label(QStringLiteral("Spur Pe Bedarf:"), p, QStringLiteral("Label65"), {10, 202, 98, 20});
    // Slots 10 and 11 of cbospur hold the demand and generation channels; closesonder_Click reads
    // them back in that order.
    cbospur[10] = channelBox(p, QStringLiteral("cbospur10"), {110, 202, 50, 20});
    label(QStringLiteral("Spur Pe Erzeug:"), p, QStringLiteral("Label66"), {10, 226, 98, 20});
    cbospur[11] = channelBox(p, QStringLiteral("cbospur11"), {110, 226, 50, 20});
    label(QStringLiteral("Pel Einspeisung negativ:"), p, QStringLiteral("Label67"), {200, 202, 150, 20});
    einspeisnegativ = checkBox(p, QStringLiteral("einspeisnegativ"), {352, 203, 18, 18});
    label(QStringLiteral("Y-Skala    li   re"), p, QStringLiteral("Label68"), {161, 230, 96, 18});
    label(QStringLiteral("Summe "), p, QStringLiteral("Label69"), {258, 230, 46, 18});
    label(QStringLiteral("ø"), p, QStringLiteral("Label70"), {310, 230, 20, 18});
    label(QStringLiteral("Pel Einspeisung:"), p, QStringLiteral("Label71"), {64, 250, 130, 18});
    label(QStringLiteral("Pel Bezug:"), p, QStringLiteral("Label72"), {64, 272, 130, 18});

    // The date range of the deletion and the project export.
    label(QStringLiteral("Daten löschen / exportieren"), p, QStringLiteral("Label73"), {10, 302, 250, 18});
    label(QStringLiteral("Tag"), p, QStringLiteral("Label74"), {120, 322, 50, 16});
    label(QStringLiteral("Monat"), p, QStringLiteral("Label75"), {175, 322, 50, 16});
    label(QStringLiteral("Jahr"), p, QStringLiteral("Label76"), {230, 322, 60, 16});
    label(QStringLiteral("von Startdatum:"), p, QStringLiteral("Label77"), {10, 340, 105, 20});
    // Read back by dateRangeTexts as start day, month and year, then stop day, month and year.
    cbodatstart2 = dateBox(p, QStringLiteral("cbodatstart2"), {120, 340, 50, 20});
    cbomonstart2 = dateBox(p, QStringLiteral("cbomonstart2"), {175, 340, 50, 20});
    cbojahrstart2 = dateBox(p, QStringLiteral("cbojahrstart2"), {230, 340, 70, 20});
    label(QStringLiteral("bis Stopdatum:"), p, QStringLiteral("Label78"), {10, 366, 105, 20});
    cbodatstop2 = dateBox(p, QStringLiteral("cbodatstop2"), {120, 366, 50, 20});
    cbomonstop2 = dateBox(p, QStringLiteral("cbomonstop2"), {175, 366, 50, 20});
    cbojahrstop2 = dateBox(p, QStringLiteral("cbojahrstop2"), {230, 366, 70, 20});
    loeschdaten = button(QStringLiteral("LÖSCHEN ausführen"), p, QStringLiteral("loeschdaten"), {320, 351, 160, 26});

    erstjahrplus1 = button(QStringLiteral("      ERSTES Jahr + 1        (Daten aus erstem Jahr gehen verloren!!)"), p,
                           QStringLiteral("erstjahrplus1"), {10, 400, 470, 26});

    datexport2 = button(QStringLiteral("Daten exp.   .csv"), p, QStringLiteral("datexport2"), {10, 436, 140, 26});
    datexport2->setToolTip(kTooltipExport);
    datexport3 = button(QStringLiteral("Datenexport Vexel"), p, QStringLiteral("datexport3"), {160, 436, 140, 26});
    datexport3->setToolTip(kTooltipExport);
    label(QStringLiteral("Projektnummer"), p, QStringLiteral("Label79"), {308, 440, 100, 18});
    label(QStringLiteral("P"), p, QStringLiteral("Label80"), {410, 440, 12, 18});
    txtprj = textBox(p, QStringLiteral("txtprj"), {424, 439, 60, 20});
    // The project number's starting text; sonderfunkt_Click does not reset it.
    txtprj->setText(QStringLiteral("500"));

    // Each control calls its handler on the form; einspeisnegativ reacts only to clicks, not to
    // state changes made in code.
    platform::onEvent(sonderfunkt, &QPushButton::clicked, this, [this] { sonderfunkt_Click(); });
    platform::onEvent(spezial, &QPushButton::clicked, this, [this] { spezial_Click(); });
    platform::onEvent(closesonder, &QPushButton::clicked, this, [this] { closesonder_Click(); });
    platform::onEvent(einspeisnegativ, &QCheckBox::clicked, this, [this] { einspeisnegativ_Click(); });
    platform::onEvent(jahrdauwerte, &QPushButton::clicked, this, [this] { jahrdauwerte_Click(); });
    platform::onEvent(loeschdaten, &QPushButton::clicked, this, [this] { loeschdaten_Click(); });
    platform::onEvent(erstjahrplus1, &QPushButton::clicked, this, [this] { erstjahrplus1_Click(); });
    platform::onEvent(datexport2, &QPushButton::clicked, this, [this] { datexport2_Click(); });
    platform::onEvent(datexport3, &QPushButton::clicked, this, [this] { datexport3_Click(); });
    movablePanels.attach(picsonder);
}

// The field order here must match the order kovar::DateRangeTexts expects: all three start fields
// first, then the three stop fields.
kovar::DateRangeTexts frmgrafick::dateRangeTexts() const
{
    return {cbodatstart2->currentText(), cbomonstart2->currentText(), cbojahrstart2->currentText(),
            cbodatstop2->currentText(),  cbomonstop2->currentText(),  cbojahrstop2->currentText()};
}

// Holds an Operation for the length of the message box. The message is skipped if the form has
// been closed (closed_ is set).
void frmgrafick::specialInputError()
{
    Operation running(*this);
    if (!closed_)
        platform::msgBox(QStringLiteral(" Eingabefehler!"), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

// --- opening and closing ---------------------------------------------------------------------------------------------

void frmgrafick::sonderfunkt_Click()
{
    picsonder->show();
    picsonder->raise();
    // Opening the panel always resets the four curve parameters and the first three figures. The
    // channel boxes and the date boxes are refilled only when the returned contents flag them as
    // filled.
    const kovar::SpecialPanelContents c = specialPanel.open(channelCount, platform::Clock::today());
    txjahrdausum->setText(c.curveTexts.sum);
    txjahrdauende->setText(c.curveTexts.endHours);
    txjahrdaup1->setText(c.curveTexts.maxRatio);
    txjahrdaup2->setText(c.curveTexts.minRatio);
    schnittdau->setText(c.figures[0]);
    maxdau->setText(c.figures[1]);
    mindau->setText(c.figures[2]);
    // Without channels the date boxes are also left as they were, because the date step comes
    // after this return.
    if (!c.channelsFilled)
        return;
    fill(cbospur[10], c.channelItems, c.demandText);
    fill(cbospur[11], c.channelItems, c.generationText);
    if (!c.datesFilled)
        return;
    // Start and stop are both set to today, so an unchanged range covers a single day.
    const QString day = QString::number(c.today.day);
    const QString month = QString::number(c.today.month);
    const QString year = QString::number(c.today.year);
    fill(cbodatstart2, c.dayItems, day);
    fill(cbodatstop2, c.dayItems, day);
    fill(cbomonstart2, c.monthItems, month);
    fill(cbomonstop2, c.monthItems, month);
    fill(cbojahrstart2, c.yearItems, year);
    fill(cbojahrstop2, c.yearItems, year);
}

// Does nothing; the button only exists so it can be clicked.
void frmgrafick::spezial_Click()
{
}

void frmgrafick::closesonder_Click()
{
    // The two chosen channels must be accepted before anything is computed. On refusal the error
    // is shown and the panel stays open.
    if (!specialPanel.takeChannels(cbospur[10]->currentText(), cbospur[11]->currentText())) {
        specialInputError();
        return;
    }
    // A failed computation has already reported its error inside computeFeedInPurchase, so this
    // only keeps the panel open.
    if (!computeFeedInPurchase())
        return;
    RefreshChannelsAndRedraw();
    // The redraw can coincide with the form closing, so the panel is hidden only while the form is
    // still open.
    if (!closed_)
        picsonder->hide();
}

// Turns a kovar::FormulaError into a false result after showing the input error, so callers just
// stop and do not redraw.
bool frmgrafick::computeFeedInPurchase()
{
    try {
        specialPanel.computeFeedInPurchase();
        return true;
    } catch (const kovar::FormulaError&) {
        // The slots computed before the overflow keep their new values.
        specialInputError();
        return false;
    }
}

// --- feed-in and purchase --------------------------------------------------------------------------------------------

void frmgrafick::einspeisnegativ_Click()
{
    // The flag is stored first and the derived channels are then recomputed. Only a successful
    // computation triggers a redraw; after a failure the checkbox keeps its new state.
    feedInNegative = einspeisnegativ->isChecked();
    if (computeFeedInPurchase())
        RefreshChannelsAndRedraw();
}

// --- the analytic annual duration curve ------------------------------------------------------------------------------

void frmgrafick::jahrdauwerte_Click()
{
    const kovar::DurationCurveTexts typed{txjahrdausum->text(), txjahrdauende->text(), txjahrdaup1->text(),
                                          txjahrdaup2->text()};
    // Each figure is optional: only figures that came back overwrite their label, so the others
    // keep their previous text even when the computation fails.
    const kovar::AnnualDurationCurve::Outcome outcome = kovar::AnnualDurationCurve(archive).compute(typed);
    QLabel* const labels[] = {schnittdau, maxdau, mindau, m0dau, mdau, cdau, bdau};
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        if (outcome.figures[i])
            labels[i]->setText(*outcome.figures[i]);
    }
    if (!outcome.ok) {
        // After the error message, the form may have closed during the dialog, in which case its
        // fields are left alone.
        specialInputError();
        if (closed_)
            return;
        // The stored parameters are the texts just typed.
        const kovar::DurationCurveTexts stored = kovar::AnnualDurationCurve::storedTexts(archive);
        // Writes the archive's stored parameter texts back into the four fields.
        txjahrdausum->setText(stored.sum);
        txjahrdauende->setText(stored.endHours);
        txjahrdaup1->setText(stored.maxRatio);
        txjahrdaup2->setText(stored.minRatio);
        return;
    }
    // The chart is redrawn only when the duration-curve view is active and viewPeriod reads 4; any
    // other view keeps its picture until its next refresh.
    if (durationCurveMode && archive.viewPeriod.toInt(0) == 4)
        RefreshChannelsAndRedraw();
}

// --- deleting data and the first-year shift ----------------------------------------------------------------------------

void frmgrafick::loeschdaten_Click()
{
    // An unreadable date yields no range. A readable range is also refused unless its years lie in
    // the archive, judged from archiveStartYear().
    const std::optional<kovar::DateRange> range = kovar::readDateRange(dateRangeTexts());
    if (!range || !kovar::yearsInArchive(*range, archiveStartYear())) {
        specialInputError();
        return;
    }
    // The Operation is held across the question. Nothing is deleted if the answer is not Yes or if
    // the form closed while the box was open.
    Operation running(*this);
    const platform::MsgResult answer =
        platform::msgBox(QStringLiteral("Sollen die Daten wirklich gelöscht werden?"), platform::MsgButtons::YesNo,
                         platform::MsgIcon::Question, {}, 1);
    if (closed_ || answer != platform::MsgResult::Yes)
        return;
    // The deletion does not redraw the chart here.
    kovar::ArchiveMaintenance(archive).deleteDates(*range);
}

void frmgrafick::erstjahrplus1_Click()
{
    // The warning names the archive's current first year, whose data the shift discards.
    Operation running(*this);
    const platform::MsgResult answer =
        platform::msgBox(QStringLiteral("ACHTUNG! Daten aus ") + archive.archiveStartYear.toString() +
                             QStringLiteral(" gehen verloren\r   FORTFAHREN??"),
                         platform::MsgButtons::YesNo, platform::MsgIcon::Question, {}, 1);
    if (closed_ || answer != platform::MsgResult::Yes)
        return;
    // Runs only after an explicit Yes on a form that is still open; as with deletion, no redraw
    // follows.
    kovar::ArchiveMaintenance(archive).shiftFirstYear();
}
