// The boss export texts, and ca65 assembling every one of them.
#include <gtest/gtest.h>

#include "nes/boss_export.h"
#include "nes/boss_motion.h"
#include "tests/cc65_tools.h"

using namespace nes;

namespace {

// A build with one sprite of one frame holding the given entries.
MetaBuild buildOf(std::vector<MetaEntry> entries) {
    MetaBuild b;
    BuiltSprite s;
    // The outer braces make a list of one frame, so all the entries land in that frame's sprite
    // list.
    s.frames = {std::move(entries)};
    b.sprites = {s};
    return b;
}

Sprite spriteOf(int w, int h, int ox, int oy) {
    Sprite s = Sprite::make("Crab", w, h);
    s.originX = ox;
    s.originY = oy;
    return s;
}

// The Big Crab: part rectangle at (120, 184), sprite origin (8, 8), boss origin (128, 200).
BossSetup bigCrab() {
    // The boss origin is not set here, so the expected numbers rest on the default of (128, 200).
    // An entry at (-8, -8) exports as x = 128 - 8 - 128 = -8 and y = 192 - 8 - 200 = -16.
    BossSetup b;
    b.name = "Big Crab";
    BossPart p;
    p.sprite = 0;
    p.x = 128;
    p.y = 192;
    b.parts = {p};
    return b;
}

// Every text the tests make goes through the real ca65 and ld65.
std::string keep(std::string text) {
    TempDir dir;
    dir.write("boss.s", ".segment \"RODATA\"\n" + text);
    std::string image;
    // This has to be EXPECT: the fatal ASSERT macros return void and do not compile in a function
    // that returns a string. The text comes back unchanged, so a test can wrap the export call and
    // still compare the result.
    EXPECT_TRUE(cc65::assembleAndLink(dir, dir / "boss.s", image)) << text;
    return text;
}

}  // namespace

TEST(BossExport, NumbersAndByteLists) {
    EXPECT_EQ(asmNum(0), "0");
    EXPECT_EQ(asmNum(12), "12");
    // A bare negative number is out of range for .byte in ca65, so negatives go through the
    // low-byte operator: <-5 assembles to $FB.
    EXPECT_EQ(asmNum(-5), "<-5");
    EXPECT_EQ(asmNum(-128), "<-128");
    EXPECT_EQ(byteList({3, -1}), "  .byte 3,<-1\n");
    // An empty list still yields one byte, because .byte needs at least one operand.
    EXPECT_EQ(byteList({}), "  .byte 0\n");
}

TEST(BossExport, BakedSingleAnimation) {
    const std::vector<Sprite> sprites = {spriteOf(16, 16, 8, 8)};
    const MetaBuild build = buildOf({{-8, -8, 5, 1}});
    std::string msg;
    const std::string text = keep(bossAsm(bigCrab(), sprites, build, &msg));
    EXPECT_EQ(text,
              "; Boss \"Big Crab\" exported by Pixaroon.\n"
              "; Per frame: x, y, tile, attribute (relative to the boss origin), ending in $80.\n"
              "\nbig_crab_f0:\n"
              "  .byte <-8,<-16,$05,$01\n"
              "  .byte $80\n"
              "\nbig_crab_frames:\n"
              "  .word big_crab_f0\n"
              "big_crab_durations:\n"
              "  .byte 8\n");
    EXPECT_EQ(msg, "");

    BossSetup flipped = bigCrab();
    flipped.parts[0].flipH = 1;  // pivot on the origin (8): the rectangle stays at 120
    const std::string f = keep(bossAsm(flipped, sprites, build, nullptr));
    // The flip mirrors the entry about the pivot: 8 - (-8 + 8) - 8 = 0, and the part sits on the
    // origin's x, so x is 0. The attribute gains the horizontal flip bit: $01 | $40 = $41.
    EXPECT_NE(f.find("  .byte 0,<-16,$05,$41\n"), std::string::npos) << f;

    BossSetup unnamed = bigCrab();
    unnamed.name = "";
    // Durations are written as single bytes, so 300 is held at 255 and 0 is raised to 1. Two
    // durations also make two frames, which is why a boss_f1 label must exist.
    unnamed.durations = {300, 0};
    const std::string u = keep(bossAsm(unnamed, sprites, build, nullptr));
    // rfind with position 0 can match only at the start, so this is a "starts with" test. The
    // header keeps the empty name while the labels fall back to "boss".
    EXPECT_EQ(u.rfind("; Boss \"\" exported by Pixaroon.\n", 0), 0u);
    EXPECT_NE(u.find("boss_f1:\n"), std::string::npos);
    EXPECT_NE(u.find("boss_durations:\n  .byte 255,1\n"), std::string::npos);

    // A name cannot add lines to the source.
    BossSetup evil = bigCrab();
    // The newline, the carriage return and the 0x7F byte each turn into one space, so the whole
    // name stays inside the comment line. The newline plus the two spaces after it give the three
    // spaces expected below.
    evil.name = "Crab\n  .byte 1\r\x7f";
    const std::string e = keep(bossAsm(evil, sprites, build, nullptr));
    EXPECT_EQ(e.rfind("; Boss \"Crab   .byte 1  \" exported by Pixaroon.\n", 0), 0u) << e;
}

