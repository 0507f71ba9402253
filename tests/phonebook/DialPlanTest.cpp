// The way a phone-book entry is dialled, worked out from the entry, the settings area and the serial settings.
#include "phonebook/DialPlan.h"

#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <optional>

using kovar::DialPlan;
using kovar::DialRequest;
using kovar::DialWay;

namespace {

// The clock reading that SetUp freezes, written the way protocol and terminal texts show it; every
// expected protocol entry is built from it, so it must change together with the time given to
// Clock::freeze.
const QByteArray kNow = "11.12.2024 09:30:05";

// Freezing the clock makes the time stamps in planned protocol entries fixed. TearDown undoes it
// so that later tests see a running clock again.
class DialPlanTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Clock::freeze(QDateTime(QDate(2024, 12, 11), QTime(9, 30, 5))); }
    void TearDown() override { platform::Clock::reset(); }
};

// Builds a selected entry with a prefix present but not ticked, a default TCP port of 23 and
// serial settings with speed 19200. Each case starts from this and changes only the field it is
// about.
DialRequest request(const QByteArray& number, const QByteArray& remarks = {})
{
    DialRequest r;
    r.entrySelected = true;
    r.name = "Anlage Nord";
    r.number = number;
    r.remarks = remarks;
    r.dialPrefix = "01019";
    r.defaultPort = QStringLiteral("23");
    r.serialSettings = QStringLiteral("19200,n,8,1");
    return r;
}

// One expected outcome of planDial. portText keeps the port text exactly as it was taken, even
// when it is refused, while port stays 0 when no port applies or the text is refused. refusal,
// dialCommand and terminal are empty when the plan has none.
struct Case {
    const char* name;
    DialRequest in;
    DialWay way;
    QString settings;             // serial settings afterwards
    QString portText;
    int port;
    QByteArray dialCommand;
    bool login;
    QString refusal;
    QByteArray protocol;          // empty: none
    QString terminal;
};

