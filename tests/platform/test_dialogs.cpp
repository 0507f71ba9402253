#include "platform/Dialogs.h"
#include "platform/FormTimer.h"
#include "platform/Handlers.h"
#include "platform/Wait.h"

#include "support/DialogDeadline.h"
#include "support/ScriptedDialogsFixture.h"
#include "support/TimeScale.h"
#include "support/WaitUntil.h"
#include "support/WindowWatch.h"
#include "support/Warnings.h"
#include "support/XDisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace platform;

namespace {

using kovartest::ScriptedDialogsTest;

// Scripted dialogs whose failures are collected instead of failing the test.
struct CollectingDialogs {
    CollectingDialogs()
    {
        dialogs.onFailure = [this](const QString& message) { failures.append(message); };
    }
    ScriptedDialogs dialogs;
    QStringList failures;
};

// The tests of the Qt facade wait for real dialogs to end: one left open fails its test within seconds.
class QtDialogsTest : public ::testing::Test {
protected:
    kovartest::DialogDeadline deadline;
};

} // namespace

TEST_F(ScriptedDialogsTest, AnswersExpectedDialogsAndRecordsWhatTheyShowed)
{
    dialogs->expectMessage(QStringLiteral("Eintrag wirklich löschen?"), MsgResult::No)
        .expectInput(QStringLiteral("Passwort:"), QStringLiteral("geheim"))
        .expectFile(QStringLiteral("LOG-Datei öffnen"), QStringLiteral("/tmp/a.log"))
        .expectFile(QStringLiteral("LOG-Datei öffnen"), QString())
        .expectMessage(QStringLiteral("Fertig"), MsgResult::OK);

    EXPECT_EQ(msgBox(QStringLiteral("Eintrag wirklich löschen?"), MsgButtons::YesNo, MsgIcon::Question, {}, 1),
              MsgResult::No);
    EXPECT_EQ(inputBox(QStringLiteral("Passwort:")), QStringLiteral("geheim"));
    FileDialogRequest open;
    open.title = QStringLiteral("LOG-Datei öffnen");
    EXPECT_EQ(Dialogs::instance().fileDialog(open), QStringLiteral("/tmp/a.log"));
    EXPECT_EQ(Dialogs::instance().fileDialog(open), std::nullopt) << "an empty path answers as cancelled";
    Dialogs::setApplicationTitle(QStringLiteral("Fraktal"));
    msgBox(QStringLiteral("Fertig"));
    Dialogs::setApplicationTitle(QStringLiteral("Kovar"));

    ASSERT_EQ(dialogs->shown().size(), 5);
    const auto& question = dialogs->shown().first();
    EXPECT_EQ(question.kind, ScriptedDialogs::Kind::Message);
    EXPECT_EQ(question.title, QStringLiteral("Kovar")) << "the application title stands in for a missing title";
    EXPECT_EQ(question.buttons, MsgButtons::YesNo);
    EXPECT_EQ(question.icon, MsgIcon::Question);
    EXPECT_EQ(question.defaultButton, 1);
    EXPECT_EQ(dialogs->shown().last().title, QStringLiteral("Fraktal"));
    EXPECT_EQ(dialogs->shownTexts().at(1), QStringLiteral("Passwort:"));
}

TEST(ScriptedDialogs, ReportsUnexpectedDialogs)
{
    CollectingDialogs c;
    EXPECT_EQ(msgBox(QStringLiteral("Niemand fragt")), MsgResult::Cancel);
    EXPECT_EQ(c.failures.size(), 1);

    c.dialogs.expectMessage(QStringLiteral("Erwartet"), MsgResult::Yes);
    EXPECT_EQ(inputBox(QStringLiteral("Erwartet")), QString()) << "wrong kind of dialog";
    EXPECT_EQ(msgBox(QStringLiteral("Anders")), MsgResult::Cancel) << "wrong text";
    EXPECT_EQ(c.failures.size(), 3);
    EXPECT_EQ(c.dialogs.pending(), 1) << "a mismatch leaves the expectation for the dialog it waits for";
    EXPECT_EQ(msgBox(QStringLiteral("Erwartet"), MsgButtons::YesNo), MsgResult::Yes);
    EXPECT_EQ(c.failures.size(), 3);
    EXPECT_EQ(c.dialogs.shown().size(), 4) << "unexpected dialogs are recorded too";
}

