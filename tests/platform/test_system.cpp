/*
 * Checks the platform's system services: print jobs become PDF files in the folder named by
 * KOVAR_PRINT_TO, the screen size can be overridden and reset, only executable files are started,
 * text round-trips through the clipboard, and the Clock can be set, shifted, frozen and reset.
 * ScopedEnv sets an environment variable for one test and restores its earlier state on scope
 * exit.
 */
#include "platform/Clock.h"
#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

class ScopedEnv {
public:
    // The old value is read before it is overwritten, so the destructor can restore it.
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), saved_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // qgetenv returns a null array for an unset variable, which tells "was unset" apart from
        // "was set to empty".
        if (saved_.isNull())
            qunsetenv(name_);
        else
            qputenv(name_, saved_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    QByteArray saved_;
};

void printLine(const QString& jobName, const QString& line)
{
    // The painter is declared after the printer and so is destroyed first, ending the painting
    // before the printer is deleted.
    std::unique_ptr<QPrinter> printer(newPrintJob(jobName));
    QPainter painter(printer.get());
    painter.drawText(QPoint(200, 200), line);
}

} // namespace

TEST(PrintJob, GoesToAPdfFileInThePrintFolder)
{
    QTemporaryDir temp;
    const QString folder = temp.path() + QStringLiteral("/druck");
    // The "druck" folder does not exist inside the temporary directory yet, so finding the files
    // later also shows it gets created.
    ScopedEnv printTo("KOVAR_PRINT_TO", folder.toUtf8());

    printLine(QStringLiteral("Displayaufnahme"), QStringLiteral("Displayaufnahme Prüfanlage 7"));
    printLine(QStringLiteral("Displayaufnahme"), QStringLiteral("zweiter Auftrag"));

    // Name order is expected to put the first job's file first, since its text is what pdftotext
    // must find.
    const QStringList pdfs = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    ASSERT_EQ(pdfs.size(), 2) << "every job gets its own file";
    const QString first = QDir(folder).filePath(pdfs.first());
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4) == "%PDF");

    // Only the text check needs pdftotext; the file count and PDF header are already checked by
    // then.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext not installed";
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {first, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(pdftotext.readAllStandardOutput()).contains(QStringLiteral("Prüfanlage 7")));
}

TEST(System, ScreenSizeCanBeSetAndReset)
{
    const QSize real = screenSize();
    EXPECT_FALSE(real.isEmpty());
    setScreenSize({1024, 768});
    EXPECT_EQ(screenSize(), QSize(1024, 768));
    // An empty size clears the override, so the real size comes back.
    setScreenSize({});
    EXPECT_EQ(screenSize(), real);
}

TEST(System, StartsOnlyExistingExecutables)
{
    QTemporaryDir temp;
    const QString marker = temp.filePath(QStringLiteral("gestartet"));
    const QString script = temp.filePath(QStringLiteral("vis"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script is written without the execute bit, and the marker file proves it really ran.
        f.write("#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    }
    const QString plain = temp.filePath(QStringLiteral("daten.txt"));
    // An empty plain file that is never made executable.
    QFile(plain).open(QIODevice::WriteOnly);

    EXPECT_FALSE(startProgram(temp.filePath(QStringLiteral("fehlt"))));
    EXPECT_FALSE(startProgram(script)) << "not executable yet";
    EXPECT_FALSE(startProgram(plain));
    EXPECT_FALSE(startProgram(temp.path())) << "a folder";

    // These permissions replace the old ones and add the owner's execute bit.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(startProgram(script));
    // The program runs on its own, so the test polls for the marker instead of expecting it at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
}

TEST(System, ClipboardHoldsText)
{
    setClipboardText(QStringLiteral("Anlage Süd"));
    EXPECT_EQ(clipboardText(), QStringLiteral("Anlage Süd"));
}

TEST(Clock, CanBeSetShiftedAndReset)
{
    const QDateTime armed(QDate(2009, 12, 25), QTime(23, 54));
    Clock::set(armed);
    // A set clock keeps running, so a few seconds of tolerance are allowed.
    EXPECT_LT(std::abs(Clock::now().secsTo(armed)), 5);
    Clock::shift(10 * 60);
    // 23:54 plus ten minutes is 00:04, so the date moves to the next day.
    EXPECT_EQ(Clock::today(), QDate(2009, 12, 26)) << "the clock moves on from the set time";
    Clock::reset();
    EXPECT_LT(std::abs(Clock::now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(Clock, FrozenStaysUntilShiftedOrReset)
{
    const QDateTime t(QDate(2024, 12, 11), QTime(9, 30, 5));
    // Unlike set, a frozen clock does not run: after 20 ms it still returns exactly t.
    Clock::freeze(t);
    QThread::msleep(20);
    EXPECT_EQ(Clock::now(), t);
    Clock::shift(60);
    EXPECT_EQ(Clock::now(), t.addSecs(60));
    Clock::reset();
    EXPECT_LT(std::abs(Clock::now().secsTo(QDateTime::currentDateTime())), 5);
}
