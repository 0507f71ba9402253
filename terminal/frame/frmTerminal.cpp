/*
 * The main terminal window builds its controls, menus, tool bar, status bar and timer hooks in the
 * constructor and wires the serial port, socket and helper windows. Only then does it run
 * Form_Load, so every handler finds its widgets in place. Menu items and tool buttons come from
 * small lambdas that name each action after its design key and route triggers through
 * platform::onEvent to member handlers. For checkable actions, Qt's automatic toggle is undone so
 * that the handler alone sets the check state. Status panels are kept in panels_ by key and tool
 * buttons are found by object name.
 */
#include "frame/frmTerminal.h"

#include "phonebook/frmtelefon.h"

#include "platform/FormControls.h"
#include "platform/Handlers.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>

// Emits clicked only for a left-button release still inside the label, so moving off before
// releasing cancels the click; the base handler runs first either way.
void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

namespace {

QLabel* makeLamp(QWidget* parent, const QString& toolTip)
{
    // A 14-pixel boxed square whose colour is its palette's Window colour; it is filled because
    // autoFillBackground is set, and setBackColor changes it later.
    auto* lamp = new QLabel(parent);
    lamp->setFixedSize(14, 14);
    lamp->setFrameShape(QFrame::Box);
    lamp->setAutoFillBackground(true);
    lamp->setToolTip(toolTip);
    return lamp;
}

QPixmap portPixmap(const QColor& colour)
{
    // A 16 x 16 symbol on a transparent background: a rectangle in the given colour with two short
    // lines to its right.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(colour);
    p.drawRect(2, 5, 8, 6);
    p.drawLine(10, 7, 14, 7);
    p.drawLine(10, 9, 14, 9);
    return pixmap;
}

// Creates a named line edit that is never shown.
QLineEdit* hiddenTextBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->hide();
    return box;
}

} // namespace

frmTerminal::frmTerminal(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmTerminal"));
    // Controls first, then menus, tool bar, status bar and timers; the signal connections and
    // Form_Load follow once every widget exists.
    buildControls();
    buildMenus();
    buildToolBar();
    buildStatusBar();
    connectTimers();

    // Serial and socket events go straight to their handlers; the other wiring is grouped in the
    // wire helpers below.
    connect(&MSComm1, &platform::SerialPort::onComm, this, &frmTerminal::MSComm1_OnComm);
    connect(&MSComm1, &platform::SerialPort::lost, this, &frmTerminal::MSComm1_Lost);
    connect(&Winsock1, &platform::TcpSocket::connected, this, &frmTerminal::Winsock1_Connect);
    connect(&Winsock1, &platform::TcpSocket::dataArrival, this, &frmTerminal::Winsock1_DataArrival);
    connect(&Winsock1, &platform::TcpSocket::error, this, &frmTerminal::Winsock1_Error);
    connect(&Winsock1, &platform::TcpSocket::closed, this, &frmTerminal::Winsock1_Close);
    wireLink();
    wireScanner();
    wirePhoneBook();
    wireArchiveWindow();
    wireKeysAndRecording();

    Form_Load();
}

frmTerminal::~frmTerminal()
{
    // Detaches the window from the application's event filters before its members are destroyed.
    qApp->removeEventFilter(this);
    // The phone book's window belongs to this one; it goes first, without a close (the program has ended).
    frmtelefon::destroyInstance();
}

