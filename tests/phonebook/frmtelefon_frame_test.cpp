// The phone book with the main window: loads that other parts cause, the phone-book menu, and the program's end.
#include "support/LinkedFrameFixture.h"

#include "phonebook/frmtelefon.h"

#include "shared/PhoneBook.h"
#include "shared/PhoneBookHooks.h"

#include "shared/PhoneBookBytes.h"
#include "support/FileChecks.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

using kovar::Variant;
using kovartest::waitUntil;
namespace pb = phonebookbytes;

namespace {

// Fixture for the phone book in the linked main window; kovar::resetPhoneBook runs after the base
// set-up and again after the base tear-down, so every test starts and ends with no phone-book
// state left in memory.
class PhoneBookFrameTest : public kovartest::LinkedFrameTest {
protected:
    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        kovar::resetPhoneBook();
    }
    void TearDown() override
    {
        LinkedFrameTest::TearDown();
        kovar::resetPhoneBook();
    }

    // The book file is telefon.par in the test's home directory; bookBytes reads it back so a test
    // can compare whole files byte by byte.
    QString bookPath() const { return home.filePath(QStringLiteral("telefon.par")); }
    QByteArray bookBytes() const { return kovartest::fileBytes(bookPath()); }
    // ASSERT_TRUE inside a void helper only leaves this helper on failure, so a failed write is
    // reported but the calling test goes on.
    void writeBook(const QByteArray& bytes) const { ASSERT_TRUE(kovartest::writeFileBytes(bookPath(), bytes)); }

    // Runs `whileShown` once the phone book shows, then `trigger` returns when the phone book was closed.
    void whileShown(const std::function<void()>& trigger, const std::function<void(frmtelefon&)>& action)
    {
        bool ran = false;
        // The zero-delay timer is queued on the main window and so fires only once an event loop
        // runs; trigger starts that loop when it opens the modal phone book, which is why the
        // checks can see a shown, modal form and why capturing locals by reference holds until
        // trigger returns.
        QTimer::singleShot(0, window.get(), [&] {
            frmtelefon& book = frmtelefon::instance();
            EXPECT_TRUE(book.isLoaded());
            EXPECT_TRUE(book.form()->isVisible());
            EXPECT_TRUE(book.form()->isModal());
            EXPECT_EQ(book.form()->windowTitle(), QStringLiteral("Telefonbuch"));
            ran = true;
            action(book);
        });
        trigger();
        // ran proves the callback fired inside trigger, and the unloaded book proves the action
        // really closed it instead of leaving it hidden.
        EXPECT_TRUE(ran);
        EXPECT_FALSE(frmtelefon::instance().isLoaded());
    }
};

} // namespace

