// The visualisation window against a fake terminal made of a server for "kovar|frmTerminal|txttovis" and a link to
// the window's "sceno|frmsceno|txttoterm".
#include "SiteAWindow.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"
#include "support/WaitUntil.h"

#include "engine/Controls.h"
#include "engine/frmsceno.h"
#include "siteA/SiteA.h"

#include "platform/Clock.h"
#include "platform/Dde.h"
#include "platform/Signals.h"
#include "platform/System.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <memory>

using kovartest::ScopedTimeScale;
using kovartest::waitUntil;

namespace {

const QByteArray kBlock = "AI001 1 010002150\r\nVISEND7";

// The window of a site with one display field, aitx 1.
class WindowTest : public kovartest::SiteAWindowTest {
protected:
    // Starts from the Site A configuration and replaces only its display builder, so the window
    // holds a single caption label in place of the site's full picture.
    static vis::SiteConfig testSite()
    {
        vis::SiteConfig site = vis::siteAConfig();
        site.buildDisplay = [](frmsceno& form) {
            auto* label = new QLabel(QStringLiteral("XXX.X°C"), form.centralWidget());
            label->setObjectName(QStringLiteral("aitx1"));
            // The object name is what caption() looks the label up by; the entry at index 1 of the
            // "aitx" array is the slot that the parser's caption for record AI001 is expected to
            // reach.
            form.controlArrays[QStringLiteral("aitx")][1] = label;
        };
        return site;
    }

    // open() leaves the link to the fake terminal closed for now; openLinked() is used wherever a
    // test hands blocks through the terminal straight away.
    frmsceno& open() { return SiteAWindowTest::open(testSite()); }
    frmsceno& openLinked() { return SiteAWindowTest::openLinked(testSite()); }
    QString caption() const { return window->findChild<QLabel*>(QStringLiteral("aitx1"))->text(); }
    // exits collects every exit code the window asks for, so one entry means the window has ended.
    bool ended() const { return !exits.isEmpty(); }
};

TEST_F(WindowTest, BlockIsParsedAndAnsweredWithNeuanfAfterASecondThenTheWatchdogAsksAgain)
{
    // The clock is fixed so that the date field can be checked against a known day and minute.
    platform::Clock::set(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 7)));
    frmsceno& w = openLinked();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Visualisierung Heizzentrale  Am Halvoria  Brennig"));
    // Before any block, the label still shows the placeholder text given in testSite().
    EXPECT_EQ(caption(), QStringLiteral("XXX.X°C"));

    terminal.hand(kBlock);
    // The "neuanf" request follows the parse only after a one-second pause, so the check waits for
    // it and does not test at once.
    ASSERT_TRUE(waitUntil([&] { return terminal.count("neuanf") == 1; }));
    EXPECT_EQ(caption(), QStringLiteral("21,5°C"));
    // Only the date and minute are compared, so the check holds however many seconds pass after
    // the clock is set.
    EXPECT_TRUE(w.txtdate->text().startsWith(QStringLiteral("05.03.2024 14:30:"))) << w.txtdate->text().toStdString();
    // With no STOE records in the block, the fault list is just its head and tail.
    EXPECT_EQ(w.textstoerzeig->text(), QStringLiteral("anstehende Störungen:\r\n\r\nkeine weiteren Störungen"));
    EXPECT_EQ(terminal.history, (QList<QByteArray>{"neuanf"})) << "the empty text at the start is no change yet";

    // No further block: every 8 s the empty text, and 1 s later "neuanf" again.
    ASSERT_TRUE(waitUntil([&] { return terminal.count("neuanf") == 3; }));
    // Each round adds two entries: the empty text at the eighth second, then "neuanf" one second
    // later.
    EXPECT_EQ(terminal.history, (QList<QByteArray>{"neuanf", "", "neuanf", "", "neuanf"}));
    EXPECT_FALSE(ended());
}

