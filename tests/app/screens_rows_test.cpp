// The row maths of the Screens panel and the palette-set list: which map screen a thumbnail shows,
// the texts under an entry's name, the thumbnail size and where a dropped row lands.
#include <gtest/gtest.h>

#include "app/screens_state.h"
#include "nes/document.h"
#include "nes/screens.h"
#include "ui/icons.h"

namespace {

void fill(nes::Nametable& nt, uint8_t tile, uint8_t palette) {
    for (int i = 0; i < 960; ++i) {
        nt.tiles[i] = tile;
        nt.exPalette[i] = palette;
    }
    for (int i = 0; i < 240; ++i) nt.attributes[i] = palette;
}

}  // namespace

TEST(ScreensRows, UniformScreensReadThePaletteTheScreenShows) {
    nes::Nametable nt;
    EXPECT_TRUE(screensview::uniformScreen(nt));
    fill(nt, 7, 2);
    EXPECT_TRUE(screensview::uniformScreen(nt)) << "one tile in one palette, whatever they are";
    nt.tiles[959] = 8;
    EXPECT_FALSE(screensview::uniformScreen(nt));
    nt.tiles[959] = 7;
    nt.attributes[239] = 3;
    EXPECT_FALSE(screensview::uniformScreen(nt));
    // With its MMC5 flag the screen's palettes are the per-tile bytes, not the attribute areas.
    nt.mmc5 = 1;
    EXPECT_TRUE(screensview::uniformScreen(nt));
    nt.exPalette[500] = 1;
    EXPECT_FALSE(screensview::uniformScreen(nt));
}

TEST(ScreensRows, ThumbnailShowsTheFirstScreenWithSomethingOnIt) {
    nes::DocState s;
    EXPECT_EQ(screensview::shownScreen(s, 0), 0);
    EXPECT_EQ(screensview::factsLine(s, 0, 0), "1 screen \xC2\xB7 bank 0");
    // A 3 x 2 map whose screens 0-3 are each one tile in one palette: screen 4 at (1, 1) shows.
    nes::resizeMap(s, 3, 2);
    for (int i = 0; i < 4; ++i) fill(s.screens[(size_t)i], (uint8_t)(i + 1), (uint8_t)(i % 4));
    fill(s.nametable, 1, 0);
    s.screens[4].tiles[100] = 9;
    s.bgBank = 1;
    EXPECT_EQ(screensview::shownScreen(s, 0), 4);
    EXPECT_EQ(screensview::factsLine(s, 0, 4), "map 3\xC3\x97" "2 \xC2\xB7 bank 1 \xC2\xB7 shows 4 (1,1)");
    // The same for an entry that is not current, read from its stored copy.
    nes::addScreenItem(s, "Blank", false);
    EXPECT_EQ(screensview::shownScreen(s, 0), 4);
    EXPECT_EQ(screensview::shownScreen(s, 1), 0) << "nothing anywhere: the first screen";
    EXPECT_EQ(screensview::factsLine(s, 1, 0), "1 screen \xC2\xB7 bank 1");
    // A map one screen wide counts rows only.
    nes::resizeMap(s, 1, 3);
    EXPECT_EQ(screensview::factsLine(s, 1, 2), "map 1\xC3\x97" "3 \xC2\xB7 bank 1 \xC2\xB7 shows 2 (0,2)");
}

TEST(ScreensRows, RoleAndSetLine) {
    nes::DocState s;
    EXPECT_EQ(screensview::roleSetLine(s, 0), "") << "an empty list: a Level without a set";
    nes::ensureScreenItems(s);
    nes::addPaletteSet(s, "Cave", false, nullptr);
    EXPECT_EQ(screensview::roleSetLine(s, 0), "");
    s.screenItems[0].paletteSetIndex = 1;
    EXPECT_EQ(screensview::roleSetLine(s, 0), ICON_PALETTE "  Cave");
    s.screenItems[0].role = 2;
    EXPECT_EQ(screensview::roleSetLine(s, 0), ICON_PLAY "  Game Over screen   " ICON_PALETTE "  Cave");
    s.screenItems[0].paletteSetIndex = 5;  // a link a project file may carry past the sets
    EXPECT_EQ(screensview::roleSetLine(s, 0), ICON_PLAY "  Game Over screen");
}

TEST(ScreensRows, ThumbnailSizeFollowsTheListWidth) {
    struct Case {
        float width, thumbW, thumbH, row;
    } cases[] = {
        {100, 64, 60, 68},     // 42 wide would be too small
        {152.38f, 64, 60, 68},
        {200, 84, 78, 86},     // 0.42 w, 240/256 of it rounded down
        {381, 160, 150, 158},
        {900, 160, 150, 158},  // never larger
    };
    for (const Case& c : cases) {
        ImVec2 thumb;
        float row = 0;
        screensview::thumbLayout(c.width, thumb, row);
        EXPECT_NEAR(thumb.x, c.thumbW, 0.01f) << c.width;
        EXPECT_FLOAT_EQ(thumb.y, c.thumbH) << c.width;
        EXPECT_FLOAT_EQ(row, c.row) << c.width;
    }
}

TEST(ScreensRows, DropPlaceCountsAfterTheRowIsTakenOut) {
    struct Case {
        int from, row;
        bool lower;
        int to;
    } cases[] = {
        {0, 2, true, 2},   // onto the lower half of row 2 of five
        {0, 2, false, 1},
        {4, 0, false, 0},
        {4, 0, true, 1},
        {1, 1, true, 1},   // its own place: no move
        {1, 2, false, 1},
        {1, 0, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screensview::dropIndex(c.from, c.row, c.lower), c.to) << c.from << " " << c.row << " " << c.lower;
}
