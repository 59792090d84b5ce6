// The shell in a real window: default dock layout, dragging tabs (and keeping them there across a
// restart), the shell popups, and paths from the command line.
#include <sys/resource.h>

#include <csignal>

#include "gui_fixture.h"
#include "nes/gameobj.h"
#include "tests/waits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

using dock::Zone;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST_F(GuiFixture, DefaultLayoutPlacesEveryPanelInItsNode) {
    frames(8);  // the default tabs come to the front over six frames
    screenshot("default_layout");
    const dock::Tree& t = editor->dock.tree;
    ASSERT_FALSE(t.empty());
    const int centre = leafOf("Nametable");
    EXPECT_EQ(t.nodes[centre].tabs, (std::vector<std::string>{"Screens", "Nametable", "Sprite", "Map"}));
    EXPECT_EQ(t.nodes[centre].selected, "Nametable");
    const int right = leafOf("Tileset");
    EXPECT_EQ(t.nodes[right].tabs, (std::vector<std::string>{"Tileset", "SpriteMgr", "Metatiles", "Props", "History"}));
    EXPECT_EQ(t.nodes[right].selected, "Tileset");

    // Each front tab's window covers its node below the tab strip, but for the strip the floating
    // Drawing Toolbar takes where it lies over one (it is in the right half of the centre node at
    // first); tabs behind are hidden.
    const float strip = dock::tabStripHeight();
    ASSERT_TRUE(shown("DrawTools"));
    const ImGuiWindow* bar = window("DrawTools");
    for (const char* id : {"Toolbar", "Nametable", "Tileset", "Timeline", "TileEditor", "Layers", "Palettes"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(shown(id));
        const dock::Rect r = editor->dock.nodeRect(leafOf(id));
        const bool under = bar->Pos.x < r.x1 && bar->Pos.x + bar->Size.x > r.x0 && bar->Pos.y < r.y1 &&
                           bar->Pos.y + bar->Size.y > r.y0 + strip;
        EXPECT_EQ(under, std::string(id) == "Nametable");
        ImGuiWindow* w = window(id);
        EXPECT_NEAR(w->Pos.x, r.x0, 0.5f);
        EXPECT_NEAR(w->Pos.y, r.y0 + strip, 0.5f);
        EXPECT_NEAR(w->Size.x, under ? bar->Pos.x - dock::kSplitterGap - r.x0 : r.w(), 0.5f);
        EXPECT_NEAR(w->Size.y, r.h() - strip, 0.5f);
    }
    for (const char* id : {"Screens", "Sprite", "Map", "SpriteMgr", "Metatiles", "Props"}) {
        SCOPED_TRACE(id);
        ASSERT_NE(window(id), nullptr);
        EXPECT_TRUE(window(id)->Hidden);
    }
    // The Undo History is docked but stays closed; the dock space lies between menu and status bar.
    EXPECT_EQ(window("History"), nullptr);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const dock::Rect all = editor->dock.nodeRect(t.root);
    EXPECT_NEAR(all.y0, vp->WorkPos.y, 0.5f);
    EXPECT_NEAR(all.y1, vp->WorkPos.y + vp->WorkSize.y, 0.5f);
    EXPECT_GT(all.y0, vp->Pos.y);
    EXPECT_LT(all.y1, vp->Pos.y + vp->Size.y);
    // The tool bar keeps its one-row height.
    EXPECT_NEAR(editor->dock.nodeRect(leafOf("Toolbar")).h(), editor->toolbarRowHeight(), 0.5f);
}

// A View item of an open panel behind another tab brings the panel to the front. On the front
// panel it closes it, and a panel it opens again comes up in front of its tabs.
TEST_F(GuiFixture, ViewItemOfAPanelBehindATabBringsItToTheFront) {
    ASSERT_TRUE(startLogged());
    struct Case {
        const char* label;
        const char* id;
        bool* open;
    } cases[] = {
        {"Sprite", "Sprite", &editor->showSprite},
        {"Map", "Map", &editor->showMap},
        {"Sprite Manager", "SpriteMgr", &editor->showSpriteManager},
        {"Metatiles", "Metatiles", &editor->showMetatiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(editor->dock.behindTab(c.id));
        ASSERT_TRUE(menuItem("View", c.label));
        frames(3);
        EXPECT_TRUE(*c.open);
        EXPECT_FALSE(editor->dock.behindTab(c.id));
        EXPECT_TRUE(shown(c.id));
    }
    ASSERT_TRUE(menuItem("View", "Map"));
    frames(3);
    EXPECT_FALSE(editor->showMap);
    EXPECT_FALSE(shown("Map"));
    ASSERT_TRUE(menuItem("View", "Map"));
    frames(3);
    EXPECT_TRUE(editor->showMap);
    EXPECT_FALSE(editor->dock.behindTab("Map"));
    EXPECT_TRUE(shown("Map"));
}

TEST_F(GuiFixture, TabDraggedIntoAnotherNodeStaysThereAfterRestart) {
    frames(8);
    const int centre = leafOf("Nametable");
    drag(tabCentre("Tileset"), zoneCentre(centre, Zone::Center));
    ASSERT_EQ(leafOf("Tileset"), centre);
    EXPECT_EQ(editor->dock.tree.nodes[centre].selected, "Tileset");
    EXPECT_TRUE(shown("Tileset"));
    EXPECT_FALSE(shown("Nametable"));
    // An edge target splits the node: the palettes go to the right of the tile editor.
    const int tileEditor = leafOf("TileEditor");
    const dock::Rect before = editor->dock.nodeRect(tileEditor);
    drag(tabCentre("Palettes"), zoneCentre(tileEditor, Zone::Right));
    const int pal = leafOf("Palettes");
    ASSERT_GE(pal, 0);
    ASSERT_NE(pal, tileEditor);
    EXPECT_EQ(editor->dock.tree.nodes[pal].parent, editor->dock.tree.nodes[leafOf("TileEditor")].parent);
    EXPECT_EQ(editor->dock.tree.nodes[pal].parent, tileEditor);  // the old leaf became the split
    frames(2);
    const dock::Rect pr = editor->dock.nodeRect(pal), tr = editor->dock.nodeRect(leafOf("TileEditor"));
    EXPECT_GT(pr.x0, tr.x0);
    EXPECT_NEAR(pr.y0, tr.y0, 0.5f);
    EXPECT_GT(tr.h(), before.h());  // the palettes' old node folded away, the column grew
    screenshot("after_drags");

    const std::string layout = editor->dock.settingsText();
    ASSERT_NO_FATAL_FAILURE(restart());
    frames(3);
    EXPECT_EQ(editor->dock.settingsText(), layout);
    EXPECT_EQ(leafOf("Tileset"), leafOf("Nametable"));
    EXPECT_EQ(editor->dock.tree.nodes[leafOf("Palettes")].parent, editor->dock.tree.nodes[leafOf("TileEditor")].parent);
    EXPECT_TRUE(contains(readText("pixaroon_layout.ini"), "[PixarooDock][PixarooDockspace_v8]"));
}

TEST_F(GuiFixture, TabDroppedAwayFromTargetsFloatsAndDocksAgainByItsTitleBar) {
    frames(8);
    const int centre = leafOf("Nametable");
    const dock::Rect r = editor->dock.nodeRect(centre);
    drag(tabCentre("Map"), ImVec2(r.x0 + 30, r.y1 - 30));  // inside a node, away from its targets
    EXPECT_LT(leafOf("Map"), 0);
    frames(1);
    ImGuiWindow* w = window("Map");
    ASSERT_TRUE(shown("Map"));
    EXPECT_FALSE(w->Flags & ImGuiWindowFlags_NoTitleBar);
    // Dragging its title bar onto a target docks it again.
    const ImVec2 title(w->Pos.x + 40, w->Pos.y + w->TitleBarHeight() * 0.5f);
    drag(title, zoneCentre(leafOf("Timeline"), Zone::Center), 8);
    EXPECT_EQ(leafOf("Map"), leafOf("Timeline"));
    // Closing a docked tab hides the window but keeps its place.
    editor->showMap = false;
    frames(2);
    EXPECT_FALSE(shown("Map"));
    EXPECT_EQ(leafOf("Map"), leafOf("Timeline"));
    EXPECT_TRUE(shown("Timeline"));
}

// The floating Drawing Toolbar hides none of the tabs it lies over: the docked windows under it
// end at its left side when it is in the right half of their node, and start at its right side when
// it is in the left half.
TEST_F(GuiFixture, DrawingToolbarHidesNothingOfTheTabsUnderIt) {
    ASSERT_TRUE(startLogged());
    editor->doc.state.gameObjects = {nes::objectTemplate(0)};
    editor->showGameObjects = true;
    frames(2);
    const int centre = leafOf("Nametable");
    ASSERT_TRUE(dock::addTab(editor->dock.tree, centre, "Objects"));
    const auto overlap = [](const ImGuiWindow* a, const ImGuiWindow* b) {
        return a->Pos.x < b->Pos.x + b->Size.x && b->Pos.x < a->Pos.x + a->Size.x && a->Pos.y < b->Pos.y + b->Size.y &&
               b->Pos.y < a->Pos.y + a->Size.y;
    };
    const dock::Rect node = editor->dock.nodeRect(centre);
    // Its first place, then a place in the left half of the node (the "bring it to the mouse" key).
    for (float at : {-1.0f, node.x0 + node.w() * 0.2f}) {
        if (at >= 0) editor->drawToolsPos = ImVec2(at, node.y0 + node.h() * 0.5f);
        frames(2);
        ASSERT_TRUE(shown("DrawTools"));
        const ImGuiWindow* bar = window("DrawTools");
        ASSERT_TRUE(bar->Pos.x < node.x1 && bar->Pos.x + bar->Size.x > node.x0) << "the bar lies over the centre node";
        for (const char* id : {"Screens", "Map", "Objects", "Nametable"}) {
            SCOPED_TRACE(id);
            editor->dock.selectTab(id);
            frames(2);
            ASSERT_TRUE(shown(id));
            EXPECT_FALSE(overlap(window(id), bar));
            EXPECT_GT(window(id)->Size.x, node.w() * 0.5f);
        }
        screenshot(at < 0 ? "drawing_toolbar_right" : "drawing_toolbar_left");
    }
    // Hidden, it leaves the whole node to the tabs.
    editor->showDrawingToolbar = false;
    frames(2);
    EXPECT_NEAR(window("Nametable")->Size.x, node.w(), 0.5f);
}

// Game Objects opens with room for its fields, and a drag by its title never docks it into a
// column too narrow for them; a node wide enough takes it.
TEST_F(GuiFixture, GameObjectsOpensWithRoomForItsFieldsAndDocksOnlyWhereTheyFit) {
    ASSERT_TRUE(startLogged());
    editor->doc.state.gameObjects = {nes::objectTemplate(0)};
    editor->gameObjWin.curGameObject = 0;
    editor->showGameObjects = true;
    frames(4);
    ASSERT_TRUE(shown("Objects"));
    ImGuiWindow* w = window("Objects");
    for (const char* field : {"flag0", "flag3", "Points"}) {
        SCOPED_TRACE(field);
        const ImVec4 r = item(std::string("Objects/") + field);
        EXPECT_LE(r.z, w->InnerClipRect.Max.x);
        EXPECT_LE(r.w, w->InnerClipRect.Max.y);
    }
    EXPECT_TRUE(saveWindowShot("Objects", "game_objects_window.png"));

    const ImVec2 title(w->Pos.x + 60, w->Pos.y + w->TitleBarHeight() * 0.5f);
    drag(title, zoneCentre(leafOf("Layers"), Zone::Center), 8);
    EXPECT_LT(leafOf("Objects"), 0) << "docked into the Layers column";
    frames(1);
    w = window("Objects");
    const ImVec2 again(w->Pos.x + 60, w->Pos.y + w->TitleBarHeight() * 0.5f);
    drag(again, zoneCentre(leafOf("Nametable"), Zone::Center), 8);
    EXPECT_EQ(leafOf("Objects"), leafOf("Nametable"));
}

// Each number field of Game Objects reads with its own label before it: "Damage 3", never
// "Damage 250" where 250 is the Points.
TEST_F(GuiFixture, GameObjectsLabelsComeBeforeTheirFields) {
    ASSERT_TRUE(startLogged());
    nes::GameObject o = nes::objectTemplate(0);
    o.health = 7;
    o.damage = 3;
    o.points = 250;
    o.actions[0].speed = 1.25f;
    o.actions[0].accel = 0.5f;
    editor->doc.state.gameObjects = {o};
    editor->gameObjWin.curGameObject = 0;
    editor->gameObjWin.curObjAction = 0;
    editor->showGameObjects = true;
    frames(4);
    ASSERT_TRUE(shown("Objects"));
    // The window's text and its children's, where the tabs draw.
    std::string text;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->RootWindow == window("Objects") && w->Active) text += drawnText(w);
    const std::string moves = withoutSpaces(std::string("Moves") + nes::kObjMoveNames[o.actions[0].move]);
    for (const std::string& pair : {std::string("Health7"), std::string("Damage3"), std::string("Points250"),
                                    std::string("Speed1.25"), std::string("Accel0.50"), moves})
        EXPECT_NE(text.find(pair), std::string::npos) << pair << " in " << text;
}

// Windows wholly behind a floating window skip their items, and the screen looks exactly as when
// they draw: checked against frames where a held mouse button makes every window draw.
TEST_F(GuiFixture, WindowsWhollyCoveredByAFloatingWindowSkipTheirItemsAndLookTheSame) {
    editor->showTextFont = editor->showSounds = editor->showTerrains = true;
    frames(4);
    ImGuiWindow* front = window("TextFont");
    ImGuiWindow* sounds = window("Sounds");
    ImGuiWindow* terrain = window("Terrain");
    ImGuiWindow* tileEditor = window("TileEditor");
    ASSERT_TRUE(front && sounds && terrain && tileEditor);
    const dock::Rect docked = editor->dock.nodeRect(leafOf("TileEditor"));
    // Sounds lies inside the front window; Auto-tile Terrains shares its top-left corner and edges;
    // the docked Tile Editor lies inside it with room for its rounded corners.
    const ImVec2 at(docked.x0 - 10, docked.y0 - 10);
    ImGui::SetWindowPos(front, at);
    ImGui::SetWindowSize(front, ImVec2(docked.w() + 20, docked.h() + 20));
    ImGui::SetWindowPos(sounds, ImVec2(at.x + docked.w() - 200, at.y + 230));
    ImGui::SetWindowSize(sounds, ImVec2(180, 150));
    ImGui::SetWindowPos(terrain, at);
    ImGui::SetWindowSize(terrain, ImVec2(docked.w(), 200));
    ImGui::FocusWindow(sounds);
    ImGui::FocusWindow(terrain);
    ImGui::FocusWindow(front);
    mouseTo(5, 400);
    frames(3);
    for (ImGuiWindow* w : {sounds, terrain, tileEditor}) {
        EXPECT_TRUE(w->Active && w->Hidden && w->SkipItems) << w->Name;
    }
    EXPECT_TRUE(shown("TextFont"));
    int w = 0, h = 0;
    const std::vector<uint32_t> covered = grab(w, h);

    // A mouse button held (an extra one, which nothing uses) makes every window draw.
    ImGui::GetIO().AddMouseButtonEvent(4, true);
    frames(1);
    for (const char* id : {"Sounds", "Terrain", "TileEditor"}) EXPECT_TRUE(shown(id)) << id;
    const std::vector<uint32_t> drawn = grab(w, h);
    size_t differ = 0;
    for (size_t i = 0; i < drawn.size(); ++i) differ += drawn[i] != covered[i];
    EXPECT_EQ(differ, 0u);
    ImGui::SetScrollY(sounds, 30);
    frames(1);
    const ImVec2 soundsContent = sounds->ContentSize;
    ASSERT_GT(sounds->Scroll.y, 0);
    ImGui::GetIO().AddMouseButtonEvent(4, false);
    frames(2);
    EXPECT_TRUE(sounds->Hidden);
    // Its sizes and scroll are kept while it draws nothing.
    EXPECT_EQ(sounds->ContentSize.x, soundsContent.x);
    EXPECT_EQ(sounds->ContentSize.y, soundsContent.y);
    EXPECT_EQ(sounds->Scroll.y, 30);

    // The focused window draws even behind another.
    ImGui::FocusWindow(tileEditor);
    frames(1);
    EXPECT_TRUE(shown("TileEditor"));
    EXPECT_FALSE(shown("Terrain"));

    // Closing the front window shows the ones behind it in the same frame.
    editor->showTextFont = false;
    frames(1);
    for (const char* id : {"Sounds", "Terrain"}) EXPECT_TRUE(shown(id)) << id;

    // So does a key that closes it after the panels began: the frame F1 closes the Keyboard
    // Shortcuts list in looks as the frames after it do.
    editor->showShortcutList = true;
    frames(2);
    ImGuiWindow* list = window("ShortcutList");
    ASSERT_NE(list, nullptr);
    ImGui::SetWindowPos(list, at);
    ImGui::SetWindowSize(list, ImVec2(docked.w() + 20, docked.h() + 20));
    ImGui::FocusWindow(list);
    frames(3);
    for (const char* id : {"Sounds", "Terrain", "TileEditor"}) EXPECT_FALSE(shown(id)) << id;
    ImGui::GetIO().AddKeyEvent(ImGuiKey_F1, true);
    frames(1);
    EXPECT_FALSE(editor->showShortcutList);
    for (const char* id : {"Sounds", "Terrain", "TileEditor"}) EXPECT_TRUE(shown(id)) << id;
    const std::vector<uint32_t> keyFrame = grab(w, h);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_F1, false);
    frames(2);
    const std::vector<uint32_t> after = grab(w, h);
    differ = 0;
    for (size_t i = 0; i < after.size(); ++i) differ += after[i] != keyFrame[i];
    EXPECT_EQ(differ, 0u);

    // So does dragging it away by its title bar; they stay drawn once it is let go.
    editor->showTextFont = true;
    frames(2);
    EXPECT_FALSE(shown("Sounds"));
    drag(ImVec2(at.x + 150, at.y + front->TitleBarHeight() * 0.5f), ImVec2(at.x + 900, at.y + 300), 4);
    frames(1);
    for (const char* id : {"Sounds", "Terrain", "TileEditor"}) EXPECT_TRUE(shown(id)) << id;
}