TEST_F(ScriptedDialogsTest, HeldAnswerLetsEventsAndNestedDialogsRun)
{
    bool released = false;
    QTimer::singleShot(20, [&] {
        // A timer that asks while the first box is still open.
        EXPECT_EQ(msgBox(QStringLiteral("Zwischenfrage"), MsgButtons::YesNo), MsgResult::Yes);
        released = true;
    });
    dialogs->expectMessage(QStringLiteral("Bitte warten"), MsgResult::OK, [&] { return released; })
        .expectMessage(QStringLiteral("Zwischenfrage"), MsgResult::Yes);

    EXPECT_EQ(msgBox(QStringLiteral("Bitte warten")), MsgResult::OK);
    EXPECT_TRUE(released);
    EXPECT_EQ(dialogs->shownTexts(), QStringList({QStringLiteral("Bitte warten"), QStringLiteral("Zwischenfrage")}));
}

// A box shown without a loop of its own: the call returns at once, the box stays open while events run, and its answer
// comes from the event loop once the user (here the script's condition) gives it.
TEST_F(ScriptedDialogsTest, ABoxWithoutALoopIsAnsweredLater)
{
    bool release = false;
    dialogs->expectMessage(QStringLiteral("Soll das Modem aufgelegt werden"), MsgResult::No, [&] { return release; });
    std::optional<MsgResult> answer;
    msgBoxLater(QStringLiteral("Soll das Modem aufgelegt werden"), MsgButtons::YesNo, MsgIcon::None, {}, 0,
                [&](MsgResult r) { answer = r; });
    EXPECT_FALSE(answer);
    EXPECT_EQ(dialogs->openBoxes(), 1);
    kovartest::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(answer) << "held open";
    release = true;
    ASSERT_TRUE(kovartest::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, MsgResult::No);
    EXPECT_EQ(dialogs->openBoxes(), 0);
}

// A held answer asked for by a handler that came during a wait waits beside the wait, as a real dialog does: the wait
// ends on its count while the answer is still held, and the handler goes on with the answer from the event loop.
TEST_F(ScriptedDialogsTest, AHeldAnswerAskedForInsideAWaitWaitsBesideIt)
{
    kovartest::ScopedTimeScale fast(0.05);
    FormTimer ticker(100, false);
    WaitCounter counter(&ticker);
    bool waitEnded = false;
    ScriptedDialogs::Expectation held;
    held.text = QStringLiteral("Soll Delsa mit Reset gestoppt werden?");
    held.result = MsgResult::Yes;
    held.answerWhen = [&] { return waitEnded; };
    held.timeoutMs = 10000;
    dialogs->expect(held);
    std::optional<MsgResult> answer;
    QTimer::singleShot(0, [&] {
        runHandler([&] { answer = msgBox(QStringLiteral("Soll Delsa mit Reset gestoppt werden?"), MsgButtons::YesNo); });
    });
    EXPECT_TRUE(waitTicks(counter, 5, platform::WaitKind::Pause)) << "the wait ran out on its count";
    EXPECT_FALSE(answer.has_value());
    waitEnded = true;
    ASSERT_TRUE(kovartest::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, MsgResult::Yes);
}

TEST(ScriptedDialogs, HeldAnswerFailsWhenItsConditionNeverHolds)
{
    CollectingDialogs c;
    ScriptedDialogs::Expectation e;
    e.text = QStringLiteral("Hängt");
    e.answerWhen = [] { return false; };
    e.timeoutMs = 50;
    c.dialogs.expect(e);
    EXPECT_EQ(msgBox(QStringLiteral("Hängt")), MsgResult::Cancel);
    EXPECT_EQ(c.failures.size(), 1);
}

