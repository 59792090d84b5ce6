/*
 * Writes every HUD of a document as ca65 source and as a C header that declares matching names.
 * Both texts start from prepare, which takes rows and fields from the renderer's helpers and
 * settles the unique identifiers, so they agree as long as they are made from the same state.
 * hudsAsm then draws each HUD into a fresh nametable, dumps its tile rows, attribute rows and
 * field table, and ends with a list of their labels.
 */
#include "nes/hud_export.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "nes/codegen.h"
#include "nes/hud_render.h"
#include "nes/metasprite.h"

namespace nes {

namespace {

std::string fmt(const char* format, int a) {
    // Every format passed in gives a handful of characters, well inside the buffer; snprintf would
    // cut anything longer.
    char buf[32];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

// What both texts need of one HUD. Labels and constants are made unique across the export, so
// HUDs or parts whose names collide still assemble (the first keeps its own).
struct HudOut {
    // Points into the state's HUD list, so the state must outlive this record and its list must
    // not change meanwhile.
    const Hud* hud = nullptr;
    std::string ident, IDENT;
    int first = 0, rows = 1, nt = 0;
    std::vector<HudField> fields;
    std::vector<std::string> fieldIds;  // without the HUD_ prefix
};

// Works in two passes because uniqueness needs all names at once: the first gathers the names of
// all HUDs and fields into flat lists, the second hands the unique ones back.
std::vector<HudOut> prepare(const DocState& state) {
    std::vector<HudOut> out;
    std::vector<std::string> idents, fieldIds;
    for (const Hud& h : state.huds) {
        HudOut o;
        o.hud = &h;
        o.first = h.firstRow();
        o.rows = hudRowCount(h);
        o.nt = std::clamp(h.nametable, 0, 3);
        o.fields = hudFields(h);
        idents.push_back(cIdentifier(h.name));
        for (const HudField& f : o.fields) fieldIds.push_back(fieldName(h, h.parts[(size_t)f.part], (uint64_t)f.part));
        out.push_back(o);
    }
    idents = uniqueLabels(idents);
    fieldIds = uniqueLabels(fieldIds);
    // Runs on across HUDs: fieldIds is flat, in the order the first pass filled it. With 2 fields
    // in the first HUD, the second HUD's names start at index 2.
    size_t k = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].ident = idents[i];
        out[i].IDENT = upperAscii(idents[i]);
        for (size_t j = 0; j < out[i].fields.size(); ++j) out[i].fieldIds.push_back(fieldIds[k++]);
    }
    return out;
}

// A nametable takes $400 bytes and a tile row 32: nametable 1 with first row 26 gives $2000 + $400
// + $340 = $2740.
int ppuAddress(const HudOut& o) { return 0x2000 + o.nt * 0x400 + o.first * 32; }

std::string byteRow(const uint8_t* bytes, int count) {
    std::string line = "  .byte ";
    for (int i = 0; i < count; ++i) line += (i ? "," : "") + fmt("$%02X", bytes[i]);
    return line + "\n";
}

}  // namespace

