// Inserting, deleting, searching and swapping records, and the dial prefix of the settings area.
#include "PhoneBookFixture.h"

using kovar::Variant;
using kovartest::PhoneBookTest;
using kovartest::waitUntil;

namespace {

// Note expected when insert or delete is pressed with no record selected; a single OK button and
// no icon are shown.
const QString kChooseFirst = QStringLiteral("Erst Eintrag auswählen!!");
// Prompt of every input box the search opens, the first one and each that follows a match.
const QString kSearchPrompt = QStringLiteral("Suchtext eingeben (Name oder Telefonnummer)");

// Fixture for these tests: it adds a book whose every record is marked, and a helper that selects
// a record through a click on its row as the user would.
class EditingTest : public PhoneBookTest {
protected:
    // Every record named after its index, with its first spare text marked the same way.
    void fillBook()
    {
        // Each name N<i> shows which record a slot now holds after a shift, and each spare text
        // S<i> shows whether that field moved with it or stayed at its index.
        for (int i = 0; i < kovar::kPhoneBookSize; ++i) {
            name(i, QStringLiteral("N%1").arg(i));
            record(i).Index = int16_t(i);
            record(i).SpareText[0] = Variant::fromText(QStringLiteral("S%1").arg(i));
        }
        // Written as telefon.par so that the load() that follows reads these records; call
        // fillBook before load().
        write("telefon.par", kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook()));
    }
    // Selects the record at `index` by a click on its row.
    void select(int index)
    {
        // The top row is capped at 1991 so that index minus top is a row on screen: index 5 gives
        // top 5 and row 0, index 2000 gives top 1991 and row 9. The assertion stops the test early
        // if the click selected anything else.
        const int top = std::min(index, 1991);
        book().VScroll1->setValue(top);
        book().Picture1_Click(index - top);
        ASSERT_EQ(selected(), index);
    }
    // First spare text of a record as a string. It is compared against the S<i> marks set by
    // fillBook.
    QString spareOf(int index) { return record(index).SpareText[0].toString(); }
};

} // namespace

