// The Map panel and the map neighbours of the Nametable's map mode in a real window, driven with
// the mouse: screens switched from the map picture, palette-set links from its menu, the size
// fields, copy, paste and clear of a screen; neighbours entered with the scroll following, screens
// added from a placeholder's menu, the placeholders a full-width map refuses, and a screenshot of
// the map view.
#include <cfloat>
#include <cstring>

#include "gui_fixture.h"
#include "nes/screens.h"
#include "nes/render.h"
#include "ui/icons.h"

namespace {

// Tile 0 of screen i: each screen of the test maps shows its own tiles.
uint8_t marker(int i) { return (uint8_t)(i * 40 % 256); }

class MapPanel : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
    }
    nes::DocState& st() { return editor->doc.state; }

    // A w x h map (more than one screen) whose screen i starts at tile marker(i), with palettes
    // in bands shifted by i; screen `cur` is live.
    void makeMap(int w, int h, int cur) {
        nes::DocState& s = st();
        s.mapWidth = w;
        s.mapHeight = h;
        s.screens.assign((size_t)w * h, nes::Nametable());
        for (int i = 0; i < w * h; ++i) {
            nes::Nametable& nt = s.screens[(size_t)i];
            for (int c = 0; c < 960; ++c) nt.tiles[c] = (uint8_t)((c + i * 40) % 256);
            for (int a = 0; a < 240; ++a) nt.attributes[a] = (uint8_t)((a / 16 + i) % 4);
        }
        s.curScreen = cur;
        s.nametable = s.screens[(size_t)cur];
        ++editor->doc.revision;
        frames(2);
    }
    void front(const char* tab) {
        editor->dock.selectTab(tab);
        frames(3);
    }
    // Map mode on the Nametable at zoom z, centred on the live screen.
    void mapMode(int z, bool seamless = false) {
        front("Nametable");
        editor->ntWin.ntZoom = z;
        editor->ntWin.ntMapMode = true;
        editor->mapSeamless = seamless;
        editor->ntWin.mapRecentre = true;
        frames(4);
    }
    // The scrolled region of the Nametable window.
    static ImGuiWindow* ntScroll() {
        ImGuiWindow* nt = window("Nametable");
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->ParentWindow == nt && std::strstr(w->Name, "##ntscroll")) return w;
        return nullptr;
    }
    // Centre of the part of a neighbour cell the scrolled region shows.
    ImVec2 visibleCentre(int slot) {
        const ImVec4 r = item("Nametable/nb" + std::to_string(slot));
        ImGuiWindow* w = ntScroll();
        EXPECT_NE(w, nullptr);
        if (!w) return ImVec2(-1, -1);
        const ImRect c = w->InnerClipRect;
        const float x0 = std::max(r.x, c.Min.x), y0 = std::max(r.y, c.Min.y);
        const float x1 = std::min(r.z, c.Max.x), y1 = std::min(r.w, c.Max.y);
        EXPECT_TRUE(x0 + 4 < x1 && y0 + 4 < y1) << "neighbour " << slot << " is out of view";
        return ImVec2((x0 + x1) / 2, (y0 + y1) / 2);
    }
    // An item logged inside the open popup, by its name.
    ImVec2 popupItem(const std::string& name) {
        EXPECT_GT(GImGui->OpenPopupStack.Size, 0);
        if (GImGui->OpenPopupStack.Size == 0) return ImVec2(-1, -1);
        const ImGuiWindow* p = GImGui->OpenPopupStack.back().Window;
        return centre(std::string(p ? p->Name : "") + "/" + name);
    }
    std::string popupText() {
        if (GImGui->OpenPopupStack.Size == 0 || !GImGui->OpenPopupStack.back().Window) return std::string();
        return drawnText(GImGui->OpenPopupStack.back().Window->Name);
    }
    void clickAt(ImVec2 p) { click(p.x, p.y); }
    // Centre of cell (c, r) of the Map panel's picture of a w x h map.
    ImVec2 mapCell(int c, int r, int w, int h) {
        const ImVec4 v = item("Map/mapview");
        return ImVec2(v.x + (c + 0.5f) * (v.z - v.x) / w, v.y + (r + 0.5f) * (v.w - v.y) / h);
    }
};

}  // namespace

