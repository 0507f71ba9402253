// The remote display in the main window: its menus (with what reaches "einst.par"), the weekly view and the reset
// with their fonts, and the drawing of received chunks into Picture1.
#include "support/FrameFixture.h"

#include "link/CellMetrics.h"

#include <QAction>
#include <QLabel>

using kovar::Variant;
using kovartest::FrameTest;
using platform::MsgIcon;
using platform::ScriptedDialogs;

namespace {

// DisplayTest tells whether a menu handler wrote the settings file: a marker goes into callerName
// in memory only, so reading the file back shows that marker only if the settings were written
// after it was set.
class DisplayTest : public FrameTest {
protected:
    // A value changed in memory only: it is in the stored file exactly when the handler saved.
    void markUnsaved(const QString& marker)
    {
        kovar::settings().terminal.callerName = Variant::fromText(marker);
    }
    bool savedSince(const QString& marker) const
    {
        // The stored file is read anew on each call, so the answer reflects the file as it is
        // after the handler ran.
        return readStoredSettings().terminal.callerName.toString() == marker;
    }

    // Only meaningful once a dialog has been shown, because last() needs a non-empty list.
    const ScriptedDialogs::Shown& lastShown() const { return dialogs->shown().last(); }
};

// The message box with the conversion error, or nothing.
void expectConversionError(ScriptedDialogs& dialogs, const char* error)
{
    // A null error means the case expects no message box, so nothing is queued for it.
    if (!error)
        return;
    ScriptedDialogs::Expectation e;
    // Queued after the input answer that the caller has already set up, as the message that
    // follows a failed conversion.
    e.kind = ScriptedDialogs::Kind::Message;
    e.text = QString::fromUtf8(error);
    dialogs.expect(e);
}

// The rows run in order, and each starts from the value the previous row left. That is why "abc"
// and "1.2" expect 1.1: "1,1" came before them. "2" is clamped to the upper bound 1.25 and "0,5"
// to the lower bound 0.75.
TEST_F(DisplayTest, SpacingIsReadAsAGermanNumberClampedAndSaved)
{
    frmTerminal& w = startQuietly();
    const QString prompt = QStringLiteral("Wert für Zeichenabstand Fernbedienung eingeben: (0,75 - 1,25)");
    struct Case {
        const char* answer;
        double stored;
        const char* error;
        bool saved;
    };
    const Case cases[] = {
        {"2", 1.25, nullptr, true},
        {"0,5", 0.75, nullptr, true},
        {"1,1", 1.1, nullptr, true},
        {"abc", 1.1, "Typen unverträglich", true}, // the old value is kept and saved again
        {"1.2", 1.1, "Typen unverträglich", true},
        {"1e400", 1.1, "Überlauf", true},
        {"", 1.1, nullptr, false}, // empty (also Cancel): nothing changes, nothing is saved
    };
    // n makes each case's marker differ from the one before. With a repeated marker, a case that
    // does not save would still find its marker stored.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const QString marker = QStringLiteral("vor %1").arg(++n);
        markUnsaved(marker);
        // Read before the trigger, because the input box must offer the current spacing as its
        // default, which is compared below.
        const QString offered = kovar::settings().terminal.charSpacing.toString();
        dialogs->expectInput(prompt, QString::fromUtf8(c.answer));
        expectConversionError(*dialogs, c.error);
        w.mnuzeiabst->trigger();

        EXPECT_EQ(kovar::settings().terminal.charSpacing.toDouble(), c.stored);
        EXPECT_EQ(savedSince(marker), c.saved);
        if (c.saved) {
            EXPECT_EQ(readStoredSettings().terminal.charSpacing.toDouble(), c.stored);
        }
        const auto& shown = dialogs->shown();
        // The input box is the last dialog shown, or the second last when an error message
        // followed it. For "abc" two dialogs are added, so the input box is at size - 2.
        const qsizetype input = shown.size() - (c.error ? 2 : 1);
        EXPECT_EQ(shown[input].title.toStdString(), "Zeichenabstand Fernbedienung");
        EXPECT_EQ(shown[input].defaultText, offered);
        if (c.error) {
            EXPECT_EQ(lastShown().icon, MsgIcon::Exclamation);
        }
        // The expected cell size is computed from Picture1's font and the expected spacing, so the
        // handler must leave cellWidth and cellHeight matching the spacing now in memory.
        const kovar::CellSize cell = kovar::cellMetrics(kovar::reportedPointSize(w.Picture1->font()), c.stored);
        EXPECT_EQ(w.cellWidth, cell.width);
        EXPECT_EQ(w.cellHeight, cell.height);
    }
    // The first start's 0,87 was offered first.
    EXPECT_EQ(dialogs->shown().first().defaultText.toStdString(), "0,87");
}

