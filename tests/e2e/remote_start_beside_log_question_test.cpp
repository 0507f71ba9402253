// "Fernbedienung starten" on the running main window against the simulated line on COM1, with the LOG in a file whose
// writes fail (the process's file-size limit, as a full disk): the controller's text that comes in the start's pause is
// the LOG's first write, whose question holds the received text back. The pause between Ctrl-A and "FERNBED" judges no
// received text: it runs on its clock, and "FERNBED" goes out while the question is still open.
#include "support/FileChecks.h"
#include "support/LinkedFrameFixture.h"
#include "support/OnceSent.h"

#include <QAction>

using kovartest::waitUntil;
using platform::MsgResult;

namespace {

class RemoteStartBesideLogQuestionTest : public kovartest::LinkedFrameTest {};

TEST_F(RemoteStartBesideLogQuestionTest, ThePauseRunsOnWhileTheQuestionHoldsTheTextBack)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    openLog();
    ASSERT_TRUE(waitUntil([&] { return w.link.log.isOpen(); }));
    sentOnSerial();

    kovartest::FileSizeLimit limit(0);
    bool questionOpen = false;
    bool fernbedWhileOpen = false;
    bool giveUp = false;
    dialogs->expectMessage(QStringLiteral("File too large"), MsgResult::Cancel, [&] {
        questionOpen = true;
        fernbedWhileOpen = fernbedWhileOpen || serialSent.contains("FERNBED\r");
        return fernbedWhileOpen || giveUp;
    });
    // The controller answers the Ctrl-A at once, inside the pause.
    kovartest::OnceSent answer(serialSent, "\x01", [this] { pty.send("\r\nMenue\r\n"); });

    w.tbrButton(QStringLiteral("fernbed"))->trigger();
    const bool went = waitUntil([&] { return fernbedWhileOpen; }, 30000);
    giveUp = true;
    ASSERT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && dialogs->openBoxes() == 0; }));
    EXPECT_TRUE(questionOpen) << "the LOG's question was asked";
    EXPECT_TRUE(went) << "\"FERNBED\" waited for the answer: " << sim::Recorder::readable(serialSent.bytes()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return serialSent.contains("\x01" "FERNBED\r") && w.link.lineFree(); }));
}

} // namespace
