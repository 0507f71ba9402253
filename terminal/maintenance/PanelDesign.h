#pragma once

#include "maintenance/CommandSequence.h"

#include "transfer/RawStreamMembers.h"
#include "transfer/TransferMembers.h"

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// A maintenance panel as data: its window, and its controls row by row in the groups (frames, columns) that hold
// them, each control with its caption, colours and what its click does. The panel engine builds the window from it.
namespace kovar::maintenance {

// What a button does.
struct PanelAction {
    enum Kind {
        None,     // nothing (yet)
        Sequence, // runs `steps`
        Reset,    // the panel's reset (`steps`; the DUZ-Irov panel adds its TCP/IP variant)
        Block,    // the acknowledged transfer `block` with `argument`
        Stream,   // the raw stream `stream` with `argument`
        Lcd,      // lcdDeviceKind := `lcdKind`, then the LCD-text dialog
        Close,    // unloads the panel
    };
    Kind kind = None;
    maintenance::Sequence steps;
    transfer::MemberId block = transfer::MemberId::OrvikText;
    transfer::RawMemberId stream = transfer::RawMemberId::OrvikLoadProgram;
    int argument = 0;
    // Block, Stream: the panel is hidden while the transfer runs (otherwise it stays in place).
    bool hide = false;
    int lcdKind = 0;

    // Whether the button starts a controller operation, and so waits while another one runs.
    bool takesGate() const { return kind != Lcd && kind != Close; }
};

namespace act {
PanelAction sequence(const maintenance::Sequence& steps);
PanelAction reset(const QByteArray& command, int resetTicks);
PanelAction block(transfer::MemberId member, int argument, bool hide);
PanelAction stream(transfer::RawMemberId member, int argument, bool hide);
PanelAction lcd(int kind);
PanelAction close();
PanelAction none();
} // namespace act

// Background colours of buttons and text colours of labels.
namespace colour {
inline const QColor peach(255, 224, 192);
inline const QColor lightBlue(192, 192, 255);
inline const QColor red(255, 0, 0);
inline const QColor lightBlueText(128, 128, 255);
inline const QColor frameBlue(0, 0, 255);
} // namespace colour

struct PanelItem {
    enum Kind { Button, CheckBox, Label };
    Kind kind = Button;
    QString name;                 // the control's name (buttons and the box); labels have none
    QString text;                 // caption or label text; a label with line breaks is one label per line
    std::optional<QColor> colour; // button background or label text; nothing: the standard colour
    bool large = false;           // a larger button
    PanelAction action;
};

PanelItem button(const QString& name, const QString& caption, const PanelAction& action,
                 std::optional<QColor> background = std::nullopt);
PanelItem largeButton(const QString& name, const QString& caption, const PanelAction& action);
PanelItem checkBox(const QString& name);
PanelItem label(const QString& text, std::optional<QColor> textColour = std::nullopt);

// Controls side by side, left to right.
using PanelRow = QList<PanelItem>;

struct PanelGroup {
    enum Frame { NoFrame, BlueFrame, RedFrame };
    // Groups of the whole width stand one below the other; left and right groups that follow each other form two
    // columns side by side, each column stacking its groups in their order.
    enum Side { Full, Left, Right };
    Frame frame = NoFrame;
    Side side = Full;
    QList<PanelRow> rows;
};

struct PanelDesign {
    QString name;    // the form's name
    QString caption;
    // The panel stands at screen width / k, screen height / 8.
    double k = 1.7;
    QSize clientTwips;
    std::optional<QColor> background; // nothing: the system's
    bool fixedDialog = false;         // fixed dialog frame without minimise and maximise (else sizeable)
    bool placeOnActivate = false;     // placed at each activation (else once when loaded)
    QList<PanelGroup> groups;
};

} // namespace kovar::maintenance