// Each case reaches the book from another part of the program and expects it loaded but hidden,
// the missing file made empty, the modem initialisation started and the close timers armed.
TEST_F(PhoneBookFrameTest, OtherPartsLoadTheBookUnseen)
{
    struct Case {
        const char* name;
        std::function<void(frmTerminal&)> access;
    };
    const Case cases[] = {
        {"telnet check box", [](frmTerminal&) { EXPECT_FALSE(kovar::phoneBookHooks().telnetChecked()); }},
        {"HangUpPhone", [](frmTerminal& w) { w.tbrButton(QStringLiteral("HangUpPhone"))->trigger(); }},
        {"caller name",
         [](frmTerminal&) { EXPECT_EQ(kovar::phoneBookHooks().txtanrufer(), QByteArray("Benutzer")); }},
        {"modem initialisation", [](frmTerminal&) { EXPECT_EQ(kovar::phoneBookHooks().txtmodinit(), QByteArray("e1")); }},
        {"resume of the collection", [](frmTerminal&) { kovar::phoneBookHooks().weiterholen(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file before every case means each load finds none and has to make it, which
        // is what the empty-bytes check below relies on.
        QFile::remove(bookPath());
        ASSERT_TRUE(startWithPortOpen());
        frmTerminal& w = *window;
        // exists() short-circuits the test, so instance() is consulted only when a book already
        // exists.
        ASSERT_FALSE(frmtelefon::exists() && frmtelefon::instance().isLoaded());
        ASSERT_FALSE(w.Timer6.enabled());

        c.access(w);

        frmtelefon& book = frmtelefon::instance();
        EXPECT_TRUE(book.isLoaded());
        EXPECT_FALSE(book.form()->isVisible());
        EXPECT_EQ(bookBytes(), QByteArray()) << "the file was read (and made)";
        EXPECT_TRUE(book.modemInitStarted) << "the modem initialisation starts";
        if (QByteArray(c.name) == "resume of the collection") {
            // The resume waited for the modem's answer meanwhile, and the run goes on without the automatic close.
            EXPECT_FALSE(book.Timer99.enabled());
            EXPECT_TRUE(book.Timer2.enabled());
            // Stopping Timer2 keeps the resumed run from going on while the remaining checks and
            // the window reset run.
            book.Timer2.setEnabled(false);
        } else {
            EXPECT_TRUE(w.Timer6.enabled());
            EXPECT_TRUE(book.Timer99.enabled());
        }
        EXPECT_EQ(w.panelText(QStringLiteral("projekt")), kovar::moduleState().projectName);
        // Resetting the window ends the case, so startWithPortOpen builds a fresh main window for
        // the next one.
        window.reset();
    }
}

// Settings at version 21 and a book with legacy collection marks: the saving close is expected to
// write the caller name, raise the version to 22 and store the book as richFile(0).records; a
// second pass at 22 must leave the rewritten file as given.
TEST_F(PhoneBookFrameTest, MenuShowsTheBookModallyThenSavesTheSettings)
{
    // An older settings file and a phone book with legacy collection marks: the first load migrates both.
    prepareFirstStartSettings();
    kovar::settings().terminal.settingsVersion2 = Variant::fromInteger(21);
    storeSettings();
    writeBook(pb::richFile().records);
    ASSERT_TRUE(startWithPortOpen());

    whileShown([&] { window->tbrButton(QStringLiteral("DialPhoneNumber"))->trigger(); },
               [](frmtelefon& book) {
                   book.txtanrufer->setText(QStringLiteral("Fa. Modal"));
                   // Command11 is the saving close; it ends the modal loop, so trigger returns and
                   // the stored settings can be read.
                   book.Command11->click();
               });
    const kovar::Settings stored = readStoredSettings();
    EXPECT_EQ(stored.terminal.callerName.toString(), QStringLiteral("Fa. Modal"));
    EXPECT_EQ(stored.terminal.settingsVersion2.toInt(), 22);
    EXPECT_EQ(bookBytes(), pb::richFile(0).records);

    // The menu item takes the same way; at 22 nothing changes any more.
    writeBook(pb::richFile().records);
    whileShown([&] { window->mnutelefonbuch->trigger(); },
               [](frmtelefon& book) {
                   book.txtmodinit->setText(QStringLiteral("&f"));
                   book.Command11->click();
               });
    EXPECT_EQ(readStoredSettings().terminal.modemInit.toString(), QStringLiteral("&f"));
    EXPECT_EQ(bookBytes(), pb::richFile().records);
}

// Closing the main window while the modal book is open must save the edited name as the close box
// does and end the program exactly once, with 0.
TEST_F(PhoneBookFrameTest, ProgramEndClosesAShownBookAsItsCloseBoxDoes)
{
    ASSERT_TRUE(startWithPortOpen());
    whileShown([&] { window->mnutelefonbuch->trigger(); },
               [this](frmtelefon& book) {
                   book.nam1[0]->setText(QStringLiteral("Am Ende"));
                   window->close();
               });
    EXPECT_EQ(endCalls, std::vector<int>{0});
    // decodePhoneBook fills both the legacy and the current arrays from the saved bytes; only the
    // current array's first record is checked.
    auto legacy = std::make_unique<kovar::LegacyPhoneBookArray>();
    auto records = std::make_unique<kovar::PhoneBookArray>();
    ASSERT_TRUE(kovar::decodePhoneBook(bookBytes(), *legacy, *records));
    EXPECT_EQ((*records)[0].Name.toString(), QStringLiteral("Am Ende"));
    // A first run: the built-in entry's number came along.
    EXPECT_FALSE((*records)[0].Number.isEmpty());
}

// With the book loaded but never shown, ending the program must neither save nor close it: the
// file keeps its empty content, the unsaved name and caller edits are lost, and the stored caller
// name stays "Benutzer".
TEST_F(PhoneBookFrameTest, ProgramEndLeavesABookLoadedOnlyHidden)
{
    ASSERT_TRUE(startWithPortOpen());
    kovar::phoneBookHooks().weiterholen();
    frmtelefon& book = frmtelefon::instance();
    // The resumed run itself (it would end at once and close the book) is not looked at here.
    book.Timer2.setEnabled(false);
    ASSERT_TRUE(book.isLoaded());
    book.nam1[0]->setText(QStringLiteral("Nicht gespeichert"));
    book.txtanrufer->setText(QStringLiteral("Fa. Versteckt"));
    // The inode is kept to show the file was not replaced by a rewrite, which equal contents alone
    // would not prove.
    const ino_t inode = kovartest::inodeOf(bookPath());

    window->close();
    EXPECT_EQ(endCalls, std::vector<int>{0});
    EXPECT_EQ(bookBytes(), QByteArray());
    EXPECT_EQ(kovartest::inodeOf(bookPath()), inode);
    EXPECT_TRUE(book.isLoaded()) << "not closed";
    EXPECT_EQ(readStoredSettings().terminal.callerName.toString(), QStringLiteral("Benutzer"));
}
