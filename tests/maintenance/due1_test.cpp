// The conversion of a DUE1 listing into a BATRAM image: the converter on the listing's bytes, and the menu with its
// file dialog, the output beside the input, the terminal's lines and the messages.
#include "PanelFixture.h"

#include "maintenance/BatramMenus.h"
#include "maintenance/Due1Converter.h"

#include "support/FileChecks.h"

#include <QAction>
#include <QDir>

#include <unistd.h>

#include <gtest/gtest.h>

using kovar::maintenance::Due1Converter;
using namespace kovartest;

namespace {

// One listing together with everything the converter must report for it. The unconvertible record
// index and the odd line end's byte position both use the numbering the cases below rely on.
struct ConversionCase {
    const char* name;
    QByteArray listing;
    QByteArray words;
    QList<int16_t> values;
    int unconvertible;
    int firstUnconvertible;
    int oddLineEnds;
    qint64 firstOddLineEnd;
};

// A heading line followed by the marker line -31111. Each record after the marker is an 8-byte
// line: six characters and CR LF.
const QByteArray kHead = "DUE1 Anlage 7\r\n   -31111\r\n";

// In every case, a record that cannot be read takes the previous value, or 0 when no previous
// value exists. Limits shows that values become big-endian 16-bit words, for example -32768 as 80
// 00 and 1234 as 04 D2.
const ConversionCase kConversions[] = {
    {"MarkerThenTwoRecords", "-31111\r\n     1\r\n    -1\r\n", QByteArray("\x00\x01\xFF\xFF", 4), {1, -1}, 0, 0, 0, -1},
    {"Limits", kHead + "-32768\r\n 32767\r\n     0\r\n  1234\r\n", QByteArray("\x80\x00\x7F\xFF\x00\x00\x04\xD2", 8),
     {-32768, 32767, 0, 1234}, 0, 0, 0, -1},
    {"BlanksAroundTheNumber", kHead + " 12   \r\n0012  \r\n", QByteArray("\x00\x0C\x00\x0C", 4), {12, 12}, 0, 0, 0, -1},
    {"LettersFirst", kHead + "  abc \r\n     7\r\n", QByteArray("\x00\x00\x00\x07", 4), {0, 7}, 1, 1, 0, -1},
    {"TooLargeFirst", kHead + " 40000\r\n     7\r\n", QByteArray("\x00\x00\x00\x07", 4), {0, 7}, 1, 1, 0, -1},
    {"LaterFieldsRepeatThePreviousValue",
     kHead + "     5\r\n 40000\r\n  x1  \r\n      \r\n     -\r\n    -2\r\n",
     QByteArray("\x00\x05\x00\x05\x00\x05\x00\x05\x00\x05\xFF\xFE", 12), {5, 5, 5, 5, 5, -2}, 4, 2, 0, -1},
    {"MarkerMidLineAndLaterMarkerIsAValue", "Kopf xyz-31111\r\n-31111\r\n    -2\r\n",
     QByteArray("\x86\x79\xFF\xFE", 4), {-31111, -2}, 0, 0, 0, -1},
    {"NoMarker", "     1\r\n     2\r\n", QByteArray(), {}, 0, 0, 0, -1},
    {"ShorterThanARecord", "-31111\r\n", QByteArray(), {}, 0, 0, 0, -1},
    {"EmptyFile", QByteArray(), QByteArray(), {}, 0, 0, 0, -1},
    {"AShortRestIsIgnored", "-31111\r\n     3\r\n     4", QByteArray("\x00\x03", 2), {3}, 0, 0, 0, -1},
    // LF alone: the pairs and the 8-byte records no longer fall on the lines.
    {"LineFeedsOnly", "-31111\n     1\n     2\n     3\n", QByteArray("\x00\x00\x00\x00", 4), {0, 0}, 2, 1, 3, 6},
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, GivesTheWordsValuesAndFindings)
{
    const ConversionCase& c = GetParam();
    const Due1Converter::Result r = Due1Converter::convert(c.listing);
    EXPECT_EQ(r.words.toHex(' '), c.words.toHex(' '));
    EXPECT_EQ(r.values, c.values);
    EXPECT_EQ(r.unconvertible, c.unconvertible);
    EXPECT_EQ(r.firstUnconvertible, c.firstUnconvertible);
    EXPECT_EQ(r.oddLineEnds, c.oddLineEnds);
    EXPECT_EQ(r.firstOddLineEnd, c.firstOddLineEnd);
}

INSTANTIATE_TEST_SUITE_P(Listings, Conversion, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Due1ConverterTexts, EchoAndWarnings)
{
    // This listing's marker line ends with LF at byte 6, and its records do not fall on the lines.
    // Both warning lines therefore appear, with counts taken from the result.
    const Due1Converter::Result r = Due1Converter::convert("-31111\n     1\n     2\n    -3\r\n");
    // The echo is each value followed by CR LF. It is the text the menu puts into the terminal.
    EXPECT_EQ(Due1Converter::echo(Due1Converter::convert("-31111\r\n     1\r\n    -1\r\n")),
              QStringLiteral("1\r\n-1\r\n"));
    EXPECT_EQ(Due1Converter::warnings(r),
              QStringLiteral("%1 Werte nicht umwandelbar, der vorige Wert wurde geschrieben (erster: Datensatz 1)\n"
                             "%2 Zeilenenden nicht CR LF (erstes bei Byte 6), die Liste ist vielleicht falsch gelesen")
                  .arg(r.unconvertible)
                  .arg(r.oddLineEnds));
    // A clean listing yields no warning text.
    EXPECT_EQ(Due1Converter::warnings(Due1Converter::convert("-31111\r\n     1\r\n")), QString());
}

class Due1MenuTest : public PanelTest {
protected:
    // The transmit key is disabled before each menu test, so the test can tell whether the menu
    // enables it.
    frmTerminal& startMain()
    {
        frmTerminal& w = startSerial();
        w.tbrButton(QStringLiteral("TransmitTextFile"))->setEnabled(false);
        return w;
    }
    bool transmitKeyEnabled() const { return window->tbrButton(QStringLiteral("TransmitTextFile"))->isEnabled(); }

