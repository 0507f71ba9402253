#pragma once

#include "transfer/TransferHost.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "support/ScriptedDialogsFixture.h"

#include "platform/FormTimer.h"
#include "platform/Wait.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace kovartest {

// Writes `content` as the file `path` (the file a transfer sends); returns the path.
inline QString writeSourceFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// A transfer engine run in a fresh program folder, with the settings and the module state reset before and after.
class TransferEngineTest : public ScriptedDialogsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("KOVAR_HOME", QFile::encodeName(home.path()));
        kovar::settings() = {};
        kovar::moduleState() = {};
    }
    void TearDown() override
    {
        kovar::moduleState() = {};
        kovar::settings() = {};
        ScriptedDialogsTest::TearDown();
    }

    QTemporaryDir home;
    kovar::ModuleState& ms = kovar::moduleState();
};

// A host on a fake link: every send is kept with the tick it happened in and the counter's value then, and a
// scripted controller answers frames by setting answerCode (the keyword scanner's job on the real link). Ticks come
// from a real form timer at the test's time scale, and are counted.
class FakeTransferHost : public kovar::transfer::TransferHost {
public:
    struct Write {
        QByteArray bytes;
        int tick;
        int counter;
    };

    FakeTransferHost()
    {
        QObject::connect(&ticker, &platform::FormTimer::tick, [this] {
            ++ticks;
            if (onTick)
                onTick();
        });
    }

    platform::WaitCounter& waitCounter() override { return counter; }
    bool alive() const override { return isAlive; }
    kovar::LinkInUse linkInUse() const override { return link; }
    QString send(const QByteArray& bytes) override
    {
        writes.append({bytes, ticks, counter.value()});
        if (onSend)
            onSend(bytes);
        return sendError;
    }
    int pendingOutput(QString& error) override
    {
        error = pendingError;
        return pending;
    }
    int outBufferSize() const override { return bufferSize; }
    void appendToTerminal(const QString& text) override { terminal += text; }
    bool terminalAtLineStart() const override { return terminal.isEmpty() || terminal.endsWith(QLatin1Char('\n')); }
    void clearScanBuffer() override { ++scanClears; }
    bool protocolRecording(kovar::LinkLine) const override { return recording; }
    void showProgress(const QString& label) override
    {
        progressLabels << label;
        progressVisible = true;
    }
    void hideProgress() override { progressVisible = false; }

    QByteArray sent() const
    {
        QByteArray all;
        for (const Write& w : writes)
            all += w.bytes;
        return all;
    }
    // Index of the first write at or after `from` whose bytes equal `bytes`; -1 when none.
    int writeIndex(const QByteArray& bytes, int from = 0) const
    {
        for (int i = from; i < writes.size(); ++i)
            if (writes[i].bytes == bytes)
                return i;
        return -1;
    }

    platform::FormTimer ticker{100, false};
    platform::WaitCounter counter{&ticker};
    int ticks = 0;
    std::function<void()> onTick;
    std::function<void(const QByteArray&)> onSend;

    bool isAlive = true;
    kovar::LinkInUse link = kovar::LinkInUse::Serial;
    QString sendError;
    QString pendingError;
    int pending = 0;
    int bufferSize = 512;
    QList<Write> writes;
    QString terminal;
    int scanClears = 0;
    bool recording = false;
    QStringList progressLabels;
    bool progressVisible = false;
};

// The controller's side for the fake host: it sees a frame end (the trailer of a frame, and after a last frame its
// zeros) and answers as scripted, by setting answerCode in a later event pass as a received answer would.
class FakeController {
public:
    enum class Answer { Okk, Err, Silence, LateNewLayout, OkkInTimeOutPass };

    FakeController(FakeTransferHost& host, int zerosAfterLastFrame) : host_(host), zeros_(zerosAfterLastFrame)
    {
        host_.onSend = [this](const QByteArray& bytes) { received(bytes); };
        host_.onTick = [this] {
            // Right after the tick that takes the counter below 5, in the same pass.
            if (armedForTimeOut_ && host_.counter.value() == 4) {
                armedForTimeOut_ = false;
                kovar::moduleState().answerCode = 2;
            }
        };
    }

    // Answers by frame end, in order; beyond the script every frame is answered "OKK".
    QList<Answer> script;
    // Answer "NEUV2.0" to the start command.
    bool announceNewLayout = true;
    int frameEnds = 0;

private:
    void received(const QByteArray& bytes)
    {
        if (bytes.endsWith('\r') && !bytes.contains(char(27))) {
            if (announceNewLayout && bytes.startsWith("EMPF"))
                answer(10);
            return;
        }
        const bool tyTrailer = bytes.size() >= 19 && bytes.endsWith('\r') && bytes.at(bytes.size() - 3) == char(27);
        const bool blockTrailer = bytes.size() >= 8 && bytes.at(0) == char(27);
        if (tyTrailer || blockTrailer) {
            const char mark = tyTrailer ? bytes.at(bytes.size() - 2) : bytes.at(1);
            zerosLeft_ = !tyTrailer && mark == 'G' ? zeros_ : 0;
            if (zerosLeft_ == 0)
                frameEnd();
            return;
        }
        if (zerosLeft_ > 0 && bytes == "0" && --zerosLeft_ == 0)
            frameEnd();
    }

    void frameEnd()
    {
        const Answer a = frameEnds < script.size() ? script.at(frameEnds) : Answer::Okk;
        ++frameEnds;
        switch (a) {
        case Answer::Okk: answer(2); break;
        case Answer::Err: answer(1); break;
        case Answer::LateNewLayout: answer(10); break;
        case Answer::OkkInTimeOutPass: armedForTimeOut_ = true; break;
        case Answer::Silence: break;
        }
    }

    void answer(int code)
    {
        QTimer::singleShot(0, [code] { kovar::moduleState().answerCode = static_cast<int16_t>(code); });
    }

    FakeTransferHost& host_;
    int zeros_;
    int zerosLeft_ = 0;
    bool armedForTimeOut_ = false;
};

} // namespace kovartest
