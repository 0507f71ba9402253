// The y-scale panel: the five scale values of the archive as texts, the right step that makes both zero lines meet,
// and the check before the panel closes.
#include "archive/frmgrafick.h"

#include "archive/ChartScales.h"
#include "platform/FormControls.h"

#include "platform/Dialogs.h"
#include "platform/Handlers.h"
#include "platform/MovablePanel.h"
#include "platform/Numbers.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

void frmgrafick::buildScalePanel()
{
    using namespace platform::formcontrols;
    picyskala = panel(this, QStringLiteral("picyskala"), {150, 150, 330, 200});
    struct Field {
        QLineEdit** control;
        const char* name;
        const char* caption;
        const char* text; // before the first opening
    };
    const Field fields[] = {
        {&txylimax, "txylimax", "Y-Links MAX:", "100,0"},
        {&txylimin, "txylimin", "Y-Links MIN:", "-10,0"},
        {&txylischr, "txylischr", "Y-Links Schrittweite:", "10,0"},
        {&txyremax, "txyremax", "Y-Rechts MAX:", "100,0"},
        {&txyreschr, "txyreschr", "Y-Rechts Schrittweite:", "10,0"},
    };
    int y = 12;
    for (const Field& f : fields) {
        label(QString::fromUtf8(f.caption), picyskala, QStringLiteral("lab") + QString::fromLatin1(f.name), {10, y, 170, 20});
        *f.control = textBox(picyskala, QString::fromLatin1(f.name), {185, y, 130, 20});
        (*f.control)->setText(QString::fromUtf8(f.text));
        y += 28;
    }
    txyremax->setToolTip(
        QStringLiteral("Wenn Y-Links MIN <=0 dann wird Y-Rechts Schrittweite für identische Nullinien berechnet"));
    closepicy = button(QStringLiteral("Schließen und übernehmen"), picyskala, QStringLiteral("closepicy"),
                       {10, y + 4, 305, 26});

    // Typed or written, every change of the right maximum runs its rule.
    platform::onEvent(txyremax, &QLineEdit::textChanged, this, [this] { txyremax_Change(); });
    platform::onEvent(closepicy, &QPushButton::clicked, this, [this] { closepicy_Click(); });
    movablePanels.attach(picyskala);
}

namespace {

std::array<kovar::Variant, 5> asTexts(const std::array<QString, 5>& texts)
{
    std::array<kovar::Variant, 5> values;
    for (std::size_t i = 0; i < texts.size(); ++i)
        values[i] = kovar::Variant::fromText(texts[i]);
    return values;
}

} // namespace

void frmgrafick::openyskala_Click()
{
    picyskala->show();
    picyskala->raise();
    scaleValuesAtOpening_ = kovar::chartScaleValues(archive);
    // Filling the fields shows the stored values and changes none of them: the right-step rule is the user's.
    const QSignalBlocker quiet(txyremax);
    QLineEdit* const fields[] = {txylimax, txylimin, txylischr, txyremax, txyreschr};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        fields[i]->setText(scaleValuesAtOpening_[i].toString());
}

void frmgrafick::txyremax_Change()
{
    const std::array<QString, 5> texts{txylimax->text(), txylimin->text(), txylischr->text(), txyremax->text(),
                                       txyreschr->text()};
    kovar::setChartScaleValues(archive, asTexts(texts));
    if (const std::optional<double> step = kovar::rightStepForCommonZero(texts)) {
        archive.yRightStep = kovar::Variant::fromDouble(*step);
        txyreschr->setText(platform::numberText(*step));
    }
}

void frmgrafick::closepicy_Click()
{
    const std::array<QString, 5> texts{txylimax->text(), txylimin->text(), txylischr->text(), txyremax->text(),
                                       txyreschr->text()};
    const std::array<kovar::Variant, 5> values = asTexts(texts);
    if (!kovar::drawableChartScales(values)) {
        // Nothing of what was typed counts until the fields can draw a chart.
        kovar::setChartScaleValues(archive, scaleValuesAtOpening_);
        Operation running(*this);
        platform::msgBox(QStringLiteral(" Eingabefehler!"), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return;
    }
    picyskala->hide();
    kovar::setChartScaleValues(archive, values);
    RefreshChannelsAndRedraw();
}
