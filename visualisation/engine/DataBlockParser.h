#pragma once

#include "engine/SiteConfig.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace vis {

// Where a parse puts what it reads. The parser checks the status arrays' bounds; a caption for a member that does not
// exist is the sink's to ignore. The site's record handlers, the step before the end marks and the closing steps are
// called here too, in their places in the parse.
class ParserSink {
public:
    virtual ~ParserSink() = default;
    // The tag's target (its control array or status array) at `index`. The tag is the parser's own, alive as long as
    // the parser: a sink may key on its address.
    virtual void caption(const TagSpec& tag, int index, const QString& text) = 0;
    virtual void status(const TagSpec& tag, int index, bool on) = 0;
    virtual void generalFault(bool on) = 0;
    // The finished fault list, once per parse that runs to its end.
    virtual void faultList(const QString& text) = 0;
    virtual void analogRecord(const TagSpec&, const RecordFields&) {}
    virtual void counterRecord(const RecordFields&) {}
    virtual void siteRecord(const TagSpec&, const RecordFields&) {}
    virtual void beforeEndMarks() {}
    virtual void closingSteps() {}
};

// Turns one data block into captions, states, the fault list and the site's records. No widgets, timers or globals:
// bytes and the site's settings in, the sink's calls out.
//
// The block is read in passes. Each pass handles the first tag of the priority list that occurs anywhere in the
// working text, at its first occurrence p, and cuts the working text to go on at p + 4. A pass that finds no tag
// looks for the quit word "BEENDEN", then the end marks "VISEND" and ESC ESC "v" (which empty the working text), and
// ends the loop. The fault list is then finished and the site's closing steps run; a block that says "BEENDEN" ends
// the parse at once instead.
class DataBlockParser {
public:
    explicit DataBlockParser(const SiteConfig& site);

    struct Outcome {
        bool quit = false;        // the block said "BEENDEN"
        bool endMarkSeen = false; // the block held an end mark: the next block is to be asked for
        qsizetype rest = 0;       // where the working text began when the parse ended (the block's size: empty)
    };
    Outcome parse(const QByteArray& block, ParserSink& sink) const;

    // The unit text of a unit code.
    QString UnitText(int16_t code) const;

    static constexpr const char* kFaultListHead = "anstehende St\xf6rungen:";
    static constexpr const char* kFaultListTail = "keine weiteren St\xf6rungen";

private:
    QList<TagSpec> tags_;
    // The upper bound of each status tag's array, in the order of the tags (-1: none).
    std::vector<int> statusBounds_;
    int faultDigits_ = 2;
    QString faultPattern_;
    QList<QString> unitTexts_;
};

// A field that is digits with an optional sign, blanks around allowed; nothing for anything else.
std::optional<qint64> fieldNumber(QByteArrayView field);

} // namespace vis
