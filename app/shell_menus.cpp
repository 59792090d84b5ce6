// The main menu bar, its eight menus (also drawn inside torn-off windows), the tear-off line and
// the status bar.
//
// Sections:
//   [Bar]        the menu bar, tear-off line, torn-off windows
//   [File]
//   [Edit]
//   [Nametable]
//   [Sprite]
//   [View]
//   [Help]
//   [Status]     the status bar
#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>

#include "ui/tooltip.h"
#include "app/applog.h"
#include "app/editor.h"
#include "ui/icons.h"
#include "ui/shortcuts.h"
#include "ui/theme.h"

namespace {

std::string keyText(const char* action) { return keys::label(action, false); }

// One menu item. `action` gives its key text and is asked whether it is built: the item of an
// action not built yet is disabled, with a tooltip that says so. With `checked` it is a check item.
bool item(Editor& e, const char* label, const char* action = nullptr, bool enabled = true, bool* checked = nullptr) {
    // Stays empty unless actionAvailable returns false, which is the one case where the tooltip
    // below reads it.
    std::string why;
    // An item without an action id has nothing to look up and counts as built.
    const bool built = !action || e.actionAvailable(action, &why);
    const std::string k = action ? keyText(action) : std::string();
    // Points into `k`, so `k` has to live until MenuItem has drawn the text. An action without a
    // key passes null, and ImGui then draws no shortcut.
    const char* shortcut = k.empty() ? nullptr : k.c_str();
    // With a pointer, ImGui flips the bool itself on a click and draws the tick from it. The other
    // overload gets a fixed false, so a plain item never shows a tick.
    const bool chosen = checked ? ImGui::MenuItem(label, shortcut, checked, enabled && built)
                                : ImGui::MenuItem(label, shortcut, false, enabled && built);
    logItem(e, label);
    if (!built) ui::hoverTip(why.c_str());
    return chosen;
}

// A check item that shows or hides a panel (`id` is its window id). An open panel behind another
// tab of its dock leaf is brought to the front rather than closed, and a panel that opens comes to
// the front, so the item always ends with the panel in view or gone.
void panelItem(Editor& e, const char* label, const char* id, bool* shown, const char* action = nullptr) {
    // A copy, because ImGui flips the bool it is given as soon as the item is clicked. For an open
    // panel hidden behind another tab the copy turns false, but `*shown` must stay true, as the
    // click then only raises the panel.
    bool checked = *shown;
    if (!item(e, label, action, true, &checked)) return;
    if (*shown && e.dock.behindTab(id)) {
        e.bringToFront(id);
        return;
    }
    *shown = checked;
    // Comes after the flag is set, so the panel already counts as shown when it is raised. Closing
    // a panel skips this.
    if (*shown) e.bringToFront(id);
}

// Used while menus are drawn, so a path that cannot be examined must not throw: the error code
// overload turns failure into false, the same answer as for a missing file. A folder counts as
// existing too.
bool fileExists(const std::string& path) {
    std::error_code ec;
    const auto st = std::filesystem::status(std::filesystem::u8path(path), ec);
    return !ec && std::filesystem::exists(st);
}

// Takes and returns UTF-8, the encoding ImGui expects in labels, whatever encoding the platform
// uses for its own paths.
std::string fileNameOf(const std::string& path) { return std::filesystem::u8path(path).filename().u8string(); }

}  // namespace

// =============================================================================================
// [Bar]

void Editor::drawMainMenu() {
    // ImGui wants the matching End call only when this Begin returned true; the same holds for
    // each BeginMenu and EndMenu pair below.
    if (!ImGui::BeginMainMenuBar()) return;
    for (int i = 0; i < kMenuCount; ++i) {
        if (ImGui::BeginMenu(kMenuNames[i])) {
            // A menu that is already torn off still opens from the bar, just without the tear
            // line, so it cannot be torn off a second time.
            if (!menuTorn[i]) menuTearLine(i);
            menuBody(i);
            ImGui::EndMenu();
        }
    }
    ImGui::EndMainMenuBar();
}

