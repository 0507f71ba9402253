// The font dialogs of "Darstellung" on the real display: stored families that this system does not have ("Courier
// New", "Courier") are drawn in a substitute; the dialog offers that substitute, and OK pressed at once keeps the
// stored font in "einst.par".
#include "xdisplay/XFrameFixture.h"

#include "support/DialogDeadline.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>

using kovartest::XFrameTest;

namespace {

class FontDialogTest : public XFrameTest {
protected:
    void TearDown() override
    {
        platform::Dialogs::install(dialogs.get());
        XFrameTest::TearDown();
    }

    kovartest::DialogDeadline deadline;
};

TEST_F(FontDialogTest, BothFontDialogsAnsweredOkAtOnceKeepTheStoredFonts)
{
    frmTerminal& w = showWithPortOpen();
    const kovar::TerminalSettings before = readStoredSettings().terminal;
    ASSERT_EQ(before.remoteFontName.toString(), QStringLiteral("Courier New"));
    ASSERT_EQ(before.terminalFontName.toString(), QStringLiteral("Courier"));
    platform::QtDialogs real;
    platform::Dialogs::install(&real);

    const struct {
        QAction* item;
        QWidget* drawnIn;
    } cases[] = {{w.zeisa, w.Picture1}, {w.zeisa2, w.txtterm}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item->text().toStdString());
        const QFont drawnWith = c.drawnIn->font();
        const QString substitute = QFontInfo(drawnWith).family();
        ASSERT_FALSE(QFontDatabase::families().contains(drawnWith.family())) << "the stored family is not installed";
        QString offered;
        bool answered = false;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                QFontDialog* dialog = nullptr;
                ASSERT_TRUE(kovartest::waitUntil([&] {
                    dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
                    return dialog != nullptr;
                }));
                ASSERT_TRUE(kovartest::waitForShown(dialog, true));
                offered = dialog->currentFont().family();
                kovartest::pressKey(QStringLiteral("Return"));
                answered = true;
            },
            Qt::QueuedConnection);
        c.item->trigger();
        ASSERT_TRUE(answered);
        EXPECT_EQ(offered.toStdString(), substitute.toStdString());
        EXPECT_EQ(c.drawnIn->font().family().toStdString(), drawnWith.family().toStdString());
        EXPECT_EQ(c.drawnIn->font().pointSizeF(), drawnWith.pointSizeF());
    }

    const kovar::TerminalSettings after = readStoredSettings().terminal;
    // Items 3 and 18, the families, as they were; the sizes too (the dialog stores a size as a single).
    EXPECT_EQ(after.remoteFontName, before.remoteFontName) << after.remoteFontName.toString().toStdString();
    EXPECT_EQ(after.terminalFontName, before.terminalFontName) << after.terminalFontName.toString().toStdString();
    EXPECT_EQ(after.remoteFontSize.toDouble(), before.remoteFontSize.toDouble());
    EXPECT_EQ(after.terminalFontSize.toDouble(), before.terminalFontSize.toDouble());
}

} // namespace
