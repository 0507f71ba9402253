// Display snapshots in the main window: where a snapshot is kept (the protocol file or the selected record, which
// reaches "telefon.par" at once), the box's limit, a protocol file that cannot be written, showing, clearing and
// printing the box.
#include "support/FileChecks.h"
#include "support/FrameFixture.h"
#include "support/PrintedPdfs.h"
#include "support/QtPrinters.h"

#include "link/SnapshotBlock.h"

#include "shared/PhoneBook.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <QAction>
#include <QDir>
#include <QPushButton>

using kovar::Variant;
using kovartest::fileBytes;

namespace {

const QByteArray kCreated = "neu angelegt am:  11.12.2024\r\n";
const QDateTime kNow(QDate(2024, 12, 11), QTime(9, 30, 5));
constexpr int kEntry = 5;

class SnapshotTest : public kovartest::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        kovar::resetPhoneBook();
        platform::Clock::freeze(kNow);
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        kovar::resetPhoneBook();
        platform::Clock::reset();
    }

    frmTerminal& startWithPlant()
    {
        frmTerminal& w = startQuietly();
        kovar::moduleState().projectName = QStringLiteral("Anlage Nord");
        kovar::moduleState().selectedEntryIndex = kEntry;
        kovar::phoneBook()[kEntry].Snapshot = Variant::fromBytes("alt");
        return w;
    }
    void useProtocolFile(const QString& path)
    {
        protocolFile = path;
        ASSERT_TRUE(kovartest::writeFileBytes(protocolFile, kCreated));
        kovar::moduleState().protocolFilePath = protocolFile;
        kovar::moduleState().protocolFileValid = true;
    }
    // Writes a row of the remote display.
    void show(int row, const QByteArray& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i)
            window->screenBuffer[2 + i][row].ch = text[i];
    }
    QByteArray block() const
    {
        return kovar::SnapshotBlock(window->screenBuffer, "Anlage Nord", "11.12.2024 09:30:05");
    }
    void snapshot() { window->tbrButton(QStringLiteral("snapshot"))->trigger(); }

    QString protocolFile;
};

// With a usable protocol file the box holds the newest snapshot only, the file gets CR LF and it, the record stays.
TEST_F(SnapshotTest, UsableProtocolFileTakesEachSnapshot)
{
    frmTerminal& w = startWithPlant();
    useProtocolFile(home.filePath(QStringLiteral("anlage.txt")));
    show(1, "Vorlauf  55,0");
    const QByteArray first = block();
    snapshot();
    EXPECT_EQ(w.snapshotBytes(), first);
    show(2, "Brenner \x94l");
    const QByteArray second = block();
    snapshot();
    EXPECT_EQ(w.snapshotBytes(), second);
    EXPECT_EQ(fileBytes(protocolFile), kCreated + "\r\n" + first + "\r\n" + second);
    EXPECT_EQ(kovar::phoneBook()[kEntry].Snapshot.toBytes(), QByteArray("alt"));
    EXPECT_TRUE(kovar::moduleState().snapshotTaken);
    EXPECT_TRUE(w.txtsnapshot->isHidden()) << "taking a snapshot does not show the box";
}

// Without one the snapshots gather in the box, and the record holds the whole box, line ends and all; a phone book
// read whole in this run is written at once, so that its next load keeps the snapshot.
TEST_F(SnapshotTest, WithoutAProtocolFileTheRecordHoldsTheBox)
{
    for (bool readWhole : {true, false}) {
        SCOPED_TRACE(readWhole);
        frmTerminal& w = startWithPlant();
        const QString phoneBookPath = kovar::settings().terminal.phoneBookPath.toString();
        const QString phoneBookFile = platform::hostPath(phoneBookPath);
        QFile::remove(phoneBookFile);
        kovar::phoneBookFileState() = {readWhole, phoneBookPath, false, {}};
        show(1, "Vorlauf  55,0");
        const QByteArray first = block();
        snapshot();
        show(3, "R\x81" "cklauf");
        snapshot();
        const QByteArray both = first + block();
        EXPECT_EQ(w.snapshotBytes(), both);
        EXPECT_EQ(kovar::phoneBook()[kEntry].Snapshot.toBytes(), both);

        if (readWhole) {
            kovar::LegacyPhoneBookArray legacy;
            kovar::PhoneBookArray records;
            ASSERT_TRUE(kovar::readPhoneBookFile(phoneBookPath, legacy, records));
            EXPECT_EQ(records[kEntry].Snapshot.toBytes(), both);
        } else {
            EXPECT_FALSE(QFile::exists(phoneBookFile));
        }
        window.reset();
    }
}