TEST_F(WindowTest, BlockWithoutAnEndMarkAsksForNothingAndTheWindowWaits)
{
    // The scale stays in force until the end of this test.
    ScopedTimeScale slower(0.1);
    frmsceno& w = openLinked();
    // The same record as kBlock, but without "VISEND", so the parse finds no end mark.
    terminal.hand("AI001 1 010002150\r\n");
    ASSERT_TRUE(waitUntil([&] { return caption() == QStringLiteral("21,5°C"); }));
    // Longer than the parse's second and the watchdog's eight.
    waitUntil([] { return false; }, platform::FormTimer::scaled(10000));
    EXPECT_TRUE(terminal.history.isEmpty()) << "no request, no watchdog";
    EXPECT_FALSE(w.Timer5.enabled());
    EXPECT_FALSE(ended());
}

TEST_F(WindowTest, SameTextAgainIsNoChange)
{
    // The scale keeps the eight-second watchdog from firing during the test, so any second entry
    // in the history could only come from the repeated block.
    ScopedTimeScale slower(0.1); // no watchdog request within the test
    platform::Clock::set(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 7)));
    frmsceno& w = openLinked();
    terminal.hand(kBlock);
    ASSERT_TRUE(waitUntil([&] { return terminal.count("neuanf") == 1; }));
    const QString shown = w.txtdate->text();

    // The clock moves on a day: if the repeated block were taken as new, the date field would show
    // 06.03.2024 and no longer match.
    platform::Clock::set(QDateTime(QDate(2024, 3, 6), QTime(9, 0, 0)));
    // The same block comes once straight into the window and once through the terminal; neither
    // counts as a change.
    w.setTxttovis(kBlock);
    terminal.hand(kBlock);
    // A fixed 200 ms wait gives a wrongly started cycle time to show itself before the checks.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(w.txtdate->text(), shown);
    EXPECT_EQ(terminal.history, (QList<QByteArray>{"neuanf"}));
}

TEST_F(WindowTest, BlockHandedOverBeforeTheLinkOpensArrivesWhenItOpens)
{
    // The terminal's server is up and holds the block before the window exists.
    ASSERT_TRUE(terminal.serve());
    terminal.hand(kBlock);
    frmsceno& w = open();
    EXPECT_EQ(w.txttovisLink.state(), platform::dde::Link::State::Closed) << "the link opens 1.5 s after load";
    terminal.follow();
    ASSERT_TRUE(waitUntil([&] { return caption() == QStringLiteral("21,5°C"); }));
    // A block that arrives through the delayed link gets its request just as a block handed over
    // later would.
    EXPECT_TRUE(waitUntil([&] { return terminal.count("neuanf") == 1; }));
}

TEST_F(WindowTest, LinkToATerminalThatComesLateOpensAfterRetries)
{
    frmsceno& w = open();
    int failures = 0;
    // Each failed attempt to open the link raises failed(); counting them shows that the window
    // keeps retrying while no terminal is serving.
    QObject::connect(&w.txttovisLink, &platform::dde::Link::failed, [&] { ++failures; });
    // Three failures have passed before the terminal starts serving.
    ASSERT_TRUE(waitUntil([&] { return failures >= 3; }));
    ASSERT_TRUE(terminal.serve());
    terminal.hand(kBlock);
    ASSERT_TRUE(waitUntil([&] { return caption() == QStringLiteral("21,5°C"); }));
    // The late server is reached without reopening the window.
    EXPECT_EQ(w.txttovisLink.state(), platform::dde::Link::State::Open);
}

TEST_F(WindowTest, QuittingBeforeAnyTextWritesEndeAndRunsNoCycle)
{
    frmsceno& w = openLinked();
    w.Command1->click();
    // The exit code 0 is recorded at once, during the click.
    ASSERT_EQ(exits, (QList<int>{0}));
    ASSERT_TRUE(waitUntil([&] { return terminal.count("ENDE") == 1; }));
    waitUntil([] { return false; }, 100);
    // "ENDE" is the only entry: no empty text follows because the block box never held text.
    EXPECT_EQ(terminal.history, (QList<QByteArray>{"ENDE"}));
    // An empty date field shows that no parse cycle ran.
    EXPECT_TRUE(w.txtdate->text().isEmpty());
}

