#pragma once

#include "maintenance/CommandSequence.h"

// The Delsa panels' commands for the controller's flash disk "h0.".
namespace kovar::maintenance {

// Synchronises the disk: Ctrl-A, a second, "sync h0.".
Sequence flashDiskSyncSequence();
// Deletes one file of the disk after `question`: the directory listed, the file removed (`command`, "rm h0.DATEN"),
// the directory listed again and the disk synchronised ("SYNC h0."), each command behind Ctrl-A and half a second.
// The controller gets a second to print each listing before the next Ctrl-A.
Sequence flashDiskDeleteSequence(const QString& question, const QByteArray& command);

} // namespace kovar::maintenance
