#include <gtest/gtest.h>

#include <cmath>

#include "nes/tileplan.h"
#include "nes/tileset_marks.h"

namespace {

TEST(TilesetMarks, UsageAlphaIsLogarithmicFromThirtyToOneHundredFifty) {
    struct Case {
        int uses, most, alpha;
    } cases[] = {
        {1, 255, 45},    // floor(ln 2 / ln 256 * 120 + 30)
        {255, 255, 150}, // the most used tile
        {1, 1, 150},     // a bank whose busiest tile is used once
        {2, 15, 77},     // ln 3 / ln 16 * 120 = 47.5
        {1, 0, 150},     // the largest count is never taken below 1
    };
    for (const Case& c : cases) EXPECT_EQ(nes::usageAlpha(c.uses, c.most), c.alpha) << c.uses << " of " << c.most;
}

TEST(TilesetMarks, ShadeOfUsedBlankAndUnusedArtTiles) {
    EXPECT_EQ(nes::usageShade(1, 255, false), 0x2D28AAFFu);  // amber at alpha 45
    EXPECT_EQ(nes::usageShade(255, 255, true), 0x9628AAFFu);  // a used blank tile is shaded by use too
    EXPECT_EQ(nes::usageShade(0, 255, true), 0x78000000u);    // darkened, not reddened
    EXPECT_EQ(nes::usageShade(0, 255, false), 0x6E2832DCu);   // art nothing uses
}

TEST(TilesetMarks, UseCountsShowFromCellsOfTwentyTwoPixels) {
    EXPECT_FALSE(nes::useCountFits(21.0f));
    EXPECT_FALSE(nes::useCountFits(21.9f));
    EXPECT_TRUE(nes::useCountFits(22.0f));
    EXPECT_TRUE(nes::useCountFits(64.0f));
}

TEST(TilesetMarks, SimilarGroupHuesStepAndWrap) {
    EXPECT_FLOAT_EQ(nes::similarGroupHue(0), 0.0f);
    EXPECT_NEAR(nes::similarGroupHue(2), 0.26f, 1e-6);
    EXPECT_NEAR(nes::similarGroupHue(8), 0.04f, 1e-6);  // 1.04 wraps
    for (int g = 0; g < 300; ++g) {
        EXPECT_GE(nes::similarGroupHue(g), 0.0f);
        EXPECT_LT(nes::similarGroupHue(g), 1.0f);
    }
}

TEST(TilesetMarks, MaxUsesAndCleanupMarks) {
    nes::BankUsage u;
    EXPECT_EQ(nes::maxUses(u), 1);  // nothing used
    u.blank.fill(false);
    u.uses[1] = 7;                           // used first copy: no mark
    u.uses[2] = 3, u.dupOf[2] = 1;           // used duplicate
    u.dupOf[3] = 1;                          // unused duplicate: shows as unused
    u.blank[4] = true;                       // unused blank: no mark
    u.blank[5] = true, u.uses[5] = 2, u.dupOf[5] = 4;  // used blank duplicate: no mark
    EXPECT_EQ(nes::maxUses(u), 7);
    EXPECT_EQ(nes::cleanupMark(u, 0), nes::CleanupMark::Unused);
    EXPECT_EQ(nes::cleanupMark(u, 1), nes::CleanupMark::None);
    EXPECT_EQ(nes::cleanupMark(u, 2), nes::CleanupMark::Duplicate);
    EXPECT_EQ(nes::cleanupMark(u, 3), nes::CleanupMark::Unused);
    EXPECT_EQ(nes::cleanupMark(u, 4), nes::CleanupMark::None);
    EXPECT_EQ(nes::cleanupMark(u, 5), nes::CleanupMark::None);
    EXPECT_EQ(nes::cleanupMark(u, -1), nes::CleanupMark::None);
    EXPECT_EQ(nes::cleanupMark(u, 256), nes::CleanupMark::None);
}

}  // namespace
