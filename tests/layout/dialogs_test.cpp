// Every window of the three programs ends a dialog still open for it as cancelled when it closes: the platform watches
// the top-level windows, no form asks for it. A dialog shown while no window is active belongs to the main window and
// ends with it. The window that keeps itself on top (a transfer's progress window) goes with its operation's end: a
// dialog asked for while it is active belongs to the main window and stays open for the user's answer.
#include "EveryWindow.h"

#include "platform/Dialogs.h"

#include "support/DialogDeadline.h"
#include "support/WindowWatch.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

using namespace kovartest;
using platform::MsgResult;

namespace {

class WindowDialogsTest : public EveryWindowTest {
protected:
    // Asks a question that stays open until `close` (run inside it) ends it; a question left open fails the test
    // after a few seconds. The answer the caller gets.
    MsgResult askWhile(std::function<void()> close)
    {
        platform::ScriptedDialogs::Expectation held;
        held.text = QStringLiteral("Datei ersetzen?");
        held.result = MsgResult::Yes;
        held.answerWhen = [] { return false; };
        held.timeoutMs = int(kDialogDeadline.count());
        dialogs->expect(held);
        QTimer::singleShot(0, std::move(close));
        return platform::msgBox(QStringLiteral("Datei ersetzen?"), platform::MsgButtons::YesNo,
                                platform::MsgIcon::Question);
    }
};

TEST_F(WindowDialogsTest, ClosingAWindowEndsTheDialogOpenForItAsCancelled)
{
    QWidget* main = nullptr;
    forEveryWindow([&](QWidget* window) {
        ASSERT_TRUE(window);
        // The main window comes first; its close ends the program, so it closes last, below.
        if (!main) {
            main = window;
            return;
        }
        // A visualisation's close ends its program at once, and every dialog with it.
        if (qobject_cast<frmsceno*>(window))
            return;
        SCOPED_TRACE(pathOf(window).toStdString());
        const QPointer<QWidget> shown(window);
        ASSERT_TRUE(showActive(*window));
        if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            bool closed = false;
            platform::ScriptedDialogs::Expectation answered;
            answered.text = QStringLiteral("Datei ersetzen?");
            answered.result = MsgResult::Yes;
            answered.answerWhen = [&closed] { return closed; };
            dialogs->expect(answered);
            QTimer::singleShot(0, [shown, &closed] {
                if (shown)
                    shown->close();
                closed = true;
            });
            EXPECT_EQ(platform::msgBox(QStringLiteral("Datei ersetzen?"), platform::MsgButtons::YesNo,
                                       platform::MsgIcon::Question),
                      MsgResult::Yes)
                << "the user's answer";
            EXPECT_TRUE(!shown || !shown->isVisible()) << "closed";
            return;
        }
        EXPECT_EQ(askWhile([shown] {
                      if (shown)
                          shown->close();
                  }),
                  MsgResult::No);
        EXPECT_TRUE(!shown || !shown->isVisible()) << "closed";
    });

    // The main window shown, and no window active: another window took the activation and went.
    ASSERT_TRUE(main);
    main->show();
    {
        QWidget other;
        ASSERT_TRUE(showActive(other));
    }
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    ASSERT_EQ(platform::dialogOwner(), main);
    EXPECT_EQ(askWhile([main] { main->close(); }), MsgResult::No);
    EXPECT_FALSE(main->isVisible()) << "closed";
}

} // namespace