// An unlabelled Selectable serves as the click area and the dashes are painted over it. A click
// only records the request; drawTornMenus makes the window from these flags.
void Editor::menuTearLine(int menu) {
    const float fs = ImGui::GetFontSize();
    // The available width can be small in a menu that sizes itself to its items, so at least ten
    // font sizes are asked for. With a font size of 16 that is 160 pixels.
    const float w = std::max(10.0f * fs, ImGui::GetContentRegionAvail().x);
    const float h = 0.55f * fs;
    if (ImGui::Selectable("##tear", false, 0, ImVec2(w, h))) {
        menuTorn[menu] = true;
        // The window is to appear where the click was, so the mouse position is stored now; by the
        // time the window is drawn the mouse may have moved.
        tornPos[menu] = ImGui::GetIO().MousePos;
        tornPlace[menu] = true;
    }
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 min = ImGui::GetItemRectMin();
    const float y = min.y + 0.28f * fs;
    const ImU32 col = hovered ? (ImU32)ui::kAccent : (ImU32)0x8ca09696;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Dashes are 4 pixels long with gaps of 4, and the last is cut at the right edge: with a width
    // of 162 the dash starting at 160 ends at 162, not 164.
    for (float x = 0; x < w; x += 8.0f) dl->AddLine(ImVec2(min.x + x, y), ImVec2(min.x + std::min(x + 4.0f, w), y), col, 1.5f);
    if (hovered) ImGui::SetTooltip("Tear off: keep this menu open as a floating window");
}

