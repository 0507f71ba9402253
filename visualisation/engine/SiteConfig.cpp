/*
 * Supplies the priority list of record tags and the unit texts that both sites share. Most tags
 * come from two small builders that take the index start from the tag's length and set the value
 * width by kind. The fault, general-fault, counter and "GR" entries are written out because their
 * fields differ. The list's order is the priority order.
 */
#include "engine/SiteConfig.h"

namespace vis {

QList<TagSpec> standardTags()
{
    auto analog = [](const char* tag, const char* target) {
        const QByteArray t(tag);
        // The index starts at the tag's length, so "PKT" gives 3 and "AI" gives 2; an analog value
        // takes 7 characters.
        return TagSpec{t, RecordKind::Analog, QString::fromLatin1(target), int(t.size()), 7};
    };
    auto status = [](const char* tag, const char* target) {
        const QByteArray t(tag);
        return TagSpec{t, RecordKind::Status, QString::fromLatin1(target), int(t.size()), 1};
    };
    return {
        TagSpec{"STOE", RecordKind::Fault, QStringLiteral("textstoer"), 4, 0},
        analog("AI", "aitx"),
        analog("TH", "thtx"),
        analog("GA", "gstx"),
        analog("PKT", "ptktx"),
        analog("PT", "pthtx"),
        analog("DF", "dftx"),
        analog("UDR", "upedrtx"),
        analog("PDI", "pditx"),
        analog("PBE", "pebedarf"),
        analog("PBH", "pebisttx"),
        analog("PBZ", "pebezug"),
        analog("PEI", "peeinspeis"),
        analog("AA", "aotx"),
        analog("MS", "hkstelltx"),
        status("PH", "heatingPumpOn"),
        status("KPU", "boilerPumpOn"),
        status("KL", "burnerOn"),
        status("BPU", "enginePumpOn"),
        status("BL", "engineRunning"),
        status("LP", "loadingPumpOn"),
        status("SP", "feedPumpOn"),
        status("ZP", "circulationPumpOn"),
        TagSpec{"SG", RecordKind::GeneralFault, QStringLiteral("generalFault"), 2, 1},
        status("BI", "binaryInput"),
        TagSpec{"ZZ", RecordKind::Counter, QString(), 2, 10},
        analog("HKT", "hkttx"),
        analog("BWT", "bwttx"),
        // Two letters, but its index stands in positions 3 and 4 like a three-letter tag's.
        TagSpec{"GR", RecordKind::Analog, QStringLiteral("grtx"), 3, 7},
    };
}

QList<QByteArray> standardUnitTexts()
{
    // A code is its position in the list, 0 to 11. The degree sign stands in a literal of its own
    // because "\xb0C" would read the C as a further hex digit.
    return {
        QByteArray(),
        QByteArray("\xb0" "C"),
        QByteArray("bar"),
        QByteArray("V"),
        QByteArray("kW"),
        QByteArray("m^3/h"),
        QByteArray("mWs"),
        QByteArray("%"),
        QByteArray("kWh"),
        QByteArray("Bh"),
        QByteArray("m^3"),
        // Degree sign, C and the controller's own degree sign, which code page 1252 shows as a small o with stroke.
        QByteArray("\xb0" "C" "\xf8"),
    };
}

} // namespace vis
