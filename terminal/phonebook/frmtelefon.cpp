// The phone book's window: building it, its load, its closes, the settings area and the import.
#include "phonebook/frmtelefon.h"

#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"
#include "shared/PhoneBookHooks.h"
#include "shared/Settings.h"

#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/Handlers.h"
#include "platform/Modal.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The single phone book of the run. instance creates it on first use, destroyInstance deletes it,
// and exists tells whether it was made without making it.
std::unique_ptr<frmtelefon>& instanceSlot()
{
    static std::unique_ptr<frmtelefon> slot;
    return slot;
}

// The built-in entry of a first run: the plant the program is delivered for, reached by its modem.
const char* const kFirstRunName = "Kerrowstr. Tollmar";
const char* const kFirstRunNumber = "05319876540";
const char* const kFirstRunRemarks = "Modemzugang";

} // namespace

// The records, their path and the read-whole mark as the load left them.
struct frmtelefon::AsLoaded {
    kovar::PhoneBookArray phoneBook;
    kovar::LegacyPhoneBookArray legacyPhoneBook;
    kovar::Variant phoneBookPath;
    bool readWhole = false;
    QString readPath;
};

// --- the window's frame ---------------------------------------------------------------------------------------------

PhoneBookWindow::PhoneBookWindow(frmtelefon& owner, QWidget* parent) : QDialog(parent), owner_(owner)
{
    setObjectName(QStringLiteral("frmtelefon"));
    setWindowTitle(QStringLiteral("Telefonbuch"));
}

void PhoneBookWindow::reject()
{
    // Esc: a close that no button started.
    owner_.Unload();
}

void PhoneBookWindow::closeEvent(QCloseEvent* event)
{
    // The close box runs Unload like the buttons, with the close flags as they stand. During an
    // Unload already under way the event is only accepted.
    if (!owner_.unloading_)
        owner_.Unload();
    // Accepted even when Unload had nothing to do, because the book was not loaded.
    event->accept();
}

// --- the object of the run ------------------------------------------------------------------------------------------

frmtelefon::frmtelefon()
{
    // Each timer is wired once, for the object's whole life; loads and tear-downs only switch them
    // on and off.
    Timer1.onTick(this, &frmtelefon::Timer1_Timer);
    Timer3.onTick(this, &frmtelefon::Timer3_Timer);
    Timer99.onTick(this, &frmtelefon::Timer99_Timer);
    Timer4.onTick(this, &frmtelefon::Timer4_Timer);
    Timer14.onTick(this, &frmtelefon::Timer14_Timer);
    Timer15.onTick(this, &frmtelefon::Timer15_Timer);
    Timer20.onTick(this, &frmtelefon::Timer20_Timer);
    Timer2.onTick(this, &frmtelefon::Timer2_Timer);
    Timer5.onTick(this, &frmtelefon::Timer5_Timer);
    setUpScheduler();
    // The timers run only while the window is loaded.
    Timer1.setEnabled(false);
    Timer3.setEnabled(false);
    Timer99.setEnabled(false);
    Timer20.setEnabled(false);
}

frmtelefon::~frmtelefon()
{
    // Cleared before the window is deleted. Its destroyed handler then clears view_, stops the
    // window timers and nulls the control pointers.
    loaded_ = false;
    delete view_;
}

frmtelefon& frmtelefon::instance()
{
    std::unique_ptr<frmtelefon>& slot = instanceSlot();
    if (!slot)
        slot.reset(new frmtelefon);
    return *slot;
}

bool frmtelefon::exists()
{
    // Tells without creating, for hooks that must not make a phone book.
    return bool(instanceSlot());
}

void frmtelefon::destroyInstance()
{
    instanceSlot().reset();
}

void frmtelefon::install(MainWindow mainWindow)
{
    // The main window's callbacks are stored before any hook can load the book, because Form_Load
    // calls them.
    instance().main_ = std::move(mainWindow);
    kovar::PhoneBookHooks& hooks = kovar::phoneBookHooks();
    // Each hook calls instance() only when it runs, so it reaches the book of that moment, made if
    // needed.
    hooks.weiterholen = [] { instance().weiterholen(); };
    hooks.telnetChecked = [] {
        // Loading hidden first puts the stored settings into the controls, so the answer reflects
        // them even if the window was never shown.
        frmtelefon& book = instance().ensureLoaded();
        return book.telnet && book.telnet->isChecked();
    };
    hooks.txtanrufer = [] {
        frmtelefon& book = instance().ensureLoaded();
        return book.txtanrufer ? platform::toCp1252(book.txtanrufer->text()) : QByteArray();
    };
    hooks.txtmodinit = [] {
        frmtelefon& book = instance().ensureLoaded();
        return book.txtmodinit ? platform::toCp1252(book.txtmodinit->text()) : QByteArray();
    };
    // Switching one of the phone book's timers loads it hidden, as reading its controls does.
    hooks.startTimer14 = [] { instance().ensureLoaded().Timer14.setEnabled(true); };
    hooks.startTimer15 = [] { instance().ensureLoaded().Timer15.setEnabled(true); };
    hooks.stopTimer4 = [] { instance().ensureLoaded().Timer4.setEnabled(false); };
    // Stopping needs no load: a phone book not yet made runs no collection.
    hooks.stopCollectionScheduler = [] {
        // Reports whether it was running, so the caller knows to resume it afterwards.
        if (!exists() || !instance().Timer2.enabled())
            return false;
        instance().Timer2.setEnabled(false);
        return true;
    };
    // Resumes only a book that exists; none is made for it.
    hooks.resumeCollectionScheduler = [] {
        if (exists())
            instance().Timer2.setEnabled(true);
    };
    // Stops the scheduler timer and then the scheduler itself, and only in a book that exists.
    hooks.endCollectionRun = [] {
        if (!exists())
            return;
        instance().Timer2.setEnabled(false);
        instance().scheduler.stop();
    };
    hooks.collectionRunHold = []() -> const kovar::ControllerOperationGate::Hold* {
        // A pointer into the living book, or null when no book has been made.
        return exists() ? &instance().scheduler.lineHold() : nullptr;
    };
    hooks.collectionEntryLine = []() -> std::optional<kovar::LinkLine> {
        return exists() ? instance().scheduler.entryLine() : std::nullopt;
    };
    // These read plain fields: they may create the book, but they never load it.
    hooks.vortagcheck = [] { return instance().vortagcheckValue; };
    hooks.viertelcheck = [] { return instance().viertelcheckValue; };
    hooks.loginUnderWay = [] { return exists() && instance().ipLogin.loginWindowOpen; };
}

