// The evaluation window closed by the controller while real dialogs are open on it: its own file dialog and the
// main window's LOG dialog shown on top of it.
#include "GrafickFixture.h"

#include "controller-sim/ScreenWriter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMessageBox>

using namespace grafictest;
using kovartest::RealDialogs;

namespace {

// The visible dialog whose title or text is `text`, or nullptr.
QDialog* shownDialog(const QString& text)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || !dialog->isVisible())
            continue;
        const auto* box = qobject_cast<QMessageBox*>(dialog);
        if (dialog->windowTitle() == text || (box && box->text() == text))
            return dialog;
    }
    return nullptr;
}

bool anyDialogShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* w) { return qobject_cast<const QDialog*>(w) && w->isVisible(); });
}

// Over TCP/IP with the remote display on: the controller's ESC ESC "q" opens the window for a plant whose archive does
// not exist yet; while the window's file dialog for the new archive is open, ESC ESC "R" opens the LOG dialog on top
// of it, and a second ESC ESC "q" closes the window. Both dialogs end as cancelled, the window goes, and the display
// goes on.
TEST_F(GrafickTest, TheControllerClosesTheWindowWhileItsFileDialogAndTheLogDialogAreOpen)
{
    ASSERT_TRUE(connectSocket());
    window->tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_TRUE(window->link.fields.remoteActive());
    select(path(QStringLiteral("p.dat")));
    RealDialogs real(*dialogs);

    // The controller's side, played from the event loop: every dialog's own loop runs it.
    enum Step { Opening, FileDialogShown, LogDialogShown };
    Step step = Opening;
    QPointer<frmgrafick> opened;
    bool windowSeen = false;
    QStringList leftOpen;
    QDeadlineTimer closeDeadline;
    QTimer controller;
    controller.setInterval(2);
    QObject::connect(&controller, &QTimer::timeout, [&] {
        if (frmgrafick* w = frmgrafick::loaded()) {
            opened = w;
            windowSeen = true;
        }
        if (auto* box = qobject_cast<QMessageBox*>(
                shownDialog(QStringLiteral("bisher keine Datenarchivierungsdatei für <Anlage Nord> angelegt!")))) {
            box->button(QMessageBox::Ok)->click();
            return;
        }
        if (step == Opening && shownDialog(QStringLiteral("Datenarchivierungsdatei anlegen"))) {
            step = FileDialogShown;
            // Over TCP/IP the character after a "q" is read as a further code: a text character ends it.
            plant.send(sim::ScreenWriter().text("x").openLog());
        } else if (step == FileDialogShown && shownDialog(QStringLiteral("LOG-Datei öffnen"))) {
            step = LogDialogShown;
            closeDeadline.setRemainingTime(30000);
            plant.send(sim::ScreenWriter().requestDownload());
        } else if (step == LogDialogShown && closeDeadline.hasExpired()) {
            // Whatever the close left open ends here, so that the test ends.
            controller.stop();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                    leftOpen << dialog->windowTitle();
                    dialog->reject();
                }
        }
    });
    controller.start();
    plant.send(sim::ScreenWriter().requestDownload());

    ASSERT_TRUE(waitUntil([&] { return step == LogDialogShown && !frmgrafick::loaded() && !anyDialogShown(); },
                          60000));
    EXPECT_TRUE(leftOpen.isEmpty()) << leftOpen.join(u',').toStdString();
    controller.stop();
    EXPECT_TRUE(windowSeen);
    EXPECT_TRUE(gone(opened));
    EXPECT_FALSE(ms().archiveFormOpen);
    EXPECT_FALSE(window->link.log.isOpen()) << "the LOG dialog answered as cancelled";
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("p.dat"))));

    // Remote operation goes on: a later line of display text is drawn.
    plant.send(sim::ScreenWriter().text("x").moveTo(3, 1).text("weiter"));
    EXPECT_TRUE(waitUntil([&] { return window->screenBuffer[1][3].ch == 'w' && window->screenBuffer[6][3].ch == 'r'; }));
    EXPECT_EQ(sentOnTcp(), "\r") << "the LOG request's CR";
}

} // namespace
