// The map export as the Map panel runs it: the save dialog's title, filter and proposed name, the
// extension added to a bare name, the bytes of every screen with the live one as it is now, the
// status line, and the error a write failure shows; and the screen switch ending tile typing.
#include "nes/screens.h"
#include "nes/fileio.h"
#include "tests/app/shell_test_fixture.h"

namespace {

struct MapExportTest : ShellTest {
    // A 3 x 2 map whose screen i has tile i + 1 in its first cell; screen 4 is current.
    void SetUp() override {
        ShellTest::SetUp();
        nes::DocState& s = ed->doc.state;
        s.mapWidth = 3;
        s.mapHeight = 2;
        nes::ensureMap(s);
        for (int i = 0; i < 6; ++i) s.screens[(size_t)i].tiles[0] = (uint8_t)(i + 1);
        s.nametable = s.screens[0];
        ed->setScreen(4);
    }
};

TEST_F(MapExportTest, RawScreensCarryTheLiveScreenAsItIsNow) {
    ed->doc.state.nametable.tiles[1] = 0x77;  // an edit not yet switched away from
    answers.push_back({path("world")});
    ed->actionExportMap(0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export Map");
    EXPECT_EQ(asked[0].defaultName, "map.bin");
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_STREQ(asked[0].filters[0].name, "Binary");
    EXPECT_EQ(ed->statusText, "Exported world.bin.");
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("world.bin"), bytes));
    ASSERT_EQ(bytes.size(), 6144u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bytes[(size_t)i * 1024], i + 1) << i;
    EXPECT_EQ(bytes[4 * 1024 + 1], 0x77);
}

TEST_F(MapExportTest, SourceAndPictureKindsAndAFailedWrite) {
    struct Case {
        int kind;
        const char* chosen;
        const char* proposed;
        const char* filter;
        const char* written;
    };
    const Case cases[] = {
        {1, "Level 1", "map.s", "ca65 assembly", "Level 1.s"},
        {2, "whole.PNG", "map.png", "PNG image", "whole.PNG"},  // an extension of any case is kept
    };
    for (const Case& c : cases) {
        asked.clear();
        answers.push_back({path(c.chosen)});
        ed->actionExportMap(c.kind);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].defaultName, c.proposed);
        EXPECT_STREQ(asked[0].filters[0].name, c.filter);
        EXPECT_TRUE(exists(c.written)) << c.written;
        EXPECT_EQ(ed->statusText, std::string("Exported ") + c.written + ".");
    }
    EXPECT_NE(readText("Level 1.s").find("_level_1_screens:"), std::string::npos);

    // A folder that does not exist: the error names the file, nothing else changes.
    const std::string status = ed->statusText;
    const std::string missing = path("no/such/folder/map.png");
    answers.push_back({missing});
    ed->actionExportMap(2);
    EXPECT_EQ(ed->errorText.rfind("Could not write " + missing, 0), 0u) << ed->errorText;
    EXPECT_EQ(ed->statusText, status);
    // A cancelled dialog writes nothing and says nothing.
    answers.push_back({});
    ed->actionExportMap(0);
    EXPECT_FALSE(exists("map.bin"));
    EXPECT_EQ(ed->statusText, status);
}

TEST_F(MapExportTest, ScreenSwitchEndsTileTypingAndSaysWhere) {
    ed->ntTextActive = true;
    const int revision = ed->doc.revision;
    const size_t steps = ed->doc.undoStack.size();
    ed->setScreen(2);
    EXPECT_FALSE(ed->ntTextActive);
    EXPECT_EQ(ed->doc.state.curScreen, 2);
    EXPECT_EQ(ed->statusText, "Editing screen 2 (2, 0).");
    EXPECT_GT(ed->doc.revision, revision);
    EXPECT_EQ(ed->doc.undoStack.size(), steps) << "a switch is no edit";
    // The current screen, and indices outside the map, change nothing.
    ed->ntTextActive = true;
    for (int index : {2, -1, 6}) ed->setScreen(index);
    EXPECT_TRUE(ed->ntTextActive);
    EXPECT_EQ(ed->doc.state.curScreen, 2);
}

}  // namespace