TEST_F(QtDialogsTest, MessageBoxButtonsDefaultAndEscape)
{
    struct Case {
        MsgButtons buttons;
        int defaultButton;
        int buttonCount;
        MsgResult onDefault;
        MsgResult onEscape;
        const char* defaultText;
    };
    const Case cases[] = {
        {MsgButtons::OK, 0, 1, MsgResult::OK, MsgResult::OK, "OK"},
        {MsgButtons::OKCancel, 0, 2, MsgResult::OK, MsgResult::Cancel, "OK"},
        {MsgButtons::YesNo, 1, 2, MsgResult::No, MsgResult::No, "Nein"},
        {MsgButtons::YesNoCancel, 0, 3, MsgResult::Yes, MsgResult::Cancel, "Ja"},
        {MsgButtons::AbortRetryIgnore, 1, 3, MsgResult::Retry, MsgResult::Abort, "Wiederholen"},
        {MsgButtons::RetryCancel, 0, 2, MsgResult::Retry, MsgResult::Cancel, "Wiederholen"},
    };
    QtDialogs qt;
    for (const auto& c : cases) {
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(testing::Message() << "buttons " << int(c.buttons) << (escape ? " escape" : " default"));
            QString title;
            QString defaultText;
            int buttonCount = 0;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                title = box->windowTitle();
                buttonCount = int(box->buttons().size());
                icon = box->icon();
                defaultText = box->defaultButton()->text().remove(u'&');
                if (escape)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->defaultButton()->click();
            });
            const MsgResult result = qt.messageBox({QStringLiteral("Daten können nicht gesendet werden"), {},
                                                    c.buttons, MsgIcon::Exclamation, c.defaultButton});
            EXPECT_EQ(result, escape ? c.onEscape : c.onDefault);
            EXPECT_EQ(title, QStringLiteral("Kovar"));
            EXPECT_EQ(buttonCount, c.buttonCount);
            EXPECT_EQ(defaultText, QString::fromUtf8(c.defaultText));
            EXPECT_EQ(icon, QMessageBox::Warning);
        }
    }
}

// Qt's own dialogs speak German with its translation loaded, as the program loads it at start.
TEST_F(QtDialogsTest, FileDialogOffersGermanButtons)
{
    QtDialogs qt;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (const QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
            for (const QAbstractButton* button : box->buttons())
                buttons << button->text().remove(u'&');
        dialog->reject();
    });
    platform::FileDialogRequest request;
    request.title = QString::fromUtf8("LOG-Datei öffnen");
    request.filter = QStringLiteral("LOG-Dateien (*.LOG)|*.log|Alle Dateien (*.*)|*.*");
    EXPECT_FALSE(qt.fileDialog(request));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Abbrechen"))) << buttons.join(u',').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Öffnen"))) << buttons.join(u',').toStdString();
}

// A remembered full file name (the transfers keep the file chosen last) opens the dialog in that file's folder; a
// folder opens as itself.
TEST_F(QtDialogsTest, FileDialogStartsInTheFolderOfARememberedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("programme")));
    const QString folder = dir.filePath(QStringLiteral("programme"));
    QtDialogs qt;
    for (const QString& initDir : {folder + QStringLiteral("/letzte.psr"), folder}) {
        SCOPED_TRACE(initDir.toStdString());
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = dialog->directory().absolutePath();
            dialog->reject();
        });
        platform::FileDialogRequest request;
        request.title = QStringLiteral("Datei senden");
        request.initDir = initDir;
        EXPECT_FALSE(qt.fileDialog(request));
        EXPECT_EQ(shown, folder);
    }
}

