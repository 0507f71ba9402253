#pragma once

#include "engine/SiteConfig.h"

namespace vis {

// The whole program of one site: the application in the German locale, the window, and the event loop. Takes no
// arguments of its own; Qt's own (-platform ...) are left to Qt.
int runVisualisation(int argc, char** argv, const SiteConfig& site);

} // namespace vis
