#pragma once

#include "maintenance/PanelDesign.h"

// The two Delsa panels share one layout; what differs between the Vadidu and the DUZ-Irov CPU module is given here.
namespace kovar::maintenance {

struct DelsaVariant {
    QString name;
    QString caption;
    std::optional<QColor> background;
    int resetTicks = 60;
    transfer::MemberId text = transfer::MemberId::DelsaText;
    transfer::MemberId binary = transfer::MemberId::DelsaBinary;
    transfer::MemberId ty = transfer::MemberId::DelsaTy;
    std::optional<transfer::MemberId> tySlow;
    std::optional<transfer::MemberId> resume;
    transfer::RawMemberId loadProgram = transfer::RawMemberId::DelsaLoadProgram;
    transfer::RawMemberId flashProgram = transfer::RawMemberId::DelsaFlashProgram;
    transfer::RawMemberId flashAccessory = transfer::RawMemberId::DelsaFlashAccessory;
    transfer::RawMemberId flashSystem = transfer::RawMemberId::DelsaFlashSystem;
    // Program sectors: the erase command and its question; the program and accessory addresses; the accessory erase
    // question.
    QByteArray programErase;
    QString programEraseQuestion;
    QByteArray programAddress;
    QByteArray accessoryAddress;
    QString accessoryEraseQuestion;
};

PanelDesign delsaPanelDesign(const DelsaVariant& v);

} // namespace kovar::maintenance