TEST_F(GuiFixture, ErrorAndAboutPopupsOpenAndClose) {
    frames(2);
    editor->showError("First");
    editor->showError("Second problem");
    frames(2);
    EXPECT_TRUE(shown("Error##pixaroo"));
    EXPECT_FALSE(editor->errorPending);
    EXPECT_EQ(editor->errorText, "Second problem");
    screenshot("error_popup");
    key(ImGuiKey_Escape);
    frames(1);
    EXPECT_FALSE(shown("Error##pixaroo"));
    const std::string log = readText("pixaroon_log.txt");
    EXPECT_TRUE(contains(log, "Error: First"));
    EXPECT_TRUE(contains(log, "Error: Second problem"));

    editor->showError("Enter closes it too");
    frames(2);
    ASSERT_TRUE(shown("Error##pixaroo"));
    key(ImGuiKey_Enter);
    frames(1);
    EXPECT_FALSE(shown("Error##pixaroo"));

    editor->showAbout = true;
    frames(2);
    EXPECT_TRUE(shown("About Pixaroon"));
    // Its Close button, found by its place under the texts.
    ImGuiWindow* about = window("About Pixaroon");
    ASSERT_NE(about, nullptr);
    const ImVec2 close(about->Pos.x + about->WindowPadding.x + 50, about->Pos.y + about->Size.y - about->WindowPadding.y - 8);
    click(close.x, close.y);
    frames(1);
    EXPECT_FALSE(shown("About Pixaroon"));
}

