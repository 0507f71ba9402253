/*
 * Captures the phone-book entry a connection belongs to, either as it stands in the phone book now
 * or as the module's selection holds it. It also appends protocol entries only when the captured
 * plant's protocol file is marked usable.
 */
#include "shared/ConnectionPlant.h"

#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"

namespace kovar {

ConnectionPlant plantOfEntry(int entry)
{
    ConnectionPlant plant;
    // An index outside the phone book gives the default plant: entry -1, no name, no usable
    // protocol file.
    if (entry < 0 || entry >= kPhoneBookSize)
        return plant;
    const PhoneBookRecord& record = phoneBook()[std::size_t(entry)];
    plant.entry = entry;
    plant.name = record.Name.toString();
    plant.protocolFile = record.ProtocolFile.toString();
    plant.protocolFileValid = EntryProtocol::isUsable(plant.protocolFile);
    return plant;
}

ConnectionPlant selectedPlant()
{
    const ModuleState& ms = moduleState();
    ConnectionPlant plant;
    plant.entry = ms.selectedEntryIndex;
    plant.name = ms.projectName;
    // An empty path counts as unusable even while protocolFileValid is set. The path is copied
    // only when usable.
    plant.protocolFileValid = ms.protocolFileValid && !ms.protocolFilePath.isEmpty();
    if (plant.protocolFileValid)
        plant.protocolFile = ms.protocolFilePath;
    return plant;
}

bool EntryProtocol::appendFor(const ConnectionPlant& plant, const QByteArray& entry, QString* error)
{
    // An unusable file writes nothing and leaves `error` untouched.
    if (!plant.protocolFileValid)
        return false;
    return appendAt(plant.protocolFile, entry, error);
}

} // namespace kovar
