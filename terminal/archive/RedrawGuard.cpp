/*
 * Keeps screen redraws and print jobs from overlapping. A request made during a run is recorded
 * (one pending redraw, the first pending print job), and run() works these off after its first
 * job, redraws before prints, asking mayGoOn before each.
 */
#include "archive/RedrawGuard.h"

#include <exception>
#include <utility>

namespace kovar {

RedrawGuard::RedrawGuard(std::function<void()> drawScreen, std::function<bool()> mayGoOn)
    : drawScreen_(std::move(drawScreen)), mayGoOn_(std::move(mayGoOn))
{
}

void RedrawGuard::redraw()
{
    if (running_) {
        redrawWaiting_ = true;
        return;
    }
    run(drawScreen_);
}

void RedrawGuard::print(std::function<void()> job)
{
    if (running_) {
        // Only the first print requested during a run is kept; later ones are dropped.
        if (!printWaiting_)
            printWaiting_ = std::move(job);
        return;
    }
    run(job);
}

void RedrawGuard::run(const std::function<void()>& first)
{
    struct Running {
        RedrawGuard& guard;
        explicit Running(RedrawGuard& g) : guard(g) { guard.running_ = true; }
        ~Running()
        {
            guard.running_ = false;
            // A drawing that failed leaves nothing waiting behind it.
            if (std::uncaught_exceptions() > 0) {
                guard.redrawWaiting_ = false;
                guard.printWaiting_ = nullptr;
            }
        }
    } running(*this);

    if (first)
        first();
    for (;;) {
        if (!redrawWaiting_ && !printWaiting_)
            break;
        // A refusal drops everything still waiting.
        if (mayGoOn_ && !mayGoOn_()) {
            redrawWaiting_ = false;
            printWaiting_ = nullptr;
            break;
        }
        if (redrawWaiting_) {
            redrawWaiting_ = false;
            if (drawScreen_)
                drawScreen_();
            // Re-checking first lets a redraw requested during a print go ahead of the next print.
            continue;
        }
        const std::function<void()> job = std::exchange(printWaiting_, nullptr);
        job();
    }
}

} // namespace kovar
