// The terminal program kovarv72 run as a process of its own by a test.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace kovartest {

// The test's own environment, with the program folder (and the drives beneath it) in `home`, serial port 1 on the
// device `com1` and every time shrunk by `timeScale`.
inline QProcessEnvironment terminalEnvironment(const QTemporaryDir& home, const QString& com1, const QString& timeScale)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KOVAR_HOME"), home.path());
    env.insert(QStringLiteral("KOVAR_DRIVES"), home.filePath(QStringLiteral("drives")));
    env.insert(QStringLiteral("KOVAR_COM1"), com1);
    env.insert(QStringLiteral("KOVAR_TIME_SCALE"), timeScale);
    return env;
}

// Sets `program` up to start the built kovarv72 in `env`, its output going to the test's.
inline void prepareTerminal(QProcess& program, const QProcessEnvironment& env)
{
    program.setProcessEnvironment(env);
    program.setProgram(QStringLiteral(KOVAR_BIN_DIR "/kovarv72"));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
}

// Sets `program` up to start `probe` (a copy of kovarv72 with a probe built in, tests/e2e/probe) in `env` as a shell
// with "ulimit -f" starts it: under a file-size limit of `bytes`, and with the limit's signal at its default action
// (the test process may ignore it, and an ignored signal would stay ignored across the start).
inline void prepareProbeUnderFileSizeLimit(QProcess& program, const QProcessEnvironment& env, const QString& probe,
                                           rlim_t bytes)
{
    prepareTerminal(program, env);
    program.setProgram(QStringLiteral(KOVAR_BIN_DIR "/") + probe);
    program.setChildProcessModifier([bytes] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

// The LOG probe (kovarv72 that opens its LOG as a user does, tests/e2e/probe/LogProbe.cpp) under a file-size limit.
inline void prepareLogProbeUnderFileSizeLimit(QProcess& program, const QProcessEnvironment& env, rlim_t bytes)
{
    prepareProbeUnderFileSizeLimit(program, env, QStringLiteral("kovarv72_log_probe"), bytes);
}

// Ends a program the test left running.
inline void killIfRunning(QProcess& program)
{
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
}

// True while process `pid` holds `device` open.
inline bool holdsOpen(qint64 pid, const QString& device)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == device)
            return true;
    return false;
}

} // namespace kovartest
