// The Tileset's mark layers that show another window's findings (a pixel-text plan, the Tile
// Cleanup panel's unused, duplicate and similar tiles), each over a 16 x 16 grid of tile cells
// whose top-left corner is `topLeft` and whose cells are `cell` screen pixels wide. Tile i of the
// bank is the cell at column i % 16, row i / 16. Defined in editor/panels_views.cpp.
#pragma once
#include <imgui.h>

#include <vector>

#include "nes/tile_remap.h"
#include "nes/tileplan.h"

namespace tilesetmarks {

// The tiles a plan reuses (the theme's reused colour) or adds (its new colour), outlined.
void planTiles(ImDrawList* list, ImVec2 topLeft, float cell, const nes::TextTilePlan& plan);
// Each group's members outlined in the group's own hue; the selected group (-1 none) bolder.
void similarGroups(ImDrawList* list, ImVec2 topLeft, float cell, const std::vector<nes::SimilarGroup>& groups,
                   int selected);
// Used duplicates outlined light blue; art nothing uses outlined and crossed in the accent colour.
void cleanupTiles(ImDrawList* list, ImVec2 topLeft, float cell, const nes::BankUsage& usage);

}  // namespace tilesetmarks
