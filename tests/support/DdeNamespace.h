#pragma once

#include "platform/Dde.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace kovartest {

// A KOVAR_DDE_NS of this test process alone for the lifetime of the object, so that local item links of tests that
// run in parallel never meet; the previous value comes back at the end.
class ScopedDdeNamespace {
public:
    ScopedDdeNamespace() : ScopedDdeNamespace(fresh()) {}
    explicit ScopedDdeNamespace(const QByteArray& ns) : previous_(qgetenv("KOVAR_DDE_NS")), had_(qEnvironmentVariableIsSet("KOVAR_DDE_NS"))
    {
        qputenv("KOVAR_DDE_NS", ns);
    }
    ~ScopedDdeNamespace()
    {
        if (had_)
            qputenv("KOVAR_DDE_NS", previous_);
        else
            qunsetenv("KOVAR_DDE_NS");
    }
    ScopedDdeNamespace(const ScopedDdeNamespace&) = delete;
    ScopedDdeNamespace& operator=(const ScopedDdeNamespace&) = delete;

    static QByteArray fresh()
    {
        static int n = 0;
        // The random part keeps a reused process id from meeting a socket a killed earlier test left behind.
        return "t" + QByteArray::number(QCoreApplication::applicationPid()) + "-" + QByteArray::number(++n) + "-"
            + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    }

private:
    QByteArray previous_;
    bool had_;
};

// While this lives, the local links go into the user's own folder in a temp folder of this object alone (as without
// XDG_RUNTIME_DIR), so that a test can spoil that folder; TMPDIR and XDG_RUNTIME_DIR come back at the end.
class ScopedLinkFolder {
public:
    ScopedLinkFolder()
    {
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        qunsetenv("XDG_RUNTIME_DIR");
    }
    ~ScopedLinkFolder()
    {
        tmpDir_.restore();
        runtimeDir_.restore();
    }
    ScopedLinkFolder(const ScopedLinkFolder&) = delete;
    ScopedLinkFolder& operator=(const ScopedLinkFolder&) = delete;

    bool isValid() const { return tmp_.isValid(); }
    // The temp folder, and the user's folder in it where the sockets lie.
    QString tempPath() const { return tmp_.path(); }
    static QString folder() { return platform::dde::fallbackFolder(::geteuid()); }
    // The user's folder, writable by everybody: nothing is served in it any more.
    static bool makeWritableByAll()
    {
        const QByteArray name = QFile::encodeName(folder());
        ::mkdir(name.constData(), 0700);
        return ::chmod(name.constData(), 0777) == 0;
    }

private:
    struct SavedVariable {
        explicit SavedVariable(const char* name) : name(name), had(qEnvironmentVariableIsSet(name)), value(qgetenv(name)) {}
        void restore() const
        {
            if (had)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        const char* name;
        bool had;
        QByteArray value;
    };
    SavedVariable tmpDir_{"TMPDIR"};
    SavedVariable runtimeDir_{"XDG_RUNTIME_DIR"};
    QTemporaryDir tmp_;
};

} // namespace kovartest
