// A boss as ca65 source: baked (one sprite list per boss frame, relative to the boss origin) or
// by parts (a metasprite per part and sprite frame, per-frame pivot tracks and parent links),
// both with an animation table. Sprite parts use the tiles of the sprite build; background parts
// are nametable tiles and are left out.
#pragma once
#include <string>
#include <vector>

#include "nes/boss.h"
#include "nes/metasprite.h"
#include "nes/sprite.h"

namespace nes {

// A signed byte: negative values as "<-5" so ca65 takes their low byte.
std::string asmNum(int v);
// "  .byte " and the values in asmNum form; "  .byte 0" for none. Ends with a newline.
std::string byteList(const std::vector<int>& values);

// Appends one baked frame under `label`; maxAbs grows to the largest |offset| written.
void emitBakedFrame(std::string& out, const BossSetup& boss, const std::vector<Sprite>& sprites, const MetaBuild& build,
                    int frame, const std::string& label, int& maxAbs);
// The live animation, baked. Warnings are appended to *msg when given.
std::string bossAsm(const BossSetup& boss, const std::vector<Sprite>& sprites, const MetaBuild& build, std::string* msg);
// Every animation; layout 0 baked, 1 by parts.
std::string bossAnimsAsm(const BossSetup& boss, const std::vector<Sprite>& sprites, const MetaBuild& build, int layout,
                         std::string* msg);
// The identifiers of the animations, in table order: unique, and never one that makes a label
// of the table twice.
std::vector<std::string> bossAnimIdentifiers(const BossSetup& boss);

}  // namespace nes