// Help lists what a user needs; the GUI library's own demo window is no part of the program.
TEST_F(GuiFixture, HelpMenuListsNoDeveloperDemo) {
    ASSERT_TRUE(startLogged());
    ASSERT_TRUE(openMenu("Help"));
    const std::string items = drawnText("##Menu_00");
    EXPECT_TRUE(contains(items, "AboutPixaroon")) << items;
    EXPECT_FALSE(contains(items, "Demo")) << items;
}

TEST_F(GuiFixture, CommandLinePathsAreOpenedAtTheFirstFrame) {
    stop();
    const std::vector<std::string> paths = {"/tmp/one.chr", "/tmp/caf\xc3\xa9 two.nam"};
    ASSERT_NO_FATAL_FAILURE(start(paths));
    std::vector<std::vector<std::string>> calls;
    editor->openPathsSeam = [&](const std::vector<std::string>& p) { calls.push_back(p); };
    EXPECT_EQ(editor->droppedPaths, paths);
    frames(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], paths);
    EXPECT_TRUE(editor->droppedPaths.empty());
    frames(2);
    EXPECT_EQ(calls.size(), 1u);
    // Without the seam the editor's own opener gets them (and logs each one).
    editor->openPathsSeam = nullptr;
    editor->queueDrop({"/tmp/three.pal"});
    frames(1);
    EXPECT_TRUE(contains(readText("pixaroon_log.txt"), "Open /tmp/three.pal"));
}

