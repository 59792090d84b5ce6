// Hardware-sprite cuts, the metasprite build, writing its tiles into the CHR, and the ca65 / C
// text of the build, checked by the real cc65 assembler and gcc where they are installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "nes/hwcut.h"
#include "nes/metasprite.h"
#include "nes/sprite_export.h"
#include "tests/temp_dir.h"

using namespace nes;

namespace {

// A sprite of one frame and one layer with the given opaque rectangles (colour 1).
struct Rect {
    int x, y, w, h;
    uint8_t colour = 1;
};

Sprite spriteWith(int w, int h, std::initializer_list<Rect> rects, const std::string& name = "s") {
    Sprite s = Sprite::make(name, w, h);
    for (const Rect& r : rects)
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) s.frames[0].pixels[0][(size_t)(y * w + x)] = r.colour;
    return s;
}

std::vector<std::pair<int, int>> positions(const FrameCut& cut) {
    std::vector<std::pair<int, int>> out;
    for (const HwPiece& p : cut.pieces) out.push_back({p.x, p.y});
    return out;
}

using Positions = std::vector<std::pair<int, int>>;

}  // namespace

// --- The cut.

TEST(HwCut, AutomaticCutTable) {
    struct Case {
        const char* what;
        Sprite sprite;
        bool tall;
        Positions pieces;
        int maxPerLine;
    };
    const Case cases[] = {
        {"nothing opaque", spriteWith(16, 16, {}), false, {}, 0},
        {"rows 1-8 of 8x10: phase -7 wins with one piece", spriteWith(8, 10, {{0, 1, 8, 8}}), false, {{0, 1}}, 1},
        {"opaque columns 0 and 9", spriteWith(16, 8, {{0, 0, 1, 8}, {9, 0, 1, 8}}), false, {{0, 0}, {9, 0}}, 2},
        {"full 16x16 in 8x8", spriteWith(16, 16, {{0, 0, 16, 16}}), false, {{0, 0}, {8, 0}, {0, 8}, {8, 8}}, 2},
        {"full 16x16 in 8x16", spriteWith(16, 16, {{0, 0, 16, 16}}), true, {{0, 0}, {8, 0}}, 2},
        {"fewest pieces: one strip at phase -4", spriteWith(8, 16, {{0, 4, 8, 8}}), false, {{0, 4}}, 1},
        // Every phase needs three pieces; phase 0 puts two on one row, phase -1 none.
        {"then the smaller busiest row", spriteWith(24, 16, {{0, 0, 1, 1}, {8, 7, 2, 6}, {12, 13, 1, 3}}), false,
         {{0, -1}, {8, 7}, {12, 15}}, 1},
        {"then the earliest phase", spriteWith(8, 8, {{0, 0, 1, 1}}), false, {{0, 0}}, 1},
    };
    for (const Case& c : cases) {
        const FrameCut cut = autoCutFrame(c.sprite, 0, c.tall);
        EXPECT_EQ(positions(cut), c.pieces) << c.what;
        EXPECT_EQ(cut.maxPerLine, c.maxPerLine) << c.what;
        EXPECT_EQ(cut.uncovered, 0) << c.what;
    }
}