TEST_F(MapPanel, ClicksSwitchScreensAndTheMenuLinksOneScreensPaletteSet) {
    makeMap(2, 2, 0);
    front("Map");
    ASSERT_TRUE(shown("Map"));
    clickAt(mapCell(1, 1, 2, 2));
    EXPECT_EQ(st().curScreen, 3);
    EXPECT_EQ(st().nametable.tiles[0], marker(3));
    EXPECT_EQ(st().screens[0].tiles[0], marker(0)) << "the old live screen went back into its slot";
    EXPECT_EQ(editor->statusText, "Editing screen 3 (1, 1).");
    EXPECT_NE(drawnText("Map").find(withoutSpaces("Screen 3 of 4.")), std::string::npos);

    // A double click also brings the Nametable to the front.
    const ImVec2 p = mapCell(0, 1, 2, 2);
    mouseTo(p.x, p.y);
    for (int i = 0; i < 2; ++i) {
        mouseButton(true);
        mouseButton(false);
    }
    frames(2);
    EXPECT_EQ(st().curScreen, 2);
    EXPECT_TRUE(shown("Nametable"));
    EXPECT_FALSE(shown("Map"));

    // Two palette sets, the first current. A right click on screen 1 (not the live one) and a
    // set: only that screen's link changes, and the live colours stay.
    nes::ensurePaletteSets(st());
    nes::addPaletteSet(st(), "Night", false, nullptr);
    nes::switchPaletteSet(st(), 0);
    front("Map");
    const size_t steps = editor->doc.undoStack.size();
    rightClick(mapCell(1, 0, 2, 2));
    EXPECT_NE(popupText().find("Screen1:paletteset"), std::string::npos) << popupText();
    clickAt(popupItem("set1"));
    frames(2);
    EXPECT_EQ(st().screens[1].paletteSetIndex, 1);
    for (int i : {0, 3}) EXPECT_EQ(st().screens[(size_t)i].paletteSetIndex, -1) << i;
    EXPECT_EQ(st().nametable.paletteSetIndex, -1);
    EXPECT_EQ(st().curPaletteSet, 0);
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back().substr(editor->doc.undoLabels.back().size() - 9), "Nametable");
    EXPECT_NE(drawnText("Map").find("Night"), std::string::npos) << "the screen's label names its set";

    // On the live screen the set applies at once; "Default" removes the link and keeps the colours.
    rightClick(mapCell(0, 1, 2, 2));
    clickAt(popupItem("set1"));
    EXPECT_EQ(st().nametable.paletteSetIndex, 1);
    EXPECT_EQ(st().curPaletteSet, 1);
    rightClick(mapCell(0, 1, 2, 2));
    EXPECT_NE(popupText().find(withoutSpaces("Default (whatever set is selected)")), std::string::npos);
    clickAt(popupItem("Default"));
    EXPECT_EQ(st().nametable.paletteSetIndex, -1);
    EXPECT_EQ(st().curPaletteSet, 1);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 3);
}

TEST_F(MapPanel, SizeFieldsAndTheScreenButtons) {
    front("Map");
    ASSERT_TRUE(shown("Map"));
    // "Resize" does nothing while the fields match the map.
    const size_t steps = editor->doc.undoStack.size();
    clickAt(centre("Map/Resize"));
    EXPECT_EQ(editor->doc.undoStack.size(), steps);

    // 20 typed into the width shows 16.
    const ImVec4 f = item("Map/mapsize");
    click(f.x + (f.z - f.x) * 0.2f, (f.y + f.w) / 2);
    ImGui::GetIO().AddInputCharactersUTF8("20");
    frames(1);
    key(ImGuiKey_Enter);
    frames(2);
    EXPECT_EQ(editor->mapWin.mapSizeEdit[0], 16);
    EXPECT_EQ(editor->mapWin.mapSizeEdit[1], 1);
    EXPECT_NE(drawnText("Map").find("Screens161"), std::string::npos) << drawnText("Map");
    clickAt(centre("Map/Resize"));
    frames(2);
    EXPECT_EQ(st().mapWidth, 16);
    EXPECT_EQ(st().mapHeight, 1);
    EXPECT_EQ(editor->statusText, "Map is now 16\xC3\x97" "1 screens (undo with Ctrl+Z).");
    // Undo takes the map back and the fields follow it.
    editor->undo();
    frames(2);
    EXPECT_EQ(st().mapWidth, 1);
    EXPECT_EQ(editor->mapWin.mapSizeEdit[0], 1);

    // Copy, clear (tiles, palette-set and sound links go), paste (all of them come back).
    nes::Nametable& nt = st().nametable;
    nt.tiles[7] = 0x42;
    nt.paletteSetIndex = 0;
    nt.soundIndex = 3;
    clickAt(centre("Map/Copy this screen"));
    EXPECT_EQ(editor->statusText, "Screen copied.");
    clickAt(centre("Map/Clear this screen (tile $00, palette 0)"));
    EXPECT_EQ(st().nametable.tiles[7], 0);
    EXPECT_EQ(st().nametable.paletteSetIndex, -1);
    EXPECT_EQ(st().nametable.soundIndex, -1);
    clickAt(centre("Map/Paste over this screen"));
    EXPECT_EQ(st().nametable.tiles[7], 0x42);
    EXPECT_EQ(st().nametable.paletteSetIndex, 0);
    EXPECT_EQ(st().nametable.soundIndex, 3);
    // The step says what it did; with no placed objects on the screen nothing more was replaced.
    const std::string& label = editor->doc.undoLabels.back();
    EXPECT_EQ(label.substr(label.size() - 17), "Paste over screen") << label;
}

