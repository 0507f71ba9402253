// The phone book's list: rows, colours, clicks, keys, editing in place, the fourth column and the caller warning.
#include "PhoneBookFixture.h"

#include "support/WindowWatch.h"

#include <QSignalSpy>
#include <QTest>

using kovar::Variant;
using kovartest::PhoneBookTest;
using kovartest::waitUntil;
namespace pb = phonebookbytes;

namespace {

// Background colours the tests compare cells against: white for plain cells, yellow for some
// numbers, red for the selected row's selector and cyan for a clicked cell.
const QColor kWhite(255, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kCyan(0, 255, 255);

// Key codes handed to Picture1_KeyDown; the values are the Windows virtual-key codes for the arrow
// and page keys and for the letter A.
enum Key { Up = 38, PageUp = 33, Down = 40, PageDown = 34, LetterA = 65 };

// The text is the expected one, whole; a short word on what differs where it is not.
::testing::AssertionResult whole(const QString& text, const QString& expected)
{
    // Comparing 40000-character texts through EXPECT_EQ would print both in full; on a mismatch
    // this reports only the two lengths and the last 12 characters of each.
    if (text == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text.size() << " characters, expected " << expected.size() << " ending in \""
                                         << expected.right(12).toStdString() << "\", got one ending in \""
                                         << text.right(12).toStdString() << "\"";
}

// What a double click delivers to a widget: the first press and release, then the double click of the second press.
void doubleClick(QWidget* w)
{
    // mouseClick gives the first press and release, and mouseDClick the second press as a double
    // click, so a handler sees a click before the double click as it would from a real mouse.
    QTest::mouseClick(w, Qt::LeftButton);
    QTest::mouseDClick(w, Qt::LeftButton);
}

} // namespace

// Rows 0 to 9 show records first to first+9; red holds the screen rows whose selector is red.
// Example, PageDown in the lower half: first 100, selected 105 (row 5) moves the selection to 110
// and the first row to 105, so row 5 stays red. Keys stop the selection at 1999 and the first row
// at 1990, while the scroll bar reaches 1991.
TEST_F(PhoneBookTest, KeysMoveTheSelectionAndScrollTheList)
{
    struct Case {
        const char* name;
        int first;
        int selected;
        int key;
        int firstAfter;
        int selectedAfter;
        std::vector<int> red;
    };
    const Case cases[] = {
        {"Up without selection scrolls up one row", 5, -1, Up, 4, -1, {}},
        {"Up without selection at the top", 0, -1, Up, 0, -1, {}},
        {"Down without selection selects record 0", 100, -1, Down, 100, 0, {}},
        {"PageUp without selection", 7, -1, PageUp, 2, 0, {}},
        {"PageUp without selection near the top", 3, -1, PageUp, 0, 0, {0}},
        {"PageDown without selection selects record 4", 0, -1, PageDown, 0, 4, {4}},
        {"Up from the first row", 100, 100, Up, 99, 99, {0}},
        {"Up inside the rows", 100, 104, Up, 100, 103, {3}},
        {"Down from the last row", 100, 109, Down, 101, 110, {9}},
        {"Down to the last reachable by key", 1990, 1998, Down, 1990, 1999, {9}},
        {"Down beyond it", 1990, 1999, Down, 1990, 1999, {9}},
        {"PageDown in the lower half", 100, 105, PageDown, 105, 110, {5}},
        {"PageDown in the upper half", 100, 104, PageDown, 100, 109, {9}},
        {"PageDown from the scroll bar's last row", 1991, 1998, PageDown, 1990, 1999, {9}},
        {"PageUp", 100, 103, PageUp, 95, 98, {3}},
        {"another key changes nothing", 100, 103, LetterA, 100, 103, {3}},
        {"a selection outside the rows is not marked", 100, 50, LetterA, 100, 50, {}},
    };
    frmtelefon& b = load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.VScroll1->setValue(c.first);
        // Colours are reset and the selection is set straight in the module state, so each case
        // starts only from its own table values and no red mark is left from the case before.
        b.ResetRowColours();
        kovar::moduleState().selectedEntryIndex = c.selected;
        b.Picture1_KeyDown(0, c.key, 0);
        EXPECT_EQ(first(), c.firstAfter);
        EXPECT_EQ(b.VScroll1->value(), c.firstAfter);
        EXPECT_EQ(selected(), c.selectedAfter);
        EXPECT_EQ(redRows(), c.red);
    }

    // A real key press on a row selector takes the same way.
    b.VScroll1->setValue(0);
    // Clicking row 2 selects record 2 at first row 0; a real Key_Down on that row's selector then
    // has to reach the same key handling and move to record 3.
    b.Picture1_Click(2);
    QTest::keyClick(b.Picture1[2], Qt::Key_Down);
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(redRows(), std::vector<int>{3});
}

// The nr column shows the record index plus one, so at first row 1991 the rows read 1992 to 2001
// and record 2000, "Letzte", is on row 9.
TEST_F(PhoneBookTest, RowsShowTheirRecordsWithPositionsAndColours)
{
    const char* numbers[] = {"192.168.0.1", "anlage.example", "10.0.0.1:23", "0231 12,34", ""};
    for (int i = 0; i < 5; ++i)
        record(1991 + i).Number = Variant::fromBytes(numbers[i]);
    name(2000, QStringLiteral("Letzte"));
    write("telefon.par", kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook()));
    frmtelefon& b = load();

