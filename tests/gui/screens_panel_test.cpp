// The Screens panel and the palette-set list in a real window: rows switch the live entry or set
// with a click, the buttons add, rename and undo, rows are dragged to new places with their links
// following, and .pal files come in through the import button.
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/dialogs.h"
#include "gui_fixture.h"
#include "nes/document.h"
#include "nes/screens.h"
#include "nes/palette.h"

namespace {

class ScreensPanel : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;  // no window: the test body is skipped
        editor->tileWin.logItems = true;
        editor->showDrawingToolbar = false;  // it floats over the middle of the panel
        frames(8);  // the start-up's own front tabs come first
        ASSERT_TRUE(editor->dock.selectTab("Screens"));
        frames(3);
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
    }
    nes::DocState& st() { return editor->doc.state; }
    void clickAt(ImVec2 p) { click(p.x, p.y); }
    void pastDoubleClick() {
        usleep((useconds_t)(ImGui::GetIO().MouseDoubleClickTime * 1e6) + 50000);
        frames(1);
    }
    // A point in row `key`'s upper (0) or lower (1) half, right of where its thumbnail sits.
    ImVec2 rowPoint(const std::string& key, int half) const {
        const ImVec4 r = item(key);
        return ImVec2(r.z - 20, r.y + (r.w - r.y) * (half ? 0.75f : 0.25f));
    }
    // The text drawn in the list region of a window (a child window of its own).
    static std::string listText(const std::string& windowId, const char* child) {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->RootWindow == window(windowId) && std::strstr(w->Name, child)) return drawnText(w->Name);
        return std::string();
    }
    // The Palettes window floated and made large enough to show the set list beside the palettes;
    // docked in the default layout the list sits below them, out of view.
    void roomyPalettes() {
        editor->dock.floatWindow("Palettes", 40, 60);
        frames(2);
        ImGuiWindow* w = window("Palettes");
        ASSERT_NE(w, nullptr);
        ImGui::SetWindowSize(w->Name, ImVec2(980, 760));
        frames(3);
    }
    // Opens the context menu of a row, then walks its items by label: each but the last is a
    // submenu, hovered open; the last is clicked.
    void menu(const std::string& row, const std::vector<std::string>& path) {
        const ImVec2 p = rowPoint(row, 0);
        mouseTo(p.x, p.y);
        editor->tileWin.items.clear();  // only the items of the menu opened now
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, true);
        frames(1);
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, false);
        frames(2);
        for (size_t i = 0; i < path.size(); ++i) {
            ImVec2 at(-1, -1);
            for (const auto& [k, r] : editor->tileWin.items)
                if (k.size() >= path[i].size() + 5 && k.compare(k.size() - path[i].size() - 5, std::string::npos, "menu/" + path[i]) == 0)
                    at = ImVec2((r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f);
            ASSERT_GE(at.x, 0) << path[i];
            if (i + 1 < path.size()) {
                mouseTo(at.x, at.y);
                frames(3);
            } else {
                clickAt(at);
                frames(2);
            }
        }
    }
    std::vector<std::string> setNames() {
        std::vector<std::string> names;
        for (const nes::PaletteSet& p : st().paletteSets) names.push_back(p.name);
        return names;
    }
    // Three entries: "Screen 1" with a picture, "Forest" on bank 1 with a 3 x 2 map whose fifth
    // screen is the first with something on it, and "Castle", a title screen with palette set 1.
    void threeEntries() {
        nes::DocState& s = st();
        // Tiles of diagonal stripes whose colours follow the tile number, in both banks.
        for (int t = 0; t < s.chr.banks * 256; ++t)
            for (int p = 0; p < 64; ++p)
                s.chr.layers[0].tiles[(size_t)t].pixels[p] = (uint8_t)((t + (p % 8 + p / 8) / 3 + t / 256) % 4);
        s.chr.recompositeAll();
        for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = (uint8_t)((i * 7) % 64);
        for (int i = 0; i < 240; ++i) s.nametable.attributes[i] = (uint8_t)(i % 4);
        nes::Palettes dusk;
        for (int i = 0; i < 32; ++i) dusk.colors[i] = (uint8_t)((i * 5 + 0x12) & 0x3F);
        nes::addPaletteSet(s, "Dusk", false, &dusk);
        nes::switchPaletteSet(s, 0);
        nes::addScreenItem(s, "Forest", false);
        s.bgBank = 1;
        nes::resizeMap(s, 3, 2);
        nes::switchScreen(s, 4);
        for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = (uint8_t)(i % 3);
        nes::addScreenItem(s, "Castle", false);
        for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = (uint8_t)(i / 32 + 16);
        s.screenItems[2].role = 1;
        s.screenItems[2].paletteSetIndex = 1;
        nes::applyScreenPalette(s);
        ++editor->doc.revision;
        frames(3);
    }
};

}  // namespace