TEST(HwCut, LayersHiddenPiecesAndHandPlacement) {
    Sprite s = spriteWith(16, 16, {{0, 0, 8, 8}});
    s.addLayer("Top", 2, 0);
    s.frames[0].pixels[1][0] = 3;  // one opaque pixel on layer 1 at (0, 0)
    s.layers[1].behindBg = 1;

    // Automatic: top layer first, each with its palette and behind flag.
    FrameCut cut = cutFrame(s, 0, false);
    ASSERT_EQ(cut.pieces.size(), 2u);
    EXPECT_EQ(cut.pieces[0].layer, 1);
    EXPECT_EQ(cut.pieces[0].palette, 2);
    EXPECT_EQ(cut.pieces[0].behind, 1);
    EXPECT_EQ(cut.pieces[1].layer, 0);
    EXPECT_EQ(cut.maxPerLine, 2);  // layers are cut apart, so they may overlap

    // Hidden layers give nothing.
    s.layers[1].visible = 0;
    EXPECT_EQ(cutFrame(s, 0, false).pieces.size(), 1u);
    s.layers[1].visible = 1;

    // Hand-placed with an empty list: nothing, every opaque pixel uncovered.
    s.frames[0].handPlaced = 1;
    cut = cutFrame(s, 0, false);
    EXPECT_TRUE(cut.pieces.empty());
    EXPECT_EQ(cut.uncovered, 64 + 1);

    // A piece on layer 1 over layer 0's pixels covers only its own layer's; one partly outside keeps
    // its place and has transparent outside pixels.
    s.frames[0].handPieces = {{0, 0, 1, 0}, {12, -4, 0, 1}};
    cut = cutFrame(s, 0, false);
    ASSERT_EQ(cut.pieces.size(), 2u);
    EXPECT_EQ(cut.pieces[0].layer, 1);
    EXPECT_EQ(cut.pieces[0].handIndex, 0);
    EXPECT_EQ(cut.pieces[1].handIndex, 1);
    EXPECT_EQ(cut.pieces[1].x, 12);
    EXPECT_EQ(cut.pieces[1].y, -4);
    EXPECT_EQ(cut.pieces[1].behind, 1);
    EXPECT_EQ(cut.pieces[1].pixels[0][0], 0);
    EXPECT_EQ(cut.uncovered, 64);  // layer 0's block is not covered by the layer-1 piece

    // A hand piece on a hidden layer is left out, and its layer's pixels never count.
    s.layers[1].visible = 0;
    cut = cutFrame(s, 0, false);
    EXPECT_EQ(cut.pieces.size(), 1u);
    EXPECT_EQ(cut.uncovered, 64);
}

TEST(HwCut, ScanlineCountsClipToTheCanvas) {
    FrameCut cut;
    HwPiece p;
    p.y = -5;
    cut.pieces.push_back(p);
    EXPECT_EQ(scanlineCounts(cut, 6, false), (std::vector<int>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(scanlineCounts(cut, 6, true), (std::vector<int>{1, 1, 1, 1, 1, 1}));
}

// --- The build.

TEST(MetaBuild, Identifiers) {
    EXPECT_EQ(cIdentifier("Hero Walk!"), "hero_walk");
    EXPECT_EQ(cIdentifier("-a--b-"), "a_b");
    EXPECT_EQ(cIdentifier("!!!"), "sprite");
    EXPECT_EQ(cIdentifier(""), "sprite");
    EXPECT_EQ(cIdentifier("2 Coins"), "s_2_coins");
    EXPECT_EQ(cIdentifier("caf\xC3\xA9 bar"), "caf_bar");

    std::vector<Sprite> sprites;
    for (const char* name : {"Hero", "Hero", "hero", "hero 2"}) sprites.push_back(spriteWith(8, 8, {}, name));
    const MetaBuild b = buildMetasprites(sprites, SpriteHwSettings());
    std::vector<std::string> ids;
    for (const BuiltSprite& sp : b.sprites) ids.push_back(sp.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"hero", "hero_2", "hero_3", "hero_2_2"}));
}

