/*
 * Tests that RedrawGuard drops requests made during a drawing once the window has closed or the
 * drawing has thrown. On its first run the draw callback asks for a redraw and a print, then
 * reports the window closed, so nothing more runs. A print that asks for a redraw and throws
 * passes the exception on and leaves the guard idle with nothing waiting.
 */
#include "archive/RedrawGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(RedrawGuard, WaitingRequestsAreDroppedWhenTheWindowHasGoneOrTheDrawingFailed)
{
    std::vector<std::string> log;
    bool open = true;
    // The callback needs the guard's address, which exists only after construction. It reads self
    // only when it runs, after self is set.
    kovar::RedrawGuard* self = nullptr;
    kovar::RedrawGuard guard(
        [&] {
            log.push_back("draw");
            if (log.size() == 1) {
                self->redraw();
                self->print([&] { log.push_back("print"); });
                open = false; // the window closes during the first drawing
            }
        },
        [&] { return open; });
    self = &guard;

    guard.redraw();
    EXPECT_EQ(log, std::vector<std::string>{"draw"});
    EXPECT_FALSE(guard.redrawWaiting() || guard.printWaiting());

    // A print that fails passes its error on and leaves nothing waiting behind it.
    open = true;
    log.clear();
    EXPECT_THROW(guard.print([&] {
        log.push_back("print");
        guard.redraw();
        throw std::runtime_error("Überlauf");
    }),
                 std::runtime_error);
    EXPECT_EQ(log, std::vector<std::string>{"print"});
    EXPECT_FALSE(guard.drawing());
    EXPECT_FALSE(guard.redrawWaiting());

    log.clear();
    guard.redraw();
    EXPECT_EQ(log, std::vector<std::string>{"draw"});
}

} // namespace