TEST_F(ScreensPanel, ARowClickSwitchesTheLiveEntry) {
    ASSERT_TRUE(shown("Screens"));
    threeEntries();
    ASSERT_EQ(st().curScreenItem, 2);
    EXPECT_EQ(st().curPaletteSet, 1) << "the title screen's set is live";
    // The rows' facts: a single screen, and the map's first screen with something on it.
    const std::string text = listText("Screens", "##scrlist");
    EXPECT_NE(text.find("Screen1" "1screen\xC2\xB7" "bank0"), std::string::npos) << text;
    EXPECT_NE(text.find("Forestmap3\xC3\x97" "2\xC2\xB7" "bank1\xC2\xB7" "shows4(1,1)"), std::string::npos) << text;
    EXPECT_NE(text.find("Titlescreen"), std::string::npos) << text;
    EXPECT_NE(text.find("Dusk"), std::string::npos) << text;

    const size_t steps = editor->doc.undoStack.size();
    const int revision = editor->doc.revision;
    clickAt(rowPoint("Screens/row1", 0));
    EXPECT_EQ(st().curScreenItem, 1);
    EXPECT_EQ(st().bgBank, 1);
    EXPECT_EQ(st().mapWidth, 3);
    EXPECT_EQ(st().curScreen, 4);
    EXPECT_EQ(st().nametable.tiles[1], 1);
    EXPECT_EQ(st().curPaletteSet, 1) << "an entry without links keeps the set that is live";
    EXPECT_EQ(editor->statusText, "Editing \"Forest\".");
    EXPECT_GT(editor->doc.revision, revision);
    clickAt(rowPoint("Screens/row0", 1));
    EXPECT_EQ(st().curScreenItem, 0);
    EXPECT_EQ(st().bgBank, 0);
    EXPECT_EQ(st().mapWidth, 1);
    EXPECT_EQ(st().curScreen, 0);
    EXPECT_EQ(st().nametable.tiles[1], 7);
    EXPECT_EQ(editor->doc.undoStack.size(), steps) << "switching is no undo step";
    // Clicking the current row switches nothing; a second click there is a double click, which
    // opens the name for editing, and Escape closes it unchanged.
    editor->setStatus("");
    clickAt(rowPoint("Screens/row0", 0));
    EXPECT_EQ(editor->statusText, "");
    EXPECT_EQ(editor->screensWin.screenRenaming, -1);
    clickAt(rowPoint("Screens/row0", 0));
    EXPECT_EQ(editor->screensWin.screenRenaming, 0);
    frames(2);
    key(ImGuiKey_Escape);
    EXPECT_EQ(editor->screensWin.screenRenaming, -1);
    EXPECT_EQ(st().screenItems[0].name, "Screen 1");

    // Kept for review in the build folder: the editor with the panel's three rows.
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(2);
    const char* shots = std::getenv("PIXAROON_SHOTS");
    const std::string before = shots ? shots : "";
    setenv("PIXAROON_SHOTS", buildFolder().c_str(), 1);
    std::filesystem::remove(buildFolder() + "/screens_panel.png");
    screenshot("screens_panel");
    if (shots) setenv("PIXAROON_SHOTS", before.c_str(), 1);
    else unsetenv("PIXAROON_SHOTS");
    EXPECT_TRUE(std::filesystem::exists(buildFolder() + "/screens_panel.png"));
}

