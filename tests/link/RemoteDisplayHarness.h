#pragma once

#include "link/RemoteDisplay.h"

#include "controller-sim/Recorder.h"
#include "support/RemoteScreenText.h"

#include <QStringList>

#include <functional>
#include <string>

namespace kovartest {

// Every code the emulator hands on, as text: "R tcp", "P tcp at 7" (where the "P" stands in the line's text), "q", "G1",
// "record <bytes>", "G8", "line X1,Y1,X2,Y2,m", "reset", "pass <counted cells> full|part", "week".
class RecordingSink : public kovar::RemoteDisplaySink {
public:
    static QString line(kovar::Transport t) { return t == kovar::Transport::Tcp ? "tcp" : "serial"; }

    void openLog(kovar::Transport t) override { add("R " + line(t), onLog); }
    void startRecording(kovar::Transport t, std::optional<qint64> at) override
    {
        add("P " + line(t) + (at ? QStringLiteral(" at %1").arg(*at) : QStringLiteral(" nowhere")));
    }
    void requestDownload() override { add("q", onDownload); }
    void dayRecordStarted() override { add("G1"); }
    void dayRecordEnded(const QByteArray& record) override
    {
        add("record " + sim::Recorder::readable(record), [&] {
            if (onRecord)
                onRecord(record);
        });
    }
    void weeklyViewStarted() override { add("G8"); }
    void drawLine(const kovar::LineCode& l) override
    {
        add(QStringLiteral("line %1,%2,%3,%4,%5").arg(l.X1).arg(l.Y1).arg(l.X2).arg(l.Y2).arg(l.mode));
    }
    void resetFont() override { add("reset"); }
    void drawingPass(const kovar::RemoteScreen& screen, bool full, kovar::Transport) override
    {
        ++passes;
        if (withPasses)
        {
            int marked = 0;
            screen.forEachMarked([&](int, int) { ++marked; });
            add(QStringLiteral("pass %1 %2 %3").arg(screen.changedCells).arg(full ? "full" : "part").arg(marked));
        }
    }
    void drawWeeklyView(const kovar::RemoteScreen&) override
    {
        if (withPasses)
            add("week");
    }

    QStringList events;
    std::string joined() const { return events.join(QStringLiteral("; ")).toStdString(); }
    int passes = 0;
    bool withPasses = true;
    std::function<void()> onLog;
    std::function<void()> onDownload;
    std::function<void(const QByteArray&)> onRecord;

private:
    void add(const QString& event, const std::function<void()>& then = {})
    {
        events << event;
        if (then)
            then();
    }
};

// An emulator on its own fields with a recording sink. Each line's chunks are handed on with their place in that line's
// text, as the receive chain hands them.
struct Emulator {
    Emulator() { display.setSink(&sink); }

    void feed(const QByteArray& chunk, kovar::Transport t = kovar::Transport::Serial)
    {
        qint64& at = received[t == kovar::Transport::Tcp ? 1 : 0];
        display.EmulateRemoteDisplay(chunk, t, at);
        at += chunk.size();
    }

    // What each line (serial, socket) has brought so far.
    qint64 received[2] = {0, 0};
    kovar::LinkFields fields;
    kovar::RemoteDisplay display{fields};
    RecordingSink sink;
};

} // namespace kovartest
