// MMC5 extended-attribute mode: every background tile gets its own palette and 4 KB CHR bank.
// The document has one switch (DocState::mmc5); every nametable carries its own flag, kept
// equal to it.
#pragma once

namespace nes {

struct DocState;

// What turning the mode off would change.
struct Mmc5OffCounts {
    int paletteChanges = 0;  // cells whose palette differs from the majority of their 2x2 area
    int bankChanges = 0;     // cells whose bank differs from their nametable's bank
    int nametables = 0;      // nametables visited
};

// Brings every nametable's flag in line with the document's mode, in the visiting order of
// forEachNametable. A nametable switched on gets the per-tile fill: every exBank its CHR bank
// (clamped 0-255) and every exPalette the palette of its attribute area, so nothing changes on
// screen. One switched off only loses the flag; its bytes stay. True when any nametable changed.
// Records nothing for undo.
bool syncMmc5Flags(DocState& state);

}  // namespace nes