TEST(MetaBuild, SlotsReuseMirroredPictures) {
    // Frame 0: an asymmetric piece (a full top row, one pixel under its left end); frame 1: its
    // horizontal mirror; frame 2: its vertical mirror; frame 3: a symmetric piece. Full rows pin
    // every piece to x = 0.
    Sprite s = spriteWith(8, 8, {{0, 0, 8, 1}, {0, 1, 1, 1, 2}});
    s.name = "Arrow";
    for (int i = 0; i < 3; ++i) s.addFrame((int)s.frames.size() - 1, false);
    auto set = [&](int f, int x, int y, uint8_t c) { s.frames[(size_t)f].pixels[0][(size_t)(y * 8 + x)] = c; };
    for (int x = 0; x < 8; ++x) set(1, x, 0, 1), set(2, x, 7, 1), set(3, x, 0, 2);
    set(1, 7, 1, 2);
    set(2, 0, 6, 2);
    SpriteHwSettings hw;
    hw.firstTile = 0x10;
    const MetaBuild b = buildMetasprites({s}, hw);
    ASSERT_EQ(b.tiles.size(), 2u);
    const auto& f = b.sprites[0].frames;
    EXPECT_EQ(f[0][0].tile, 0x10);
    EXPECT_EQ(f[0][0].attr, 0x00);
    EXPECT_EQ(f[1][0].tile, 0x10);
    EXPECT_EQ(f[1][0].attr, 0x40);
    EXPECT_EQ(f[2][0].tile, 0x10);
    EXPECT_EQ(f[2][0].attr, 0x80);
    EXPECT_EQ(f[3][0].tile, 0x11);
    EXPECT_EQ(f[3][0].attr, 0x00);  // symmetric: the unmirrored hit comes first
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_TRUE(b.error.empty());
}

TEST(MetaBuild, TallModeTilesAndVerticalFlipSwapsHalves) {
    Sprite s = spriteWith(8, 16, {{0, 0, 2, 1}, {0, 15, 8, 1, 2}});
    s.addFrame(0, false);
    // Frame 1: the whole 8x16 picture flipped vertically.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            s.frames[1].pixels[0][(size_t)(y * 8 + x)] = s.frames[0].pixels[0][(size_t)((15 - y) * 8 + x)];
    s.addFrame(1, false);
    s.frames[2].pixels[0][0] = 3;  // a second slot
    SpriteHwSettings hw;
    hw.tall = 1;
    hw.bank = 1;
    hw.firstTile = 5;
    const MetaBuild b = buildMetasprites({s}, hw);
    EXPECT_EQ(b.firstTile, 4);
    ASSERT_EQ(b.tiles.size(), 4u);  // two slots, top and bottom each
    const auto& f = b.sprites[0].frames;
    EXPECT_EQ(f[0][0].tile, 4 | 1);
    EXPECT_EQ(f[1][0].tile, 4 | 1);
    EXPECT_EQ(f[1][0].attr, 0x80);
    EXPECT_EQ(f[2][0].tile, 6 | 1);
    EXPECT_EQ(b.tiles[1].pixels[56], 2);  // the bottom tile's last row
}

TEST(MetaBuild, WarningsAndTheBankError) {
    // 70 separate pieces in one frame, nine of them on one row.
    Sprite many = Sprite::make("Swarm", 128, 128);
    for (int i = 0; i < 70; ++i) many.frames[0].pixels[0][(size_t)((i / 16) * 16 * 128 + (i % 16) * 8)] = 1;
    Sprite far = spriteWith(8, 8, {{0, 0, 1, 1}}, "Far");
    far.originX = 136;  // x = -136
    Sprite edge = spriteWith(8, 8, {{0, 0, 1, 1}}, "Edge");
    edge.originX = 128;  // x = -128: exact, but neslib's end mark
    Sprite hand = spriteWith(8, 8, {{0, 0, 2, 2}}, "Hand");
    hand.frames[0].handPlaced = 1;
    const MetaBuild b = buildMetasprites({many, far, edge, hand}, SpriteHwSettings());
    EXPECT_EQ(b.warnings, (std::vector<std::string>{
                              "Swarm frame 1 uses 70 hardware sprites (the NES has 64).",
                              "Swarm frame 1 has 16 sprites on one scanline (the NES shows 8; the rest flicker or vanish).",
                              "Far frame 1: a sprite is more than 127 px from the origin and won't fit the metasprite format.",
                              "Edge frame 1: a sprite at x = -128 reads as the end of the metasprite, so the rest won't show.",
                              "Hand frame 1: 4 pixels aren't covered by a hand-placed sprite and won't show.",
                          }));
    EXPECT_TRUE(b.sprites[3].frames[0].empty());

    SpriteHwSettings hw;
    hw.firstTile = 250;
    Sprite seven = Sprite::make("Seven", 56, 8);
    for (int i = 0; i < 7; ++i) seven.frames[0].pixels[0][(size_t)(i * 8)] = (uint8_t)(1 + i % 3), seven.frames[0].pixels[0][(size_t)(i * 8 + 1 + i / 3)] = 1;
    const MetaBuild full = buildMetasprites({seven}, hw);
    ASSERT_EQ(full.tiles.size(), 7u);
    EXPECT_EQ(full.error, "The sprites need 7 tiles but only 6 fit in the bank from tile $FA.");
    EXPECT_EQ(full.sprites[0].frames[0].size(), 7u);  // the rest is still built

    const MetaBuild none = buildMetasprites({}, SpriteHwSettings());
    EXPECT_TRUE(none.tiles.empty() && none.sprites.empty() && none.warnings.empty() && none.error.empty());
}

