#pragma once

#include <QByteArray>

namespace sim {

// The data blocks a plant's controller sends for its visualisation, answering each bare "v".
enum class VisSite { A, B };

// Block number `n` (1, 2, ...) of a site: every record of the site's display in list order, CR LF after each, then
// the end mark ("VISEND", or ESC ESC "v" when `escEnd`). The values change from block to block; no value shown with
// fewer decimals than it has lies exactly halfway between two shown values.
QByteArray visBlock(VisSite site, int n, bool escEnd = false);

} // namespace sim