frmtelefon& frmtelefon::ensureLoaded()
{
    // The load runs once per window; a call while loaded returns at once.
    if (!loaded_)
        Form_Load();
    return *this;
}

frmtelefon& frmtelefon::loadToShow()
{
    // The flag makes Form_Load read the files again even when they were read before. It is cleared
    // as soon as the load returns.
    loadingToShow_ = true;
    ensureLoaded();
    loadingToShow_ = false;
    return *this;
}

void frmtelefon::showModal()
{
    loadToShow();
    // A load that left no window, or a window already showing, is not run modally again.
    if (!loaded_ || view_->isVisible())
        return;
    QPointer<QDialog> view = view_;
    view->setWindowModality(Qt::ApplicationModal);
    platform::execModal(*view);
}

QColor frmtelefon::tooltipColour()
{
    return QApplication::palette().color(QPalette::ToolTipBase);
}

QColor frmtelefon::scrollBarColour()
{
    return QApplication::palette().color(QPalette::Midlight);
}

QColor frmtelefon::backColor(const QWidget* control)
{
    // Line edits paint their text area in Base; other controls use Window.
    if (qobject_cast<const QLineEdit*>(control))
        return control->palette().color(QPalette::Base);
    return control->palette().color(QPalette::Window);
}

int frmtelefon::firstVisibleEntry()
{
    // The stored first row, or 0 when the setting holds no integer.
    return kovar::settings().terminal.firstVisibleEntry.toInt(0);
}

void frmtelefon::setFirstVisibleEntry(int index)
{
    // Stored as a 16-bit integer; first rows up to 1991, the scroll bar's maximum, fit.
    kovar::settings().terminal.firstVisibleEntry = kovar::Variant::fromInteger(int16_t(index));
}

// --- building the controls ------------------------------------------------------------------------------------------

