#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class frmsceno;

namespace vis {

// What a record of a data block is.
enum class RecordKind {
    Fault,        // "STOE": fault number and 16 characters of fault text
    Analog,       // value into the display field of a control array
    Status,       // state into a status array
    GeneralFault, // "SG": state into the one general-fault flag; the index is read and not used
    Counter,      // "ZZ": handled by the site
    SiteRecord,   // a tag of the site's own (site B's engine data "BH"): handled by the site
};

// One tag of a site's priority list.
struct TagSpec {
    QByteArray tag;
    RecordKind kind = RecordKind::Analog;
    // The control array (analog) or status array (status) the record writes.
    QString target;
    // The index stands from this position up to position 4: the tag's length, but 3 for "GR".
    int indexFrom = 2;
    // Characters of the value field from position 10: 7 for analog, 1 (the state) for status, 10 for counters.
    int valueWidth = 7;
};

// The fields of one record as the parser read them, for the site's record handlers. The index always read as a
// number (a record whose index does not is dropped before any handler sees it); the other fields are empty when they
// are not numbers (digits with an optional sign, blanks around).
struct RecordFields {
    QByteArrayView record; // from the tag's first letter to the end of the block; valid during the call only
    int index = 0;
    std::optional<int> mode;
    std::optional<int> unit;
    std::optional<double> value; // the value field as a number, not scaled
};

// The phase counter that picks a running symbol's frame.
enum class Phase {
    Pump,  // 1, 2, 3, 1, ...: turning pumps and flames
    Wheel, // 1, 2, 3, 0, 1, ...: the engine's crank
    Motor, // 1, 0, 1, ...: the engine's drive
};

// One element of a status array ("heatingPumpOn", 1).
struct StatusElement {
    QString array;
    int index = 0;
};

// One line of a site's animation table: on every tick the symbol gets the running frame of its frame set when any of
// its states is on, else the stopped frame.
struct AnimationStep {
    QString symbol; // the control array of the symbol ("phk")
    int index = 0;  // its member
    QList<StatusElement> states;
    QString frames; // the frame set ("pmpdreh")
    Phase phase = Phase::Pump;
    int offset = 0; // running frame = phase + offset
    int stoppedFrame = 0;
};

// The site's own part of the window: its form-level fields and the controls only it has. The site's display makes it
// and the site's handlers find it on the window again.
class SiteForm {
public:
    virtual ~SiteForm() = default;
};

// Everything that makes one site's program out of the engine. The parser reads the parser settings; the window calls
// the site's parts, each of which may be left empty.
struct SiteConfig {
    // The window's caption: the plant's title.
    QString caption;

    // --- parser settings ---
    // The record tags in priority order (the quit word and the end marks follow them in every site).
    QList<TagSpec> tags;
    // The upper bound of each status array the site has (every array is indexed from 0).
    QHash<QString, int> statusUpperBounds;
    // Digits of the fault number, which the fault line shows with as many digits ("00" or "000").
    int faultDigits = 2;
    // The unit text of each unit code, in code page 1252; a code beyond the list (and 0) shows no unit.
    QList<QByteArray> unitTexts;

    // --- the site's parts of the window ---
    // Builds the plant's pictures and display fields onto the window when it loads.
    std::function<void(frmsceno&)> buildDisplay;
    // Called for every analog record with valid fields, before its caption is made.
    std::function<void(frmsceno&, const TagSpec&, const RecordFields&)> analogRecord;
    // A counter record.
    std::function<void(frmsceno&, const RecordFields&)> counterRecord;
    // A record of a site-only tag.
    std::function<void(frmsceno&, const TagSpec&, const RecordFields&)> siteRecord;
    // In the pass that finds no record tag, before the quit word and the end marks are looked for.
    std::function<void(frmsceno&)> beforeEndMarks;
    // After the fault list is finished, before the closing wait.
    std::function<void(frmsceno&)> closingSteps;

    // --- animation ---
    // The symbols the animation timer turns, in the order it gives them their frames.
    QList<AnimationStep> animation;
};

// Tags 1 to 29 of the priority list that both sites share (site B inserts its "BH" before "ZZ").
QList<TagSpec> standardTags();
// The unit texts of codes 0 to 11 ("" for 0, "°C" for 1, ..., "°Cø" for 11).
QList<QByteArray> standardUnitTexts();

} // namespace vis
