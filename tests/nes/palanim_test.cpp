// Colour cycles, palette swaps and fades: the steps, the animated palettes of a frame, the ca65
// exports pinned byte for byte and assembled by the real ca65, and the true colours that saves and
// exports keep while a preview stands in the live palettes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nes/fileio.h"
#include "nes/palanim.h"
#include "nes/project.h"
#include "tests/cc65_tools.h"
#include "tests/temp_dir.h"

using namespace nes;

namespace {

// Sub-palette 1 holds the Water example's colours; the universal colour is $0F.
Palettes testPalettes() {
    // Eight sub-palettes of four bytes, so entry e of sub-palette s is byte s * 4 + e. The first
    // four are the background palettes and the last four the sprite palettes. Each group starts
    // with the same $0F.
    const uint8_t bytes[32] = {0x0F, 0x01, 0x11, 0x21, 0x0F, 0x11, 0x21, 0x31, 0x0F, 0x06, 0x16,
                               0x26, 0x0F, 0x09, 0x19, 0x29, 0x0F, 0x16, 0x27, 0x30, 0x0F, 0x12,
                               0x22, 0x32, 0x0F, 0x0A, 0x1A, 0x2A, 0x0F, 0x14, 0x24, 0x34};
    Palettes p;
    std::copy(bytes, bytes + 32, p.colors);
    return p;
}

// The arguments are positional, so a case that only wants reverse must still pass {} and slot 1
// first. With colors empty the cycle rotates the entries whose bits are set in mask. With colors
// given it plays that list into entry slot, and mask no longer matters.
ColorCycle cycle(const std::string& name, int palette, int mask, int frames, std::vector<uint8_t> colors = {},
                 int slot = 1, bool reverse = false, bool enabled = true) {
    ColorCycle c;
    c.name = name;
    c.palette = (uint8_t)palette;
    c.mask = (uint8_t)mask;
    c.frames = frames;
    c.colors = std::move(colors);
    c.listSlot = (uint8_t)slot;
    c.reverse = reverse;
    c.enabled = enabled;
    return c;
}

// Entries 1-3 of a sub-palette.
std::vector<int> entries(const Palettes& p, int sub) { return {p.get(sub, 1), p.get(sub, 2), p.get(sub, 3)}; }

// Two sets: "Day" is current (its stored copy stale, all $00), "Night" holds bytes $00-$1F.
DocState twoSets() {
    // Since set 0 is current, its real colours are those in s.palettes.
    DocState s;
    s.palettes = testPalettes();
    PaletteSet day, night;
    day.name = "Day";
    // Zeros differ from every byte of the live palettes, so code that reads the stored copy of the
    // current set fails the comparison instead of passing by luck.
    std::fill(day.palettes.colors, day.palettes.colors + 32, 0);
    night.name = "Night";
    // The bytes at 0, 4, 8 and so on differ here, unlike in a palette built through set(). A
    // comparison with Night therefore also shows that the set is taken byte for byte, with no
    // spreading of the universal colour.
    for (int i = 0; i < 32; ++i) night.palettes.colors[i] = (uint8_t)i;
    s.paletteSets = {day, night};
    s.curPaletteSet = 0;
    return s;
}


std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string readText(const std::string& path) {
    std::vector<unsigned char> bytes;
    readFile(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// --- Steps.

TEST(ColorCycles, StepsOfAPeriod) {
    struct Case {
        const char* what;
        ColorCycle c;
        int frame, length, step;
    };
    // The expected step is frame / frames, modulo the length. Frame 24 at 8 frames a step is 3,
    // which wraps to 0 of 3. In reverse, step k becomes length - k, so frame 8 gives 3 - 1 = 2.
    // The length is the number of mask bits, at least 1, or the size of the list. A negative frame
    // plays as the start: rounding -9 / 8 down would give -2, hence step 1, but 0 is wanted.
    const Case cases[] = {
        {"frame 7 of 8", cycle("", 1, 0x0E, 8), 7, 3, 0},
        {"frame 8 of 8", cycle("", 1, 0x0E, 8), 8, 3, 1},
        {"wraps after the period", cycle("", 1, 0x0E, 8), 24, 3, 0},
        {"reverse at 8", cycle("", 1, 0x0E, 8, {}, 1, true), 8, 3, 2},
        {"reverse at 16", cycle("", 1, 0x0E, 8, {}, 1, true), 16, 3, 1},
        {"reverse at 24", cycle("", 1, 0x0E, 8, {}, 1, true), 24, 3, 0},
        {"bit 0 counts a step", cycle("", 1, 0x0F, 1), 3, 4, 3},
        {"a single entry", cycle("", 1, 0x02, 1), 5, 1, 0},
        {"no entries", cycle("", 1, 0x00, 1), 5, 1, 0},
        {"frames below 1 count as 1", cycle("", 1, 0x0E, 0), 2, 3, 2},
        {"a negative frame", cycle("", 1, 0x0E, 8), -9, 3, 0},
        {"list mode", cycle("", 1, 0x0E, 2, {1, 2, 3, 4, 5}), 9, 5, 4},
        {"a list of one", cycle("", 1, 0x0E, 2, {7}), 9, 1, 0},
    };
    for (const Case& c : cases) {
        // The length is checked with the step because the step is taken modulo it; a wrong length
        // could still give the right step at one chosen frame.
        EXPECT_EQ(colorCycleLength(c.c), c.length) << c.what;
        EXPECT_EQ(colorCycleStep(c.c, c.frame), c.step) << c.what;
    }
}

TEST(ColorCycles, WaterRotatesThroughItsEntries) {
    DocState s;
    s.colorCycles = {cycle("Water", 1, 0x0E, 8)};
    const Palettes base = testPalettes();
    // Colours move towards the higher entries and the last one comes round to entry 1: after one
    // step $11,$21,$31 becomes $31,$11,$21. The fourth row equals the first because three steps
    // close the circle.
    const std::vector<std::vector<int>> expected = {
        {0x11, 0x21, 0x31}, {0x31, 0x11, 0x21}, {0x21, 0x31, 0x11}, {0x11, 0x21, 0x31}};
    for (int k = 0; k < 4; ++k) {
        // The frames are 3, 11, 19 and 27, each inside a step of 8, so the colours must hold
        // between the changes and not only on the frame where a step begins.
        const Palettes p = animatedPalettes(s, base, k * 8 + 3);
        EXPECT_EQ(entries(p, 1), expected[(size_t)k]) << "step " << k;
        // Mask 0x0E leaves bit 0 clear.
        EXPECT_EQ(p.get(1, 0), 0x0F);
        for (int sub : {0, 2, 7}) EXPECT_EQ(entries(p, sub), entries(base, sub)) << "sub " << sub;
    }
    // Mask 0x0A: entries 1 and 3 swap, entry 2 stays.
    s.colorCycles = {cycle("Pair", 1, 0x0A, 8)};
    EXPECT_EQ(entries(animatedPalettes(s, base, 8), 1), (std::vector<int>{0x31, 0x21, 0x11}));
    // Bit 0 set: four steps rotating entries 1-3 by 0, 1, 2 and 0.
    s.colorCycles = {cycle("Four", 1, 0x0F, 1)};
    // The fourth step repeats the first, so this cycle shows its unrotated colours for two steps
    // in a row: step 3, then step 0 of the next round.
    EXPECT_EQ(entries(animatedPalettes(s, base, 1), 1), (std::vector<int>{0x31, 0x11, 0x21}));
    EXPECT_EQ(entries(animatedPalettes(s, base, 3), 1), entries(base, 1));
}

TEST(ColorCycles, ListsDisabledCyclesAndOddValues) {
    const Palettes base = testPalettes();
    DocState s;
    // A list of one colour holds its entry; bits 6-7 of a colour are dropped.
    s.colorCycles = {cycle("One", 2, 0, 4, {0x42}, 3)};
    // Frame 100 is 25 steps on, but the length is 1, so the step stays 0. $42 & $3F is $02.
    EXPECT_EQ(animatedPalettes(s, base, 100).get(2, 3), 0x02);
    // List slot 0 drives nothing; above 3 plays as 3; a sub-palette above 7 plays as 7.
    s.colorCycles = {cycle("None", 2, 0, 4, {0x30, 0x20}, 0)};
    EXPECT_EQ(animatedPalettes(s, base, 4), base);
    s.colorCycles = {cycle("Odd", 12, 0, 4, {0x30, 0x20}, 9)};
    // Palette 12 is limited to 7 and slot 9 to 3. Frame 4 is step 1, the second colour of the
    // list.
    EXPECT_EQ(animatedPalettes(s, base, 4).get(7, 3), 0x20);
    // A disabled cycle plays not; a later cycle sees what an earlier one wrote.
    s.colorCycles = {cycle("Off", 1, 0x0E, 1, {}, 1, false, false)};
    EXPECT_EQ(animatedPalettes(s, base, 1), base);
    // Order matters here: Set writes $05 into entry 1, giving $05,$21,$31, then Spin swaps entries
    // 1 and 2. With Spin first the result would be $05,$11,$31.
    s.colorCycles = {cycle("Set", 1, 0, 1, {0x05}, 1), cycle("Spin", 1, 0x06, 1)};
    EXPECT_EQ(entries(animatedPalettes(s, base, 1), 1), (std::vector<int>{0x21, 0x05, 0x31}));
}

TEST(PaletteSwaps, ChooseTheStepOfTheFirstEnabledSwap) {
    DocState s = twoSets();
    const Palettes base = s.palettes;
    const Palettes& night = s.paletteSets[1].palettes;
    PalSwapAnim swap;
    // Each step is a set index and a duration in frames. One round is 36 frames: 0-5 show Night
    // and 6-35 show the current set.
    swap.steps = {{1, 6}, {0, 30}};
    s.palSwapAnims = {swap};
    // Looping: night for 6 frames, then the current set's live colours (never its stale copy).
    EXPECT_EQ(animatedPalettes(s, base, 0), night);
    EXPECT_EQ(animatedPalettes(s, base, 5), night);
    EXPECT_EQ(animatedPalettes(s, base, 6), base);
    EXPECT_EQ(animatedPalettes(s, base, 36), night);
    // A negative frame counts as frame 0. Wrapping -3 round the period would land on frame 33, in
    // the second step.
    EXPECT_EQ(animatedPalettes(s, base, -3), night);
    // Without loop the last step stays.
    s.palSwapAnims[0].loop = 0;
    // A looping swap would be back at Night on frame 36, so this tells holding the last step from
    // starting over.
    EXPECT_EQ(animatedPalettes(s, base, 36), base);
    s.palSwapAnims[0].steps = {{0, 2}, {1, 2}};
    // The round is 4 frames and 1000 is a multiple of it, so looping would show the first step,
    // the current set, instead of Night.
    EXPECT_EQ(animatedPalettes(s, base, 1000), night);
    // A step naming a set that no longer exists shows the unswapped colours.
    s.palSwapAnims[0].steps = {{5, 2}};
    EXPECT_EQ(animatedPalettes(s, base, 0), base);
    // Only the first enabled swap with steps plays.
    PalSwapAnim empty, second;
    // This swap is always Night, while the third one shows the current set at frame 6. That frame
    // thus tells which of the two is playing. The one without steps comes first and must be passed
    // over even though it is enabled.
    second.steps = {{1, 1}};
    s.palSwapAnims = {empty, second, swap};
    EXPECT_EQ(animatedPalettes(s, base, 6), night);
    s.palSwapAnims[1].enabled = 0;
    EXPECT_EQ(animatedPalettes(s, base, 6), base);  // the third one plays: its second step
    // Cycles run on top of the swapped set.
    s.palSwapAnims = {second};
    // The list holds copies, so the local second is still enabled although its copy was switched
    // off above. Night's sub-palette 1 has entries $05,$06,$07, and one step turns them into
    // $07,$05,$06.
    s.colorCycles = {cycle("Water", 1, 0x0E, 8)};
    EXPECT_EQ(entries(animatedPalettes(s, base, 8), 1), (std::vector<int>{0x07, 0x05, 0x06}));
}

TEST(ColorCycles, NewRecordsGetNamesNoRecordHas) {
    DocState s;
    s.colorCycles = {cycle("Cycle 1", 0, 0x0E, 8), cycle("Cycle 2", 0, 0x0E, 8)};
    // One record remains, named "Cycle 2", so a name made from the count alone would repeat it.
    // "Cycle 1" is free again but is not reused.
    s.colorCycles.erase(s.colorCycles.begin());
    const ColorCycle c = newColorCycle(s, 5);
    EXPECT_EQ(c.name, "Cycle 3");  // "Cycle 2" is taken
    EXPECT_EQ(c.palette, 5);
    EXPECT_EQ(c.mask, 0x0E);
    EXPECT_EQ(c.frames, 8);
    EXPECT_TRUE(c.enabled && !c.reverse && c.listSlot == 1 && c.colors.empty());
    EXPECT_EQ(newColorCycle(DocState(), 2).name, "Cycle 1");

    // Swaps: the next set for 6 frames, then the current one for 30; one set gives two of it.
    s = twoSets();
    s.palSwapAnims.resize(1);
    s.palSwapAnims[0].name = "Swap 2";
    PalSwapAnim a = newPalSwap(s);
    EXPECT_EQ(a.name, "Swap 3");
    EXPECT_TRUE(a.enabled && a.loop);
    ASSERT_EQ(a.steps.size(), 2u);
    EXPECT_TRUE(a.steps[0].paletteSet == 1 && a.steps[0].duration == 6);
    EXPECT_TRUE(a.steps[1].paletteSet == 0 && a.steps[1].duration == 30);
    // With a single set the next one wraps round to the current one, so both steps name set 0 and
    // neither points past the end of the list.
    s.paletteSets.resize(1);
    a = newPalSwap(s);
    EXPECT_TRUE(a.steps[0].paletteSet == 0 && a.steps[1].paletteSet == 0);
}

// --- The cycles and swaps export.

namespace {

// Every kind of record the export meets: rotations and lists, reversed, on sprite palettes, values
// only a file gives, names that are no labels, repeat or reserved, and swaps with and without steps.
DocState exportFixture() {
    DocState s = twoSets();
    // A character that cannot stand in a label becomes an underscore, byte by byte: the two-byte
    // \xC3\xA9 gives two of them. A name that starts with a digit or is an instruction gets the
    // prefix cycle_, and an empty one becomes cycle. The disabled record is exported like the
    // others.
    s.colorCycles = {
        cycle("Water", 1, 0x0E, 8),
        cycle("Lava\n*/", 6, 0, 4, {0x16, 0x27, 0x38}, 2, true),
        cycle("1up", 0, 0x0F, 0),
        cycle("Water", 9, 0x02, 8),
        cycle("lda", 2, 0x06, 2),
        cycle("", 3, 0x0C, 1, {}, 1, false, false),
        cycle("Water_sub", 4, 0x0E, 1),
        cycle("\xC3\xA9t\xC3\xA9", 0, 0x06, 1),
    };
    PalSwapAnim flash, water, none;
    flash.name = "Flash";
    // 300 frames do not fit the one-byte count and are written as 255.
    flash.steps = {{1, 6}, {0, 300}};
    water.name = "Water";
    water.loop = 0;
    // Set 5 does not exist, so the step is written with the live colours, and its duration of 0 is
    // raised to 1.
    water.steps = {{5, 0}};
    s.palSwapAnims = {flash, water, none};
    return s;
}

// Symbols must be unique across constants and labels, cycles and swaps. The first Water already
// defines Water_sub, so the cycle of that name gets the label Water_sub_2 while its constants keep
// the plain prefix. The Water swap finds Water and Water_2 taken and becomes Water_3. Lava plays
// its list in reverse, $16,$38,$27, into entry 2 alone. Flash's second step holds the live
// colours, not the zeros stored for Day.
const char* const kExportGolden =
    "; Color cycles and palette swaps exported by Pixaroon.\n"
    "\n"
    "; Water: BG palette 1, 3 steps of 8 frames\n"
    "Water_sub = 1\n"
    "Water_frames = 8\n"
    "Water_steps = 3\n"
    "Water:\n"
    "  .byte $0F,$11,$21,$31\n"
    "  .byte $0F,$31,$11,$21\n"
    "  .byte $0F,$21,$31,$11\n"
    "\n"
    "; Lava */: sprite palette 2, 3 steps of 4 frames\n"
    "Lava____sub = 6\n"
    "Lava____frames = 4\n"
    "Lava____steps = 3\n"
    "Lava___:\n"
    "  .byte $0F,$0A,$16,$2A\n"
    "  .byte $0F,$0A,$38,$2A\n"
    "  .byte $0F,$0A,$27,$2A\n"
    "\n"
    "; 1up: BG palette 0, 4 steps of 0 frames\n"
    "cycle_1up_sub = 0\n"
    "cycle_1up_frames = 0\n"
    "cycle_1up_steps = 4\n"
    "cycle_1up:\n"
    "  .byte $0F,$01,$11,$21\n"
    "  .byte $0F,$21,$01,$11\n"
    "  .byte $0F,$11,$21,$01\n"
    "  .byte $0F,$01,$11,$21\n"
    "\n"
    "; Water: sprite palette 1, 1 steps of 8 frames\n"
    "Water_2_sub = 9\n"
    "Water_2_frames = 8\n"
    "Water_2_steps = 1\n"
    "Water_2:\n"
    "  .byte $0F,$14,$24,$34\n"
    "\n"
    "; lda: BG palette 2, 2 steps of 2 frames\n"
    "cycle_lda_sub = 2\n"
    "cycle_lda_frames = 2\n"
    "cycle_lda_steps = 2\n"
    "cycle_lda:\n"
    "  .byte $0F,$06,$16,$26\n"
    "  .byte $0F,$16,$06,$26\n"
    "\n"
    "; : BG palette 3, 2 steps of 1 frames\n"
    "cycle_sub = 3\n"
    "cycle_frames = 1\n"
    "cycle_steps = 2\n"
    "cycle:\n"
    "  .byte $0F,$09,$19,$29\n"
    "  .byte $0F,$09,$29,$19\n"
    "\n"
    "; Water_sub: sprite palette 0, 3 steps of 1 frames\n"
    "Water_sub_sub = 4\n"
    "Water_sub_frames = 1\n"
    "Water_sub_steps = 3\n"
    "Water_sub_2:\n"
    "  .byte $0F,$16,$27,$30\n"
    "  .byte $0F,$30,$16,$27\n"
    "  .byte $0F,$27,$30,$16\n"
    "\n"
    "; \xC3\xA9t\xC3\xA9: BG palette 0, 2 steps of 1 frames\n"
    "__t___sub = 0\n"
    "__t___frames = 1\n"
    "__t___steps = 2\n"
    "__t__:\n"
    "  .byte $0F,$01,$11,$21\n"
    "  .byte $0F,$11,$01,$21\n"
    "\n"
    "; Flash: 2 steps, loops. Per step: .byte frames, then the 32-byte palette\n"
    "Flash_steps = 2\n"
    "Flash:\n"
    "  .byte 6\n"
    "  .byte $00,$01,$02,$03,$04,$05,$06,$07,$08,$09,$0A,$0B,$0C,$0D,$0E,$0F\n"
    "  .byte $10,$11,$12,$13,$14,$15,$16,$17,$18,$19,$1A,$1B,$1C,$1D,$1E,$1F\n"
    "  .byte 255\n"
    "  .byte $0F,$01,$11,$21,$0F,$11,$21,$31,$0F,$06,$16,$26,$0F,$09,$19,$29\n"
    "  .byte $0F,$16,$27,$30,$0F,$12,$22,$32,$0F,$0A,$1A,$2A,$0F,$14,$24,$34\n"
    "\n"
    "; Water: 1 steps. Per step: .byte frames, then the 32-byte palette\n"
    "Water_3_steps = 1\n"
    "Water_3:\n"
    "  .byte 1\n"
    "  .byte $0F,$01,$11,$21,$0F,$11,$21,$31,$0F,$06,$16,$26,$0F,$09,$19,$29\n"
    "  .byte $0F,$16,$27,$30,$0F,$12,$22,$32,$0F,$0A,$1A,$2A,$0F,$14,$24,$34\n"
    "\n"
    "; : 0 steps, loops. Per step: .byte frames, then the 32-byte palette\n"
    "swap_steps = 0\n"
    "swap:\n";

}  // namespace

TEST(ColorCyclesExport, GoldenText) {
    EXPECT_EQ(colorCyclesAsm(exportFixture()), kExportGolden);
    // An empty document still gives the header line, so the output is never an empty file.
    EXPECT_EQ(colorCyclesAsm(DocState()), "; Color cycles and palette swaps exported by Pixaroon.\n");
}

TEST(ColorCyclesExport, Ca65AssemblesItAndEveryLabelIsDefinedOnce) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    // The fixture, and names that would each define a symbol twice or read as an instruction.
    DocState more = exportFixture();
    // x and A are register names, and JMP shows that instructions are matched in either case. The
    // other names equal symbols the export makes itself, such as Flash_steps, which a swap written
    // later also needs.
    for (const char* name : {"x", "A", "JMP", "Water_2", "Flash_steps", "cycle", "swap"})
        more.colorCycles.push_back(cycle(name, 0, 0x0E, 1));
    // The fixture has a Flash already, so three swaps now want the same label and the same step
    // constant.
    for (const char* name : {"Flash", "Flash", "y"}) {
        PalSwapAnim a;
        a.name = name;
        a.steps = {{0, 1}};
        more.palSwapAnims.push_back(a);
    }
    const std::string src = dir / "cycles.s", obj = dir / "cycles.o";
    ASSERT_TRUE(writeFile(src, bytesOf(colorCyclesAsm(more))));
    const std::string cmd = "ca65 -o '" + obj + "' '" + src + "' 2>&1";
    // Assembling is enough here, without linking: ca65 fails when a symbol is defined twice or a
    // label reads as an instruction. The whole source is printed on failure, since its messages
    // only give positions in it.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << colorCyclesAsm(more);
}

// --- Fades.

TEST(Fades, OneColourMovesByBrightnessRows) {
    struct Case {
        int colour, n, expected;
    };
    // The high digit is the brightness row, 0 to 3, and the low digit the hue, which stays.
    // Falling below row 0 gives black $0F: $16 by -2. Rising above row 3 gives white $30: $2C by
    // 2. Black counts as one row below $00, so $0F climbs $00, $10, $20, $30. $0E, $1D and $2D
    // behave as that same black and become $0F even when n is 0.
    const Case cases[] = {
        {0x16, -1, 0x06}, {0x16, -2, 0x0F}, {0x30, 1, 0x30}, {0x2C, 1, 0x3C}, {0x2C, 2, 0x30},
        {0x0F, 1, 0x00},  {0x0F, 2, 0x10},  {0x0F, 4, 0x30}, {0x1D, 1, 0x00}, {0x0E, -1, 0x0F},
        {0x0E, -3, 0x0F}, {0x2D, 0, 0x0F},  {0x21, 0, 0x21}, {0x0C, -1, 0x0F}, {0x31, -3, 0x01},
        {0xD6, 0, 0x16},  // bits 6-7 are ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(fadeColor((uint8_t)c.colour, c.n), c.expected) << std::hex << c.colour << " by " << std::dec << c.n;
    Palettes p = testPalettes();
    // Written straight into the array because set() on entry 0 would change the universal colour
    // of all eight sub-palettes. It shows that a fade by 0 is not a plain copy: $2D comes out as
    // $0F.
    p.colors[28] = 0x2D;
    const Palettes now = fadePalettes(p, 0);
    EXPECT_EQ(now.colors[28], 0x0F);
    for (int i = 0; i < 32; ++i)
        if (i != 28) EXPECT_EQ(now.colors[i], p.colors[i]) << i;
}

namespace {

Palettes fadeFixture() {
    Palettes p = testPalettes();
    // A black other than $0F. It must come out as $0F in the darker steps and climb from $00 in
    // the brighter ones.
    p.colors[28] = 0x2D;
    // A top-row colour: it darkens to $2C, then $1C, but turns to $30 with the first brighter
    // step.
    p.colors[31] = 0x3C;
    return p;
}

// Both tables start one step away from the palette, which itself is in neither. Each step takes
// two lines, background then sprites. The fourth byte, $21, goes to $11 and $01 in the first table
// and to $31, $30 and $30 in the second. The leading underscore is what cc65 puts before C names,
// so C code can refer to the tables.
const char* const kFadesGolden =
    "; title_fades - palette fades exported by Pixaroon (32 bytes per step)\n"
    "; _title_fades_out: 1..2 steps darker; _title_fades_in: 1..3 steps brighter.\n"
    ".export _title_fades_out, _title_fades_in\n"
    "\n"
    ".segment \"RODATA\"\n"
    "\n"
    "_title_fades_out:\n"
    "\t.byte $0F,$0F,$01,$11,$0F,$01,$11,$21,$0F,$0F,$06,$16,$0F,$0F,$09,$19\n"
    "\t.byte $0F,$06,$17,$20,$0F,$02,$12,$22,$0F,$0F,$0A,$1A,$0F,$04,$14,$2C\n"
    "\t.byte $0F,$0F,$0F,$01,$0F,$0F,$01,$11,$0F,$0F,$0F,$06,$0F,$0F,$0F,$09\n"
    "\t.byte $0F,$0F,$07,$10,$0F,$0F,$02,$12,$0F,$0F,$0F,$0A,$0F,$0F,$04,$1C\n"
    "\n"
    "_title_fades_in:\n"
    "\t.byte $00,$11,$21,$31,$00,$21,$31,$30,$00,$16,$26,$36,$00,$19,$29,$39\n"
    "\t.byte $00,$26,$37,$30,$00,$22,$32,$30,$00,$1A,$2A,$3A,$00,$24,$34,$30\n"
    "\t.byte $10,$21,$31,$30,$10,$31,$30,$30,$10,$26,$36,$30,$10,$29,$39,$30\n"
    "\t.byte $10,$36,$30,$30,$10,$32,$30,$30,$10,$2A,$3A,$30,$10,$34,$30,$30\n"
    "\t.byte $20,$31,$30,$30,$20,$30,$30,$30,$20,$36,$30,$30,$20,$39,$30,$30\n"
    "\t.byte $20,$30,$30,$30,$20,$30,$30,$30,$20,$3A,$30,$30,$20,$30,$30,$30\n";

}  // namespace

TEST(FadesExport, GoldenTextAndItsName) {
    EXPECT_EQ(fadesAsm(fadeFixture(), 2, 3, "title_fades"), kFadesGolden);
    // The name comes from the file name alone: a dotted folder is no extension, a control byte
    // no part of a label.
    EXPECT_EQ(fadesExportName("/home/me/game.v2/Title Fades.s"), "title_fades");
    // The only dot is in the folder name, so nothing may be cut off at it. The tab becomes an
    // underscore.
    EXPECT_EQ(fadesExportName("/home/me/game.v2/title\tfades"), "title_fades");
    // A backslash separates folders too, and a name that starts with a digit gets s_ in front, as
    // a label cannot begin with one.
    EXPECT_EQ(fadesExportName("C:\\art\\2 fades.asm"), "s_2_fades");
}

TEST(FadesExport, Ca65AssemblesAndTheTablesLinkToTheFadedBytes) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    // Only RODATA is placed and the area is not filled up, so the binary holds just the table
    // bytes and can be compared whole.
    ASSERT_TRUE(writeFile(dir / "flat.cfg", bytesOf("MEMORY { ROM: start = $8000, size = $8000, file = %O; }\n"
                                                   "SEGMENTS { RODATA: load = ROM, type = ro; }\n")));
    // Runs with 1 and then 4 steps out, reusing the same file names; the second round overwrites
    // the first.
    for (int out = 1; out <= 4; out += 3) {
        const Palettes p = fadeFixture();
        const std::string src = dir / "fades.s", obj = dir / "fades.o", bin = dir / "fades.bin";
        ASSERT_TRUE(writeFile(src, bytesOf(fadesAsm(p, out, 2, fadesExportName(src)))));
        const std::string cmd = "ca65 -o '" + obj + "' '" + src + "' 2>&1 && ld65 -C '" + (dir / "flat.cfg") +
                                "' -o '" + bin + "' '" + obj + "' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::vector<unsigned char> expected;
        // The order is that of the file: the darker steps from -1 downwards, then the brighter
        // ones. Steps beyond out are skipped, so one step out gives 3 palettes or 96 bytes, and
        // four give 6 or 192.
        for (int n : {-1, -2, -3, -4, 1, 2}) {
            if (n < 0 && -n > out) continue;
            const Palettes f = fadePalettes(p, n);
            expected.insert(expected.end(), f.colors, f.colors + 32);
        }
        std::vector<unsigned char> image;
        ASSERT_TRUE(readFile(bin, image));
        EXPECT_EQ(image, expected) << out << " steps out";
    }
}

// --- True colours while a preview stands in the live palettes.

TEST(PalettePreview, SavesAndExportsHoldTheTrueColours) {
    Document doc;
    doc.state = twoSets();
    doc.state.colorCycles = {cycle("Water", 1, 0x0E, 8)};
    // A copy, taken before the next line overwrites the live palettes with the preview.
    Palettes truth = doc.state.palettes;
    doc.state.palettes = animatedPalettes(doc.state, truth, 8);
    // The document only points at the backup, so truth has to outlive every use of the preview
    // below.
    doc.previewBackup = &truth;
    // Frame 8 is step 1, which rotates sub-palette 1. If the preview equalled the true colours,
    // the checks below would pass whichever of the two was saved.
    ASSERT_NE(doc.state.palettes, truth);
    // Comparing addresses shows that the result refers to the backup itself and is no copy.
    EXPECT_EQ(&realPalette(doc), &truth);
    EXPECT_EQ(realState(doc).palettes, truth);

    TempDir dir;
    std::string message;
    ASSERT_TRUE(savePal(doc, dir / "game.pal", message)) << message;
    std::vector<unsigned char> pal;
    ASSERT_TRUE(readFile(dir / "game.pal", pal));
    // The file is the 32 palette bytes and nothing else, so a header or a trailing byte would fail
    // here.
    EXPECT_EQ(pal, std::vector<unsigned char>(truth.colors, truth.colors + 32));

    ASSERT_TRUE(saveProject(doc, dir / "game.pxp", message)) << message;
    Document reopened;
    ASSERT_TRUE(loadProject(reopened, dir / "game.pxp", message)) << message;
    // Loaded into a fresh document, so the colours can only come from the file.
    EXPECT_EQ(reopened.state.palettes, truth);
    // The save left the preview as it was.
    EXPECT_EQ(doc.previewBackup, &truth);
    // Recomputed from the state after saving, this also fails if the save changed the cycles the
    // preview is built from.
    EXPECT_EQ(doc.state.palettes, animatedPalettes(doc.state, truth, 8));

    // Without a preview the live palettes are the true ones.
    doc.previewBackup = nullptr;
    EXPECT_EQ(&realPalette(doc), &doc.state.palettes);
    EXPECT_NE(readText(dir / "game.pal"), "");
}