// --- Tiles into the CHR.

TEST(SpriteTiles, WritingAsksOnlyForOtherArt) {
    Sprite s = spriteWith(8, 8, {{0, 0, 4, 4}});
    SpriteHwSettings hw;
    hw.firstTile = 0x10;
    const MetaBuild b = buildMetasprites({s}, hw);
    Chr chr;
    chr.addLayer("Middle");
    chr.addLayer("Top");
    EXPECT_EQ(countOverwrites(b, chr), 0);
    EXPECT_EQ(countMissingTiles(b, chr), 1);
    EXPECT_EQ(writeTilesToChr(b, chr), 0);
    EXPECT_EQ(countMissingTiles(b, chr), 0);
    EXPECT_EQ(countOverwrites(b, chr), 0);  // building twice asks nothing
    EXPECT_EQ(chr.layers[0].tiles[256 + 0x10], b.tiles[0]);

    // Other art on a hidden upper layer still counts, and the write blanks every upper layer.
    chr.layers[2].visible = 0;
    chr.layers[2].tiles[256 + 0x10].pixels[63] = 3;
    chr.recomposite(256 + 0x10);
    EXPECT_EQ(countOverwrites(b, chr), 1);
    EXPECT_EQ(countMissingTiles(b, chr), 0);  // what shows is still right
    EXPECT_EQ(writeTilesToChr(b, chr), 1);
    EXPECT_TRUE(chr.layers[1].tiles[256 + 0x10].empty());
    EXPECT_TRUE(chr.layers[2].tiles[256 + 0x10].empty());

    // A blank place that should hold a tile is missing, though nothing would be overwritten.
    chr.layers[0].tiles[256 + 0x10] = Tile();
    chr.recomposite(256 + 0x10);
    EXPECT_EQ(countOverwrites(b, chr), 0);
    EXPECT_EQ(countMissingTiles(b, chr), 1);

    // Impossible banks and first tiles change nothing.
    MetaBuild bad = b;
    bad.bank = 2;
    EXPECT_EQ(writeTilesToChr(bad, chr), 0);
    EXPECT_EQ(countMissingTiles(bad, chr), 1);
    bad = b;
    bad.firstTile = 256;
    EXPECT_EQ(writeTilesToChr(bad, chr), 0);
    EXPECT_TRUE(chr.layers[0].tiles[256 + 0x10].empty());
}

// --- Exports.

namespace {

MetaBuild playerBuild() {
    Sprite p = spriteWith(16, 8, {{0, 0, 16, 8}}, "Player");
    p.originX = 8;
    p.originY = 8;
    p.playMode = 2;  // ping-pong
    for (int i = 0; i < 3; ++i) p.addFrame(i, true);
    p.frames[0].duration = 0;
    p.frames[1].duration = 300;
    const int hand = p.addMarker("Hand", MarkerType::Point);
    const int hit = p.addMarker("Hit box", MarkerType::Box);
    p.markRef(0, hand) = Mark{1, 4, -200, 8, 8};  // y clamps to -127 (never $80)
    p.markRef(1, hit) = Mark{1, 0, 0, 300, 16};
    return buildMetasprites({p}, SpriteHwSettings());
}

}  // namespace