void frmTerminal::buildControls()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);

    // The view shows link.txtterm, the same text model writeToTerminal inserts into, with blue
    // text.
    txtterm = new kovar::TextBoxView(link.txtterm, client);
    txtterm->setObjectName(QStringLiteral("txtterm"));
    txtterm->setTextColor(QColor(0, 0, 255));

    buildRemoteDisplay(client);

    // The snapshot view and its clear button start hidden.
    txtsnapshot = new kovar::TextBoxView(snapshotText, client);
    txtsnapshot->setObjectName(QStringLiteral("txtsnapshot"));
    txtsnapshot->setFont(QFont(QStringLiteral("Courier New")));
    txtsnapshot->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtsnapshot->hide();
    clrtxtsnap = new QPushButton(QStringLiteral("Löschen"), client);
    clrtxtsnap->setObjectName(QStringLiteral("clrtxtsnap"));
    clrtxtsnap->setToolTip(QStringLiteral("Displayaufnahmen löschen"));
    clrtxtsnap->hide();
    platform::onEvent(clrtxtsnap, &QPushButton::clicked, this, &frmTerminal::clrtxtsnap_Click);

    txttest10 = new kovar::TextBoxView(link.txttest10, client);
    txttest10->setObjectName(QStringLiteral("txttest10"));
    txttest10->hide();

    txttovis = hiddenTextBox(client, "txttovis");
    txttovis2 = hiddenTextBox(client, "txttovis2");
    txttoterm = hiddenTextBox(client, "txttoterm");
    txtbattload = hiddenTextBox(client, "txtbattload");
    txtprotschreib = hiddenTextBox(client, "txtprotschreib");
    txtprotwarn = hiddenTextBox(client, "txtprotwarn");

    // The state of the serial port and the data lamps of both links.
    Frame1 = new QFrame(client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::StyledPanel);
    // A fixed 560 x 26 frame; the lamps and labels inside sit at fixed pixel positions.
    Frame1->resize(560, 26);

    const QString toggleTip = QStringLiteral("Öffnet/schließt Anschluß");
    // The two port images share one place, and whichever is stacked in front is the state shown;
    // frontImage reads it back.
    imgConnected = new ClickLabel(Frame1);
    imgConnected->setObjectName(QStringLiteral("imgConnected"));
    imgConnected->setPixmap(portPixmap(QColor(0, 255, 0)));
    imgConnected->setGeometry(5, 5, 16, 16);
    imgConnected->setToolTip(toggleTip);
    imgNotConnected = new ClickLabel(Frame1);
    imgNotConnected->setObjectName(QStringLiteral("imgNotConnected"));
    imgNotConnected->setPixmap(portPixmap(QColor(255, 0, 0)));
    imgNotConnected->setGeometry(5, 5, 16, 16);
    imgNotConnected->setToolTip(toggleTip);
    // Both images take the click, whichever of them is in front.
    platform::onEvent(imgConnected, &ClickLabel::clicked, this, &frmTerminal::imgConnected_Click);
    platform::onEvent(imgNotConnected, &ClickLabel::clicked, this, &frmTerminal::imgNotConnected_Click);

    Picture5 = makeLamp(Frame1, QStringLiteral("Mit Click umschalten"));
    Picture5->setObjectName(QStringLiteral("Picture5"));
    Picture5->move(26, 6);
    // Starts red.
    setBackColor(Picture5, QColor(255, 0, 0));

    Label4 = new ClickLabel(QStringLiteral("COM  geschlossen"), Frame1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setToolTip(QStringLiteral("Zustand des Communikationsanschlusses"));
    // Placed right of the image and Picture5.
    Label4->setGeometry(46, 4, 120, 18);
    platform::onEvent(Label4, &ClickLabel::clicked, this, &frmTerminal::Label4_Click);

    // Places a lamp at x and its caption 18 pixels to its right, in the same row as the other
    // lamps.
    auto lampWithLabel = [this](const char* lampName, const QString& lampTip, const char* labelName,
                                const QString& caption, const QString& labelTip, int x, QLabel*& lamp,
                                QLabel*& label) {
        lamp = makeLamp(Frame1, lampTip);
        lamp->setObjectName(QString::fromLatin1(lampName));
        lamp->move(x, 6);
        label = new QLabel(caption, Frame1);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setToolTip(labelTip);
        label->setGeometry(x + 18, 4, 30, 18);
    };
    const QString fromModem = QStringLiteral("Daten vom Modem");
    const QString toModem = QStringLiteral("Daten zum Modem");
    // Serial TxD at x 175 and RxD at 225, then the TCP/IP pair at 300 and 350. That pair uses the
    // modem texts as lamp tips and names TCP/IP only in its label tips.
    lampWithLabel("Picture3", toModem, "Label2", QStringLiteral("TxD"), toModem, 175, Picture3, Label2);
    lampWithLabel("Picture4", fromModem, "Label3", QStringLiteral("RxD"), fromModem, 225, Picture4, Label3);
    lampWithLabel("Picture7", fromModem, "Label6", QStringLiteral("RxD"), QStringLiteral("Daten von TCP/IP"), 300,
                  Picture7, Label6);
    lampWithLabel("Picture8", toModem, "Label7", QStringLiteral("TxD"), QStringLiteral("Daten zu TCP/IP"), 350,
                  Picture8, Label7);

    // Picture6 has no tool tip; Label5 takes its captions from socketStateCaptions.
    Picture6 = makeLamp(Frame1, QString());
    Picture6->setObjectName(QStringLiteral("Picture6"));
    Picture6->move(410, 6);
    Label5 = new QLabel(Frame1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(428, 4, 125, 18);
    // Registers every caption Label4 and Label5 can take with the form-controls helper.
    platform::formcontrols::reserveCaptions(Label4,
                                            {QStringLiteral("COM geöffnet"), QStringLiteral("COM geschlossen")});
    platform::formcontrols::reserveCaptions(Label5, socketStateCaptions());

    // Shown when a text cannot go out because the socket is not connected; hidden again once it is.
    picipunterbr = new QFrame(client);
    picipunterbr->setObjectName(QStringLiteral("picipunterbr"));
    picipunterbr->setFrameShape(QFrame::Box);
    picipunterbr->setAutoFillBackground(true);
    Label16 = new QLabel(QStringLiteral("IP-Verbindung unterbrochen"), picipunterbr);
    Label16->setObjectName(QStringLiteral("Label16"));
    Label16->move(6, 4);
    Label16->adjustSize();
    // Sized around the label with 6 pixels left and right and 4 above and below.
    picipunterbr->resize(Label16->sizeHint() + QSize(12, 8));
    picipunterbr->hide();

    Command1 = new QPushButton(QStringLiteral("Command1"), client);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->resize(80, 24);
    platform::onEvent(Command1, &QPushButton::clicked, this, &frmTerminal::Command1_Click);

    // Shows the seconds counter beside the test button.
    txttest3 = new QLineEdit(client);
    txttest3->setObjectName(QStringLiteral("txttest3"));
    txttest3->resize(80, 24);

    // Every key of the window goes to the controller: only the terminal window and the remote display take the focus,
    // no button or box shows it where no key reaches.
    for (QWidget* w : std::initializer_list<QWidget*>{Command1, txttest3, clrtxtsnap, txtsnapshot, txttest10})
        w->setFocusPolicy(Qt::NoFocus);

    // The controls beside the lamp frame are placed from its width when the window is laid out.
    platform::formcontrols::fitCaptions(*this);
}

void frmTerminal::buildMenus()
{
    QMenuBar* bar = menuBar();
    // Adds a submenu when the parent is a QMenu, otherwise a top-level menu on the bar, and names
    // it.
    auto menu = [this](QWidget* parentMenu, const char* name, const QString& caption) {
        QMenu* m = nullptr;
        if (auto* asMenu = qobject_cast<QMenu*>(parentMenu))
            m = asMenu->addMenu(caption);
        else
            m = menuBar()->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // Adds a named action whose trigger calls a member handler without arguments.
    auto item = [this](QMenu* m, const QString& name, const QString& caption, void (frmTerminal::*handler)()) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        platform::onEvent(a, &QAction::triggered, this, [this, a, handler] {
            // A check mark shows the state its handler switches, not the click: Qt has already toggled it, so it is
            // put back and the handler sets it.
            if (a->isCheckable())
                a->setChecked(!a->isChecked());
            (this->*handler)();
        });
        return a;
    };
    // Indexed items share one handler and each passes its fixed index; the name records it as
    // name(index), e.g. savebatdelsa(3).
    auto indexed = [this](QMenu* m, const char* name, int index, const QString& caption,
                          void (frmTerminal::*handler)(int)) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QStringLiteral("%1(%2)").arg(QString::fromLatin1(name)).arg(index));
        platform::onEvent(a, &QAction::triggered, this, [this, handler, index] { (this->*handler)(index); });
        return a;
    };
    // Separators are named too.
    auto separator = [](QMenu* m, const char* name) {
        QAction* a = m->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto checkable = [](QAction* a) {
        a->setCheckable(true);
        return a;
    };

    mnuFile = menu(bar, "mnuFile", QStringLiteral("&Datei"));
    mnuOpenLog = item(mnuFile, QStringLiteral("mnuOpenLog"), QStringLiteral("LOG-Datei ö&ffnen..."),
                      &frmTerminal::mnuOpenLog_Click);
    mnuCloseLog = item(mnuFile, QStringLiteral("mnuCloseLog"), QStringLiteral("LOG-Datei s&chließen"),
                       &frmTerminal::mnuCloseLog_Click);
    // Starts disabled.
    mnuCloseLog->setEnabled(false);
    M3 = separator(mnuFile, "M3");
    Bar2 = separator(mnuFile, "Bar2");
    mnuFileExit = item(mnuFile, QStringLiteral("mnuFileExit"), QStringLiteral("&Beenden"),
                       &frmTerminal::mnuFileExit_Click);

    mnuPort = menu(bar, "mnuPort", QStringLiteral("&COM-Anschluß"));
    // Checkable, so its mark shows whether the port is open, as the handlers and the COM settings
    // dialog set it.
    mnuOpen = checkable(item(mnuPort, QStringLiteral("mnuOpen"), QStringLiteral("Anschluß ö&ffnen"),
                             &frmTerminal::mnuOpen_Click));
    MBar1 = separator(mnuPort, "MBar1");
    mnuProperties = item(mnuPort, QStringLiteral("mnuProperties"), QStringLiteral("&Einstellungen..."),
                         &frmTerminal::mnuProperties_Click);
    modinit = item(mnuPort, QStringLiteral("modinit"), QStringLiteral("Modem initialisieren"),
                   &frmTerminal::modinit_Click);
    modsearch = item(mnuPort, QStringLiteral("modsearch"), QStringLiteral("Modem suchen"),
                     &frmTerminal::modsearch_Click);

    mnuCall = menu(bar, "mnuCall", QStringLiteral("&Anruf"));
    mnutelefonbuch = item(mnuCall, QStringLiteral("mnutelefonbuch"), QStringLiteral("Telefonnummer &wählen..."),
                          &frmTerminal::mnutelefonbuch_Click);
    mnuHangUp = item(mnuCall, QStringLiteral("mnuHangUp"), QStringLiteral("Telefon &auflegen"),
                     &frmTerminal::mnuHangUp_Click);
    // Starts disabled.
    mnuHangUp->setEnabled(false);
    // Checkable; its mark is set by fernbedauto_Click.
    fernbedauto = checkable(item(mnuCall, QStringLiteral("fernbedauto"),
                                 QStringLiteral("Fernbedienung automatisch starten"),
                                 &frmTerminal::fernbedauto_Click));

    mnuzeisa = menu(bar, "mnuzeisa", QStringLiteral("&Darstellung"));
    zeisa = item(mnuzeisa, QStringLiteral("zeisa"), QStringLiteral("Zeichensatz Fernbedienung"),
                 &frmTerminal::zeisa_Click);
    mnukorrinv = item(mnuzeisa, QStringLiteral("mnukorrinv"), QStringLiteral("Korrekturwert inverse Darstellung"),
                      &frmTerminal::mnukorrinv_Click);
    mnuzeiabst = item(mnuzeisa, QStringLiteral("mnuzeiabst"), QStringLiteral("Zeichenabstand Fernbedienung"),
                      &frmTerminal::mnuzeiabst_Click);
    // Checkable; its mark is set by termfarb_Click.
    termfarb = checkable(item(mnuzeisa, QStringLiteral("termfarb"), QStringLiteral("Fernbedienung blau/gelb"),
                              &frmTerminal::termfarb_Click));
    zeisa2 = item(mnuzeisa, QStringLiteral("zeisa2"), QStringLiteral("Zeichensatz Terminalfenster"),
                  &frmTerminal::zeisa2_Click);
    frakt = item(mnuzeisa, QStringLiteral("frakt"), QStringLiteral("Fraktal berechnen"), &frmTerminal::frakt_Click);

    mnubat = menu(bar, "mnubat", QStringLiteral("&Gepufferte Daten"));
    mnubatt1 = menu(mnubat, "mnubatt1", QStringLiteral("BATRAM1 sichern"));
    // Slots 1 to 4 hold these items, and the same index reaches savebatdelsa_Click.
    savebatdelsa[1] = indexed(mnubatt1, "savebatdelsa", 1,
                              QStringLiteral("Delsa: h0.BATRAM1 auf PC Datei sichern (über Ser2)"),
                              &frmTerminal::savebatdelsa_Click);
    savebatdelsa[2] = indexed(mnubatt1, "savebatdelsa", 2,
                              QStringLiteral("Orvik: r0.BATRAM1 auf PC Datei sichern (über Ser2)"),
                              &frmTerminal::savebatdelsa_Click);
    savebatdelsa[3] = indexed(mnubatt1, "savebatdelsa", 3,
                              QStringLiteral("Faron: r1.BATRAM1 auf PC Datei sichern (über Ser2)"),
                              &frmTerminal::savebatdelsa_Click);
    savebatdelsa[4] = indexed(mnubatt1, "savebatdelsa", 4,
                              QStringLiteral("Faron: r1.BATRAM1 auf PC Datei sichern (über Ser1)"),
                              &frmTerminal::savebatdelsa_Click);
    savebatdelsa2[1] = indexed(mnubatt1, "savebatdelsa2", 1,
                               QStringLiteral("Delsa/Quenta: h0/r0.BIN auf PC Datei sichern (Ser1 oder Ser2)"),
                               &frmTerminal::savebatdelsa2_Click);
    mnubatt2 = menu(mnubat, "mnubatt2", QStringLiteral("BATRAM1 wiederherstellen"));
    sendbatdelsa[1] = indexed(mnubatt2, "sendbatdelsa", 1,
                              QStringLiteral("Delsa: h0.BATRAM1 wiederherstellen von PC Datei (über Ser2)"),
                              &frmTerminal::sendbatdelsa_Click);
    sendbatdelsa[2] = indexed(mnubatt2, "sendbatdelsa", 2,
                              QStringLiteral("Orvik: r0.BATRAM1 wiederherstellen von PC Datei (über Ser2)"),
                              &frmTerminal::sendbatdelsa_Click);
    sendbatdelsa[3] = indexed(mnubatt2, "sendbatdelsa", 3,
                              QStringLiteral("Faron: r1.BATRAM1 wiederherstellen von PC Datei (über Ser2)"),
                              &frmTerminal::sendbatdelsa_Click);
    sendbatdelsa[4] = indexed(mnubatt2, "sendbatdelsa", 4,
                              QStringLiteral("Faron: r1.BATRAM1 wiederherstellen von PC Datei (über Ser1)"),
                              &frmTerminal::sendbatdelsa_Click);

    mnuentwi = menu(bar, "mnuentwi", QStringLiteral("&Entwicklung"));
    mnuftast = item(mnuentwi, QStringLiteral("mnuftast"), QStringLiteral("Funktionstastenbelegung"),
                    &frmTerminal::mnuftast_Click);
    mnuquen = item(mnuentwi, QStringLiteral("mnuquen"), QStringLiteral("Quenta"), &frmTerminal::mnuquen_Click);
    mnudelsat = item(mnuentwi, QStringLiteral("mnudelsat"), QStringLiteral("Delsa (Vadidu)"),
                     &frmTerminal::mnudelsat_Click);
    mnuiepcore = item(mnuentwi, QStringLiteral("mnuiepcore"), QStringLiteral("Delsa (DUZ-Irov!!!)"),
                      &frmTerminal::mnuiepcore_Click);
    mnuorvik = item(mnuentwi, QStringLiteral("mnuorvik"), QStringLiteral("Orvik"), &frmTerminal::mnuorvik_Click);
    mnuorvik2 = item(mnuentwi, QStringLiteral("mnuorvik2"), QStringLiteral("Orvik Modulst. Marlow"),
                     &frmTerminal::mnuorvik2_Click);
    // Only slots 1 and 5 of mnusendtext and slot 1 of mnuloadText are filled here.
    mnusendtext[1] = indexed(mnuentwi, "mnusendtext", 1, QStringLiteral("Datei *.*  >  ed.test senden"),
                             &frmTerminal::mnusendtext_Click);
    mnusendtext[5] = indexed(mnuentwi, "mnusendtext", 5, QStringLiteral("Datei*.* > h0.test senden"),
                             &frmTerminal::mnusendtext_Click);
    mnuloadText[1] = indexed(mnuentwi, "mnuloadText", 1, QStringLiteral("Datei *.psr >   laden"),
                             &frmTerminal::mnuloadText_Click);
    mnuCHKSUM = item(mnuentwi, QStringLiteral("mnuCHKSUM"), QStringLiteral("Checksumme PC-Datei"),
                     &frmTerminal::mnuCHKSUM_Click);
    mnusendonly = item(mnuentwi, QStringLiteral("mnusendonly"), QStringLiteral("Datei nur senden"),
                       &frmTerminal::mnusendonly_Click);
    // Checkable, set by uhrterm_Click.
    uhrterm = checkable(item(mnuentwi, QStringLiteral("uhrterm"), QStringLiteral("Uhrzeit in Terminalausgaben"),
                             &frmTerminal::uhrterm_Click));
    mnubatram = item(mnuentwi, QStringLiteral("mnubatram"), QStringLiteral("Konvertieren zu BATRAM-Datei"),
                     &frmTerminal::mnubatram_Click);
    resetcount = item(mnuentwi, QStringLiteral("resetcount"), QStringLiteral("Neustartzähler"),
                      &frmTerminal::resetcount_Click);
    // Checkable, set by testwindow_Click.
    testwindow = checkable(item(mnuentwi, QStringLiteral("testwindow"), QStringLiteral("Testfenster"),
                                &frmTerminal::testwindow_Click));
}

