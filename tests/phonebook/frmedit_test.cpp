// The protocol-file editor: loading, the change mark, saving, the close question, failures and printing.
#include "phonebook/frmedit.h"

#include "shared/ConnectionPlant.h"
#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"

#include "support/FileChecks.h"
#include "support/PrintedPdfs.h"
#include "support/ScriptedDialogsFixture.h"
#include "support/Warnings.h"

#include "platform/Clock.h"
#include "platform/System.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>
#include <optional>

using namespace kovartest;

namespace {

const QString kQuestion = QStringLiteral("Datei wurde verändert, soll sie gespeichert werden?");

class EditorTest : public ScriptedDialogsTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        kovar::moduleState() = {};
        platform::setScreenSize(QSize(1280, 1024));
        platform::Clock::freeze(QDateTime(QDate(2024, 12, 11), QTime(9, 5, 7)));
        file = dir.filePath(QStringLiteral("anlage.txt"));
    }
    void TearDown() override
    {
        editor.reset();
        platform::Clock::reset();
        platform::setScreenSize({});
        kovar::moduleState() = {};
        ScriptedDialogsTest::TearDown();
    }

    // The protocol file holds `bytes` and is selected as the phone book selects it.
    void protocol(const QByteArray& bytes)
    {
        ASSERT_TRUE(writeFileBytes(file, bytes));
        kovar::ModuleState& ms = kovar::moduleState();
        ms.protocolFilePath = file;
        ms.protocolFileValid = kovar::EntryProtocol::isUsable(file);
    }

    // The editor loaded and shown (not modally, so that the test can work it).
    frmedit& open()
    {
        editor = std::make_unique<frmedit>();
        editor->Form_Load();
        if (!editor->closedByLoad())
            editor->show();
        return *editor;
    }

    void type(const QString& text) { QTest::keyClicks(editor->Richtxtedit, text); }
    bool closed() const { return !editor->isVisible(); }

    QTemporaryDir dir;
    QString file;
    std::unique_ptr<frmedit> editor;
};

TEST_F(EditorTest, CaptionMarksChangesUntilTheyAreSaved)
{
    protocol("neu angelegt am:  11.12.2024\r\n\r\n11.12.2024 09:00:00  CONNECT ");
    frmedit& e = open();
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Editor ") + file);
    EXPECT_FALSE(e.textModified);
    EXPECT_EQ(e.pos(), QPoint((1280 - e.width()) / 4, (1024 - e.height()) / 4));
    EXPECT_EQ(e.Richtxtedit->font().pointSizeF(), 8.25);
    EXPECT_TRUE(e.Richtxtedit->font().fixedPitch());

    type(QStringLiteral("!"));
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Editor ") + file + u'*');
    EXPECT_TRUE(e.textModified);

    e.Command2->click();
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Editor ") + file);
    EXPECT_FALSE(e.textModified);
    EXPECT_FALSE(closed()) << "saving keeps the window open";
    EXPECT_EQ(fileBytes(file), QByteArray("neu angelegt am:  11.12.2024\r\n\r\n11.12.2024 09:00:00  CONNECT !"))
        << "typed at the end, where the load put the insertion point";

    // Nothing changed since: closing asks nothing.
    e.Command1->click();
    EXPECT_TRUE(closed());
}

TEST_F(EditorTest, TabLeavesTheTextForTheButtonsAndTypesNothing)
{
    protocol("Zeile\r\n");
    frmedit& e = open();
    e.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    e.Richtxtedit->setFocus();
    QTest::keyClick(e.Richtxtedit, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), e.Richtxtedit);
    EXPECT_TRUE(qobject_cast<QPushButton*>(QApplication::focusWidget())) << "on to the buttons";
    EXPECT_FALSE(e.textModified);
    EXPECT_FALSE(e.Richtxtedit->toPlainText().contains(u'\t'));
}

