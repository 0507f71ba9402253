#pragma once

#include "support/WaitUntil.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace kovartest {

// The other end of a local item link in a process of its own (kovar-dde-peer): it serves an item or follows one and
// reports, a line each, what happens ("listening", "linked", "opened", "change <hex>", ...).
class DdePeer {
public:
    DdePeer()
    {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            partial_ += process_.readAllStandardOutput();
            for (qsizetype lf; (lf = partial_.indexOf('\n')) >= 0;) {
                lines_.append(partial_.left(lf));
                partial_.remove(0, lf + 1);
            }
        });
    }
    ~DdePeer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Starts `kovar-dde-peer serve|link APP TOPIC ITEM [options]` with the current environment plus `extra`.
    void start(const QStringList& args, const QStringList& extraEnvironment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : extraEnvironment)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(KOVAR_BIN_DIR "/kovar-dde-peer"), args);
        ASSERT_TRUE(process_.waitForStarted(10000));
    }
    void serve(const QStringList& extraArgs = {}, const QStringList& extraEnvironment = {})
    {
        start(QStringList{QStringLiteral("serve"), QStringLiteral("app"), QStringLiteral("topic"),
                          QStringLiteral("item")}
                  + extraArgs,
              extraEnvironment);
    }

    // Waits until the peer reported `line`.
    bool waitFor(const QByteArray& line, int timeoutMs = 15000)
    {
        return waitUntil([&] { return lines_.contains(line); }, timeoutMs);
    }
    bool reported(const QByteArray& line) const { return lines_.contains(line); }
    const QList<QByteArray>& lines() const { return lines_; }

    void command(const QByteArray& line) { process_.write(line + '\n'); }
    void set(const QByteArray& text) { command("set " + text.toHex()); }

    QProcess& process() { return process_; }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    QByteArray partial_;
    QList<QByteArray> lines_;
};

} // namespace kovartest