TEST(MetaspriteExport, AssemblerText) {
    const std::string text = metaspriteAsm(playerBuild(), "sprites");
    const std::string expected =
        "; sprites.s - metasprites exported by Pixaroon\n"
        "; Format: neslib metasprites (x, y, tile, attribute ... $80), offsets from each sprite's origin.\n"
        "; Sprite mode: 8x8. Tiles: bank 1, 1 tile from $00.\n"
        "; Animation tables: .word frame, .byte duration (60 Hz frames) per entry, ending in .word 0.\n"
        "; They follow each sprite's play mode (forward / reverse / ping-pong) and leave out disabled frames.\n"
        "\n"
        ".export _player_frames, _player_anim, _player_0, _player_1, _player_2, _player_3, _player_hand, _player_hit_box\n"
        "\n"
        ".segment \"RODATA\"\n"
        "\n"
        "; ---- player (4 frames)\n"
        "_player_0:  ; 2 sprites, 2 max per scanline\n"
        "  .byte   <-8,   <-8, $00, $00\n"
        "  .byte     0,   <-8, $00, $00\n"
        "  .byte $80\n"
        "_player_1:  ; 2 sprites, 2 max per scanline\n"
        "  .byte   <-8,   <-8, $00, $00\n"
        "  .byte     0,   <-8, $00, $00\n"
        "  .byte $80\n"
        "_player_2:  ; 2 sprites, 2 max per scanline\n"
        "  .byte   <-8,   <-8, $00, $00\n"
        "  .byte     0,   <-8, $00, $00\n"
        "  .byte $80\n"
        "_player_3:  ; 2 sprites, 2 max per scanline\n"
        "  .byte   <-8,   <-8, $00, $00\n"
        "  .byte     0,   <-8, $00, $00\n"
        "  .byte $80\n"
        "_player_frames:\n"
        "  .word _player_0\n"
        "  .word _player_1\n"
        "  .word _player_2\n"
        "  .word _player_3\n"
        "_player_anim:\n"
        "  .word _player_0\n  .byte 1\n"
        "  .word _player_1\n  .byte 255\n"
        "  .word _player_2\n  .byte 6\n"
        "  .word _player_3\n  .byte 6\n"
        "  .word _player_2\n  .byte 6\n"
        "  .word _player_1\n  .byte 255\n"
        "  .word 0\n"
        "_player_hand:  ; Hand: dx, dy from the origin per frame ($80, $80 = not on that frame)\n"
        "  .byte <-4, <-127\n"
        "  .byte $80, $80\n"
        "  .byte $80, $80\n"
        "  .byte $80, $80\n"
        "_player_hit_box:  ; Hit box: x, y (from the origin), w, h per frame (w = 0: not on that frame)\n"
        "  .byte 0, 0, 0, 0\n"
        "  .byte <-8, <-8, 255, 16\n"
        "  .byte 0, 0, 0, 0\n"
        "  .byte 0, 0, 0, 0\n";
    EXPECT_EQ(text, expected);
}

TEST(MetaspriteExport, HeaderText) {
    MetaBuild b = playerBuild();
    const std::string text = metaspriteHeader(b, "2 sprites");
    EXPECT_EQ(text.substr(0, text.find("typedef")),
              "/* 2 sprites.h - metasprites exported by Pixaroon (see 2 sprites.s). */\n"
              "#ifndef S_2_SPRITES_H\n#define S_2_SPRITES_H\n\n"
              "/* One animation step: a metasprite and how many 60 Hz frames to show it.\n"
              "   A table ends with frame == 0. Draw a frame with neslib's oam_meta_spr(). */\n"
              "#ifndef PIXAROO_ANIM_FRAME\n#define PIXAROO_ANIM_FRAME\n");
    EXPECT_NE(text.find("/* player */\n"
                        "extern const unsigned char player_0[];\n"
                        "extern const unsigned char player_1[];\n"
                        "extern const unsigned char player_2[];\n"
                        "extern const unsigned char player_3[];\n"
                        "extern const unsigned char* const player_frames[];\n"
                        "extern const pixaroo_anim_frame player_anim[];\n"
                        "#define PLAYER_FRAME_COUNT 4\n"
                        "extern const signed char player_hand[];  /* dx, dy per frame; -128 = not shown */\n"
                        "extern const signed char player_hit_box[];  /* x, y, w, h per frame; w = 0: not shown */\n\n"
                        "#endif\n"),
              std::string::npos)
        << text;
    // A base name cannot end the comment it is written into.
    EXPECT_EQ(metaspriteHeader(b, "a*/b").find("a*/b"), std::string::npos);
}

