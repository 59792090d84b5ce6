// The engine's zero page and RAM as its header states them, against what ld65 lays out: a table
// of games of every layout and cartridge, each built once by the game build with the real ca65 and
// ld65; the engine's bytes are read from the build's map and labels (the shipped modules' own
// bytes, which follow the engine's, apart), the figures from the header's text in the shipped
// engine.s.
#include <regex>
#include <set>

#include "tests/app/game_run_fixture.h"

namespace fs = std::filesystem;
using namespace gamerun;

namespace {

class GameMemoryTest : public GameRunFixture {};

// engine.s's header as one line of text (the comment marks and line breaks gone).
std::string engineHeader() {
    std::istringstream in(readAll(fs::path(PIXAROON_TEST_DATA) / ".." / ".." / "templates" / "engine" / "engine.s"));
    std::string text, line;
    while (std::getline(in, line) && line.rfind(";", 0) == 0) text += " " + line.substr(1);
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The numbers of the header's sentence matching `pattern` (its groups), empty when it has none.
std::vector<int> figures(const std::string& header, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(header, m, std::regex(pattern))) {
        ADD_FAILURE() << "the header has no figures like \"" << pattern << "\"";
        return {};
    }
    std::vector<int> out;
    for (size_t i = 1; i < m.size(); ++i) out.push_back(std::stoi(m[i]));
    return out;
}

// A number the build's game_data.inc sets ("NAME = n"), `otherwise` when it sets none.
int incValue(const std::string& inc, const std::string& name, int otherwise = 0) {
    std::smatch m;
    if (std::regex_search(inc, m, std::regex("(^|\\n)" + name + " = \\$?([0-9A-Fa-f]+)")))
        return std::stoi(m[2], nullptr, m[0].str().find('$') != std::string::npos ? 16 : 10);
    return otherwise;
}

// A segment's start and size in ld65's map ({-1, 0} when it has none).
std::pair<int, int> segment(const std::string& map, const std::string& name) {
    std::smatch m;
    if (std::regex_search(map, m, std::regex("\\n" + name + "\\s+([0-9A-F]{6})\\s+[0-9A-F]{6}\\s+([0-9A-F]{6})")))
        return {std::stoi(m[1], nullptr, 16), std::stoi(m[2], nullptr, 16)};
    return {-1, 0};
}

// The engine's bytes in a segment of the map: from its start up to the first label a module of the
// game folder declares there (the engine's declarations come first), or the whole segment.
int engineBytes(const std::string& map, const std::map<std::string, int>& labels, const std::set<std::string>& moduleLabels,
                const std::string& name) {
    const auto [start, size] = segment(map, name);
    if (start < 0) return 0;
    int end = start + size;
    for (const std::string& l : moduleLabels) {
        const auto it = labels.find(l);
        if (it != labels.end() && it->second >= start && it->second < end) end = it->second;
    }
    return end - start;
}

// The labels the game folder's modules declare.
std::set<std::string> moduleLabels(const fs::path& game) {
    std::set<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(game / "modules", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".s") continue;
        std::istringstream in(readAll(it->path()));
        static const std::regex label("^\\s*([A-Za-z_][A-Za-z0-9_]*):");
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, label)) out.insert(m[1]);
    }
    return out;
}