namespace {

QLabel* label(const QString& text, QWidget* parent, const char* name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QPushButton* button(const QString& text, QWidget* parent, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Not auto-default, so pressing Enter in a line edit presses no button by way of focus.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* textBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

} // namespace

void frmtelefon::buildView()
{
    // Parented to the main window, so it can be deleted with that window; the destroyed handler
    // below catches that case as well.
    auto* view = new PhoneBookWindow(*this, main_.window);
    view_ = view;
    // Runs whenever a window goes, by any route: its parent's deletion, the deferred delete of
    // tearDownView, or the book's destructor.
    connect(view, &QObject::destroyed, this, [this](QObject* gone) {
        if (gone == view_) {
            // Taken down with its owner window.
            view_ = nullptr;
            loaded_ = false;
            for (platform::FormTimer* timer : {&Timer1, &Timer3, &Timer99, &Timer20})
                timer->setEnabled(false);
        }
        // A window taken down while a newer one is already loaded leaves the newer one's controls alone.
        if (!view_)
            clearControls();
    });

    auto* layout = new QVBoxLayout(view);
    auto* menus = new QMenuBar(view);
    mnuEinstellungen = menus->addMenu(QStringLiteral("&Einstellungen"));
    mnutele = mnuEinstellungen->addAction(QStringLiteral("Telefonnummern importieren"));
    mnutele->setObjectName(QStringLiteral("mnutele"));
    platform::onEvent(mnutele, &QAction::triggered, this, &frmtelefon::mnutele_Click);
    mnulogin = menus->addMenu(QStringLiteral("&IP-Login"));
    mnulogin->setObjectName(QStringLiteral("mnulogin"));
    mnuuser = mnulogin->addAction(QStringLiteral("Login Username"));
    mnupass = mnulogin->addAction(QStringLiteral("Login Password"));
    mnuloginauto = mnulogin->addAction(QStringLiteral("automatisches Login"));
    mnuloginauto->setCheckable(true);
    platform::onEvent(mnuuser, &QAction::triggered, this, &frmtelefon::mnuuser_Click);
    platform::onEvent(mnupass, &QAction::triggered, this, &frmtelefon::mnupass_Click);
    platform::onEvent(mnuloginauto, &QAction::triggered, this, &frmtelefon::mnuloginauto_Click);
    layout->setMenuBar(menus);

    auto* listArea = new QWidget(view);
    buildList(listArea);
    layout->addWidget(listArea);

    auto* actions = new QHBoxLayout;
    Command1 = button(QStringLiteral("Wählen"), view, "Command1");
    Command5 = button(QStringLiteral("Freie Position einfügen"), view, "Command5");
    Command6 = button(QStringLiteral("Position löschen"), view, "Command6");
    Command7 = button(QStringLiteral("Suchen"), view, "Command7");
    Command2 = button(QStringLiteral("Positionen tauschen"), view, "Command2");
    Command4 = button(QStringLiteral("Protokoll editieren"), view, "Command4");
    Command4->hide();
    for (QPushButton* b : {Command1, Command5, Command6, Command7, Command2, Command4})
        actions->addWidget(b);
    actions->addStretch();
    layout->addLayout(actions);
    platform::onEvent(Command1, &QPushButton::clicked, this, &frmtelefon::Command1_Click);
    platform::onEvent(Command5, &QPushButton::clicked, this, &frmtelefon::Command5_Click);
    platform::onEvent(Command6, &QPushButton::clicked, this, &frmtelefon::Command6_Click);
    platform::onEvent(Command7, &QPushButton::clicked, this, &frmtelefon::Command7_Click);
    platform::onEvent(Command2, &QPushButton::clicked, this, &frmtelefon::Command2_Click);
    platform::onEvent(Command4, &QPushButton::clicked, this, &frmtelefon::Command4_Click);

    buildSwapPanel(view);
    layout->addWidget(Picture2);
    buildCollectionPanels(view, layout, actions);

    auto* settingsArea = new QFrame(view);
    settingsArea->setFrameShape(QFrame::StyledPanel);
    buildSettingsArea(settingsArea);
    layout->addWidget(settingsArea);

    auto* closing = new QHBoxLayout;
    Label22 = label(QString(), view, "Label22");
    // A dial that waits for the line says so until it goes out or is refused, also in a window opened again.
    labwaehlen = label(DialWaitsText, view, "labwaehlen");
    labwaehlen->setVisible(dialWaiting_);
    Command11 = button(QStringLiteral("Schließen und Änderungen SPEICHERN !!"), view, "Command11");
    cmdOK = button(QStringLiteral("OK"), view, "cmdOK");
    cmdCancel = button(QStringLiteral("Abbrechen"), view, "cmdCancel");
    closing->addWidget(Label22);
    closing->addWidget(labwaehlen);
    closing->addStretch();
    closing->addWidget(Command11);
    closing->addWidget(cmdOK);
    closing->addWidget(cmdCancel);
    layout->addLayout(closing);
    platform::onEvent(Command11, &QPushButton::clicked, this, &frmtelefon::Command11_Click);
    platform::onEvent(cmdOK, &QPushButton::clicked, this, &frmtelefon::cmdOK_Click);
    platform::onEvent(cmdCancel, &QPushButton::clicked, this, &frmtelefon::cmdCancel_Click);

    picauto = label(QString(), view, "picauto");
    picnotauto = label(QString(), view, "picnotauto");
    picauto->hide();
    picnotauto->hide();
    setUpEntryIcons();

    reserveColumnCaptions();
    namespace fc = platform::formcontrols;
    // Every caption each label will show is handed over before fitCaptions sizes the window.
    fc::reserveCaptions(Label11, {QStringLiteral("bitte 1. Tauschposition auswählen"),
                                  QStringLiteral("1. Tauschposition:"), QStringLiteral("Position")});
    fc::reserveCaptions(Label13, {QStringLiteral("bitte 2. Tauschposition auswählen"),
                                  QStringLiteral("2. Tauschposition:"), QStringLiteral("getauscht gegen Position")});
    // Runs last, once every control and reserved caption exists.
    fc::fitCaptions(*view);
}

void frmtelefon::buildList(QWidget* parent)
{
    auto* grid = new QGridLayout(parent);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(1);
    Label2 = label(QStringLiteral(" Index"), parent, "Label2");
    Label3 = label(QStringLiteral("  Projektname"), parent, "Label3");
    Label4 = label(QStringLiteral("  Telefonnummer"), parent, "Label4");
    Label5 = label(QStringLiteral("   Bemerkungen "), parent, "Label5");
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(Label3, 0, 2);
    grid->addWidget(Label4, 0, 3);
    grid->addWidget(Label5, 0, 4);

    // Row i of the grid shows entry firstVisibleEntry() + i. The widgets are made once per window
    // and refilled when the list scrolls.
    for (int i = 0; i < kRows; ++i) {
        const QString n = QString::number(i);
        auto* selector = new QFrame(parent);
        selector->setObjectName(QStringLiteral("Picture1_") + n);
        selector->setFrameShape(QFrame::Panel);
        selector->setFrameShadow(QFrame::Raised);
        selector->setFixedSize(16, 20);
        selector->setFocusPolicy(Qt::StrongFocus);
        // The selector frames send no click signals, so this book's eventFilter turns their
        // presses and keys into the Picture1 handlers.
        selector->installEventFilter(this);
        Picture1[i] = selector;

        nr[i] = textBox(parent, QStringLiteral("nr_") + n);
        nr[i]->setReadOnly(true);
        nr[i]->setFixedWidth(44);
        nam1[i] = textBox(parent, QStringLiteral("nam1_") + n);
        num1[i] = textBox(parent, QStringLiteral("num1_") + n);
        txtversch[i] = textBox(parent, QStringLiteral("txtversch_") + n);
        nam1[i]->setMinimumWidth(220);
        num1[i]->setMinimumWidth(160);
        txtversch[i]->setMinimumWidth(260);
        for (QLineEdit* cell : {nr[i], nam1[i], num1[i], txtversch[i]}) {
            cell->setAutoFillBackground(true);
            // The cells get the filter for their click handlers. The filter lets the press
            // through, so the cell still takes focus and places its cursor.
            cell->installEventFilter(this);
        }
        // i is captured by value, so each cell reports its own row.
        platform::onEvent(nam1[i], &QLineEdit::textChanged, this, [this, i] { nam1_Change(i); });
        platform::onEvent(num1[i], &QLineEdit::textChanged, this, [this, i] { num1_Change(i); });
        platform::onEvent(txtversch[i], &QLineEdit::textChanged, this, [this, i] { txtversch_Change(i); });

        Comausw[i] = button(QStringLiteral("..."), parent, "Comausw");
        // The helper's shared name is replaced with one per row.
        Comausw[i]->setObjectName(QStringLiteral("Comausw_") + n);
        Comausw[i]->setFixedWidth(24);
        Comausw[i]->hide();
        platform::onEvent(Comausw[i], &QPushButton::clicked, this, [this, i] { Comausw_Click(i); });

        visthumb[i] = label(QString(), parent, "visthumb");
        visthumb[i]->setObjectName(QStringLiteral("visthumb_") + n);
        visthumb[i]->setToolTip(QStringLiteral("Visualisierung vorhanden"));
        visthumb[i]->setFixedSize(16, 16);
        visthumb[i]->hide();
        viertthumb[i] = label(QString(), parent, "viertthumb");
        viertthumb[i]->setObjectName(QStringLiteral("viertthumb_") + n);
        viertthumb[i]->setToolTip(QStringLiteral("1/4h-Daten-Auswertung vorhanden"));
        viertthumb[i]->setFixedSize(16, 16);
        viertthumb[i]->hide();
        viertthumb[i]->installEventFilter(this);

        const int row = i + 1;
        grid->addWidget(Picture1[i], row, 0);
        grid->addWidget(nr[i], row, 1);
        grid->addWidget(nam1[i], row, 2);
        grid->addWidget(num1[i], row, 3);
        grid->addWidget(txtversch[i], row, 4);
        grid->addWidget(Comausw[i], row, 5);
        grid->addWidget(visthumb[i], row, 6);
        grid->addWidget(viertthumb[i], row, 7);
    }
    for (QLineEdit* box : nr) {
        QPalette p = box->palette();
        // The read-only index cells are tinted with the tooltip colour to set them apart from the
        // editable ones.
        p.setColor(QPalette::Base, tooltipColour());
        box->setPalette(p);
    }

    VScroll1 = new QScrollBar(Qt::Vertical, parent);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    grid->addWidget(VScroll1, 1, 8, kRows, 1);
    platform::onEvent(VScroll1, &QScrollBar::valueChanged, this, &frmtelefon::VScroll1_Change);

    auto* columnSwitch = new QHBoxLayout;
    Label8 = label(QString(), parent, "Label8");
    Label9 = label(QStringLiteral("Protokolldatei --->"), parent, "Label9");
    HScroll1 = new QScrollBar(Qt::Horizontal, parent);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    // The range is 1 to 4, matching columnMode, which each load sets to 1.
    HScroll1->setRange(1, 4);
    HScroll1->setPageStep(1);
    HScroll1->setValue(1);
    HScroll1->setFixedWidth(80);
    columnSwitch->addStretch();
    columnSwitch->addWidget(Label8);
    columnSwitch->addWidget(HScroll1);
    columnSwitch->addWidget(Label9);
    grid->addLayout(columnSwitch, kRows + 1, 2, 1, 6);
    platform::onEvent(HScroll1, &QScrollBar::valueChanged, this, &frmtelefon::HScroll1_Change);
}

void frmtelefon::buildSettingsArea(QWidget* parent)
{
    auto* grid = new QGridLayout(parent);
    txtanrufer = textBox(parent, QStringLiteral("txtanrufer"));
    txtmodinit = textBox(parent, QStringLiteral("txtmodinit"));
    txtprestrcheck = new QCheckBox(QStringLiteral("Voreinwahl                       benutzen?"), parent);
    txtprestrcheck->setObjectName(QStringLiteral("txtprestrcheck"));
    txtprestrtext = textBox(parent, QStringLiteral("txtprestrtext"));
    mdexport = textBox(parent, QStringLiteral("mdexport"));
    telnet = new QCheckBox(parent);
    telnet->setObjectName(QStringLiteral("telnet"));
    tellabel = label(QStringLiteral("Telnet über Voltaris Modem nutzen"), parent, "tellabel");
    telnet->hide();
    tellabel->hide();

    grid->addWidget(label(QStringLiteral("Standardeintrag für Anruferliste"), parent, "Label1"), 0, 0);
    grid->addWidget(txtanrufer, 0, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("Modeminitialisierung"), parent, "Label6"), 1, 0);
    auto* at = new QHBoxLayout;
    at->addWidget(label(QStringLiteral("AT"), parent, "Label7"));
    at->addWidget(txtmodinit);
    grid->addLayout(at, 1, 1, 1, 2);
    grid->addWidget(txtprestrcheck, 2, 0);
    grid->addWidget(txtprestrtext, 2, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("Standard-Port-NR. IP-Verbindungen"), parent, "Label15"), 3, 0);
    grid->addWidget(mdexport, 3, 1);
    auto* telnetRow = new QHBoxLayout;
    telnetRow->addWidget(telnet);
    telnetRow->addWidget(tellabel);
    telnetRow->addStretch();
    grid->addLayout(telnetRow, 4, 0, 1, 3);