    b.VScroll1->setValue(1991);
    for (int i = 0; i < frmtelefon::kRows; ++i) {
        EXPECT_EQ(b.nr[i]->text(), QString::number(1992 + i));
        EXPECT_EQ(frmtelefon::backColor(b.nr[i]), frmtelefon::tooltipColour());
        EXPECT_EQ(frmtelefon::backColor(b.nam1[i]), kWhite);
        EXPECT_EQ(frmtelefon::backColor(b.txtversch[i]), kWhite);
    }
    EXPECT_EQ(b.nam1[9]->text(), QStringLiteral("Letzte"));
    // The dotted address, the host name and the address with a port are expected yellow; the
    // number with a space and comma and the empty number are expected white.
    const QColor expected[] = {kYellow, kYellow, kYellow, kWhite, kWhite};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frmtelefon::backColor(b.num1[i]), expected[i]) << numbers[i];
    EXPECT_EQ(b.num1[0]->text(), QStringLiteral("192.168.0.1"));

    // Click, cell click and double click colours; a scroll clears the selection.
    b.Picture1_Click(2);
    EXPECT_EQ(redRows(), std::vector<int>{2});
    EXPECT_EQ(frmtelefon::backColor(b.nr[2]), kRed);
    EXPECT_EQ(selected(), 1993);
    // A cell click on row 4 turns that cell cyan and drops the red selector marks, yet still
    // selects record 1995, which is 1991 plus 4.
    b.num1_Click(4);
    EXPECT_TRUE(redRows().empty());
    EXPECT_EQ(frmtelefon::backColor(b.num1[4]), kCyan);
    EXPECT_EQ(frmtelefon::backColor(b.nam1[4]), kWhite);
    EXPECT_EQ(selected(), 1995);
    // The double click dials; a dial leaves the phone book open only while the collection works.
    kovar::moduleState().autoCollectBusy = true;
    b.Picture1_DblClick(5);
    EXPECT_EQ(frmtelefon::backColor(b.nam1[5]), frmtelefon::scrollBarColour());
    EXPECT_EQ(frmtelefon::backColor(b.num1[5]), frmtelefon::scrollBarColour());
    // Scrolling drops the selection and stores the new first row in the settings'
    // firstVisibleEntry.
    b.VScroll1->setValue(1000);
    EXPECT_EQ(selected(), -1);
    EXPECT_EQ(kovar::settings().terminal.firstVisibleEntry.toInt(), 1000);
    b.txtanrufer_Click();
    EXPECT_EQ(selected(), -1);
}

