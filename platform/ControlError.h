#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

// A failing property or method of a control (serial port, socket, file dialog ...) throws this, carrying the
// control's error number and text, so that callers can skip a failing step or run their recovery the way the
// surrounding procedure requires.
class ControlError : public std::runtime_error {
public:
    ControlError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number), description_(description)
    {
    }
    int number() const { return number_; }
    const QString& description() const { return description_; }

private:
    int number_;
    QString description_;
};

// Error numbers shared by several controls.
enum ControlErrorNumber {
    InvalidPropertyValue = 380,
    InvalidPortNumber = 8002,
    PortAlreadyOpen = 8005,
    PortNotOpen = 8012,
    CancelError = 32755,
};

} // namespace platform