    Picture3 = new QFrame(parent);
    Picture3->setObjectName(QStringLiteral("Picture3"));
    Picture3->setAutoFillBackground(true);
    auto* warning = new QHBoxLayout(Picture3);
    Label16 = label(QStringLiteral("Bitte sinnvollen Anmeldenamen eingeben!!   (z.B.: Fa. Wendrik,...)"), Picture3,
                    "Label16");
    warning->addWidget(Label16);
    // Spans the first two rows. loadSettingsArea shows it only while the caller name is the
    // placeholder.
    grid->addWidget(Picture3, 0, 3, 2, 1);

    // The filter serves the click handler; the change handler is connected below.
    txtanrufer->installEventFilter(this);
    platform::onEvent(txtanrufer, &QLineEdit::textChanged, this, &frmtelefon::txtanrufer_Change);
}

void frmtelefon::buildSwapPanel(QWidget* parent)
{
    Picture2 = new QFrame(parent);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setFrameShape(QFrame::Box);
    auto* grid = new QGridLayout(Picture2);
    Label10 = label(QStringLiteral("Positionen tauschen"), Picture2, "Label10");
    Label11 = label(QString(), Picture2, "Label11");
    Label12 = label(QString(), Picture2, "Label12");
    Label13 = label(QString(), Picture2, "Label13");
    Label14 = label(QString(), Picture2, "Label14");
    Command3 = button(QStringLiteral("Abbruch"), Picture2, "Command3");
    grid->addWidget(Label10, 0, 0, 1, 2);
    grid->addWidget(Label11, 1, 0);
    grid->addWidget(Label12, 1, 1);
    grid->addWidget(Label13, 2, 0);
    grid->addWidget(Label14, 2, 1);
    grid->addWidget(Command3, 3, 1);
    platform::onEvent(Command3, &QPushButton::clicked, this, &frmtelefon::Command3_Click);
    Picture2->hide();
}

