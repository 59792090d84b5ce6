/*
 * Collects the objects of Object layers and writes them as assembly, a C header or JSON. One walk
 * over the layers, which leaves decorations out, feeds both the sorted per-screen list behind the
 * assembly and JSON and the count of hardware sprites. The assembly and the header take their
 * constants from the same naming step, so the two agree on names and numbers. Types are looked up
 * by index, and an index outside the table gives no type instead of failing. Nothing is kept
 * between calls: each function works from the document it is given.
 */
#include "nes/layer_objects.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "nes/codegen.h"
#include "nes/document.h"
#include "nes/hwcut.h"
#include "nes/metasprite.h"
#include "nes/ntlayer_model.h"

namespace nes {

namespace {

// Null covers a negative number as well as one past the end, and callers test for it. The pointer
// goes into the document's own list, so it holds only while that list is unchanged.
const NtObjType* typeAt(const DocState& s, int type) {
    return type >= 0 && type < (int)s.ntObjTypes.size() ? &s.ntObjTypes[(size_t)type] : nullptr;
}

// The value of property i: the object's own, else the type's default, else 0.
int propValue(const NtObject& o, const NtObjType& t, size_t i) {
    // Both lists may be shorter than the type's property names: with props {5}, defaults {1, 7}
    // and three names, the values are 5, 7 and 0.
    if (i < o.props.size()) return o.props[i];
    if (i < t.propDefaults.size()) return t.propDefaults[i];
    return 0;
}

// One constant name per type. Names that differ only in case or punctuation share an identifier,
// so repeats get _2, _3, ... and each constant is defined once.
std::vector<std::string> typeConstants(const DocState& s) {
    std::vector<std::string> ids;
    // The list runs parallel to ntObjTypes, so an identifier's position is the type's number. An
    // unnamed type enters as "type".
    for (const NtObjType& t : s.ntObjTypes) ids.push_back(cIdentifier(t.name.empty() ? "type" : t.name));
    return uniqueLabels(ids);
}

// A JSON string body. Control characters are escaped (raw ones are invalid JSON), and bytes that
// are not UTF-8 become U+FFFD, since parsers reject malformed UTF-8 and names may come from any file.
std::string jsonText(const std::string& in) {
    std::string out;
    const size_t n = in.size();
    // Each branch advances i itself, by one byte or by a whole sequence; a new branch must do the
    // same or the loop would not end.
    for (size_t i = 0; i < n;) {
        const unsigned char c = (unsigned char)in[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
            ++i;
        } else if (c == '\n') {
            out += "\\n";
            ++i;
        } else if (c == '\t') {
            out += "\\t";
            ++i;
        } else if (c == '\r') {
            out += "\\r";
            ++i;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
        } else if (c < 0x80) {
            out += (char)c;
            ++i;
        } else {
            // Length of a well-formed sequence starting here, 0 when it is not one.
            size_t len = 0;
            unsigned cp = 0;
            // The ranges leave out 0x80-0xC1 and 0xF5-0xFF, so a stray continuation byte, or a
            // lead byte that could only start an overlong or too large value, keeps length 0. The
            // mask keeps the lead byte's payload bits.
            if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
            else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
            else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
            // A sequence cut short by the end of the string is refused here, before its missing
            // bytes are read.
            if (len && i + len <= n) {
                for (size_t k = 1; k < len; ++k) {
                    const unsigned char d = (unsigned char)in[i + k];
                    if ((d & 0xC0) != 0x80) {
                        len = 0;
                        break;
                    }
                    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then
                    // 0x20AC.
                    cp = (cp << 6) | (d & 0x3F);
                }
                // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
                if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) len = 0;
                if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) len = 0;
            } else {
                len = 0;
            }
            if (len) {
                out.append(in, i, len);
                i += len;
            } else {
                // One byte is replaced and the scan resumes at the next, so valid text right after
                // a broken sequence survives.
                out += "\\ufffd";
                ++i;
            }
        }
    }
    return out;
}

