#pragma once

#include "engine/SiteConfig.h"

namespace vis {

// The heating plant of site A ("halvoriavis").
SiteConfig siteAConfig();

} // namespace vis