void frmtelefon::clearControls()
{
    // Every control pointer is nulled once its window is gone, so code that tests them, such as
    // the hooks, never reaches a deleted widget. The collection controls are cleared by their own
    // helper.
    Picture1.fill(nullptr);
    nr.fill(nullptr);
    nam1.fill(nullptr);
    num1.fill(nullptr);
    txtversch.fill(nullptr);
    Comausw.fill(nullptr);
    visthumb.fill(nullptr);
    viertthumb.fill(nullptr);
    for (QLabel** l : {&picauto, &picnotauto, &Label2, &Label3, &Label4, &Label5, &Label8, &Label9, &tellabel, &Label16,
                       &Label22, &labwaehlen, &Label10, &Label11, &Label12, &Label13, &Label14})
        *l = nullptr;
    for (QLineEdit** t : {&txtanrufer, &txtmodinit, &txtprestrtext, &mdexport})
        *t = nullptr;
    for (QPushButton** b : {&Command1, &Command2, &Command4, &Command5, &Command6, &Command7, &Command11, &cmdOK,
                            &cmdCancel, &Command3})
        *b = nullptr;
    VScroll1 = HScroll1 = nullptr;
    txtprestrcheck = telnet = nullptr;
    Picture3 = Picture2 = nullptr;
    mnuEinstellungen = mnulogin = nullptr;
    mnutele = mnuuser = mnupass = mnuloginauto = nullptr;
    clearCollectionControls();
}

bool frmtelefon::eventFilter(QObject* watched, QEvent* event)
{
    // Between tearDownView and the deferred delete the controls still exist and still send events;
    // loaded_ keeps those events from reaching the handlers.
    if (!loaded_)
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    for (int i = 0; i < kRows; ++i) {
        // A press with any button is consumed once the handler has run.
        if (watched == viertthumb[i] && type == QEvent::MouseButtonPress) {
            viertthumb_MouseDown(i, static_cast<QMouseEvent*>(event)->button());
            return true;
        }
        if (watched == Picture1[i]) {
            // The press that begins a double click is its click; the second press is the double click.
            if (type == QEvent::MouseButtonPress) {
                // Presses with other buttons are swallowed too, so only the left button selects a
                // row.
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                    Picture1_Click(i);
                return true;
            }
            if (type == QEvent::MouseButtonDblClick) {
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                    Picture1_DblClick(i);
                return true;
            }
            if (type == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                // Paging, Home, End and the arrows get codes 33 to 40. Keys from space to Z pass
                // their Qt code, which equals the ASCII value in that range. Every other key keeps
                // 0 and goes on to the frame unhandled.
                int code = 0;
                switch (key->key()) {
                case Qt::Key_PageUp: code = 33; break;
                case Qt::Key_PageDown: code = 34; break;
                case Qt::Key_End: code = 35; break;
                case Qt::Key_Home: code = 36; break;
                case Qt::Key_Left: code = 37; break;
                case Qt::Key_Up: code = 38; break;
                case Qt::Key_Right: code = 39; break;
                case Qt::Key_Down: code = 40; break;
                default:
                    if (key->key() >= Qt::Key_Space && key->key() <= Qt::Key_Z)
                        code = key->key();
                    break;
                }
                if (code == 0)
                    return false;
                // Shift, Ctrl and Alt set bits 1, 2 and 4: Ctrl+Shift+Down calls
                // Picture1_KeyDown(i, 40, 3).
                int shift = 0;
                if (key->modifiers() & Qt::ShiftModifier)
                    shift |= 1;
                if (key->modifiers() & Qt::ControlModifier)
                    shift |= 2;
                if (key->modifiers() & Qt::AltModifier)
                    shift |= 4;
                Picture1_KeyDown(i, code, shift);
                return true;
            }
            // Other events on a selector, such as focus and paint, go on to the frame.
            return false;
        }
        // Cells react to presses only; the handlers below return false, so the press still reaches
        // the line edit.
        if (type != QEvent::MouseButtonPress)
            continue;
        if (watched == nr[i]) {
            nr_Click(i);
            return false;
        }
        if (watched == nam1[i]) {
            nam1_Click(i);
            return false;
        }
        if (watched == num1[i]) {
            num1_Click(i);
            return false;
        }
        if (watched == txtversch[i]) {
            txtversch_Click(i);
            return false;
        }
    }
    if (watched == txtanrufer && type == QEvent::MouseButtonPress)
        txtanrufer_Click();
    return QObject::eventFilter(watched, event);
}