TEST_F(WindowTest, QuitWordWhileARequestIsPendingGivesEmptyEndeEmptyAndEnds)
{
    openLinked();
    terminal.hand(kBlock);
    ASSERT_TRUE(waitUntil([&] { return terminal.count("neuanf") == 1; }));
    // The quit word arrives as a block of its own.
    terminal.hand("BEENDEN");
    ASSERT_TRUE(waitUntil([&] { return ended(); }));
    // The wait ends once the history closes with an empty entry and holds exactly one "ENDE".
    ASSERT_TRUE(waitUntil([&] { return terminal.history.endsWith(QByteArray()) && terminal.count("ENDE") == 1; }));
    // A watchdog request may come before the block; the end is always the same.
    EXPECT_EQ(terminal.history.mid(terminal.history.size() - 4), (QList<QByteArray>{"neuanf", "", "ENDE", ""}));
    EXPECT_EQ(exits, (QList<int>{0}));
}

TEST_F(WindowTest, AfterTheEndNoWaitGoesOnAndNoHandlerContinues)
{
    ScopedTimeScale slower(0.2);
    frmsceno& w = openLinked();
    terminal.hand(kBlock);
    ASSERT_TRUE(waitUntil([&] { return terminal.count("neuanf") == 1; }));
    // The user quits while the parse of the next block waits its second before asking for the one after.
    terminal.onChange = [&](const QByteArray& text) {
        if (text.isEmpty() && !ended())
            w.Command1_Click();
    };
    terminal.hand("AI001 1 010002160\r\nVISEND8");
    ASSERT_TRUE(waitUntil([&] { return ended(); }));
    waitUntil([] { return false; }, 500);
    // A single "neuanf" shows that the request still pending from the second block was dropped
    // once the window had ended.
    EXPECT_EQ(terminal.count("neuanf"), 1) << "the parse went on after the end";
    EXPECT_FALSE(w.Timer5.enabled());
    EXPECT_EQ(exits, (QList<int>{0}));
}

// Each way a user or the system can act on the window; all but V are expected to end it.
enum class Way { Command1, CloseBox, Terminate, Shift, Ctrl, Alt, CtrlThenV, F1, LetterInDate, V };

struct QuitCase {
    const char* name;
    Way way;
    // True where the way is expected to end the window with "ENDE".
    bool quits;
};

class QuitTest : public WindowTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, EveryWayButVQuitsWithEnde)
{
    const QuitCase c = GetParam();
    frmsceno& w = openLinked();
    terminal.hand(kBlock);
    ASSERT_TRUE(waitUntil([&] { return terminal.count("neuanf") == 1; }));
    switch (c.way) {
    case Way::Command1:
        w.Command1->click();
        break;
    case Way::CloseBox:
        w.close();
        break;
    case Way::Terminate:
        // The terminate handler is installed first, so the raised SIGTERM closes the window and
        // does not end the test process.
        platform::closeWindowOnTerminate(w);
        std::raise(SIGTERM);
        break;
    case Way::Shift:
        QTest::keyPress(&w, Qt::Key_Shift);
        break;
    case Way::Ctrl:
        QTest::keyPress(&w, Qt::Key_Control);
        break;
    case Way::Alt:
        QTest::keyPress(&w, Qt::Key_Alt);
        break;
    case Way::CtrlThenV:
        // Ctrl goes down on its own first, so this case quits on that press before the Ctrl+V
        // click.
        QTest::keyPress(&w, Qt::Key_Control);
        QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
        break;
    case Way::F1:
        QTest::keyClick(&w, Qt::Key_F1);
        break;
    case Way::LetterInDate:
        QTest::keyClick(w.txtdate, Qt::Key_A);
        break;
    case Way::V:
        // Plain V goes both to the window and to the date field; neither is expected to quit.
        QTest::keyClick(&w, Qt::Key_V);
        QTest::keyClick(w.txtdate, Qt::Key_V);
        break;
    }
    if (c.quits) {
        ASSERT_TRUE(waitUntil([&] { return ended() && terminal.count("ENDE") == 1; }));
        EXPECT_EQ(exits, (QList<int>{0}));
        // The block box held text: emptying it ran the cycle once more.
        ASSERT_TRUE(waitUntil([&] { return terminal.history.endsWith(QByteArray()) && terminal.count("ENDE") == 1; }));
        // The block box held the block, so "ENDE" is followed by one more empty text as the box is
        // emptied.
        EXPECT_EQ(terminal.history.mid(terminal.history.size() - 2), (QList<QByteArray>{"ENDE", ""}));
    } else {
        // A fixed 300 ms wait gives a wrongly started quit time to reach the terminal before the
        // checks.
        waitUntil([] { return false; }, 300);
        EXPECT_FALSE(ended());
        EXPECT_FALSE(terminal.history.contains("ENDE"));
    }
}

