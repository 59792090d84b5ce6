// What leaves the program of a metasprite build: its tiles written into the CHR bank, and the
// ca65 source (neslib metasprites, frame, animation and marker tables) with its C header.
#pragma once
#include <string>
#include <vector>

#include "nes/chr.h"
#include "nes/metasprite.h"

namespace nes {

// Places of the build's tiles (bank * 256 + firstTile + i, up to index 255) where a CHR layer,
// hidden ones included, holds art other than the built tile there. 0 for an impossible bank,
// a build without tiles or a first tile past 255.
int countOverwrites(const MetaBuild& build, const Chr& chr);
// Places whose visible tile is not the built one yet, blank places included: the exported
// entries point at tiles the bank does not hold. A bank the CHR lacks counts every tile.
int countMissingTiles(const MetaBuild& build, const Chr& chr);
// Puts tile i into layer 0 at its place, blanks the other layers there and recomposites. Returns
// countOverwrites as it was before writing; changes nothing where countOverwrites gives 0 for
// the reasons above.
int writeTilesToChr(const MetaBuild& build, Chr& chr);

// The ca65 text of the build under the file's base name (the ".s" name without extension). With
// `frameEnds` (the game build's) each frame's label follows a byte with its list's length, 4
// bytes a sprite, so that the engine finds a frame's end without walking it. With `framesSegment`
// the frames' pieces (with those bytes) go into that segment as far as `framesRoom` bytes hold
// them (framesInRoom), the other frames and tables into RODATA.
std::string metaspriteAsm(const MetaBuild& build, const std::string& baseName, bool frameEnds = false,
                          const std::string& framesSegment = std::string(), int framesRoom = 0);
// Which frames (per sprite, per frame) a segment of `room` bytes holds: in order, each one that
// still fits, and their bytes (bytesIn; framesInRoomBytes alone).
std::vector<std::vector<bool>> framesInRoom(const MetaBuild& build, bool frameEnds, int room, int* bytesIn = nullptr);
int framesInRoomBytes(const MetaBuild& build, bool frameEnds, int room);
// The C header declaring the same tables.
std::string metaspriteHeader(const MetaBuild& build, const std::string& baseName);

}  // namespace nes