// --- load -----------------------------------------------------------------------------------------------------------

void frmtelefon::Form_Load()
{
    kovar::ModuleState& ms = kovar::moduleState();
    kovar::TerminalSettings& t = kovar::settings().terminal;

    // A fresh window is built on every load; the previous one went with tearDownView or with its
    // parent.
    buildView();
    // Set right after building, before the rest of the load runs, so the event filter and hooks
    // already treat the book as loaded while the load's own handlers fire.
    loaded_ = true;
    swapAwaitingFirst = false;
    swapAwaitingSecond = false;
    blinkRed = false;
    Timer1.setEnabled(false);
    Timer3.setEnabled(true);

    if (main_.resetSecondsCounter)
        main_.resetSecondsCounter();

    view_->adjustSize();
    const QSize screen = platform::screenSize();
    // Centred on the screen, after adjustSize has given the window its real size.
    platform::placeWindow(*view_, {(screen.width() - view_->width()) / 2, (screen.height() - view_->height()) / 2});

    loadSettingsArea();
    // The files are read on the first load and on every load meant to show the window. A later
    // hidden load keeps the records already in memory.
    if (loadingToShow_ || !recordsRead_)
        readFiles();

    // The built-in entry of a first run, unless the phone book brought along already has a record 0.
    if (t.restartCounter.number() == 1.0) {
        kovar::PhoneBookRecord& first = kovar::phoneBook()[0];
        // Record 0 is filled only when it has neither a name nor a number; either one present
        // leaves it as it is.
        if (!kovar::holdsValue(first.Name) && !kovar::holdsValue(first.Number)) {
            first.Name = kovar::Variant::fromBytes(kFirstRunName);
            first.Number = kovar::Variant::fromBytes(kFirstRunNumber);
            first.VisualisationFile = kovar::Variant::fromText(
                kovar::programFilePath(platform::programFolder(), QStringLiteral("kerrowvis.exe")));
            first.Remarks = kovar::Variant::fromBytes(kFirstRunRemarks);
        }
        // Row 0 shows the record at once, whether it was filled here or brought along.
        showCell(nam1[0], first.Name.toString());
        showCell(num1[0], first.Number.toString());
    }

    // The display snapshots are read only while no snapshot has been taken; their whole-read mark
    // is recorded with the path it belongs to.
    if (!ms.snapshotTaken) {
        const QString path = t.snapshotFilePath.toString();
        kovar::PhoneBookFileState& files = kovar::phoneBookFileState();
        files.snapshotsReadWhole = kovar::readDisplaySnapshotFile(path, kovar::displaySnapshots());
        files.snapshotsReadPath = path;
    }

    // Settings below version 22 are raised to it once, and in that step every legacy record's
    // CollectMode is reset to 0.
    if (t.settingsVersion2.isBelow(22)) {
        t.settingsVersion2 = kovar::Variant::fromInteger(22);
        for (kovar::LegacyPhoneRecord& r : kovar::legacyPhoneBook())
            r.CollectMode = 0;
    }

    // "Abbrechen" goes back to the records as they are now.
    if (!asLoaded_)
        asLoaded_ = std::make_unique<AsLoaded>();
    // The object is made once and overwritten on every load, after the reads and first-run
    // changes, so "Abbrechen" restores exactly what this window began with.
    asLoaded_->phoneBook = kovar::phoneBook();
    asLoaded_->legacyPhoneBook = kovar::legacyPhoneBook();
    asLoaded_->phoneBookPath = t.phoneBookPath;
    asLoaded_->readWhole = kovar::phoneBookFileState().phoneBookReadWhole;
    asLoaded_->readPath = kovar::phoneBookFileState().phoneBookReadPath;

    // The bar caps the first visible row at 1991; a page moves five rows.
    VScroll1->setRange(0, 1991);
    VScroll1->setPageStep(5);
    VScroll1->setSingleStep(1);

    // Nothing is selected until the stored row is clicked below.
    ms.selectedEntryIndex = -1;
    columnMode = 1;
    // A stored first row the scroll bar cannot take leaves it at its start.
    const std::optional<int32_t> first = t.firstVisibleEntry.toInt32();
    if (first && *first >= 0 && *first <= 1991)
        VScroll1->setValue(*first);
    // Called directly because setValue emits no change when the value stays 0, and the rows must
    // be filled either way.
    VScroll1_Change();

    const int row = t.selectedRow;
    // Rows 0 to 9 are valid. The -1 that copyBack stores for a selection out of view selects
    // nothing.
    if (row >= 0 && row <= 9) {
        Picture1_Click(row);
        const int index = firstVisibleEntry() + row;
        // The phone-book index of the restored row, checked against the book size before its
        // snapshot goes to the main window.
        if (main_.setSnapshot && index >= 0 && index < kovar::kPhoneBookSize)
            main_.setSnapshot(kovar::phoneBook()[std::size_t(index)].Snapshot.toBytes());
    }

    RefreshEntryDetails();

    // The project name follows the selection that the click just made, if any.
    if (ms.selectedEntryIndex >= 0)
        ms.projectName = kovar::phoneBook()[std::size_t(ms.selectedEntryIndex)].Name.toString();
    if (main_.setProjectPanel)
        main_.setProjectPanel(ms.projectName);

    // The checkable menu item mirrors the stored automatic-login setting on each load.
    mnuloginauto->setChecked(kovar::settings().network.autoLogin.toBool());

    // The modem is initialised on the first load of the run only; the flag stays set across
    // windows.
    if (!modemInitStarted) {
        if (main_.startModemInit)
            main_.startModemInit();
        modemInitStarted = true;
    }

    // Every load restarts the auto-close count of 300 ticks.
    autoCloseTicks = 0;
    Timer99.setEnabled(true);
    // The login window goes on (or, with none open, ends at the first tick).
    Timer20.setEnabled(true);
}