// Calls fn(object, type or null) for every object of the nametable's Object layers that is not a
// decoration, in layer and list order: decorations are drawn and baked, the rest is game data.
template <class Fn>
void forEachGameObject(const DocState& s, const Nametable& nt, Fn&& fn) {
    for (size_t i = 0; i < s.ntLayerDefs.size(); ++i) {
        if (s.ntLayerDefs[i].kind != 2) continue;
        const NtLayerContent* c = layerContentIf(nt, (int)i);
        if (!c) continue;
        for (const NtObject& o : c->objects) {
            const NtObjType* t = typeAt(s, o.type);
            // An object whose type number is unknown still counts as game data, so fn has to cope
            // with a null type.
            if (!t || !t->decoration) fn(o, t);
        }
    }
}

}  // namespace

std::vector<PlacedObj> screenObjects(const DocState& s, int screen) {
    std::vector<PlacedObj> out;
    const Nametable& nt = screenAt(s, screen);
    const long long W = std::max(1, s.mapWidth);
    // On a map 4 screens wide, screen 6 is column 2, row 1, so an object at (10, 20) there gets
    // map position (522, 260). A map of width 0 or 1 is a single column with the screen number as
    // its row.
    const long long col = W < 2 ? 0 : screen % W, row = W < 2 ? screen : screen / W;
    forEachGameObject(s, nt, [&](const NtObject& o, const NtObjType*) {
        PlacedObj p;
        // The sum is taken in 64 bits and then clamped, since an object may hold any int as its
        // position and the screen's offset could push it past the range.
        p.mapX = (int)std::clamp(col * 256 + o.x, (long long)INT_MIN, (long long)INT_MAX);
        p.mapY = (int)std::clamp(row * 240 + o.y, (long long)INT_MIN, (long long)INT_MAX);
        p.type = o.type;
        // Borrowed from the layer content, not copied: the list must not outlive a change to the
        // document's objects.
        p.object = &o;
        out.push_back(p);
    });
    // The stable sort is what keeps layer and list order for objects at the same position, so
    // repeated exports of one document come out alike.
    std::stable_sort(out.begin(), out.end(), [](const PlacedObj& a, const PlacedObj& b) {
        return a.mapX != b.mapX ? a.mapX < b.mapX : a.mapY < b.mapY;
    });
    return out;
}

