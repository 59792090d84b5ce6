// The vertical blank's PPU work on the real console's terms: the NMI's nametable writes, the scroll
// of the picture's top and the MMC3's CHR bank switches must all land before the pre-render line
// (fceux forgives writes after it; a real PPU shows them as a corrupted picture). Each case is
// built once and played once in fceux with the busiest blank the editor and MODULES.txt allow:
// the largest HUD (8 meters of 10 cells, each shown by a module's hud_var byte that changes every
// frame, as MODULES.txt invites) while the camera crosses a column every few frames, with the
// sprites' DMA, on NROM (the HUD in both nametables) and on MMC3 (parallax, main and a 60-line
// wavy band, and a CHR animation switching both background banks every frame).
#include "tests/app/game_run_fixture.h"

using namespace gamerun;

namespace {

class GameVblankTest : public GameRunFixture {};

// The NMI comes at the start of line 241's vertical blank, which lasts 20 lines of 341 dots (3 dots
// a CPU cycle) until the pre-render line, where the PPU starts fetching and copies the scroll. The
// handler's first instruction comes 7 cycles after the NMI, plus up to 6 for the instruction it
// waits for: counted from that first instruction, every write must come before this.
constexpr long kVblankEnd = 20 * 341 / 3 - 7 - 6;

constexpr int kHudRows = 6, kMeters = 8, kCells = 10;
constexpr int kFull = kSolid, kHalf = 3, kEmpty = 0;

// A top HUD of kHudRows rows with kMeters meters of kCells cells, two to a row from row 1 on,
// named so that the engine shows hud_var + 0 .. 7 in them, and a solid tile on its last row for
// sprite 0's hit.
nes::Hud meterHud() {
    nes::Hud hud;
    hud.name = "Gauges";
    hud.rows = kHudRows;
    for (int m = 0; m < kMeters; ++m) {
        nes::HudElem meter = testhud::part(3, (m % 2) * 16 + 2, 1 + m / 2);
        meter.name = "Gauge " + std::to_string(m + 1);
        meter.w = kCells;
        meter.full = kFull;
        meter.half = kHalf;
        meter.empty = kEmpty;
        hud.parts.push_back(meter);
    }
    nes::HudElem mark = testhud::part(4, 30, kHudRows - 1);
    mark.tile = kSolid;
    hud.parts.push_back(mark);
    return hud;
}

// While Right is held, every hud_var byte changes every frame (each its own step, round 0 .. 20,
// a meter's whole range): every field is drawn again each frame.
const char* const kModule =
    "; every HUD meter changes each frame while Right is held\n.segment \"CODE\"\n"
    "count_frame:\n  lda buttons\n  and #$01\n  beq @done\n  ldx #7\n@meter:\n  txa\n  sec\n  adc hud_var, x\n"
    "  cmp #21\n  bcc :+\n  sbc #21\n: sta hud_var, x\n  dex\n  bpl @meter\n@done:\n  rts\n";

// The HUD's lines as the editor renders them with each meter at its value.
std::vector<uint32_t> hudPicture(const nes::DocState& d, const std::vector<int>& values) {
    nes::DocState live = d;
    nes::Hud& h = live.huds[0];
    for (int m = 0; m < kMeters; ++m) h.parts[static_cast<size_t>(m)].preview = values[static_cast<size_t>(m)];
    nes::Nametable nt;
    nes::hudRender(live, h, nt);
    std::vector<unsigned int> out;
    nes::renderScreen(d, nt, d.bgBank, out, -1, &nes::paletteSetAt(d, 0));
    return std::vector<uint32_t>(out.begin() + kFirstLine * 256, out.begin() + (kFirstLine + kShotHeight) * 256);
}

TEST_F(GameVblankTest, HudColumnsSpritesAndBanksFitTheVerticalBlank) {
    struct Case {
        const char* name;
        int mapper;
    };
    for (const Case& c : {Case{"vblank_nrom", 0}, Case{"vblank_mmc3", 4}}) {
        SCOPED_TRACE(c.name);
        fixtures::GameInput in = project(4, 1, false);
        nes::DocState& d = in.doc;
        d.huds = {meterHud()};
        d.gameObjects[0].actions[0].speed = 3.0f;  // the fastest walk: a column every 3 frames
        fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
        if (c.mapper == 4) {
            nes::DocState::ScrollSplit parallax{100, 0, 0, 2, 0.5f}, wavy{120, 0, 0, 3, 0.5f}, fixed{180, 0, 0, 0, 0.5f};
            d.scrollSplits = {parallax, wavy, fixed};
            // Both background banks switched every frame (to the same tiles, so the pictures
            // stay the level's).
            nes::ChrAnim anim;
            anim.name = "Flicker";
            anim.regionStart = 0;
            anim.regionSize = 256;
            anim.pages = {0, 0};
            anim.durations = {1, 1};
            d.chrAnims = {anim};
        }
        fixtures::syncLive(in);
        const std::string rom = build(c.name, in, "platformer", c.mapper, kModule);
        ASSERT_FALSE(rom.empty());
        // The NMI's return (its rti, just before irq), where $8000 must hold what it held when the
        // NMI came.
        const std::string image = readAll(fs::path(rom));
        const size_t prg = static_cast<uint8_t>(image[4]) * size_t{16384};
        const int rti = address(labels, "irq") - 1;
        ASSERT_EQ(static_cast<uint8_t>(image[16 + prg - 0x10000 + static_cast<size_t>(rti)]), 0x40) << "no rti before irq";

        // Per NMI: its last write to PPUCTRL, PPUMASK, PPUSCROLL, PPUADDR or PPUDATA before it
        // says the frame is ready (frame_ready 1: after the scroll, before the sound update), and
        // its PPUDATA writes. Any PPUDATA write elsewhere while the picture shows; each CHR bank
        // register's write ($8001 with R0-R5 selected) and whether the NMI's vertical-blank part
        // made it; each NMI that returned with another $8000 value than it found.
        const fs::path side = dir / c.name / "emulator" / "vblank.txt";
        const std::string nmiNext = std::to_string(address(labels, "nmi") + 1), ready = std::to_string(address(labels, "frame_ready"));
        LuaHooks hooks;
        hooks.setup =
            "local vb = io.open([[" + side.string() + "]], \"w\")\n"
            "local inNmi, mask, last, data, sel, selIn = false, 0, -1, 0, 0, 0\n"
            "memory.registerexecute(" + nmiNext + ", function() inNmi = true; last = -1; data = 0; selIn = sel end)\n"
            "memory.registerwrite(0x2000, 8, function(a, size, v)\n"
            "  local at = debugger.getcyclescount() - nmiAt\n"
            "  if a == 0x2001 then mask = v end\n"
            "  if inNmi and a ~= 0x2003 then last = at end\n"
            "  if a == 0x2007 then\n"
            "    if inNmi then data = data + 1\n"
            "    elseif math.floor(mask / 8) % 4 ~= 0 then vb:write(\"stray \", n, \" \", at, \"\\n\") end\n"
            "  end\n"
            "end)\n"
            "memory.registerwrite(" + ready + ", function(a, size, v)\n"
            "  if v == 1 and inNmi then inNmi = false; vb:write(\"nmi \", n, \" \", last, \" \", data, \"\\n\") end\n"
            "end)\n"
            "memory.registerwrite(0x8000, 2, function(a, size, v)\n"
            "  if a == 0x8000 then sel = v\n"
            "  elseif sel % 8 < 6 then vb:write(\"chr \", n, \" \", inNmi and 1 or 0, \" \", debugger.getcyclescount() - nmiAt, \"\\n\") end\n"
            "end)\n"
            "memory.registerexecute(" + std::to_string(rti) + ", function()\n"
            "  if sel ~= selIn then vb:write(\"sel \", n, \" \", selIn, \" \", sel, \"\\n\") end\n"
            "end)\n";
        hooks.cleanup = "memory.registerexecute(" + nmiNext + ", nil)\nmemory.registerwrite(0x2000, 8, nil)\n"
                        "memory.registerwrite(" + ready + ", nil)\nmemory.registerwrite(0x8000, 2, nil)\n"
                        "memory.registerexecute(" + std::to_string(rti) + ", nil)\nvb:close()\n";
        std::vector<std::string> watched = {"cam_x", "cam_x+1"};
        for (int m = 0; m < kMeters; ++m) watched.push_back("hud_var+" + std::to_string(m));
        // Walk right across the level with every meter changing, then stand: the meters keep their
        // last values, which the HUD then draws one field after another.
        const Played p = run(c.name, rom, {{30, ""}, {240, "right = true"}, {kMeters * (kHudLatency + 1) + 10, "", "", "", 0, "settled"}}, watched, hooks);
        ASSERT_TRUE(p.complete);
        const int start = p.stepEnd[0];

        std::ifstream log(side);
        ASSERT_TRUE(log.good());
        long latest = 0, data = 0;
        int nmis = 0, strays = 0, bankWrites = 0, selLost = 0;
        for (std::string kind; log >> kind;) {
            long frame = 0, a = 0, b = 0;
            if (kind == "nmi" && log >> frame >> a >> b && frame >= start) {
                ++nmis;
                data += b;
                latest = std::max(latest, a);
                EXPECT_LT(a, kVblankEnd) << "frame " << frame << ": the NMI's PPU writes end after the vertical blank";
            } else if (kind == "stray" && log >> frame >> a) {
                ++strays;
            } else if (kind == "chr" && log >> frame >> a >> b && frame >= start) {
                ++bankWrites;
                EXPECT_EQ(a, 1) << "frame " << frame << ": a CHR bank switched outside the NMI's vertical blank";
                EXPECT_LT(b, kVblankEnd) << "frame " << frame << ": a CHR bank switched after the vertical blank";
            } else if (kind == "sel" && log >> frame >> a >> b) {
                ++selLost;
            }
        }
        std::cout << c.name << ": the NMI's PPU writes end at most " << latest << " cycles after it (the blank ends at " << kVblankEnd
                  << "), " << data << " nametable writes in " << nmis << " NMIs\n";
        EXPECT_EQ(strays, 0) << "PPUDATA written while the picture shows";
        EXPECT_EQ(selLost, 0) << "an NMI returned with another register selected at $8000";
        EXPECT_GT(nmis, 250);
        // The meters' cells were written again and again: the HUD draws a changed field every
        // kHudLatency frames or so (the level's columns are the rest).
        EXPECT_GT(data, 240 / (kHudLatency + 1) * kCells);
        if (c.mapper == 4) EXPECT_GT(bankWrites, 2 * 200) << "the animation switched the banks every frame";

        // The camera crossed the level at the walk's speed.
        const Frame& end = p.frames[static_cast<size_t>(p.stepEnd[1] - 1)];
        EXPECT_GT(end.ram.at("cam_x") + 256 * end.ram.at("cam_x+1"), 500);

        // Standing, the meters' last values reach the HUD: its lines are the editor's render of
        // them.
        const Frame& shown = p.frames[static_cast<size_t>(p.shotFrame.at("settled"))];
        std::vector<int> values;
        for (int m = 0; m < kMeters; ++m) values.push_back(shown.ram.at("hud_var+" + std::to_string(m)));
        EXPECT_NE(values, std::vector<int>(kMeters, 0));
        EXPECT_EQ(differences(p.shots.at("settled"), hudPicture(ed->doc.state, values), shown.oam, kFirstLine, kHudRows * 8), 0);
    }
}

}  // namespace
