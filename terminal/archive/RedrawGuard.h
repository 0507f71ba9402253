#pragma once

#include <functional>

namespace kovar {

// One drawing of the chart at a time. A drawing may process events while it runs (the duration curves wait between
// months), so a click, a timer or received data can ask for another drawing, or for a print, in the middle of one.
// Such a request does not start a second drawing inside the first: a redraw asked for meanwhile is noted (however
// often it is asked for, once), and runs on the screen when the running drawing has ended; then a print asked for
// meanwhile runs. A print is a drawing too: requests during a print wait for its end in the same way.
//
// The guard is plain: the window passes its screen redraw in; a print is any job. Everything runs on the caller's
// thread, inside the call that started the first drawing.
class RedrawGuard {
public:
    // `drawScreen` draws once on the screen; `mayGoOn` is asked before each drawing that was waiting (false: the
    // window has closed, and the waiting requests are dropped).
    RedrawGuard(std::function<void()> drawScreen, std::function<bool()> mayGoOn);

    // A screen redraw: at once when nothing draws, else after the running drawing.
    void redraw();
    // A print job: at once when nothing draws, else after the running drawing and the redraw that waits for it. A
    // second print asked for while one already waits is dropped (the one waiting prints the same view).
    void print(std::function<void()> job);

    // A drawing or print is running.
    bool drawing() const { return running_; }
    bool redrawWaiting() const { return redrawWaiting_; }
    bool printWaiting() const { return bool(printWaiting_); }

private:
    void run(const std::function<void()>& first);

    std::function<void()> drawScreen_;
    std::function<bool()> mayGoOn_;
    bool running_ = false;
    bool redrawWaiting_ = false;
    std::function<void()> printWaiting_;
};

} // namespace kovar