namespace {

// One tool bar entry: a null key makes a separator, and picture selects the icon through toolIcon.
struct ToolButtonDesign {
    const char* key; // nullptr: separator
    const char* toolTip;
    const char* description;
    int picture;
    bool enabled;
};

// Left to right; a key is compared exactly.
const ToolButtonDesign kToolBar[] = {
    {nullptr, "", "", 0, true},
    {"OpenLogFile", "LOG-Datei öffnen...", "Open Log File...", 1, true},
    {"CloseLogFile", "LOG-Datei schließen", "Close Log File", 2, false},
    {nullptr, "", "", 0, true},
    {"DialPhoneNumber", "Telefonnummer wählen...", "Dial Phone Number...", 3, true},
    {"HangUpPhone", "Modem auflegen", "Hang Up Phone", 4, true},
    {"TransmitTextFile", "Datei > ed.test senden...", "Transmit Text File...", 8, false},
    {"Properties", "Einstellungen...", "Properties...", 5, true},
    {nullptr, "", "", 0, true},
    {"clearall", "Bildschirm löschen", "", 6, true},
    {nullptr, "", "", 0, true},
    {"fernbed", "Fernbedienung starten", "", 7, true},
    {"notfernbed", "Fernbedienung beenden", "", 13, true},
    {"snapshot", "Displaymomentaufnahme", "", 9, true},
    {"looksnap", "Displayaufnahmen ansehen", "", 10, true},
    {"drucken", "Druckt Displaymomentaufnahmen", "", 11, true},
    {nullptr, "", "", 0, true},
    {"visualstart", "Startet die Visualisierung", "", 12, true},
    {"grafick", "1/4h - Daten Auswertung", "", 17, true},
    {nullptr, "", "", 0, true},
    {"bildumschalt", "Bildschirmumschaltung   Fernbedienung / Terminal", "", 14, true},
};

// Maps a picture number to a standard style icon; a number not listed gives an empty icon.
QIcon toolIcon(int picture)
{
    QStyle* s = QApplication::style();
    switch (picture) {
    case 1: return s->standardIcon(QStyle::SP_DialogOpenButton);
    case 2: return s->standardIcon(QStyle::SP_DialogCloseButton);
    case 3: return s->standardIcon(QStyle::SP_DialogYesButton);
    case 4: return s->standardIcon(QStyle::SP_DialogNoButton);
    case 5: return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 8: return s->standardIcon(QStyle::SP_ArrowUp);
    case 6: return s->standardIcon(QStyle::SP_DialogResetButton);
    case 7: return s->standardIcon(QStyle::SP_MediaPlay);
    case 13: return s->standardIcon(QStyle::SP_MediaStop);
    case 9: return s->standardIcon(QStyle::SP_DesktopIcon);
    case 10: return s->standardIcon(QStyle::SP_FileDialogContentsView);
    case 11: return s->standardIcon(QStyle::SP_DialogSaveButton);
    case 12: return s->standardIcon(QStyle::SP_ComputerIcon);
    case 17: return s->standardIcon(QStyle::SP_FileDialogInfoView);
    case 14: return s->standardIcon(QStyle::SP_BrowserReload);
    default: return {};
    }
}

} // namespace

