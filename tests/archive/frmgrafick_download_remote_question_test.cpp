// A connect arms the start of remote operation (Timer4), and before its tick the user starts a download by hand: with
// the automatic start off, Timer4's question "Soll die Fernbedienung gestartet werden" never opens inside the
// download (its "Ja" could start nothing there), and nothing of a remote-operation start reaches the plant.
#include "GrafickFixture.h"

#include "controller-sim/DownloadPlayer.h"
#include "controller-sim/SimController.h"
#include "shared/ControllerOperationGate.h"

using namespace grafictest;

namespace {

class RemoteQuestionTest : public GrafickTest {
protected:
    kovartest::ScopedTimeScale slower{0.1};
};

TEST_F(RemoteQuestionTest, TheQuestionNeverOpensInsideADownload)
{
    sim::SimController controller;
    sim::DownloadPlayer::Config config;
    config.initDelayMs = 300;
    config.initRetryMs = 800;
    config.gapMs = 20;
    sim::DownloadPlayer player(controller, config);
    sim::chain(plant, {&controller});
    ASSERT_TRUE(connectSocket());
    kovar::settings().terminal.remoteAutoStart = kovar::Variant::fromInteger(0);
    const QString file = path(QStringLiteral("nord.dat"));
    writeArchive(file);
    select(file);
    QPointer<frmgrafick> w = openByHand();
    ASSERT_TRUE(opened(w));
    frmgrafick::press(w->opendathol);
    w->cbodatstart->setCurrentText(QStringLiteral("5"));
    w->cbomonstart->setCurrentText(QStringLiteral("3"));
    w->cbojahrstart->setCurrentText(QStringLiteral("2014"));
    w->cbodatstop->setCurrentText(QStringLiteral("5"));
    w->cbomonstop->setCurrentText(QStringLiteral("3"));
    w->cbojahrstop->setCurrentText(QStringLiteral("2014"));
    int timer4Ticks = 0;
    QObject::connect(&window->Timer4, &platform::FormTimer::tick, [&timer4Ticks] { ++timer4Ticks; });

    // The connect armed the start; the download takes the line before Timer4's first tick.
    window->startTimer4(kovar::selectedLine());
    ASSERT_TRUE(window->Timer4.enabled());
    w->download->click();
    ASSERT_TRUE(waitUntil([&] { return player.finished(); }, 60000)) << w->labstatus->text().toStdString();

    EXPECT_GE(timer4Ticks, 1) << "Timer4 ticked inside the download";
    EXPECT_FALSE(window->Timer4.enabled());
    EXPECT_TRUE(dialogs->shown().isEmpty()) << dialogs->shownTexts().join(u'|').toStdString();
    EXPECT_FALSE(window->link.fields.remoteActive());
    EXPECT_FALSE(tcpSent.contains("FERNBED"));
    // The line free again, a new connect's start asks as always.
    ASSERT_TRUE(waitUntil([] { return !kovar::ControllerOperationGate::instance().busy(); }));
    dialogs->expectMessage(QStringLiteral("Soll die Fernbedienung gestartet werden"), platform::MsgResult::No);
    window->startTimer4(kovar::selectedLine());
    EXPECT_TRUE(waitUntil([&] { return dialogs->pending() == 0 && !window->Timer4.enabled(); }));
}

} // namespace