void Editor::drawTornMenus() {
    for (int i = 0; i < kMenuCount; ++i) {
        if (!menuTorn[i]) continue;
        // Placed once, on the first frame after tearing off, with the middle of the top edge at
        // the stored mouse position. Were the flag left set, the Always condition would pull the
        // window back each frame and it could not be dragged.
        if (tornPlace[i]) {
            ImGui::SetNextWindowPos(tornPos[i], ImGuiCond_Always, ImVec2(0.5f, 0.0f));
            tornPlace[i] = false;
        }
        char title[64];
        // ImGui takes the window's identity from the part starting at the three hash signs and
        // shows only what stands before it. A menu named File gives File###TornMenuFile, which
        // keeps it apart from other windows showing the same title.
        std::snprintf(title, sizeof title, "%s###TornMenu%s", kMenuNames[i], kMenuNames[i]);
        bool open = true;
        if (ImGui::Begin(title, &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) menuBody(i);
        // Unlike menus, a window needs its End call even when Begin returned false, for example
        // when it is fully clipped.
        ImGui::End();
        // `open` turns false when the window's close button is clicked. Clearing the flag also
        // brings the tear line back in the bar's menu.
        if (!open) menuTorn[i] = false;
    }
}

// The index is the position in kMenuNames, so the cases must keep the order of that table. The
// same body can run twice in one frame, in the open bar menu and in its torn-off window, so it
// must not rely on being inside a popup.
void Editor::menuBody(int menu) {
    switch (menu) {
        // ------------------------------------------------------------------------ [File]
        case 0: {
            if (item(*this, ICON_NEW "  New", "file.new")) actionNew();
            if (item(*this, ICON_OPEN "  Open...", "file.open")) actionOpen();
            // Holds a copy of the clicked path, not a reference into recentProjects, so it stays
            // valid whatever happens to that list before the path is opened at the end of this
            // case.
            std::string chosen;
            if (ImGui::BeginMenu("      Open Recent", !recentProjects.empty())) {
                for (size_t i = 0; i < recentProjects.size(); ++i) {
                    const std::string& path = recentProjects[i];
                    // An empty entry is treated as missing without asking the disk. For the others
                    // the disk is asked again on each frame the submenu is open, so a file that
                    // comes back becomes clickable at once.
                    const bool exists = !path.empty() && fileExists(path);
                    // Two projects in different folders can share a file name, and equal labels
                    // would clash as ImGui ids. The index after the hash signs is not displayed
                    // but keeps them apart: a.txt##r0 and a.txt##r1 both read a.txt.
                    const std::string label = fileNameOf(path) + "##r" + std::to_string(i);
                    if (ImGui::MenuItem(label.c_str(), nullptr, false, exists)) chosen = path;
                    logItem(*this, label);
                    // Entries whose file is gone are disabled, and ImGui ignores hovering on
                    // disabled items unless told otherwise. Without the second flag the "not
                    // found" note would never appear.
                    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled))
                        ImGui::SetTooltip("%s%s", path.c_str(), exists ? "" : "\n(not found)");
                }
                ImGui::Separator();
                if (ImGui::MenuItem("Clear Recent")) {
                    recentProjects.clear();
                    // ImGui saves its settings only after something marks them as changed, and
                    // emptying this list is not a change it notices by itself.
                    ImGui::MarkIniSettingsDirty();
                }
                ImGui::EndMenu();
            }
            ImGui::Separator();
            if (item(*this, ICON_SAVE "  Save All", "file.save", saveAllHasWork())) actionSaveAll();
            if (item(*this, ICON_PROJECT "  Save Project As...")) actionSaveAs(SaveProject);
            if (item(*this, "      Save CHR As...")) actionSaveAs(SaveChr);
            if (item(*this, "      Save Palette As...")) actionSaveAs(SavePalette);
            if (item(*this, "      Save Nametable As...")) actionSaveAs(SaveNametable);
            ImGui::Separator();
            if (item(*this, ICON_IMPORT "  Import Image...", "file.import")) actionImportImage();
            if (item(*this, "      Open ROM / Binary...", "file.openRom")) actionOpenRom();
            if (item(*this, "      Import Emulator Dump...", "file.importDump")) actionImportDump();
            if (item(*this, "      Save CHR into ROM", "file.saveChrIntoRom", romHasChrArea())) saveChrIntoRom();
            if (item(*this, "      Import NEXXT Metasprite Bank (.msb)...", "file.importMsb")) actionImportMsb();
            if (item(*this, "      Import Image from Clipboard", "file.importClip")) importFromClipboard();
            ImGui::Separator();
            const bool hasSprite = curSprite() != nullptr;
            if (item(*this, ICON_EXPORT_IMAGE "  Export Nametable PNG...")) actionExportNametablePng();
            // A map of one screen has nothing beyond the nametable export: 1 x 1 gives 1 and
            // disables the item, 2 x 1 gives 2 and enables it. The number passed here and in the
            // next two items is the kind actionExportImage switches on: 1 map, 2 GIF, 3 strip.
            if (item(*this, ICON_EXPORT_IMAGE "  Export Map PNG...", nullptr, doc.state.mapWidth * doc.state.mapHeight > 1)) actionExportImage(1);
            if (item(*this, ICON_EXPORT_IMAGE "  Export Sprite GIF...", nullptr, hasSprite)) actionExportImage(2);
            if (item(*this, ICON_EXPORT_IMAGE "  Export Sprite PNG Strip...", nullptr, hasSprite)) actionExportImage(3);
            if (ImGui::BeginMenu("      Image Export Scale")) {
                // The scale is used by the map, GIF and strip exports. The nametable and CHR sheet
                // exports do not take it.
                for (int s : {1, 2, 3, 4, 6, 8}) {
                    char label[8];
                    std::snprintf(label, sizeof label, "%dx", s);
                    if (ImGui::MenuItem(label, nullptr, exportScale == s)) exportScale = s;
                }
                ImGui::EndMenu();
            }
            if (item(*this, "      Export CHR Sheet PNG...")) actionExportChrPng();
            if (item(*this, "      Export NEXXT Session (.nss)...", "file.exportNss")) actionExportNss();
            if (item(*this, "      Export NEXXT Metasprite Bank (.msb)...", "file.exportMsb")) actionExportMsb();
            ImGui::Separator();
            if (item(*this, ICON_FOLDER "  Set Projects Folder...")) actionSetProjectsFolder();
            if (!projectsFolder.empty()) ImGui::TextDisabled("      %s", projectsFolder.c_str());
            ImGui::Separator();
            // Only raises GLFW's close flag; the program goes on with this frame, and whoever
            // polls the flag decides what happens next. The key text is just a label here.
            if (ImGui::MenuItem("      Exit", "Alt+F4") && window) glfwSetWindowShouldClose(window, GLFW_TRUE);
            // Opened after the menu's items, so the menu closes first.
            if (!chosen.empty()) openPaths({chosen});
            break;
        }
        // ------------------------------------------------------------------------ [Edit]
        case 1: {
            const bool ntFloats = ntWin.ntSel.floating;
            // Floating pixels or cells count as something to undo even when the undo stack is
            // still empty, so the item stays usable right after a lift or a paste.
            if (item(*this, ICON_UNDO "  Undo", "edit.undo", !doc.undoStack.empty() || canvasHasFloating() || ntFloats)) undo();
            if (item(*this, ICON_REDO "  Redo", "edit.redo", !doc.redoStack.empty())) redo();
            ImGui::Separator();
            // The clipboard items act on the Nametable's cells while its selection keys are active.
            const bool nt = ntSelKeysActive();
            // The edit functions ask ntSelKeysActive again and route the call themselves. For
            // nametable cells the merged argument has no effect, so Copy and Copy Merged do the
            // same there.
            if (item(*this, ICON_COPY "  Copy", "edit.copy")) editCopy(false);
            if (item(*this, ICON_LAYERS "  Copy Merged", "edit.copyMerged")) editCopy(true);
            // Cells and canvas have separate clipboards, so the item looks at the one editPaste
            // would use: cells copied from the nametable do not enable pasting onto the canvas.
            if (item(*this, ICON_PASTE "  Paste", "edit.paste", nt ? !ntWin.ntClipboard.empty() : canvasClipboardFull()))
                editPaste();
            if (item(*this, ICON_TRASH "  Clear", "edit.clear")) editClear();
            if (item(*this, ICON_LOOP "  Swap Colors...", "edit.swapColors")) showSwapColors = true;
            ImGui::Separator();
            if (item(*this, "      Select All", "edit.selectAll")) editSelectAll();
            if (item(*this, "      Deselect", "edit.deselect", nt || canvasHasSelection() || canvasHasFloating()))
                editDeselect();
            ImGui::Separator();
            // These items call the canvas functions directly. Sending a flip to the items of a
            // nametable layer is done in handleShortcuts, for the keys.
            if (item(*this, ICON_FLIP_H "  Flip Horizontal", "edit.flipH")) canvasFlip(true);
            if (item(*this, ICON_FLIP_V "  Flip Vertical", "edit.flipV")) canvasFlip(false);
            // The two escaped bytes are the degree sign in UTF-8. A hex escape swallows any hex
            // digit that follows it, so text added after them has to start a new string literal.
            if (item(*this, ICON_ROTATE "  Rotate 90\xc2\xb0", "edit.rotate")) canvasRotate();
            ImGui::Separator();
            if (item(*this, "      Save Checkpoint", "edit.checkpoint")) actionSaveCheckpoint();
            std::string why;
            // item() can only draw a plain entry, not a submenu, so the check and the tooltip for
            // an action that is not built are repeated by hand here.
            const bool restoreBuilt = actionAvailable("edit.restore", &why);
            const bool restoreOpen = ImGui::BeginMenu("      Restore Checkpoint", restoreBuilt && checkpointCount() > 0);
            if (!restoreBuilt) ui::hoverTip(why.c_str());
            if (restoreOpen) {
                for (int i = 0; i < checkpointCount(); ++i) {
                    // Checkpoint names may repeat, so each entry gets its index as its id.
                    ImGui::PushID(i);
                    // The key belongs to the first entry because edit.restore in handleShortcuts
                    // restores index 0.
                    if (ImGui::MenuItem(checkpointName(i).c_str(), i == 0 ? "F9" : nullptr)) actionRestoreCheckpoint(i);
                    ImGui::PopID();
                }
                ImGui::Separator();
                if (ImGui::MenuItem("Forget all checkpoints")) forgetCheckpoints();
                ImGui::EndMenu();
            }
            break;
        }
        // ------------------------------------------------------------------------ [Nametable]
        case 2: {
            nes::DocState& s = doc.state;
            // Both tile fills share this, so each makes a single edit: beginEdit comes before the
            // first cell changes, and the revision goes up once after the last. The 960 cells are
            // 32 columns by 30 rows.
            auto fillTiles = [&](uint8_t tile) {
                doc.beginEdit(nes::EditNametable);
                for (int i = 0; i < 960; ++i) doc.state.nametable.tiles[i] = tile;
                ++doc.revision;
            };
            // curTile counts through all banks, while a nametable cell holds one byte, so only the
            // number within the bank is kept. Tile 300, which is number 44 of bank 1, fills the
            // cells with 44.
            if (ImGui::MenuItem("Fill With Current Tile")) fillTiles((uint8_t)(curTile & 0xFF));
            if (ImGui::MenuItem("Clear Tiles")) fillTiles(0);
            if (ImGui::MenuItem("Clear Attributes")) {
                doc.beginEdit(nes::EditNametable);
                for (uint8_t& a : doc.state.nametable.attributes) a = 0;
                ++doc.revision;
            }
            ImGui::Separator();
            panelItem(*this, "Map (multiple screens)", "Map", &showMap);
            panelItem(*this, "Metatiles", "Metatiles", &showMetatiles);
            panelItem(*this, "Properties / Collision", "Props", &showProperties);
            panelItem(*this, "Tile Cleanup...", "Cleanup", &showTileCleanup, "window.tileCleanup");
            panelItem(*this, "Palette Fades...", "Fades", &showPaletteFades, "window.paletteFades");
            panelItem(*this, "Color Cycling and Palette Swaps...", "ColorCycles", &showColorCycles, "window.colorCycles");
            ImGui::Separator();
            if (ImGui::BeginMenu("MMC5")) {
                // A copy that the click flips. The document's own flag is left to setMmc5, which
                // receives the new value.
                bool on = s.mmc5 != 0;
                if (item(*this, "MMC5 Mode (palette and bank per tile)", "nt.mmc5", true, &on)) setMmc5(on, false);
                ImGui::Separator();
                // Both exports share one action id, so they become available together; the
                // argument picks the source and header pair instead of the binary file.
                if (item(*this, "Export ExRAM (.bin)...", "nt.exportExram", s.mmc5 != 0)) actionExportExram(false);
                if (item(*this, "Export ExRAM (.s + .h)...", "nt.exportExram", s.mmc5 != 0)) actionExportExram(true);
                ImGui::EndMenu();
            }
            if (ImGui::BeginMenu("Background Bank")) {
                // The list follows the document's bank count, so it needs no limit of its own. The
                // tick comes from bgBank, and a click goes through setBgBank instead of writing
                // the state here.
                for (int b = 0; b < s.chr.banks; ++b) {
                    char label[24];
                    std::snprintf(label, sizeof label, "Bank %d", b);
                    if (ImGui::MenuItem(label, nullptr, s.bgBank == b)) setBgBank(b);
                }
                ImGui::EndMenu();
            }
            break;
        }
        // ------------------------------------------------------------------------ [Sprite]
        case 3: {
            // Null when there is no current sprite. The items that need one are disabled then, and
            // a disabled item never reports a click, so the code behind them may use the pointer
            // without testing it again.
            nes::Sprite* sp = curSprite();
            // The dialogs and the origin pick live in the Sprite window: it comes to the front first,
            // or a window behind another tab would never open them.
            if (item(*this, ICON_PLUS "  New Sprite...", "sprite.new")) {
                showSprite = true;
                bringToFront("Sprite");
                newSpriteDelay = 5;
            }
            if (item(*this, ICON_SCALING "  Name and Canvas Size...", "sprite.settings", sp != nullptr)) {
                showSprite = true;
                bringToFront("Sprite");
                // The dialog edits copies of the size and name, so opening it leaves the sprite as
                // it is.
                spriteDlgWidth = sp->width;
                spriteDlgHeight = sp->height;
                // Takes at most 47 bytes, so a name of 60 bytes arrives as its first 47, and
                // snprintf always ends the text within the buffer.
                std::snprintf(spriteDlgName, sizeof spriteDlgName, "%.47s", sp->name.c_str());
                spriteSettingsDelay = 5;
            }
            ImGui::Separator();
            // Does the same as the sprite.play key in handleShortcuts, so a change to one belongs
            // in the other. The time is reset both on starting and on stopping, so Play does not
            // resume from the old time.
            if (ImGui::MenuItem(playing ? ICON_PAUSE "  Stop" : ICON_PLAY "  Play", "Space", false, sp != nullptr)) {
                playing = !playing;
                playTime = 0;
            }
            if (ImGui::MenuItem(ICON_PREV "  Previous Frame", ",", false, sp != nullptr)) spriteFrameStep(-1);
            if (ImGui::MenuItem(ICON_NEXT "  Next Frame", ".", false, sp != nullptr)) spriteFrameStep(1);
            ImGui::Separator();
            ImGui::MenuItem(ICON_ONION "  Onion Skin", nullptr, &onionSkin);
            ImGui::MenuItem(ICON_HARDWARE "  Show Hardware Sprites", nullptr, &showHwSprites);
            if (item(*this, ICON_ORIGIN "  Set Origin...", "sprite.setOrigin", sp != nullptr)) {
                showSprite = true;
                bringToFront("Sprite");
                setOriginMode = true;
            }
            ImGui::Separator();
            // Building and exporting only need the document to hold some sprite; unlike the items
            // above, they do not depend on one being current.
            const bool any = !doc.state.sprites.empty();
            if (item(*this, ICON_BUILD "  Build Tiles into CHR", "sprite.buildTiles", any)) actionBuildSpriteTiles(false);
            if (item(*this, ICON_EXPORT_CODE "  Export Metasprites (.s / .h)...", "sprite.export", any)) actionExportSprites();
            panelItem(*this, ICON_LIST "  Sprite Manager", "SpriteMgr", &showSpriteManager);
            panelItem(*this, ICON_SPRITE "  Boss Setup (large sprites)", "Boss", &showBossSetup, "window.bossSetup");
            break;
        }
        // ------------------------------------------------------------------------ [View]
        case 4: {
            // The second text is the panel's id in the dock tree, as used in buildDefaultTree, not
            // a caption. It must match exactly, or behindTab and bringToFront would be asked about
            // a panel that is not there. Panels listed in other menus as well share one flag, so
            // their ticks agree.
            panelItem(*this, "Tools", "Toolbar", &showTools);
            ImGui::MenuItem("Drawing Toolbar (floating)", nullptr, &showDrawingToolbar);
            panelItem(*this, "Nametable", "Nametable", &showNametable);
            panelItem(*this, "Tileset", "Tileset", &showTileset);
            panelItem(*this, "Tile Editor", "TileEditor", &showTileEditor);
            panelItem(*this, "Layers", "Layers", &showLayers);
            // At the limit the item is greyed out and the tooltip below changes from what the item
            // does to why it cannot be used.
            const bool roomForLayers = (int)tileWin.layerWins.size() < kMaxLayerWins;
            if (ImGui::MenuItem("New Layers Window", nullptr, false, roomForLayers)) addLayersWindow();
            ui::hoverTip(roomForLayers ? "Another Layers panel to dock somewhere else (e.g. one by the Tile Editor, one by the Sprite editor)."
                                       : layerWinsFullText().c_str());
            panelItem(*this, "Sprite", "Sprite", &showSprite);
            panelItem(*this, "Timeline", "Timeline", &showTimeline);
            panelItem(*this, "Sprite Manager", "SpriteMgr", &showSpriteManager);
            panelItem(*this, "Palettes", "Palettes", &showPalettes);
            panelItem(*this, "Import Image", "Import", &importState.open, "window.import");
            panelItem(*this, "Screens", "Screens", &showScreens);
            panelItem(*this, "ROM / Binary View", "RomView", &showRomView, "window.romView");
            panelItem(*this, "CHR Animation", "ChrAnim", &showChrAnimation, "window.chrAnimation");
            panelItem(*this, "Particles", "Particles", &showParticles, "window.particles");
            panelItem(*this, "Auto-tile Terrains", "Terrain", &showTerrains, "window.terrains");
            panelItem(*this, "Scroll / Mirroring Preview", "Scroll", &showScroll, "window.scroll");
            panelItem(*this, "Undo History", "History", &showUndoHistory);
            panelItem(*this, "Game Objects", "Objects", &showGameObjects, "window.gameObjects");
            panelItem(*this, "Map", "Map", &showMap);
            panelItem(*this, "Metatiles", "Metatiles", &showMetatiles);
            panelItem(*this, "Properties", "Props", &showProperties);
            panelItem(*this, "Tile Cleanup", "Cleanup", &showTileCleanup, "window.tileCleanup");
            panelItem(*this, "Palette Fades", "Fades", &showPaletteFades, "window.paletteFades");
            panelItem(*this, "Color Cycling", "ColorCycles", &showColorCycles, "window.colorCycles");
            panelItem(*this, "Boss Setup", "Boss", &showBossSetup, "window.bossSetup");
            panelItem(*this, "Nametable Layers", "NtLayers", &showNametableLayers, "window.ntLayers");
            panelItem(*this, "Sounds", "Sounds", &showSounds, "window.sounds");
            panelItem(*this, "Text Font", "TextFont", &showTextFont, "window.textFont");
            ImGui::Separator();
            panelItem(*this, "HUD / UI Boxes", "HudMaker", &showHudMaker, "window.hud");
            panelItem(*this, "Reference Image...", "RefImage", &showRefImage, "window.refImage");
            // Kept in a variable because MenuItem receives a pointer into it. The view.grid key
            // toggles the same flag, so the tick follows the key too.
            const std::string gridKey = keyText("view.grid");
            ImGui::MenuItem("Show Tile Grid", gridKey.empty() ? nullptr : gridKey.c_str(), &showTileGrid);
            ImGui::MenuItem("Show Attribute Grid", nullptr, &showAttrGrid);
            ImGui::MenuItem("Show Tile Numbers", nullptr, &showTileNumbers);
            ImGui::MenuItem("Show Palette Numbers", nullptr, &showPaletteNumbers);
            ImGui::MenuItem("Drawing Tools in the Top Bar", nullptr, &drawToolsInTop);
            ui::hoverTip("The drawing tools are in the floating Drawing Toolbar. Turn this on to also have them in the top Tools bar\n"
                    "(they show there anyway while the Drawing Toolbar is closed).");
            ImGui::MenuItem("Smooth Nametable", nullptr, &smoothNametable);
            ImGui::Separator();
            if (ImGui::BeginMenu("Icons")) {
                if (ImGui::MenuItem("Export Icons...")) actionExportIcons();
                // Only leaves a request; no icon is replaced while this menu, which draws icons
                // itself, is still being submitted.
                if (ImGui::MenuItem("Reload Icons")) reloadIcons = true;
                if (ImGui::MenuItem("How to Replace Icons...")) showIconHelp = true;
                ImGui::EndMenu();
            }
            break;
        }
        case 5: menuWorkspaces(); break;
        case 6: menuGame(); break;
        // ------------------------------------------------------------------------ [Help]
        case 7: {
            const std::string helpKey = keyText("view.help");
            ImGui::MenuItem("Shortcut List", helpKey.empty() ? nullptr : helpKey.c_str(), &showShortcutList);
            if (ImGui::MenuItem("Open Log Folder")) openLogFolder();
            // The joined text is a temporary that lives until the whole call ends, so the pointer
            // may be used inside hoverTip but must not be stored.
            ui::hoverTip(("pixaroon_log.txt (this run), pixaroon_log_prev.txt (the run before) and crash reports, in " +
                          applog::dir() + " (where the settings are kept).").c_str());
            if (ImGui::MenuItem("About Pixaroon")) showAbout = true;
            break;
        }
        default: break;
    }
}