// The rows build on each other. "2,5" gives 2 and "3,5" gives 4, so halfway values go to the even
// neighbour; "abc" and "40000" then keep that 4. Unlike the spacing, a failed conversion still
// saves. The last dialog offers "4" because that was the value before the final "-1" row.
TEST_F(DisplayTest, InverseCorrectionIsAWholeNumberRoundedHalfEvenAndClamped)
{
    frmTerminal& w = startQuietly();
    const QString prompt = QStringLiteral("Koorekturwert für inverse Darstellung eingeben: (-5 bis +5)");
    struct Case {
        const char* answer;
        int stored;
        const char* error;
    };
    const Case cases[] = {
        {"7", 5, nullptr},     {"-9", -5, nullptr},    {"2,5", 2, nullptr}, {"3,5", 4, nullptr},
        {"abc", 4, "Typen unverträglich"}, {"40000", 4, "Überlauf"}, {"-1", -1, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const QString marker = QStringLiteral("vor %1").arg(++n);
        markUnsaved(marker);
        dialogs->expectInput(prompt, QString::fromUtf8(c.answer));
        expectConversionError(*dialogs, c.error);
        w.mnukorrinv->trigger();
        EXPECT_EQ(kovar::settings().terminal.inverseCorrection.toInt(99), c.stored);
        EXPECT_TRUE(savedSince(marker));
        EXPECT_EQ(readStoredSettings().terminal.inverseCorrection.toInt(99), c.stored);
    }
    const auto& shown = dialogs->shown();
    EXPECT_EQ(shown.first().title.toStdString(), "Korrekturwert");
    EXPECT_EQ(shown.first().defaultText.toStdString(), "0");
    EXPECT_EQ(shown.last().defaultText.toStdString(), "4");

    // An empty answer, as Cancel gives, keeps the -1 from the last row and writes nothing to the
    // file.
    markUnsaved(QStringLiteral("leer"));
    dialogs->expectInput(prompt, QString());
    w.mnukorrinv->trigger();
    EXPECT_EQ(kovar::settings().terminal.inverseCorrection.toInt(99), -1);
    EXPECT_FALSE(savedSince(QStringLiteral("leer")));
}

TEST_F(DisplayTest, AutoStartAndColourSchemeToggleWithTheirCheckMarks)
{
    frmTerminal& w = startQuietly();
    // Auto start is checked after the start. Each trigger flips the mark and writes 1 or 0 both in
    // memory and in the file, so two triggers return to checked.
    ASSERT_TRUE(w.fernbedauto->isChecked());
    for (bool expected : {false, true}) {
        w.fernbedauto->trigger();
        EXPECT_EQ(w.fernbedauto->isChecked(), expected);
        EXPECT_EQ(kovar::settings().terminal.remoteAutoStart.toInt(), expected ? 1 : 0);
        EXPECT_EQ(readStoredSettings().terminal.remoteAutoStart.toInt(), expected ? 1 : 0);
    }

    // Blue and yellow, then back; each time the surface is cleared to the new background.
    w.picture1Image.fillBox(0, 0, 50, 50, qRgb(1, 2, 3));
    struct Scheme {
        bool checked;
        QRgb background;
        QRgb text;
    };
    // The surface was painted with an odd colour first, so that pixel (10,10) proves each toggle
    // clears it. The first trigger gives a blue background with yellow text; the second gives
    // light blue with black text.
    for (const Scheme& s : {Scheme{true, qRgb(0, 0, 192), qRgb(255, 255, 0)},
                            Scheme{false, qRgb(192, 192, 255), qRgb(0, 0, 0)}}) {
        w.termfarb->trigger();
        EXPECT_EQ(w.termfarb->isChecked(), s.checked);
        EXPECT_EQ(kovar::settings().terminal.colourScheme.toInt(), s.checked ? 1 : 0);
        EXPECT_EQ(readStoredSettings().terminal.colourScheme.toInt(), s.checked ? 1 : 0);
        EXPECT_EQ(frmTerminal::backColor(w.Picture1), QColor::fromRgb(s.background));
        EXPECT_EQ(w.picture1Image.background(), s.background);
        EXPECT_EQ(w.picture1Image.textColour(), s.text);
        EXPECT_EQ(w.picture1Image.image().pixel(10, 10), s.background);
    }
}

// On Cancel, the font, the cell width and the file must stay as they were. The font dialog is
// opened with the current family, as its shown text records.
TEST_F(DisplayTest, FontDialogsSetTheFontAndCellsOrChangeNothingOnCancel)
{
    frmTerminal& w = startQuietly();
    const QFont before = w.Picture1->font();
    const int width = w.cellWidth;

    ScriptedDialogs::Expectation cancel;
    cancel.kind = ScriptedDialogs::Kind::Font;
    cancel.cancel = true;
    dialogs->expect(cancel);
    markUnsaved(QStringLiteral("abgebrochen"));
    w.zeisa->trigger();
    EXPECT_EQ(w.Picture1->font(), before);
    EXPECT_EQ(w.cellWidth, width);
    EXPECT_FALSE(savedSince(QStringLiteral("abgebrochen")));
    EXPECT_EQ(dialogs->shown().last().text, before.family());

    ScriptedDialogs::Expectation chosen;
    chosen.kind = ScriptedDialogs::Kind::Font;
    chosen.font = {QStringLiteral("DejaVu Sans Mono"), 20};
    dialogs->expect(chosen);
    w.zeisa->trigger();
    EXPECT_EQ(w.Picture1->font().family().toStdString(), "DejaVu Sans Mono");
    EXPECT_EQ(w.Picture1->font().pointSizeF(), 20);
    // 0.87 is the spacing from the first start, which nothing in this test changes.
    const kovar::CellSize cell = kovar::cellMetrics(kovar::reportedPointSize(w.Picture1->font()), 0.87);
    EXPECT_EQ(w.cellWidth, cell.width);
    EXPECT_EQ(w.cellHeight, cell.height);
    kovar::Settings stored = readStoredSettings();
    EXPECT_EQ(stored.terminal.remoteFontName.toString().toStdString(), "DejaVu Sans Mono");
    EXPECT_EQ(stored.terminal.remoteFontSize.toDouble(), 20);

    chosen.font = {QStringLiteral("DejaVu Sans"), 9};
    dialogs->expect(chosen);
    // zeisa2 changes only txtterm's font and its stored name and size; the remote cells keep the
    // size from the Picture1 font.
    w.zeisa2->trigger();
    EXPECT_EQ(w.txtterm->font().family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(w.txtterm->font().pointSizeF(), 9);
    EXPECT_EQ(w.cellWidth, cell.width);
    stored = readStoredSettings();
    EXPECT_EQ(stored.terminal.terminalFontName.toString().toStdString(), "DejaVu Sans");
    EXPECT_EQ(stored.terminal.terminalFontSize.toDouble(), 9);
}

TEST_F(DisplayTest, WeeklyViewShowsThePanelWithTinyCellsUntilTheReset)
{
    frmTerminal& w = startQuietly();
    // Captured before the weekly view, so that the reset can be checked against the normal cell
    // size.
    const kovar::CellSize normal = w.cellSize();
    // The chunk whose text names a weekly calendar turns the weekly view on. This shows the picabs
    // panel at a fixed geometry and shrinks Picture1 to 3 points, and the cells are recomputed for
    // that size.
    w.EmulateRemoteDisplay("\x1b= #Wochenkalender von Heizkreis 2\x1b\x1bG8", kovar::Transport::Serial);
    EXPECT_TRUE(w.display.weeklyViewActive);
    EXPECT_FALSE(w.picabs->isHidden());
    EXPECT_EQ(w.picabs->geometry(), QRect(70, 130, 631, 381));
    EXPECT_EQ(w.Picture1->font().pointSizeF(), 3);
    EXPECT_EQ(w.cellSize(), kovar::cellMetrics(kovar::reportedPointSize(w.Picture1->font()), 0.87));
    // labkal1 is row 1, columns 4 to 32.
    EXPECT_EQ(w.labkal[1]->text().toStdString(), "Wochenkalender von Heizkreis ");

    // The second chunk acts as the reset: the panel is hidden, the font goes back to 14 points and
    // the cells return to their size before the weekly view.
    w.EmulateRemoteDisplay("\x1b@\x1bI\x1b@\x1bN\x1b@\x1bH\x1bx", kovar::Transport::Serial);
    EXPECT_FALSE(w.display.weeklyViewActive);
    EXPECT_TRUE(w.picabs->isHidden());
    EXPECT_EQ(w.Picture1->font().pointSizeF(), 14);
    EXPECT_EQ(w.cellSize(), normal);
}

} // namespace
