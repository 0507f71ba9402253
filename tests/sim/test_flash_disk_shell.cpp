// The simulated controller's flash disk and display job: "dir h0." lists the files, "rm h0.x" removes one, "sync"
// in either case is counted, and "UNLOAD X" / "DEFINE.X--copy … > device; schedule X" set the display job.
#include "controller-sim/FlashDiskShell.h"
#include "controller-sim/SimController.h"

#include "FeedController.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

// Holds a controller with a flash disk shell attached to it; `out` collects everything the
// controller sends toward the terminal.
struct Shell {
    sim::SimController controller;
    sim::FlashDiskShell disk{controller};
    QByteArray out;

    Shell()
    {
        // With echo off, `out` holds only the shell's answer, so the expected strings below carry
        // no echoed command line.
        controller.setEcho(false);
        QObject::connect(&controller, &sim::Stage::toTerminal, [this](const QByteArray& b) { out += b; });
    }
    // Each command is framed as Ctrl-A, the text and a carriage return, and is fed either in one
    // piece or one byte at a time.
    void command(const QByteArray& line, bool byteByByte) { kovartest::feed(controller, "\x01" + line + '\r', byteByByte); }
    QByteArray answer(const QByteArray& line, bool byteByByte)
    {
        out.clear();
        command(line, byteByByte);
        // The wait's result is ignored: after at most 2000 ms the answer is whatever has arrived
        // by then.
        kovartest::waitUntil([&] { return controller.output().idle() && !out.isEmpty(); }, 2000);
        return out;
    }
};

} // namespace

TEST(SimFlashDisk, ListsRemovesAndSynchronises)
{
    for (bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte);
        Shell s;
        EXPECT_EQ(s.answer("dir h0.", byteByByte),
                  "h0.BATRAM1     32768\r\nh0.BATRAM2     32768\r\nh0.DATEN       96000\r\n3 Datei(en)\r\n");
        // The removal is checked on the disk itself; a second removal of the same name is answered
        // with "nicht gefunden".
        s.command("rm h0.DATEN", byteByByte);
        EXPECT_EQ(s.disk.fileNames(), (QList<QByteArray>{"BATRAM1", "BATRAM2"}));
        EXPECT_EQ(s.answer("rm h0.DATEN", byteByByte), "rm: h0.DATEN nicht gefunden\r\n");
        EXPECT_EQ(s.answer("dir h0.", byteByByte), "h0.BATRAM1     32768\r\nh0.BATRAM2     32768\r\n2 Datei(en)\r\n");
        // Both spellings of sync are counted, and `listings` counts the two "dir h0." commands
        // above.
        s.command("sync h0.", byteByByte);
        s.command("SYNC h0.", byteByByte);
        EXPECT_EQ(s.disk.syncs(), 2);
        EXPECT_EQ(s.disk.listings(), 2);
    }
}

TEST(SimFlashDisk, DefineAndUnloadSetTheDisplayJob)
{
    Shell s;
    // A copy job under the name X becomes the display job, split into the source before ">", the
    // device before ";" and the schedule before the trailing name.
    s.command("DEFINE.X--copy ed.lcdxx1 > AT.; ALL 60 SEC DURING 60 MIN X", false);
    ASSERT_TRUE(s.disk.displayJob().has_value());
    EXPECT_EQ(s.disk.displayJob()->source, "ed.lcdxx1");
    EXPECT_EQ(s.disk.displayJob()->device, "AT.");
    EXPECT_EQ(s.disk.displayJob()->schedule, "ALL 60 SEC DURING 60 MIN");
    s.command("UNLOAD X", false);
    EXPECT_FALSE(s.disk.displayJob().has_value());
    s.command("DEFINE.X--copy ed.lcdxx1 > LCD.; ALL 60 SEC DURING 60 MIN X", false);
    EXPECT_EQ(s.disk.displayJob()->device, "LCD.");
    // A definition of X that is not a copy clears the display job and is recorded only as another
    // job.
    s.command("DEFINE.X--TERMINATE SERTAST; ALL 60 SEC X", false);
    EXPECT_FALSE(s.disk.displayJob().has_value());
    EXPECT_TRUE(s.disk.otherJob());
}
