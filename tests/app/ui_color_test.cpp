/*
 * Exercises colour text, the screen eyedropper and the grouping of near-equal shades, without
 * reading a real screen. The text tests call plain functions on float arrays. The eyedropper works
 * through one state shared by the whole program: a start names a widget id, per-frame input arms
 * it and then picks or cancels, and the widget with that id takes the result when it is next
 * drawn. Because that state and the screen hooks outlive a single call, the order of starts,
 * frames and resets matters in those tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/app/ui_test_context.h"
#include "ui/coloredit.h"
#include "ui/similar_colors.h"

namespace {

struct Col {
    float c[4];
};

TEST(ColorText, HexWriting) {
    float c[4] = {1, 0.5f, 0, 1};
    EXPECT_EQ(ui::colorHex(c, false), "#FF8000");
    EXPECT_EQ(ui::colorHex(c, true), "#FF8000FF");
    // Channels are clamped before they are written: -1 gives 00, 2 gives FF, and 0.2 * 255 = 51
    // gives 33.
    float out[4] = {-1, 2, 0.2f, 0};
    EXPECT_EQ(ui::colorHex(out, true), "#00FF3300");
    EXPECT_TRUE(ui::isHex('a') && ui::isHex('F') && ui::isHex('9'));
    EXPECT_FALSE(ui::isHex('g') || ui::isHex('#'));
}

TEST(ColorText, ParsesHexAndNumberLists) {
    const float k = 1.0f / 255;
    // The scale is chosen for the whole list, not per number. A decimal point with no value above
    // 1 means 0..1, so "1, 0.5, 0" is full red, while the integers "1, 1, 1" are bytes of 1/255.
    // In "rgba(255, 0, 0, 0.5)" the 255 forces bytes, so alpha becomes 0.5/255. Eight hex digits
    // need the #; six do not. Rows that fail leave r to a at zero, unread.
    struct Case { const char* text; bool ok; float r, g, b, a; } cases[] = {
        {"#FF8000", true, 1, 128 * k, 0, 0.25f},
        {"#ff800080", true, 1, 128 * k, 0, 128 * k},
        {"  0xFF8000 \t\n", true, 1, 128 * k, 0, 0.25f},
        {"ff8000", true, 1, 128 * k, 0, 0.25f},
        {"0xff8000", true, 1, 128 * k, 0, 0.25f},
        {"#12345678", true, 0x12 * k, 0x34 * k, 0x56 * k, 0x78 * k},
        {"123456", true, 0x12 * k, 0x34 * k, 0x56 * k, 0.25f},
        {"12345678", false},
        {"#FF80", false},
        {"#GG8000", false},
        {"#1, 2, 3", false},
        {"72, 41, 18", true, 72 * k, 41 * k, 18 * k, 0.25f},
        {"rgb(72, 41, 18)", true, 72 * k, 41 * k, 18 * k, 0.25f},
        {"[72 41 18]", true, 72 * k, 41 * k, 18 * k, 0.25f},
        {"rgba(72, 41, 18, 255)", true, 72 * k, 41 * k, 18 * k, 1},
        {"1.0, 0.5, 0", true, 1, 0.5f, 0, 0.25f},
        {"1, 0.5, 0", true, 1, 0.5f, 0, 0.25f},
        {"1, 1, 1", true, k, k, k, 0.25f},
        {"0.5f, 0.25f, 1f", true, 0.5f, 0.25f, 1, 0.25f},
        {"rgba(255, 0, 0, 0.5)", true, 1, 0, 0, 0.5f * k},
        {".5, .5, .5", true, 0.5f, 0.5f, 0.5f, 0.25f},
        {"256, 0, 0", false},
        {"1, 2", false},
        {"1, 2, 3, 4, 5", false},
        {"-1, 0, 0", false},
        {"RGB(1, 2, 3)", false},
        {"1\n2\n3", false},
        {"", false},
        {"   ", false},
    };
    for (const Case& c : cases) {
        // The odd starting values show what the parser touched: text without alpha must keep 0.25,
        // and rejected text must leave the colour as it was.
        float col[4] = {0.9f, 0.9f, 0.9f, 0.25f};
        EXPECT_EQ(ui::parseColor(c.text, col), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(col[0], 0.9f) << c.text;
            EXPECT_EQ(col[3], 0.25f) << c.text;
            continue;
        }
        EXPECT_NEAR(col[0], c.r, 1e-6) << c.text;
        EXPECT_NEAR(col[1], c.g, 1e-6) << c.text;
        EXPECT_NEAR(col[2], c.b, 1e-6) << c.text;
        EXPECT_NEAR(col[3], c.a, 1e-6) << c.text;
    }
    float col[4] = {};
    EXPECT_FALSE(ui::parseColor(nullptr, col));
    std::string longText(97, '1');
    longText[1] = ',';
    EXPECT_FALSE(ui::parseColor(longText.c_str(), col));
    // 101 characters in all, but 7 once the spaces at both ends are gone.
    std::string list = "  " + std::string(90, ' ') + "1, 2, 3  ";  // trimmed first, then measured
    EXPECT_TRUE(ui::parseColor(list.c_str(), col));
}

TEST(Eyedropper, ArmsBeforePickingAndCancels) {
    // The flags passed to eyedropperInput are, in order: left button, right button, Space, Enter,
    // Escape.
    ui::eyedropperStart(42);
    // The click that started it is still down: only after everything is up does it arm.
    ui::eyedropperInput(true, false, false, false, false);
    EXPECT_TRUE(ui::eyedropperActive());
    EXPECT_FALSE(ui::eyedropper().armed);
    ui::eyedropperInput(false, false, false, false, false);
    EXPECT_TRUE(ui::eyedropper().armed);
    ui::eyedropperInput(false, false, true, false, false);  // Space picks
    EXPECT_FALSE(ui::eyedropperActive());
    // The pick outlives the active state, so that the widget can still collect it later.
    EXPECT_TRUE(ui::eyedropper().picked);

    // Escape held at the start only arms; the next frame with it still down ends the pick.
    ui::eyedropperStart(7);
    ui::eyedropperInput(false, false, false, false, true);
    EXPECT_TRUE(ui::eyedropperActive());
    EXPECT_TRUE(ui::eyedropper().armed);
    ui::eyedropperInput(false, false, false, false, true);
    EXPECT_FALSE(ui::eyedropperActive());
    // The first pick above was never collected, so this also shows that its flag does not leak
    // into a cancelled run.
    EXPECT_FALSE(ui::eyedropper().picked);

    // Enter held from the keyboard start: no pick until it was released once.
    ui::eyedropperStart(8);
    ui::eyedropperInput(false, false, false, true, false);
    // Two frames with Enter down: had the first one armed the eyedropper, the second would have
    // picked.
    ui::eyedropperInput(false, false, false, true, false);
    EXPECT_TRUE(ui::eyedropperActive());
    ui::eyedropperInput(false, false, false, false, false);
    ui::eyedropperInput(false, true, false, false, false);  // right button cancels
    EXPECT_FALSE(ui::eyedropperActive());
    EXPECT_FALSE(ui::eyedropper().picked);
}

// A fake screen: a colour under the cursor and scripted buttons.
struct FakeScreen {
    // Static because the hooks are plain function pointers and can't carry an object. The value
    // lasts between tests, so set it before each frame that depends on it.
    static inline bool left = false;
    static bool cursor(int& x, int& y, float& wx, float& wy) {
        x = 100;
        y = 200;
        wx = 10;
        wy = 20;
        return true;
    }
    // 121 pixels are an 11 x 11 block around the cursor, so its corner must be (100 - 5, 200 - 5)
    // = (95, 195). Any other corner yields black and fails the colour checks. Red is the low byte:
    // 0x4091FF is red 255, green 145, blue 64.
    static bool grab(int x, int y, uint32_t* out) {
        for (int i = 0; i < 121; ++i) out[i] = 0xFF000000 | (uint32_t)(x == 95 && y == 195 ? 0x4091FF : 0);
        return true;
    }
    static bool input(bool& l, bool& r, bool& s, bool& e, bool& esc) {
        l = left;
        r = s = e = esc = false;
        return true;
    }
};

TEST(Eyedropper, DeliversToTheWidgetThatStartedIt) {
    UiTestContext ui;
    static const ui::ScreenAccess access = {FakeScreen::cursor, FakeScreen::grab, FakeScreen::input};
    ui::setScreenAccess(&access);
    float a[4] = {0, 0, 0, 0.5f}, b[4] = {0, 0, 0, 0.5f};
    ImGuiID idA = 0, idB = 0;
    ui.frame([&] {
        ImGui::Begin("w");
        ImGui::PushID("A");
        // Must hash to the same id that colorEdit4 builds for its own eyedropper, hence the same
        // window and the same pushed label as in the later frame.
        idA = ImGui::GetID("##eyedrop");
        ImGui::PopID();
        ImGui::PushID("B");
        idB = ImGui::GetID("##eyedrop");
        ImGui::PopID();
        ImGui::End();
    });
    ui::eyedropperStart(idA);
    ui::eyedropperStart(idB);  // a second start replaces the first
    FakeScreen::left = false;
    // A frame with all buttons up arms the eyedropper; without it the press below would count as
    // the click that started it.
    ui.frame([] { ui::eyedropperFrame(); });
    FakeScreen::left = true;
    bool changedA = false, changedB = false;
    ui.frame([&] {
        ImGui::Begin("w");
        // Runs before the widgets, so the pick made in this frame is there for B to take in the
        // same frame.
        ui::eyedropperFrame();
        changedA = ui::colorEdit4("A", a, 0);
        changedB = ui::colorEdit4("B", b, 0);
        ImGui::End();
    });
    EXPECT_FALSE(changedA);
    EXPECT_TRUE(changedB);
    EXPECT_FLOAT_EQ(b[0], 1.0f);
    EXPECT_NEAR(b[1], 145 / 255.0f, 1e-6);
    EXPECT_NEAR(b[2], 64 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(b[3], 0.5f);  // alpha stays
    // Taking the colour uses up the pick, so it is delivered once.
    EXPECT_FALSE(ui::eyedropper().picked);
    // The hooks are global; leaving them set would keep later tests on the fake screen.
    ui::setScreenAccess(nullptr);
}

TEST(SimilarColors, GroupingRules) {
    // Tolerance 8: #080808 joins #000000; #101010 is 16 from the group's key and starts its own.
    std::vector<uint32_t> keys = {0x000000, 0x080808, 0x101010, 0x000000, 0x080808, 0x101010, 0x000000, 0xFF9140};
    auto g = ui::groupSimilar(keys, 8);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].key, 0x000000u);
    // The key's own entries come first, then those that joined. #101010 is within 8 of #080808,
    // but distance is measured from the key, so groups don't grow by chaining.
    EXPECT_EQ(g[0].members, (std::vector<int>{0, 3, 6, 1, 4}));
    EXPECT_EQ(g[1].key, 0x101010u);
    EXPECT_EQ(g[2].members, (std::vector<int>{7}));

    // Equal sizes within tolerance: the smaller key becomes the group's shade.
    g = ui::groupSimilar({0x202020, 0x1C1C1C, 0x202020, 0x1C1C1C}, 8);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].key, 0x1C1C1Cu);

    // Tolerance 0: the groups are the buckets.
    g = ui::groupSimilar({1, 2, 1, 3}, 0);
    EXPECT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].members.size(), 2u);

    float orange[3] = {1.0f, 145 / 255.0f, 64 / 255.0f};
    // Here red is the high byte, the reverse of the pixels the fake screen hands out for the same
    // orange.
    EXPECT_EQ(ui::shadeKey(orange), 0xFF9140u);
    EXPECT_EQ(ui::channelByte(-0.1f), 0);
    EXPECT_EQ(ui::channelByte(1.5f), 255);
    // 0.5 * 255 = 127.5 rounds up.
    EXPECT_EQ(ui::channelByte(0.5f), 128);
}

TEST(SimilarColors, EntriesCoverProgramAndStyleColours) {
    UiTestContext ui;
    auto e = ui::similarEntries();
    // Program colours fill indices 0 to 12, and the ImGui style colours follow in enum order, so
    // index 13 is ImGuiCol_Text.
    ASSERT_EQ(e.size(), 13u + ImGuiCol_COUNT);
    EXPECT_EQ(e[0].name, "Accent");
    EXPECT_EQ(e[0].customIndex, 0);
    EXPECT_EQ(e[0].color, nullptr);
    EXPECT_EQ(e[13].name, "Text");
    // Style entries point into the live style, so they hold only while this ImGui context exists;
    // program colours carry an index and a null pointer instead.
    EXPECT_EQ(e[13].color, &ImGui::GetStyle().Colors[ImGuiCol_Text]);
}

}  // namespace
