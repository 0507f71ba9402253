// Fields the program fills show their text from its first character every time they are filled, also when the new
// text equals the old: the value editor's headers after an entry typed on the keyboard, the formula row B1 after a
// step of the chart, the duration-curve table's head after a scroll. On the real display.
#include "archive/GrafickFixture.h"

#include "support/FieldView.h"
#include "support/XDisplay.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>

using namespace grafictest;

namespace {

class RefilledFieldsTest : public GrafickTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kovartest::onRealDisplay());
        GrafickTest::SetUp();
        platform::setScreenSize({});
        // The formula rows are written as the program writes them.
        frmgrafick::Charts charts = frmgrafick::charts();
        charts.buildFormulaDisplay = [](frmgrafick& w) { w.BuildFormulaDisplay(); };
        frmgrafick::registerCharts(charts);
        file = path(QStringLiteral("nord.dat"));
        // Channels 1 and 2 shown, with headers longer than their fields.
        writeArchive(file, 30, 2014, [](kovar::OpenArchive& a) {
            for (int k = 1; k <= 2; ++k) {
                a.channelNames[std::size_t(k)] =
                    kovar::Variant::fromText(QStringLiteral("Vorlauf %1 Heizkreis Nord").arg(k));
                a.channelUnits[std::size_t(k)] = kovar::Variant::fromText(QStringLiteral("   kW"));
                a.channelShown[std::size_t(k)] = kovar::Variant::fromBoolean(true);
            }
        });
        select(file);
    }

    // Every field shows its text from its first character; the fields' texts are longer than the fields.
    static void expectStarts(const QList<QLineEdit*>& fields)
    {
        for (QLineEdit* field : fields) {
            EXPECT_GT(field->fontMetrics().horizontalAdvance(field->text()), field->width())
                << field->objectName().toStdString() << " \"" << field->text().toStdString() << "\" is short";
            EXPECT_EQ(kovartest::firstShownCharacter(field), 0)
                << field->objectName().toStdString() << " \"" << field->text().toStdString() << "\"";
        }
    }

    QString file;
};

TEST_F(RefilledFieldsTest, TheValueEditorsHeadersShowTheirStartAfterAnEntryTypedOnTheKeyboard)
{
    frmgrafick* w = openLoaded();
    ASSERT_TRUE(w);
    // The keys go to the window with the X input focus.
    ASSERT_TRUE(kovartest::waitForShown(w, true));
    w->openbearb->click();
    const QList<QLineEdit*> headers{w->txbearb[1], w->txbearb[2]};
    expectStarts(headers);
    w->datbearb(1, 1)->setFocus();
    kovartest::pressKeys({QStringLiteral("ctrl+a"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("comma"),
                          QStringLiteral("5"), QStringLiteral("Return"), QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return w->archive.value(0, 3, 15, 1, 1) == 12.5f; }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w->datbearb(1, 2); }));
    kovartest::syncWithServer();
    expectStarts(headers);
}

TEST_F(RefilledFieldsTest, TheFormulaRowShowsItsStartAfterAYearStep)
{
    frmgrafick* w = openLoaded();
    ASSERT_TRUE(w);
    const QString formula = w->txkanalb[0]->text();
    expectStarts({w->txkanalb[0]});
    w->plusjahr->click();
    ASSERT_EQ(w->txkanalb[0]->text(), formula);
    expectStarts({w->txkanalb[0]});
}

// Shift+Tab into B1 selects its text and leaves the cursor at its end, Tab out keeps it there; the year step refills
// the same text, and B1 shows its start again.
TEST_F(RefilledFieldsTest, TheFormulaRowShowsItsStartAfterTheKeyboardPassedThroughIt)
{
    frmgrafick* w = openLoaded();
    ASSERT_TRUE(w);
    ASSERT_TRUE(kovartest::waitForShown(w, true));
    QLineEdit* b1 = w->txkanalb[0];
    const QString formula = b1->text();
    // The control after B1 in the Tab order.
    QWidget* after = b1->nextInFocusChain();
    while (after != b1 && !(after->window() == w && after->isEnabled() && after->isVisibleTo(w)
                            && (after->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !after->focusProxy()))
        after = after->nextInFocusChain();
    ASSERT_NE(after, b1);
    after->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == after; }));
    kovartest::pressKeys({QStringLiteral("shift+Tab")});
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == b1; }));
    ASSERT_EQ(b1->selectedText(), formula);
    kovartest::pressKeys({QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == after; }));

    w->plusjahr->click();
    ASSERT_EQ(b1->text(), formula);
    expectStarts({b1});
}

TEST_F(RefilledFieldsTest, TheDurationCurveTablesHeadShowsItsStartAfterAScroll)
{
    frmgrafick* w = openLoaded();
    ASSERT_TRUE(w);
    w->archive.channelShown[2] = kovar::Variant::fromBoolean(false);
    w->durationCurveMode = true;
    w->openbearb->click();
    ASSERT_TRUE(w->picabdeck->isVisible());
    expectStarts({w->txbearb[1]});
    w->srollbearbzeit->setValue(w->srollbearbzeit->value() - 1);
    expectStarts({w->txbearb[1]});
}

} // namespace
