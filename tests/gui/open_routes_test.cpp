// Every way of opening a file in the real window, over work in no file: a tile painted in a.chr's
// project, and the ROM window's copy of game.nes with the CHR written into it. Each route (menu
// item, shortcut, tool-bar button, window button, drop, recent entry) puts the unsaved-changes
// question before anything is replaced, and "Cancel" keeps the work and says the file was not
// opened. The table of routes is checked against the File menu and the File shortcuts, so an
// opening item added later without a row here fails.
#include <GLFW/glfw3.h>

#include <set>

#include "app/dialogs.h"
#include "gui_fixture.h"
#include "nes/fileio.h"
#include "ui/shortcuts.h"

namespace {

namespace fs = std::filesystem;

const char* const kUnsaved = "Unsaved changes##pixaroo";

std::vector<unsigned char> romBytes(unsigned char chr) {
    std::vector<unsigned char> rom = {0x4E, 0x45, 0x53, 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    rom.resize(16 + 16384, 0xEA);
    rom.resize(16 + 16384 + 8192, chr);
    return rom;
}

// A menu item's text without its icon and the spaces that line it up.
std::string plain(const std::string& label) {
    size_t at = 0;
    while (at < label.size() && ((unsigned char)label[at] >= 0x80 || label[at] == ' ')) ++at;
    const size_t hashes = label.find("##");
    return label.substr(at, hashes == std::string::npos ? std::string::npos : hashes - at);
}

enum class Work { PaintedTile, PatchedRom };

struct Route {
    const char* name;
    const char* menuItem;  // the File menu item it is, or null
    const char* action;    // the shortcut action it is, or null
    // Opens `file` by this route; the dialog, if any, answers with it.
    std::function<void(const std::string& file)> open;
    const char* file;  // what it opens
    bool asksOverPatchedRom;  // a project leaves the ROM window alone
};

class OpenRoutes : public GuiFixture {
protected:
    std::string answer;  // what the next open dialog chooses
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        editor->tileWin.logItems = true;
        dialogs::setResponderForTests([this](dialogs::Request& r) {
            if (r.kind == dialogs::Kind::Open || r.kind == dialogs::Kind::OpenMultiple)
                return answer.empty() ? std::vector<std::string>() : std::vector<std::string>{answer};
            return std::vector<std::string>();
        });
        writeBytes(at("a.chr"), std::vector<unsigned char>(4096, 0));
        writeBytes(at("game.nes"), romBytes(0x11));
        writeBytes(at("other.nes"), romBytes(0x22));
        // p2.pxp: another project, in the recent list.
        editor->openPaths({at("a.chr")});
        ASSERT_TRUE(editor->saveTarget(SaveProject, at("p2.pxp")));
        ASSERT_TRUE(editor->saveTarget(SaveProject, at("p.pxp")));
        frames(2);
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
    }
    std::string at(const std::string& name) const { return (fs::path(dir) / name).string(); }

    void makeWork(Work w) {
        ASSERT_NO_FATAL_FAILURE(restart());
        editor->tileWin.logItems = true;
        editor->recentProjects = {at("p2.pxp")};
        if (w == Work::PaintedTile) {
            // a.chr bound to p.pxp, a tile painted.
            editor->openPaths({at("p.pxp")});
            ASSERT_EQ(editor->doc.chrPath, at("a.chr"));
            editor->doc.beginEdit(nes::EditTiles);
            editor->doc.state.chr.layers[0].tiles[0].pixels[0] = 3;
            editor->doc.state.chr.recomposite(0);
        } else {
            // game.nes's tiles kept in rom.chr, then written back into the ROM window's copy.
            editor->openRom(at("game.nes"));
            ASSERT_TRUE(editor->saveTarget(SaveChr, at("rom.chr")));
            editor->saveChrIntoRom();
            ASSERT_TRUE(editor->rom.unsaved);
            ASSERT_FALSE(editor->documentUnsaved());
        }
        ASSERT_TRUE(editor->hasUnsavedChanges());
        frames(3);
    }

    // Moves the mouse down the open File menu until the submenu `label` is hovered and opens.
    bool hoverMenuEntry(const char* label) {
        ImGuiWindow* menu = window("##Menu_00");
        if (!menu) return false;
        const ImGuiID id = ImHashStr(label, 0, menu->ID);
        for (float y = menu->Pos.y + 2; y < menu->Pos.y + menu->Size.y; y += 3) {
            mouseTo(menu->Pos.x + 40, y);
            if (ImGui::GetCurrentContext()->HoveredId != id) continue;
            frames(3);
            return shown("##Menu_01");
        }
        return false;
    }

    std::vector<Route> routes() {
        auto fromMenu = [this](const char* label) {
            return [this, label](const std::string& file) {
                answer = file;
                ASSERT_TRUE(menuItem("File", label)) << label;
                frames(2);
            };
        };
        auto clickItem = [this](const std::string& suffix) {
            for (const auto& [key, rect] : editor->tileWin.items)
                if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
                    click((rect.x + rect.z) / 2, (rect.y + rect.w) / 2);
                    return true;
                }
            return false;
        };
        return {
            {"File > Open...", "Open...", "file.open", fromMenu("Open..."), "other.nes", true},
            {"Ctrl+O", nullptr, "file.open",
             [this](const std::string& file) {
                 answer = file;
                 chord(ImGuiMod_Ctrl | ImGuiKey_O);
                 frames(2);
             },
             "other.nes", true},
            {"the tool bar's Open", nullptr, nullptr,
             [this, clickItem](const std::string& file) {
                 answer = file;
                 ASSERT_TRUE(clickItem("/Open (Ctrl+O)"));
                 frames(2);
             },
             "other.nes", true},
            {"File > Open ROM / Binary...", "Open ROM / Binary...", "file.openRom", fromMenu("Open ROM / Binary..."),
             "other.nes", true},
            {"the ROM window's Open...", nullptr, nullptr,
             [this, clickItem](const std::string& file) {
                 answer = file;
                 editor->showRomView = true;
                 frames(3);
                 ASSERT_TRUE(clickItem("RomView/open"));
                 frames(2);
             },
             "other.nes", true},
            {"a drop on the window", nullptr, nullptr,
             [this](const std::string& file) {
                 // The window's own drop callback, as GLFW calls it.
                 const GLFWdropfun drop = glfwSetDropCallback(app.window, nullptr);
                 glfwSetDropCallback(app.window, drop);
                 ASSERT_NE(drop, nullptr);
                 const char* paths[] = {file.c_str()};
                 drop(app.window, 1, paths);
                 frames(2);
             },
             "other.nes", true},
            {"File > Open Recent", "Open Recent", nullptr,
             [this, clickItem](const std::string&) {
                 ASSERT_TRUE(openMenu("File"));
                 ASSERT_TRUE(hoverMenuEntry("      Open Recent"));
                 // Whichever entry it is (p.pxp, opened for the work, may come first).
                 const size_t entry = editor->recentProjects[0] == at("p2.pxp") ? 0 : 1;
                 ASSERT_TRUE(clickItem("/p2.pxp##r" + std::to_string(entry)));
                 frames(2);
             },
             "p2.pxp", false},
        };
    }
};