void frmtelefon::loadSettingsArea()
{
    const kovar::TerminalSettings& t = kovar::settings().terminal;
    const kovar::NetworkSettings& n = kovar::settings().network;
    txtanrufer->setText(t.callerName.toString());
    // The warning shows only while the caller name is "Benutzer" in any case.
    Picture3->setVisible(txtanrufer->text().compare(QStringLiteral("Benutzer"), Qt::CaseInsensitive) == 0);
    txtmodinit->setText(t.modemInit.toString());
    // Stored flags count as set only when they are exactly 1.
    txtprestrcheck->setChecked(t.usePrefix.number() == 1.0);
    txtprestrtext->setText(t.dialPrefix.toString());
    mdexport->setText(n.defaultTcpPort.toString());
    // The telnet box and its label, hidden when built, are shown on every load.
    telnet->setVisible(true);
    tellabel->setVisible(true);
    telnet->setChecked(n.useOperatorTelnet.number() == 1.0);
}

void frmtelefon::readFiles()
{
    const QString path = kovar::settings().terminal.phoneBookPath.toString();
    kovar::PhoneBookFileState& files = kovar::phoneBookFileState();
    // Both arrays are filled from one file, and its whole-read mark is kept with the path it
    // belongs to.
    files.phoneBookReadWhole = kovar::readPhoneBookFile(path, kovar::legacyPhoneBook(), kovar::phoneBook());
    files.phoneBookReadPath = path;
    // Set after the first read, so later hidden loads skip reading.
    recordsRead_ = true;
}

// --- closes ---------------------------------------------------------------------------------------------------------

void frmtelefon::cmdOK_Click()
{
    // The flags describe this one close. Form_QueryUnload reads them and then resets both to
    // false.
    closeWithoutSaving = true;
    closeCancelled = false;
    Unload();
}

void frmtelefon::cmdCancel_Click()
{
    // No save, and the records go back to their state at load.
    closeWithoutSaving = true;
    closeCancelled = true;
    Unload();
}

void frmtelefon::Command11_Click()
{
    // Saves the phone-book file. A close that no button started, such as Esc, the close box or a
    // hook, finds both flags false as the last query left them, so it saves too.
    closeWithoutSaving = false;
    closeCancelled = false;
    Unload();
}

void frmtelefon::Unload()
{
    // unloading_ blocks re-entry from the close event or Esc while the query shows its dialogs.
    if (!loaded_ || unloading_)
        return;
    unloading_ = true;
    // The query runs before the tear-down, because copyBack reads the window's controls.
    Form_QueryUnload();
    tearDownView();
    unloading_ = false;
}

void frmtelefon::Form_QueryUnload()
{
    OwnDialog own(*this);
    // The mode a button chose holds for its own close only.
    const bool save = !closeWithoutSaving;
    const bool copy = !closeCancelled;
    closeWithoutSaving = false;
    closeCancelled = false;

    if (save) {
        // The snapshot file is written only when the phone-book save was not refused.
        if (kovar::savePhoneBookFile() != kovar::SaveOutcome::Refused)
            kovar::saveDisplaySnapshotFile();
    }
    // With any close but "Abbrechen" the settings area goes back into the settings, even with OK,
    // which saves no file.
    if (copy) {
        copyBack();
    } else if (asLoaded_) {
        // "Abbrechen": the records, and with them their file, as the load left them.
        kovar::phoneBook() = asLoaded_->phoneBook;
        kovar::legacyPhoneBook() = asLoaded_->legacyPhoneBook;
        kovar::settings().terminal.phoneBookPath = asLoaded_->phoneBookPath;
        kovar::phoneBookFileState().phoneBookReadWhole = asLoaded_->readWhole;
        kovar::phoneBookFileState().phoneBookReadPath = asLoaded_->readPath;
    }
}

