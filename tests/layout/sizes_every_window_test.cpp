// Every window and box the three programs open, opened as the user opens them (menus, toolbar keys, the buttons of
// windows and panels, a controller's record, a sequence's message): once it is on the screen it has its design size
// (the size its form gives it, or what its layout or a message box's text asks for), no smaller where the available
// area holds it, needs no scroll bars there, and each of its labels and buttons shows its caption whole and lies
// wholly in what the window shows. Offscreen and on the real X displays.
#include "EveryWindow.h"

#include "archive/ArchiveFile.h"
#include "maintenance/frmiepcore.h"
#include "shared/PhoneBook.h"

#include "controller-sim/DayRecord.h"

#include "support/ArchiveFiles.h"
#include "support/DialogDeadline.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ScreenFit.h"
#include "platform/System.h"

#include <QApplication>
#include <QFontDialog>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>

using namespace kovartest;

namespace {

// The size every window had as it was first shown, before the screen fit looked at it.
class ShowSizes : public QObject {
public:
    ShowSizes() { qApp->installEventFilter(this); }
    QSize of(const QWidget* window) const { return sizes_.value(window); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()
            && !sizes_.contains(watched)) {
            sizes_.insert(watched, static_cast<QWidget*>(watched)->size());
            connect(watched, &QObject::destroyed, this, [this](QObject* gone) { sizes_.remove(gone); });
        }
        return false;
    }

private:
    QHash<const QObject*, QSize> sizes_;
};

