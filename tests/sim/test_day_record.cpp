// The simulated controller's one-day chart records: the record built from its fields, the Right arrow that brings
// the configured records in remote operation, and the program's options for them.
#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/DayRecord.h"
#include "controller-sim/Recorder.h"
#include "controller-sim/SimController.h"
#include "controller-sim/Simulator.h"

#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using kovartest::waitUntil;

namespace {

TEST(SimDayRecord, FieldsFillTheirColumnsAndAValueTooWideIsRefused)
{
    sim::DayRecord r;
    r.name = "Vorlauf";
    r.unit = "kW";
    r.weekday = "Mo";
    r.day = "1";
    r.scaleMin = -10;
    r.scaleMax = 100;
    r.scaleStep = 2.5;
    // Every value starts at -999, and two are then changed so the first and last columns can be
    // told apart.
    r.values = sim::DayRecord::filled(-999);
    r.values[0] = 10;
    r.values[95] = -0.5;
    const std::optional<QByteArray> bytes = r.bytes();
    ASSERT_TRUE(bytes.has_value());
    // 719 = a 47-character head plus 96 values of 7 characters each.
    ASSERT_EQ(bytes->size(), 719);
    // The name fills 14 columns and the unit 5. The scale is written in tenths, 6 wide: -10 gives
    // -100, 100 gives 1000, and 2.5 gives 25.
    EXPECT_EQ(bytes->left(47), QByteArray("Vorlauf       kW   Mo1 032024  -100  1000    25"));
    // Values are written in hundredths, 7 wide: 10 gives 1000 and -999 gives -99900.
    EXPECT_EQ(bytes->mid(47, 14), QByteArray("   1000 -99900"));
    // The last value, -0.5, is -50 hundredths.
    EXPECT_EQ(bytes->right(7), QByteArray("    -50"));

    struct Wrong {
        const char* name;
        std::function<void(sim::DayRecord&)> change;
        const char* field;
    };
    // Each error starts with the field and its scaled form. 100000 becomes 10000000, eight digits
    // for seven columns; -10000 becomes -1000000, eight characters; a scale maximum of 100000
    // becomes 1000000, seven for six; the name has 15 letters for 14 columns.
    const Wrong wrong[] = {
        {"value", [](sim::DayRecord& x) { x.values[3] = 100000; }, "value 4 (10000000)"},
        {"negative value", [](sim::DayRecord& x) { x.values[3] = -10000; }, "value 4 (-1000000)"},
        {"scale", [](sim::DayRecord& x) { x.scaleMax = 100000; }, "scale maximum (1000000)"},
        {"name", [](sim::DayRecord& x) { x.name = "Fifteen letters"; }, "name \"Fifteen letters\""},
    };
    for (const Wrong& w : wrong) {
        SCOPED_TRACE(w.name);
        sim::DayRecord x;
        w.change(x);
        QString error;
        EXPECT_FALSE(x.bytes(&error).has_value());
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(w.field))) << error.toStdString();
    }
    // The widest values that still fit: 99999.99 becomes 9999999 and -9999.99 becomes -999999,
    // exactly seven characters each.
    sim::DayRecord widest;
    widest.values[0] = 99999.99;
    widest.values[1] = -9999.99;
    EXPECT_TRUE(widest.bytes().has_value());
}

// Once remote operation runs, each Right arrow brings every configured record, framed, the gap apart.
TEST(SimDayRecord, RightArrowInRemoteOperationBringsTheRecords)
{
    sim::SimController controller;
    sim::ControllerAnswers::Config config;
    config.dayRecords = {"eins", "zwei"};
    // 300 ms separate the records, and the pieces within one go out with no delay.
    config.dayRecordGapMs = 300;
    config.pieceGapMs = 0;
    sim::ControllerAnswers answers(controller, config);
    QByteArray received;
    QElapsedTimer sinceFirst;
    qint64 second = -1;
    // The timer starts at the piece carrying "eins", and second takes the elapsed time when "zwei"
    // arrives, so it measures the gap between the two records.
    QObject::connect(&controller, &sim::SimController::toTerminal, [&](const QByteArray& b) {
        if (b.contains("eins"))
            sinceFirst.start();
        if (b.contains("zwei"))
            second = sinceFirst.elapsed();
        received += b;
    });

    // Before remote operation the "\x0c" key brings nothing.
    controller.fromTerminal("\x0c");
    QTest::qWait(100);
    EXPECT_TRUE(received.isEmpty()) << "not before remote operation";

    controller.fromTerminal("\x01" "FERNBED\r");
    // "FERNBED" starts remote operation. The test waits for its page, with "Seite 1/2", to be
    // fully sent before clearing, so that only record bytes remain.
    ASSERT_TRUE(waitUntil([&] { return controller.output().idle() && received.contains("Seite 1/2"); }));
    received.clear();
    controller.fromTerminal("\x0c");
    ASSERT_TRUE(waitUntil([&] { return received.contains("zwei\x1b\x1bG0"); }));
    // Each record is framed by "\x1b\x1bG1" before and "\x1b\x1bG0" after.
    EXPECT_EQ(sim::Recorder::readable(received), sim::Recorder::readable("\x1b\x1bG1eins\x1b\x1bG0\x1b\x1bG1zwei\x1b\x1bG0"));
    // The gap goes through scaledMs, and 20 ms are allowed for timer slack.
    EXPECT_GE(second, sim::scaledMs(300) - 20);

    received.clear();
    // sendDayRecord sends one framed record directly, without a key.
    answers.sendDayRecord("drei");
    ASSERT_TRUE(waitUntil([&] { return received.contains("drei"); }));
    EXPECT_EQ(received, QByteArray("\x1b\x1bG1drei\x1b\x1bG0"));
}

TEST(SimDayRecord, ProgramOptions)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("tag1.rec"));
    const QString second = dir.filePath(QStringLiteral("tag2.rec"));
    for (const QString& path : {first, second}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file holds its own base name, so the order of the loaded records can be checked.
        f.write(QFileInfo(path).baseName().toLatin1());
    }
    sim::Options options;
    // The record files are given as one comma-separated list.
    ASSERT_FALSE(sim::parseOptions({QStringLiteral("kovar-sim"), QStringLiteral("--pty"), QStringLiteral("--day-record"),
                                    first + QLatin1Char(',') + second, QStringLiteral("--day-record-gap"),
                                    QStringLiteral("250")},
                                   options));
    EXPECT_EQ(options.answers.dayRecords, (QList<QByteArray>{"tag1", "tag2"}));
    EXPECT_EQ(options.answers.dayRecordGapMs, 250);

    // A file that is missing: the program names it and ends with 2.
    const QString program = QStringLiteral(KOVAR_BIN_DIR) + QStringLiteral("/kovar-sim");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    const QString missing = dir.filePath(QStringLiteral("fehlt.rec"));
    QProcess sim;
    sim.start(program, {QStringLiteral("--pty"), QStringLiteral("--day-record"), first + QLatin1Char(',') + missing});
    ASSERT_TRUE(sim.waitForFinished(30000));
    // One missing file in the list is enough to stop the program with code 2, and its error output
    // names that path.
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(QString::fromLocal8Bit(sim.readAllStandardError()).contains(missing));
}

} // namespace