TEST_F(GuiFixture, CloseWithUnsavedChangesAsksAndQuitsOnDiscard) {
    frames(2);
    EXPECT_EQ(editor->windowTitle(), "Pixaroon");
    editor->doc.chrDirty = 1;
    EXPECT_EQ(editor->windowTitle(), "Pixaroon - untitled.chr*");
    glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    EXPECT_TRUE(shell::runPass(app, *editor));  // refused: the question opens
    EXPECT_FALSE(glfwWindowShouldClose(app.window));
    frames(1);
    EXPECT_TRUE(shown("Unsaved changes##pixaroo"));
    key(ImGuiKey_Escape);
    EXPECT_FALSE(shown("Unsaved changes##pixaroo"));
    EXPECT_EQ(editor->pendingAction, 0);
    EXPECT_FALSE(editor->quitRequested);
    editor->requestClose();
    editor->runPending();  // what "Discard" does
    EXPECT_FALSE(shell::runPass(app, *editor));
}

TEST_F(GuiFixture, SplitterDragResizesAndTheToolbarKeepsItsHeight) {
    frames(8);
    const int left = leafOf("Palettes");
    const dock::Rect before = editor->dock.nodeRect(left);
    const dock::Rect centre = editor->dock.nodeRect(leafOf("Nametable"));
    const ImVec2 gap((before.x1 + centre.x0) * 0.5f, (centre.y0 + centre.y1) * 0.5f);
    drag(gap, ImVec2(gap.x + 120, gap.y));
    const dock::Rect after = editor->dock.nodeRect(left);
    EXPECT_NEAR(after.w(), before.w() + 120, 2.0f);
    EXPECT_NEAR(editor->dock.nodeRect(leafOf("Nametable")).x0, centre.x0 + 120, 2.0f);
    // The tool bar's splitter moves a fixed height, not a share.
    const dock::Rect bar = editor->dock.nodeRect(leafOf("Toolbar"));
    drag(ImVec2(400, bar.y1 + 2), ImVec2(400, bar.y1 + 32));
    EXPECT_NEAR(editor->dock.nodeRect(leafOf("Toolbar")).h(), bar.h() + 30, 2.0f);
}

