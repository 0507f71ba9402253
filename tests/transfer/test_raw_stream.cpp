// The raw stream on a fake link whose pending output drains one character per query: chunk sizes, the pending count
// at which each chunk goes, stops, errors and what an unopenable file sends. The wire against the simulator is checked
// elsewhere.
#include "FakeTransferHost.h"

#include "transfer/RawStream.h"

#include "shared/ControllerOperationGate.h"
#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovar::transfer;
using Outcome = RawStream::Outcome;

namespace {

QByteArray pattern(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char('A' + i % 26));
    return b;
}

// The fake link's output buffer: what is sent waits in it, and every query of the count lets one character leave.
// Each send remembers the count the last query gave.
class DrainingHost : public kovartest::FakeTransferHost {
public:
    int pendingOutput(QString& error) override
    {
        error = pendingError;
        lastQueried = pending;
        pending = std::max(0, pending - drain);
        ++queries;
        if (onQuery)
            onQuery(queries);
        return lastQueried;
    }
    QString send(const QByteArray& bytes) override
    {
        countAtSend << lastQueried;
        pending += static_cast<int>(bytes.size());
        return FakeTransferHost::send(bytes);
    }

    int drain = 1;
    int lastQueried = 0;
    int queries = 0;
    QList<int> countAtSend;
    std::function<void(int)> onQuery;
};

// A file that reads `good` bytes and then fails.
class FailingFile : public QIODevice {
public:
    FailingFile(QByteArray content, qint64 good) : content_(std::move(content)), good_(good)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return content_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (maxSize > good_ - pos())
            setErrorString(QStringLiteral("Gerätefehler beim Lesen"));
        if (pos() >= good_)
            return -1;
        const qint64 n = std::min(maxSize, good_ - pos());
        memcpy(data, content_.constData() + pos(), static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray content_;
    qint64 good_;
};

class RawStreamTest : public kovartest::TransferEngineTest {
protected:
    // The member over `content`: chosen in its dialog, or given as the fixed file.
    Outcome run(RawMemberId id, const QByteArray& content, int argument = 0)
    {
        const RawMember& m = rawMember(id);
        const QString path = kovartest::writeSourceFile(home.filePath(QStringLiteral("quelle.bin")), content);
        RawStream stream(m, host);
        if (m.fixedFile())
            stream.setSourceOpener([path](const QString&) { return openFile(path); });
        else
            dialogs->expectFile(m.dialogTitle, path);
        return stream.run(argument);
    }

    static std::unique_ptr<QIODevice> openFile(const QString& path)
    {
        auto f = std::make_unique<QFile>(path);
        f->open(QIODevice::ReadOnly);
        return f;
    }

    // The data writes: everything after the last command line before them, up to the first control character after.
    QList<QByteArray> dataWrites(int firstData) const
    {
        QList<QByteArray> data;
        for (int i = firstData; i < host.writes.size(); ++i) {
            const QByteArray& b = host.writes[i].bytes;
            if (b.size() == 1 && (b[0] == '\x01' || b[0] == '\x04' || b[0] == '\r'))
                break;
            data << b;
        }
        return data;
    }

    kovartest::ScopedTimeScale scale{0.02};
    DrainingHost host;
};

} // namespace