TEST_F(ScreensPanel, PlusMakesScreen2AndOpensItsName) {
    ASSERT_TRUE(st().screenItems.empty());
    EXPECT_NE(listText("Screens", "##scrlist").find("Screen1" "1screen\xC2\xB7" "bank0"), std::string::npos);
    for (int i = 0; i < 960; ++i) st().nametable.tiles[i] = 5;
    const size_t steps = editor->doc.undoStack.size();
    clickAt(centre("Screens/New blank screen (after this one)"));
    ASSERT_EQ(st().screenItems.size(), 2u);
    EXPECT_EQ(st().screenItems[0].name, "Screen 1");
    EXPECT_EQ(st().screenItems[1].name, "Screen 2");
    EXPECT_EQ(st().curScreenItem, 1);
    EXPECT_EQ(st().nametable.tiles[0], 0) << "a blank screen";
    EXPECT_EQ(editor->screensWin.screenRenaming, 1);
    EXPECT_STREQ(editor->screensWin.screenRenameBuf, "Screen 2");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);

    // The name field has the focus with its text selected: typing replaces it.
    frames(2);
    ImGui::GetIO().AddInputCharactersUTF8("Cave");
    frames(1);
    key(ImGuiKey_Enter);
    EXPECT_EQ(editor->screensWin.screenRenaming, -1);
    EXPECT_EQ(st().screenItems[1].name, "Cave");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);

    editor->undo();
    EXPECT_EQ(st().screenItems[1].name, "Screen 2");
    editor->undo();
    frames(2);
    EXPECT_LE(st().screenItems.size(), 1u);
    EXPECT_EQ(st().curScreenItem, 0);
    EXPECT_EQ(st().nametable.tiles[0], 5) << "Screen 1 is live again";
    EXPECT_NE(listText("Screens", "##scrlist").find("Screen1"), std::string::npos);
}

// An open nametable file stays with the screen it was opened into: "+" and Save All leave its bytes.
TEST_F(ScreensPanel, PlusLeavesTheOpenNametableFileItsScreen) {
    const std::string nam = temp / "level1.nam";
    std::vector<char> bytes(1024, 7);
    std::fill(bytes.begin() + 960, bytes.end(), char(0x55));
    std::ofstream(nam, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    editor->openPaths({nam});
    frames(2);
    ASSERT_EQ(editor->doc.namPath, nam);
    clickAt(centre("Screens/New blank screen (after this one)"));
    ASSERT_EQ(st().curScreenItem, 1);
    key(ImGuiKey_Escape);  // leaves the name as it is
    // The two screens are the project's own work: Save All asks where the project goes.
    const std::string project = temp / "level1.pxp";
    dialogs::setResponderForTests([&](const dialogs::Request&) { return std::vector<std::string>{project}; });
    editor->actionSaveAll();
    frames(4);
    ASSERT_TRUE(std::filesystem::exists(project)) << editor->statusText;
    std::ifstream in(nam, std::ios::binary);
    const std::vector<char> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, bytes);
}