// A proposed name stands selected in the file dialog, as on every desktop: a name typed at once replaces it, also a
// name proposed with its folder (the file chosen before, offered again).
TEST_F(QtDialogsTest, ANameTypedAtOnceReplacesTheProposedName)
{
    QTemporaryDir dir;
    QtDialogs qt;
    const struct {
        const char* label;
        platform::FileDialogRequest::Kind kind;
        QString proposed;
    } cases[] = {
        {"save", platform::FileDialogRequest::Save, QStringLiteral("26-12-17BAT.par")},
        {"open", platform::FileDialogRequest::Open, QStringLiteral("26-12-17BAT.par")},
        {"save, proposed with its folder", platform::FileDialogRequest::Save, dir.filePath(QStringLiteral("alt.par"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // As soon as the dialog is on the screen (on a real display: has the keyboard).
            ASSERT_TRUE(kovartest::waitForShown(dialog, kovartest::onRealDisplay())) << "the dialog never came";
            if (kovartest::onRealDisplay()) {
                kovartest::pressKeys({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"),
                                      QStringLiteral("k"), QStringLiteral("period"), QStringLiteral("b"),
                                      QStringLiteral("i"), QStringLiteral("n"), QStringLiteral("Return")});
            } else {
                // Offscreen no window is active: the keys go to the widget that has the dialog's focus.
                ASSERT_NE(dialog->focusWidget(), nullptr);
                QTest::keyClicks(dialog->focusWidget(), QStringLiteral("back.bin"));
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            }
        });
        platform::FileDialogRequest request;
        request.kind = c.kind;
        request.title = QStringLiteral("Gepufferte Parameter-Datei erstellen");
        request.filter = QStringLiteral("Parameterdateien (*.par)|*.par|Alle Dateien (*.*)|*.*");
        request.initDir = dir.path();
        request.fileName = c.proposed;
        const std::optional<QString> chosen = qt.fileDialog(request);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(QFileInfo(*chosen).fileName().toStdString(), "back.bin");
        EXPECT_EQ(QFileInfo(*chosen).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    }
}

TEST_F(QtDialogsTest, StoredFileFiltersBecomeQtNameFilters)
{
    const struct {
        const char* stored;
        QStringList expected;
    } cases[] = {
        {"LOG-Dateien (*.LOG)|*.log|Alle Dateien (*.*)|*.*",
         {QStringLiteral("LOG-Dateien (*.log)"), QStringLiteral("Alle Dateien (*)")}},
        {"Programme|*.psr;*.epr", {QStringLiteral("Programme (*.psr *.epr)")}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileDialogNameFilters(QString::fromUtf8(c.stored)), c.expected) << c.stored;
}

// The printer the user picks must be the one the job prints on, so the dialog works on the job's own printer.
TEST_F(QtDialogsTest, PrinterDialogWorksOnTheJobsPrinter)
{
    QTemporaryDir temp;
    QtDialogs qt;
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temp.filePath(QStringLiteral("auftrag.pdf")));
        QPrinter* shownFor = nullptr;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shownFor = dialog->printer();
            if (confirm)
                dialog->accept();
            else
                dialog->reject();
        });
        EXPECT_EQ(qt.printerDialog(printer), confirm);
        EXPECT_EQ(shownFor, &printer);
    }
}

TEST_F(QtDialogsTest, MessageBoxStaysAboveAWindowThatKeepsItselfOnTop)
{
    QtDialogs qt;
    QWidget topmost(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    for (const bool shown : {false, true}) {
        topmost.setVisible(shown);
        bool onTop = !shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box->defaultButton()->click();
        });
        qt.messageBox({QStringLiteral("Fehler"), {}, MsgButtons::OK, MsgIcon::Exclamation, 0});
        EXPECT_EQ(onTop, shown);
    }
}