// The hint under the map wraps in a tab narrower than it, and the picture leaves room for all of
// its lines: at 1x1, where the screen fills the height, the second line used to fall off the tab.
TEST_F(MapPanel, TheHintUnderAOneScreenMapShowsWhole) {
    front("Map");
    ImGuiWindow* w = window("Map");
    ASSERT_TRUE(shown("Map"));
    ImVec4 r = item("Map/hint");
    if (r.w - r.y < 1.5f * ImGui::GetTextLineHeight()) {  // a tab wide enough for one line: narrow it
        ASSERT_TRUE(dock::dropWindow(editor->dock.tree, "Timeline", leafOf("Map"), dock::Zone::Right));
        frames(3);
        r = item("Map/hint");
    }
    ASSERT_GE(r.w - r.y, 1.5f * ImGui::GetTextLineHeight()) << "the hint takes two lines or more";
    EXPECT_LE(r.w, w->InnerClipRect.Max.y);
    EXPECT_NE(drawnText("Map").find("right-clickforitspaletteset."), std::string::npos) << drawnText("Map");
    EXPECT_TRUE(saveWindowShot("Map", "map_hint_one_screen.png"));
}

TEST_F(MapPanel, NeighbourPopupAddsABlankScreenToTheLeft) {
    st().nametable.tiles[0] = 0x55;
    ++editor->doc.revision;
    mapMode(2);
    // Eight placeholders around the one screen: nothing is drawn from the map for them.
    for (int slot : {0, 1, 2, 3, 5, 6, 7, 8}) item("Nametable/nb" + std::to_string(slot));
    clickAt(visibleCentre(3));
    frames(2);  // a popup's first frame only measures it
    EXPECT_NE(popupText().find(withoutSpaces("New screen to the left")), std::string::npos) << popupText();
    clickAt(popupItem("Blank screen"));
    frames(2);
    EXPECT_EQ(st().mapWidth, 2);
    EXPECT_EQ(st().mapHeight, 1);
    EXPECT_EQ(st().curScreen, 0);
    EXPECT_EQ(st().nametable.tiles[0], 0) << "the new screen is blank";
    ASSERT_EQ(st().screens.size(), 2u);
    EXPECT_EQ(st().screens[1].tiles[0], 0x55) << "the old screen moved right";
    EXPECT_EQ(editor->statusText, "Added screen 0. The map is now 2 \xC3\x97 1 screens.");
    EXPECT_EQ(editor->doc.undoLabels.back(), "Add map screen \xC2\xB7 Nametable");
    EXPECT_EQ(editor->mapWin.mapSizeEdit[0], 2);
    // The old screen is now the right neighbour, entered with a click.
    clickAt(visibleCentre(5));
    EXPECT_EQ(st().curScreen, 1);
    EXPECT_EQ(st().nametable.tiles[0], 0x55);
}