TEST_F(RawStreamTest, ChunksAndThePendingCountEachOneWaitsFor)
{
    const struct {
        RawMemberId id;
        int bufferSize;
        int fileSize;
        QList<int> chunks;
        QList<int> countAtSend; // the largest count below k x c
    } cases[] = {
        // c = 102.4, k = 4: thresholds 409.6, and 184 for the last chunk of 46.
        {RawMemberId::OrvikLoadProgram, 512, 250, {102, 102, 46}, {409, 409, 183}},
        // c = 102.6 reads 103 bytes; a file of exactly that gives one chunk and nothing after it.
        {RawMemberId::OrvikLoadProgram, 513, 103, {103}, {410}},
        // k = 1: at most 102 wait.
        {RawMemberId::OrvikLoadFixed, 512, 250, {102, 102, 46}, {102, 102, 45}},
        // The copy rounds c at once: 102 and k = 3.5, threshold 357.
        {RawMemberId::MainCopyEd, 512, 250, {102, 102, 46}, {356, 356, 160}},
        // 513: c = 103, threshold 360.5.
        {RawMemberId::MainCopyEd, 513, 250, {103, 103, 44}, {360, 360, 153}},
        // A chunk is at least one byte, whatever the buffer size.
        {RawMemberId::MainSendOnly, 0, 3, {1, 1, 1}, {3, 3, 3}},
        {RawMemberId::OrvikLoadProgram, 2, 2, {1, 1}, {3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawMember(c.id).name.toStdString() + " buffer " + std::to_string(c.bufferSize));
        host.writes.clear();
        host.countAtSend.clear();
        host.bufferSize = c.bufferSize;
        // Other output waits already: the first chunk too waits for its count.
        host.pending = c.countAtSend.first() + 5;
        const QByteArray file = pattern(c.fileSize);
        EXPECT_EQ(run(c.id, file, 1), Outcome::Completed);

        // Data follows Ctrl-A and the command line (the send-only row has none).
        const int firstData = c.id == RawMemberId::MainSendOnly ? 0 : 2;
        const QList<QByteArray> data = dataWrites(firstData);
        QList<int> sizes;
        QList<int> counts;
        for (int i = 0; i < data.size(); ++i) {
            sizes << static_cast<int>(data[i].size());
            counts << host.countAtSend[firstData + i];
        }
        EXPECT_EQ(sizes, c.chunks);
        EXPECT_EQ(counts, c.countAtSend);
        EXPECT_EQ(data.join(), file);
        EXPECT_EQ(ms.transferLength, c.fileSize);
        EXPECT_EQ(ms.transferPosition, c.fileSize - c.chunks.last()) << "bytes read before the last chunk";
    }
}

TEST_F(RawStreamTest, AbbrechenDuringPacingSendsTheChunkInHandThenTheEndSequence)
{
    host.drain = 0;
    host.pending = 1000;
    host.onQuery = [this](int n) {
        if (n == 20)
            ms.transferStop = true;
    };
    const QByteArray file = pattern(500);
    EXPECT_EQ(run(RawMemberId::MainCopyEd, file), Outcome::Stopped);
    QList<QByteArray> writes;
    for (const auto& w : host.writes)
        writes << w.bytes;
    EXPECT_EQ(writes, (QList<QByteArray>{"\x01", "SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /ed/test\r", file.left(102), "\r",
                                         "\x04", "\x01", "SD /TY/ 33\r"}));
    EXPECT_TRUE(ms.transferStop);
    EXPECT_FALSE(host.progressVisible);
}

TEST_F(RawStreamTest, AnEmptyFileSendsTheStepsAroundNoData)
{
    const struct {
        RawMemberId id;
        QList<QByteArray> writes;
    } cases[] = {
        {RawMemberId::MainCopyH0, {"\x01", "SD /TY/ 0B -- COPY PRIO 1 /TYB/ > /h0/test\r", "\x04", "\x01", "SD /TY/ 33\r"}},
        {RawMemberId::QuenFlashDriver, {"\x01", "rtflash -T 880000 -R /TYB/\r", "\x04"}},
        {RawMemberId::OrvikLoadFixed, {"\x01", "LOAD /TYB/\r"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawMember(c.id).name.toStdString());
        host.writes.clear();
        EXPECT_EQ(run(c.id, {}, 2), Outcome::Completed);
        QList<QByteArray> writes;
        for (const auto& w : host.writes)
            writes << w.bytes;
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(ms.transferLength, 0);
    }
}

TEST_F(RawStreamTest, AReadErrorIsShownAfterItsChunkThenTheEndSequenceGoes)
{
    const QByteArray file = pattern(300);
    int writesAtMessage = -1;
    platform::ScriptedDialogs::Expectation e;
    e.kind = platform::ScriptedDialogs::Kind::Message;
    e.text = QStringLiteral("Gerätefehler beim Lesen");
    e.answerWhen = [&] {
        writesAtMessage = static_cast<int>(host.writes.size());
        return true;
    };
    const QString path = kovartest::writeSourceFile(home.filePath(QStringLiteral("bild.epr")), file);
    dialogs->expectFile(QStringLiteral("Datei auswählen"), path);
    dialogs->expect(e);

    RawStream stream(rawMember(RawMemberId::DelsaFlashProgram), host);
    stream.setSourceOpener([&file](const QString&) { return std::make_unique<FailingFile>(file, 150); });
    EXPECT_EQ(stream.run(), Outcome::Failed);

    QList<QByteArray> writes;
    for (const auto& w : host.writes)
        writes << w.bytes;
    // The second chunk holds what could be read; the message comes after it, Ctrl-D after the message.
    EXPECT_EQ(writes, (QList<QByteArray>{"\x01", "rtflash -T 20140000 -R /TYB/\r", file.left(102), file.mid(102, 48), "\x04"}));
    EXPECT_EQ(writesAtMessage, 4);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    EXPECT_TRUE(ms.transferStop);
}

TEST_F(RawStreamTest, AFileThatCannotBeOpenedSendsNothingForAnyMember)
{
    for (const RawMember& m : rawMembers()) {
        SCOPED_TRACE(m.name.toStdString());
        host.writes.clear();
        host.progressLabels.clear();
        ms.transferStop = false; // as a copy that was stopped never leaves it, so its CR cannot come from here
        RawStream stream(m, host);
        stream.setSourceOpener([](const QString&) {
            auto f = std::make_unique<QFile>(QStringLiteral("/nonexistent/quelle"));
            f->open(QIODevice::ReadOnly);
            return f;
        });
        if (!m.fixedFile())
            dialogs->expectFile(m.dialogTitle, kovartest::writeSourceFile(home.filePath(QStringLiteral("q")), "x"));
        dialogs->expectMessage({}, platform::MsgResult::OK);
        EXPECT_EQ(stream.run(1), Outcome::OpenFailed);
        EXPECT_TRUE(host.writes.isEmpty());
        EXPECT_TRUE(host.progressLabels.isEmpty());
        EXPECT_TRUE(ms.transferStop);
        EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::Exclamation);
    }
}

TEST_F(RawStreamTest, TheLinkGoingDownEndsTheStreamAsStopped)
{
    host.drain = 0;
    host.pending = 1000;
    host.onQuery = [this](int n) {
        if (n == 10)
            host.link = kovar::LinkInUse::None;
    };
    EXPECT_EQ(run(RawMemberId::MainSendOnly, pattern(1000)), Outcome::Stopped);
    EXPECT_TRUE(ms.transferStop);
    // One chunk was in hand; the end sequence still goes to the link (which drops it).
    EXPECT_EQ(host.sent(), pattern(102) + "\x01" + "SD /TY/ 33\r");
}

// The terminal window is told when the link, not the user, ended the stream: the link went down or changed during the
// data or during the steps after it (the end of input never came). A stop by the user is no loss, also when the link
// goes after it.
TEST_F(RawStreamTest, ALinkThatEndsTheStreamLeavesOneLineInTheTerminal)
{
    using kovar::LinkInUse;
    enum class Event { None, LinkDown, LinkToTcp, Abbrechen };
    const struct {
        const char* name;
        Event duringData;
        bool linkDownAtCtrlD;
        Outcome outcome;
        bool line;
    } cases[] = {
        {"link down during the data", Event::LinkDown, false, Outcome::Stopped, true},
        {"link changed during the data", Event::LinkToTcp, false, Outcome::Stopped, true},
        {"link down after the data", Event::None, true, Outcome::Completed, true},
        {"Abbrechen", Event::Abbrechen, false, Outcome::Stopped, false},
        {"Abbrechen, then the link down", Event::Abbrechen, true, Outcome::Stopped, false},
        {"completed", Event::None, false, Outcome::Completed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.writes.clear();
        host.link = LinkInUse::Serial;
        host.terminal = QStringLiteral("Regler>");
        host.queries = 0;
        host.drain = 1;
        host.pending = 0;
        host.onQuery = [&](int n) {
            if (n != 3)
                return;
            switch (c.duringData) {
            case Event::LinkDown: host.link = LinkInUse::None; break;
            case Event::LinkToTcp: host.link = LinkInUse::Tcp; break;
            case Event::Abbrechen: ms.transferStop = true; break;
            case Event::None: break;
            }
        };
        host.onSend = [&](const QByteArray& bytes) {
            if (bytes == "\x04" && c.linkDownAtCtrlD)
                host.link = LinkInUse::None;
        };
        EXPECT_EQ(run(RawMemberId::MainCopyEd, pattern(500)), c.outcome);
        EXPECT_EQ(host.terminal, c.line ? QStringLiteral("Regler>\r\n") + LinkLostText + QStringLiteral("\r\n")
                                        : QStringLiteral("Regler>"));
    }
    host.onSend = {};
}

TEST_F(RawStreamTest, ErrorsOfSendingAndOfTheCountAreShownAfterTheChunk)
{
    for (const bool countFails : {false, true}) {
        SCOPED_TRACE(countFails ? "count" : "send");
        host.writes.clear();
        host.sendError = countFails ? QString() : QStringLiteral("Schreibfehler");
        host.pendingError = countFails ? QStringLiteral("Zählfehler") : QString();
        dialogs->expectFile(QStringLiteral("Datei senden"),
                            kovartest::writeSourceFile(home.filePath(QStringLiteral("d")), pattern(300)));
        dialogs->expectMessage(countFails ? QStringLiteral("Zählfehler") : QStringLiteral("Schreibfehler"),
                               platform::MsgResult::OK);
        RawStream stream(rawMember(RawMemberId::MainSendOnly), host);
        EXPECT_EQ(stream.run(), Outcome::Failed);
        // One chunk, then the end sequence.
        EXPECT_EQ(host.sent(), pattern(102) + "\x01" + "SD /TY/ 33\r");
    }
}

TEST_F(RawStreamTest, RefusedBeforeAnythingChanges)
{
    const struct {
        bool busy;
        bool recording;
        kovar::LinkInUse link;
        QString text;
    } cases[] = {
        {true, false, kovar::LinkInUse::Serial, QStringLiteral("Es läuft bereits eine Übertragung oder Befehlsfolge.")},
        {false, true, kovar::LinkInUse::Tcp, QStringLiteral("Während der Protokollaufzeichnung ist keine Übertragung möglich.")},
        {false, false, kovar::LinkInUse::None, QStringLiteral("Keine Verbindung zum Regler.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        kovar::ControllerOperationGate::Hold other;
        if (c.busy)
            other = kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmdelsat.Command5_Click"));
        host.recording = c.recording;
        host.link = c.link;
        ms.transferStop = true;
        kovar::settings().terminal.lastTransferPaths[0] = kovar::Variant::fromText(QStringLiteral("c:\\alt.txt"));
        dialogs->expectMessage(c.text, platform::MsgResult::OK);
        RawStream stream(rawMember(RawMemberId::MainCopyEd), host);
        EXPECT_EQ(stream.run(), Outcome::Refused);
        EXPECT_TRUE(host.writes.isEmpty());
        EXPECT_TRUE(ms.transferStop);
        EXPECT_EQ(kovar::settings().terminal.lastTransferPaths[0].toString(), QStringLiteral("c:\\alt.txt"));
        EXPECT_EQ(kovar::ControllerOperationGate::instance().busy(), c.busy);
    }
}

TEST_F(RawStreamTest, UnderTheHoldOfItsSequenceTheCopyRunsAndTheHoldStays)
{
    auto hold = kovar::ControllerOperationGate::instance().tryAcquire(QStringLiteral("frmTerminal.sendbatdelsa_Click"));
    const QString path = kovartest::writeSourceFile(home.filePath(QStringLiteral("delsa.psr")), "uebertr");
    dialogs->expectFile(QStringLiteral("Übertragungsprogramm Delsa senden"), path);
    RawStream stream(*mainCopyMember(2), host);
    EXPECT_EQ(stream.run(0, &hold), Outcome::Completed);
    EXPECT_TRUE(host.sent().contains("> /ed/test\ruebertr\x04"));
    EXPECT_TRUE(hold.held());
}

TEST_F(RawStreamTest, CheckMinusXIsReadWhenTheCommandGoes)
{
    const struct {
        RawMemberId id;
        int box;
        QByteArray command;
    } cases[] = {
        {RawMemberId::DelsaFlashProgram, 1, "rtflash -X -T 20140000 -R /TYB/\r"},
        {RawMemberId::DelsaFlashProgram, 0, "rtflash -T 20140000 -R /TYB/\r"},
        {RawMemberId::DelsaFlashProgram, 2, "rtflash -T 20140000 -R /TYB/\r"},
        {RawMemberId::IepcoreFlashSystem, 1, "rtflash -X -T 20000000 -R /TYB/\r"},
        {RawMemberId::QuenFlashProgram, 1, "rtflash -T 900000 -R /TYB/\r"}, // no box on this panel
    };
    for (const auto& c : cases) {
        host.writes.clear();
        int box = 0;
        // Ticked during the pause after Ctrl-A: the command carries what the box holds when it goes.
        host.onTick = [&box, &c] { box = c.box; };
        dialogs->expectFile(rawMember(c.id).dialogTitle,
                            kovartest::writeSourceFile(home.filePath(QStringLiteral("f.epr")), "12"));
        RawStream stream(rawMember(c.id), host);
        stream.setCheckMinusX([&box] { return box; });
        EXPECT_EQ(stream.run(), Outcome::Completed);
        EXPECT_EQ(host.writeIndex(c.command), 1);
        host.onTick = nullptr;
    }
}
