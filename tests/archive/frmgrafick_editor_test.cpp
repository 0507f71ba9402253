// The value editor's panel on the evaluation window, with a real archive file: its controls, opening and paging, the
// keys and focus moves of entries, the refused entry's box, and what a close with saving writes after entries.
#include "GrafickFixture.h"
#include "PanelMouse.h"

#include "support/FieldView.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest/QTest>

#include <cstring>

using namespace grafictest;
using Table = kovar::ValueEditorTable;

namespace {

const QString kRefused = QStringLiteral("Fehlerhafte Eingabe!");

// Byte offset of a value in the file: the values come first, channel fastest (N + 1 channels per slot).
qint64 valueOffset(int channels, int y, int m, int d, int q, int c)
{
    return 4 * (c + qint64(channels + 1) * kovar::SlotArray::slotNumber(y, m, d, q));
}

QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class EditorPanelTest : public GrafickTest {
protected:
    void SetUp() override
    {
        GrafickTest::SetUp();
        file = path(QStringLiteral("nord.dat"));
        // Channels 1..6 are shown, and the opening day holds values with more decimals than the table shows.
        writeArchive(file, 30, 2014, [](kovar::OpenArchive& a) {
            a.channelNames[1] = kovar::Variant::fromText(QStringLiteral("Vorlauf_HK1"));
            a.channelUnits[1] = kovar::Variant::fromText(QStringLiteral("°C"));
            for (int k = 1; k <= 6; ++k) {
                a.channelShown[std::size_t(k)] = kovar::Variant::fromBoolean(true);
                for (int q = 1; q <= 96; ++q)
                    a.value(0, 3, 15, q, k) = 20.0f + float(k) + float(q) / 1000.0f + 0.0004f;
            }
        });
        select(file);
    }

    // Loaded and closed with saving once, so that the file holds what a load adds; its bytes then.
    QByteArray loadedAndSavedOnce()
    {
        QPointer<frmgrafick> w = openLoaded();
        EXPECT_TRUE(w);
        if (!w)
            return {};
        w->schließen->click();
        EXPECT_TRUE(gone(w));
        return fileBytes(file);
    }

    static bool focusOn(QWidget* w)
    {
        w->setFocus(Qt::MouseFocusReason);
        return waitUntil([w] { return QApplication::focusWidget() == w; });
    }

    static void typeInto(QLineEdit* cell, const QString& text)
    {
        ASSERT_TRUE(focusOn(cell));
        cell->selectAll();
        QTest::keyClicks(cell, text);
        ASSERT_EQ(cell->text(), text);
    }

    QString file;
};

TEST_F(EditorPanelTest, ThePanelOpensAtTheChartsDayAndPagesWithItsBarsAndButtons)
{
    QPointer<frmgrafick> w = openLoaded();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->openbearb->text(), QStringLiteral("Daten bearbeiten"));
    EXPECT_EQ(w->openbearb->toolTip(), QStringLiteral("1/4h-Daten ansehen und bearbeiten"));
    EXPECT_FALSE(w->picbearb->isVisible());

    const int drawn = redraws;
    w->openbearb->click();
    ASSERT_TRUE(w->picbearb->isVisible());
    EXPECT_FALSE(w->picabdeck->isVisible());
    EXPECT_EQ(w->srollbearbzeit->value(), 1344);
    EXPECT_EQ(w->srollbearbzeit->maximum(), 2961);
    EXPECT_EQ(w->srollbearbzeit->singleStep(), 1);
    EXPECT_EQ(w->srollbearbzeit->pageStep(), 10);
    EXPECT_EQ(w->srollbearbdat->singleStep(), 1);
    EXPECT_EQ(w->srollbearbdat->pageStep(), 3);
    EXPECT_FALSE(w->srollbearbdat->isVisible());
    EXPECT_EQ(w->txbearbdat[1]->text(), QStringLiteral("15.3.2014  0:07"));
    EXPECT_EQ(w->txbearbdat[15]->text(), QStringLiteral("15.3.2014  3:37"));
    EXPECT_EQ(w->txbearb[6]->text(), QStringLiteral("06: ---------------- ()"));
    EXPECT_EQ(w->bearbmonat->text(), QStringLiteral("März"));
    EXPECT_EQ(w->bearbjahr->text(), QStringLiteral("2014"));
    QLineEdit* cell = w->datbearb(2, 3);
    EXPECT_EQ(cell->text(), QStringLiteral("22,00"));
    EXPECT_EQ(cell->palette().color(QPalette::Text), QColor(128, 0, 0));
    EXPECT_TRUE(QFontInfo(cell->font()).fixedPitch());
    EXPECT_FALSE(cell->isReadOnly());
    EXPECT_EQ(w->Label4->text(), QStringLiteral("übertragene Fehldaten"));
    EXPECT_EQ(w->Label4->palette().color(QPalette::WindowText), QColor(255, 128, 0));
    EXPECT_EQ(w->Label5->text(), QStringLiteral("noch nicht übertragene Daten"));
    EXPECT_EQ(w->Label5->palette().color(QPalette::WindowText), QColor(128, 128, 255));

