// Bytes of a line as a test message shows them.
#pragma once

#include "controller-sim/Recorder.h"

#include <QByteArray>

#include <string>

namespace kovartest {

// Printable ASCII as is, every other byte as <code>.
inline std::string readable(const QByteArray& bytes)
{
    return sim::Recorder::readable(bytes).toStdString();
}

} // namespace kovartest
