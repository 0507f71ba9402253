#pragma once

#include <functional>

class QDialog;

// Windows that wait for a person: the one way the program shows a window modally until it is done. Where a handler may
// suspend (maySuspend, Handlers.h: it runs beside a wait), the window opens beside the wait, modal to the user all the
// same, and the handler goes on once the window is done; elsewhere the window runs a loop of its own, as exec() does
// (logged when that loop runs inside a wait, which it holds up until it is done). Both calls may suspend the caller.
namespace platform {

// Shows the dialog modally (application-modal unless it was made window-modal) and returns its result code once it is
// done (hidden: done(), accept(), reject(), closed), as QDialog::exec() does; QDialog::Rejected when the dialog was
// deleted meanwhile. The caller then checks that whatever it works on still exists.
int execModal(QDialog& dialog);

// Runs until the `done` handed to `arm` is called (beside the wait where the caller may suspend, else in a loop of its
// own): for a window that ends itself in its own way. `arm` shows the window and connects its end to `done`; `done`
// may be called during `arm` or more than once.
void runModal(const std::function<void(std::function<void()> done)>& arm);

} // namespace platform
