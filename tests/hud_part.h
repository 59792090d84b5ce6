// The HUD part the HUD tests start from: one of `kind` at column x and row y, every other field at
// the record's defaults.
#pragma once
#include "nes/hud.h"

namespace testhud {

inline nes::HudElem part(int kind, int x, int y) {
    nes::HudElem p;
    p.kind = kind;
    p.x = x;
    p.y = y;
    return p;
}

}  // namespace testhud