TEST_F(EditingTest, InsertOpensAnEmptyRecordAndDropsTheLast)
{
    fillBook();
    frmtelefon& b = load();

    // Nothing selected: a note, nothing else.
    dialogs->expectMessage(kChooseFirst, platform::MsgResult::OK);
    // Command5 is insert; with no selection it only shows the note.
    b.Command5_Click();
    EXPECT_EQ(dialogs->shown().last().buttons, platform::MsgButtons::OK);
    EXPECT_EQ(dialogs->shown().last().icon, platform::MsgIcon::None);

    // Answered No: nothing moves.
    select(0);
    // The answer No must leave every record in place; row 0 is checked below.
    dialogs->expectMessage(QString(), platform::MsgResult::No);
    b.Command5_Click();
    EXPECT_EQ(nameOf(0), QStringLiteral("N0"));

    // Positions in the messages are index + 1 and are followed by two spaces. Index 2000 (position
    // 2001) is the last slot the shift reaches, so its name N2000 is named as lost.
    select(0);
    dialogs->expectMessage(QStringLiteral("Soll an Pos 1  eine freie Zeile eingefügt werden?\r\n"
                                          "Der Eintrag an Pos 2001 geht dabei verloren: N2000"),
                           platform::MsgResult::Yes);
    b.Command5_Click();
    const auto& asked = dialogs->shown().last();
    EXPECT_EQ(asked.buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(asked.icon, platform::MsgIcon::Question);
    // Button 1 is the second button of Yes/No, so a plain Enter does not insert.
    EXPECT_EQ(asked.defaultButton, 1) << "No is the default";
    // The new record 0 holds an empty String rather than an empty Variant, Index 0 and SpareDate
    // 32874.0.
    EXPECT_EQ(record(0).Name.type(), kovar::VarType::String);
    EXPECT_EQ(nameOf(0), QString());
    EXPECT_EQ(record(0).Index, 0);
    EXPECT_EQ(record(0).SpareDate, 32874.0);
    // Records 0..1999 move up by one into 1..2000, while index 2001 keeps N2001. The shift
    // therefore covers indices 0..2000 only.
    EXPECT_EQ(nameOf(1), QStringLiteral("N0"));
    EXPECT_EQ(nameOf(2000), QStringLiteral("N1999"));
    EXPECT_EQ(nameOf(2001), QStringLiteral("N2001"));
    // Spare texts are not part of the shift, so S0, S1 and S2000 stay where they were.
    for (int i : {0, 1, 2000})
        EXPECT_EQ(spareOf(i), QStringLiteral("S%1").arg(i)) << "spare texts stay at their index";
    // A finished insert clears the selection, and the visible row 1 is refreshed at once.
    EXPECT_EQ(selected(), -1);
    EXPECT_EQ(b.nam1[1]->text(), QStringLiteral("N0"));

    // At position 2001 only the last record is replaced.
    select(2000);
    dialogs->expectMessage(QStringLiteral("Soll an Pos 2001  eine freie Zeile eingefügt werden?\r\n"
                                          "Der Eintrag an Pos 2001 geht dabei verloren: N1999"),
                           platform::MsgResult::Yes);
    b.Command5_Click();
    // Inserting at the last slot only blanks that slot, and gives it Index 2000, its own index.
    EXPECT_EQ(record(2000).Index, 2000);
    EXPECT_EQ(nameOf(2000), QString());
    // Records below the insert position do not move; index 1999 still holds N1998 from the first
    // insert.
    EXPECT_EQ(nameOf(1999), QStringLiteral("N1998"));

    // An empty last record is not mentioned.
    select(5);
    dialogs->expectMessage(QStringLiteral("Soll an Pos 6  eine freie Zeile eingefügt werden?"),
                           platform::MsgResult::Yes);
    b.Command5_Click();
    // Index 5 held N4 after the first shift and moves on to 6; index 4 below stays N3.
    EXPECT_EQ(nameOf(6), QStringLiteral("N4"));
    EXPECT_EQ(nameOf(4), QStringLiteral("N3"));
}

TEST_F(EditingTest, DeleteMovesTheFollowingRecordsUp)
{
    fillBook();
    frmtelefon& b = load();
    dialogs->expectMessage(kChooseFirst, platform::MsgResult::OK);
    // Command6 is delete; with nothing selected it shows the same note as insert.
    b.Command6_Click();

    select(0);
    dialogs->expectMessage(QStringLiteral("Soll Eintrag an Pos 1  gelöscht werden?"), platform::MsgResult::Yes);
    b.Command6_Click();
    EXPECT_EQ(dialogs->shown().last().defaultButton, 1);
    // Records 1..2001 move down by one into 0..2000. Index 2001 is not cleared, so N2001 now
    // appears twice.
    EXPECT_EQ(nameOf(0), QStringLiteral("N1"));
    EXPECT_EQ(nameOf(1999), QStringLiteral("N2000"));
    EXPECT_EQ(nameOf(2000), QStringLiteral("N2001")) << "position 2001 takes record 2001's content";
    EXPECT_EQ(nameOf(2001), QStringLiteral("N2001"));
    // As with insert, the spare texts stay at their index.
    EXPECT_EQ(spareOf(0), QStringLiteral("S0"));
    EXPECT_EQ(selected(), -1);

    // Deleting the last reachable slot copies index 2001 into it again; records before it are left
    // as they are.
    select(2000);
    dialogs->expectMessage(QStringLiteral("Soll Eintrag an Pos 2001  gelöscht werden?"), platform::MsgResult::Yes);
    b.Command6_Click();
    EXPECT_EQ(nameOf(2000), QStringLiteral("N2001"));
    EXPECT_EQ(nameOf(1999), QStringLiteral("N2000"));
}

TEST_F(EditingTest, SearchShowsEachMatchOfNameOrNumber)
{
    // Matches are placed so that each step below finds the next one; record 8 matches only in
    // Remarks, which the search skips.
    name(0, QStringLiteral("Abwasser"));
    name(2, QStringLiteral("Nordhaus"));
    name(5, QStringLiteral("Kabel"));
    name(7, QStringLiteral("Nord"));
    record(8).Remarks = Variant::fromText(QStringLiteral("Labor"));
    record(9).Number = Variant::fromText(QStringLiteral("anlage.abc"));
    name(1995, QStringLiteral("Rabe"));
    write("telefon.par", kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook()));
    frmtelefon& b = load();

    struct Step {
        QString answer;  // the text given to the box that comes up
        // firstRow and redRow record the view at each step; only the final view is checked, after
        // the loop.
        int found;       // the match it leads to, -1: the search ends
        int firstRow;
        int redRow;
    };
    const Step steps[] = {
        {"ab", 0, 0, 0},     // record 0 is searched too
        {"ab", 5, 5, 0},     // any case
        {"NORD", 7, 7, 0},   // a new text goes on after the last match; Nordhaus at 2 is not searched again
        {"ab", 9, 9, 0},     // the number too, Remarks not (record 8)
        {"ab", 1995, 1991, 4},
        {"ab", -1, 1991, -1},
    };
    // All six answers are queued before the click, because the whole search, with every box it
    // opens, runs inside one Command7_Click.
    for (const Step& s : steps)
        dialogs->expectInput(kSearchPrompt, s.answer);
    b.Command7_Click();

    const auto& shown = dialogs->shown();
    // Six input boxes and no message: the sixth "ab" finds nothing after 1995 and ends the search
    // silently.
    ASSERT_EQ(shown.size(), 6);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        // The first box is titled "Suchen" and starts empty. Each later box is titled
        // "Weitersuchen" and is prefilled with the previous answer. All boxes open at the same
        // twip position.
        EXPECT_EQ(shown[i].title, i == 0 ? QStringLiteral("Suchen") : QStringLiteral("Weitersuchen"));
        EXPECT_EQ(shown[i].defaultText, i == 0 ? QString() : steps[i - 1].answer);
        EXPECT_EQ(shown[i].positionTwips, QPoint(1000, 3000));
    }
    // The last match stays shown and selected.
    EXPECT_EQ(first(), 1991);
    EXPECT_EQ(selected(), 1995);
    EXPECT_EQ(redRows(), std::vector<int>{4});
    EXPECT_EQ(b.nr[4]->text(), QStringLiteral("1996"));

}