    // The user moves the bar: its change refills the table.
    w->srollbearbzeit->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(w->txbearbdat[1]->text(), QStringLiteral("15.3.2014  0:22"));
    w->srollbearbzeit->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(w->txbearbdat[1]->text(), QStringLiteral("31.3.2014  20:22"));
    // A shorter month: the position goes to its last page first, then the range shrinks; the bar signals nothing.
    const int fills = w->editor.fills();
    w->bearbminusmonat->click();
    EXPECT_EQ(w->editor.fills() - fills, 2);
    EXPECT_EQ(w->srollbearbzeit->value(), 2673);
    EXPECT_EQ(w->srollbearbzeit->maximum(), 2673);
    EXPECT_EQ(w->txbearbdat[1]->text(), QStringLiteral("28.2.2014  20:22"));
    EXPECT_EQ(w->bearbmonat->text(), QStringLiteral("Februar"));
    w->bearbplus15viert->click();
    EXPECT_EQ(w->txbearbdat[1]->text(), QStringLiteral("1.3.2014  0:07"));
    EXPECT_EQ(w->srollbearbzeit->maximum(), 2961);

    // Seven shown channels: the horizontal bar comes, and moving it shifts the columns.
    w->archive.channelShown[7] = kovar::Variant::fromBoolean(true);
    w->bearbplustag->click();
    ASSERT_TRUE(w->srollbearbdat->isVisible());
    EXPECT_EQ(w->srollbearbdat->maximum(), 1);
    w->srollbearbdat->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(w->editor.editorColumnOffset, 1);
    EXPECT_EQ(w->txbearb[1]->text().left(4), QStringLiteral("02: "));

    w->closebearb->click();
    EXPECT_FALSE(w->picbearb->isVisible());
    EXPECT_EQ(redraws, drawn) << "paging draws nothing";
}

// The first header is longer than its field: it shows its text from the first character, as every header and row
// label of the table does.
TEST_F(EditorPanelTest, TheHeadersShowTheirTextFromItsFirstCharacter)
{
    QPointer<frmgrafick> w = openLoaded();
    ASSERT_TRUE(w);
    w->openbearb->click();
    QLineEdit* first = w->txbearb[1];
    ASSERT_EQ(first->text(), QStringLiteral("01: Vorlauf_HK1 (°C)"));
    ASSERT_GT(first->fontMetrics().horizontalAdvance(first->text()), first->width()) << "longer than its field";
    for (int k = 1; k <= Table::kColumns; ++k)
        EXPECT_EQ(kovartest::firstShownCharacter(w->txbearb[k]), 0) << w->txbearb[k]->text().toStdString();
    for (int i = 1; i <= Table::kRows; ++i)
        EXPECT_EQ(kovartest::firstShownCharacter(w->txbearbdat[i]), 0) << w->txbearbdat[i]->text().toStdString();
}