TEST_F(GuiFixture, TearingOffTheFileMenuKeepsItOpenAsAWindow) {
    frames(3);
    click(12, ImGui::GetFrameHeight() * 0.5f);  // "File" in the menu bar
    ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
    ASSERT_TRUE(menu && menu->Active);
    const ImVec2 tear(menu->Pos.x + menu->WindowPadding.x + 20, menu->Pos.y + menu->WindowPadding.y + ImGui::GetFontSize() * 0.25f);
    click(tear.x, tear.y);
    frames(2);
    EXPECT_TRUE(editor->menuTorn[0]);
    ImGuiWindow* torn = window("File###TornMenuFile");
    ASSERT_TRUE(torn && torn->Active);
    EXPECT_NEAR(torn->Pos.x + torn->Size.x * 0.5f, tear.x, 2.0f);  // centred under the mouse
    EXPECT_NEAR(torn->Pos.y, tear.y, 2.0f);
    screenshot("torn_file_menu");
    // Its close button gives the tear-off line back.
    const ImRect closeBox = torn->TitleBarRect();
    click(closeBox.Max.x - ImGui::GetFontSize() * 0.5f - torn->WindowPadding.x * 0.5f, (closeBox.Min.y + closeBox.Max.y) * 0.5f);
    frames(1);
    EXPECT_FALSE(editor->menuTorn[0]);
}

