#pragma once

#include <QByteArray>
#include <QString>

namespace kovar {

// Opens the file (created when missing), writes `bytes` after its last byte as it is at that moment, and closes it.
// False when the file could not be opened or not every byte was written, with the system's reason in `error`.
bool appendToFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace kovar
