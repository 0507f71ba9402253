#pragma once

#include <QByteArray>
#include <QString>

// How a phone-book entry is dialled: by the local modem, through the operator's modem pool, or straight over TCP/IP.
// The plan is worked out from the entry, the phone book's settings area and the serial port's settings alone; the
// phone book carries it out on the connection controls.
namespace kovar {

// The operator's modem pool: its host, and the remote ports of its first and second modem. KOVAR_POOL_HOST names
// another host (a test pool, a pool reached through a tunnel).
inline constexpr const char* kOperatorPoolHost = "modempool.voltaris.internal";
inline constexpr int kPoolModem1Port = 23;
inline constexpr int kPoolModem2Port = 24;
QString operatorPoolHost();

enum class DialWay {
    None,         // nothing selected, or the dial was refused
    OperatorPool, // a telephone number dialled through the operator's pool modem
    DirectTcp,    // a host reached straight over TCP/IP
    Modem,        // a telephone number dialled by the local modem
};

struct DialRequest {
    bool entrySelected = false;
    // The selected entry's fields, as the phone book stores them (code page 1252).
    QByteArray name;
    QByteArray number;
    QByteArray remarks;
    // The settings area: `telnet`, `txtprestrcheck`, the dial prefix and `mdexport` (the default port).
    bool telnetTicked = false;
    bool prefixTicked = false;
    QByteArray dialPrefix;
    QString defaultPort;
    bool autoLogin = false;
    // The serial port's settings text ("19200,n,8,1").
    QString serialSettings;
};

struct DialPlan {
    DialWay way = DialWay::None;
    // The entry's number names a host (not only digits, blanks and commas).
    bool entryIsHost = false;
    // A speed keyword in the remarks: the serial settings with that speed (unchanged when they hold no comma).
    bool speedKeyword = false;
    QString serialSettings;
    // Direct TCP/IP: the port text (the default port, or the last port keyword) and its number.
    QString portText;
    int port = 0;
    // The local modem's dial command, "atd" [prefix] number CR.
    QByteArray dialCommand;
    // The protocol-file entry and the terminal text of the attempt.
    QByteArray protocolEntry;
    QString terminalText;
    // A direct dial to port "23" with the automatic login on: the plant asks for user name and password.
    bool loginExpected = false;
    // Not empty: the dial stops here and this is shown in the terminal window.
    QString refusal;
};

DialPlan planDial(const DialRequest& request);

// The dial through a connected pool modem, of the entry at `entryIndex` (the one the dial chose): its number goes to
// the pool modem only when it is a telephone number (entryIsHost is set for it again).
struct PoolDialPlan {
    QByteArray dialCommand; // "atd" number CR
    QByteArray protocolEntry;
    QString refusal;        // not empty: nothing is sent, this is shown
};

PoolDialPlan planPoolDial(int entryIndex);

// The speed keyword of the remarks that counts (the last found in the table's order), or empty.
QByteArray speedKeyword(const QByteArray& remarks);
// The port text after the port keywords of the remarks (the last found in the table's order counts).
QString portAfterKeywords(const QString& defaultPort, const QByteArray& remarks);
// A port text that is a whole number 1..65535 (blanks around it allowed); 0 otherwise.
int portNumber(const QString& text);

} // namespace kovar