// Only the editor's own actions refill the table; the chart's date, selection and redraws leave it.
TEST_F(EditorPanelTest, TheWindowsOtherActionsLeaveTheTableAsItIs)
{
    QPointer<frmgrafick> w = openLoaded();
    ASSERT_TRUE(w);
    w->openbearb->click();
    const QString header = w->txbearb[1]->text();
    const int fills = w->editor.fills();
    w->viewDay = 2;
    w->archive.channelShown[1] = kovar::Variant::fromBoolean(false);
    w->RefreshChannelsAndRedraw();
    w->com1bis30->click();
    EXPECT_EQ(w->editor.fills(), fills);
    EXPECT_EQ(w->txbearb[1]->text(), header);
    EXPECT_EQ(w->txbearbdat[1]->text(), QStringLiteral("15.3.2014  0:07"));
}

TEST_F(EditorPanelTest, TheDurationCurveTableIsCoveredAndReadOnly)
{
    QPointer<frmgrafick> w = openLoaded();
    ASSERT_TRUE(w);
    for (int k = 2; k <= 6; ++k)
        w->archive.channelShown[std::size_t(k)] = kovar::Variant::fromBoolean(false);
    w->durationCurveMode = true;
    for (int r = 1; r <= 96; ++r)
        w->durationBuffer[std::size_t(r)] = float(100 - r);
    w->openbearb->click();
    EXPECT_TRUE(w->picabdeck->isVisible());
    EXPECT_EQ(w->srollbearbzeit->maximum(), 41);
    EXPECT_EQ(w->srollbearbzeit->value(), 41);
    EXPECT_EQ(w->txbearbdat[1]->text(), QStringLiteral("82 (20,50h)"));
    EXPECT_EQ(w->datbearb(1, 1)->text(), QStringLiteral("18,00"));
    for (int k = 1; k <= 6; ++k)
        EXPECT_TRUE(w->datbearb(k, 1)->isReadOnly()) << k;
}

TEST_F(EditorPanelTest, ThePanelIsDraggedWithTheLeftButtonOnly)
{
    QPointer<frmgrafick> w = openLoaded();
    ASSERT_TRUE(w);
    w->openbearb->click();
    QWidget* panel = w->picbearb;
    const QPoint start = panel->pos();
    auto mouse = [panel](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        grafictest::mouseOnPanel(panel, type, at, button, held);
    };
    mouse(QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {25, 15}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(panel->pos(), start);
    mouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {25, 15}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(panel->pos(), start + QPoint(20, 10));
    EXPECT_EQ(w->movablePanels.dragStartX(), 5);
}

// Enter is seen by the window before the cell and passed on; the focus moves down when the cell is left.
TEST_F(EditorPanelTest, EnterInTheLastRowSendsTheFocusToTheFirstWhenTheCellIsLeft)
{
    QPointer<frmgrafick> w = openLoaded();
    ASSERT_TRUE(w);
    w->openbearb->click();
    const int drawn = redraws;
    QLineEdit* last = w->datbearb(3, 15);
    typeInto(last, QStringLiteral("5"));
    QSignalSpy returned(last, &QLineEdit::returnPressed);
    QTest::keyClick(last, Qt::Key_Return);
    EXPECT_TRUE(w->editor.enterPressed);
    EXPECT_EQ(returned.count(), 1) << "the key reaches the cell";
    EXPECT_EQ(QApplication::focusWidget(), last) << "Enter alone moves nothing";

    QTest::keyClick(last, Qt::Key_Tab);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w->datbearb(3, 1); }));
    EXPECT_FALSE(w->editor.enterPressed);
    EXPECT_EQ(w->archive.value(0, 3, 15, 15, 3), 5.0f);
    EXPECT_EQ(last->text(), QStringLiteral("5,00"));
    EXPECT_EQ(redraws, drawn + 1);

    // Leaving a cell unchanged after Enter moves the focus too, and draws nothing.
    QTest::keyClick(w->datbearb(3, 1), Qt::Key_Return);
    QTest::keyClick(w->datbearb(3, 1), Qt::Key_Tab);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == w->datbearb(3, 2); }));
    EXPECT_EQ(redraws, drawn + 1);
}