// An open palette file stays with the set it was opened into: "+" and Save All leave its bytes,
// and clicking its set again leaves PAL saved, as it is.
TEST_F(ScreensPanel, PlusLeavesTheOpenPaletteFileItsSet) {
    roomyPalettes();
    ASSERT_TRUE(shown("Palettes"));
    const std::string pal = temp / "a.pal";
    std::vector<char> bytes(32);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 4 ? 0x11 + i : 0x0F);
    std::ofstream(pal, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    editor->openPaths({pal});
    frames(2);
    ASSERT_EQ(editor->doc.palPath, pal);
    const std::string project = temp / "p.pxp";
    dialogs::setResponderForTests([&](const dialogs::Request&) { return std::vector<std::string>{project}; });
    editor->actionSaveAs(SaveProject);
    frames(2);
    ASSERT_EQ(editor->doc.projectPath, project);

    clickAt(centre("Palettes/New palette set (the default colors)"));
    ASSERT_EQ(st().curPaletteSet, 1);
    key(ImGuiKey_Escape);  // leaves the name as it is
    editor->actionSaveAll();
    frames(4);
    auto onDisk = [&] {
        std::ifstream in(pal, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(onDisk(), bytes);
    clickAt(rowPoint("Palettes/set0", 0));
    ASSERT_EQ(st().curPaletteSet, 0);
    EXPECT_EQ(editor->saveMarks(), "CHR  PAL  NAM");
    EXPECT_FALSE(editor->hasUnsavedChanges());
    EXPECT_EQ(onDisk(), bytes);
}

TEST_F(ScreensPanel, ARowDroppedOnItselfRecordsNothingAndADropMovesIt) {
    threeEntries();
    const size_t steps = editor->doc.undoStack.size();
    // Onto its own lower half, and onto the upper half of the next row: the place it already has.
    drag(rowPoint("Screens/row1", 0), rowPoint("Screens/row1", 1));
    pastDoubleClick();  // a second press on the same spot would be a double click
    drag(rowPoint("Screens/row1", 0), rowPoint("Screens/row2", 0));
    EXPECT_EQ(editor->doc.undoStack.size(), steps);
    EXPECT_EQ(st().screenItems[1].name, "Forest");
    EXPECT_EQ(st().curScreenItem, 2);
    // Row 0 onto the lower half of row 2: it goes last, and "Castle" stays current.
    drag(rowPoint("Screens/row0", 0), rowPoint("Screens/row2", 1));
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    ASSERT_EQ(st().screenItems.size(), 3u);
    EXPECT_EQ(st().screenItems[0].name, "Forest");
    EXPECT_EQ(st().screenItems[1].name, "Castle");
    EXPECT_EQ(st().screenItems[2].name, "Screen 1");
    EXPECT_EQ(st().curScreenItem, 1);
    EXPECT_EQ(st().nametable.tiles[0], 16);
}

TEST_F(ScreensPanel, ContextMenuSetsTheRoleAndThePaletteSetAndDeletes) {
    threeEntries();
    // Castle's live screen has a set of its own, "Palette 1", which its entry's set does not override.
    st().nametable.paletteSetIndex = 0;
    nes::applyScreenPalette(st());
    ++editor->doc.revision;
    frames(2);
    ASSERT_EQ(st().curPaletteSet, 0);
    const size_t steps = editor->doc.undoStack.size();
    menu("Screens/row2", {"Palette Set", "None (whatever is selected)"});
    EXPECT_EQ(st().screenItems[2].paletteSetIndex, -1);
    menu("Screens/row2", {"Palette Set", "Dusk"});
    EXPECT_EQ(st().screenItems[2].paletteSetIndex, 1);
    EXPECT_EQ(st().curPaletteSet, 0) << "the screen's own set stays live";
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);
    // Without the screen's link the entry's set becomes live.
    st().nametable.paletteSetIndex = -1;
    menu("Screens/row2", {"Palette Set", "Dusk"});
    EXPECT_EQ(st().curPaletteSet, 1);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 3) << "a choice that repeats the setting is recorded too";

    menu("Screens/row2", {"In the Game", "Ending screen"});
    EXPECT_EQ(st().screenItems[2].role, 3);
    EXPECT_NE(listText("Screens", "##scrlist").find("Endingscreen"), std::string::npos);

    // Deleting another entry keeps the current one live at its new index.
    menu("Screens/row0", {"Delete"});
    ASSERT_EQ(st().screenItems.size(), 2u);
    EXPECT_EQ(st().curScreenItem, 1);
    EXPECT_EQ(st().screenItems[1].name, "Castle");
    EXPECT_EQ(st().nametable.tiles[0], 16);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Edit \xC2\xB7 Nametable");
}