// At first row 100 the cells of row 3 belong to record 103; every keystroke must already be in
// that record, and nothing is written to the file.
TEST_F(PhoneBookTest, TypingStoresIntoTheShownRecordAtEachKeystroke)
{
    frmtelefon& b = load();
    b.VScroll1->setValue(100);
    b.form()->show();
    b.nam1[3]->setFocus();
    const QString typed = QStringLiteral("Süd");
    for (int n = 1; n <= typed.size(); ++n) {
        const QChar c = typed[n - 1];
        // The key code comes from the upper-case letter and the text carries the character itself,
        // so ü arrives as typed text.
        QTest::sendKeyEvent(QTest::Click, b.nam1[3], Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        EXPECT_EQ(nameOf(103), typed.left(n));
    }
    // The name is stored one byte per character, ü as 0xFC; the d is written as \x64 because
    // "\xfcd" would be read as a single hex escape.
    EXPECT_EQ(record(103).Name.rawBytes(), QByteArray("S\xfc\x64"));
    QTest::keyClicks(b.num1[3], QStringLiteral("0815"));
    EXPECT_EQ(record(103).Number.toString(), QStringLiteral("0815"));
    QTest::keyClicks(b.txtversch[3], QStringLiteral("Keller"));
    EXPECT_EQ(record(103).Remarks.toString(), QStringLiteral("Keller"));
    EXPECT_TRUE(record(100).Name.isEmpty());
    EXPECT_EQ(bytesOf("telefon.par"), QByteArray()) << "memory only until a saving close";
}

// Texts longer than a field keeps unless told otherwise, stored in a record's fields and in the settings the window
// shows: each cell shows its text whole, in every column mode; typing at its end stores the whole text with the new
// character, and a saving close writes every text whole.
TEST_F(PhoneBookTest, StoredTextsOfAnyLengthShowAndStayWhole)
{
    // Each text is 40000 fill characters followed by a distinctive end, which is the part whole
    // prints when a comparison fails.
    auto text = [](char fill, const char* end) { return QString(40000, QLatin1Char(fill)) + QString::fromUtf8(end); };
    const QString name = text('n', " Nord");
    const QString number = text('h', ".example");
    const QString remarks = text('r', " Bemerkung €");
    const QString protocol = text('p', "\\anlage.txt");
    const QString visualisation = text('v', "\\halvoriavis.exe");
    const QString quarterHours = text('q', "\\anlage.dat");
    const QString caller = text('c', " Fa. Wendrik");
    kovar::PhoneBookRecord& r = record(0);
    r.Name = Variant::fromText(name);
    r.Number = Variant::fromText(number);
    r.Remarks = Variant::fromText(remarks);
    r.ProtocolFile = Variant::fromText(protocol);
    r.VisualisationFile = Variant::fromText(visualisation);
    r.QuarterHourFile = Variant::fromText(quarterHours);
    write("telefon.par", kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook()));
    // Resetting the book after writing the file makes load read the long texts back from the file
    // rather than keep them from memory.
    kovar::resetPhoneBook();
    kovar::settings().terminal.callerName = Variant::fromText(caller);

    frmtelefon& b = load();
    ASSERT_TRUE(kovartest::showActive(*b.form()));
    EXPECT_TRUE(whole(b.nam1[0]->text(), name));
    EXPECT_TRUE(whole(b.num1[0]->text(), number));
    EXPECT_TRUE(whole(b.txtanrufer->text(), caller));
    const QString fourth[] = {remarks, protocol, visualisation, quarterHours};
    // Mode 1 comes last so the fourth column ends on the remarks; fourth[mode - 1] picks the field
    // that each mode shows.
    for (int mode : {2, 3, 4, 1}) {
        b.HScroll1->setValue(mode);
        EXPECT_TRUE(whole(b.txtversch[0]->text(), fourth[mode - 1])) << "column mode " << mode;
    }
    b.nam1[0]->setFocus(Qt::MouseFocusReason);
    // end(false) puts the cursor after the last character without selecting, so the typed s is
    // appended and does not replace the text.
    b.nam1[0]->end(false);
    QTest::keyClick(b.nam1[0], Qt::Key_S, Qt::NoModifier);
    EXPECT_TRUE(whole(record(0).Name.toString(), name + QLatin1Char('s')));

    b.Command11_Click();
    const auto stored = recordsIn(bytesOf("telefon.par"));
    const kovar::PhoneBookRecord& s = (*stored)[0];
    EXPECT_TRUE(whole(s.Name.toString(), name + QLatin1Char('s')));
    EXPECT_TRUE(whole(s.Number.toString(), number));
    EXPECT_TRUE(whole(s.Remarks.toString(), remarks));
    EXPECT_TRUE(whole(s.ProtocolFile.toString(), protocol));
    EXPECT_TRUE(whole(s.VisualisationFile.toString(), visualisation));
    EXPECT_TRUE(whole(s.QuarterHourFile.toString(), quarterHours));
    EXPECT_TRUE(whole(kovar::settings().terminal.callerName.toString(), caller));
}