TEST_F(DialPlanTest, WayPortSpeedAndLoginFollowTheEntry)
{
    // The request is taken by value, so each case alters its own copy and the lambda cannot reach
    // the shared default.
    const auto with = [](DialRequest r, const std::function<void(DialRequest&)>& change) {
        change(r);
        return r;
    };
    const QString plain = QStringLiteral("19200,n,8,1");
    // The expectations fix these rules. A speed keyword in the remarks replaces only the part
    // before the first comma of the serial settings (57600 with "19200,n,8,1" gives
    // "57600,n,8,1"). A speed keyword is ignored when the settings have no comma. When the remarks
    // hold two keywords, the one tested later wins. "port 2301" still yields 23, and loginExpected
    // is true only for port 23 with autoLogin. Port texts must lie in 1..65535 once surrounding
    // blanks are ignored. A ticked prefix containing ';' refuses the dial, and an unticked one is
    // not looked at.
    const Case cases[] = {
        {"nothing selected", with(request("0 57 21, 123"), [](DialRequest& r) { r.entrySelected = false; }),
         DialWay::None, plain, {}, 0, {}, false, {}, {}, {}},
        {"telephone number by the modem", request("0 57 21, 123"), DialWay::Modem, plain, {}, 0,
         "atd0 57 21, 123\r", false, {}, "\r\n\r\n" + kNow + "  Anwahl: atd0 57 21, 123 ", {}},
        {"prefix ticked", with(request("0 57 21, 123"), [](DialRequest& r) { r.prefixTicked = true; }),
         DialWay::Modem, plain, {}, 0, "atd010190 57 21, 123\r", false, {},
         "\r\n\r\n" + kNow + "  Anwahl: atd010190 57 21, 123 ", {}},
        {"prefix with a semicolon refused",
         with(request("0 57 21"), [](DialRequest& r) { r.prefixTicked = true; r.dialPrefix = "0;ATZ"; }),
         DialWay::None, plain, {}, 0, {}, false, QStringLiteral("Anwahl abgebrochen: ungültige Voreinwahl"), {}, {}},
        {"such a prefix not ticked is not used",
         with(request("0 57 21"), [](DialRequest& r) { r.dialPrefix = "0;ATZ"; }), DialWay::Modem, plain, {}, 0,
         "atd0 57 21\r", false, {}, "\r\n\r\n" + kNow + "  Anwahl: atd0 57 21 ", {}},
        {"dial characters in the prefix",
         with(request("4711"), [](DialRequest& r) { r.prefixTicked = true; r.dialPrefix = "*31# 0,w P t"; }),
         DialWay::Modem, plain, {}, 0, "atd*31# 0,w P t4711\r", false, {},
         "\r\n\r\n" + kNow + "  Anwahl: atd*31# 0,w P t4711 ", {}},
        {"IP address, port and speed keywords",
         with(request("10.0.0.5", "Port 1100, 57600 Baud"),
              [](DialRequest& r) { r.defaultPort = QStringLiteral("2000"); r.autoLogin = true; }),
         DialWay::DirectTcp, QStringLiteral("57600,n,8,1"), QStringLiteral("1100"), 1100, {}, false, {},
         "\r\n\r\n" + kNow + "  Verbindungsversuch mit: 10.0.0.5 ", QStringLiteral("\r\nVerbindungsversuch mit: 10.0.0.5")},
        {"port23 with the automatic login",
         with(request("anlage.example", "port23"), [](DialRequest& r) { r.defaultPort = QStringLiteral("2000"); r.autoLogin = true; }),
         DialWay::DirectTcp, plain, QStringLiteral("23"), 23, {}, true, {},
         "\r\n\r\n" + kNow + "  Verbindungsversuch mit: anlage.example ",
         QStringLiteral("\r\nVerbindungsversuch mit: anlage.example")},
        {"port 23 without the automatic login", request("anlage.example", "PORT 23"), DialWay::DirectTcp, plain,
         QStringLiteral("23"), 23, {}, false, {}, "\r\n\r\n" + kNow + "  Verbindungsversuch mit: anlage.example ",
         QStringLiteral("\r\nVerbindungsversuch mit: anlage.example")},
        {"port 2001 is tested after port 23", request("anlage.example", "port 2001, alt: port 23"),
         DialWay::DirectTcp, plain, QStringLiteral("2001"), 2001, {}, false, {},
         "\r\n\r\n" + kNow + "  Verbindungsversuch mit: anlage.example ",
         QStringLiteral("\r\nVerbindungsversuch mit: anlage.example")},
        {"port 2301 holds port 23",
         with(request("anlage.example", "port 2301"), [](DialRequest& r) { r.autoLogin = true; r.defaultPort = QStringLiteral("80"); }),
         DialWay::DirectTcp, plain, QStringLiteral("23"), 23, {}, true, {},
         "\r\n\r\n" + kNow + "  Verbindungsversuch mit: anlage.example ",
         QStringLiteral("\r\nVerbindungsversuch mit: anlage.example")},
        {"1200 is tested after 57600", request("0 57", "57600 oder 1200"), DialWay::Modem,
         QStringLiteral("1200,n,8,1"), {}, 0, "atd0 57\r", false, {}, "\r\n\r\n" + kNow + "  Anwahl: atd0 57 ", {}},
        {"settings without a comma stay",
         with(request("0 57", "9600"), [](DialRequest& r) { r.serialSettings = QStringLiteral("19200"); }),
         DialWay::Modem, QStringLiteral("19200"), {}, 0, "atd0 57\r", false, {}, "\r\n\r\n" + kNow + "  Anwahl: atd0 57 ", {}},
        {"telnet ticked and a host goes direct",
         with(request("anlage.example", "57600"), [](DialRequest& r) { r.telnetTicked = true; }), DialWay::DirectTcp,
         QStringLiteral("57600,n,8,1"), QStringLiteral("23"), 23, {}, false, {},
         "\r\n\r\n" + kNow + "  Verbindungsversuch mit: anlage.example ",
         QStringLiteral("\r\nVerbindungsversuch mit: anlage.example")},
        {"telnet ticked and a telephone number goes through the pool",
         with(request("0 57 21", "57600"), [](DialRequest& r) { r.telnetTicked = true; r.prefixTicked = true; }),
         DialWay::OperatorPool, plain, {}, 0, {}, false, {},
         "\r\n\r\n" + kNow + "  Verbindungsversuch mit: Voltaris Modem1 ",
         QStringLiteral("\r\nVerbindungsversuch mit: Voltaris Modem1 ")},
        {"port text abc refused",
         with(request("anlage.example"), [](DialRequest& r) { r.defaultPort = QStringLiteral("abc"); }),
         DialWay::None, plain, QStringLiteral("abc"), 0, {}, false, QStringLiteral("Ungültige Portnummer: abc"), {}, {}},
        {"port 65536 refused",
         with(request("anlage.example"), [](DialRequest& r) { r.defaultPort = QStringLiteral("65536"); }),
         DialWay::None, plain, QStringLiteral("65536"), 0, {}, false, QStringLiteral("Ungültige Portnummer: 65536"), {}, {}},
        {"port 0 refused", with(request("anlage.example"), [](DialRequest& r) { r.defaultPort = QStringLiteral("0"); }),
         DialWay::None, plain, QStringLiteral("0"), 0, {}, false, QStringLiteral("Ungültige Portnummer: 0"), {}, {}},
        {"empty port refused", with(request("anlage.example"), [](DialRequest& r) { r.defaultPort.clear(); }),
         DialWay::None, plain, QString(), 0, {}, false, QStringLiteral("Ungültige Portnummer: "), {}, {}},
        {"a keyword mends a bad default port",
         with(request("anlage.example", "port10100"), [](DialRequest& r) { r.defaultPort = QStringLiteral("x"); }),
         DialWay::DirectTcp, plain, QStringLiteral("10100"), 10100, {}, false, {},
         "\r\n\r\n" + kNow + "  Verbindungsversuch mit: anlage.example ",
         QStringLiteral("\r\nVerbindungsversuch mit: anlage.example")},
        {"port 65535 with blanks around it",
         with(request("anlage.example"), [](DialRequest& r) { r.defaultPort = QStringLiteral(" 65535 "); r.autoLogin = true; }),
         DialWay::DirectTcp, plain, QStringLiteral(" 65535 "), 65535, {}, false, {},
         "\r\n\r\n" + kNow + "  Verbindungsversuch mit: anlage.example ",
         QStringLiteral("\r\nVerbindungsversuch mit: anlage.example")},
    };
    // EXPECT_EQ keeps going after a mismatch, so one run reports every wrong field of every case.
    // SCOPED_TRACE adds the case name to each failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // planDial takes the request by value and is judged only on the returned plan. Every field
        // is compared, so a value left set where the case expects it empty also fails.
        const DialPlan p = kovar::planDial(c.in);
        EXPECT_EQ(p.way, c.way);
        EXPECT_EQ(p.serialSettings, c.settings);
        EXPECT_EQ(p.portText, c.portText);
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.dialCommand, c.dialCommand);
        EXPECT_EQ(p.loginExpected, c.login);
        EXPECT_EQ(p.refusal, c.refusal);
        EXPECT_EQ(p.protocolEntry, c.protocol);
        EXPECT_EQ(p.terminalText, c.terminal);
    }
}

