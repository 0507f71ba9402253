// The flash-disk buttons of both Delsa panels against the controller's disk: a deletion asks first, then lists the
// disk, removes the file, lists it again and synchronises it, with its pauses; No sends nothing; "sync h0." goes
// after a second without a question; the box " (-X)" changes none of it.
#include "PanelFixture.h"

#include "controller-sim/FlashDiskShell.h"

#include <QCheckBox>

#include <gtest/gtest.h>

using kovar::maintenance::MaintenancePanel;
using namespace kovartest;

namespace {

// One deletion button on one Delsa panel. `question` must match the dialog's text exactly. `file`
// is the disk name without "h0.", and it feeds both the rm command and the terminal checks.
struct DiskCase {
    const char* panel;
    const char* button;
    const char* question;
    QByteArray file;

    // Lets a failing parameter print as "panel.button", e.g. "frmdelsat.Command17", instead of raw
    // bytes.
    friend void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.panel << "." << c.button; }
};

const DiskCase kDeletions[] = {
    {"frmdelsat", "Command17", "Soll Flashdisk h0.BATRAM1 (Parameter) gelöscht werden", "BATRAM1"},
    {"frmdelsat", "Command22", "Soll Flashdisk h0.BATRAM2 (Parameter) gelöscht werden", "BATRAM2"},
    {"frmdelsat", "Command18", "Soll Flashdisk h0.DATEN (1/4h Daten) gelöscht werden", "DATEN"},
    {"frmiepcore", "Command17", "Soll Flashdisk h0.BATRAM1 (Parameter) gelöscht werden", "BATRAM1"},
    {"frmiepcore", "Command22", "Soll Flashdisk h0.BATRAM2 (Parameter) gelöscht werden", "BATRAM2"},
    {"frmiepcore", "Command18", "Soll Flashdisk h0.DATEN (1/4h Daten) gelöscht werden", "DATEN"},
};

class FlashDiskTest : public PanelTest {
protected:
    // The line holds exactly `pieces`, each after its pause.
    void expectLine(const QList<Piece>& pieces)
    {
        // The joined pieces are compared with everything sent, so any byte after the last piece
        // fails the test.
        const QByteArray all = expectSerialStart(pieces);
        EXPECT_EQ(sentOnSerial(), all);
    }

    // Simulated flash disk on the controller's side of the link; it counts listings and syncs and
    // drops removed files.
    sim::FlashDiskShell disk{ptyController};
};

class FlashDiskDeletion : public FlashDiskTest, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(FlashDiskDeletion, YesListsRemovesListsAgainAndSynchronisesNoSendsNothing)
{
    const DiskCase& c = GetParam();
    startSerial();
    MaintenancePanel& p = panel(QString::fromLatin1(c.panel));
    // Pauses are counted in ticks of the panel's Timer5, so each number in a Piece is a tick
    // count; 10 is the second this file's heading speaks of.
    clock.count(p.Timer5);
    ASSERT_TRUE(p.checkminusx->isChecked()) << "the box as the panel loads: (-X) changes nothing here";