void frmTerminal::buildToolBar()
{
    tbrToolBar = addToolBar(QStringLiteral("tbrToolBar"));
    tbrToolBar->setObjectName(QStringLiteral("tbrToolBar"));
    // Fixed in place and showing icons only, with the texts as tool tips.
    tbrToolBar->setMovable(false);
    tbrToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Buttons are built in table order; each keyed entry becomes an action named after its key, so
    // tbrButton can find it.
    for (const ToolButtonDesign& b : kToolBar) {
        if (!b.key) {
            tbrToolBar->addSeparator();
            continue;
        }
        auto* a = new QAction(toolIcon(b.picture), QString(), tbrToolBar);
        a->setObjectName(QString::fromLatin1(b.key));
        a->setToolTip(QString::fromUtf8(b.toolTip));
        // The description and picture number are kept as dynamic properties on the action.
        a->setProperty("description", QString::fromUtf8(b.description));
        a->setProperty("picture", b.picture);
        // Per the table, CloseLogFile and TransmitTextFile start disabled.
        a->setEnabled(b.enabled);
        tbrToolBar->addAction(a);
        // Every button reaches the one handler tbrToolBar_ButtonClick with its own action.
        platform::onEvent(a, &QAction::triggered, this, [this, a] {
            // As with the menus' check marks: the pressed state is the one the key's action sets, not the click.
            if (a->isCheckable())
                a->setChecked(!a->isChecked());
            tbrToolBar_ButtonClick(a);
        });
    }
    // The snapshot view shows "looksnap" pressed while it is open.
    if (QAction* looksnap = tbrButton(QStringLiteral("looksnap")))
        looksnap->setCheckable(true);
}