TEST_F(EditingTest, SwapExchangesTwoRecordsAndHidesItsPanel)
{
    fillBook();
    frmtelefon& b = load();
    EXPECT_TRUE(b.Picture2->isHidden());

    // Command2 opens the swap panel Picture2 and waits for the first position.
    b.Command2->click();
    EXPECT_FALSE(b.Picture2->isHidden());
    EXPECT_EQ(b.Label11->text(), QStringLiteral("bitte 1. Tauschposition auswählen"));
    // Row 4 with top 0 is record 4, shown as position 5.
    b.Picture1_Click(4);
    EXPECT_EQ(b.Label11->text(), QStringLiteral("1. Tauschposition:"));
    EXPECT_EQ(b.Label12->text(), QStringLiteral("5"));
    EXPECT_EQ(b.Label13->text(), QStringLiteral("bitte 2. Tauschposition auswählen"));
    EXPECT_TRUE(b.Label14->text().isEmpty());
    // A cell click does not feed the swap.
    b.nam1_Click(6);
    EXPECT_TRUE(b.swapAwaitingSecond);
    b.Picture1_Click(8);

    EXPECT_EQ(b.Label11->text(), QStringLiteral("Position"));
    EXPECT_EQ(b.Label12->text(), QStringLiteral("5"));
    EXPECT_EQ(b.Label13->text(), QStringLiteral("getauscht gegen Position"));
    EXPECT_EQ(b.Label14->text(), QStringLiteral("9"));
    // Name and Index move together (record 4 now has Index 8), while spare texts stay in place.
    // Index 2002 is used as a holding slot for the swap and keeps the copied name, but not a
    // copied spare text.
    EXPECT_EQ(nameOf(4), QStringLiteral("N8"));
    EXPECT_EQ(nameOf(8), QStringLiteral("N4"));
    EXPECT_EQ(record(4).Index, 8);
    EXPECT_EQ(spareOf(4), QStringLiteral("S4"));
    EXPECT_EQ(nameOf(2002), QStringLiteral("N8")) << "the parked copy";
    EXPECT_EQ(spareOf(2002), QStringLiteral("S2002"));
    EXPECT_EQ(b.nam1[4]->text(), QStringLiteral("N8"));
    EXPECT_EQ(b.nr[4]->text(), QStringLiteral("5"));
    EXPECT_EQ(selected(), -1);
    // The panel hides on its own once Timer1 fires, and Timer1 is then off.
    ASSERT_TRUE(waitUntil([&] { return b.Picture2->isHidden(); }));
    EXPECT_FALSE(b.Timer1.enabled());

    // A new swap within the 2 s keeps its panel.
    b.Command2_Click();
    b.Picture1_Click(0);
    b.Picture1_Click(0);
    EXPECT_EQ(nameOf(0), QStringLiteral("N0")) << "a record swapped with itself stays";
    // Starting another swap turns Timer1 off, so the panel is still shown 200 ms later.
    b.Command2_Click();
    EXPECT_FALSE(b.Timer1.enabled());
    QDeadlineTimer pause(200);
    waitUntil([&] { return pause.hasExpired(); });
    EXPECT_FALSE(b.Picture2->isHidden());

    // "Abbruch" and a closed window end a pending swap; the next load's clicks only select.
    b.Command3_Click();
    EXPECT_TRUE(b.Picture2->isHidden());
    EXPECT_FALSE(b.swapAwaitingFirst);
    // A swap that is started and then ended by the OK close must not carry into the next load.
    // There, two row clicks only select a record and no swap happens.
    b.Command2_Click();
    b.cmdOK_Click();
    frmtelefon& again = load();
    EXPECT_FALSE(again.swapAwaitingFirst);
    EXPECT_TRUE(again.Picture2->isHidden());
    again.Picture1_Click(1);
    again.Picture1_Click(2);
    EXPECT_EQ(nameOf(1), QStringLiteral("N1"));
    EXPECT_EQ(selected(), 2);
}