    const QString kTitle = QStringLiteral("DUE1 Datei auswählen");
};

// The conversion dialog opens where the previous file choice pointed. The output is written next
// to the input, with "b" appended to its name.
TEST_F(Due1MenuTest, ConvertsBesideTheInputIntoTheFolderOfThePreviousDialog)
{
    frmTerminal& w = startMain();
    // Another file choice of the program gave its folder; the conversion keeps it.
    kovar::settings().terminal.lastTransferPaths[0] = kovar::Variant::fromText(home.filePath(QStringLiteral("x.bin")));
    dialogs->expectFile(QStringLiteral("Datei Checksumme"), QString());
    w.mnuCHKSUM_Click();

    const QString input = file(QStringLiteral("anlage.txt"), kHead + "     1\r\n    -1\r\n");
    const QString output = input + QLatin1Char('b');
    // 100 bytes, longer than the new output, so the check below shows that the earlier file is
    // replaced and not just overwritten at the front.
    ASSERT_TRUE(writeFileBytes(output, QByteArray(100, 'z'))) << "a longer earlier output";
    const QString missing = home.filePath(QStringLiteral("fehlt.txt"));
    w.tbrButton(QStringLiteral("TransmitTextFile"))->setEnabled(false);
    // A missing file is reported and the dialog shows again. The second choice is the real input.
    dialogs->expectFile(kTitle, missing);
    dialogs->expectMessage(missing + QStringLiteral(" nicht gefunden!"), platform::MsgResult::OK);
    dialogs->expectFile(kTitle, input);
    // Selects the "|" at index 6. The echo must replace exactly that character.
    w.link.txtterm.setText(QStringLiteral("vorher|nachher"));
    w.link.txtterm.setSelStart(6);
    w.link.txtterm.setSelLength(1);
    w.mnubatram_Click();
    EXPECT_EQ(dialogs->pending(), 0);

    const platform::FileDialogRequest& request = fileDialogs->fileRequests.last();
    EXPECT_EQ(request.filter, QStringLiteral("Alle Dateien (*.*)|*.*"));
    EXPECT_EQ(request.fileName, QString()) << "the name is cleared for every showing";
    EXPECT_EQ(request.initDir, home.filePath(QStringLiteral("x.bin"))) << "the previous dialog's folder";
    EXPECT_EQ(fileBytes(output), QByteArray("\x00\x01\xFF\xFF", 4)) << "exactly the new words";
    // The values go in at the insertion point, replacing the selection.
    EXPECT_EQ(w.link.txtterm.text(), QStringLiteral("vorher1\r\n-1\r\nnachher"));
    // After a conversion succeeds, the transmit key stays disabled. Only a cancelled dialog
    // enables it.
    EXPECT_FALSE(transmitKeyEnabled());
    // No file besides the input and its "b" output may appear.
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("anlage*")}, QDir::Files),
              (QStringList{QStringLiteral("anlage.txt"), QStringLiteral("anlage.txtb")}));
}