// =============================================================================================
// [Status]

namespace {

// The bar's window. Its first submission in a frame takes its row off the viewport's work area;
// a later one in the same frame adds to the same window.
bool beginStatusBar() {
    // One frame height is enough for a single row of text, which is why messages pass through
    // oneLine first. Callers must call ImGui::End whether this returns true or false.
    const float h = ImGui::GetFrameHeight();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 2));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_MenuBarBg));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoSavedSettings;
    const bool open = ImGui::BeginViewportSideBar("##StatusBar", ImGui::GetMainViewport(), ImGuiDir_Down, h, flags);
    // Begin has already read the padding and the background colour, so both are restored here and
    // do not leak into what the caller draws.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    return open;
}

// The bar has one row: a message's line breaks become single spaces.
std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            // Breaks before any text leave no gap, and one at the end is never followed by a
            // character that would turn it into a space. Text made of a break, A, three breaks, B
            // and a break comes out as "A B".
            gap = !out.empty();
            continue;
        }
        // A gap is only set once `out` holds text, so back() has a character to read. No space is
        // added where one already stands on either side of the break.
        if (gap && c != ' ' && out.back() != ' ') out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

}  // namespace

// Submitted empty before the dock space, so the dock leaves the bar's row free; its text is drawn
// by drawStatusBar after the panels have reported what is under the mouse.
void Editor::reserveStatusBar() {
    beginStatusBar();
    ImGui::End();
}