// Leaving a bad cell by clicking into another one brings up one box, after which the bad cell shows the stored value
// again; nothing is stored or drawn, and Enter stays pressed. The box is Qt's own, so that it takes the focus from
// the window as a real one does.
TEST_F(EditorPanelTest, ABadEntryBringsUpOneBoxWhenTheUserClicksIntoAnotherCell)
{
    QPointer<frmgrafick> w = openLoaded();
    ASSERT_TRUE(w);
    w->openbearb->click();
    const int drawn = redraws;

    class CountingDialogs : public platform::QtDialogs {
    public:
        platform::MsgResult messageBox(const platform::MessageBoxRequest& request) override
        {
            shown.append(request);
            return QtDialogs::messageBox(request);
        }
        QList<platform::MessageBoxRequest> shown;
    } boxes;
    platform::Dialogs::install(&boxes);
    // Answers every box with OK once it is on the screen.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible())
            box->button(QMessageBox::Ok)->click();
    });
    answer.start();

    QLineEdit* bad = w->datbearb(1, 2);
    QLineEdit* other = w->datbearb(2, 5);
    typeInto(bad, QStringLiteral("abc"));
    QTest::keyClick(bad, Qt::Key_Return);
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_TRUE(waitUntil([&] { return !boxes.shown.isEmpty() && !QApplication::activeModalWidget(); }));
    // Events of the focus coming back to the window after the box.
    QTest::qWait(200);
    platform::Dialogs::install(dialogs.get());

    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, kRefused);
    EXPECT_EQ(boxes.shown[0].icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(boxes.shown[0].buttons, platform::MsgButtons::OK);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Kovar"));
    EXPECT_EQ(bad->text(), QStringLiteral("21,00"));
    EXPECT_FLOAT_EQ(w->archive.value(0, 3, 15, 2, 1), 21.0024f);
    EXPECT_TRUE(w->editor.enterPressed);
    EXPECT_EQ(redraws, drawn);
    // The window's focus stays in the cell the user went to (this platform gives the activation back to no window).
    EXPECT_EQ(w->focusWidget(), other);
}

// Passing through every cell changes nothing; one entry changes exactly its slot's four bytes.
TEST_F(EditorPanelTest, AClosedTableWritesOnlyWhatTheUserTyped)
{
    const QByteArray before = loadedAndSavedOnce();
    ASSERT_FALSE(before.isEmpty());

    QPointer<frmgrafick> w = openLoaded();
    ASSERT_TRUE(w);
    w->openbearb->click();
    int drawn = redraws;
    ASSERT_TRUE(focusOn(w->datbearb(1, 1)));
    QSet<QWidget*> visited;
    for (int n = 0; n < Table::kColumns * Table::kRows; ++n) {
        visited.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (int k = 1; k <= Table::kColumns; ++k)
        for (int i = 1; i <= Table::kRows; ++i)
            EXPECT_TRUE(visited.contains(w->datbearb(k, i))) << k << " " << i;
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws, drawn) << "nothing was drawn";
    EXPECT_TRUE(dialogs->shown().isEmpty());
    w->schließen->click();
    ASSERT_TRUE(gone(w));
    EXPECT_TRUE(fileBytes(file) == before) << "the file changed";

    w = openLoaded();
    ASSERT_TRUE(w);
    w->openbearb->click();
    drawn = redraws;
    typeInto(w->datbearb(2, 3), QStringLiteral("12,5"));
    // The entry is stored when the cell loses the focus to the close button, before the close saves.
    QTest::mouseClick(w->schließen, Qt::LeftButton);
    ASSERT_TRUE(gone(w));
    EXPECT_EQ(redraws, drawn + 1);

    const QByteArray after = fileBytes(file);
    ASSERT_EQ(after.size(), before.size());
    const qint64 offset = valueOffset(30, 0, 3, 15, 3, 2);
    const float typed = 12.5f;
    EXPECT_EQ(after.mid(offset, 4), QByteArray(reinterpret_cast<const char*>(&typed), 4));
    qint64 differing = 0;
    for (qint64 i = 0; i < after.size(); ++i)
        differing += after[i] != before[i] && (i < offset || i >= offset + 4);
    EXPECT_EQ(differing, 0);
}

} // namespace