TEST_F(GuiFixture, DamagedDockSectionGivesTheDefaultLayout) {
    frames(2);
    stop();
    {
        std::ofstream out(std::filesystem::path(dir) / "pixaroon_layout.ini", std::ios::binary);
        out << "[PixarooDock][PixarooDockspace_v8]\nSplit=0 -1 X 0.5 -1 0\nLeaf=1 0 - Tileset\n\n";  // one child only
    }
    ASSERT_NO_FATAL_FAILURE(start());
    frames(3);
    ASSERT_TRUE(dock::valid(editor->dock.tree));
    EXPECT_EQ(editor->dock.tree.nodes[leafOf("Nametable")].tabs.size(), 4u);
    EXPECT_TRUE(shown("Tileset"));
}

// A table section whose column count the GUI library cannot hold, in the layout file, is never
// read: the program starts, and the rest of the file still counts.
TEST_F(GuiFixture, DamagedTableSectionInTheLayoutFileIsDropped) {
    frames(2);
    stop();
    {
        std::ofstream out(std::filesystem::path(dir) / "pixaroon_layout.ini", std::ios::binary);
        out << "[Table][0x00000001,-4]\nColumn 0 Width=50\n[Pixaroo][Panels]\nUndoHistory=1\n";
    }
    ASSERT_NO_FATAL_FAILURE(start());
    frames(3);
    EXPECT_TRUE(editor->showUndoHistory);
    EXPECT_EQ(ImGui::TableSettingsFindByID(1), nullptr);
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);  // the library never touches the file itself
}