TEST(BossExport, FarOffsetsWarnFrom128) {
    const std::vector<Sprite> sprites = {spriteOf(8, 8, 0, 0)};
    // The part's y equals the origin's, so dx alone decides the warning. The limit is on the
    // distance: -128 would fit a signed byte, yet it warns just as 128 does.
    for (int dx : {127, 128, -128}) {
        BossSetup b = bigCrab();
        b.parts[0].x = 128 + dx;
        b.parts[0].y = 200;
        std::string msg, msg2;
        keep(bossAsm(b, sprites, buildOf({{0, 0, 1, 0}}), &msg));
        keep(bossAnimsAsm(b, sprites, buildOf({{0, 0, 1, 0}}), 0, &msg2));
        EXPECT_EQ(msg.empty(), dx == 127) << dx;
        EXPECT_EQ(msg2.empty(), dx == 127) << dx;
        if (dx != 127) EXPECT_EQ(msg, "Some sprites are more than 127 pixels from the boss origin; move the origin closer.");
        if (dx != 127) EXPECT_EQ(msg2, "Some offsets are more than 127 pixels; move the boss origin (or the pivots) closer.");
    }
}

TEST(BossExport, AnimationIdentifiers) {
    BossSetup b = bigCrab();
    b.name = "Boss";
    b.anims = {BossAnim(), BossAnim(), BossAnim(), BossAnim()};
    b.anims[0].name = "Idle";
    b.anims[2].name = "Idle";
    b.anims[3].name = "anim";
    // The animations were assigned directly instead of through bossAddAnim, so each part's stored
    // motions are sized by hand to match the four animations.
    for (BossPart& p : b.parts) p.motions.resize(4);
    // A name that would clash gets its index as a suffix. The second "Idle" sits at index 2 and
    // becomes idle_2. "anim" clashes with no other animation, but its labels would:
    // boss_anim_durations is already the table of all durations, so it becomes anim_3.
    EXPECT_EQ(bossAnimIdentifiers(b), (std::vector<std::string>{"idle", "anim1", "idle_2", "anim_3"}));
    const std::vector<Sprite> sprites = {spriteOf(16, 16, 8, 8)};
    const std::string text = keep(bossAnimsAsm(b, sprites, buildOf({{-8, -8, 5, 1}}), 0, nullptr));
    EXPECT_NE(text.find("ANIM_BOSS_IDLE = 0\nANIM_BOSS_ANIM1 = 1\nANIM_BOSS_IDLE_2 = 2\nANIM_BOSS_ANIM_3 = 3\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("; Boss \"Boss\" exported by Pixaroon: 4 animations, baked (a sprite list per frame).\n", 0), 0u);
    EXPECT_NE(text.find("boss_anim_durations:\n  .word boss_idle_durations\n"), std::string::npos);
    // The by-parts form is checked just by assembling it, which is enough to catch repeated
    // labels, since ca65 rejects a symbol defined twice.
    keep(bossAnimsAsm(b, sprites, buildOf({{-8, -8, 5, 1}}), 1, nullptr));
}

