#pragma once

#include "link/VisualisationBridge.h"

#include <QByteArray>
#include <QString>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace kovartest {

// The real visualisation programs that a main window of the test starts: they are found in the build's program
// folder, run on the time scale given (KOVAR_TIME_SCALE, as the terminal's own), and are the test's to collect when
// they end, though they were started detached. The one noted in `pid` is killed at the end if it still runs.
class VisualisationPrograms {
public:
    explicit VisualisationPrograms(const char* timeScale)
        : subreaper_(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0), previousScale_(qgetenv("KOVAR_TIME_SCALE"))
    {
        qputenv("KOVAR_TIME_SCALE", timeScale);
        kovar::VisualisationBridge::setDeliveredProgramFolder(QStringLiteral(KOVAR_BIN_DIR));
    }
    ~VisualisationPrograms()
    {
        if (pid > 0 && !reaped_) {
            ::kill(pid_t(pid), SIGKILL);
            ::waitpid(pid_t(pid), nullptr, 0);
        }
        kovar::VisualisationBridge::setDeliveredProgramFolder({});
        if (previousScale_.isEmpty())
            qunsetenv("KOVAR_TIME_SCALE");
        else
            qputenv("KOVAR_TIME_SCALE", previousScale_);
    }
    VisualisationPrograms(const VisualisationPrograms&) = delete;
    VisualisationPrograms& operator=(const VisualisationPrograms&) = delete;

    // The programs the test starts end with it as its children.
    bool collected() const { return subreaper_; }
    // The program of `pid` has ended; its exit status then. Waits for nothing.
    bool ended(int& status)
    {
        if (!reaped_ && ::waitpid(pid_t(pid), &exitStatus_, WNOHANG) == pid_t(pid))
            reaped_ = true;
        status = exitStatus_;
        return reaped_;
    }

    // The process id of the program the test started last.
    qint64 pid = 0;

private:
    bool subreaper_;
    QByteArray previousScale_;
    bool reaped_ = false;
    int exitStatus_ = 0;
};

} // namespace kovartest
