#pragma once

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

namespace kovartest {

// The environment of a program a test starts: offscreen, its program folder `home` with its drives beneath, serial
// port 1 on `com1`, and its timers on the scale the whole-program tests use.
inline QProcessEnvironment programEnvironment(const QString& home, const QString& com1)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KOVAR_HOME"), home);
    env.insert(QStringLiteral("KOVAR_DRIVES"), QDir(home).filePath(QStringLiteral("drives")));
    env.insert(QStringLiteral("KOVAR_COM1"), com1);
    env.insert(QStringLiteral("KOVAR_TIME_SCALE"), QStringLiteral("0.05"));
    return env;
}

} // namespace kovartest