void frmTerminal::buildStatusBar()
{
    QStatusBar* sbrStatus = statusBar();
    sbrStatus->setObjectName(QStringLiteral("sbrStatus"));
    // No size grip on the status bar.
    sbrStatus->setSizeGripEnabled(false);
    // A positive width gives a fixed-width permanent panel on the right; zero gives a panel on the
    // left that stretches.
    auto panel = [this, sbrStatus](const char* key, const QString& text, const QString& toolTip, int widthPx) {
        auto* label = new QLabel(text, sbrStatus);
        label->setObjectName(QString::fromLatin1(key));
        label->setToolTip(toolTip);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        if (widthPx > 0) {
            label->setFixedWidth(widthPx);
            sbrStatus->addPermanentWidget(label);
        } else {
            sbrStatus->addWidget(label, 1);
        }
        // Stored by key for sbrPanel; a repeated key would replace the earlier label in the map.
        panels_.insert(QString::fromLatin1(key), label);
    };
    // Widths of the design in twips, at 15 twips per pixel.
    panel("Settings", QStringLiteral("Einstellungen:"), QStringLiteral("Einstellungen des Kommunikationsanschlusses"),
          0);
    // Integer division: 7832 / 15 is 522 pixels and 4304 / 15 is 286.
    panel("projekt", QString(), QString(), 7832 / 15);
    panel("txt", QString(), QString(), 4304 / 15);
}