// No protocol file and no selected entry: the snapshot stays in the box only.
TEST_F(SnapshotTest, WithoutAnEntryTheBoxAloneKeepsIt)
{
    frmTerminal& w = startWithPlant();
    kovar::moduleState().selectedEntryIndex = -1;
    show(1, "Vorlauf");
    snapshot();
    EXPECT_EQ(w.snapshotBytes(), block());
    EXPECT_EQ(kovar::phoneBook()[kEntry].Snapshot.toBytes(), QByteArray("alt"));
}

// A box of more than 20000 characters loses its first 999 before the new snapshot; one of 20000 keeps them.
TEST_F(SnapshotTest, BoxAbove20000CharactersLosesItsHead)
{
    frmTerminal& w = startWithPlant();
    kovar::moduleState().selectedEntryIndex = -1;
    QByteArray old;
    for (int i = 0; i < 20001; ++i)
        old += char('a' + i % 26);
    for (int size : {20000, 20001}) {
        SCOPED_TRACE(size);
        w.snapshotText.setText(QString::fromLatin1(old.left(size)));
        snapshot();
        EXPECT_EQ(w.snapshotBytes(), (size > 20000 ? old.mid(999) : old.left(size)) + block());
    }
}

// A protocol file that cannot be written: the snapshot stays in the box, and a box names the file and the reason.
TEST_F(SnapshotTest, ProtocolFileThatCannotBeWrittenIsReported)
{
    frmTerminal& w = startWithPlant();
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("weg")));
    useProtocolFile(home.filePath(QStringLiteral("weg/anlage.txt")));
    ASSERT_TRUE(QDir(home.filePath(QStringLiteral("weg"))).removeRecursively());
    dialogs->expectMessage(QString(), platform::MsgResult::OK);
    show(1, "Vorlauf");
    snapshot();
    EXPECT_EQ(w.snapshotBytes(), block());
    ASSERT_EQ(dialogs->shown().size(), 1);
    const platform::ScriptedDialogs::Shown& box = dialogs->shown().front();
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Protokolldatei kann nicht geschrieben werden: ") + protocolFile
                                    + QStringLiteral(" (")))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QLatin1Char(')')));
    EXPECT_EQ(box.icon, platform::MsgIcon::Exclamation);
    EXPECT_EQ(kovar::phoneBook()[kEntry].Snapshot.toBytes(), QByteArray("alt"));
}

// "looksnap" shows the box with its button pressed and "Löschen", and hides all again; "Löschen" empties the box
// and nothing else.
TEST_F(SnapshotTest, LooksnapTwiceAndClear)
{
    frmTerminal& w = startWithPlant();
    QAction* looksnap = w.tbrButton(QStringLiteral("looksnap"));
    show(1, "Vorlauf");
    snapshot();
    looksnap->trigger();
    EXPECT_FALSE(w.txtsnapshot->isHidden());
    EXPECT_FALSE(w.clrtxtsnap->isHidden());
    EXPECT_TRUE(looksnap->isChecked());
    w.txtsnapshot->flush();
    EXPECT_TRUE(w.txtsnapshot->toPlainText().contains(QStringLiteral("  Displayaufnahme Anlage Nord")));

    w.clrtxtsnap->click();
    EXPECT_TRUE(w.snapshotText.text().isEmpty());
    EXPECT_EQ(kovar::phoneBook()[kEntry].Snapshot.toBytes(), block());
    EXPECT_TRUE(kovar::moduleState().snapshotTaken);

    looksnap->trigger();
    EXPECT_TRUE(w.txtsnapshot->isHidden());
    EXPECT_TRUE(w.clrtxtsnap->isHidden());
    EXPECT_FALSE(looksnap->isChecked());
}

// "drucken" prints the whole box through the print dialog; a cancelled dialog prints nothing.
TEST_F(SnapshotTest, DruckenPrintsTheBox)
{
    if (!kovartest::PrintedPdfs::canRead())
        GTEST_SKIP() << "pdftotext not installed";
    kovartest::PrintedPdfs printed;
    ASSERT_TRUE(printed.isValid());
    frmTerminal& w = startWithPlant();
    kovar::moduleState().selectedEntryIndex = -1;
    show(1, "Vorlauf  55,0");
    snapshot();
    show(2, "Brenner \x94l");
    snapshot();
    QAction* drucken = w.tbrButton(QStringLiteral("drucken"));

    kovartest::PrintedPdfs::expectPrinter(*dialogs, false);
    drucken->trigger();
    EXPECT_TRUE(printed.pdfs().isEmpty());

    kovartest::PrintedPdfs::expectPrinter(*dialogs, true);
    drucken->trigger();
    ASSERT_EQ(printed.pdfs().size(), 1);
    const QString text = printed.textOf(printed.pdfs().front());
    EXPECT_EQ(text.count(QStringLiteral("Displayaufnahme Anlage Nord11.12.2024 09:30:05")), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Brenner öl"))) << text.toStdString();
}

} // namespace
