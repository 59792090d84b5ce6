// The generated game files of small described projects, byte for byte, against the files in
// tests/data/gamedata/ (PIXAROON_UPDATE_GOLDEN=1 rewrites them after a reviewed change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/nes/gamedata_fixtures.h"

namespace {

// Runs each fixture through the generator once and compares four results: the data, the include
// file, the CHR and the notes. checkAll makes them and hands them one by one to checkGolden, which
// in update mode first writes the file and then reads it back through the same comparison.
std::string goldenPath(const std::string& fixture, const std::string& file) {
    return std::string(PIXAROON_TEST_DATA) + "/gamedata/" + fixture + "/" + file;
}

void checkGolden(const std::string& fixture, const std::string& file, const std::string& bytes) {
    const std::string path = goldenPath(fixture, file);
    // Only the variable's presence counts, so even the value 0 rewrites the files.
    if (std::getenv("PIXAROON_UPDATE_GOLDEN")) {
        std::system(("mkdir -p '" + std::string(PIXAROON_TEST_DATA) + "/gamedata/" + fixture + "'").c_str());
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the read below.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comparing to a bool keeps a mismatch from printing whole files, binary CHR included.
    EXPECT_TRUE(bytes == want) << fixture << "/" << file << " differs from the golden file (" << bytes.size() << " bytes, golden "
                               << want.size() << ")";
}

void checkAll(const std::string& fixture, const fixtures::GameInput& in) {
    const nes::GameFiles f = in.make();
    // Stopping here keeps a failed generation from overwriting the golden files in update mode.
    ASSERT_EQ(f.error, "");
    checkGolden(fixture, "game_data.s", f.gameData);
    checkGolden(fixture, "game_data.inc", f.gameInc);
    checkGolden(fixture, "chr.bin", std::string(f.chr.begin(), f.chr.end()));
    std::string notes;
    for (const std::string& n : f.notes) notes += n + "\n";
    checkGolden(fixture, "notes.txt", notes);
}

TEST(GameDataGolden, NromLevelLayout) { checkAll("nrom_level", fixtures::nromLevel()); }
TEST(GameDataGolden, WorldLayout) { checkAll("world", fixtures::worldGame()); }
TEST(GameDataGolden, Mmc3Map) { checkAll("mmc3_map", fixtures::mmc3Map()); }
TEST(GameDataGolden, SmoothWithoutHud) { checkAll("smooth_hud0", fixtures::smoothGame(0)); }
TEST(GameDataGolden, SmoothWithHudSprites) { checkAll("smooth_hud1", fixtures::smoothGame(1)); }
TEST(GameDataGolden, SmoothWithStatusBar) { checkAll("smooth_hud2", fixtures::smoothGame(2)); }

}  // namespace