// A dialog asked for while a window that keeps itself on top is active (an operation's progress window) opens beside
// the wait for the main window, above that window: the progress window goes with its operation's end, and the dialog
// stays open until the user answers it.
TEST_F(QtDialogsTest, ADialogBesideAProgressWindowOutlivesIt)
{
    kovartest::ScopedTimeScale fast(0.05);
    FormTimer ticker(100, false);
    WaitCounter counter(&ticker);
    QtDialogs qt;
    QMainWindow main;
    main.show();
    QWidget progress(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(kovartest::showActive(progress));
    std::optional<QString> file;
    QTimer::singleShot(0, [&] {
        runHandler([&] {
            FileDialogRequest request;
            request.title = QStringLiteral("LOG-Datei öffnen");
            file = qt.fileDialog(request).value_or(QStringLiteral("none"));
        });
    });
    EXPECT_TRUE(waitTicks(counter, 2, platform::WaitKind::Pause));
    QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->parentWidget(), &main);
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    progress.hide();
    kovartest::waitUntil([] { return false; }, 50);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible()) << "the dialog outlives the progress window";
    EXPECT_FALSE(file.has_value());
    // Confirmed by the user: the handler gets a choice, not a cancel.
    static_cast<QDialog*>(dialog.data())->done(QDialog::Accepted);
    ASSERT_TRUE(kovartest::waitUntil([&] { return file.has_value(); }));
    EXPECT_NE(*file, QStringLiteral("none"));
}

// A box with OK alone that a handler shows inside a wait opens without a loop of its own: the wait ends on its count
// while the box is still open, and the box waits for the user's click. Elsewhere the box waits in its own loop.
TEST_F(QtDialogsTest, AnOkBoxInsideAWaitDoesNotHoldTheWaitUp)
{
    kovartest::ScopedTimeScale fast(0.05);
    FormTimer ticker(100, false);
    WaitCounter counter(&ticker);
    QPointer<QMessageBox> box;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(msgBox(QStringLiteral("Es läuft bereits eine Übertragung oder Befehlsfolge."), MsgButtons::OK,
                         MsgIcon::Exclamation),
                  MsgResult::OK);
        box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    });
    EXPECT_TRUE(waitTicks(counter, 5, platform::WaitKind::Pause)) << "the wait ran out on its count";
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(box->text(), QStringLiteral("Es läuft bereits eine Übertragung oder Befehlsfolge."));
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(kovartest::waitUntil([&] { return box.isNull(); })) << "gone once answered";

    // Outside a wait: the box's own loop, until it is answered.
    bool shownInItsLoop = false;
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(open, nullptr);
        shownInItsLoop = true;
        open->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(msgBox(QStringLiteral("Fehler")), MsgResult::OK);
    EXPECT_TRUE(shownInItsLoop);
}

