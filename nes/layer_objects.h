// The objects of Object layers as the game reads them: each screen's objects in map coordinates
// and a fixed order, written as a ca65 table with a C header of type constants, or as JSON; the
// sprite that shows an object type; and the hardware sprites a screen's objects put on screen.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "nes/nametable.h"

namespace nes {

struct DocState;

// One object of an export, in map pixels. Lives only while the export runs.
struct PlacedObj {
    int mapX = 0, mapY = 0;
    int type = 0;
    const NtObject* object = nullptr;  // in its layer content
};

// The objects of map screen `screen` that are not decorations, sorted by map x then map y; equal
// positions keep the order of their layers and lists.
std::vector<PlacedObj> screenObjects(const DocState& s, int screen);

// The ca65 tables of every screen: a count byte, then per object map x and y as words, type,
// flags and property bytes. False, with a message naming the screen, when a screen holds more
// objects than its count byte can say.
bool ntObjectsAsm(const DocState& s, std::string& out, std::string& message);
// The C header with one constant per object type.
std::string ntObjectsHeader(const DocState& s);
// The types and each screen's objects as JSON.
std::string ntObjectsJson(const DocState& s);

// The sprite that shows object type `type`: its own sprite, else the first sprite one of its game
// object's direction cells names; -1 none.
int objTypeSprite(const DocState& s, int type);
// The object's box, (x0, y0) inclusive to (x1, y1) exclusive: its type's sprite placed by the
// sprite's origin on the anchor (mirrored about it when flipped), else a 16 x 16 marker standing
// on the anchor.
void objectBox(const DocState& s, const NtObject& o, int& x0, int& y0, int& x1, int& y1);
// The hardware sprites of the screen's objects: in total, and on the busiest scanline.
std::pair<int, int> screenObjectLoad(const DocState& s, const Nametable& nt);

}  // namespace nes
