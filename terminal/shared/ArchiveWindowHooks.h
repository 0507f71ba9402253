#pragma once

#include <functional>

namespace kovar {

// The evaluation window's entry points for the automatic collection, which sits below it: the window registers them
// when the main window starts. Left empty (in tests of the lower layers), they do nothing.
struct ArchiveWindowHooks {
    // Loads the window for the entry the collection set up (selectedEntryIndex, projectName, archiveProjectName and
    // the three autoCollect flags) and shows it without making it modal. Clears graphicsRequested first, so that the
    // window's opening starts the collection's download and never a controller's request as well.
    std::function<void()> loadAndShowModeless;
    // Closes the window with saving when it is loaded.
    std::function<void()> unloadIfLoaded;
};

ArchiveWindowHooks& archiveWindowHooks();

} // namespace kovar
