// One owner of the line at a time, with the real main window on the simulator's line: a download by hand while the
// real visualisation program runs gets the line to itself, and the visualisation asks again afterwards.
#include "archive/DownloadPanel.h"
#include "archive/UnloadWindow.h"
#include "support/ArchiveFiles.h"
#include "support/StartedVisualisationFixture.h"

#include "archive/OpenArchive.h"
#include "archive/frmgrafick.h"
#include "link/VisualisationBridge.h"
#include "shared/PhoneBook.h"

#include "platform/Clock.h"
#include "platform/SerialPort.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

using kovar::Variant;
using kovartest::waitUntil;

namespace {

const QDate kToday(2014, 3, 15);

// Entry 1 with a new 30-channel archive, selected as the phone book leaves it.
QString selectEntryWithArchive(const QString& file, const char* name)
{
    kovartest::writeNewArchive(file, 30, 2014, kToday, {});
    kovar::PhoneBookRecord& r = kovar::phoneBook()[1];
    r.Name = Variant::fromBytes(name);
    r.QuarterHourFile = Variant::fromText(file);
    kovar::ModuleState& ms = kovar::moduleState();
    ms.selectedEntryIndex = 1;
    ms.projectName = ms.archiveProjectName = QString::fromLatin1(name);
    return file;
}

// Counts the end marks in the blocks the terminal hands over to the visualisation while it lives (one chunk may end a
// block and begin the next, or end two).
class HandedOverEnds {
public:
    explicit HandedOverEnds(kovar::VisualisationItem& item) : item_(item), forward_(item.changed)
    {
        item_.changed = [this](const QByteArray& text) {
            ends_ += int(text.count("VISEND"));
            if (forward_)
                forward_(text);
        };
    }
    ~HandedOverEnds() { item_.changed = forward_; }
    HandedOverEnds(const HandedOverEnds&) = delete;
    HandedOverEnds& operator=(const HandedOverEnds&) = delete;

    int count() const { return ends_; }

private:
    kovar::VisualisationItem& item_;
    std::function<void(const QByteArray&)> forward_;
    int ends_ = 0;
};

class DownloadBesideVisualisationTest : public kovartest::StartedVisualisationTest {
protected:
    void SetUp() override
    {
        StartedVisualisationTest::SetUp();
        platform::Clock::freeze(QDateTime(kToday, QTime(6, 15, 2)));
        startSimulator({QStringLiteral("--pty"), QStringLiteral("--no-modem"), QStringLiteral("--vis"),
                        QStringLiteral("A"), QStringLiteral("--download-channels"), QStringLiteral("3")});
        kovar::resetPhoneBook();
        kovar::phoneBookFileState().phoneBookReadWhole = true;
    }
    void TearDown() override
    {
        grafictest::unloadWithoutSaving();
        StartedVisualisationTest::TearDown();
        kovar::resetPhoneBook();
        platform::Clock::reset();
    }
};

// The visualisation of site A runs in remote operation when the user downloads by hand: from the download's Ctrl-A to
// its Chr(8) the controller gets the download's exchange alone (the command line is "DUE3", not "vDUE3"), every record
// is stored, and the visualisation's own watchdog asks again once the download is over.
TEST_F(DownloadBesideVisualisationTest, TheDownloadGetsTheLineAloneAndTheVisualisationAsksAgainAfterIt)
{
    frmTerminal& w = start();
    ASSERT_TRUE(waitUntil([&] { return !w.Timer26.enabled(); }));
    ASSERT_TRUE(w.MSComm1.portOpen());
    // Every request the terminal writes, and every block end it hands over.
    int requests = 0;
    HandedOverEnds handedOver(w.link.txttovis);
    QObject probes;
    QObject::connect(&w.MSComm1, &platform::SerialPort::sent, &probes, [&requests](const QByteArray& piece) {
        if (piece == "v")
            ++requests;
    });
    w.tbrButton(QStringLiteral("bildumschalt"))->trigger();
    ASSERT_TRUE(w.link.fields.remoteActive());
    kovar::moduleState().visualisationPath = QStringLiteral("c:\\Programme\\Kovar\\halvoriavis.exe");
    w.tbrButton(QStringLiteral("visualstart"))->trigger();
    programs.pid = w.visualisation.visualisationPid;
    ASSERT_GT(programs.pid, 0) << "the visualisation did not start";
    ASSERT_TRUE(waitUntil([&] { return handedOver.count() >= 2; }, 30000));

    const QString file = selectEntryWithArchive(home.filePath(QStringLiteral("nord.dat")), "Anlage Nord");
    QPointer<frmgrafick> g = &frmgrafick::load();
    g->show();
    ASSERT_TRUE(waitUntil([&] { return !g || !g->openingRunning(); }));
    ASSERT_TRUE(g);
    frmgrafick::press(g->opendathol);
    grafictest::setDownloadRange(*g, 1, QDate(2014, 3, 5), QDate(2014, 3, 5));
    // Right after a block was handed over, with every request answered and handed over whole: no block is on its way
    // that would come inside the download. (On a busy machine the visualisation's watchdog asks again while a block is
    // still coming, and two blocks may be under way.) The visualisation asks for the next block once it has shown
    // this one, a second later: inside the download, whose hold keeps the request back, or after it on a slow machine.
    const int shown = handedOver.count();
    ASSERT_TRUE(waitUntil([&] { return handedOver.count() > shown && handedOver.count() == requests; }, 30000))
        << requests << " requests, " << handedOver.count() << " blocks handed over";
    const sim::Recorder& sent = *simulator->ptyRecorder();
    const qsizetype before = sent.size();
    g->download->click();

    ASSERT_TRUE(waitUntil([&] { return g->labstatus->text() == QStringLiteral("Übertragung fertig!"); }, 60000))
        << g->labstatus->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return simulator->ptyDownload()->finished(); }));
    const QByteArray download = sent.bytes().mid(before);
    const qsizetype ctrlA = download.indexOf('\x01');
    const qsizetype end = download.indexOf('\x08', ctrlA);
    ASSERT_GE(ctrlA, 0);
    ASSERT_GT(end, ctrlA);
    EXPECT_TRUE(download.mid(ctrlA).startsWith("\x01" "DUE3\r")) << sim::Recorder::readable(download).toStdString();
    EXPECT_FALSE(download.mid(ctrlA, end - ctrlA).contains('v')) << sim::Recorder::readable(download).toStdString();
    EXPECT_TRUE(simulator->ptyController()->commandLines().contains("DUE3"));
    EXPECT_EQ(simulator->ptyDownload()->answersEr(), 0);
    for (int q : {1, 48, 96})
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(g->archive.value(0, 3, 5, q, k), float(sim::DownloadPlant::value(QDate(2014, 3, 5), q, k)))
                << "quarter " << q << " channel " << k;

    // Its watchdog asks again, and the "v" goes out now.
    const qsizetype ended = before + end + 1;
    EXPECT_TRUE(waitUntil([&] { return sent.indexOf("v", ended) >= 0; }, 30000)) << "no v after the download";
}

} // namespace
