// The HUD part the HUD tests start from: one of `kind` at column x and row y, every other field at
// the record's defaults.
#pragma once
#include <string>

#include "nes/hud.h"

namespace testhud {

inline nes::HudElem part(int kind, int x, int y) {
    nes::HudElem p;
    p.kind = kind;
    p.x = x;
    p.y = y;
    return p;
}

// A Number part showing the game value `name` in `digits` digits, with leading zeros or spaces.
inline nes::HudElem number(int x, int y, const std::string& name, int digits, bool zeros) {
    nes::HudElem p = part(2, x, y);
    p.name = name;
    p.digits = digits;
    p.zeros = zeros;
    return p;
}

}  // namespace testhud