// Writes past `bytes` into any file fail, as they do when the disk is full.
struct FullDisk {
    rlimit old{};
    void (*oldHandler)(int) = SIG_DFL;
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        rlimit now = old;
        now.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

// On a full disk neither the autosave nor the save at shutdown may cut the layout file short
// (it holds the shortcuts and the program's settings too); each failure leaves a line in the log.
TEST_F(GuiFixture, LayoutFileStaysWholeWhenItCannotBeWritten) {
    frames(2);
    ASSERT_NO_FATAL_FAILURE(restart());
    ImGui::GetIO().IniSavingRate = 0.001f;  // a save one frame after each change
    frames(2);
    const std::string path = (std::filesystem::path(dir) / "pixaroon_layout.ini").string();
    const std::string before = readText("pixaroon_layout.ini");
    ASSERT_TRUE(contains(before, "[Pixaroo][Panels]\n"));
    editor->showUndoHistory = !editor->showUndoHistory;
    {
        FullDisk full(before.size() / 2);
        ImGui::MarkIniSettingsDirty();
        frames(3);
        EXPECT_FALSE(ImGui::GetIO().WantSaveIniSettings);
        EXPECT_EQ(readText("pixaroon_layout.ini"), before);
        stop();
    }
    EXPECT_EQ(readText("pixaroon_layout.ini"), before);
    int failures = 0;
    for (const std::string& l : applog::recentLines())
        failures += contains(l, "Could not write " + path + ": File too large. The window layout, shortcuts and settings were not saved.");
    EXPECT_EQ(failures, 2);
    // With room again the autosave writes the change.
    ASSERT_NO_FATAL_FAILURE(start());
    ImGui::GetIO().IniSavingRate = 0.001f;
    frames(2);
    editor->showUndoHistory = !editor->showUndoHistory;
    ImGui::MarkIniSettingsDirty();
    frames(3);
    EXPECT_NE(readText("pixaroon_layout.ini"), before);
}

// A crash report left by the previous run is shown at the next start and moved aside.
TEST_F(GuiFixture, PreviousRunsCrashReportIsShownOnceAtStart) {
    stop();
    {
        std::ofstream report(std::filesystem::path(dir) / "pixaroon_crash.txt");
        report << "Signal 11 (SIGSEGV): segmentation fault\nAt pixaroon+0x1234\n";
    }
    ASSERT_NO_FATAL_FAILURE(start());
    frames(2);
    EXPECT_TRUE(shown("Pixaroon closed unexpectedly"));
    EXPECT_TRUE(contains(editor->crashReport, "Signal 11 (SIGSEGV)"));
    // It names the folder the report is in (the settings folder, wherever that is).
    EXPECT_TRUE(contains(drawnText("Pixaroon closed unexpectedly"), withoutSpaces("pixaroon_crash_last.txt in " + dir)))
        << drawnText("Pixaroon closed unexpectedly");
    screenshot("crash_report");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir) / "pixaroon_crash.txt"));
    EXPECT_TRUE(contains(readText("pixaroon_crash_last.txt"), "At pixaroon+0x1234"));
    key(ImGuiKey_Escape);
    frames(1);
    EXPECT_FALSE(shown("Pixaroon closed unexpectedly"));
    ASSERT_NO_FATAL_FAILURE(restart());
    frames(2);
    EXPECT_FALSE(shown("Pixaroon closed unexpectedly"));
}