bool ntObjectsAsm(const DocState& s, std::string& out, std::string& message) {
    out.clear();
    message.clear();
    const int screens = screenCount(s);
    // All screens are gathered and checked before any text is written, so a failure leaves `out`
    // empty and not half a table.
    std::vector<std::vector<PlacedObj>> perScreen((size_t)screens);
    for (int n = 0; n < screens; ++n) {
        perScreen[(size_t)n] = screenObjects(s, n);
        // The count is one byte: a longer list would make the game read past the table.
        if (perScreen[(size_t)n].size() > 255) {
            message = "Screen " + std::to_string(n) + " has " + std::to_string(perScreen[(size_t)n].size()) +
                      " objects; a screen's object table holds at most 255.";
            return false;
        }
    }
    out += "; Objects exported by Pixaroon.\n"
           "; Per screen: .byte count, then per object (left to right): .word map x, .word map y,\n"
           "; .byte type, flags (bit 0 = flipped), then the type's properties (.byte each).\n\n";
    const std::vector<std::string> ids = typeConstants(s);
    for (size_t i = 0; i < s.ntObjTypes.size(); ++i) {
        out += "OBJ_" + ids[i] + " = " + std::to_string(i);
        const NtObjType& t = s.ntObjTypes[i];
        if (!t.propNames.empty()) {
            out += "  ; props:";
            for (const std::string& p : t.propNames) out += " " + commentText(p);
        }
        out += "\n";
    }
    // The table is exported under its own name and, for cc65's C code (which adds an underscore),
    // as _objects_screens, so the header's declaration links.
    out += "\n.export objects_screens, _objects_screens\nobjects_screens:\n_objects_screens:\n";
    for (int n = 0; n < screens; ++n) out += "  .word objects_screen_" + std::to_string(n) + "\n";
    // ca65 takes .word 0-65535 and .byte 0-255 only: positions past the map's top or left edge
    // and type numbers past 255 are written as their low 16 or 8 bits, as property values are.
    for (int n = 0; n < screens; ++n) {
        const std::vector<PlacedObj>& objs = perScreen[(size_t)n];
        out += "\nobjects_screen_" + std::to_string(n) + ":\n  .byte " + std::to_string(objs.size()) + "\n";
        for (const PlacedObj& p : objs) {
            // Going through unsigned makes the wrap well defined: map x -8 is written as 65528 and
            // a property of -1 as 255.
            out += "  .word " + std::to_string((unsigned)p.mapX & 0xFFFFu) + ", " +
                   std::to_string((unsigned)p.mapY & 0xFFFFu) + "\n  .byte " +
                   std::to_string(p.type < 0 ? 0u : (unsigned)p.type & 0xFFu) + ", " +
                   std::to_string(p.object->flipped);
            // A record is six bytes plus one for each property name of its type, so its length
            // depends on the type. An unknown type adds no property bytes.
            if (const NtObjType* t = typeAt(s, p.type))
                for (size_t k = 0; k < t->propNames.size(); ++k)
                    out += ", " + std::to_string((unsigned)propValue(*p.object, *t, k) & 0xFFu);
            out += "\n";
        }
    }
    return true;
}

std::string ntObjectsHeader(const DocState& s) {
    std::string out = "// Objects exported by Pixaroon\n#pragma once\n";
    // The same list the assembly uses, in the same order: changing how names are built in one
    // place alone would break the match.
    const std::vector<std::string> ids = typeConstants(s);
    for (size_t i = 0; i < ids.size(); ++i) out += "#define OBJ_" + ids[i] + " " + std::to_string(i) + "\n";
    out += "extern const unsigned char* const objects_screens[];\n";
    return out;
}

std::string ntObjectsJson(const DocState& s) {
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    std::string out = "{\n  \"types\": [";
    for (size_t i = 0; i < s.ntObjTypes.size(); ++i) {
        const NtObjType& t = s.ntObjTypes[i];
        if (i) out += ",";
        out += "\n    {\"id\": " + std::to_string(i) + ", \"name\": \"" + jsonText(t.name) +
               "\", \"decoration\": " + flag(t.decoration) + ", \"properties\": [";
        for (size_t k = 0; k < t.propNames.size(); ++k) {
            if (k) out += ", ";
            out += "{\"name\": \"" + jsonText(t.propNames[k]) + "\", \"default\": " +
                   std::to_string(k < t.propDefaults.size() ? t.propDefaults[k] : 0) + "}";
        }
        out += "]}";
    }
    out += "\n  ],\n  \"mapWidth\": " + std::to_string(s.mapWidth) + ", \"mapHeight\": " + std::to_string(s.mapHeight) +
           ",\n  \"screens\": [";
    const int screens = screenCount(s);
    for (int n = 0; n < screens; ++n) {
        if (n) out += ",";
        out += "\n    {\"index\": " + std::to_string(n) + ", \"objects\": [";
        const std::vector<PlacedObj> objs = screenObjects(s, n);
        for (size_t j = 0; j < objs.size(); ++j) {
            const PlacedObj& p = objs[j];
            // An unknown type stays in the list with its number, an empty name and no properties.
            const NtObjType* t = typeAt(s, p.type);
            if (j) out += ",";
            out += "\n      {\"type\": " + std::to_string(p.type) + ", \"name\": \"" + (t ? jsonText(t->name) : "") +
                   "\", \"x\": " + std::to_string(p.object->x) + ", \"y\": " + std::to_string(p.object->y) +
                   ", \"mapX\": " + std::to_string(p.mapX) + ", \"mapY\": " + std::to_string(p.mapY) +
                   ", \"flipped\": " + flag(p.object->flipped) + ", \"properties\": {";
            if (t)
                for (size_t k = 0; k < t->propNames.size(); ++k) {
                    if (k) out += ", ";
                    // Written in full, where the assembly keeps the low 8 bits.
                    out += "\"" + jsonText(t->propNames[k]) + "\": " + std::to_string(propValue(*p.object, *t, k));
                }
            out += "}}";
        }
        out += "]}";
    }
    out += "\n  ]\n}\n";
    return out;
}

