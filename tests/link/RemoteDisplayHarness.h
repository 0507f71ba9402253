#pragma once

#include "link/RemoteDisplay.h"

#include "controller-sim/Recorder.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <string>

namespace kovartest {

// Every code the emulator hands on, as text: "R tcp", "P", "q", "G1", "record <bytes>", "G8", "line X1,Y1,X2,Y2,m",
// "reset", "pass <counted cells> full|part", "week".
class RecordingSink : public kovar::RemoteDisplaySink {
public:
    static QString line(kovar::Transport t) { return t == kovar::Transport::Tcp ? "tcp" : "serial"; }

    void openLog(kovar::Transport t) override { add("R " + line(t), onLog); }
    void startRecording() override { add("P"); }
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

// One layer of the screen as text: every row with a character other than blank (or a set mark), as
// "rr:cc text" from its first to its last such column; rows joined with "\n".
inline std::string layer(const kovar::RemoteScreen& screen, int which)
{
    QStringList rows;
    for (int row = 0; row < kovar::kScreenRows; ++row) {
        QString text;
        for (int col = 0; col < kovar::kScreenColumns; ++col) {
            const kovar::ScreenCell& c = screen.cell(col, row);
            const char v = which == 0 ? c.ch : which == 1 ? c.attr : (c.mark == 'a' ? 'a' : ' ');
            text += QChar::fromLatin1(v);
        }
        const qsizetype first = text.indexOf(QRegularExpression(QStringLiteral("[^ ]")));
        if (first < 0)
            continue;
        const qsizetype last = text.lastIndexOf(QRegularExpression(QStringLiteral("[^ ]")));
        rows << QStringLiteral("%1:%2 %3")
                    .arg(row, 2, 10, QLatin1Char('0'))
                    .arg(first, 2, 10, QLatin1Char('0'))
                    .arg(text.mid(first, last - first + 1));
    }
    return rows.join(QLatin1Char('\n')).toStdString();
}

inline std::string cursorOf(const kovar::LinkFields& f)
{
    return std::to_string(f.cursorRow) + "," + std::to_string(f.cursorCol);
}

// An emulator on its own fields with a recording sink.
struct Emulator {
    Emulator() { display.setSink(&sink); }

    void feed(const QByteArray& chunk, kovar::Transport t = kovar::Transport::Serial)
    {
        display.EmulateRemoteDisplay(chunk, t);
    }

    kovar::LinkFields fields;
    kovar::RemoteDisplay display{fields};
    RecordingSink sink;
};

} // namespace kovartest
