// Every window and dialog that a person answers, opened by a handler while a wait of the main window runs: it opens
// beside the wait, modal to the user, and the wait ends on its count while the window is still open; the handler goes
// on once the window is answered. The dialogs are the real ones of the platform, the windows the program's own.
#include "support/DialogDeadline.h"
#include "support/LinkedFrameFixture.h"

#include "frame/frmFunctionKeys.h"
#include "frame/frmProperties.h"
#include "frame/frmfrak.h"
#include "phonebook/frmedit.h"

#include "shared/ModuleState.h"

#include "support/FileChecks.h"

#include "platform/Dialogs.h"
#include "platform/Handlers.h"
#include "platform/Wait.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

using kovartest::RealDialogs;
using kovartest::waitUntil;

namespace {

class BesideAWaitTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        ASSERT_TRUE(startWithPortOpen());
        window->show();
        modemInitDoneEarlier();
    }

    // A dialog left open by a fault fails the test instead of hanging it.
    kovartest::DialogDeadline deadline{std::chrono::seconds(60)};
};

struct WindowCase {
    const char* name;
    // Starts the handler that opens the window, as the user's click would.
    std::function<void(frmTerminal&)> open;
    // The window is the one expected.
    std::function<bool(QWidget*)> isIt;
};

// A handler of the program's own kind for a dialog of the platform: a menu item's action.
void fromAnAction(frmTerminal& w, std::function<void()> dialog)
{
    auto* action = new QAction(&w);
    platform::onEvent(action, &QAction::triggered, &w, std::move(dialog));
    action->trigger();
}

template <class T>
bool is(QWidget* widget)
{
    return qobject_cast<T*>(widget) != nullptr;
}

const WindowCase kWindows[] = {
    {"question",
     [](frmTerminal& w) {
         fromAnAction(w, [] {
             platform::msgBox(QStringLiteral("Soll Delsa mit Reset gestoppt werden?"), platform::MsgButtons::YesNo,
                              platform::MsgIcon::Question);
         });
     },
     is<QMessageBox>},
    {"input box", [](frmTerminal& w) { w.findChild<QAction*>(QStringLiteral("resetcount"))->trigger(); },
     is<QInputDialog>},
    {"file dialog", [](frmTerminal& w) { w.mnuOpenLog->trigger(); }, is<QFileDialog>},
    {"phone book", [](frmTerminal& w) { w.mnutelefonbuch->trigger(); }, is<PhoneBookWindow>},
    {"function-key editor", [](frmTerminal& w) { w.mnuftast->trigger(); }, is<frmftast>},
    {"port settings", [](frmTerminal& w) { w.mnuProperties->trigger(); }, is<frmProperties>},
    {"protocol-file editor",
     [](frmTerminal& w) {
         // The plant's protocol file is chosen (the phone book's load before chooses anew).
         kovar::moduleState().protocolFileValid = true;
         w.tbrButton(QStringLiteral("looksnap"))->trigger();
     },
     is<frmedit>},
    {"fractal window", [](frmTerminal& w) { w.frakt->trigger(); }, is<frmfrak>},
};

TEST_F(BesideAWaitTest, AWaitEndsOnItsCountWhileTheWindowItsHandlerOpenedStaysOpen)
{
    frmTerminal& w = *window;
    // The plant's protocol file, which the editor shows.
    const QString protocol = home.filePath(QStringLiteral("protokoll.txt"));
    ASSERT_TRUE(kovartest::writeFileBytes(protocol, "01.03.2014 10:00:00  AUFGELEGT \r\n"));
    kovar::moduleState().protocolFilePath = protocol;
    RealDialogs real(*dialogs);
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> shown;
        QTimer::singleShot(0, &w, [&] { c.open(w); });
        const bool ranOut = platform::waitTicks(w.waitTicks, 5, platform::WaitKind::Pause);
        shown = QApplication::activeModalWidget();
        EXPECT_TRUE(ranOut) << "the wait ran out on its count";
        ASSERT_TRUE(shown && c.isIt(shown)) << (shown ? shown->metaObject()->className() : "no window");
        EXPECT_TRUE(shown->isVisible()) << "still open when the wait ended";
        EXPECT_EQ(platform::suspendedHandlers(), 1) << "its handler waits for the answer";

        qobject_cast<QDialog*>(shown.data())->reject();
        EXPECT_TRUE(waitUntil([] { return platform::suspendedHandlers() == 0; })) << "the handler went on";
        EXPECT_TRUE(waitUntil([&] { return shown.isNull() || !shown->isVisible(); }));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// At the program's end its windows close: a window whose handler waits for the answer ends as cancelled, and that
// handler runs to its end with the program, whose event loop takes no further pass.
TEST_F(BesideAWaitTest, AtTheProgramsEndTheHandlersOfItsOpenWindowsRunOut)
{
    frmTerminal& w = *window;
    RealDialogs real(*dialogs);
    QTimer::singleShot(0, &w, [&] { w.mnutelefonbuch->trigger(); });
    ASSERT_TRUE(platform::waitTicks(w.waitTicks, 5, platform::WaitKind::Pause));
    QPointer<QWidget> book = QApplication::activeModalWidget();
    ASSERT_TRUE(book && is<PhoneBookWindow>(book));
    ASSERT_EQ(platform::suspendedHandlers(), 1);

    w.mnuFileExit_Click();
    EXPECT_EQ(endCalls, std::vector<int>{0});
    EXPECT_TRUE(book.isNull() || !book->isVisible());
    EXPECT_EQ(platform::suspendedHandlers(), 0) << "the phone book's handler ran to its end";
}

} // namespace
