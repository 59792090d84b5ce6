// The Tileset's mark layers drawn into a window's draw list without a renderer: which cells get
// which colour.
#include <gtest/gtest.h>

#include <set>

#include "editor/tileset_overlays.h"
#include "ui_test_context.h"

namespace {

// Colours of the vertices the body drew into a fresh window, and their bounding x range.
template <class F>
std::multiset<ImU32> drawnColours(UiTestContext& ui, F body, float* minX = nullptr, float* maxX = nullptr) {
    std::multiset<ImU32> out;
    ui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 500));
        ImGui::Begin("marks", nullptr, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoDecoration);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int first = dl->VtxBuffer.Size;
        body(dl);
        float lo = 1e9f, hi = -1e9f;
        for (int i = first; i < dl->VtxBuffer.Size; ++i) {
            out.insert(dl->VtxBuffer[i].col);
            lo = std::min(lo, dl->VtxBuffer[i].pos.x);
            hi = std::max(hi, dl->VtxBuffer[i].pos.x);
        }
        if (minX) *minX = lo;
        if (maxX) *maxX = hi;
        ImGui::End();
    });
    return out;
}

TEST(TilesetMarksDraw, UnusedArtIsCrossedAndUsedDuplicatesOutlinedBlue) {
    UiTestContext ui;
    const ImU32 accentE6 = (ui::kAccent & 0x00FFFFFFu) | 0xE6000000u, accentC8 = (ui::kAccent & 0x00FFFFFFu) | 0xC8000000u;
    nes::BankUsage u;
    u.blank.fill(true);
    // Nothing but blank tiles: no mark at all.
    EXPECT_TRUE(drawnColours(ui, [&](ImDrawList* dl) { tilesetmarks::cleanupTiles(dl, ImVec2(0, 0), 20, u); }).empty());
    u.blank[17] = false;  // unused art, column 1
    std::multiset<ImU32> c = drawnColours(ui, [&](ImDrawList* dl) { tilesetmarks::cleanupTiles(dl, ImVec2(0, 0), 20, u); });
    EXPECT_GT(c.count(accentE6), 0u);
    EXPECT_GT(c.count(accentC8), 0u);
    EXPECT_EQ(c.count(0xE6FFC85Au), 0u);
    // The same tile used and a repeat of tile 3: the blue outline instead.
    u.uses[17] = 2;
    u.dupOf[17] = 3;
    u.uses[3] = 1;
    u.blank[3] = false;
    float lo = 0, hi = 0;
    c = drawnColours(ui, [&](ImDrawList* dl) { tilesetmarks::cleanupTiles(dl, ImVec2(0, 0), 20, u); }, &lo, &hi);
    EXPECT_GT(c.count(0xE6FFC85Au), 0u);
    EXPECT_EQ(c.count(accentE6), 0u);
    EXPECT_GE(lo, 19.0f);  // only column 1's cell (anti-aliasing may bleed half a pixel)
    EXPECT_LE(hi, 41.0f);
}

TEST(TilesetMarksDraw, SimilarGroupsInTheirHuesAndPlanTilesByKind) {
    UiTestContext ui;
    std::vector<nes::SimilarGroup> groups(3);
    groups[0].tiles = {1, 2};
    groups[2].tiles = {9, 30};
    float r, g, b;
    ImGui::ColorConvertHSVtoRGB(0.26f, 0.65f, 1.0f, r, g, b);
    const ImU32 third = ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, 1.0f));
    const ImU32 thirdDim = ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, 0xBE / 255.0f));
    std::multiset<ImU32> c = drawnColours(ui, [&](ImDrawList* dl) { tilesetmarks::similarGroups(dl, ImVec2(0, 0), 20, groups, 2); });
    EXPECT_GT(c.count(third), 0u);
    c = drawnColours(ui, [&](ImDrawList* dl) { tilesetmarks::similarGroups(dl, ImVec2(0, 0), 20, groups, -1); });
    EXPECT_EQ(c.count(third), 0u);
    EXPECT_GT(c.count(thirdDim), 0u);

    nes::TextTilePlan plan;
    plan.cells.resize(3);
    plan.cells[0].tile = 4;
    plan.cells[1].tile = 5;
    plan.cells[1].isNew = true;
    plan.cells[2].tile = -1;  // no room: nothing on the Tileset
    c = drawnColours(ui, [&](ImDrawList* dl) { tilesetmarks::planTiles(dl, ImVec2(0, 0), 20, plan); });
    EXPECT_GT(c.count(ui::kTileReused), 0u);
    EXPECT_GT(c.count(ui::kTileNew), 0u);
    EXPECT_EQ(c.count(ui::kTileReused), c.count(ui::kTileNew));  // one outline each
}

}  // namespace