// "Schließen", the close box and Esc ask the same question; Yes saves and closes, No closes, Cancel keeps everything.
TEST_F(EditorTest, EveryWayOfClosingAsksAboutUnsavedChanges)
{
    enum class Way { Button, CloseBox, Escape };
    struct Case {
        Way way;
        platform::MsgResult answer;
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        {Way::Button, platform::MsgResult::Cancel, false, false},
        {Way::Button, platform::MsgResult::No, true, false},
        {Way::Button, platform::MsgResult::Yes, true, true},
        {Way::CloseBox, platform::MsgResult::Cancel, false, false},
        {Way::CloseBox, platform::MsgResult::No, true, false},
        {Way::CloseBox, platform::MsgResult::Yes, true, true},
        {Way::Escape, platform::MsgResult::Cancel, false, false},
        {Way::Escape, platform::MsgResult::Yes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.way) * 10 + int(c.answer));
        protocol("Zeile 1\r\n");
        frmedit& e = open();
        type(QStringLiteral("neu"));
        dialogs->expectMessage(kQuestion, c.answer);
        switch (c.way) {
        case Way::Button: e.Command1->click(); break;
        case Way::CloseBox: e.close(); break;
        case Way::Escape: QTest::keyClick(&e, Qt::Key_Escape); break;
        }
        const auto& asked = dialogs->shown().last();
        EXPECT_EQ(asked.title, file);
        EXPECT_EQ(asked.buttons, platform::MsgButtons::YesNoCancel);
        EXPECT_EQ(asked.defaultButton, 0);
        EXPECT_EQ(closed(), c.closes);
        EXPECT_EQ(fileBytes(file), c.saved ? QByteArray("Zeile 1\r\nneu") : QByteArray("Zeile 1\r\n"));
        if (!c.closes) {
            EXPECT_EQ(e.Richtxtedit->toPlainText(), QStringLiteral("Zeile 1\nneu"));
            EXPECT_TRUE(e.windowTitle().endsWith(u'*'));
        }
    }
}

// At a stop of the program nobody is asked: the editor closes, the protocol file stays as it was last saved, and the
// unsaved text goes into a file of its own beside it, named on standard error. The text an earlier stop kept there is
// not replaced; an editor without changes keeps nothing. Where the text cannot be written (a full disk), standard error
// says so, and the editor closes all the same.
TEST_F(EditorTest, AtAStopTheUnsavedTextIsKeptBesideTheFileUnasked)
{
    struct Case {
        const char* label;
        bool typed;
        bool diskFull;
        QString keptIn; // empty: nothing kept
    };
    const Case cases[] = {
        {"typed", true, false, QStringLiteral(".ungespeichert-2")},
        {"typed again", true, false, QStringLiteral(".ungespeichert-3")},
        {"nothing typed", false, false, QString()},
        {"typed, disk full", true, true, QString()},
    };
    protocol("Zeile 1\r\n");
    ASSERT_TRUE(writeFileBytes(file + QStringLiteral(".ungespeichert"), "früher gesichert"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Warnings warnings;
        frmedit& e = open();
        if (c.typed)
            type(QStringLiteral("neu"));
        std::optional<FileSizeLimit> limit;
        if (c.diskFull)
            limit.emplace(0);
        {
            const platform::StopUnderway stop;
            e.close();
        }
        limit.reset();
        EXPECT_TRUE(closed());
        EXPECT_TRUE(dialogs->shown().isEmpty()) << dialogs->shownTexts().join(u'|').toStdString();
        EXPECT_EQ(fileBytes(file), QByteArray("Zeile 1\r\n"));
        EXPECT_EQ(fileBytes(file + QStringLiteral(".ungespeichert")), QByteArray("früher gesichert"));
        if (!c.keptIn.isEmpty()) {
            EXPECT_EQ(fileBytes(file + c.keptIn), QByteArray("Zeile 1\r\nneu"));
            EXPECT_EQ(warnings.lines(QStringLiteral("Editor")),
                      QStringList(QStringLiteral("Der ungespeicherte Text des Editors steht in: ") + file + c.keptIn));
        } else if (c.typed) {
            const QStringList told = warnings.lines(QStringLiteral("Editor"));
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].startsWith(
                QStringLiteral("Der ungespeicherte Text des Editors zu %1 konnte nicht gesichert werden (").arg(file)))
                << told[0].toStdString();
        } else {
            EXPECT_EQ(warnings.lines(QStringLiteral("Editor")), QStringList());
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4)
        << QDir(dir.path()).entryList().join(u' ').toStdString();
}

TEST_F(EditorTest, WithoutAUsableFileTheEditorOnlySaysSoAndTheCallerGoesOn)
{
    protocol("abc");
    ASSERT_FALSE(kovar::moduleState().protocolFileValid);
    dialogs->expectMessage(QStringLiteral("keine Datei ausgewählt"), platform::MsgResult::OK);
    frmedit::showModal(nullptr);
    ASSERT_EQ(dialogs->shown().size(), 1);
    EXPECT_EQ(dialogs->shown().first().title, platform::Dialogs::applicationTitle());
    EXPECT_EQ(fileBytes(file), QByteArray("abc"));
}

