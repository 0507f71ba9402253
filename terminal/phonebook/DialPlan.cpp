/*
 * Works out how a phone-book entry is dialled, without touching any connection. planDial first
 * decides whether the number names a host. It then takes the pool modem for a telephone number
 * with telnet ticked, direct TCP for a host, or the local modem otherwise, and fills in only the
 * fields that way needs, or a refusal. planPoolDial builds the later dial sent through a connected
 * pool modem from the stored record. Both keyword scans test every table row, so the latest
 * matching row wins, not the first match in the text.
 */
#include "phonebook/DialPlan.h"

#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"

#include "platform/Text.h"

#include <array>

namespace kovar {

namespace {

// Searched in this order; when several are in the remarks the last one found counts.
constexpr std::array<const char*, 6> kSpeedKeywords = {"57600", "19200", "9600", "4800", "2400", "1200"};

struct PortKeyword {
    const char* keyword;
    const char* port;
};
// Each port is listed with and without a blank; when the remarks name two different ports, the one
// in the later row counts.
constexpr std::array<PortKeyword, 8> kPortKeywords = {{
    {"port23", "23"},
    {"port 23", "23"},
    {"port1100", "1100"},
    {"port 1100", "1100"},
    {"port2001", "2001"},
    {"port 2001", "2001"},
    {"port 10100", "10100"},
    {"port10100", "10100"},
}};

// Keywords are found anywhere in the remarks, without regard to case.
bool remarksHold(const QByteArray& remarks, const char* keyword)
{
    // Only the remarks are lowered, so a keyword can match only while the table holds it in lower
    // case.
    return remarks.toLower().contains(QByteArray(keyword));
}

QString refusalOf(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

QString operatorPoolHost()
{
    const QString host = qEnvironmentVariable("KOVAR_POOL_HOST");
    // An unset variable and one set to empty both fall back to the built-in host.
    return host.isEmpty() ? QString::fromLatin1(kOperatorPoolHost) : host;
}

QByteArray speedKeyword(const QByteArray& remarks)
{
    QByteArray found;
    // Remarks holding both "19200" and "9600" give "9600", because that row comes later in the
    // table.
    for (const char* keyword : kSpeedKeywords)
        if (remarksHold(remarks, keyword))
            found = keyword;
    return found;
}

QString portAfterKeywords(const QString& defaultPort, const QByteArray& remarks)
{
    QString port = defaultPort;
    for (const PortKeyword& k : kPortKeywords)
        if (remarksHold(remarks, k.keyword))
            port = QString::fromLatin1(k.port);
    return port;
}

int portNumber(const QString& text)
{
    const QString digits = text.trimmed();
    // At most five digits, so the value cannot overflow before the range test: " 00023 " gives 23,
    // while "0", "70000", "+23" and "2 3" all give 0.
    if (digits.isEmpty() || digits.size() > 5)
        return 0;
    int value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return value >= 1 && value <= 65535 ? value : 0;
}

DialPlan planDial(const DialRequest& r)
{
    DialPlan plan;
    plan.serialSettings = r.serialSettings;
    if (!r.entrySelected)
        return plan;
    plan.entryIsHost = !isPlainNumber(r.number);

    // The telnet tick reroutes telephone numbers only; a host entry goes direct regardless. This
    // branch returns before the speed keyword is read, so the serial settings stay as given.
    if (r.telnetTicked && !plan.entryIsHost) {
        // The number is dialled through the pool modem once the link to it is up.
        plan.way = DialWay::OperatorPool;
        plan.protocolEntry = EntryProtocol::attemptEntry(EntryProtocol::kPoolModem1);
        plan.terminalText = QStringLiteral("\r\nVerbindungsversuch mit: ") + QLatin1String(EntryProtocol::kPoolModem1)
            + QLatin1Char(' ');
        return plan;
    }

    // The speed of the serial port, for a modem and a direct dial alike.
    const QByteArray speed = speedKeyword(r.remarks);
    if (!speed.isEmpty()) {
        plan.speedKeyword = true;
        // Only the speed before the first comma is swapped: "19200,n,8,1" with keyword "9600"
        // gives "9600,n,8,1". Settings with no comma, or starting with one, stay as they are,
        // while speedKeyword is still set.
        const qsizetype comma = r.serialSettings.indexOf(QLatin1Char(','));
        if (comma > 0)
            plan.serialSettings = QString::fromLatin1(speed) + r.serialSettings.mid(comma);
    }

    if (plan.entryIsHost) {
        plan.portText = portAfterKeywords(r.defaultPort, r.remarks);
        plan.port = portNumber(plan.portText);
        if (plan.port == 0) {
            plan.refusal = QStringLiteral("Ungültige Portnummer: ") + plan.portText;
            return plan;
        }
        plan.way = DialWay::DirectTcp;
        plan.protocolEntry = EntryProtocol::attemptEntry(r.number);
        plan.terminalText = QStringLiteral("\r\nVerbindungsversuch mit: ") + platform::fromCp1252(r.number);
        // Compared as text, not as the parsed number, so only the exact text "23" expects a login.
        plan.loginExpected = plan.portText.compare(QLatin1String("23"), Qt::CaseInsensitive) == 0 && r.autoLogin;
        return plan;
    }

    // The prefix goes into the modem's command line: only dial characters are let through.
    const QByteArray prefix = r.prefixTicked ? r.dialPrefix : QByteArray();
    if (!isDialPrefix(prefix)) {
        plan.refusal = refusalOf("Anwahl abgebrochen: ungültige Voreinwahl");
        return plan;
    }
    plan.way = DialWay::Modem;
    // Prefix "0" and number "5551234" give "atd05551234" followed by CR.
    plan.dialCommand = "atd" + prefix + r.number + '\r';
    plan.protocolEntry = EntryProtocol::dialEntry(prefix, r.number);
    return plan;
}

PoolDialPlan planPoolDial(int entryIndex)
{
    PoolDialPlan plan;
    CheckNumberIsPlain(entryIndex);
    if (entryIndex < 0 || entryIndex >= kPhoneBookSize || moduleState().entryIsHost) {
        plan.refusal = refusalOf("Anwahl abgebrochen: keine Telefonnummer");
        return plan;
    }
    // The number comes from the stored record as bytes, not from any dial request.
    const QByteArray number = phoneBook()[std::size_t(entryIndex)].Number.toBytes();
    plan.dialCommand = "atd" + number + '\r';
    plan.protocolEntry = EntryProtocol::dialEntry({}, number);
    return plan;
}

} // namespace kovar