// The name lambda turns each case's name into the suffix of its test name, for example
// Ways/QuitTest.F1.
INSTANTIATE_TEST_SUITE_P(Ways, QuitTest,
                         ::testing::Values(QuitCase{"Command1", Way::Command1, true},
                                           QuitCase{"CloseBox", Way::CloseBox, true},
                                           QuitCase{"Sigterm", Way::Terminate, true},
                                           QuitCase{"ShiftAlone", Way::Shift, true},
                                           QuitCase{"CtrlAlone", Way::Ctrl, true},
                                           QuitCase{"AltAlone", Way::Alt, true},
                                           QuitCase{"CtrlThenV", Way::CtrlThenV, true},
                                           QuitCase{"F1", Way::F1, true},
                                           QuitCase{"LetterInDateField", Way::LetterInDate, true},
                                           QuitCase{"VDoesNothing", Way::V, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, RestoredWindowStandsCentredAcrossAndLowerThanTheMiddle)
{
    // The odd width checks how the halving rounds.
    platform::setScreenSize(QSize(1281, 768));
    frmsceno& w = open();
    // Across: (1281 − 769) / 2 = 256. Down: the centre would be (768 − 598) / 2 = 85, but the
    // window stands at 100, below it.
    EXPECT_EQ(w.pos(), QPoint(256, 100));
    EXPECT_EQ(w.size(), QSize(769, 598));
}

TEST_F(WindowTest, SecondVisualisationProgramSaysSoAndEnds)
{
    // A server already listening under the window's own service, topic and item names makes the
    // window see another visualisation running.
    platform::dde::Server running(QStringLiteral("sceno"), "frmsceno", "txttoterm");
    ASSERT_EQ(running.listen(), platform::dde::Server::ListenResult::Listening);
    dialogs->expectMessage(QStringLiteral("Visualisierung läuft bereits!!"), platform::MsgResult::OK);
    open();
    EXPECT_EQ(exits, (QList<int>{0}));
    ASSERT_FALSE(dialogs->shown().isEmpty());
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    // The window that ends does not take down the server that was there first.
    EXPECT_TRUE(running.isListening());
}

// A link folder that others can write: the window says so once, before it shows, and runs on as it does without a
// terminal, trying the link again and again.
TEST_F(WindowTest, UnsafeLinkFolderIsToldOnceAndTheWindowRunsOn)
{
    // The scoped folder is undone when the test ends, so later tests get the normal link folder.
    kovartest::ScopedLinkFolder links;
    ASSERT_TRUE(links.makeWritableByAll());
    dialogs->expectMessage(QStringLiteral("Die Verbindung zum Kovar-Programm ist nicht möglich. "
                                          "Der Ordner %1 ist für andere Benutzer beschreibbar.")
                               .arg(links.folder()),
                           platform::MsgResult::OK);
    frmsceno& w = open();
    // The warning has shown exactly once by the time open() returns.
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);

    int failures = 0;
    QObject::connect(&w.txttovisLink, &platform::dde::Link::failed, [&] { ++failures; });
    // Two more failed attempts pass with no second warning.
    ASSERT_TRUE(waitUntil([&] { return failures >= 2; }));
    EXPECT_EQ(dialogs->shown().size(), 1) << "told once";
    EXPECT_FALSE(ended());
    // Without any link, a block set straight into the window is still parsed and shown.
    w.setTxttovis(kBlock);
    EXPECT_EQ(caption(), QStringLiteral("21,5°C"));
}

} // namespace
