// One walk over every place of the document that names a CHR tile, shared by the tile-use
// analysis (which counts) and the clean-ups and block swaps (which renumber). Keeping both on one
// walk is what makes "unused" mean the same thing as "not renumbered": a reference the analysis
// missed would be cleared by a clean-up and then show tile 0.
//
// Not walked here because they are no plain tile references: the sprite build (rebuilt from the
// sprite art), the text map (a rule, not a list; remapped by its own code) and CHR-animation bank
// swaps (whole pattern-table pages, counted by the analysis only).
#pragma once
#include <cstdint>
#include <type_traits>

#include "nes/document.h"
#include "nes/tile_remap.h"

namespace nes {

enum class TileRefKind : uint8_t {
    Cell,        // a nametable cell; its bank is the cell's MMC5 bank when the screen has them
    LayerItem,   // a Bake-layer stamp or path brush: the top-left tile of a Tileset block
    BakeOld,     // the tile a take-back of the last bake restores
    BakeNew,     // the tile the last bake wrote (the cell itself shows it while it still holds it)
    BakeCreated, // a tile the last bake created
    Metatile,    // a metatile entry (background bank)
    MetatileSpare,  // entries 4-15 of a metatile while metatiles are 2x2: kept, not shown
    Terrain,     // a terrain piece or erase tile (background bank); pieces may be 2x2 blocks
    AnimTarget,  // a tile-copy animation's target (background bank)
    AnimSource,  // a tile-copy source, or a nametable-cells animation value (tile byte only)
};

// One reference as the walk presents it.
struct TileRef {
    int full;          // bank * 256 + tile
    int w = 1, h = 1;  // the Tileset block it names, `full` at its top left
    TileRefKind kind;
    bool stale;        // a stored copy of the live screen or the current Screens entry
};

// Calls fn(const TileRef&) -> int for every reference. With a mutable state the result is the new
// full number: a reference stored as a byte of one bank takes it only when it stays in that bank
// (one byte cannot name another bank), one stored as a full number takes it as it is. With a
// const state the results are ignored.
template <class State, class Fn>
void walkTileRefs(State& s, Fn&& fn) {
    constexpr bool kWrite = !std::is_const<State>::value;
    auto byteRef = [&](auto& v, int bank, TileRefKind kind, bool stale, int w = 1, int h = 1) {
        const int n = fn(TileRef{bank * 256 + (int)v, w, h, kind, stale});
        if constexpr (kWrite)
            if (n / 256 == bank && n >= 0) v = (std::remove_reference_t<decltype(v)>)(n % 256);
    };
    auto fullRef = [&](auto& v, TileRefKind kind, bool stale, int w = 1, int h = 1) {
        if (v < 0) return;
        const int n = fn(TileRef{v, w, h, kind, stale});
        if constexpr (kWrite) v = n;
    };

    auto screen = [&](auto& nt, int bank, bool stale) {
        for (int i = 0; i < Nametable::kTiles; ++i)
            byteRef(nt.tiles[i], nt.mmc5 ? (int)nt.exBank[i] : bank, TileRefKind::Cell, stale);
        for (auto& lc : nt.layerContents) {
            // Renumbering follows every tile number a stamp or path holds, also while another
            // kind is chosen, so switching back finds the same picture; counting takes only the
            // ones in use.
            for (auto& st : lc.stamps) {
                if (kWrite || st.kind == 2) fullRef(st.tile, TileRefKind::LayerItem, stale, st.width, st.height);
            }
            for (auto& p : lc.paths) {
                if (kWrite || p.brush == 2) fullRef(p.brushTile, TileRefKind::LayerItem, stale, p.brushWidth, p.brushHeight);
                if (kWrite || p.fillKind == 2) fullRef(p.fillTile, TileRefKind::LayerItem, stale, p.fillWidth, p.fillHeight);
            }
            for (auto& t : lc.bakeTiles) fullRef(t, TileRefKind::BakeCreated, stale);
            for (auto& c : lc.bakeCells) {
                byteRef(c.oldTile, nt.mmc5 ? (int)c.oldBank : bank, TileRefKind::BakeOld, stale);
                byteRef(c.newTile, nt.mmc5 ? (int)c.newBank : bank, TileRefKind::BakeNew, stale);
            }
        }
    };
    screen(s.nametable, s.bgBank, false);
    for (size_t i = 0; i < s.screens.size(); ++i) screen(s.screens[i], s.bgBank, (int)i == s.curScreen);
    for (size_t j = 0; j < s.screenItems.size(); ++j) {
        auto& item = s.screenItems[j];
        const bool current = (int)j == s.curScreenItem;
        screen(item.nametable, item.bgBank, current);
        for (size_t k = 0; k < item.screens.size(); ++k)
            screen(item.screens[k], item.bgBank, current || (int)k == item.curScreen);
    }

    const int bg = s.bgBank;
    for (auto& mt : s.metatiles)
        for (int i = 0; i < 16; ++i)
            byteRef(mt.tiles[i], bg, i < 4 || s.metatileSize == 4 ? TileRefKind::Metatile : TileRefKind::MetatileSpare,
                    false);
    for (auto& t : s.terrainSets) {
        // Slots outside 0-255 name nothing; metatile pieces name metatiles, not tiles.
        auto slot = [&](auto& v, int side) {
            if (v >= 0 && v <= 255) byteRef(v, bg, TileRefKind::Terrain, false, side, side);
        };
        if (t.pieceKind != 2) {
            const int side = t.pieceKind == 1 ? 2 : 1;
            for (auto& v : t.slots) slot(v, side);
            for (int i = 0; i < 4; ++i) {
                slot(t.thin[i], side);
                slot(t.innerCorners[i], side);
                slot(t.slopes[i], side);
                slot(t.slopeFills[i], side);
            }
            slot(t.interior, side);
        }
        // Erasing writes this one tile whatever the pieces are.
        slot(t.eraseTile, 1);
    }
    for (auto& a : s.chrAnims) {
        if (a.kind == 1) {
            for (auto& t : a.targets)
                if (t >= 0 && t <= 255) byteRef(t, bg, TileRefKind::AnimTarget, false);
            for (auto& frame : a.sources)
                for (auto& v : frame) fullRef(v, TileRefKind::AnimSource, false);
        } else if (a.kind == 2) {
            // A cell value carries its palette above the tile byte; only the tile byte moves.
            for (auto& frame : a.sources)
                for (auto& c : frame) {
                    if (c < 0) continue;
                    const int n = fn(TileRef{bg * 256 + (c & 0xFF), 1, 1, TileRefKind::AnimSource, false});
                    if constexpr (kWrite)
                        if (n >= 0 && n / 256 == bg) c = (n % 256) | (c & ~0xFF);
                }
        }
    }
}

}  // namespace nes