// Named pipes where the layout file and the previous run's crash report belong: neither is
// waited on, the frames come at once, and the layout is saved as a regular file in the pipe's place.
TEST_F(GuiFixture, NamedPipesInPlaceOfStartFilesDoNotHoldTheStart) {
    stop();
    const std::string layout = dir + "/pixaroon_layout.ini", report = dir + "/pixaroon_crash.txt";
    std::filesystem::remove(layout);
    ASSERT_EQ(::mkfifo(layout.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(report.c_str(), 0600), 0);
    // A watchdog looks at where this thread sleeps: seen waiting on a pipe (however long the
    // machine takes to get it there), it is freed by opening both ends of both pipes, and the test
    // fails instead of stopping the run.
    const pid_t self = currentThreadId();
    std::atomic<bool> done{false}, stuck{false};
    std::thread watchdog([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!waitsOnPipe(self, {layout, report})) continue;
            stuck = true;
            for (const std::string& p : {layout, report})
                for (int flags : {O_RDONLY, O_WRONLY}) {
                    const int fd = ::open(p.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) ::close(fd);
                }
        }
    });
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);  // a freed writer may write into a closed pipe
    ASSERT_NO_FATAL_FAILURE(start());
    frames(3);
    stop();
    done = true;
    watchdog.join();
    std::signal(SIGPIPE, oldPipe);
    EXPECT_FALSE(stuck) << "the start or the shutdown waited on a named pipe";
    EXPECT_TRUE(std::filesystem::is_regular_file(layout));
    EXPECT_TRUE(contains(readText("pixaroon_layout.ini"), "[PixarooDock][PixarooDockspace_v8]"));
    EXPECT_TRUE(contains(readText("pixaroon_log.txt"), "it is a named pipe, not a regular file"));
    ASSERT_NO_FATAL_FAILURE(start());
}

// A program installed where it cannot write (/proc stands for that folder: nobody can create files
// there, root included) keeps its layout file and settings in $XDG_CONFIG_HOME/pixaroon, reads them
// back at the next start, and the Settings window says where they are.
TEST_F(GuiFixture, SettingsMoveToTheUsersFolderWhenTheProgramsCannotBeWritten) {
    stop();
    const std::string config = dir + "/config", folder = config + "/pixaroon";
    struct ConfigHome {
        const char* before = std::getenv("XDG_CONFIG_HOME");
        const std::string saved = before ? before : "";
        explicit ConfigHome(const std::string& to) { ::setenv("XDG_CONFIG_HOME", to.c_str(), 1); }
        ~ConfigHome() {
            if (before) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
            else ::unsetenv("XDG_CONFIG_HOME");
        }
    } configHome(config);
    auto startInstalled = [&] {
        shell::StartOptions options;
        options.visible = false;
        ASSERT_TRUE(shell::startUp(app, "/proc", options));
        editor = std::make_unique<Editor>(app.window);
        shell::attach(app, *editor, {});
        frames(3);
    };
    startInstalled();
    EXPECT_EQ(editor->layoutFile, folder + "/pixaroon_layout.ini");
    EXPECT_EQ(editor->settingsDir(), folder);
    editor->projectsFolder = "/home/me/games";
    editor->showSettings = true;
    frames(3);
    EXPECT_TRUE(contains(drawnText("Settings"), withoutSpaces(folder + "/pixaroon_layout.ini"))) << drawnText("Settings");
    stop();
    EXPECT_TRUE(contains(readAll(folder + "/pixaroon_layout.ini"), "ProjectsFolder=/home/me/games\n"));
    startInstalled();
    EXPECT_EQ(editor->projectsFolder, "/home/me/games");
    stop();
}