std::string hudsAsm(const DocState& state) {
    const std::vector<HudOut> huds = prepare(state);
    std::string s =
        "; HUDs / UI boxes - exported by Pixaroon\n"
        "; Per HUD: its tile rows (32 tiles each) and the attribute bytes of those rows, then the live fields:\n"
        ";   .word ppu_address / .byte kind (0 number, 1 meter), length, first tile, half tile, empty tile\n"
        ";   number: first tile = the font's '0' (digits follow in order); meter: full / half ($FF = none) / empty\n"
        ";   The table ends with .word $0000.\n\n"
        "HUD_KIND_NUMBER = 0\nHUD_KIND_METER = 1\n";
    s += "HUD_COUNT = " + std::to_string(huds.size()) + "\n\n";
    for (const HudOut& o : huds) {
        const Hud& h = *o.hud;
        const int last = o.first + o.rows - 1;
        const char* split = h.split == 1 ? "sprite 0 hit" : h.split == 2 ? "MMC3 IRQ" : "none";
        s += "; HUD \"" + commentText(h.name) + "\": rows " + std::to_string(o.first) + "-" + std::to_string(last) +
             " of nametable " + fmt("$%04X", 0x2000 + o.nt * 0x400) + ", split: " + split + "\n";
        s += o.IDENT + "_ROW = " + std::to_string(o.first) + "\n";
        s += o.IDENT + "_ROWS = " + std::to_string(o.rows) + "\n";
        s += o.IDENT + "_PPU = " + fmt("$%04X", ppuAddress(o)) + "\n";
        // A bottom strip splits where it starts, the others where they end, at 8 lines per row: a
        // 4-row bottom strip gives 26 * 8 = 208, a 4-row top strip 32.
        s += o.IDENT + "_SPLIT_Y = " + std::to_string(h.where == 1 ? o.first * 8 : (o.first + o.rows) * 8) +
             "  ; scanline where the HUD ends / starts\n";
        for (size_t j = 0; j < o.fields.size(); ++j) s += "HUD_" + o.fieldIds[j] + " = " + std::to_string(j) + "\n";
        // A new nametable for each HUD keeps one HUD's tiles and palettes out of the next one's
        // rows; with a negative bgTile the uncovered cells keep its initial tiles.
        Nametable nt;
        hudRender(state, h, nt);
        s += "_" + o.ident + "_tiles:\n";
        for (int r = o.first; r <= last; ++r) s += byteRow(nt.tiles + r * 32, 32);
        // One attribute row covers four tile rows, so the range is rounded outwards: tile rows
        // 26-29 need attribute rows 6-7. Row 6 also covers tile rows 24-25, which lie outside the
        // HUD.
        const int a0 = o.first / 4, a1 = last / 4;
        const auto packed = nt.packAttributes();
        s += "_" + o.ident + "_attr:  ; attribute rows " + std::to_string(a0) + "-" + std::to_string(a1) + " (" +
             fmt("$%04X", 0x23C0 + o.nt * 0x400 + a0 * 8) + ")\n";
        for (int a = a0; a <= a1; ++a) s += byteRow(packed.data() + a * 8, 8);
        s += "_" + o.ident + "_fields:\n";
        for (const HudField& f : o.fields) {
            const HudElem& p = h.parts[(size_t)f.part];
            // These defaults suit a Number, which has no half tile and so keeps $FF there.
            int kind = 0, firstTile = 0, halfTile = 0xFF, emptyTile = 0;
            if (p.kind == 2) {
                // The same helpers choose the renderer's digit and blank tiles, so the game's
                // numbers match the exported rows.
                firstTile = hudZeroTile(state);
                emptyTile = hudSpaceTile(state);
            } else {
                kind = 1;
                firstTile = p.full & 0xFF;
                halfTile = p.half == -1 ? 0xFF : p.half & 0xFF;
                emptyTile = p.empty & 0xFF;
            }
            // An unnamed part is shown by its kind; this label only reaches the assembler comment,
            // while the identifiers come from prepare.
            const std::string label = p.name.empty() && p.kind >= 0 && p.kind < 5 ? kHudKindNames[p.kind] : p.name;
            s += "  .word " + fmt("$%04X", f.ppuAddress & 0xFFFF) + "\n";
            s += "  .byte " + std::to_string(kind) + ", " + std::to_string(f.length & 0xFF) + ", " + fmt("$%02X", firstTile) +
                 ", " + fmt("$%02X", halfTile) + ", " + fmt("$%02X", emptyTile) + "  ; " + commentText(label) + "\n";
        }
        s += "  .word $0000\n\n";
    }
    s += "_hud_list:\n";
    // Three addresses per HUD, in the order of the HUDs; the list has no end mark, so a reader
    // needs HUD_COUNT.
    for (const HudOut& o : huds) s += "  .word _" + o.ident + "_tiles, _" + o.ident + "_attr, _" + o.ident + "_fields\n";
    s += "\n.export _hud_list\n";
    for (const HudOut& o : huds) s += ".export _" + o.ident + "_tiles, _" + o.ident + "_attr, _" + o.ident + "_fields\n";
    return s;
}

std::string hudsHeader(const DocState& state) {
    std::string s = "// HUDs / UI boxes - exported by Pixaroon (see the .s file for the table layout)\n#pragma once\n\n";
    for (const HudOut& o : prepare(state)) {
        s += "#define " + o.IDENT + "_ROW " + std::to_string(o.first) + "\n";
        s += "#define " + o.IDENT + "_ROWS " + std::to_string(o.rows) + "\n";
        s += "#define " + o.IDENT + "_PPU " + fmt("0x%04X", ppuAddress(o)) + "\n";
        for (size_t j = 0; j < o.fields.size(); ++j) s += "#define HUD_" + o.fieldIds[j] + " " + std::to_string(j) + "\n";
        // Declared without the leading underscore of the assembler labels, because cc65 adds one
        // to C names.
        s += "extern const unsigned char " + o.ident + "_tiles[];\n";
        s += "extern const unsigned char " + o.ident + "_attr[];\n";
        s += "extern const unsigned char " + o.ident + "_fields[];\n\n";
    }
    return s;
}

}  // namespace nes