// --- Real consumers.

#include "nes/gameobj.h"
#include "tests/cc65_tools.h"

namespace {

// Two sprites with markers left of and above the origin, and objects (one without actions).
struct SpritesExport {
    MetaBuild build;
    std::string source, header;
};

SpritesExport sampleExport(const std::string& base) {
    Sprite hero = spriteWith(16, 16, {{0, 0, 16, 16}}, "Hero");
    hero.originX = 8;
    hero.originY = 16;
    hero.frames[0].pixels[0][3] = 2;
    hero.addFrame(0, true);
    const int hand = hero.addMarker("Hand", MarkerType::Point);
    const int box = hero.addMarker("Hit box", MarkerType::Box);
    hero.markRef(0, hand) = Mark{1, 0, 2, 8, 8};        // 8 left of and 14 above the origin
    hero.markRef(1, box) = Mark{1, -40, -60, 12, 20};
    Sprite coin = spriteWith(8, 8, {{2, 2, 4, 4, 3}}, "Coin");
    SpritesExport e;
    e.build = buildMetasprites({hero, coin}, SpriteHwSettings());
    GameObject player = objectTemplate(0);
    for (ObjectAction& a : player.actions) a.dirs[0].sprite = a.dirs[1].sprite = "Hero";
    GameObject empty;
    empty.name = "Nothing";
    std::string objects, message;
    EXPECT_TRUE(objectsAsm({player, objectTemplate(4), empty}, e.build, {hero, coin}, objects, message)) << message;
    e.source = metaspriteAsm(e.build, base) + objects;
    e.header = metaspriteHeader(e.build, base);
    return e;
}

}  // namespace

TEST(MetaspriteExport, Ca65AssemblesAndLinksAndGccCompilesTheHeader) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    const SpritesExport e = sampleExport("sprites");
    dir.write("sprites.s", e.source);
    std::string image;
    ASSERT_TRUE(cc65::assembleAndLink(dir, dir / "sprites.s", image)) << e.source;

    // The first metasprite is at $8000: its entries read back as written, negative offsets as
    // their low bytes, and the list ends with $80.
    const std::string bytes = readAll(image);
    const std::vector<MetaEntry>& first = e.build.sprites[0].frames[0];
    ASSERT_GE(bytes.size(), first.size() * 4 + 1);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ((uint8_t)bytes[i * 4 + 0], (uint8_t)first[i].x);
        EXPECT_EQ((uint8_t)bytes[i * 4 + 1], (uint8_t)first[i].y);
        EXPECT_EQ((uint8_t)bytes[i * 4 + 2], first[i].tile);
        EXPECT_EQ((uint8_t)bytes[i * 4 + 3], first[i].attr);
    }
    EXPECT_EQ((uint8_t)bytes[first.size() * 4], 0x80);
    EXPECT_EQ((uint8_t)bytes[0], 0xF8);  // x = -8

    ASSERT_TRUE(cc65::haveGcc()) << "gcc is not installed (scripts/setup.sh installs it)";
    dir.write("sprites.h", e.header);
    EXPECT_TRUE(cc65::compileC(dir,
                               "#include \"sprites.h\"\n"
                               "const unsigned char* pick(int i) { return i < HERO_FRAME_COUNT ? hero_frames[i] : coin_0; }\n"
                               "unsigned char wait(void) { return hero_anim[0].duration + (unsigned char)hero_hand[0]"
                               " + (unsigned char)hero_hit_box[0] + COIN_FRAME_COUNT; }\n"))
        << e.header;
}
