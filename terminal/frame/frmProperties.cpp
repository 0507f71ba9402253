/*
 * The COM port dialog fills its lists from fixed tables and a Com1..Com255 port list. It
 * preselects them by parsing the port's current settings text and reading its port number, its
 * handshaking and the stored echo flag. The radio buttons only record their choice in
 * chosenHandshaking and chosenEcho. OK applies the port number, the settings text and the
 * handshaking to the port in that order, stopping at the first control error after showing it.
 * Each value is copied into the terminal settings as the port reports it back, and the status
 * panel and accept follow only when all three steps succeed.
 */
#include "frame/frmProperties.h"

#include "frame/frmTerminal.h"

#include "shared/Settings.h"

#include "platform/ControlError.h"
#include "platform/Dialogs.h"
#include "platform/Handlers.h"
#include "platform/System.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The order of kParities matters: its index matches the position of the parity letter in "eonms"
// used when preselecting.
const char* const kSpeeds[] = {"300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
const char* const kDataBits[] = {"4", "5", "6", "7", "8"};
const char* const kParities[] = {"Even", "Odd", "None", "Mark", "Space"};
const char* const kStopBits[] = {"1", "1.5", "2"};

// NoInsert keeps typed text out of the list even in the editable boxes.
QComboBox* comboBox(QWidget* parent, const char* name, bool editable)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The speed, data-bit and stop-bit boxes show whatever the port reports, also a value not in their list.
    box->setEditable(editable);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

void showError(const platform::ControlError& e)
{
    // Shows the control's own description as a warning; each caller decides whether to go on.
    platform::msgBox(e.description(), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

} // namespace

frmProperties::frmProperties(frmTerminal& terminal, QWidget* parent) : QDialog(parent), terminal_(terminal)
{
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(QStringLiteral("COM-Anschluß-Einstellungen"));
    // Modal for the main window only: its timers and the receive events go on.
    setWindowModality(Qt::WindowModal);

    tabSettings = new QTabWidget(this);
    tabSettings->setObjectName(QStringLiteral("tabSettings"));
    fraSettings = new QGroupBox(QStringLiteral("Einstellungen"));
    fraSettings->setObjectName(QStringLiteral("fraSettings"));
    tabSettings->addTab(fraSettings, QStringLiteral("Einstellungen"));

    cboPort = comboBox(fraSettings, "cboPort", false);
    auto* portLabel = new QLabel(QStringLiteral("Anschluß:"), fraSettings);
    portLabel->setBuddy(cboPort);

    auto* speedFrame = new QGroupBox(QStringLiteral("Maximale Geschwindigkeit"), fraSettings);
    cboSpeed = comboBox(speedFrame, "cboSpeed", true);
    (new QVBoxLayout(speedFrame))->addWidget(cboSpeed);

    auto* formatFrame = new QGroupBox(QStringLiteral("Übertragungsformat"), fraSettings);
    cboDataBits = comboBox(formatFrame, "cboDataBits", true);
    cboParity = comboBox(formatFrame, "cboParity", false);
    cboStopBits = comboBox(formatFrame, "cboStopBits", true);
    auto* formatLayout = new QGridLayout(formatFrame);
    formatLayout->addWidget(new QLabel(QStringLiteral("Datenbits:"), formatFrame), 0, 0);
    formatLayout->addWidget(cboDataBits, 0, 1);
    formatLayout->addWidget(new QLabel(QStringLiteral("Parität:"), formatFrame), 1, 0);
    formatLayout->addWidget(cboParity, 1, 1);
    formatLayout->addWidget(new QLabel(QStringLiteral("Stopbits:"), formatFrame), 2, 0);
    formatLayout->addWidget(cboStopBits, 2, 1);

    auto* flowFrame = new QGroupBox(QStringLiteral("&Protokoll"), fraSettings);
    auto* flowLayout = new QVBoxLayout(flowFrame);
    const QString flowCaptions[4] = {QStringLiteral("Kein"), QStringLiteral("Xon/Xoff"), QStringLiteral("RTS"),
                                     QStringLiteral("Xon/RTS")};
    for (int i = 0; i < 4; ++i) {
        optFlow[i] = new QRadioButton(flowCaptions[i], flowFrame);
        // Object names carry the index in parentheses, e.g. optFlow(2).
        optFlow[i]->setObjectName(QStringLiteral("optFlow(%1)").arg(i));
        flowLayout->addWidget(optFlow[i]);
        // Each button passes its fixed index, which OK later hands to the port as the handshaking
        // value.
        platform::onEvent(optFlow[i], &QRadioButton::clicked, this, [this, i] { optFlow_Click(i); });
    }

    auto* echoFrame = new QGroupBox(QStringLiteral("&Echo"), fraSettings);
    auto* echoLayout = new QVBoxLayout(echoFrame);
    const QString echoCaptions[2] = {QStringLiteral("Aus"), QStringLiteral("Ein")};
    for (int i = 0; i < 2; ++i) {
        optEcho[i] = new QRadioButton(echoCaptions[i], echoFrame);
        optEcho[i]->setObjectName(QStringLiteral("optEcho(%1)").arg(i));
        echoLayout->addWidget(optEcho[i]);
        platform::onEvent(optEcho[i], &QRadioButton::clicked, this, [this, i] { optEcho_Click(i); });
    }

    auto* settingsLayout = new QGridLayout(fraSettings);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(portLabel);
    portRow->addWidget(cboPort, 1);
    settingsLayout->addLayout(portRow, 0, 0, 1, 2);
    settingsLayout->addWidget(speedFrame, 1, 0);
    settingsLayout->addWidget(formatFrame, 2, 0);
    settingsLayout->addWidget(flowFrame, 1, 1);
    settingsLayout->addWidget(echoFrame, 2, 1);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // The default button, so Enter in the dialog presses OK.
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    platform::onEvent(cmdOK, &QPushButton::clicked, this, &frmProperties::cmdOK_Click);
    platform::onEvent(cmdCancel, &QPushButton::clicked, this, &frmProperties::cmdCancel_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabSettings);
    layout->addLayout(buttons);

    Form_Load();
}

void frmProperties::Form_Load()
{
    adjustSize();
    const QSize screen = platform::screenSize();
    // Without a known screen size the dialog is not moved.
    if (!screen.isEmpty())
        platform::placeWindow(*this, {(screen.width() - width()) / 2, (screen.height() - height()) / 2});
    // The dialog always opens on the settings tab.
    tabSettings->setCurrentWidget(fraSettings);
    LoadPropertySettings();
}

void frmProperties::LoadPropertySettings()
{
    cboPort->clear();
    // Entry i-1 is Com i, so the port number is the current index plus one.
    for (int i = 1; i <= 255; ++i)
        cboPort->addItem(QStringLiteral("Com%1").arg(i));
    auto fill = [](QComboBox* box, const auto& entries) {
        box->clear();
        for (const char* e : entries)
            box->addItem(QString::fromLatin1(e));
        // Starts with nothing chosen; the parsing below selects an entry or, in the editable
        // boxes, puts the port's value as text.
        box->setCurrentIndex(-1);
    };
    fill(cboSpeed, kSpeeds);
    fill(cboDataBits, kDataBits);
    fill(cboParity, kParities);
    fill(cboStopBits, kStopBits);

    // The port's own settings text, split by positions from its end: speed,parity,data bits,stop bits, where the stop
    // bits take three characters ("1.5") when the text holds a '.'.
    platform::SerialPort& port = terminal_.MSComm1;
    const QString s = port.settings();
    // k is the extra length of a three-character stop-bit field. E.g. "9600,n,8,1" (n 10, k 0):
    // speed is the left 4 characters, parity is at position 6 ('n'), data bits at position 8
    // ('8'), and stop bits are the right 1 character. "9600,e,7,1.5" (n 12, k 2) gives 9600, 'e',
    // '7' and "1.5".
    const int k = s.contains(QLatin1Char('.')) ? 2 : 0;
    const int n = int(s.size());
    auto charAt = [&s, n](int position) { // 1-based, as the positions are counted
        return position >= 1 && position <= n ? s.at(position - 1) : QChar();
    };
    // A text too short for the fixed fields leaves the speed box unset.
    if (n - 6 - k > 0)
        cboSpeed->setCurrentText(s.left(n - 6 - k));
    const QChar parity = charAt(n - 4 - k);
    const QString letters = QStringLiteral("eonms");
    // indexOf is case-sensitive, so only lower-case letters select a parity; any other character
    // leaves it unselected.
    const qsizetype parityIndex = parity.isNull() ? -1 : letters.indexOf(parity);
    if (parityIndex >= 0)
        cboParity->setCurrentIndex(int(parityIndex));
    const QChar dataBits = charAt(n - 2 - k);
    if (!dataBits.isNull())
        cboDataBits->setCurrentText(QString(dataBits));
    if (n >= k + 1)
        cboStopBits->setCurrentText(s.right(k + 1));

    // Port n selects the entry Com n.
    cboPort->setCurrentIndex(port.commPort() - 1);

    // Choosing an option runs its click handler, so the chosen values start with the current ones.
    const int handshaking = port.handshaking();
    // A value outside 0..3 checks no flow option and leaves chosenHandshaking as it was.
    if (handshaking >= 0 && handshaking < int(optFlow.size())) {
        optFlow[handshaking]->setChecked(true);
        optFlow_Click(handshaking);
    }
    // Echo comes from the stored settings, not from the port; true selects "Ein".
    const int echo = kovar::settings().terminal.commEcho.toBool() ? 1 : 0;
    optEcho[echo]->setChecked(true);
    optEcho_Click(echo);
}

void frmProperties::optFlow_Click(int Index)
{
    chosenHandshaking = int16_t(Index);
}

void frmProperties::optEcho_Click(int Index)
{
    // Only index 1 ("Ein") means echo on.
    chosenEcho = Index == 1;
}

void frmProperties::cmdOK_Click()
{
    kovar::TerminalSettings& t = kovar::settings().terminal;
    platform::SerialPort& port = terminal_.MSComm1;

    // Stored first, so it stays stored even when a later port step fails and the dialog stays
    // open.
    t.commEcho = kovar::Variant::fromBoolean(chosenEcho);

    const int oldPort = port.commPort();
    const int newPort = cboPort->currentIndex() + 1;
    // The port is touched only when the number changed.
    if (newPort != oldPort) {
        try {
            bool wasOpen = false;
            // An open port is closed before its number changes and reopened afterwards; the menu's
            // check mark then follows whether the reopen took effect.
            if (port.portOpen()) {
                port.setPortOpen(false);
                wasOpen = true;
            }
            port.setCommPort(newPort);
            if (wasOpen) {
                port.setPortOpen(true);
                terminal_.mnuOpen->setChecked(port.portOpen());
            }
        } catch (const platform::ControlError& e) {
            showError(e);
            // Tries to put the old number back; an error from that is swallowed, and the dialog
            // stays open.
            try {
                port.setCommPort(oldPort);
            } catch (const platform::ControlError&) {
            }
            return;
        }
    }
    // Taken from the port, so the settings hold the number the port actually reports.
    t.commPort = kovar::Variant::fromInteger(int16_t(port.commPort()));

    const QString parity = cboParity->currentText();
    // Rebuilds the port's settings text from the boxes, with parity as the first letter of its
    // caption. E.g. 9600, Even, 8 and 1 give "9600,E,8,1".
    const QString text = cboSpeed->currentText().trimmed() + QLatin1Char(',') + parity.left(1) + QLatin1Char(',')
                         + cboDataBits->currentText().trimmed() + QLatin1Char(',')
                         + cboStopBits->currentText().trimmed();
    try {
        port.setSettings(text);
        // Stores the port's own form of the text, not the one typed here.
        t.commSettings = kovar::Variant::fromText(port.settings());
    } catch (const platform::ControlError& e) {
        showError(e);
        return;
    }

    try {
        // Applied last; when it fails, the port number and settings text are already changed on
        // the port and in the settings, and the dialog stays open.
        port.setHandshaking(chosenHandshaking);
        t.commHandshaking = kovar::Variant::fromInteger(int16_t(port.handshaking()));
    } catch (const platform::ControlError& e) {
        showError(e);
        return;
    }

    // The panel shows the stored port number and the port's settings text.
    terminal_.setPanelText(QStringLiteral("Settings"), QStringLiteral("Einstellungen: Com") + t.commPort.toString()
                                                           + QStringLiteral("  ") + port.settings());
    accept();
}

void frmProperties::cmdCancel_Click()
{
    reject();
}