// A file that cannot be read leaves an empty window under the design caption, which will not save over the file.
TEST_F(EditorTest, FileThatCannotBeOpenedLeavesAnEmptyWindowThatDoesNotSave)
{
    protocol("neu angelegt am:  11.12.2024\r\n");
    ASSERT_TRUE(QFile::remove(file)); // gone since the phone book found it
    dialogs->expectMessage(QStringLiteral("Datei kann nicht geöffnet werden: ") + file, platform::MsgResult::OK);
    frmedit& e = open();
    ASSERT_FALSE(e.closedByLoad());
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Editor"));
    EXPECT_TRUE(e.Richtxtedit->toPlainText().isEmpty());

    type(QStringLiteral("x"));
    const QString refused = QStringLiteral("Die Datei wurde nicht gelesen und wird nicht gespeichert: ") + file;
    dialogs->expectMessage(refused, platform::MsgResult::OK);
    e.Command2->click();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(e.textModified);

    // Yes at the close question cannot save either: the window stays; No closes it.
    dialogs->expectMessage(kQuestion, platform::MsgResult::Yes);
    dialogs->expectMessage(refused, platform::MsgResult::OK);
    dialogs->expectMessage(kQuestion, platform::MsgResult::No);
    e.Command1->click();
    EXPECT_FALSE(closed());
    e.Command1->click();
    EXPECT_TRUE(closed());
    EXPECT_FALSE(QFileInfo::exists(file));
}

// A save that fails says why; the change mark stays, the old file stays whole, and the close waits for a good answer.
TEST_F(EditorTest, FailedSaveIsReportedAndKeepsTheMarkAndTheOldFile)
{
    enum class Failure { FolderGone, FileTooLarge };
    for (Failure failure : {Failure::FolderGone, Failure::FileTooLarge}) {
        SCOPED_TRACE(int(failure));
        QDir(dir.path()).mkpath(QStringLiteral("ordner"));
        file = dir.filePath(QStringLiteral("ordner/anlage.txt"));
        const QByteArray before = "neu angelegt am:  11.12.2024\r\n";
        protocol(before);
        frmedit& e = open();
        type(QString(200, u'x'));
        std::unique_ptr<FileSizeLimit> limit;
        if (failure == Failure::FolderGone)
            ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("ordner"))).removeRecursively());
        else
            limit = std::make_unique<FileSizeLimit>(100);

        platform::ScriptedDialogs::Expectation failed;
        failed.kind = platform::ScriptedDialogs::Kind::Message;
        dialogs->expect(failed);
        e.Command2->click();
        const auto message = dialogs->shown().last();
        EXPECT_TRUE(message.text.startsWith(QStringLiteral("Datei kann nicht gespeichert werden: ") + file + " ("))
            << message.text.toStdString();
        EXPECT_TRUE(message.text.endsWith(u')'));
        EXPECT_EQ(message.icon, platform::MsgIcon::Exclamation);
        EXPECT_TRUE(e.textModified);
        EXPECT_TRUE(e.windowTitle().endsWith(u'*'));

        dialogs->expectMessage(kQuestion, platform::MsgResult::Yes);
        dialogs->expect(failed);
        e.Command1->click();
        EXPECT_FALSE(closed()) << "a failed Yes keeps the window";
        if (limit) {
            limit->lift();
            EXPECT_EQ(fileBytes(file), before);
        }
        // Once the file can be written again, the close saves it.
        if (failure == Failure::FileTooLarge) {
            dialogs->expectMessage(kQuestion, platform::MsgResult::Yes);
            e.Command1->click();
            EXPECT_TRUE(closed());
            EXPECT_EQ(fileBytes(file), before + QByteArray(200, 'x'));
        }
    }
}

