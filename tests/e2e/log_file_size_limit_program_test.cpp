// The terminal program started under a file-size limit, as a shell with "ulimit -f" starts it (the signal of that
// limit at its default action): its LOG reaches the limit while the controller's text comes in, the write fails with
// its question, and the program goes on; the system's stop then ends it through its close.
#include "support/FileChecks.h"
#include "support/TerminalProcess.h"
#include "support/WaitUntil.h"

#include "controller-sim/SimPty.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

using kovartest::waitUntil;

namespace {

constexpr rlim_t kLimit = 64 * 1024;

// Numbered lines of at least `size` bytes, without a word the keyword scanner acts on.
QByteArray numberedLines(qsizetype size)
{
    QByteArray lines;
    for (int n = 1; lines.size() < size; ++n)
        lines += "Zeile " + QByteArray::number(n).rightJustified(7, '0') + " Vorlauf 55,5 Grad\r\n";
    return lines;
}

TEST(FileSizeLimitProgramTest, TheLogReachingTheLimitAsksAndTheProgramGoesOn)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    sim::SimPty line;
    const QString log = home.filePath(QStringLiteral("terminal.log"));
    const QString dialogs = home.filePath(QStringLiteral("dialogs.txt"));
    QProcess program;
    QProcessEnvironment env = kovartest::terminalEnvironment(home, line.slavePath(), QStringLiteral("0.05"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KOVAR_PROBE_LOG"), log);
    env.insert(QStringLiteral("KOVAR_PROBE_DIALOGS"), dialogs);
    kovartest::prepareLogProbeUnderFileSizeLimit(program, env, kLimit);
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto shown = [&] { return QString::fromUtf8(kovartest::fileBytes(dialogs)); };
    ASSERT_TRUE(waitUntil([&] { return shown().contains(QStringLiteral("file: LOG-Datei öffnen")); }, 30000))
        << "the LOG was not opened";

    // Twice the limit: the LOG's write fails where it reaches it.
    line.send(numberedLines(2 * qsizetype(kLimit)));
    ASSERT_TRUE(waitUntil([&] { return shown().contains(QStringLiteral("box: File too large")) ||
                                       program.state() == QProcess::NotRunning; },
                          60000));
    ASSERT_EQ(program.state(), QProcess::Running)
        << "ended by " << (program.exitStatus() == QProcess::CrashExit ? "the signal " : "exit code ")
        << program.exitCode() << " at the LOG's write";
    EXPECT_TRUE(shown().contains(QStringLiteral("box: File too large"))) << shown().toStdString();
    EXPECT_EQ(QFileInfo(log).size(), qint64(kLimit)) << "the LOG holds what fitted";

    // The question answered "Abbrechen" closed the LOG; the program goes on and ends through its close.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