// Each route over each kind of work: asked first, nothing replaced, and Cancel says what was not
// opened.
TEST_F(OpenRoutes, EveryRouteAsksBeforeReplacingWorkInNoFile) {
    for (const Work work : {Work::PaintedTile, Work::PatchedRom}) {
        for (const Route& r : routes()) {
            SCOPED_TRACE(std::string(r.name) + (work == Work::PaintedTile ? " over a painted tile" : " over the patched ROM"));
            ASSERT_NO_FATAL_FAILURE(makeWork(work));
            const std::vector<unsigned char> romBefore = editor->rom.bytes;
            const std::string romPath = editor->rom.path;
            const uint8_t pixel = editor->doc.state.chr.layers[0].tiles[0].pixels[0];
            const std::string chrPath = editor->doc.chrPath;
            ASSERT_NO_FATAL_FAILURE(r.open(at(r.file)));
            const bool asks = work == Work::PaintedTile || r.asksOverPatchedRom;
            EXPECT_EQ(popupOpen(kUnsaved), asks);
            if (!asks) {
                // The project opened, and the ROM window's copy is still the unsaved one.
                EXPECT_EQ(editor->doc.projectPath, at(r.file));
                EXPECT_EQ(editor->rom.bytes, romBefore);
                EXPECT_TRUE(editor->rom.unsaved);
                continue;
            }
            // Nothing replaced before the answer.
            EXPECT_EQ(editor->rom.bytes, romBefore);
            EXPECT_EQ(editor->rom.path, romPath);
            EXPECT_EQ(editor->doc.state.chr.layers[0].tiles[0].pixels[0], pixel);
            EXPECT_EQ(editor->doc.chrPath, chrPath);
            key(ImGuiKey_Escape);  // "Cancel"
            frames(2);
            EXPECT_FALSE(popupOpen(kUnsaved));
            EXPECT_EQ(editor->statusText, std::string(r.file) + " was not opened: the work on show stays.");
            EXPECT_EQ(editor->rom.bytes, romBefore);
            EXPECT_EQ(editor->doc.state.chr.layers[0].tiles[0].pixels[0], pixel);
            EXPECT_EQ(editor->doc.chrPath, chrPath);
            EXPECT_TRUE(editor->hasUnsavedChanges());
        }
    }
}