TEST_F(MapPanel, ClickedNeighbourStaysUnderTheMouse) {
    makeMap(3, 3, 4);
    mapMode(1);
    // A zoom at which a screen is over half the view wide, so the view can follow either way.
    ImGuiWindow* w = ntScroll();
    ASSERT_NE(w, nullptr);
    const float view = w->InnerClipRect.GetWidth();
    int z = 1;
    for (int f : ntview::kZooms)
        if (256.0f * f >= 0.6f * view) {
            z = f;
            break;
        }
    mapMode(z);
    // Scroll so the border between the live screen and its right neighbour is mid-view.
    const float W = 256.0f * z, m = ntview::mapMargin((float)z, false);
    ImGui::SetScrollX(ntScroll(), 2 * W + 1.5f * m - view / 2);
    frames(2);
    const ImVec2 o = editor->ntWin.screenOrigin;
    const ImVec2 p(ntScroll()->InnerClipRect.Min.x + view * 0.75f, visibleCentre(5).y);
    const float px = (p.x - (o.x + W + m)) / z;
    ASSERT_GT(px, 0.0f);
    clickAt(p);
    frames(2);
    EXPECT_EQ(st().curScreen, 5);
    EXPECT_EQ(st().nametable.tiles[0], marker(5));
    EXPECT_EQ(editor->statusText, "Editing screen 5 (2, 1).");
    EXPECT_NEAR((p.x - editor->ntWin.screenOrigin.x) / z, px, 0.01f) << "the clicked pixel is still under the mouse";
    EXPECT_NEAR(editor->ntWin.screenOrigin.y, o.y, 0.01f);
}

TEST_F(MapPanel, FullWidthMapRefusesSidewaysPlaceholders) {
    makeMap(16, 1, 0);
    mapMode(1);
    // Left and up-left would make a 17th column; above only grows the height.
    for (int slot : {3, 0}) {
        mouseTo(visibleCentre(slot).x, visibleCentre(slot).y);
        EXPECT_EQ(tooltipText(), withoutSpaces("The map is at its largest (16 \xC3\x97 16 screens)")) << slot;
        mouseButton(true);
        mouseButton(false);
        frames(1);
        EXPECT_EQ(GImGui->OpenPopupStack.Size, 0) << slot;
    }
    mouseTo(visibleCentre(1).x, visibleCentre(1).y);
    EXPECT_EQ(tooltipText(), withoutSpaces("Add a screen here (the map grows)"));
    clickAt(visibleCentre(1));
    frames(2);
    EXPECT_NE(popupText().find(withoutSpaces("New screen above")), std::string::npos) << popupText();
    clickAt(popupItem("Copy of this screen"));
    EXPECT_EQ(st().mapWidth, 16);
    EXPECT_EQ(st().mapHeight, 2);
    EXPECT_EQ(st().curScreen, 0);
    EXPECT_EQ(st().nametable.tiles[1], 1) << "a copy of the screen below it";
    EXPECT_EQ(editor->statusText, "Added screen 0. The map is now 16 \xC3\x97 2 screens.");
}

TEST_F(MapPanel, NeighboursScreenshot) {
    editor->openPaths({writeStripesChr()});
    makeMap(3, 3, 4);
    // Screen 1 (above the live one) links a second set of other colours.
    nes::ensurePaletteSets(st());
    nes::Palettes other;
    for (int i = 0; i < 32; ++i) other.colors[i] = (uint8_t)((i * 7 + 0x11) % 0x3D);
    nes::addPaletteSet(st(), "Dusk", false, &other);
    nes::switchPaletteSet(st(), 0);
    st().screens[1].paletteSetIndex = 1;
    ++editor->doc.revision;
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);

    // Seamless, the neighbours are the renderer's pictures with their own sets, undimmed.
    mapMode(1, true);
    int w = 0, h = 0;
    std::vector<uint32_t> shot = grab(w, h);
    const ImVec2 o = editor->ntWin.screenOrigin;
    struct Probe {
        int screen, dx, dy, x, y;
    };
    for (const Probe& pr : {Probe{1, 0, -1, 100, 200}, Probe{5, 1, 0, 30, 100}, Probe{3, -1, 0, 200, 40}}) {
        std::vector<unsigned int> screen;
        const nes::Palettes& pal = nes::paletteSetAt(st(), nes::resolvedPalSet(st(), st().curScreenItem, pr.screen));
        nes::renderScreen(st(), nes::screenAt(st(), pr.screen), st().bgBank, screen, -1, &pal);
        const int gx = (int)(o.x + pr.dx * 256 + pr.x), gy = (int)(o.y + pr.dy * 240 + pr.y);
        ASSERT_TRUE(gx >= 0 && gy >= 0 && gx < w && gy < h);
        EXPECT_EQ(shot[(size_t)gy * w + gx] | 0xFF000000u, screen[(size_t)pr.y * 256 + pr.x] | 0xFF000000u)
            << "screen " << pr.screen;
    }

    // Kept for review: the map view with gaps, dimmed labelled neighbours, the live screen framed.
    mapMode(1, false);
    EXPECT_TRUE(saveWindowShot("Nametable", "nametable_neighbours.png"));
}
