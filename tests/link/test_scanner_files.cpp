// What the scanner writes into the plant's protocol file and the collection's run log, and what it tells a running
// visualisation, through the link's own hooks.
#include "LinkFixture.h"

#include "shared/EntryProtocol.h"
#include "shared/PhoneBookHooks.h"
#include "shared/Settings.h"

#include <QDir>

#include <memory>

using namespace kovartest;

namespace {

class ScannerFilesTest : public LinkTest {
protected:
    ScannerFilesTest()
    {
        platform::Clock::freeze(QDateTime(QDate(2024, 12, 11), QTime(9, 30, 5)));
        qputenv("KOVAR_DRIVES", QFile::encodeName(dir.filePath(QStringLiteral("drives"))));
    }
    ~ScannerFilesTest() override
    {
        qunsetenv("KOVAR_DRIVES");
        kovar::settings() = {};
    }

    // A file under the drive folder for the stored drive path s:\<name>.
    QString drivePath(const QString& name) const { return dir.filePath(QStringLiteral("drives/s/") + name); }
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readFile(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Selects the protocol file as the phone book does: valid when it exists and holds at least 4 bytes.
    void selectProtocolFile(const QString& stored)
    {
        kovar::ModuleState& ms = kovar::moduleState();
        ms.protocolFilePath = stored;
        ms.protocolFileValid = kovar::EntryProtocol::isUsable(stored);
    }
};

TEST_F(ScannerFilesTest, ConnectAppendsItsEntryToAValidProtocolFile)
{
    struct Row {
        QByteArray before;
        bool valid;
    };
    const QByteArray created = "neu angelegt am:  11.12.2024\r\n";
    for (const Row& row : {Row{created, true}, Row{"neu", false}, Row{"neu ", true}}) {
        writeFile(drivePath(QStringLiteral("Anlagen/Kessel.txt")), row.before);
        selectProtocolFile(QStringLiteral("S:\\ANLAGEN\\kessel.txt"));
        EXPECT_EQ(kovar::moduleState().protocolFileValid, row.valid) << row.before.size() << " bytes";

        link.scanner.txtvergl(kovar::LinkLine::Serial).clear();
        receive({"\r\nCONNECT 9600\r\n"});

        EXPECT_EQ(readFile(drivePath(QStringLiteral("Anlagen/Kessel.txt"))),
                  row.valid ? row.before + "\r\n11.12.2024 09:30:05  CONNECT " : row.before)
            << row.before.size() << " bytes";
    }
}

// Entries go to the file's end as it is at each write, also beyond 32767 bytes; one entry follows the other.
TEST_F(ScannerFilesTest, EntriesFollowEachOtherAtTheEndOfALongFile)
{
    const QString file = drivePath(QStringLiteral("lang.txt"));
    const QByteArray before(40000, 'p');
    writeFile(file, before);
    selectProtocolFile(QStringLiteral("s:\\lang.txt"));

    receive({"*FERNBED\r\n"});
    // Something else appends meanwhile (a recording); the next entry comes behind it.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write("aufgezeichnet");
    }
    receive({"CONNECT"});