TEST_F(EditingTest, DialPrefixTakesOnlyDialCharacters)
{
    const QString refusal = QStringLiteral("Die Voreinwahl enthält unzulässige Zeichen und wird nicht übernommen.");
    kovar::TerminalSettings& t = kovar::settings().terminal;
    // shown tells whether the form is visible during the OK close, stored is the prefix expected
    // afterwards, and refused tells whether a message must appear.
    struct Case {
        QString typed;
        bool shown;
        QString stored;
        bool refused;
    };
    // The cases run in order against the same settings. A prefix that is not taken keeps the
    // stored value from the case before. With the form shown, 'x' is refused with a message. With
    // it hidden, '-' is dropped without a word, while spaces and 'T' are taken.
    const Case cases[] = {
        {"*31#w0,p", true, "*31#w0,p", false},
        {"01019x", true, "*31#w0,p", true},
        {"0-1", false, "*31#w0,p", false},
        {"0 1 T", false, "0 1 T", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        frmtelefon& b = load();
        if (c.shown)
            b.form()->show();
        b.txtprestrtext->setText(c.typed);
        b.txtprestrcheck->setChecked(true);
        if (c.refused)
            dialogs->expectMessage(refusal, platform::MsgResult::OK);
        b.cmdOK_Click();
        EXPECT_EQ(t.dialPrefix.toString(), c.stored);
        // The prefix checkbox is copied back as 1 even when the prefix text is refused.
        EXPECT_EQ(t.usePrefix.toInt(), 1) << "the rest is copied back";
    }
    // The prefix as stored is not questioned again.
    t.dialPrefix = Variant::fromText(QStringLiteral("x1"));
    load().form()->show();
    book().cmdOK_Click();
    EXPECT_EQ(t.dialPrefix.toString(), QStringLiteral("x1"));
}