namespace {

// A window shown modally, so that the dialogs shown next are shown for it.
QWidget* modalWindow()
{
    auto* window = new QWidget;
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    return window;
}

// The dialogs of the Qt facade, each called with what it needs and its answer told as text.
struct DialogKind {
    const char* name;
    std::function<QString(QtDialogs&)> call;
    const char* cancelAnswer;
};

std::vector<DialogKind> dialogKinds()
{
    const auto box = [](MsgButtons buttons) {
        return [buttons](QtDialogs& qt) {
            const MessageBoxRequest request{QStringLiteral("Datei ersetzen?"), {}, buttons, MsgIcon::Question, 0};
            return QString::number(int(qt.messageBox(request)));
        };
    };
    return {
        {"question", box(MsgButtons::YesNo), "7"},
        {"OK box", box(MsgButtons::OK), "1"},
        {"three buttons", box(MsgButtons::AbortRetryIgnore), "3"},
        {"input box", [](QtDialogs& qt) {
             InputBoxRequest request;
             request.prompt = QStringLiteral("Startjahr");
             request.defaultText = QStringLiteral("2009");
             return QStringLiteral("[%1]").arg(qt.inputBox(request));
         }, "[]"},
        {"file dialog", [](QtDialogs& qt) {
             FileDialogRequest request;
             request.title = QStringLiteral("LOG-Datei öffnen");
             return qt.fileDialog(request).value_or(QStringLiteral("none"));
         }, "none"},
        {"font dialog", [](QtDialogs& qt) {
             FontChoice font;
             font.name = QStringLiteral("Courier New");
             return qt.fontDialog(font) ? QStringLiteral("font") : QStringLiteral("none");
         }, "none"},
        {"colour dialog", [](QtDialogs& qt) {
             return qt.colorDialog(Qt::red) ? QStringLiteral("colour") : QStringLiteral("none");
         }, "none"},
        {"printer dialog", [](QtDialogs& qt) {
             QPrinter printer;
             printer.setOutputFormat(QPrinter::PdfFormat);
             return qt.printerDialog(printer) ? QStringLiteral("print") : QStringLiteral("none");
         }, "none"},
    };
}

// How the owner of an open dialog goes.
enum class OwnerGoes { Deleted, Closed, Hidden, MainWindowClosed };
const OwnerGoes kEveryWay[] = {OwnerGoes::Deleted, OwnerGoes::Closed, OwnerGoes::Hidden, OwnerGoes::MainWindowClosed};

const char* nameOf(OwnerGoes how)
{
    switch (how) {
    case OwnerGoes::Deleted: return "owner deleted";
    case OwnerGoes::Closed: return "owner closed";
    case OwnerGoes::Hidden: return "owner hidden";
    case OwnerGoes::MainWindowClosed: return "no window active, main window closed";
    }
    return "";
}

// The program's main window, shown, while no window is active: another window took the activation and went.
QWidget* inactiveMainWindow()
{
    auto* main = new QMainWindow;
    main->show();
    QWidget other;
    other.show();
    other.activateWindow();
    EXPECT_TRUE(kovartest::waitUntil([&] { return QApplication::activeWindow() == &other; }));
    other.hide();
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    return main;
}

// The owner that a test lets go, as the program would.
void letGo(QWidget* owner, OwnerGoes how)
{
    switch (how) {
    case OwnerGoes::Deleted: delete owner; break;
    case OwnerGoes::Closed:
    case OwnerGoes::MainWindowClosed: owner->close(); break;
    case OwnerGoes::Hidden: owner->hide(); break;
    }
}

} // namespace

// The owner of a dialog goes while the dialog is open (from a timer inside the dialog's loop): it is deleted, closes,
// or is hidden; a dialog shown while no window was active belongs to the main window, which closes. The dialog ends,
// and the caller gets the answer of a cancel (a message box the one of its escape button).
TEST(QtDialogs, EachDialogEndsAsCancelledWhenItsOwnerGoes)
{
    QtDialogs qt;
    for (const OwnerGoes how : kEveryWay) {
        for (const DialogKind& kind : dialogKinds()) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << nameOf(how));
            QPointer<QWidget> owner = how == OwnerGoes::MainWindowClosed ? inactiveMainWindow() : modalWindow();
            QPointer<QWidget> shown;
            QTimer::singleShot(0, [&] {
                shown = QApplication::activeModalWidget();
                ASSERT_TRUE(shown && shown != owner);
                EXPECT_EQ(shown->parentWidget(), owner.data()) << "shown for its owner";
                letGo(owner, how);
            });
            const kovartest::DialogDeadline deadline;
            EXPECT_EQ(kind.call(qt), QString::fromUtf8(kind.cancelAnswer));
            EXPECT_TRUE(shown.isNull()) << "the dialog is gone";
            delete owner.data();
        }
    }
}

