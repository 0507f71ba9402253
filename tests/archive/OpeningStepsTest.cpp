/*
 * Tests two opening steps. The first is the pair of scripted input dialogs that
 * askNewArchiveParameters uses to get a new archive's start year and channel count. The second is
 * findNewestData, which finds the latest stored day in an archive. For each case, ScriptedDialogs
 * is scripted with the exact prompts, answers and error messages in order. Afterwards the test
 * checks the result, that every scripted dialog was used, and the titles, default texts and icons
 * shown.
 */
#include "archive/OpenArchive.h"
#include "archive/OpeningSteps.h"

#include "support/ScriptedDialogsFixture.h"

#include <gtest/gtest.h>

#include <vector>

using platform::ScriptedDialogs;

namespace {

// Prompts must match the shown text exactly, including the trailing space of the channel prompt.
const QString kYearPrompt = QStringLiteral("Startjahr der 1/4h-Aufzeichnung eingeben: (z.B.: 2009)");
const QString kChannelPrompt = QStringLiteral("Anzahl der Datenspuren eingeben (30,60,90,120 oder 150): ");

// One dialog of the two questions: an answer to the year (Y) or channel (C) question, or a conversion error shown (E).
struct Dialog {
    char kind;
    const char* text;
};

struct ParameterCase {
    std::vector<Dialog> dialogs;
    int startYear;
    int channelCount;
};

TEST(AskArchiveParameters, AnswersAreReadByTheStrictGermanRuleAndKeptInRange)
{
    // An empty answer takes the default: 2014 from the date passed in, or 60 channels. Years are
    // clamped to 2000..2050. "2009,5" reads with a decimal comma and rounds to 2010. "2.009",
    // "abc" and "70000" show an error and leave 2000. A channel count of 45 or unreadable text
    // asks again.
    const ParameterCase cases[] = {
        {{{'Y', ""}, {'C', ""}}, 2014, 60},
        {{{'Y', "2009"}, {'C', "30"}}, 2009, 30},
        {{{'Y', "1999"}, {'C', "120"}}, 2000, 120},
        {{{'Y', "2051"}, {'C', "150"}}, 2050, 150},
        {{{'Y', "abc"}, {'E', "Typen unverträglich"}, {'C', "60"}}, 2000, 60},
        {{{'Y', "2009,5"}, {'C', "90"}}, 2010, 90},
        {{{'Y', "2.009"}, {'E', "Typen unverträglich"}, {'C', "90"}}, 2000, 90},
        {{{'Y', "70000"}, {'E', "Überlauf"}, {'C', "90"}}, 2000, 90},
        {{{'Y', " 2012 "}, {'C', "45"}, {'C', "90"}}, 2012, 90},
        {{{'Y', "2012"}, {'C', "abc"}, {'E', "Typen unverträglich"}, {'C', "90"}}, 2012, 90},
        {{{'Y', "2012"}, {'C', "45"}, {'C', "abc"}, {'E', "Typen unverträglich"}, {'C', ""}}, 2012, 60},
    };
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(std::string("year \"") + c.dialogs.front().text + "\"");
        ScriptedDialogs dialogs;
        // Dialogs that are unexpected or out of order are reported as test failures.
        dialogs.onFailure = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
        for (const Dialog& d : c.dialogs) {
            const QString text = QString::fromUtf8(d.text);
            if (d.kind == 'E')
                dialogs.expectMessage(text, platform::MsgResult::OK);
            else
                dialogs.expectInput(d.kind == 'Y' ? kYearPrompt : kChannelPrompt, text);
        }

        const kovar::NewArchiveParameters p = kovar::askNewArchiveParameters(QDate(2014, 3, 15));
        EXPECT_EQ(p.archiveStartYear, c.startYear);
        EXPECT_EQ(p.channelCount, c.channelCount);
        // Zero pending means every scripted dialog was shown.
        EXPECT_EQ(dialogs.pending(), 0);

        // Titles, proposals and icons as the user sees them.
        for (const ScriptedDialogs::Shown& s : dialogs.shown()) {
            // Error messages use the exclamation icon. The year prompt proposes "2014" under the
            // title "Startjahr", and the channel prompt proposes "60" under "Datenspuren".
            if (s.kind == ScriptedDialogs::Kind::Message) {
                EXPECT_EQ(s.icon, platform::MsgIcon::Exclamation);
            } else if (s.text == kYearPrompt) {
                EXPECT_EQ(s.title, QStringLiteral("Startjahr"));
                EXPECT_EQ(s.defaultText, QStringLiteral("2014"));
            } else {
                EXPECT_EQ(s.title, QStringLiteral("Datenspuren"));
                EXPECT_EQ(s.defaultText, QStringLiteral("60"));
            }
        }
    }
}

// A new archive of 30 channels whose channel 1 holds values on the given days (year index, month, day; quarter 96's
// value).
struct Stored {
    int y, m, d;
    float q96;
};

TEST(FindNewestData, TheLastDayWithAFirstQuarterOnChannelOneWinsAndQuarter96TellsWhetherItIsComplete)
{
    kovar::OpenArchive archive;
    archive.buildNew(30, 2014, QDate(2014, 3, 15));
    struct Case {
        const char* label;
        std::vector<Stored> stored;
        kovar::NewestData want;
    };
    // A day counts as stored when quarter 1 of channel 1 is not missing. The latest such day wins,
    // and the year index is added to 2014. The day is complete only when quarter 96 holds a real
    // value. With no data, the result is 1 January of the start year, incomplete.
    const Case cases[] = {
        {"no data", {}, {1, 1, 2014, false}},
        {"31 January, complete", {{0, 1, 30, 5.0f}, {0, 1, 31, 7.5f}}, {31, 1, 2014, true}},
        {"31 January, quarter 96 missing", {{0, 1, 31, -999.0f}}, {31, 1, 2014, false}},
        {"31 January, quarter 96 not yet transferred", {{0, 1, 31, -997.0f}}, {31, 1, 2014, false}},
        {"a later year wins over a later month", {{0, 12, 31, 1.0f}, {3, 2, 1, 0.0f}}, {1, 2, 2017, true}},
        {"an impossible day counts as well", {{1, 2, 30, 1.0f}}, {30, 2, 2015, true}},
    };
    for (const Case& c : cases) {
        for (const Stored& s : c.stored) {
            // Quarter 1 set to 0 marks the day as stored; 0 is not in the missing band.
            archive.value(s.y, s.m, s.d, 1, 1) = 0.0f;
            archive.value(s.y, s.m, s.d, 96, 1) = s.q96;
        }
        // Other channels and quarters are never looked at.
        archive.value(9, 12, 31, 1, 2) = 4.0f;
        archive.value(9, 12, 31, 50, 1) = 4.0f;
        const kovar::NewestData n = kovar::findNewestData(archive, 2014);
        EXPECT_EQ(n.day, c.want.day) << c.label;
        EXPECT_EQ(n.month, c.want.month) << c.label;
        EXPECT_EQ(n.year, c.want.year) << c.label;
        EXPECT_EQ(n.complete, c.want.complete) << c.label;
        for (const Stored& s : c.stored) {
            // Reset so the next case sees only its own days.
            archive.value(s.y, s.m, s.d, 1, 1) = kovar::kNotTransferred;
            archive.value(s.y, s.m, s.d, 96, 1) = kovar::kNotTransferred;
        }
    }
}

} // namespace
