/*
 * Carries a finished metasprite build out in three forms: tiles copied into a CHR bank, ca65
 * source text, and a C header for that text. The tile functions share one mapping from build tile
 * to bank place, so counting and writing agree on which tiles have a place. Writing changes the
 * Chr it is given; the text functions only build strings. The assembler text and the header derive
 * frame and marker names by the same rules, so both must be made from the same build and changed
 * together.
 */
#include "nes/sprite_export.h"

#include <algorithm>
#include <cstdio>

#include "nes/codegen.h"

namespace nes {

namespace {

// Number of build tiles that have a place in the bank; 0 when the build cannot go there at all.
int placeCount(const MetaBuild& b, const Chr& chr) {
    // With 0 the callers' loops do nothing, so placeOf is not reached with an impossible bank or
    // first tile.
    if (b.bank < 0 || b.bank >= chr.banks || b.tiles.empty() || b.firstTile < 0 || b.firstTile > 255) return 0;
    // Tiles that would run past index 255 are cut off instead of spilling into the next bank: 10
    // tiles from firstTile 250 have 6 places.
    return std::min((int)b.tiles.size(), 256 - b.firstTile);
}

// An index over all banks: bank 1, firstTile 32 and i = 3 give 291. Meant for i below placeCount.
int placeOf(const MetaBuild& b, int i) { return b.bank * 256 + b.firstTile + i; }

std::string format(const char* fmt, int value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

std::string plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// An offset as ca65 takes it into a byte: negative values through the low-byte operator.
std::string offsetText(int v) { return v < 0 ? "<" + std::to_string(v) : std::to_string(v); }

// Marker labels of a sprite; two markers whose names give one identifier are kept apart.
std::vector<std::string> markerIdentifiers(const BuiltSprite& sp) {
    // Callers index the result by marker number, so it has to keep the order of sp.markers.
    std::vector<std::string> ids;
    for (const MarkerDef& m : sp.markers) ids.push_back(cIdentifier(m.name));
    return uniqueLabels(ids);
}

}  // namespace

int countOverwrites(const MetaBuild& b, const Chr& chr) {
    const int n = placeCount(b, chr);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const size_t t = (size_t)placeOf(b, i);
        // The first layer with other art settles the place, so it counts once however many layers
        // differ. Blank tiles and tiles equal to the new one lose nothing.
        for (const Layer& layer : chr.layers) {
            if (t >= layer.tiles.size()) continue;
            const Tile& held = layer.tiles[t];
            if (!held.empty() && held != b.tiles[(size_t)i]) {
                ++count;
                break;
            }
        }
    }
    return count;
}

int countMissingTiles(const MetaBuild& b, const Chr& chr) {
    if (b.bank < 0 || b.bank >= chr.banks) return (int)b.tiles.size();
    const int n = placeCount(b, chr);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const size_t t = (size_t)placeOf(b, i);
        // A place beyond the composite counts as missing too; testing the size first keeps the
        // index in range.
        if (t >= chr.composite.size() || chr.composite[t] != b.tiles[(size_t)i]) ++count;
    }
    return count;
}

int writeTilesToChr(const MetaBuild& b, Chr& chr) {
    // Taken before the loop, because afterwards layer 0 holds the built tiles and the conflicts
    // can no longer be seen.
    const int count = countOverwrites(b, chr);
    const int n = placeCount(b, chr);
    for (int i = 0; i < n; ++i) {
        const size_t t = (size_t)placeOf(b, i);
        for (size_t l = 0; l < chr.layers.size(); ++l) {
            if (t >= chr.layers[l].tiles.size()) continue;
            // Blanking the other layers keeps older art there from mixing with the new tile in the
            // composite.
            chr.layers[l].tiles[t] = l == 0 ? b.tiles[(size_t)i] : Tile();
        }
        chr.recomposite((int)t);
    }
    return count;
}

namespace {

// A frame's bytes as metaspriteAsm writes them: its end byte, its pieces (4 bytes each) and its $80.
int frameListBytes(const std::vector<MetaEntry>& frame, bool frameEnds) {
    // Three pieces with an end byte take 1 + 12 + 1 = 14 bytes. This sum must follow any change to
    // what metaspriteAsm writes for a frame, or the room is miscounted.
    return (frameEnds ? 1 : 0) + 4 * static_cast<int>(frame.size()) + 1;
}

}  // namespace

std::vector<std::vector<bool>> framesInRoom(const MetaBuild& b, bool frameEnds, int room, int* bytesIn) {
    // In order, each frame that still fits (a small one after a big one that didn't).
    std::vector<std::vector<bool>> in;
    int used = 0;
    for (const BuiltSprite& sp : b.sprites) {
        // A sprite without frames still gets its row, so that the first index stays the sprite's
        // number in b.sprites.
        in.emplace_back();
        for (const std::vector<MetaEntry>& f : sp.frames) {
            const int bytes = frameListBytes(f, frameEnds);
            // With room 30 and frames of 14, 18 and 14 bytes, the first fits, the second exceeds
            // the 16 left, and the third still fits, which makes 28 used.
            const bool fits = bytes <= room - used;
            used += fits ? bytes : 0;
            in.back().push_back(fits);
        }
    }
    if (bytesIn) *bytesIn = used;
    return in;
}

