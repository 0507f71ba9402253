// A write past the process's file-size limit fails with "File too large", which the program's writers report (the
// LOG's Retry/Cancel question, the settings' and archives' messages), instead of ending the program.
#include "platform/Signals.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(FileSizeLimitTest, AWritePastTheLimitFailsAndTheProgramGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("log.txt")));

    // A child of its own, started as the programs start: the limit and the write are its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        platform::failWritesPastTheFileSizeLimit();
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 10;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char text[] = "Kessel 1 Vorlauf 55,5 Grad";
        const ssize_t first = ::write(fd, text, sizeof text);
        const ssize_t second = ::write(fd, text, sizeof text);
        const bool tooLarge = first == 10 && second < 0 && errno == EFBIG;
        ::_exit(tooLarge ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write past the limit did not fail with EFBIG";
}
