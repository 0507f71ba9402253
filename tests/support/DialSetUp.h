#pragma once

#include "shared/PhoneBook.h"
#include "shared/Settings.h"

#include "support/FileChecks.h"

#include "controller-sim/Endpoint.h"
#include "controller-sim/HayesModem.h"
#include "controller-sim/SimController.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace kovartest {

// The settings a dial from the phone book reads, as the tests of dials want them: after a connect remote operation is
// asked for (0) or started at once (1); no dial prefix, no row selected, the list at its top; the operator's modem
// pool ticked or not.
inline void dialSettings(int remoteAutoStart, bool operatorPool)
{
    kovar::TerminalSettings& t = kovar::settings().terminal;
    t.remoteAutoStart = kovar::Variant::fromInteger(int16_t(remoteAutoStart));
    t.usePrefix = kovar::Variant::fromInteger(0);
    t.selectedRow = -1;
    t.firstVisibleEntry = kovar::Variant::fromInteger(0);
    kovar::settings().network.useOperatorTelnet = kovar::Variant::fromInteger(operatorPool ? 1 : 0);
}

// The phone book in memory stored in the "telefon.par" of `home`, then emptied, as at a start.
inline ::testing::AssertionResult storePhoneBook(const QString& home)
{
    const bool written = writeFileBytes(QDir(home).filePath(QStringLiteral("telefon.par")),
                                        kovar::encodePhoneBook(kovar::legacyPhoneBook(), kovar::phoneBook()));
    kovar::resetPhoneBook();
    return written ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "telefon.par not written";
}

// A row of a test's phone book.
struct PhoneBookRow {
    int index;
    QByteArray name;
    QByteArray number;
    QByteArray remarks = {};
    // Its protocol file; none when empty.
    QString protocolFile = {};
};

// A phone book of these rows alone, stored as storePhoneBook stores it.
inline ::testing::AssertionResult storePhoneBookRows(const QString& home, std::initializer_list<PhoneBookRow> rows)
{
    kovar::resetPhoneBook();
    for (const PhoneBookRow& row : rows) {
        kovar::PhoneBookRecord& r = kovar::phoneBook()[std::size_t(row.index)];
        r.Name = kovar::Variant::fromBytes(row.name);
        r.Number = kovar::Variant::fromBytes(row.number);
        r.Remarks = kovar::Variant::fromBytes(row.remarks);
        if (!row.protocolFile.isEmpty())
            r.ProtocolFile = kovar::Variant::fromText(row.protocolFile);
    }
    return storePhoneBook(home);
}

// The modem on `line` with the plant's controller behind it, which starts afresh at every connect. The modem takes "+++"
// without a guard time before it, so that a hang-up sends it once and what is looked at is the order of the bytes;
// `guardAfterMs` is how long it waits after it before it answers.
inline void modemWithPlant(sim::Endpoint& line, sim::HayesModem& modem, sim::SimController& controller,
                           int guardAfterMs = 0)
{
    modem.config().guardBeforeMs = 0;
    modem.config().guardAfterMs = guardAfterMs;
    sim::chain(line, {&modem, &controller});
    QObject::connect(&modem, &sim::HayesModem::connectedToPlant, &controller, &sim::SimController::restart);
}

} // namespace kovartest