int framesInRoomBytes(const MetaBuild& b, bool frameEnds, int room) {
    int bytes = 0;
    framesInRoom(b, frameEnds, room, &bytes);
    return bytes;
}

// Builds the text in two strings: s holds the heading, exports and tables, lists the frames bound
// for framesSegment. They are joined at the end, which lets one pass over the sprites fill both
// segments.
std::string metaspriteAsm(const MetaBuild& b, const std::string& baseName, bool frameEnds, const std::string& framesSegment,
                          int framesRoom) {
    const int tileCount = (int)b.tiles.size();
    std::string s;
    s += "; " + commentText(baseName) + ".s - metasprites exported by Pixaroon\n";
    s += "; Format: neslib metasprites (x, y, tile, attribute ... $80), offsets from each sprite's origin.\n";
    s += "; Sprite mode: " + std::string(b.tall ? "8x16" : "8x8") + ". Tiles: bank " + std::to_string(b.bank) + ", " +
         plural(tileCount, "tile") + " from " + format("$%02X", b.firstTile & 0xFF) + ".\n";
    s += "; Animation tables: .word frame, .byte duration (60 Hz frames) per entry, ending in .word 0.\n";
    s += "; They follow each sprite's play mode (forward / reverse / ping-pong) and leave out disabled frames.\n\n";

    std::vector<std::vector<std::string>> markerIds;
    for (const BuiltSprite& sp : b.sprites) markerIds.push_back(markerIdentifiers(sp));

    for (size_t k = 0; k < b.sprites.size(); ++k) {
        const BuiltSprite& sp = b.sprites[k];
        // cc65 puts an underscore before C names in assembler, so these labels carry one and the
        // header's declarations don't.
        s += ".export _" + sp.id + "_frames, _" + sp.id + "_anim";
        for (size_t i = 0; i < sp.frames.size(); ++i) s += ", _" + sp.id + "_" + std::to_string(i);
        for (const std::string& m : markerIds[k]) s += ", _" + sp.id + "_" + m;
        s += "\n";
    }
    // The frames' pieces go into a segment of their own when one is named; the tables that point
    // at them stay in RODATA.
    // Those that don't fit its room stay in RODATA with them.
    std::string lists;
    // Without a named segment the room is 0. A frame takes at least its $80 byte, so none fits and
    // all pieces go to s.
    const std::vector<std::vector<bool>> inSegment = framesInRoom(b, frameEnds, framesSegment.empty() ? 0 : framesRoom);
    if (!framesSegment.empty()) lists += "\n.segment \"" + framesSegment + "\"\n";
    // Marks the spot before the RODATA directive. Text inserted here may switch segments, as the
    // directive after it switches back for the tables.
    const size_t tablesAt = s.size();
    s += "\n.segment \"RODATA\"\n";
    for (size_t k = 0; k < b.sprites.size(); ++k) {
        const BuiltSprite& sp = b.sprites[k];
        const int frames = (int)sp.frames.size();
        if (!framesSegment.empty()) lists += "\n; ---- " + sp.id + " (" + plural(frames, "frame") + ")\n";
        s += "\n; ---- " + sp.id + (framesSegment.empty() ? " (" + plural(frames, "frame") + ")" : std::string()) + "\n";
        for (int i = 0; i < frames; ++i) {
            std::string& pieces = inSegment[k][(size_t)i] ? lists : s;
            // These two numbers only appear in the label's comment; a build that lacks them prints
            // 0.
            const int count = i < (int)sp.spriteCounts.size() ? sp.spriteCounts[(size_t)i] : 0;
            const int perLine = i < (int)sp.maxPerLine.size() ? sp.maxPerLine[(size_t)i] : 0;
            if (frameEnds) {
                // Where the list's $80 is: its end, or a sprite at x = -128; 63 sprites at most
                // (one byte of offsets).
                const std::vector<MetaEntry>& f = sp.frames[(size_t)i];
                // Five sprites give 20, but if the third lies at x = -128 the count stops at 2 and
                // gives 8. 63 sprites make 252, while 64 would make 256 and overflow the byte.
                size_t listed = 0;
                while (listed < f.size() && listed < 63 && f[listed].x != -128) ++listed;
                // Goes out before the label, so the byte sits at the label's address minus one and
                // the label still points at the first piece.
                pieces += "  .byte " + std::to_string(listed * 4) + "  ; the list's end\n";
            }
            pieces += "_" + sp.id + "_" + std::to_string(i) + ":  ; " + plural(count, "sprite") + ", " +
                 std::to_string(perLine) + " max per scanline\n";
            for (const MetaEntry& e : sp.frames[(size_t)i]) {
                char line[80];
                // The strings from offsetText are temporaries that live until this call ends, so
                // their c_str pointers must not be kept for later.
                std::snprintf(line, sizeof line, "  .byte %5s, %5s, $%02X, $%02X\n", offsetText(e.x).c_str(),
                              offsetText(e.y).c_str(), e.tile, e.attr);
                pieces += line;
            }
            pieces += "  .byte $80\n";
        }
        // Lists every frame by its index, whether or not the animation table below plays it.
        s += "_" + sp.id + "_frames:\n";
        for (int i = 0; i < frames; ++i) s += "  .word _" + sp.id + "_" + std::to_string(i) + "\n";
        s += "_" + sp.id + "_anim:\n";
        for (int f : sp.playOrder) {
            // An index outside the frames would name a label that is not defined anywhere in this
            // text.
            if (f < 0 || f >= frames) continue;
            // The duration has to fit one byte and last at least one step: 0 becomes 1, 300
            // becomes 255, and a frame without a duration gets 1.
            const int d = f < (int)sp.durations.size() ? std::clamp(sp.durations[(size_t)f], 1, 255) : 1;
            s += "  .word _" + sp.id + "_" + std::to_string(f) + "\n  .byte " + std::to_string(d) + "\n";
        }
        s += "  .word 0\n";
        for (size_t m = 0; m < sp.markers.size(); ++m) {
            const bool box = sp.markers[m].type == MarkerType::Box;
            s += "_" + sp.id + "_" + markerIds[k][m] + ":  ; " + commentText(sp.markers[m].name) +
                 (box ? ": x, y (from the origin), w, h per frame (w = 0: not on that frame)\n"
                      : ": dx, dy from the origin per frame ($80, $80 = not on that frame)\n");
            // Each frame gets a row, even one without the marker, so that a frame's data lies at
            // frame * 4 for a box and frame * 2 for a point.
            for (int f = 0; f < frames; ++f) {
                const Mark mk = f < (int)sp.marks.size() && m < sp.marks[(size_t)f].size() ? sp.marks[(size_t)f][m] : Mark{};
                if (!mk.set) {
                    s += box ? "  .byte 0, 0, 0, 0\n" : "  .byte $80, $80\n";
                    continue;
                }
                // A point at -128 would read as "not on this frame", so points stop at -127.
                const int lo = box ? -128 : -127;
                // An x of 200 is written as 127, and -5 as <-5, which is the byte $FB. A box may
                // use -128 because its width, not its x, tells that it is absent.
                s += "  .byte " + offsetText(std::clamp(mk.x, lo, 127)) + ", " + offsetText(std::clamp(mk.y, lo, 127));
                if (box) s += ", " + std::to_string(std::clamp(mk.w, 0, 255)) + ", " + std::to_string(std::clamp(mk.h, 0, 255));
                s += "\n";
            }
        }
    }
    return s.insert(tablesAt, lists);
}

