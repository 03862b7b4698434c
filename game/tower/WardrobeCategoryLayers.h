// Which dress layers make up each wardrobe drawer, in the order the drawer lists them.
#pragma once

#include <cstdint>
#include <map>

using TowerDrawerLayers = std::multimap<int32_t, int32_t>;

// Built on the first call and kept for the whole run.
const TowerDrawerLayers& WardrobeCategoryLayers();