// Column switches, scrolling and key moves refill the cells from the records; the test checks that
// no refill writes back, so the Long number keeps its type, the empty fields stay empty and the
// saved file equals the one loaded.
TEST_F(PhoneBookTest, RefillsStoreNothingBack)
{
    // Empty names, a Long number, empty file fields: shown in every column and row position, then saved.
    const pb::RichFile rich = pb::richFile();
    write("telefon.par", rich.records);
    frmtelefon& b = load();
    for (int mode : {2, 3, 4, 1})
        b.HScroll1->setValue(mode);
    b.VScroll1->setValue(1991);
    b.VScroll1->setValue(0);
    b.Picture1_Click(0);
    for (int key : {Down, Down, PageDown, Up, PageUp})
        b.Picture1_KeyDown(0, key, 0);
    EXPECT_EQ(record(0).Number.type(), kovar::VarType::Long);
    EXPECT_TRUE(record(0).ProtocolFile.isEmpty());
    EXPECT_TRUE(record(1).Name.isEmpty());
    b.Command11_Click();
    EXPECT_EQ(bytesOf("telefon.par"), rich.records);
}

TEST_F(PhoneBookTest, FourthColumnSwitchesItsFieldLabelsAndFileButtons)
{
    record(4).Remarks = Variant::fromText(QStringLiteral("Bemerkung"));
    record(4).ProtocolFile = Variant::fromText(QStringLiteral("c:\\prot\\a.txt"));
    record(4).VisualisationFile = Variant::fromText(QStringLiteral("c:\\vis\\a.exe"));
    record(4).QuarterHourFile = Variant::fromText(QStringLiteral("c:\\daten\\a.dat"));
    write("telefon.par", kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook()));
    frmtelefon& b = load();
    // At load the header has a trailing space; after switching back to mode 1 it is expected
    // without it.
    EXPECT_EQ(b.Label5->text(), QStringLiteral("   Bemerkungen "));
    EXPECT_EQ(b.Label9->text(), QStringLiteral("Protokolldatei --->"));

    struct Case {
        int mode;
        QString shown;
        QString header;
        QString left;
        QString right;
    };
    const Case cases[] = {
        {2, "c:\\prot\\a.txt", "   Protokolldatei", "<--- Bemerkungen", "Visualisierungsdatei --->"},
        {3, "c:\\vis\\a.exe", "   Visualisierungsdatei", "<--- Protokolldatei", "1/4h-Datendatei --->"},
        {4, "c:\\daten\\a.dat", "   Speicherort 1/4h-Datendatei", "<--- Visualisierungsdatei", ""},
        {1, "Bemerkung", "   Bemerkungen", "", "Protokolldatei --->"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        b.HScroll1->setValue(c.mode);
        // columnMode follows the horizontal scroll bar's value, 1 for remarks to 4 for the
        // quarter-hour file.
        EXPECT_EQ(b.columnMode, c.mode);
        EXPECT_EQ(b.txtversch[4]->text(), c.shown);
        EXPECT_EQ(b.Label5->text(), c.header);
        EXPECT_EQ(b.Label8->text(), c.left);
        EXPECT_EQ(b.Label9->text(), c.right);
    }

    // "..." appears on the clicked cell in modes 2 to 4 only and stays until mode 1.
    b.txtversch_Click(4);
    EXPECT_TRUE(b.Comausw[4]->isHidden());
    b.HScroll1->setValue(4);
    b.txtversch_Click(4);
    EXPECT_FALSE(b.Comausw[4]->isHidden());
    EXPECT_EQ(frmtelefon::backColor(b.txtversch[4]), kCyan);
    b.HScroll1->setValue(3);
    EXPECT_FALSE(b.Comausw[4]->isHidden());
    b.HScroll1->setValue(1);
    EXPECT_TRUE(b.Comausw[4]->isHidden());

    // Typing in mode 3 stores into the visualisation path.
    b.HScroll1->setValue(3);
    // setText alone stores into the field of the current mode, here the visualisation path, and
    // leaves the remarks untouched.
    b.txtversch[4]->setText(QStringLiteral("c:\\vis\\b.exe"));
    EXPECT_EQ(record(4).VisualisationFile.toString(), QStringLiteral("c:\\vis\\b.exe"));
    EXPECT_EQ(record(4).Remarks.toString(), QStringLiteral("Bemerkung"));
}