    clock.restart(serialSent);
    dialogs->expectMessage(QString::fromUtf8(c.question), platform::MsgResult::Yes);
    control(p, c.button)->click();
    const platform::ScriptedDialogs::Shown& shown = dialogs->shown().last();
    EXPECT_EQ(shown.buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(shown.icon, platform::MsgIcon::Question);
    EXPECT_EQ(shown.defaultButton, 1) << "No is the default";

    const QByteArray rm = "rm h0." + c.file + '\r';
    // Pauses traced for BATRAM1: Ctrl-A at 0, "dir h0." 5 ticks later, Ctrl-A after 10 more, "rm
    // h0.BATRAM1" after 5, and so on. The deletion sends "SYNC" in capitals, unlike the lowercase
    // sync of Command16.
    expectLine({{"\x01", 0}, {"dir h0.\r", 5}, {"\x01", 10}, {rm, 5}, {"\x01", 5}, {"dir h0.\r", 5},
                {"\x01", 10}, {"SYNC h0.\r", 5}});
    EXPECT_FALSE(disk.fileNames().contains(c.file));
    EXPECT_EQ(disk.listings(), 2);
    EXPECT_EQ(disk.syncs(), 1);

    // The terminal shows the disk before and after: the second listing lacks the file.
    ASSERT_TRUE(waitUntil([&] { return window->link.txtterm.text().count(QStringLiteral("Datei(en)")) == 2; }));
    const QString text = window->link.txtterm.text();
    // The last "dir h0." echo splits the terminal text, with the first listing before it and the
    // second after.
    const qsizetype second = text.lastIndexOf(QStringLiteral("dir h0."));
    const QString name = QStringLiteral("h0.") + QString::fromLatin1(c.file);
    EXPECT_TRUE(text.left(second).contains(name));
    EXPECT_FALSE(text.mid(second).contains(name));
    // Two files remain on the disk once the one named by the case has gone.
    EXPECT_TRUE(text.mid(second).contains(QStringLiteral("2 Datei(en)")));

    // No: not even Ctrl-A.
    dialogs->expectMessage(QString::fromUtf8(c.question), platform::MsgResult::No);
    control(p, c.button)->click();
    // An empty result means the No answer sent not even the Ctrl-A that starts every sequence.
    EXPECT_EQ(sentOnSerial(), QByteArray());
}

// Test names such as "frmdelsat_Command17" are unique per case and use only characters gtest
// accepts.
INSTANTIATE_TEST_SUITE_P(Buttons, FlashDiskDeletion, ::testing::ValuesIn(kDeletions), [](const auto& info) {
    return std::string(info.param.panel) + "_" + info.param.button;
});

TEST_F(FlashDiskTest, AMissingFileRunsTheSameSequence)
{
    startSerial();
    MaintenancePanel& p = panel(QStringLiteral("frmdelsat"));
    clock.count(p.Timer5);
    // The disk holds only BATRAM1, so DATEN is missing. The panel does not check and sends the
    // same eight pieces.
    disk.setFiles({{"BATRAM1", 100}});
    clock.restart(serialSent);
    dialogs->expectMessage(QStringLiteral("Soll Flashdisk h0.DATEN (1/4h Daten) gelöscht werden"),
                           platform::MsgResult::Yes);
    control(p, "Command18")->click();
    expectLine({{"\x01", 0}, {"dir h0.\r", 5}, {"\x01", 10}, {"rm h0.DATEN\r", 5}, {"\x01", 5}, {"dir h0.\r", 5},
                {"\x01", 10}, {"SYNC h0.\r", 5}});
    // The controller shell's "nicht gefunden" reply to rm reaches the terminal.
    EXPECT_TRUE(waitUntil([&] { return window->link.txtterm.text().contains(QStringLiteral("nicht gefunden")); }));
}

TEST_F(FlashDiskTest, SyncGoesASecondAfterCtrlAWithoutAQuestionWhateverTheBox)
{
    startSerial();
    for (const char* name : {"frmdelsat", "frmiepcore"}) {
        SCOPED_TRACE(name);
        MaintenancePanel& p = panel(QString::fromLatin1(name));
        clock.count(p.Timer5);
        // Two panels times both box states make four clicks, hence the four syncs checked at the
        // end.
        for (bool box : {true, false}) {
            SCOPED_TRACE(box);
            p.checkminusx->setChecked(box);
            clock.restart(serialSent);
            control(p, "Command16")->click();
            // The lowercase "sync" goes 10 ticks, one second, after Ctrl-A, with no listing before
            // it.
            expectLine({{"\x01", 0}, {"sync h0.\r", 10}});
        }
        EXPECT_EQ(dialogs->shown().size(), 0);
    }
    EXPECT_EQ(disk.syncs(), 4);
}

} // namespace