// The same, for each dialog opened by a handler beside a running wait: the owner goes after the wait has ended, and the
// handler goes on with the answer of a cancel.
TEST(QtDialogs, EachDialogBesideAWaitEndsAsCancelledWhenItsOwnerGoes)
{
    kovartest::ScopedTimeScale fast(0.05);
    FormTimer ticker(100, false);
    WaitCounter counter(&ticker);
    QtDialogs qt;
    const kovartest::DialogDeadline deadline;
    for (const OwnerGoes how : kEveryWay) {
        for (const DialogKind& kind : dialogKinds()) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << nameOf(how));
            QPointer<QWidget> owner = how == OwnerGoes::MainWindowClosed ? inactiveMainWindow() : modalWindow();
            std::optional<QString> answer;
            QTimer::singleShot(0, [&] { runHandler([&] { answer = kind.call(qt); }); });
            EXPECT_TRUE(waitTicks(counter, 2, platform::WaitKind::Pause)) << "the wait ran out beside the dialog";
            QPointer<QWidget> shown = QApplication::activeModalWidget();
            ASSERT_TRUE(shown && shown != owner);
            EXPECT_EQ(shown->parentWidget(), owner.data()) << "shown for its owner";
            EXPECT_FALSE(answer.has_value());
            letGo(owner, how);
            EXPECT_TRUE(kovartest::waitUntil([&] { return answer.has_value(); }));
            EXPECT_EQ(answer.value_or(QString()), QString::fromUtf8(kind.cancelAnswer));
            EXPECT_TRUE(kovartest::waitUntil([&] { return shown.isNull(); })) << "the dialog is gone";
            delete owner.data();
        }
    }
}

// A window that closes ends the dialogs open for it, also one shown on top of another, newest first; another window
// that hides leaves them open.
TEST_F(QtDialogsTest, AWindowThatClosesEndsItsDialogsNewestFirst)
{
    QtDialogs qt;
    std::unique_ptr<QWidget> window(modalWindow());
    QStringList order;
    std::optional<QString> file = QStringLiteral("not answered");
    QTimer::singleShot(0, [&] {
        // On top of the file dialog, a question shown for it.
        QTimer::singleShot(0, [&] {
            std::unique_ptr<QWidget> other(new QWidget);
            other->show();
            QTimer::singleShot(0, [&] {
                other->hide();
                EXPECT_TRUE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) << "another window's";
                window->close();
            });
            order << QStringLiteral("question %1").arg(int(qt.messageBox(
                         {QStringLiteral("Datei ersetzen?"), {}, MsgButtons::YesNoCancel, MsgIcon::Question, 0})));
        });
        FileDialogRequest request;
        request.title = QStringLiteral("Datei senden");
        file = qt.fileDialog(request);
        order << QStringLiteral("file");
    });
    EXPECT_TRUE(kovartest::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, QStringList({QStringLiteral("question 2"), QStringLiteral("file")}));
    EXPECT_EQ(file, std::nullopt);
    EXPECT_FALSE(window->isVisible());
}

// The scripted facade ends a held dialog the same way when its owner goes.
TEST_F(ScriptedDialogsTest, AHeldDialogEndsAsCancelledWhenItsOwnerGoes)
{
    for (const OwnerGoes how : kEveryWay) {
        SCOPED_TRACE(nameOf(how));
        QPointer<QWidget> owner = how == OwnerGoes::MainWindowClosed ? inactiveMainWindow() : modalWindow();
        ScriptedDialogs::Expectation held;
        held.text = QStringLiteral("Datei ersetzen?");
        held.result = MsgResult::Yes;
        held.answerWhen = [] { return false; };
        held.timeoutMs = int(kovartest::kDialogDeadline.count()); // a dialog left open fails the test
        dialogs->expect(held);
        dialogs->expectFile(QStringLiteral("Datei senden"), QStringLiteral("/tmp/x"));
        QTimer::singleShot(0, [&] { letGo(owner, how); });
        EXPECT_EQ(msgBox(QStringLiteral("Datei ersetzen?"), MsgButtons::YesNo, MsgIcon::Question), MsgResult::No);
        EXPECT_EQ(dialogs->pending(), 1) << "the question's expectation is used up";
        FileDialogRequest next;
        next.title = QStringLiteral("Datei senden");
        EXPECT_EQ(Dialogs::instance().fileDialog(next), QStringLiteral("/tmp/x"));
        delete owner.data();
    }
}