void Editor::drawStatusBar() {
    if (beginStatusBar()) {
        // The x position where the message ends, measured inside the window; without a message it
        // is the start of the row.
        float after = ImGui::GetCursorPosX();
        if (!statusText.empty()) {
            ImGui::AlignTextToFramePadding();
            // An older message is not removed, only drawn in a dimmer colour, so it can still be
            // read until another replaces it.
            const bool fresh = ImGui::GetTime() - statusTime < kStatusFreshSeconds;
            // The message goes through "%s" because a file name in it may contain a percent sign,
            // which would otherwise be read as a format.
            ImGui::TextColored(fresh ? ImVec4(0.87f, 0.88f, 0.90f, 1.0f) : ImVec4(0.50f, 0.52f, 0.58f, 1.0f), "%s", oneLine(statusText).c_str());
            // ImGui reports item rectangles in screen coordinates, while SetCursorPosX below
            // counts from the window's left edge, so the window position is subtracted.
            after = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
            ImGui::SameLine();
        }
        char right[320];
        // Tile 300 reads as "Tile $2C bank 1". Text beyond the buffer is cut off, not written past
        // its end.
        std::snprintf(right, sizeof right, "%s    %s    Tile $%02X bank %d    %s", statusInfo.c_str(), currentToolName(),
                      curTile & 0xFF, curTile / 256, saveMarks().c_str());
        const float w = ImGui::CalcTextSize(right).x;
        // Right-aligned with a margin of 12 pixels, but at least 20 pixels after the message. In a
        // window 800 wide, a text of 300 starts at 488; if the message ends at 500, it starts at
        // 520 instead and runs out of the window on the right, leaving the message readable.
        ImGui::SetCursorPosX(std::max(ImGui::GetWindowWidth() - w - 12.0f, after + 20.0f));
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", right);
    }
    ImGui::End();
}
