// The window's exports on a real archive file with scripted dialogs: the view export's button, the file choice with
// its replace question, failures that keep the old file, the day files per channel and the project file.
#include "GrafickFixture.h"

#include "ExportTestSupport.h"

#include <QComboBox>
#include <QDir>

#include <cerrno>

using namespace grafictest;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using platform::ScriptedDialogs;

namespace {

const QString kTitle = QStringLiteral("Ausgabedatei anlegen");

QString question(const QString& path)
{
    return QStringLiteral("Bestehende Datei ersetzen - %1?").arg(path);
}

class ExportWindowTest : public GrafickTest {
protected:
    void SetUp() override
    {
        GrafickTest::SetUp();
        qputenv("KOVAR_DRIVES", QFile::encodeName(path(QStringLiteral("drives"))));
    }
    void TearDown() override
    {
        GrafickTest::TearDown();
        qunsetenv("KOVAR_DRIVES");
    }

    // The window on entry `entry`'s new 30-channel archive of 2014..2023, showing the day 5 March 2014 with
    // channels 1 and 2; channel 1 at 0:00..0:15 holds 1.5.
    frmgrafick& openWindow(int entry = 1)
    {
        const QString file = path(QStringLiteral("nord.dat"));
        writeArchive(file);
        select(file);
        if (entry != 1) {
            record(entry).QuarterHourFile = record(1).QuarterHourFile;
            ms().selectedEntryIndex = entry;
        }
        QPointer<frmgrafick> w = openByHand();
        EXPECT_TRUE(opened(w));
        w->archive.value(0, 3, 5, 1, 1) = 1.5f;
        w->archive.viewPeriod = kovar::Variant::fromInteger(1);
        w->viewDay = 5;
        w->viewMonth = 3;
        w->viewYear = 2014;
        w->NormaliseViewDate();
        return *w;
    }

    QString csvFolder() const { return path(QStringLiteral("drives/c/Daten/Datencsv")); }

