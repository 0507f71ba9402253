#pragma once

#include <QString>

namespace kovar {

// A file name proposed from text the program did not choose itself (a plant's name, which may come from the
// controller): every character a file name cannot hold (\ / : * ? " < > |) and every control character becomes "_",
// so that the proposal names one file in the folder the dialog shows. The text shown elsewhere stays as it is.
QString cleanFileName(const QString& proposed);

} // namespace kovar