TEST_F(ScreensPanel, PaletteSetDraggedToANewPlaceKeepsEveryScreensColours) {
    threeEntries();
    roomyPalettes();
    ASSERT_TRUE(shown("Palettes"));
    nes::DocState& s = st();
    // A third set, linked by screen 2 of Forest's map; "Dusk" (set 1) stays live.
    nes::Palettes night;
    for (int i = 0; i < 32; ++i) night.colors[i] = (uint8_t)((i * 3 + 0x01) & 0x3F);
    nes::addPaletteSet(s, "Night", false, &night);
    nes::switchPaletteSet(s, 1);
    s.screenItems[1].screens[2].paletteSetIndex = 2;
    s.screenItems[0].paletteSetIndex = 0;
    s.palettes.set(1, 2, 0x2A);  // a live edit not yet stored into "Dusk"
    ++editor->doc.revision;
    frames(3);
    ASSERT_EQ(setNames(), (std::vector<std::string>{"Palette 1", "Dusk", "Night"}));
    ASSERT_EQ(s.curPaletteSet, 1);
    auto colours = [&] {
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < 3; ++i) {
            int w = 1, h = 1, bank = 0;
            nes::itemInfo(s, i, w, h, bank);
            for (int j = 0; j < w * h; ++j) {
                const nes::Palettes& p = nes::paletteSetAt(s, nes::resolvedPalSet(s, i, j));
                out.emplace_back(p.colors, p.colors + 32);
            }
        }
        return out;
    };
    const auto before = colours();
    const nes::Palettes live = s.palettes;

    const size_t steps = editor->doc.undoStack.size();
    drag(rowPoint("Palettes/set0", 0), rowPoint("Palettes/set2", 1));
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Palette");
    EXPECT_EQ(setNames(), (std::vector<std::string>{"Dusk", "Night", "Palette 1"}));
    EXPECT_EQ(s.curPaletteSet, 0) << "the current set stays current";
    EXPECT_EQ(0, std::memcmp(s.palettes.colors, live.colors, 32)) << "with its live edit";
    EXPECT_EQ(s.screenItems[0].paletteSetIndex, 2);
    EXPECT_EQ(s.screenItems[2].paletteSetIndex, 0);
    EXPECT_EQ(s.screenItems[1].screens[2].paletteSetIndex, 1);
    EXPECT_EQ(colours(), before);

    // A click on another set switches without an undo step; undo then takes back the move.
    clickAt(rowPoint("Palettes/set1", 0));
    EXPECT_EQ(s.curPaletteSet, 1);
    EXPECT_EQ(editor->statusText, "Palette set: Night");
    EXPECT_EQ(0, std::memcmp(s.palettes.colors, night.colors, 32));
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    editor->undo();
    EXPECT_EQ(setNames(), (std::vector<std::string>{"Palette 1", "Dusk", "Night"}));
}

TEST_F(ScreensPanel, PalFilesImportedThroughTheButton) {
    roomyPalettes();
    ASSERT_TRUE(shown("Palettes"));
    auto write = [&](const std::string& name, size_t size) {
        std::vector<char> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = (char)(0x40 | (i + 0x11));  // high bits are dropped
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
        return path;
    };
    const std::string sunset = write("sunset.pal", 16), dotOnly = write(".pal", 32), odd = write("odd.pal", 20);
    std::string answer;
    dialogs::Request asked;
    dialogs::setResponderForTests([&](const dialogs::Request& r) {
        asked = r;
        return std::vector<std::string>{answer};
    });
    const ImVec2 button = centre("Palettes/Import a .pal file as a new set");
    const nes::Palettes defaults;

    answer = sunset;
    clickAt(button);
    EXPECT_EQ(asked.title, "Import Palette Set");
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_STREQ(asked.filters[0].name, "NES palette (32 or 16 bytes)");
    EXPECT_EQ(setNames(), (std::vector<std::string>{"Palette 1", "sunset"}));
    EXPECT_EQ(st().curPaletteSet, 1);
    EXPECT_EQ(st().palettes.colors[5], 0x16) << "background from the file";
    EXPECT_EQ(st().palettes.colors[21], defaults.colors[21]) << "sprites keep the default colours";
    EXPECT_EQ(editor->doc.undoLabels.back(), "Palette");

    clickAt(button);
    answer = dotOnly;
    clickAt(button);
    EXPECT_EQ(setNames(), (std::vector<std::string>{"Palette 1", "sunset", "sunset 2", ".pal"}));
    EXPECT_EQ(st().curPaletteSet, 3);

    const size_t steps = editor->doc.undoStack.size();
    answer = odd;
    clickAt(button);
    EXPECT_EQ(editor->errorText, "Not a 16 or 32 byte palette file.");
    EXPECT_EQ(setNames().size(), 4u);
    EXPECT_EQ(editor->doc.undoStack.size(), steps);
    frames(1);
    key(ImGuiKey_Enter);  // closes the error popup
    ASSERT_FALSE(shown("Error##pixaroo"));

    // Export: the live colours, edits included, to a name that gets ".pal".
    st().palettes.set(2, 3, 0x27);
    answer = dir + "/level";
    clickAt(centre("Palettes/Export this set as a .pal file (32 bytes)"));
    EXPECT_EQ(asked.title, "Export Palette Set");
    EXPECT_EQ(asked.defaultName, ".pal.pal");
    std::ifstream in(dir + "/level.pal", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), st().palettes.colors, 32));
    EXPECT_EQ(bytes[11], 0x27);
    EXPECT_EQ(editor->statusText, "Exported level.pal");
}
