/*
 * Checks the assembly source and C header that hudsAsm and hudsHeader build from a document's
 * HUDs. The first tests fill a DocState by hand and compare pieces of the text, which pins
 * addresses, packed attribute bytes and field records to the character. The last test runs the
 * text through an assembler and a C compiler, because clashing labels show up there and not in a
 * substring search.
 */
#include "nes/hud_export.h"

#include <gtest/gtest.h>

#include "tests/cc65_tools.h"

namespace {

// Kind 2 is a numeric field. The name is fixed, so two of these in one HUD ask for the same
// constant, which the collision test relies on.
nes::HudElem number(int x, int y, int digits) {
    nes::HudElem e;
    e.kind = 2;
    e.name = "Score";
    e.x = x;
    e.y = y;
    e.digits = digits;
    return e;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HudExport, TopStripOnNametable1WithANumber) {
    nes::DocState s;
    nes::Hud h;
    h.name = "Status bar";
    h.where = 0;
    h.rows = 4;
    h.nametable = 1;
    h.bgTile = -1;
    h.parts = {number(8, 1, 5)};
    h.parts[0].palette = 2;
    s.huds = {h};
    // The record holds the font's own tiles for "0" and space, with a missing (negative) tile
    // written as 0. Its address is $2400 + 1 * 32 + 8 = $2428.
    const int zero = std::max(s.textMap.tileFor('0'), 0), space = std::max(s.textMap.tileFor(' '), 0);
    char fieldLine[96];
    std::snprintf(fieldLine, sizeof fieldLine, "  .word $2428\n  .byte 0, 5, $%02X, $FF, $%02X  ; Score\n", zero, space);
    const std::string text = nes::hudsAsm(s);
    EXPECT_TRUE(has(text, "HUD_COUNT = 1\n\n; HUD \"Status bar\": rows 0-3 of nametable $2400, split: sprite 0 hit\n"
                          "STATUS_BAR_ROW = 0\nSTATUS_BAR_ROWS = 4\nSTATUS_BAR_PPU = $2400\n"
                          "STATUS_BAR_SPLIT_Y = 32  ; scanline where the HUD ends / starts\nHUD_STATUS_BAR_SCORE = 0\n"
                          "_status_bar_tiles:\n  .byte $00,$00,"))
        << text;
    // The number covers columns 8-12 of row 1 in palette 2. An attribute byte spans 4x4 tiles with
    // two bits per 2x2 block, so columns 8-11 give 2 | 2 << 2 = $0A and column 12 gives $02.
    EXPECT_TRUE(has(text, "_status_bar_attr:  ; attribute rows 0-0 ($27C0)\n  .byte $00,$00,$0A,$02,$00,$00,$00,$00\n"
                          "_status_bar_fields:\n" + std::string(fieldLine) + "  .word $0000\n\n"))
        << text;
    EXPECT_TRUE(has(text, "_hud_list:\n  .word _status_bar_tiles, _status_bar_attr, _status_bar_fields\n\n.export _hud_list\n"
                          ".export _status_bar_tiles, _status_bar_attr, _status_bar_fields\n"));
    EXPECT_EQ(nes::hudsHeader(s),
              "// HUDs / UI boxes - exported by Pixaroon (see the .s file for the table layout)\n#pragma once\n\n"
              "#define STATUS_BAR_ROW 0\n#define STATUS_BAR_ROWS 4\n#define STATUS_BAR_PPU 0x2400\n"
              "#define HUD_STATUS_BAR_SCORE 0\nextern const unsigned char status_bar_tiles[];\n"
              "extern const unsigned char status_bar_attr[];\nextern const unsigned char status_bar_fields[];\n\n");
}

TEST(HudExport, BottomStripWindowAndMeter) {
    nes::DocState s;
    nes::Hud bottom;
    bottom.name = "Bottom";
    bottom.where = 1;
    bottom.rows = 4;
    bottom.bgTile = 7;
    nes::HudElem meter;
    meter.kind = 3;
    meter.w = 4;
    meter.full = 0x1F0;
    meter.half = 255;
    meter.palette = 3;
    meter.y = 3;
    bottom.parts = {meter};
    nes::Hud window;
    window.name = "Win";
    window.where = 2;
    window.fromRow = 10;
    window.rows = 3;
    window.split = 0;
    s.huds = {bottom, window};
    const std::string text = nes::hudsAsm(s);
    // Four rows at the bottom start at row 30 - 4 = 26, so the address is $2000 + 26 * 32 = $2340.
    // The split is the strip's first scanline, 26 * 8 = 208; a top strip uses its end instead.
    EXPECT_TRUE(has(text, "BOTTOM_ROW = 26\nBOTTOM_ROWS = 4\nBOTTOM_PPU = $2340\nBOTTOM_SPLIT_Y = 208  ;")) << text;
    EXPECT_TRUE(has(text, "_bottom_tiles:\n  .byte $07,$07,")) << text;
    // The meter stands on row 26 + 3 = 29, in the upper half of attribute row 7, so palette 3 over
    // columns 0-3 gives $0F in the second line.
    EXPECT_TRUE(has(text, "_bottom_attr:  ; attribute rows 6-7 ($23F0)\n  .byte $00,$00,$00,$00,$00,$00,$00,$00\n"
                          "  .byte $0F,$00,$00,$00,$00,$00,$00,$00\n"))
        << text;
    EXPECT_TRUE(has(text, ", 4, $F0, $FF, $00  ; Meter\n")) << text;
    EXPECT_TRUE(has(text, "; HUD \"Win\": rows 10-12 of nametable $2000, split: none\n")) << text;
    // The constant is written even without a split: (10 + 3) * 8 = 104.
    EXPECT_TRUE(has(text, "WIN_SPLIT_Y = 104")) << text;
    EXPECT_TRUE(has(text, "_win_fields:\n  .word $0000\n")) << text;
}

// Names that give the same identifier, and names with line breaks, still assemble and compile.
TEST(HudExport, CollidingNamesAssembleAndCompile) {
    ASSERT_TRUE(cc65::installed() && cc65::haveGcc()) << "cc65 or gcc is not installed (scripts/setup.sh installs cc65)";
    nes::DocState s;
    nes::Hud a;
    a.name = "Status\r\nbar";
    a.parts = {number(1, 0, 3), number(10, 0, 3)};
    nes::Hud b = a;
    b.name = "status bar";
    b.where = 1;
    s.huds = {a, b};
    const std::string text = nes::hudsAsm(s);
    EXPECT_TRUE(has(text, "_status_bar_2_tiles:")) << text;
    EXPECT_TRUE(has(text, "HUD_STATUS_BAR_SCORE_2 = 1")) << text;
    TempDir dir;
    dir.write("hud.s", text);
    dir.write("hud.h", nes::hudsHeader(s));
    EXPECT_TRUE(cc65::assemble(dir, dir / "hud.s")) << text;
    // The first HUD uses up the plain name and _2, so _3 comes from the second HUD: field suffixes
    // count on across HUDs.
    EXPECT_TRUE(cc65::compileC(dir, "#include \"hud.h\"\nint f(void) { return status_bar_tiles[HUD_STATUS_BAR_SCORE_3] + "
                                    "status_bar_2_attr[STATUS_BAR_2_ROW]; }\n"))
        << nes::hudsHeader(s);
    // No HUD at all.
    const nes::DocState empty;
    dir.write("none.s", nes::hudsAsm(empty));
    EXPECT_TRUE(cc65::assemble(dir, dir / "none.s"));
}

}  // namespace