// Entries the terminal writes while the editor is open stay in the file: a save keeps them behind the edited text and
// shows them, so the next save keeps them too; an entry after a save goes to the end of the new file.
TEST_F(EditorTest, EntriesWrittenWhileTheEditorIsOpenSurviveItsSaves)
{
    const QByteArray created = "neu angelegt am:  11.12.2024\r\n";
    protocol(created);
    frmedit& e = open();
    e.Richtxtedit->moveCursor(QTextCursor::Start);
    type(QStringLiteral("Anlage 3: "));

    ASSERT_TRUE(kovar::EntryProtocol::appendFor(kovar::selectedPlant(), kovar::EntryProtocol::connectEntry()));
    e.Command2->click();
    const QByteArray connect = "\r\n11.12.2024 09:05:07  CONNECT ";
    EXPECT_EQ(fileBytes(file), "Anlage 3: " + created + connect);
    EXPECT_EQ(e.Richtxtedit->toPlainText(), QStringLiteral("Anlage 3: neu angelegt am:  11.12.2024\n\n11.12.2024 09:05:07  CONNECT "));
    EXPECT_FALSE(e.textModified);

    const ino_t saved = inodeOf(file);
    ASSERT_TRUE(kovar::EntryProtocol::appendFor(kovar::selectedPlant(), kovar::EntryProtocol::hangUpEntry()));
    const QByteArray hangUp = "\r\n11.12.2024 09:05:07  AUFGELEGT ";
    EXPECT_EQ(fileBytes(file), "Anlage 3: " + created + connect + hangUp);
    EXPECT_EQ(inodeOf(file), saved) << "the entry went into the file the editor wrote";

    e.Richtxtedit->moveCursor(QTextCursor::Start);
    type(QStringLiteral("Kessel "));
    e.Command2->click();
    EXPECT_EQ(fileBytes(file), "Kessel Anlage 3: " + created + connect + hangUp);
    e.Command2->click();
    EXPECT_EQ(fileBytes(file), "Kessel Anlage 3: " + created + connect + hangUp);
}

// Line ends of every kind, ESC, other control codes and every byte from 128 up come back unchanged; an edit changes
// only its own line, and a line the user adds ends like the file's other lines.
TEST_F(EditorTest, TextGoesBackByteForByte)
{
    QByteArray high;
    for (int b = 128; b < 256; ++b)
        high.append(char(b));
    QByteArray controls;
    for (int b = 0; b < 32; ++b)
        if (b != '\r' && b != '\n')
            controls.append(char(b));
    const QByteArray bytes = "\r\n11.12.2024 09:05:07  CONNECT \r\n\x1b[2J Kessel\rVorlauf\nR\xfc" "cklauf\n\r\r\n"
        + high + "\r\n" + controls + "\r\nEnde ohne Zeilenende";
    protocol(bytes);
    frmedit& e = open();
    e.Command2->click();
    EXPECT_EQ(fileBytes(file), bytes);

    // One edit in the line after the lone CR.
    QTextCursor cursor(e.Richtxtedit->document()->findBlockByNumber(3));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral(" 55"));
    e.Command2->click();
    QByteArray edited = bytes;
    edited.replace("Vorlauf\n", "Vorlauf 55\n");
    EXPECT_EQ(fileBytes(file), edited);

    // A file whose lines end in LF gets LF for a new line.
    protocol("eins\nzwei\ndrei");
    frmedit& lf = open();
    QTest::keyClick(lf.Richtxtedit, Qt::Key_Return);
    type(QStringLiteral("vier"));
    lf.Command2->click();
    EXPECT_EQ(fileBytes(file), QByteArray("eins\nzwei\ndrei\nvier"));
}

class EditorPrintTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_TRUE(printed.isValid());
    }

    QStringList pdfs() const { return printed.pdfs(); }
    QString textOf(const QString& pdf) const { return printed.textOf(pdf); }
    void expectPrinter(bool confirm) { kovartest::PrintedPdfs::expectPrinter(*dialogs, confirm); }

    kovartest::PrintedPdfs printed;
};

// "Drucken" prints the selection when there is one, else the whole text; a cancelled print dialog prints nothing.
TEST_F(EditorPrintTest, PrintsTheSelectionOrTheWholeText)
{
    if (!kovartest::PrintedPdfs::canRead())
        GTEST_SKIP() << "pdftotext not installed";
    protocol("Kessel Nord\r\nBrenner S\xfc" "d\r\nPumpe West\r\n");
    frmedit& e = open();

    expectPrinter(false);
    e.Command3->click();
    EXPECT_TRUE(pdfs().isEmpty());

    expectPrinter(true);
    e.Command3->click();
    ASSERT_EQ(pdfs().size(), 1);
    const QString all = textOf(pdfs().at(0));
    for (const char* line : {"Kessel Nord", "Brenner Süd", "Pumpe West"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(line))) << all.toStdString();

    QTextCursor cursor(e.Richtxtedit->document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    e.Richtxtedit->setTextCursor(cursor);
    expectPrinter(true);
    e.Command3->click();
    ASSERT_EQ(pdfs().size(), 2);
    const QString selected = textOf(pdfs().at(1));
    EXPECT_TRUE(selected.contains(QStringLiteral("Brenner Süd"))) << selected.toStdString();
    EXPECT_FALSE(selected.contains(QStringLiteral("Kessel")));
    EXPECT_FALSE(selected.contains(QStringLiteral("Pumpe")));
}

} // namespace
