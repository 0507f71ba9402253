// The protocol recording on the scan buffer: its start, the 52/28 rule, the end code anywhere in a chunk or split over
// two, the size limit, the countdown and its warning, and a file that cannot be written.
#include "link/ProtocolRecording.h"
#include "shared/ModuleState.h"

#include "support/FileChecks.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using kovartest::fileBytes;

namespace {

const QByteArray kCreated = "neu angelegt am:  11.12.2024\r\n";
const QByteArray kStart = "\x1b\x1bP";
const QByteArray kEnd = "\x1b\x1bO";

class RecordingTest : public ::testing::Test {
protected:
    RecordingTest() : recording(buffer)
    {
        kovar::moduleState() = {};
        kovar::ProtocolRecording::Hooks& h = recording.hooks();
        h.send = [this](const QByteArray& text) { sent += text; };
        h.showWriting = [this](bool visible) { writing = visible; };
        h.showWarning = [this](bool visible) { warning = visible; };
        h.setCountdownTexts = [this](const QString& w, const QString& v) { texts << w << v; };
        h.runCountdown = [this](bool on) { countdown = on; };
        h.reportFailure = [this](const QString& path, const QString& reason) { failures << path + " | " + reason; };
        file = dir.filePath(QStringLiteral("anlage.txt"));
        EXPECT_TRUE(kovartest::writeFileBytes(file, kCreated));
        useFile(true);
    }
    ~RecordingTest() override { kovar::moduleState() = {}; }

    void useFile(bool valid)
    {
        kovar::moduleState().protocolFilePath = file;
        kovar::moduleState().protocolFileValid = valid;
    }
    // A chunk as the scanner leaves it: appended to the buffer, then the recording's step.
    void feed(const QByteArray& chunk)
    {
        buffer.append(chunk);
        recording.scan(buffer, kovar::LinkLine::Serial);
    }
    // The same chunk during remote operation: after the scan, the display's emulator meets every ESC ESC "P" in it and
    // hands on the place of its "P" in the line's text.
    void feedDisplayed(const QByteArray& chunk)
    {
        const qint64 chunkAt = buffer.streamPosition(buffer.size());
        feed(chunk);
        for (qsizetype at = chunk.indexOf(kStart); at >= 0; at = chunk.indexOf(kStart, at + 1))
            recording.start(kovar::LinkLine::Serial, chunkAt + at + 2);
    }
    bool recordingOn() const { return kovar::moduleState().protocolRecording; }
    // What the recording added to the file.
    QByteArray recorded() const { return fileBytes(file).mid(kCreated.size()); }