TEST_F(GameMemoryTest, HeaderFiguresAreTheLinkedOnes) {
    const std::string header = engineHeader();
    const std::vector<int> zp = figures(header,
                                        "Zero page \\((\\d+) bytes; MMC3 (\\d+) more, the world layout (\\d+) more, smooth up / down "
                                        "(\\d+) more, the NROM HUD split (\\d+) more\\)");
    const std::vector<int> ram = figures(header, "RAM \\(\\$0300 on\\): (\\d+) bytes \\(8x16 sprites (\\d+)\\)");
    const std::vector<int> level = figures(header, "the level layout's scrolling (\\d+) \\+ (\\d+) per screen \\+ (\\d+) - the HUDs' rows more");
    const std::vector<int> bands = figures(header, "with split bands [^;]*?(\\d+) \\+ (\\d+) per band more");
    const std::vector<int> sprites = figures(header, "with HUD sprites (\\d+) \\+ (\\d+) per sprite more");
    const std::vector<int> smooth = figures(header, "smooth up / down (\\d+) more, and its screens' tiles \\(scr_lo, scr_hi\\) "
                                                    "(\\d+) per screen of every Map row where the level layout's are \\2 per "
                                                    "screen of the level");
    const std::vector<int> mmc3 = figures(header, "MMC3 (\\d+) more; modules/sfx");
    const std::vector<int> modules = figures(header, "modules/sfx (\\d+) more; modules/pause (\\d+) more");
    ASSERT_EQ(zp.size(), 5u);
    ASSERT_EQ(ram.size(), 2u);
    ASSERT_EQ(level.size(), 3u);
    ASSERT_EQ(bands.size(), 2u);
    ASSERT_EQ(sprites.size(), 2u);
    ASSERT_EQ(smooth.size(), 2u);
    ASSERT_EQ(mmc3.size(), 1u);
    ASSERT_EQ(modules.size(), 2u);

    struct Case {
        const char* name;
        int mapper;
        bool topdown;
        int smoothHud;  // -1: each row a level
        bool tall;      // 8x16 sprites
    };
    const Case cases[] = {{"mem_nrom_split", 0, false, -1, false}, {"mem_mmc3_level", 4, false, -1, true},
                          {"mem_world", 0, true, -1, false},       {"mem_smooth_sprites", 0, false, 1, false},
                          {"mem_smooth_bar", 4, false, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::GameInput in = project(3, 2, c.topdown);
        fixtures::place(fixtures::mapScreen(in, 0), 0, 40, kFloorRow * 8);
        for (int s = 0; s < 6; ++s) fixtures::place(fixtures::mapScreen(in, s), 1, 150, kFloorRow * 8);
        if (c.tall) in.doc.spriteHw.tall = 1;
        if (c.smoothHud >= 0) {
            in.doc.templateOptions["platformer"]["SCROLL_VERTICAL"] = 2;
            in.doc.templateOptions["platformer"]["SMOOTH_HUD"] = c.smoothHud;
        }
        fixtures::syncLive(in);
        const std::string rom = build(c.name, in, c.topdown ? "topdown" : "platformer", c.mapper);
        ASSERT_FALSE(rom.empty());
        const fs::path game = fs::u8path(ed->gameFolder());
        const std::string inc = readAll(game / "game_data.inc"), map = readAll(game / "game.map");
        ASSERT_FALSE(map.empty());
        const std::set<std::string> mine = moduleLabels(game);
        const int measuredZp = engineBytes(map, labels, mine, "ZEROPAGE");
        const int measuredRam = engineBytes(map, labels, mine, "BSS") + engineBytes(map, labels, mine, "WRAM");
        // The shipped modules' (sfx, pause) follow the engine's in the console's RAM.
        const int measuredModules = segment(map, "BSS").second - engineBytes(map, labels, mine, "BSS");

        // What the header says of this game, from the build's own settings of it.
        const bool world = c.topdown, smoothV = c.smoothHud >= 0, nrom = c.mapper == 0;
        const int hudRows = incValue(inc, "HUD_ROWS"), bottomRows = incValue(inc, "HUD_BOTTOM_ROWS");
        const bool split = nrom && hudRows > 0 && incValue(inc, "HUD_SPLIT") && !world;
        int wantZp = zp[0] + (nrom ? 0 : zp[1]) + (world ? zp[2] : 0) + (smoothV ? zp[3] : 0) + (split ? zp[4] : 0);
        const int entries = incValue(inc, "SPAWN_ENTRIES", 256);
        int wantRam = (c.tall ? ram[1] : ram[0]) + std::max(1, (entries + 7) / 8);
        const int screens = incValue(inc, "LEVEL_SCREENS"), rows = incValue(inc, "LEVEL_COUNT");
        if (!world) wantRam += level[0] + (smoothV ? 0 : level[1] * screens) + level[2] - hudRows - bottomRows;
        if (!nrom && !world && (incValue(inc, "SPLIT_COUNT") > 0 || hudRows > 0))
            wantRam += bands[0] + bands[1] * (incValue(inc, "SPLIT_COUNT") + 1 + (hudRows > 0));
        if (smoothV && c.smoothHud == 1) wantRam += sprites[0] + sprites[1] * incValue(inc, "HUD_SPR_COUNT");
        if (smoothV) wantRam += smooth[0] + smooth[1] * screens * rows;
        if (!nrom) wantRam += mmc3[0];
        EXPECT_EQ(measuredZp, wantZp) << "zero page";
        EXPECT_EQ(measuredRam, wantRam) << "RAM";
        EXPECT_EQ(measuredModules, modules[0] + modules[1]) << "the modules' RAM";
        std::cout << c.name << ": " << measuredZp << " bytes of zero page, " << measuredRam << " of RAM\n";
    }
}

}  // namespace
