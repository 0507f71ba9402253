/*
 * Tests the channel paging of the evaluation window. nextChannelPage takes the layout (wide or
 * narrow), the channel count and the current first listed channel. It returns the next page's
 * first channel, the page button's new caption (empty when it stays unchanged) and the title of
 * the derived row. Narrow pages hold 30 channels. Wide pages hold 60 channels and advance by 30,
 * so they overlap. firstPageButtonCaption gives the caption shown at opening.
 */
#include "archive/ChannelPaging.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Step {
    int first;
    // An empty caption in the result means the button keeps its caption. A single-page layout
    // never changes it.
    const char* caption; // nullptr: unchanged
    const char* title;
};

// Presses the page button over and over from the opening's start (channel 121) and compares every press.
void expectPresses(bool wide, int channels, const std::vector<Step>& steps)
{
    // Each press starts from the first channel the previous press returned. The first press starts
    // at 121.
    int first = 121;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const kovar::ChannelPage page = kovar::nextChannelPage(wide, channels, first);
        const Step& want = steps[i];
        const std::string where = (wide ? "wide " : "narrow ") + std::to_string(channels) + ", press " +
                                  std::to_string(i + 1);
        EXPECT_EQ(page.firstListedChannel, want.first) << where;
        if (want.caption)
            EXPECT_EQ(page.caption.value_or(QStringLiteral("<unchanged>")), QString::fromUtf8(want.caption)) << where;
        else
            EXPECT_FALSE(page.caption) << where;
        EXPECT_EQ(page.derivedRowTitle, QString::fromUtf8(want.title)) << where;
        first = page.firstListedChannel;
    }
}

TEST(ChannelPaging, EveryLayoutAndChannelCountStepsThroughItsPages)
{
    // Up to 60 channels in the wide layout fit one page, so every press stays at channel 1 with no
    // caption change.
    expectPresses(true, 30, {{1, nullptr, "B1:"}, {1, nullptr, "B1:"}});
    expectPresses(true, 60, {{1, nullptr, "B1:"}, {1, nullptr, "B1:"}});
    // In the wide layout the derived row title is always "B1:". The caption names the page the
    // next press will show, and the last page leads back to 1 - 60.
    expectPresses(true, 90, {{1, "31 - 90 anzeigen", "B1:"}, {31, "1 - 60 anzeigen", "B1:"}, {1, "31 - 90 anzeigen", "B1:"}});
    expectPresses(true, 120, {{1, "31 - 90 anzeigen", "B1:"}, {31, "61 - 120 anzeigen", "B1:"},
                              {61, "1 - 60 anzeigen", "B1:"}, {1, "31 - 90 anzeigen", "B1:"}});
    // The wide pages overlap: 1-60, 31-90, 61-120, 91-150.
    expectPresses(true, 150, {{1, "31 - 90 anzeigen", "B1:"}, {31, "61 - 120 anzeigen", "B1:"},
                              {61, "91 - 150 anzeigen", "B1:"}, {91, "1 - 60 anzeigen", "B1:"},
                              {1, "31 - 90 anzeigen", "B1:"}});
    expectPresses(false, 30, {{1, nullptr, "B1:"}, {1, nullptr, "B1:"}});
    // In the narrow layout the title is "B1:" on the first page and "B2:" on every later page.
    expectPresses(false, 60, {{1, "31 - 60 anzeigen", "B1:"}, {31, "1 - 30 anzeigen", "B2:"}, {1, "31 - 60 anzeigen", "B1:"}});
    expectPresses(false, 90, {{1, "31 - 60 anzeigen", "B1:"}, {31, "61 - 90 anzeigen", "B2:"},
                              {61, "1 - 30 anzeigen", "B2:"}, {1, "31 - 60 anzeigen", "B1:"}});
    expectPresses(false, 120, {{1, "31 - 60 anzeigen", "B1:"}, {31, "61 - 90 anzeigen", "B2:"},
                               {61, "91 - 120 anzeigen", "B2:"}, {91, "1 - 30 anzeigen", "B2:"},
                               {1, "31 - 60 anzeigen", "B1:"}});
    expectPresses(false, 150, {{1, "31 - 60 anzeigen", "B1:"}, {31, "61 - 90 anzeigen", "B2:"},
                               {61, "91 - 120 anzeigen", "B2:"}, {91, "121 - 150 anzeigen", "B2:"},
                               {121, "1 - 30 anzeigen", "B2:"}, {1, "31 - 60 anzeigen", "B1:"}});
    // Nothing open yet counts as one page.
    expectPresses(false, 0, {{1, nullptr, "B1:"}});
}

TEST(ChannelPaging, TheOpeningCaptionsTheButtonForTheWideLayoutsFirstPress)
{
    // The opening caption names the last wide page, which spans the channel count minus 59 up to
    // the channel count. For 150 channels that is 91 - 150.
    EXPECT_EQ(kovar::firstPageButtonCaption(150), QStringLiteral("91 - 150 anzeigen"));
    EXPECT_EQ(kovar::firstPageButtonCaption(120), QStringLiteral("61 - 120 anzeigen"));
    EXPECT_EQ(kovar::firstPageButtonCaption(90), QStringLiteral("31 - 90 anzeigen"));
}

} // namespace
