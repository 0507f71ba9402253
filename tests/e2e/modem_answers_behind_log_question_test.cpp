// "Modem initialisieren" on the running main window against the simulated modem on COM1, with the LOG in a file whose
// writes fail (the process's file-size limit, as a full disk): the modem's first answer is the LOG's first write, whose
// question holds the received text back. The initialisation's wait does not run out meanwhile: once the question is
// answered, the modem's answers count, and the LOG holds every byte the modem sent.
#include "support/FileChecks.h"
#include "support/LinkedFrameFixture.h"

#include "controller-sim/HayesModem.h"

#include <QAction>

#include <optional>

using kovartest::waitUntil;
using platform::MsgResult;

namespace {

class ModemAnswersBehindLogQuestionTest : public kovartest::LinkedFrameTest {};

TEST_F(ModemAnswersBehindLogQuestionTest, TheInitialisationReadsTheAnswersTheQuestionHeldBack)
{
    sim::HayesModem modem;
    sim::chain(pty, {&modem});
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    openLog();
    ASSERT_TRUE(waitUntil([&] { return w.link.log.isOpen(); }));
    sentOnSerial();

    kovartest::FileSizeLimit limit(0);
    // The program's own wait ticker goes on ticking while the question is open: the answer comes after three times
    // the "AT"'s wait of 10 ticks.
    int ticks = 0;
    QObject::connect(&w.Timer5, &platform::FormTimer::tick, &w, [&] { ++ticks; });
    std::optional<int> ticksAtTheQuestion;
    int countAtTheQuestion = -1;
    int countAtTheAnswer = -1;
    dialogs->expectMessage(QStringLiteral("File too large"), MsgResult::Retry, [&] {
        if (!ticksAtTheQuestion) {
            ticksAtTheQuestion = ticks;
            countAtTheQuestion = w.waitTicks.value();
        }
        if (ticks < *ticksAtTheQuestion + 30)
            return false;
        countAtTheAnswer = w.waitTicks.value();
        limit.lift();
        return true;
    });

    w.modinit->trigger();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer6.enabled(); }, 60000));

    EXPECT_EQ(dialogs->pending(), 0) << "the LOG's question was asked";
    EXPECT_GT(countAtTheQuestion, 0);
    EXPECT_EQ(countAtTheAnswer, countAtTheQuestion) << "the wait's count stood still while the text was held back";
    EXPECT_EQ(sim::Recorder::readable(sentOnSerial()), sim::Recorder::readable("AT\rAT\rATe1\r"));
    EXPECT_EQ(modem.commands(), (QList<QByteArray>{"AT", "AT", "ATE1"}));
    EXPECT_TRUE(w.link.txtterm.text().endsWith(QStringLiteral("\r\nModem ist initialisiert\r\n")))
        << w.link.txtterm.text().toStdString();
    EXPECT_FALSE(w.link.txtterm.text().contains(QStringLiteral("Modem meldet sich nicht")));
    EXPECT_EQ(logBytes(), QByteArray("\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n")) << "nothing of the LOG was lost";
    EXPECT_TRUE(w.link.log.isOpen());
}

} // namespace
