#include "game/tower/WardrobeCategoryLayers.h"

const TowerDrawerLayers& WardrobeCategoryLayers()
{
    // A multimap keeps equal keys in insertion order.
    static const TowerDrawerLayers layers = {
        {0, 5}, {1, 4}, {2, 9}, {3, 3}, {4, 12}, {4, 6}, {4, 2}, {4, 7}, {5, 13}, {6, 11}, {6, 10}, {6, 8},
    };
    return layers;
}