// Hands the first shown top-level window that `is` recognises to `opened`, from the event loop once it has shown
// (inside the window's own loop where it runs one).
class OpenWatch : public QObject {
public:
    OpenWatch(std::function<bool(const QWidget*)> is, std::function<void(QWidget*)> opened)
        : is_(std::move(is)), opened_(std::move(opened))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || seen_ || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !is_(w))
            return false;
        seen_ = true;
        QMetaObject::invokeMethod(
            this, [this, window = QPointer<QWidget>(w)] {
                if (window)
                    opened_(window);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::function<bool(const QWidget*)> is_;
    std::function<void(QWidget*)> opened_;
    bool seen_ = false;
};

bool shownOnScreen(QWidget* window)
{
    return onRealDisplay() ? waitForShown(window) : QTest::qWaitForWindowExposed(window);
}

struct Opening {
    QString name;
    // Opens the window as the user does; it may run the window's own loop until the window closes.
    std::function<void()> open;
    // The window among the top-level ones.
    std::function<bool(const QWidget*)> is;
    // The size its form gives it, where the form names one.
    QSize formSize{};
    // What the user does next in the opened window (opening the next window from it), ending with its close.
    std::function<void(QWidget*)> then = [](QWidget* w) { w->close(); };
    // A message box: its design is what its text and buttons need.
    bool box = false;
};

std::function<bool(const QWidget*)> named(const char* name)
{
    return [name](const QWidget* w) { return w->objectName() == QLatin1String(name); };
}

template <typename T>
std::function<bool(const QWidget*)> ofKind()
{
    return [](const QWidget* w) { return qobject_cast<const T*>(w) != nullptr; };
}

std::function<bool(const QWidget*)> boxSaying(const QString& text)
{
    return [text](const QWidget* w) {
        const auto* box = qobject_cast<const QMessageBox*>(w);
        return box && box->text() == text;
    };
}

// Answers a message box with its button of that role.
void answer(QWidget* window, QMessageBox::StandardButton button)
{
    if (auto* box = qobject_cast<QMessageBox*>(window))
        box->button(button)->click();
}

class OpeningSizesTest : public EveryWindowTest {
protected:
    void SetUp() override
    {
        EveryWindowTest::SetUp();
        platform::keepWindowsOnScreen();
        // Installed after the screen fit: sees each window's size before the fit does.
        sizes = std::make_unique<ShowSizes>();
        // The screen the windows open on is the display's own.
        platform::setScreenSize({});
    }
    void TearDown() override
    {
        platform::Dialogs::install(dialogs.get());
        sizes.reset();
        platform::Clock::reset();
        EveryWindowTest::TearDown();
    }

    // The window as it opened: at least its design size as far as the available area holds it, without scroll bars
    // where the area holds its design, every label and button of it showing its caption whole within what it shows.
    void expectOpenedWhole(QWidget* window, const Opening& o)
    {
        ASSERT_TRUE(shownOnScreen(window)) << o.name.toStdString();
        Revealed::settle();
        Revealed::settle();
        const QSize limit = platform::availableScreenArea(*window).size().shrunkBy(platform::windowFrame(*window));
        if (!o.box) {
            const QSize design = sizes->of(window);
            if (o.formSize.isValid()) {
                EXPECT_EQ(design, o.formSize) << "shown at the size its form gives it";
            }
            const QSize least = design.boundedTo(limit);
            EXPECT_TRUE(window->width() >= least.width() && window->height() >= least.height())
                << "opened at " << window->width() << " x " << window->height() << ", designed "
                << design.width() << " x " << design.height();
            if (design.width() <= limit.width() && design.height() <= limit.height()) {
                EXPECT_EQ(platform::windowScrollArea(*window), nullptr) << "scrolls where the area holds its design";
            }
        } else {
            EXPECT_EQ(platform::windowScrollArea(*window), nullptr) << "a box shows what it needs";
        }
        int captions = 0;
        for (QWidget* control : captionControls(window)) {
            if (!control->isVisible() || platform::formcontrols::captionOf(control).isEmpty())
                continue;
            ++captions;
            const QString why = cutCaption(control) + unreachable(window, control);
            EXPECT_TRUE(why.isEmpty()) << pathOf(control).toStdString() << " \""
                                       << platform::formcontrols::captionOf(control).toStdString()
                                       << "\": " << why.toStdString();
        }
        EXPECT_GT(captions, 0);
    }

    // Opens the window as the user does, checks it once it is on the screen and goes on as `o.then` says.
    void expectOpens(const Opening& o)
    {
        SCOPED_TRACE(o.name.toStdString());
        bool done = false;
        OpenWatch watch(o.is, [&](QWidget* window) {
            expectOpenedWhole(window, o);
            o.then(window);
            done = true;
        });
        o.open();
        EXPECT_TRUE(waitUntil([&] { return done; })) << "never opened";
    }

    // Real boxes for the time of `body`.
    void withRealDialogs(const std::function<void()>& body)
    {
        platform::Dialogs::install(&qtDialogs);
        body();
        platform::Dialogs::install(dialogs.get());
    }

    std::unique_ptr<ShowSizes> sizes;
    platform::QtDialogs qtDialogs;
    DialogDeadline deadline{std::chrono::seconds(240)};
};

TEST_F(OpeningSizesTest, EveryWindowAndBoxOpensAtItsDesignSizeWithItsTextsWhole)
{
    platform::Clock::freeze(QDateTime(QDate(2014, 3, 15), QTime(6, 15, 2)));
    frmTerminal& main = startQuietly();
    // A plant with a protocol file and an archive.
    const QString protocol = home.filePath(QStringLiteral("anlage.txt"));
    {
        QFile file(protocol);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("01.02.2014 10:00:00  angewählt\r\n");
    }
    const QString archive = home.filePath(QStringLiteral("nord.dat"));
    writeNewArchive(archive, 30, 2014, QDate(2014, 3, 15));
    // A phone book whose second row is selected.
    kovar::resetPhoneBook();
    kovar::phoneBookFileState().phoneBookReadWhole = true;
    kovar::phoneBookFileState().phoneBookReadPath = kovar::settings().terminal.phoneBookPath.toString();
    kovar::PhoneBookRecord& plant = kovar::phoneBook()[1];
    plant.Name = kovar::Variant::fromText(QStringLiteral("Anlage Nord"));
    plant.ProtocolFile = kovar::Variant::fromText(protocol);
    plant.QuarterHourFile = kovar::Variant::fromText(archive);
    kovar::settings().terminal.selectedRow = 1;
    ASSERT_EQ(kovar::savePhoneBookFile(), kovar::SaveOutcome::Written);

    expectOpens({QStringLiteral("the main window"), [&] { main.show(); }, named("frmTerminal"), {},
                 [](QWidget*) {}});

    const Opening editor{QStringLiteral("\"Protokoll editieren\""), {}, named("frmedit"), QSize(720, 520)};
    // The phone book closes itself 6 s after its load on the tests' time scale; it is held open from its show on.
    const auto heldPhoneBook = [](const QWidget* w) {
        if (w->objectName() != QLatin1String("frmtelefon"))
            return false;
        frmtelefon::instance().Timer99.setEnabled(false);
        return true;
    };
    expectOpens({QStringLiteral("the phone book"),
                 [&] { main.tbrButton(QStringLiteral("DialPhoneNumber"))->trigger(); }, heldPhoneBook, {},
                 [&](QWidget* book) {
                     Opening fromBook = editor;
                     fromBook.open = [&] { frmtelefon::instance().Command4->click(); };
                     expectOpens(fromBook);
                     book->close();
                 }});
    Opening fromToolbar = editor;
    fromToolbar.name = QStringLiteral("the protocol editor from the toolbar");
    fromToolbar.open = [&] { main.tbrButton(QStringLiteral("looksnap"))->trigger(); };
    expectOpens(fromToolbar);

    withRealDialogs([&] {
        const QString notSaved = QStringLiteral("Aktueller Zustand wird nicht gespeichert!!");
        expectOpens({QStringLiteral("the evaluation window"),
                     [&] { main.tbrButton(QStringLiteral("grafick"))->trigger(); }, named("frmgrafick"), {},
                     [&](QWidget* window) {
                         auto* evaluation = static_cast<frmgrafick*>(window);
                         ASSERT_TRUE(waitUntil([&] { return !evaluation->openingRunning(); }));
                         expectOpens({QStringLiteral("its box before closing without saving"),
                                      [&] { evaluation->schließen2->click(); }, boxSaying(notSaved), {},
                                      [](QWidget* box) { answer(box, QMessageBox::Ok); }, true});
                     }});
        expectOpens({QStringLiteral("the give-up box of a controller's reset shown later"),
                     [] {
                         platform::msgBoxLater(frmiepcore::ReloginAbandonedBox, platform::MsgButtons::OK,
                                               platform::MsgIcon::Exclamation, {}, 0, {});
                     },
                     boxSaying(frmiepcore::ReloginAbandonedBox), {},
                     [](QWidget* box) { answer(box, QMessageBox::Ok); }, true});
        expectOpens({QStringLiteral("\"Zeichenabstand Fernbedienung\""), [&] { main.mnuzeiabst->trigger(); },
                     ofKind<QInputDialog>(), {}, [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
        expectOpens({QStringLiteral("\"Zeichensatz Terminalfenster\""), [&] { main.zeisa2->trigger(); },
                     ofKind<QFontDialog>(), {}, [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
    });

    expectOpens({QStringLiteral("\"COM-Anschluß-Einstellungen\""), [&] { main.mnuProperties->trigger(); },
                 named("frmProperties")});
    expectOpens({QStringLiteral("\"Funktionstastenbelegung\""), [&] { main.mnuftast->trigger(); }, ofKind<frmftast>()});
    expectOpens({QStringLiteral("the fractal window"), [&] { main.frakt->trigger(); }, named("frmfrak")});

    const struct {
        QAction* item;
        const char* panel;
        QSize size;
    } panels[] = {
        {main.mnuquen, "frmquen", {361, 604}},   {main.mnudelsat, "frmdelsat", {420, 673}},
        {main.mnuiepcore, "frmiepcore", {420, 673}}, {main.mnuorvik, "frmorvik", {253, 585}},
        {main.mnuorvik2, "frmorvik2", {312, 518}},
    };
    for (const auto& p : panels) {
        expectOpens({QString::fromLatin1(p.panel), [&] { p.item->trigger(); }, named(p.panel), p.size,
                     [&](QWidget* panel) {
                         auto* maintenance = static_cast<kovar::maintenance::MaintenancePanel*>(panel);
                         if (QAbstractButton* lcd = maintenance->control(QStringLiteral("Command11"));
                             lcd && lcd->text().startsWith(QStringLiteral("Text auf LC-Display"))) {
                             expectOpens({QStringLiteral("the LCD text from ") + p.panel, [&] { lcd->click(); },
                                          named("frmputlcd"), {524, 341}});
                         }
                         panel->close();
                     }});
    }

    expectOpens({QStringLiteral("the transfer's progress"),
                 [] { frmCancelSend::instance().showTransfer(QStringLiteral("Datei wird übertragen")); },
                 named("frmCancelSend"), {}, [](QWidget* w) { w->hide(); }});

    expectOpens({QStringLiteral("the controller's day chart"),
                 [&] {
                     sim::DayRecord record;
                     record.values = sim::DayRecord::filled(20);
                     main.EmulateRemoteDisplay("\x1b\x1bG1" + record.bytes().value_or(QByteArray()) + "\x1b\x1bG0",
                                               kovar::Transport::Serial);
                 },
                 named("frmgraph96"), {}, [](QWidget* w) { static_cast<frmgraph96*>(w)->Unload(); }});

    frmsceno::setExitHook([](int) {});
    for (const vis::SiteConfig& site : {vis::siteAConfig(), vis::siteBConfig()}) {
        std::unique_ptr<frmsceno> visualisation;
        expectOpens({QStringLiteral("a visualisation"),
                     [&] {
                         visualisation = std::make_unique<frmsceno>(site);
                         visualisation->show();
                     },
                     named("frmsceno"), {}, [](QWidget* w) { w->hide(); }});
    }
}

} // namespace
