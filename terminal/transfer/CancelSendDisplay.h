#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kovar {
struct ModuleState;
}

namespace kovar::transfer {

// What the progress and cancel dialog shows and does, without the window: its activation rule, the brake button and
// the once-a-second display, from the shared transfer state and the clock.
class CancelSendDisplay {
public:
    struct Panels {
        QString byte;   // "Byte: " and the position
        QString proz;   // percentage, "####0.0% "
        QString time;   // elapsed "hh:nn:ss "
        QString speed;  // "####0.0 Byte/s"
        QString errors; // Label2: "Fehler: " and the count
    };

    struct Brake {
        int16_t level = 0;
        QString text;   // Label3: the level, empty at 0
        QColor colour;  // Command2's background
    };

    // Form_Activate: while the position is below 2000 the clock starts now and the brake goes off (true then). After a
    // transfer of 2000 bytes or more the brake and the clock carry over; the display then restarts the clock while the
    // share is below 0.8 %.
    static bool activate(ModuleState& state, const QDateTime& now);
    // The brake as level 0 shows it.
    static Brake brakeOff();
    // "Bremse": 0, 1, 2, 3 and back to 0.
    static Brake stepBrake(ModuleState& state);
    static Brake brakeView(int16_t level);
    // Timer1: the panels the rules reach are rewritten; the others keep their text.
    static void tick(ModuleState& state, const QDateTime& now, Panels& panels);
    // A time span as "hh:nn:ss"; whole days drop out.
    static QString elapsedText(qint64 milliseconds);
};

} // namespace kovar::transfer