    // The special-functions panel opened, its date lists set to `texts` (start day, month, year, stop day, month,
    // year).
    static void setRange(frmgrafick& w, const QStringList& texts)
    {
        if (!w.picsonder->isVisible())
            w.sonderfunkt->click();
        QComboBox* const boxes[] = {w.cbodatstart2, w.cbomonstart2, w.cbojahrstart2,
                                    w.cbodatstop2,  w.cbomonstop2,  w.cbojahrstop2};
        for (int i = 0; i < 6; ++i)
            boxes[i]->setCurrentText(texts[i]);
    }
};

TEST_F(ExportWindowTest, TheButtonWritesTheShownPeriod)
{
    frmgrafick& w = openWindow();
    const QString out = path(QStringLiteral("tag"));
    dialogs->expectFile(kTitle, out);
    frmgrafick::press(w.datexport);
    const QByteArray file = kovartest::fileBytes(out);
    EXPECT_TRUE(file.startsWith("Datum Uhrzeit\t---------------- ()\t---------------- ()\t\r\n"
                                "5.3.2014  0:07:30\t1,50\t\t\r\n5.3.2014  0:22:30\t\t\t\r\n"));
    EXPECT_EQ(file.count('\n'), 97);
    // The name is used as chosen, without an extension; the dialog's next start is its folder.
    EXPECT_EQ(w.dialogFileName, out);
    EXPECT_EQ(exporttest::filesIn(home.path()).filter(QStringLiteral("tag")), QStringList{QStringLiteral("tag")});
    EXPECT_EQ(dialogs->shown().size(), 1);

    // A month period normalises the view date first; the work date ends one day after the last row.
    w.archive.viewPeriod = kovar::Variant::fromInteger(3);
    w.viewDay = 31;
    w.viewMonth = 2;
    dialogs->expectFile(kTitle, path(QStringLiteral("monat.txt")));
    frmgrafick::press(w.datexport);
    EXPECT_EQ(w.viewDay, 3);
    EXPECT_EQ(w.viewMonth, 3);
    EXPECT_EQ(w.workDay, 3);
    EXPECT_EQ(w.workMonth, 4);
    EXPECT_EQ(kovartest::fileBytes(path(QStringLiteral("monat.txt"))).count('\n'), 1 + 31 * 6);
}

TEST_F(ExportWindowTest, TheReplaceQuestion)
{
    frmgrafick& w = openWindow();
    const QString old = path(QStringLiteral("alt.txt"));
    const QByteArray longer(200000, 'x');
    ASSERT_TRUE(kovartest::writeFileBytes(old, longer));

    // Cancel in the dialog: nothing. Cancel and No to the question: the dialog again, the file untouched.
    dialogs->expectFile(kTitle, QString());
    frmgrafick::press(w.datexport);
    dialogs->expectFile(kTitle, old);
    dialogs->expectMessage(question(old), MsgResult::Cancel);
    dialogs->expectFile(kTitle, old);
    dialogs->expectMessage(question(old), MsgResult::No);
    dialogs->expectFile(kTitle, QString());
    frmgrafick::press(w.datexport);
    EXPECT_EQ(kovartest::fileBytes(old), longer);
    const ScriptedDialogs::Shown& asked = dialogs->shown()[2];
    EXPECT_EQ(asked.buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(asked.icon, MsgIcon::Question);
    EXPECT_EQ(asked.defaultButton, 0);

    // No, then another name: that one is written. Yes over the longer file: exactly the export, no old tail.
    const QString other = path(QStringLiteral("neu.txt"));
    dialogs->expectFile(kTitle, old);
    dialogs->expectMessage(question(old), MsgResult::No);
    dialogs->expectFile(kTitle, other);
    frmgrafick::press(w.datexport);
    EXPECT_EQ(kovartest::fileBytes(old), longer);
    const QByteArray exported = kovartest::fileBytes(other);
    ASSERT_EQ(exported.count('\n'), 97);

    dialogs->expectFile(kTitle, old);
    dialogs->expectMessage(question(old), MsgResult::Yes);
    frmgrafick::press(w.datexport);
    EXPECT_EQ(kovartest::fileBytes(old), exported);
    EXPECT_EQ(exporttest::filesIn(home.path()).filter(QStringLiteral(".txt")),
              (QStringList{QStringLiteral("alt.txt"), QStringLiteral("neu.txt")}));
}

TEST_F(ExportWindowTest, AFailureKeepsTheOldFileAndShowsTheReason)
{
    frmgrafick& w = openWindow();
    w.archive.viewPeriod = kovar::Variant::fromInteger(4);
    w.alwaysQuarterHours = true;
    const QString old = path(QStringLiteral("jahr.txt"));
    const QByteArray before(3000000, 'o');
    ASSERT_TRUE(kovartest::writeFileBytes(old, before));
    dialogs->expectFile(kTitle, old);
    dialogs->expectMessage(question(old), MsgResult::Yes);
    dialogs->expectMessage(qt_error_string(EFBIG), MsgResult::OK);
    {
        kovartest::FileSizeLimit limit(300000); // the year is about 0.8 MB
        frmgrafick::press(w.datexport);
    }
    EXPECT_EQ(dialogs->shown().last().icon, MsgIcon::Exclamation);
    EXPECT_EQ(kovartest::fileBytes(old), before);
    EXPECT_EQ(exporttest::filesIn(home.path()).filter(QStringLiteral("jahr")), QStringList{QStringLiteral("jahr.txt")});

    // A folder without write permission takes no temporary file.
    const QString locked = path(QStringLiteral("gesperrt"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(kovartest::writeFileBytes(locked + QStringLiteral("/alt.txt"), "alt"));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    dialogs->expectFile(kTitle, locked + QStringLiteral("/alt.txt"));
    dialogs->expectMessage(question(locked + QStringLiteral("/alt.txt")), MsgResult::Yes);
    dialogs->expectMessage(qt_error_string(EACCES), MsgResult::OK);
    {
        kovartest::WithoutPermissionOverride noOverride;
        frmgrafick::press(w.datexport);
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(kovartest::fileBytes(locked + QStringLiteral("/alt.txt")), "alt");
    EXPECT_EQ(exporttest::filesIn(locked), QStringList{QStringLiteral("alt.txt")});
}

TEST_F(ExportWindowTest, TheDayFilesPerChannel)
{
    frmgrafick& w = openWindow();
    // The folder does not exist yet: the reason, no file, no " FERTIG!".
    w.sonderfunkt->click();
    dialogs->expectMessage(qt_error_string(ENOENT), MsgResult::OK);
    w.datexport2->click();
    EXPECT_EQ(dialogs->shown().last().icon, MsgIcon::Exclamation);

    ASSERT_TRUE(QDir().mkpath(csvFolder()));
    w.archive.value(0, 1, 5, 1, 2) = -3.5f;
    dialogs->expectMessage(QStringLiteral(" FERTIG!"), MsgResult::OK);
    w.datexport2->click();
    EXPECT_EQ(dialogs->shown().last().icon, MsgIcon::None);
    EXPECT_EQ(exporttest::filesIn(csvFolder()).size(), 20); // both channels carry the default name
    EXPECT_TRUE(kovartest::fileBytes(csvFolder() + QStringLiteral("/Norvale_--------------_1_Day_05012014.csv"))
                    .contains("\n5.1.2014  0:00:00;-3,50\n5.1.2014  0:15:00;0.00\n"));
    EXPECT_EQ(w.workDay, 21);
    EXPECT_EQ(w.workMonth, 1);
    EXPECT_EQ(w.workYear, 2014);

    // An archive whose years do not hold 2014: nothing written, the input error instead of " FERTIG!".
    ASSERT_TRUE(QDir(csvFolder()).removeRecursively() && QDir().mkpath(csvFolder()));
    w.archive.archiveStartYear = kovar::Variant::fromInteger(2016);
    dialogs->expectMessage(QStringLiteral(" Eingabefehler!"), MsgResult::OK);
    w.datexport2->click();
    EXPECT_EQ(dialogs->shown().last().icon, MsgIcon::Exclamation);
    EXPECT_TRUE(exporttest::filesIn(csvFolder()).isEmpty());
}

TEST_F(ExportWindowTest, TheProjectFile)
{
    frmgrafick& w = openWindow(612);
    // The entry the window was opened for counts, not the one selected now.
    ms().selectedEntryIndex = 3;
    const QString out = path(QStringLiteral("projekt.txt"));
    setRange(w, {"4", "3", "2014", "5", "3", "2014"});
    dialogs->expectFile(kTitle, out);
    dialogs->expectMessage(QStringLiteral(" FERTIG!"), MsgResult::OK);
    w.datexport3->click();
    const QByteArray file = kovartest::fileBytes(out);
    ASSERT_EQ(file.size(), 87 + 6 + 5 + 2 * 96 * 24);
    EXPECT_TRUE(file.startsWith("P 612  2  2"));
    EXPECT_EQ(file.mid(87 + 6 + 5 + 96 * 24, 24), " 5 314 1    1,50 -997,00");
    EXPECT_EQ(w.workDay, 5);

    // Dates that are no day, month or whole number: the box, no dialog, nothing written.
    for (const QStringList& range : {QStringList{"32", "3", "2014", "5", "3", "2014"},
                                     QStringList{"1", "3", "2014", "5", "13", "2014"},
                                     QStringList{"1", "3", "2014,5", "5", "3", "2014"}}) {
        setRange(w, range);
        dialogs->expectMessage(QStringLiteral(" Eingabefehler!"), MsgResult::OK);
        w.datexport3->click();
        EXPECT_EQ(dialogs->shown().last().icon, MsgIcon::Exclamation);
    }
    EXPECT_EQ(kovartest::fileBytes(out), file);

    // A range past the archive's last year ends with its last day.
    setRange(w, {"31", "12", "2023", "2", "1", "2024"});
    dialogs->expectFile(kTitle, out);
    dialogs->expectMessage(question(out), MsgResult::Yes);
    dialogs->expectMessage(QStringLiteral(" FERTIG!"), MsgResult::OK);
    w.datexport3->click();
    EXPECT_EQ(kovartest::fileBytes(out).size(), 87 + 6 + 5 + 96 * 24);
}

TEST_F(ExportWindowTest, AProjectNumberOutsideTheRangeEndsBeforeTheDialog)
{
    for (const int entry : {1, 499}) {
        frmgrafick& w = openWindow(entry);
        setRange(w, {"4", "3", "2014", "5", "3", "2014"});
        dialogs->expectMessage(QStringLiteral(" Eingabefehler!  P  500 bis 9999 "), MsgResult::OK);
        w.datexport3->click();
        EXPECT_EQ(dialogs->shown().last().icon, MsgIcon::Exclamation);
        unloadWithoutSaving();
    }
}

} // namespace