void frmTerminal::connectTimers()
{
    // Each listed timer sends its ticks to the handler with the same number.
    Timerglobal.onTick(this, &frmTerminal::Timerglobal_Timer);
    Timer26.onTick(this, &frmTerminal::Timer26_Timer);
    Timer27.onTick(this, &frmTerminal::Timer27_Timer);
    Timer28.onTick(this, &frmTerminal::Timer28_Timer);
    Timer6.onTick(this, &frmTerminal::Timer6_Timer);
    Timer11.onTick(this, &frmTerminal::Timer11_Timer);
    Timer7.onTick(this, &frmTerminal::Timer7_Timer);
    Timer8.onTick(this, &frmTerminal::Timer8_Timer);
    Timer10.onTick(this, &frmTerminal::Timer10_Timer);
    Timer3.onTick(this, &frmTerminal::Timer3_Timer);
    Timer4.onTick(this, &frmTerminal::Timer4_Timer);
    Timer9.onTick(this, &frmTerminal::Timer9_Timer);
    Timer12.onTick(this, &frmTerminal::Timer12_Timer);
    Timer20.onTick(this, &frmTerminal::Timer20_Timer);
    Timer23.onTick(this, &frmTerminal::Timer23_Timer);
    Timer24.onTick(this, &frmTerminal::Timer24_Timer);
    Timer30.onTick(this, &frmTerminal::Timer30_Timer);
    Timer31.onTick(this, &frmTerminal::Timer31_Timer);
    // Timer5 needs no connection here: waitTicks counts on its tick.
}