TEST(BossExport, AllAnimationsBaked) {
    BossSetup b = bigCrab();
    b.durations = {4, 6};
    b.parts[0].offX = {0, 2};
    // Adding an animation stores the current one and makes the new one current. Idle keeps
    // durations {4, 6} and offsets {0, 2}, and the assignment to b.durations below goes to Hit.
    bossAddAnim(b, "Hit", false);
    b.anims[1].loop = 0;
    b.durations = {0, 300, 5};
    const std::vector<Sprite> sprites = {spriteOf(16, 16, 8, 8)};
    const std::string text = keep(bossAnimsAsm(b, sprites, buildOf({{-8, -8, 5, 1}}), 0, nullptr));
    // The name in the label is the animation's, and frame 1 has the part's offset of 2 baked in:
    // -8 + 2 = -6.
    EXPECT_NE(text.find("\nbig_crab_idle_f1:\n  .byte <-6,<-16,$05,$01\n  .byte $80\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nbig_crab_hit_frames:\n  .word big_crab_hit_f0\n  .word big_crab_hit_f1\n  .word big_crab_hit_f2\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n; Animations: frame lists, frame counts, durations, loop flags (1 = loops).\n"
                        "big_crab_anims:\n  .word big_crab_idle_frames\n  .word big_crab_hit_frames\n"
                        "big_crab_anim_counts:\n  .byte 2,3\nbig_crab_anim_loops:\n  .byte 1,0\n"),
              std::string::npos);
    EXPECT_NE(text.find("big_crab_hit_durations:\n  .byte 1,255,5\n"), std::string::npos);

    // The assembled bytes as a game reads them: the animation table, then the frame list, then the
    // frame's sprites.
    TempDir dir;
    dir.write("boss.s", ".segment \"RODATA\"\n" + text);
    std::string imagePath;
    std::map<std::string, unsigned> labels;
    ASSERT_TRUE(cc65::assembleAndLinkLabels(dir, dir / "boss.s", imagePath, labels)) << text;
    const std::string image = readAll(imagePath);
    auto byteAt = [&](unsigned address) -> int {
        // The image is read as starting at $8000. An address below that wraps to a huge unsigned
        // index, so it fails the size check and gives -1 like an address past the end.
        const unsigned at = address - 0x8000;
        return at < image.size() ? (uint8_t)image[at] : -1;
    };
    // Words are little-endian, low byte first. The shift binds tighter than the |, so no inner
    // parentheses are needed.
    auto wordAt = [&](unsigned address) { return unsigned(byteAt(address) | byteAt(address + 1) << 8); };
    // operator[] on a map inserts 0 for a missing key, so the label is checked first to keep a
    // missing table from being read as address 0.
    ASSERT_TRUE(labels.count("big_crab_anims"));
    const unsigned idleFrames = wordAt(labels["big_crab_anims"]);
    EXPECT_EQ(idleFrames, labels["big_crab_idle_frames"]);
    // Frame list entries are two-byte pointers, so frame 1 is at offset 2.
    const unsigned frame1 = wordAt(idleFrames + 2);
    std::vector<int> bytes;
    // Reading stops after the first $80, which works here because none of the frame's four data
    // bytes has that value. The cap of 64 ends the loop if the terminator is missing, and the
    // empty() test keeps back() off an empty vector.
    for (unsigned a = frame1; bytes.size() < 64 && (bytes.empty() || bytes.back() != 0x80); ++a) bytes.push_back(byteAt(a));
    // Frame 1 moves the part 2 pixels right: x -8 + 2 = -6, y -16, tile 5, palette 1, the end.
    EXPECT_EQ(bytes, (std::vector<int>{0xFA, 0xF0, 0x05, 0x01, 0x80}));
    EXPECT_EQ(byteAt(labels["big_crab_anim_counts"] + 1), 3);
    EXPECT_EQ(byteAt(labels["big_crab_anim_loops"] + 1), 0);
    // Offset 2 picks the second pointer, that of Hit, and offset 1 its second frame, whose 300 was
    // held at 255.
    EXPECT_EQ(byteAt(wordAt(labels["big_crab_anim_durations"] + 2) + 1), 255);
}