// A QSignalSpy on Command1's clicked signal counts dials, so a double click is taken to dial when
// it clicks Command1.
TEST_F(PhoneBookTest, DoubleClickDialsUnlessASwapWaits)
{
    for (int i = 0; i < 10; ++i)
        name(i, QStringLiteral("Anlage %1").arg(i + 1));
    write("telefon.par", kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook()));
    frmtelefon& b = load();
    b.form()->show();
    QSignalSpy dials(b.Command1, &QPushButton::clicked);
    // A dial leaves the phone book open only while the collection works.
    kovar::moduleState().autoCollectBusy = true;

    // Waiting for the first position: the first press takes it, the double click the second; nothing is dialled.
    b.Command2_Click();
    // The first press takes row 4 as the first position and the double click takes the same row as
    // the second, so record 4 is swapped with itself: its name stays, both labels show the
    // one-based 5, and nothing is dialled.
    doubleClick(b.Picture1[4]);
    EXPECT_EQ(dials.count(), 0);
    EXPECT_EQ(b.Label11->text(), QStringLiteral("Position"));
    EXPECT_EQ(b.Label12->text(), QStringLiteral("5"));
    EXPECT_EQ(b.Label14->text(), QStringLiteral("5"));
    EXPECT_EQ(nameOf(4), QStringLiteral("Anlage 5"));
    EXPECT_FALSE(b.swapAwaitingFirst || b.swapAwaitingSecond);

    // Waiting for the second position: the first press completes the swap, the double click dials.
    b.Command2_Click();
    // Row 1 becomes the first position; the press of the double click on row 3 completes the swap
    // of records 1 and 3, and only its double-click part dials.
    b.Picture1_Click(1);
    doubleClick(b.Picture1[3]);
    EXPECT_EQ(nameOf(1), QStringLiteral("Anlage 4"));
    EXPECT_EQ(nameOf(3), QStringLiteral("Anlage 2"));
    EXPECT_EQ(dials.count(), 1);
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(frmtelefon::backColor(b.nam1[3]), frmtelefon::scrollBarColour());

    // No swap: a double click is one click and one dial.
    doubleClick(b.Picture1[6]);
    EXPECT_EQ(dials.count(), 2);
    EXPECT_EQ(selected(), 6);
}

// At load the warning shows for a stored name equal to Benutzer in any letter case, but not for
// Benutzername; while typing, any text holding benu in any letter case shows it, and Ben does not.
TEST_F(PhoneBookTest, CallerNameWarningShowsForBenuAndBlinks)
{
    struct Case {
        const char* stored;
        bool shownAtLoad;
    };
    for (const Case c : {Case{"Benutzer", true}, Case{"BENUTZER", true}, Case{"Benutzername", false},
                         Case{"Fa. Wendrik", false}}) {
        SCOPED_TRACE(c.stored);
        kovar::settings().terminal.callerName = Variant::fromBytes(c.stored);
        EXPECT_EQ(load().Picture3->isHidden(), !c.shownAtLoad);
        // Cancel closes the book, so the next case loads it afresh with its own stored caller
        // name.
        book().cmdCancel_Click();
    }

    frmtelefon& b = load();
    struct Typed {
        const char* text;
        bool shown;
    };
    for (const Typed t : {Typed{"Fa. Benutzername", true}, Typed{"xbENUx", true}, Typed{"Ben", false},
                          Typed{"Fa. Wendrik", false}}) {
        b.txtanrufer->setText(QString::fromLatin1(t.text));
        EXPECT_EQ(b.Picture3->isHidden(), !t.shown) << t.text;
    }

    // White and red take turns every tick, shown or not.
    QList<QColor> colours;
    // Each Timer3 tick records the warning's colour; at least four samples are needed, and every
    // two in a row must differ and each be white or red.
    QObject::connect(&b.Timer3, &platform::FormTimer::tick, &b, [&] { colours.append(frmtelefon::backColor(b.Picture3)); });
    ASSERT_TRUE(waitUntil([&] { return colours.size() >= 4; }));
    for (qsizetype i = 1; i < colours.size(); ++i) {
        EXPECT_NE(colours[i], colours[i - 1]);
        EXPECT_TRUE(colours[i] == kWhite || colours[i] == kRed);
    }
}