QAction* frmTerminal::tbrButton(const QString& key) const
{
    // Linear search over the tool bar's actions, skipping separators and comparing object names
    // exactly; nullptr when none matches.
    for (QAction* a : tbrToolBar->actions())
        if (!a->isSeparator() && a->objectName() == key)
            return a;
    return nullptr;
}

QLabel* frmTerminal::sbrPanel(const QString& key) const
{
    // nullptr for an unknown key.
    return panels_.value(key, nullptr);
}

QString frmTerminal::panelText(const QString& key) const
{
    // An unknown key reads as an empty string.
    QLabel* p = sbrPanel(key);
    return p ? p->text() : QString();
}

void frmTerminal::setPanelText(const QString& key, const QString& text)
{
    // An unknown key is ignored.
    if (QLabel* p = sbrPanel(key))
        p->setText(text);
}

QColor frmTerminal::backColor(const QWidget* picture)
{
    // Reads the colour setBackColor stored in the Window role.
    return picture->palette().color(QPalette::Window);
}

void frmTerminal::setBackColor(QWidget* picture, const QColor& colour)
{
    QPalette pal = picture->palette();
    pal.setColor(QPalette::Window, colour);
    picture->setPalette(pal);
    // Without autoFillBackground the widget would not paint its Window colour.
    picture->setAutoFillBackground(true);
}

ClickLabel* frmTerminal::frontImage() const
{
    // Children are stacked in list order: the last one is in front.
    const QObjectList& children = Frame1->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (*it == imgConnected)
            return imgConnected;
        if (*it == imgNotConnected)
            return imgNotConnected;
    }
    // nullptr only if neither image is a child of Frame1.
    return nullptr;
}

void frmTerminal::writeToTerminal(const QString& text)
{
    // Goes through the text model shown by the terminal view, not through the widget.
    link.txtterm.setSelText(text);
}