// The table is whole: every item of the File menu and every File shortcut either opens a file by
// a route above or is named here as one that replaces nothing the user made.
TEST_F(OpenRoutes, TheRouteTableCoversEveryFileMenuItemAndShortcut) {
    static const std::set<std::string> kNoOpen = {
        "New",                                        // asks as Quit does, by its own rule
        "Save All", "Save Project As...", "Save CHR As...", "Save Palette As...", "Save Nametable As...",
        "Import Image...",                            // into the Import Image window, which asks itself
        "Import Image from Clipboard",                // the same window
        "Import Emulator Dump...",                    // adds to the dump window's list; replaces nothing
        "Save CHR into ROM",                          // writes into the ROM window's copy
        "Import NEXXT Metasprite Bank (.msb)...",     // appends sprites, one undo step
        "Export Nametable PNG...", "Export Map PNG...", "Export Sprite GIF...", "Export Sprite PNG Strip...",
        "Export CHR Sheet PNG...", "Export NEXXT Session (.nss)...", "Export NEXXT Metasprite Bank (.msb)...",
        "Set Projects Folder...",
    };
    std::set<std::string> routeItems, routeActions;
    for (const Route& r : routes()) {
        if (r.menuItem) routeItems.insert(r.menuItem);
        if (r.action) routeActions.insert(r.action);
    }
    ASSERT_TRUE(openMenu("File"));
    frames(1);
    int seen = 0;
    for (const auto& [key, rect] : editor->tileWin.items) {
        if (key.rfind("##Menu_00/", 0) != 0) continue;
        const std::string item = plain(key.substr(10));
        ++seen;
        EXPECT_TRUE(routeItems.count(item) || kNoOpen.count(item))
            << "File > " << item << " is neither a route of the table nor an item that opens nothing";
    }
    EXPECT_GT(seen, 15);
    // "Open Recent" is a submenu: its entries are the route.
    EXPECT_TRUE(routeItems.count("Open Recent"));
    for (const keys::Action& a : keys::actions()) {
        if (std::string(a.category) != "File") continue;
        const std::string id = a.id;
        const bool noOpen = id == "file.new" || id == "file.save" || id == "file.import" || id == "file.importClip";
        EXPECT_TRUE(routeActions.count(id) || noOpen) << "the shortcut " << id << " is in no row of the table";
    }
}

}  // namespace