void frmtelefon::copyBack()
{
    kovar::ModuleState& ms = kovar::moduleState();
    kovar::TerminalSettings& t = kovar::settings().terminal;
    kovar::NetworkSettings& n = kovar::settings().network;
    const int selected = ms.selectedEntryIndex;
    // The selection may be -1; hasSelection guards each array access below.
    const bool hasSelection = selected >= 0 && selected < kovar::kPhoneBookSize;

    t.callerName = kovar::Variant::fromText(txtanrufer->text());
    t.modemInit = kovar::Variant::fromText(txtmodinit->text());

    if (hasSelection) {
        ms.visualisationPath = kovar::phoneBook()[std::size_t(selected)].VisualisationFile.toString();
        RefreshEntryDetails();
    }

    // The selection's place among the visible rows: entry 125 with first row 120 is stored as row
    // 5. A selection scrolled out of view stores -1, so the next load selects nothing.
    const int row = ms.selectedEntryIndex - firstVisibleEntry();
    t.selectedRow = int16_t(ms.selectedEntryIndex >= 0 && row >= 0 && row <= 9 ? row : -1);

    if (hasSelection && main_.setSnapshot)
        main_.setSnapshot(kovar::phoneBook()[std::size_t(selected)].Snapshot.toBytes());

    const QByteArray prefix = platform::toCp1252(txtprestrtext->text());
    // An invalid prefix is never stored. The user is told only when it differs from the stored
    // prefix and the window is visible, so a hidden close passes without a message.
    if (kovar::isDialPrefix(prefix)) {
        t.dialPrefix = kovar::Variant::fromBytes(prefix);
    } else if (prefix != t.dialPrefix.toBytes() && view_->isVisible()) {
        platform::msgBox(QStringLiteral("Die Voreinwahl enthält unzulässige Zeichen und wird nicht übernommen."),
                         platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    }
    n.defaultTcpPort = kovar::Variant::fromText(mdexport->text());
    t.usePrefix = kovar::Variant::fromInteger(txtprestrcheck->isChecked() ? 1 : 0);
    n.useOperatorTelnet = kovar::Variant::fromInteger(telnet->isChecked() ? 1 : 0);

    const QString panel = main_.projectPanel ? main_.projectPanel() : QString();
    // A panel whose text contains "angewählt", in any case, keeps its text; otherwise it takes the
    // selected entry's name.
    if (!panel.contains(QStringLiteral("angewählt"), Qt::CaseInsensitive) && hasSelection) {
        ms.projectName = kovar::phoneBook()[std::size_t(selected)].Name.toString();
        if (main_.setProjectPanel)
            main_.setProjectPanel(ms.projectName);
    }
}

void frmtelefon::tearDownView()
{
    // Cleared first: the controls stay alive until the deferred delete, and loaded_ keeps their
    // events away from the handlers meanwhile.
    loaded_ = false;
    swapAwaitingFirst = false;
    swapAwaitingSecond = false;
    for (platform::FormTimer* timer : {&Timer1, &Timer3, &Timer99, &Timer20})
        timer->setEnabled(false);
    QDialog* view = view_;
    // Cleared now, so when the deferred delete fires, its destroyed handler leaves loaded_ and the
    // timers of any window loaded since then alone.
    view_ = nullptr;
    if (!view)
        return;
    // Ends a modal run of the window (a dialog still open on it ends as cancelled as it hides); the controls go once
    // the handler that closed it has returned, also when it waits meanwhile.
    view->done(QDialog::Rejected);
    view->hide();
    platform::deleteLater(view);
}

void frmtelefon::Timer99_Timer()
{
    // Ticks are not counted while ownDialogs_ is above zero.
    if (ownDialogs_ > 0)
        return;
    ++autoCloseTicks;
    // Shows the ticks left: after 100 ticks it reads 200.
    Label22->setText(QString::number(300 - autoCloseTicks));
    // At tick 301 the window closes as with OK: the settings are copied back and no file is saved.
    if (autoCloseTicks > 300) {
        Timer99.setEnabled(false);
        cmdOK_Click();
    }
}

// --- import ---------------------------------------------------------------------------------------------------------

void frmtelefon::mnutele_Click()
{
    kovar::TerminalSettings& t = kovar::settings().terminal;
    // The window from the start is kept so that viewAlive can test it once the file dialog
    // returns; nothing is imported for a window that went meanwhile.
    QDialog* view = view_;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Open;
    request.title = QStringLiteral("Telefonnummern importieren");
    request.filter = QStringLiteral("Alle Dateien (*.*)|*.*");
    request.initDir = platform::folderOfPath(t.phoneBookPath.toString());
    request.fileName = QStringLiteral("telefon.par");
    request.fileMustExist = true;
    std::optional<QString> chosen;
    {
        OwnDialog own(*this);
        chosen = platform::chooseFile(request);
    }
    if (!chosen || !viewAlive(view))
        return;

    // The file is read into new arrays first, so a failed import leaves the book in memory
    // untouched.
    auto legacy = std::make_unique<kovar::LegacyPhoneBookArray>();
    auto records = std::make_unique<kovar::PhoneBookArray>();
    const kovar::PhoneBookImport read = kovar::importPhoneBookFile(*chosen, *legacy, *records);
    if (read != kovar::PhoneBookImport::Read) {
        // The book, its path and the files stay as they are.
        OwnDialog own(*this);
        platform::msgBox(read == kovar::PhoneBookImport::Missing
                             ? *chosen + QStringLiteral(" nicht gefunden!")
                             : QStringLiteral("Datei kann nicht als Telefonbuch gelesen werden: ") + *chosen,
                         platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return;
    }
    // Only a read that succeeded replaces the path, the records and the file-state marks, all
    // together. The whole-read mark is set because the import read the whole file.
    t.phoneBookPath = kovar::Variant::fromText(*chosen);
    kovar::legacyPhoneBook() = *legacy;
    kovar::phoneBook() = *records;
    kovar::PhoneBookFileState& files = kovar::phoneBookFileState();
    files.phoneBookReadWhole = true;
    files.phoneBookReadPath = t.phoneBookPath.toString();
    // Called directly because the scroll bar's value has not changed, yet the rows must show the
    // new records.
    VScroll1_Change();
}

