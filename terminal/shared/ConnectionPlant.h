#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The plant a connection was made for: the phone-book entry that a dial or a connect of the phone book reached, with
// what the terminal writes about it (its name in the status bar, its protocol file). A connection keeps it from its
// dial to its end; whatever concerns that connection reads it there, not the phone book's present selection.
namespace kovar {

// How a connection reaches its controller.
enum class ConnectionWay : std::uint8_t {
    None,       // no dial of the phone book made it: a controller straight on the serial port, a call typed by hand
    ModemCall,  // the modem on the serial port dialled the plant's number
    PoolModem,  // the socket to the operator's modem pool, whose modem dials the plant's number
    DirectHost, // the socket straight to the plant's host
};

struct ConnectionPlant {
    // The phone-book entry; -1: none.
    int entry = -1;
    // The name the status bar shows for it.
    QString name;
    // The protocol file as stored in the entry, and whether it takes entries now (it exists and holds at least 4
    // bytes).
    QString protocolFile;
    bool protocolFileValid = false;
};

// The plant of phone-book entry `entry`, its protocol file as it is now.
ConnectionPlant plantOfEntry(int entry);
// The plant the phone book has selected (`selectedEntryIndex`, `projectName`, `protocolFilePath` while
// `protocolFileValid`): where a connection that no dial of the phone book made writes.
ConnectionPlant selectedPlant();

namespace EntryProtocol {
// Appends `entry` to the plant's protocol file while it takes entries (the append rule of every entry); false when
// nothing was written, with the system's reason in `error` where the file could not be written.
bool appendFor(const ConnectionPlant& plant, const QByteArray& entry, QString* error = nullptr);
} // namespace EntryProtocol

} // namespace kovar