    EXPECT_EQ(readFile(file),
              before + "\r\n11.12.2024 09:30:05  *FERNBED " + "aufgezeichnet" + "\r\n11.12.2024 09:30:05  CONNECT ");
}

// With remote operation off, a remote-display header stays in the buffer: it writes its entry once, however many
// chunks follow it, and a new header after the buffer was cleared writes one again.
TEST_F(ScannerFilesTest, OneHeaderWritesOneEntry)
{
    const QString file = drivePath(QStringLiteral("kessel.txt"));
    writeFile(file, "neu ");
    selectProtocolFile(QStringLiteral("s:\\kessel.txt"));
    const QByteArray header = QByteArray(kovar::ControllerScanner::HeaderEnde) + "Heizzentrale Nord" + QByteArray(23, ' ');
    const QList<QByteArray> ordinary = {"\r\n", "Vorlauf 55\r\n", "Ruecklauf 40\r\n", "Pumpe ein\r\n", "\r\n"};
    const QByteArray entry = "\r\n11.12.2024 09:30:05  *FERNBED ";

    receive({"\x1a" + header});
    receive(ordinary);
    EXPECT_EQ(readFile(file), "neu " + entry);
    EXPECT_EQ(link.scanner.txtvergl(kovar::LinkLine::Serial).text().left(41),
              "\x1a" + QByteArray(kovar::ControllerScanner::HeaderEnde))
        << "the header stays in the buffer";

    // The end of a connection clears the buffer; the next header is a new one.
    receive({" - OFFLINE - ", "\x1a" + header});
    receive(ordinary);
    EXPECT_EQ(readFile(file), "neu " + entry + entry);
}

TEST_F(ScannerFilesTest, ConnectDuringCollectionWritesTheRunLogOnlyWhileItIsOn)
{
    const QString log = drivePath(QStringLiteral("Viertelstundendaten/log/log241211_0930.txt"));
    writeFile(log, "\r\nManueller Start 241211_0930\r\n");
    kovar::settings().network.autoCollectLogPath =
        kovar::Variant::fromText(QStringLiteral("s:\\Viertelstundendaten\\log\\log241211_0930.txt"));
    kovar::ModuleState& ms = kovar::moduleState();

    ms.autoCollectAwaitingConnect = true;
    ms.autoCollectLogOn = false;
    receive({"CONNECT"});
    EXPECT_FALSE(ms.autoCollectAwaitingConnect);
    EXPECT_EQ(readFile(log), QByteArray("\r\nManueller Start 241211_0930\r\n"));

    ms.autoCollectAwaitingConnect = true;
    ms.autoCollectLogOn = true;
    receive({"CONNE", "CT 9600\r\n"});
    EXPECT_EQ(readFile(log), QByteArray("\r\nManueller Start 241211_0930\r\n\r\n\r\n09:30:05 CONNECT  \r\n"));

    // Outside a collection no line goes there.
    receive({"CONNECT"});
    EXPECT_EQ(readFile(log), QByteArray("\r\nManueller Start 241211_0930\r\n\r\n\r\n09:30:05 CONNECT  \r\n"));
}

// The end of remote operation puts "BEENDEN" into the visualisation's item only while the feed is on.
TEST_F(ScannerFilesTest, EndOfRemoteTellsARunningVisualisationToQuit)
{
    for (bool feedOn : {true, false}) {
        // The count lives as long as the hook that counts into it, which the next pass's clearing still calls.
        auto assignments = std::make_shared<int>(0);
        link.txttovis.changed = [assignments](const QByteArray&) { ++*assignments; };
        link.txttovis.setText({});
        *assignments = 0;
        link.fields.lines.startRemote(kovar::LinkLine::Serial);
        link.fields.visLinkActive = feedOn;

        receive({" - OFF", "LINE - "});

        EXPECT_FALSE(link.fields.visLinkActive);
        EXPECT_EQ(link.txttovis.text(), feedOn ? QByteArray("BEENDEN") : QByteArray()) << "feed " << feedOn;
        EXPECT_EQ(*assignments, feedOn ? 1 : 0);
        EXPECT_FALSE(link.fields.remoteActive());
        EXPECT_FALSE(link.fields.lines.on(kovar::LinkLine::Serial).outputOn());
        link.fields.lines.on(kovar::LinkLine::Serial).outputBackOn();
        link.fields.lines.on(kovar::LinkLine::Serial).armDone(kovar::LineConnection::Armed::RemoteEnd);
    }
}

// The caller name for the identification prompt is the phone book's field, or the setting while no phone book says.
TEST_F(ScannerFilesTest, IdentificationPromptAnswersTheCallerName)
{
    QByteArray sent;
    link.scanner.hooks().send = [&](kovar::LinkLine, const QByteArray& t) { sent += t; };
    kovar::settings().terminal.callerName = kovar::Variant::fromText(QStringLiteral("Leitstelle Süd"));
    receive({QByteArray(34, '.') + "Wer?"});
    EXPECT_EQ(sent, QByteArray("Leitstelle S\xfc" "d"));

    sent.clear();
    kovar::phoneBookHooks().txtanrufer = [] { return QByteArray("Bereitschaft"); };
    receive({"  " + QByteArray(32, '.')});
    kovar::phoneBookHooks() = {};
    EXPECT_EQ(sent, QByteArray("Bereitschaft"));
}

} // namespace