TEST_F(Due1MenuTest, CancelEnablesTheTransmitKeyAndWritesNothing)
{
    frmTerminal& w = startMain();
    dialogs->expectFile(kTitle, QString());
    w.mnubatram_Click();
    EXPECT_TRUE(transmitKeyEnabled());
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("*.txtb")}, QDir::Files), QStringList());
}

TEST_F(Due1MenuTest, AListingThatConvertsBadlyIsWrittenAndTheUserIsTold)
{
    frmTerminal& w = startMain();
    const QString input = file(QStringLiteral("lf.txt"), "-31111\n     1\n  abc \n     3\n");
    dialogs->expectFile(kTitle, input);
    dialogs->expectMessage(QString(), platform::MsgResult::OK);
    w.mnubatram_Click();
    const platform::ScriptedDialogs::Shown& told = dialogs->shown().last();
    EXPECT_EQ(told.icon, platform::MsgIcon::Exclamation);
    EXPECT_TRUE(told.text.contains(QStringLiteral("Werte nicht umwandelbar, der vorige Wert wurde geschrieben")));
    EXPECT_TRUE(told.text.contains(QStringLiteral("Zeilenenden nicht CR LF (erstes bei Byte 6)")));
    // Two 8-byte records give two 2-byte words, so the output holds 4 bytes.
    EXPECT_EQ(fileBytes(input + QLatin1Char('b')).size(), 4) << "two records of 8 bytes";
}

TEST_F(Due1MenuTest, AnUnwritableFolderWritesNothingAndKeepsAnEarlierOutput)
{
    frmTerminal& w = startMain();
    QDir(home.path()).mkdir(QStringLiteral("nur-lesen"));
    const QString folder = home.filePath(QStringLiteral("nur-lesen"));
    const QString input = folder + QStringLiteral("/liste.txt");
    ASSERT_TRUE(writeFileBytes(input, "-31111\r\n     9\r\n"));
    ASSERT_TRUE(writeFileBytes(input + QLatin1Char('b'), "alt"));
    // The folder loses its write permission, so the output cannot be created there. The earlier
    // "alt" file must survive.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        // Only inside this scope does the process run without its permission override.
        const WithoutPermissionOverride asAnOrdinaryUser;
        // If writing into the folder still succeeds, the check has no meaning. The folder's write
        // right is restored and the test is skipped.
        if (QFile probe(folder + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            GTEST_SKIP() << "this process writes into a read-only folder (root without a way to drop that right)";
        }
        dialogs->expectFile(kTitle, input);
        dialogs->expectMessage(QString(), platform::MsgResult::OK);
        w.mnubatram_Click();
    }
    // Write permission on the folder is given back once the menu has run.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const platform::ScriptedDialogs::Shown& told = dialogs->shown().last();
    EXPECT_EQ(told.icon, platform::MsgIcon::Exclamation);
    EXPECT_TRUE(told.text.endsWith(input + QStringLiteral("b wurde nicht geschrieben."))) << told.text.toStdString();
    EXPECT_EQ(fileBytes(input + QLatin1Char('b')), "alt");
    EXPECT_EQ(w.link.txtterm.text(), QString()) << "no values shown";
}

} // namespace

namespace {

TEST_F(Due1MenuTest, AnOutputThatCannotBeWrittenIsReportedAndNothingIsShown)
{
    frmTerminal& w = startMain();
    const QString input = file(QStringLiteral("liste.txt"), "-31111\r\n     9\r\n");
    // A folder holds the output's name.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("liste.txtb")));
    dialogs->expectFile(kTitle, input);
    dialogs->expectMessage(QString(), platform::MsgResult::OK);
    w.mnubatram_Click();
    const platform::ScriptedDialogs::Shown& told = dialogs->shown().last();
    EXPECT_EQ(told.icon, platform::MsgIcon::Exclamation);
    EXPECT_TRUE(told.text.endsWith(input + QStringLiteral("b wurde nicht geschrieben."))) << told.text.toStdString();
    // The failed write must leave the directory in place.
    EXPECT_TRUE(QFileInfo(input + QLatin1Char('b')).isDir());
    EXPECT_EQ(w.link.txtterm.text(), QString()) << "no values shown";
}

} // namespace