// While a stop is underway nobody is asked: the program ends, and nobody may be there to answer. Every dialog is
// answered at once as its escape button or a cancel answers it, without being shown, and the text it would have shown
// goes to standard error; a box shown without a loop gets no answer. A question that was open when the stop began
// still ends as cancelled as its window closes. Once the stop is over (in a test), the dialogs are asked again.
TEST_F(ScriptedDialogsTest, DuringAStopNobodyIsAsked)
{
    const kovartest::Warnings warnings;
    QPointer<QWidget> owner = modalWindow();
    ScriptedDialogs::Expectation held;
    held.text = QStringLiteral("Schreibfehler");
    held.result = MsgResult::Retry;
    held.answerWhen = [] { return false; };
    held.timeoutMs = int(kovartest::kDialogDeadline.count());
    dialogs->expect(held);
    std::optional<StopUnderway> stop;
    bool laterAnswered = false;
    QTimer::singleShot(0, [&] {
        stop.emplace();
        EXPECT_EQ(msgBox(QStringLiteral("Datei wurde verändert, soll sie gespeichert werden?"),
                         MsgButtons::YesNoCancel),
                  MsgResult::Cancel);
        EXPECT_EQ(msgBox(QStringLiteral("Fenster trotzdem schließen?"), MsgButtons::YesNo, MsgIcon::Exclamation, {},
                         1),
                  MsgResult::No);
        EXPECT_EQ(msgBox(QStringLiteral("Daten können nicht gesendet werden"), MsgButtons::AbortRetryIgnore),
                  MsgResult::Abort);
        EXPECT_EQ(msgBox(QStringLiteral("Datei kann nicht gespeichert werden: a.dat (File too large)")),
                  MsgResult::OK);
        msgBoxLater(QStringLiteral("Fernbedienung starten?"), MsgButtons::YesNo, MsgIcon::Question, {}, 0,
                    [&](MsgResult) { laterAnswered = true; });
        EXPECT_EQ(inputBox(QStringLiteral("Passwort:")), QString());
        FileDialogRequest request;
        request.title = QStringLiteral("Gepufferte Parameter-Datei erstellen");
        request.fileName = QStringLiteral("26-12-17BAT.par");
        EXPECT_EQ(Dialogs::instance().fileDialog(request), std::nullopt);
        owner->close();
    });
    EXPECT_EQ(msgBox(QStringLiteral("Schreibfehler"), MsgButtons::RetryCancel), MsgResult::Cancel);
    QCoreApplication::processEvents();
    EXPECT_FALSE(laterAnswered);
    stop.reset();
    delete owner.data();

    EXPECT_EQ(dialogs->shownTexts(), QStringList({QStringLiteral("Schreibfehler")}));
    const QString prefix = QStringLiteral("Beim Beenden nicht angezeigt: ");
    const QStringList told = {
        QStringLiteral("Datei wurde verändert, soll sie gespeichert werden?"),
        QStringLiteral("Fenster trotzdem schließen?"),
        QStringLiteral("Daten können nicht gesendet werden"),
        QStringLiteral("Datei kann nicht gespeichert werden: a.dat (File too large)"),
        QStringLiteral("Fernbedienung starten?"),
        QStringLiteral("Passwort:"),
        QStringLiteral("Gepufferte Parameter-Datei erstellen"),
    };
    QStringList expected;
    for (const QString& text : told)
        expected.append(prefix + text);
    EXPECT_EQ(warnings.lines(prefix), expected);
    dialogs->expectMessage(QStringLiteral("Danach"), MsgResult::Yes);
    EXPECT_EQ(msgBox(QStringLiteral("Danach"), MsgButtons::YesNo), MsgResult::Yes);
}
