// State of the Tile Cleanup window (editor/panels_cleanup.cpp); the Tileset's overlays read it too,
// to mark the unused, duplicate and similar tiles of the bank the window works on. None is saved.
#pragma once
#include <string>
#include <vector>

#include "app/textures.h"
#include "nes/tile_remap.h"
#include "nes/tileplan.h"

// The three clean-ups that apply a remap table to the bank.
enum CleanupOp : int { CleanupMergeDuplicates = 0, CleanupClearUnused = 1, CleanupCompact = 2 };

struct CleanupState {
    int cleanupBank = -1;  // -1 becomes the background bank at the first draw
    nes::UsageSources cleanupSources;
    bool cleanupOnTileset = true;  // the Tileset follows the window's bank and marks its tiles
    bool keepTileZero = true;      // Compact leaves tile $00 where it is
    nes::BankUsage cleanupUsage;   // this frame's analysis of the bank
    // What cleanupUsage was made for, so a frame without an edit keeps it.
    int usageRevision = 0, usageBank = -1;
    nes::UsageSources usageSources;
    bool usageMade = false;

    // Similar tiles, cached for the keys below.
    int similarMaxDiff = 4;  // 1-16 pixels
    bool similarFlips = false;
    bool similarOnTileset = true;
    std::vector<nes::SimilarGroup> similarGroups;
    std::vector<int> similarKeep;  // per group the index of the member to keep
    int similarSel = -1;
    int similarRevision = 0, similarBank = -1, similarMaxUsed = -1;
    bool similarFlipsUsed = false;
    TileStrip similarTiles;  // the groups' tiles in the list's colours, group after group

    // "Clear unused" over cells that still show the tiles (a use source is unticked): the question
    // opens in this frame's window and names how many references turn into tile $00.
    bool clearUnusedAsk = false;
    int clearUnusedCells = 0;   // nametable cells
    int clearUnusedOthers = 0;  // other places (metatile entries, layer items, terrains, animations)
};

// The references that a table would turn into tile 0 (those of tiles it clears), split into
// nametable cells and other places; stored copies of the live screen are not counted twice.
void countClearedRefs(const nes::DocState& state, int bank, const nes::RemapTable& table, int& cells, int& others);
// The question "Clear unused" asks then, naming both counts.
std::string clearUnusedQuestion(int cells, int others);
