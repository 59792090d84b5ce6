// The Tileset's line on the status bar for the hovered tile.
#include <gtest/gtest.h>

#include "app/editor.h"

TEST(TilesetInfo, NamesTheTileAndItsUseOnlyWhenUsed) {
    struct Case {
        int index, uses;
        const char* want;
    } cases[] = {
        {0x00, 0, "Tileset $00"},
        {0x4F, 3, "Tileset $4F  used 3x"},
        {0x1FF, 960, "Tileset $FF  used 960x"},
    };
    for (const Case& c : cases) EXPECT_EQ(Editor::tilesetHoverInfo(c.index, c.uses), c.want);
}