// An entry of -1 writes no number, so the phone book is left freshly reset. A number holding a
// carriage return counts as no telephone number, just as a host name does.
TEST_F(DialPlanTest, PoolDialOnlyForATelephoneNumber)
{
    struct PoolCase {
        int entry;
        QByteArray number;
        QByteArray command;
        bool refused;
    };
    const QString refusal = QStringLiteral("Anwahl abgebrochen: keine Telefonnummer");
    for (const PoolCase& c : {PoolCase{7, "0 57 21, 123", "atd0 57 21, 123\r", false},
                              PoolCase{7, "anlage.example", {}, true}, PoolCase{7, "0571\rATZ", {}, true},
                              PoolCase{-1, {}, {}, true}}) {
        SCOPED_TRACE(c.number.constData());
        // Reset on each pass so that a number written in one pass does not stay in entry 7 for the
        // next.
        kovar::resetPhoneBook();
        if (c.entry >= 0)
            kovar::phoneBook()[std::size_t(c.entry)].Number = kovar::Variant::fromBytes(c.number);
        // The flag is cleared before planning so that the later check shows planPoolDial itself
        // sets it again on refusal. For entry -1 the flag must remain false.
        kovar::moduleState().entryIsHost = false;
        const kovar::PoolDialPlan p = kovar::planPoolDial(c.entry);
        EXPECT_EQ(p.dialCommand, c.command);
        EXPECT_EQ(p.refusal, c.refused ? refusal : QString());
        // When the dial goes ahead, the protocol entry is the time stamp, "Anwahl: atd", the raw
        // number and one trailing blank. The dial command instead ends the same number with a
        // carriage return.
        EXPECT_EQ(p.protocolEntry, c.refused ? QByteArray() : "\r\n\r\n" + kNow + "  Anwahl: atd" + c.number + " ");
        EXPECT_EQ(kovar::moduleState().entryIsHost, c.refused && c.entry >= 0) << "checked again";
    }
    // Leaves the shared phone book empty for whatever test runs next.
    kovar::resetPhoneBook();
}

// The environment variable overrides the built-in kOperatorPoolHost. It is cleared first so that a
// value set in the shell cannot change the first check, and cleared again at the end so that the
// override does not leak into later tests.
TEST_F(DialPlanTest, PoolHostCanBeNamedOutside)
{
    qunsetenv("KOVAR_POOL_HOST");
    EXPECT_EQ(kovar::operatorPoolHost(), QLatin1String(kovar::kOperatorPoolHost));
    qputenv("KOVAR_POOL_HOST", "127.0.0.1");
    EXPECT_EQ(kovar::operatorPoolHost(), QStringLiteral("127.0.0.1"));
    qunsetenv("KOVAR_POOL_HOST");
}

} // namespace