TEST(BossExport, ByParts) {
    std::vector<Sprite> sprites = {spriteOf(16, 16, 8, 8)};
    sprites[0].addFrame(0, false);
    MetaBuild build = buildOf({{-8, -8, 5, 1}});
    // The built sprite needs a second frame to go with the one just added to the source sprite.
    // Its different tile and palette tell the two apart in the text.
    build.sprites[0].frames.push_back({{0, -8, 6, 2}});
    BossSetup b;
    b.name = "Crab";
    BossPart root;
    root.sprite = 0;
    root.x = 96;
    root.y = 200;
    BossPart child = root;
    // With a parent set, x and y are distances from the parent, so the child's track holds 10,10
    // while the root's holds 96 - 128 = -32.
    child.x = 10;
    child.y = 0;
    child.parent = 0;
    child.startFrame = 1;
    child.flipH = 1;
    BossPart hidden = root;
    hidden.visible = 0;
    BossPart bg = root;
    bg.background = 1;
    b.parts = {root, child, hidden, bg};
    b.durations = {8, 8};
    const std::string text = keep(bossAnimsAsm(b, sprites, build, 1, nullptr));
    EXPECT_EQ(text.rfind("; Boss \"Crab\" exported by Pixaroon: 1 animation, by parts.\nANIM_CRAB_IDLE = 0\n", 0), 0u) << text;
    EXPECT_NE(text.find("\ncrab_p0_s0:\n  .byte <-8,<-8,$05,$01\n  .byte $80\n\ncrab_p0_s1:\n  .byte 0,<-8,$06,$02\n"),
              std::string::npos);
    // The child shows frames 1, 0, flipped: dx = px - (ex + ox) - 8.
    EXPECT_NE(text.find("\ncrab_p1_s0:\n  .byte 0,<-8,$05,$41\n"), std::string::npos);
    // The hidden and the background part get no sprite lists, but they still count in crab_parts
    // and keep a 0,0,0 row in the track table, so part numbers stay valid as indexes.
    EXPECT_EQ(text.find("crab_p2_s"), std::string::npos);
    EXPECT_EQ(text.find("crab_p3_s"), std::string::npos);
    EXPECT_NE(text.find("crab_parts = 4\ncrab_parents:\n  .byte $FF,0,$FF,$FF\n"), std::string::npos);
    EXPECT_NE(text.find("\ncrab_idle_p0_x:\n  .byte <-32,<-32\ncrab_idle_p0_y:\n  .byte 0,0\ncrab_idle_p0_spr:\n"
                        "  .word crab_p0_s0\n  .word crab_p0_s1\n"),
              std::string::npos);
    EXPECT_NE(text.find("\ncrab_idle_p1_x:\n  .byte 10,10\n"), std::string::npos);
    EXPECT_NE(text.find("crab_idle_tracks:\n  .word crab_idle_p0_x,crab_idle_p0_y,crab_idle_p0_spr\n"
                        "  .word crab_idle_p1_x,crab_idle_p1_y,crab_idle_p1_spr\n  .word 0,0,0\n  .word 0,0,0\n"),
              std::string::npos);
    EXPECT_NE(text.find("; Animations: track tables,"), std::string::npos);
    EXPECT_NE(text.find("crab_anims:\n  .word crab_idle_tracks\n"), std::string::npos);

    BossSetup empty;
    // With no parts, the parent table still holds one $FF, so its label has data behind it. The
    // two calls after this one check that the baked forms assemble for an empty boss too.
    const std::string none = keep(bossAnimsAsm(empty, {}, MetaBuild(), 1, nullptr));
    EXPECT_NE(none.find("boss_parts = 0\nboss_parents:\n  .byte $FF\n"), std::string::npos);
    keep(bossAnimsAsm(empty, {}, MetaBuild(), 0, nullptr));
    keep(bossAsm(empty, {}, MetaBuild(), nullptr));
}
