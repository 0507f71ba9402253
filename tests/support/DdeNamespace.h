#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QRandomGenerator>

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

} // namespace kovartest
