#pragma once

#include "engine/SiteConfig.h"

namespace vis {

// The heating plant of site B ("kerrowvis").
SiteConfig siteBConfig();

} // namespace vis