int objTypeSprite(const DocState& s, int type) {
    const NtObjType* t = typeAt(s, type);
    if (!t) return -1;
    // A sprite number outside the list counts as not set, and the search goes on to the game
    // object.
    if (t->sprite >= 0 && t->sprite < (int)s.sprites.size()) return t->sprite;
    if (t->gameObject < 0 || t->gameObject >= (int)s.gameObjects.size()) return -1;
    for (const ObjectAction& a : s.gameObjects[(size_t)t->gameObject].actions)
        for (const ObjectDir& d : a.dirs) {
            // An empty cell or a name that no sprite bears doesn't end the search; the next cell
            // is tried. If several sprites share the name, the lowest index is taken.
            if (d.sprite.empty()) continue;
            for (size_t i = 0; i < s.sprites.size(); ++i)
                if (s.sprites[i].name == d.sprite) return (int)i;
        }
    return -1;
}

void objectBox(const DocState& s, const NtObject& o, int& x0, int& y0, int& x1, int& y1) {
    const int si = objTypeSprite(s, o.type);
    if (si < 0) {
        x0 = o.x - 8, y0 = o.y - 16, x1 = o.x + 8, y1 = o.y;
        return;
    }
    const Sprite& sp = s.sprites[(size_t)si];
    // Flipping mirrors the box about the anchor: with width 16, originX 4 and the object at x 100,
    // it spans 96 to 112 unflipped and 88 to 104 flipped.
    x0 = o.flipped ? o.x + sp.originX - sp.width : o.x - sp.originX;
    y0 = o.y - sp.originY;
    x1 = x0 + sp.width;
    y1 = y0 + sp.height;
}

std::pair<int, int> screenObjectLoad(const DocState& s, const Nametable& nt) {
    // One counter per visible scanline. Pieces are counted whatever their x, so one beyond the
    // left or right edge still adds to its rows.
    int rows[240] = {};
    int total = 0;
    const bool tall = s.spriteHw.tall != 0;
    forEachGameObject(s, nt, [&](const NtObject& o, const NtObjType* t) {
        // An object with no type, no sprite or no frames costs nothing.
        const int si = t ? objTypeSprite(s, o.type) : -1;
        if (si < 0 || s.sprites[(size_t)si].frames.empty()) return;
        const Sprite& sp = s.sprites[(size_t)si];
        // Frame 0 stands for the object; other frames of an animation may be cut into more pieces.
        // The flip is not passed on, as a horizontal mirror leaves the rows unchanged.
        const FrameCut cut = cutFrame(sp, 0, tall);
        total += (int)cut.pieces.size();
        for (const HwPiece& p : cut.pieces) {
            // The piece's rows are clipped to the screen: a tall piece with its top at -4 covers
            // rows 0 to 11. One wholly above or below gives an empty range, yet it is still in the
            // total.
            const long long top = (long long)o.y + p.y - sp.originY;
            const long long from = std::max(top, 0LL), to = std::min(top + (tall ? 16 : 8), 240LL);
            for (long long r = from; r < to; ++r) ++rows[r];
        }
    });
    return {total, *std::max_element(rows, rows + 240)};
}

}  // namespace nes