    QTemporaryDir dir;
    QString file;
    kovar::ScanBuffer buffer;
    kovar::ProtocolRecording recording;
    QByteArray sent;
    bool writing = false;
    bool warning = false;
    bool countdown = false;
    QStringList texts;
    QStringList failures;
};

TEST_F(RecordingTest, WithoutAUsableFileTheWarningCountsDownFromTenThenSendsBackspace)
{
    useFile(false);
    feed("Protokoll" + kStart + "Text");
    EXPECT_TRUE(warning);
    EXPECT_FALSE(writing);
    EXPECT_TRUE(countdown);
    EXPECT_FALSE(recordingOn());
    EXPECT_EQ(recording.protocolCountdown, 10);
    EXPECT_EQ(buffer.text(), QByteArray("Text"));
    for (int left = 9; left >= 1; --left) {
        recording.countdownTick();
        ASSERT_EQ(texts.size(), 2);
        EXPECT_EQ(texts[0], QStringLiteral("Protokoll wird in Datei geschrieben   %1").arg(left));
        EXPECT_EQ(texts[1], QStringLiteral("ACHTUNG!!!  keine Protokolldatei ausgewählt   %1").arg(left));
        texts.clear();
        EXPECT_EQ(sent, QByteArray());
    }
    recording.countdownTick();
    EXPECT_FALSE(warning);
    EXPECT_FALSE(countdown);
    EXPECT_EQ(sent, QByteArray("\b"));
    EXPECT_EQ(fileBytes(file), kCreated);
}

// Chunks that keep the buffer at 52 characters or fewer write nothing; the end code then writes all before it.
TEST_F(RecordingTest, ShortChunksWriteNothingUntilTheEndCode)
{
    feed(kStart);
    EXPECT_TRUE(recordingOn());
    EXPECT_TRUE(writing);
    EXPECT_TRUE(countdown);
    EXPECT_EQ(recording.protocolCountdown, 50);
    for (const QByteArray& chunk : {QByteArray(20, 'a'), QByteArray(20, 'b'), QByteArray(12, 'c')}) {
        feed(chunk);
        EXPECT_EQ(recorded(), QByteArray());
    }
    feed(kEnd);
    EXPECT_EQ(recorded(), QByteArray(20, 'a') + QByteArray(20, 'b') + QByteArray(12, 'c') + "\r\n\r\n");
    EXPECT_FALSE(recordingOn());
    EXPECT_FALSE(writing);
    EXPECT_FALSE(countdown);
    EXPECT_EQ(sent, QByteArray("\b"));
    EXPECT_EQ(recording.protocolCharsWritten, 0);
}

// The whole exchange cut in two at every offset, and byte by byte: start and end code are found wherever they are
// cut, and the file gets exactly the text between them, however it was flushed.
TEST_F(RecordingTest, CodesCutAnywhereRecordExactlyTheTextBetweenThem)
{
    QByteArray text;
    for (int i = 0; i < 120; ++i)
        text += char('A' + i % 26);
    text += "ERR OKK \xf6";
    const QByteArray stream = "vorher " + kStart + text + kEnd + QByteArray(40, 'z');
    auto run = [&](const QList<QByteArray>& chunks) {
        ASSERT_TRUE(kovartest::writeFileBytes(file, kCreated));
        buffer.clear();
        sent.clear();
        for (const QByteArray& c : chunks)
            feed(c);
        EXPECT_EQ(recorded(), text + "\r\n\r\n");
        EXPECT_EQ(sent, QByteArray("\b"));
        EXPECT_FALSE(recordingOn());
    };
    for (qsizetype cut = 0; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        run({stream.left(cut), stream.mid(cut)});
    }
    QList<QByteArray> bytes;
    for (char c : stream)
        bytes.append(QByteArray(1, c));
    run(bytes);
}

// The end code is looked for before the buffer is flushed: deep in a chunk it ends the recording there, and what
// follows it in the chunk is not recorded.
TEST_F(RecordingTest, EndCodeDeepInAChunkEndsTheRecordingThere)
{
    feed(kStart);
    feed(QByteArray(40, 'a') + kEnd + QByteArray(60, 'b'));
    EXPECT_EQ(recorded(), QByteArray(40, 'a') + "\r\n\r\n");
    EXPECT_FALSE(recordingOn());
    EXPECT_EQ(sent, QByteArray("\b"));
}

TEST_F(RecordingTest, MoreThan8000CharactersEndIt)
{
    struct Row {
        int chunk;
        bool ends;
    };
    for (const Row& row : {Row{8029, true}, Row{8028, false}}) {
        SCOPED_TRACE(row.chunk);
        ASSERT_TRUE(kovartest::writeFileBytes(file, kCreated));
        buffer.clear();
        sent.clear();
        feed(kStart);
        feed(QByteArray(row.chunk, 'x'));
        const int written = row.chunk - 28;
        EXPECT_EQ(recordingOn(), !row.ends);
        EXPECT_EQ(sent, row.ends ? QByteArray("\b") : QByteArray());
        EXPECT_EQ(recorded(), QByteArray(written, 'x') + (row.ends ? "\r\n\r\n" : ""));
    }
}

// The countdown ends a running recording (what waits in the buffer is not written); a late end code finds nothing to
// end, so the file is closed and Chr(8) sent once.
TEST_F(RecordingTest, CountdownEndsARecordingOnce)
{
    feed(kStart + "kurz");
    for (int i = 0; i < 49; ++i)
        recording.countdownTick();
    EXPECT_TRUE(recordingOn());
    recording.countdownTick();
    EXPECT_FALSE(recordingOn());
    EXPECT_FALSE(countdown);
    EXPECT_EQ(sent, QByteArray("\b"));
    feed(kEnd);
    EXPECT_EQ(sent, QByteArray("\b"));
    EXPECT_EQ(recorded(), QByteArray("\r\n\r\n"));
}

// A second start while one runs changes nothing.
TEST_F(RecordingTest, StartWhileRecordingChangesNothing)
{
    feed(kStart + QByteArray(60, 'a'));
    recording.countdownTick();
    recording.start(kovar::LinkLine::Serial, std::nullopt);
    EXPECT_EQ(recording.protocolCountdown, 49);
    feed(kEnd);
    EXPECT_EQ(recorded(), QByteArray(60, 'a') + "\r\n\r\n");
}

// During remote operation the scan and the display meet the same codes; each code acts once, whichever meets it first.
// A protocol's start and end in one chunk, then the controller's next screen: one recording, one end, one Chr(8). A
// start code inside a protocol's text starts nothing once that protocol has ended. A second and a third protocol in the
// same chunk are recorded one after the other: the display starts the second at once, the scan later meets its code as
// taken, and the third's code, met by the display while the second ran, is left to the scan. The end code leaves the
// buffer with the text recorded before it, so that nothing of it is read again.
TEST_F(RecordingTest, EachCodeActsOnceWhereverTheScanAndTheDisplayMeetIt)
{
    struct Row {
        const char* name;
        QList<QByteArray> chunks;
        QByteArray recorded;
        QByteArray sent;
        QByteArray left;
    };
    const QByteArray end = "\r\n\r\n";
    const Row rows[] = {
        {"start and end in one chunk", {kStart + "Kessel 1 Stoerung" + kEnd, "Bild 2"},
         "Kessel 1 Stoerung" + end, "\b", "Bild 2"},
        {"start code in the protocol's text", {kStart + "a" + kStart + "b" + kEnd, "Bild 2"},
         "a" + kStart + "b" + end, "\b", "Bild 2"},
        {"two protocols in one chunk", {kStart + "a" + kEnd + kStart + "b" + kEnd, "Bild 2"},
         "a" + end + "b" + end, "\b\b", "Bild 2"},
        {"three protocols in one chunk",
         {kStart + "a" + kEnd + kStart + "b" + kEnd + kStart + "c" + kEnd, "Bild 2", "Bild 3"},
         "a" + end + "b" + end + "c" + end, "\b\b\b", "Bild 2Bild 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(kovartest::writeFileBytes(file, kCreated));
        buffer.clear();
        sent.clear();
        for (const QByteArray& chunk : row.chunks)
            feedDisplayed(chunk);
        EXPECT_FALSE(recordingOn());
        EXPECT_FALSE(countdown);
        EXPECT_EQ(recorded(), row.recorded);
        EXPECT_EQ(sent, row.sent);
        EXPECT_EQ(buffer.text(), row.left);
    }
}

// A recording takes the text of the line whose ESC ESC "P" started it, and only that: the other line's text stays in
// that line's buffer however long it grows, its start code changes nothing of the running recording, and the Chr(8) is
// the recording line's.
TEST_F(RecordingTest, TakesTheTextOfItsOwnLineOnly)
{
    using kovar::LinkLine;
    kovar::ScanBuffer com1;
    kovar::ScanBuffer socket;
    kovar::ProtocolRecording byLine(std::array{&com1, &socket});
    byLine.hooks() = recording.hooks();
    const auto scan = [&](kovar::ScanBuffer& buffer, LinkLine line, const QByteArray& chunk) {
        buffer.append(chunk);
        byLine.scan(buffer, line);
    };

    scan(socket, LinkLine::Tcp, kStart + "Anlage Sued: Meldung 1\r\n");
    ASSERT_TRUE(recordingOn());
    EXPECT_EQ(byLine.line(), LinkLine::Tcp);
    scan(com1, LinkLine::Serial, kStart + QByteArray(100, 'c'));
    EXPECT_EQ(com1.text(), QByteArray(100, 'c')) << "left in its own buffer";
    EXPECT_EQ(byLine.line(), LinkLine::Tcp);
    EXPECT_EQ(byLine.protocolCharsWritten, 0);
    scan(socket, LinkLine::Tcp, "Anlage Sued: Meldung 2\r\n" + kEnd);

    EXPECT_FALSE(recordingOn());
    EXPECT_EQ(recorded(), QByteArray("Anlage Sued: Meldung 1\r\nAnlage Sued: Meldung 2\r\n\r\n\r\n"));
    EXPECT_EQ(sent, QByteArray("\b"));
    EXPECT_EQ(byLine.line(), LinkLine::Tcp);
}

// A file that cannot be written is told once, naming it; the controller sees the recording run and end as usual.
TEST_F(RecordingTest, FileThatCannotBeWrittenIsReportedOnce)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("weg")));
    file = dir.filePath(QStringLiteral("weg/anlage.txt"));
    ASSERT_TRUE(kovartest::writeFileBytes(file, kCreated));
    useFile(true);
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("weg"))).removeRecursively());

    feed(kStart);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(file + " | ")) << failures[0].toStdString();
    EXPECT_GT(failures[0].size(), file.size() + 3) << "the system's reason";
    feed(QByteArray(100, 'a'));
    feed(kEnd);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(sent, QByteArray("\b"));
    EXPECT_FALSE(recordingOn());
}

} // namespace