std::string metaspriteHeader(const MetaBuild& b, const std::string& baseName) {
    const std::string guard = upperAscii(cIdentifier(baseName)) + "_H";
    const std::string name = blockCommentText(baseName);
    std::string s;
    s += "/* " + name + ".h - metasprites exported by Pixaroon (see " + name + ".s). */\n";
    s += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    s += "/* One animation step: a metasprite and how many 60 Hz frames to show it.\n"
         "   A table ends with frame == 0. Draw a frame with neslib's oam_meta_spr(). */\n";
    // The type has a guard of its own, so that several exported headers can be included in one C
    // source without defining it twice.
    s += "#ifndef PIXAROO_ANIM_FRAME\n#define PIXAROO_ANIM_FRAME\n";
    s += "typedef struct {\n  const unsigned char* frame;\n  unsigned char duration;\n} pixaroo_anim_frame;\n#endif\n\n";
    for (const BuiltSprite& sp : b.sprites) {
        s += "/* " + sp.id + " */\n";
        for (size_t i = 0; i < sp.frames.size(); ++i)
            s += "extern const unsigned char " + sp.id + "_" + std::to_string(i) + "[];\n";
        s += "extern const unsigned char* const " + sp.id + "_frames[];\n";
        s += "extern const pixaroo_anim_frame " + sp.id + "_anim[];\n";
        // Counts the entries of the frames table, not the animation's steps, which follow
        // playOrder and can be fewer or more.
        s += "#define " + upperAscii(sp.id) + "_FRAME_COUNT " + std::to_string(sp.frames.size()) + "\n";
        // The same call names the labels in metaspriteAsm, which keeps these declarations linkable
        // when two marker names collide.
        const std::vector<std::string> ids = markerIdentifiers(sp);
        for (size_t m = 0; m < sp.markers.size(); ++m)
            s += "extern const signed char " + sp.id + "_" + ids[m] + "[];  /* " +
                 (sp.markers[m].type == MarkerType::Box ? "x, y, w, h per frame; w = 0: not shown"
                                                        : "dx, dy per frame; -128 = not shown") +
                 " */\n";
        s += "\n";
    }
    s += "#endif\n";
    return s;
}

}  // namespace nes
