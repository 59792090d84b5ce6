// The Screens panel (the document's screens list as rows with thumbnails) and the palette-set
// list the Palettes window draws into its list region. Both lists switch the current element with
// a click, without an undo step, and make every other change one undo step.
//
// Sections:
//   [Row maths]      uniform screens, the shown screen, the texts of a row, sizes, drop places
//   [Rows]           what the two lists share: drag and drop of rows, the rename field
//   [Screens]        setScreenItem, the thumbnails, drawScreens
//   [Palette sets]   drawPaletteList with its .pal import and export
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/dialogs.h"
#include "app/editor.h"
#include "nes/codegen.h"
#include "nes/screens.h"
#include "nes/gametemplate.h"
#include "nes/palette.h"
#include "nes/render.h"
#include "nes/screens_io.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

// =============================================================================================
// [Row maths]

namespace {

const ImU32 kFactsGrey = IM_COL32(0x8C, 0x91, 0x9B, 0xFF);
constexpr const char* kMiddleDot = "\xC2\xB7";
constexpr const char* kTimes = "\xC3\x97";

// A map side as the rows use it: a project file may carry any number.
int mapSide(int v) { return std::clamp(v, 1, 16); }

std::string itemName(const nes::DocState& s, int item) {
    return s.screenItems.empty() ? std::string("Screen 1") : s.screenItems[(size_t)item].name;
}

std::string setName(const nes::DocState& s, int set) {
    return s.paletteSets.empty() ? std::string("Palette 1") : s.paletteSets[(size_t)set].name;
}

}  // namespace

namespace screensview {

bool uniformScreen(const nes::Nametable& nt) {
    auto paletteOf = [&](int cell) {
        if (nt.mmc5) return (int)nt.exPalette[cell];
        return (int)nt.attributes[(cell / 32 / 2) * 16 + (cell % 32) / 2];
    };
    const int tile = nt.tiles[0], palette = paletteOf(0);
    for (int cell = 1; cell < 960; ++cell)
        if (nt.tiles[cell] != tile || paletteOf(cell) != palette) return false;
    return true;
}

int shownScreen(const nes::DocState& s, int item) {
    int w = 1, h = 1, bank = 0;
    nes::itemInfo(s, item, w, h, bank);
    const int count = mapSide(w) * mapSide(h);
    for (int j = 0; j < count; ++j)
        if (!uniformScreen(nes::itemScreen(s, item, j))) return j;
    return 0;
}

std::string factsLine(const nes::DocState& s, int item, int shown) {
    int w = 1, h = 1, bank = 0;
    nes::itemInfo(s, item, w, h, bank);
    w = mapSide(w);
    h = mapSide(h);
    char text[96];
    if (w * h < 2)
        std::snprintf(text, sizeof text, "1 screen %s bank %d", kMiddleDot, bank);
    else
        std::snprintf(text, sizeof text, "map %d%s%d %s bank %d %s shows %d (%d,%d)", w, kTimes, h, kMiddleDot, bank,
                      kMiddleDot, shown, shown % w, shown / w);
    return text;
}

std::string roleSetLine(const nes::DocState& s, int item) {
    std::string line;
    const int role = s.screenItems.empty() ? 0 : s.screenItems[(size_t)item].role;
    if (role >= 1 && role <= 4) line = std::string(ICON_PLAY "  ") + nes::kScreenRoleNames[role];
    const int set = nes::itemPalSet(s, item);
    if (set >= 0) {
        if (!line.empty()) line += "   ";
        line += ICON_PALETTE "  " + setName(s, set);
    }
    return line;
}

void thumbLayout(float width, ImVec2& thumb, float& rowHeight) {
    const float t = 0.42f * width;
    if (t < 64) {
        thumb = ImVec2(64, 60);
        rowHeight = 68;
    } else if (t > 160) {
        thumb = ImVec2(160, 150);
        rowHeight = 158;
    } else {
        thumb = ImVec2(t, std::floor(240 * t / 256));
        rowHeight = thumb.y + 8;
    }
}

int dropIndex(int from, int row, bool lowerHalf) {
    const int at = row + (lowerHalf ? 1 : 0);
    return from < at ? at - 1 : at;
}

}  // namespace screensview

// =============================================================================================
// [Rows]

namespace {

// One list of rows as the Screens panel and the palette-set list lay it out, and what its rows
// reported in a frame.
struct RowList {
    const char* logName = "";      // the test log's name of row i: logName + i
    const char* menuId = "";       // the rows' context menu
    const char* payloadType = "";  // drag and drop between rows
    int count = 1, current = 0;
    float rowHeight = 0;
    int clicked = -1, dropFrom = -1, dropTo = -1;
    std::function<void()> menuEdit;  // a context-menu edit, run once the rows are drawn

    // A delivered drop that moves a row.
    bool moved() const {
        return dropFrom >= 0 && dropFrom < count && dropTo >= 0 && dropTo < count && dropFrom != dropTo;
    }
};

// Drag source and drop target of the row just drawn, from `min` to `max`. While a row hovers, a
// line shows where it lands; a delivered drop sets from and to (positions after the row is taken out).
void rowDragDrop(RowList& list, int row, const std::string& dragLabel, ImVec2 min, ImVec2 max) {
    if (ImGui::BeginDragDropSource()) {
        ImGui::SetDragDropPayload(list.payloadType, &row, sizeof row);
        ImGui::TextUnformatted(dragLabel.c_str());
        ImGui::EndDragDropSource();
    }
    if (!ImGui::BeginDragDropTarget()) return;
    const bool lower = ImGui::GetMousePos().y > (min.y + max.y) * 0.5f;
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(
        list.payloadType, ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
    if (payload && payload->DataSize == (int)sizeof(int)) {
        const float y = lower ? max.y + 1 : min.y - 1;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), ui::kAccent | IM_COL32_A_MASK, 2.0f);
        if (payload->IsDelivery()) {
            std::memcpy(&list.dropFrom, payload->Data, sizeof list.dropFrom);
            list.dropTo = screensview::dropIndex(list.dropFrom, row, lower);
        }
    }
    ImGui::EndDragDropTarget();
}

// The rows of a list, each under its index as id: a full-width selectable (a click marks the row
// clicked, a double click also starts renaming it), a drag source and drop target, the context
// menu `menu` fills, and what `drawRow` draws over the row from its top-left corner and width.
void drawRows(Editor& e, RowList& list, const std::function<std::string(int)>& dragLabel,
              const std::function<void(int)>& startRename, const std::function<void(int)>& menu,
              const std::function<void(int, ImVec2, float)>& drawRow) {
    for (int i = 0; i < list.count; ++i) {
        ImGui::PushID(i);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::SetNextItemAllowOverlap();
        const bool clicked = ImGui::Selectable("##row", i == list.current, ImGuiSelectableFlags_AllowDoubleClick,
                                               ImVec2(0, list.rowHeight));
        logItem(e, list.logName + std::to_string(i));
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        if (clicked) list.clicked = i;
        if (clicked && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) startRename(i);
        if (ImGui::BeginPopupContextItem(list.menuId)) {
            menu(i);
            ImGui::EndPopup();
        }
        rowDragDrop(list, i, dragLabel(i), min, max);
        drawRow(i, p, max.x - min.x);
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + list.rowHeight + 2));
        ImGui::PopID();
    }
}

// The rename field of a row at `pos`. When the edit ends (Enter, focus lost, Escape) renaming
// stops; the result is true, with the text in `name`, when that text is to become the new name:
// not empty, not the old name, and not dropped with Escape.
bool renameField(const char* id, int& renaming, char* buf, size_t size, ImVec2 pos, float width, std::string& name) {
    ImGui::SetCursorScreenPos(pos);
    if (ImGui::IsWindowAppearing() || !ImGui::IsAnyItemActive()) {
        // The focus request lands only in the focus scope navigation is in, and a click on a
        // toolbar button or a menu item leaves it in another window's: move it to this list first.
        ImGui::SetNavID(0, ImGuiNavLayer_Main, ImGui::GetCurrentFocusScope(), ImRect());
        ImGui::SetKeyboardFocusHere();
    }
    ImGui::SetNextItemWidth(width);
    const bool enter = ImGui::InputText(id, buf, size, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    const bool ended = ImGui::IsItemDeactivated();
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) && (ImGui::IsItemActive() || ended)) {
        renaming = -1;
        return false;
    }
    if (!enter && !ended) return false;
    renaming = -1;
    if (!buf[0] || name == buf) return false;
    name = buf;
    return true;
}

// A context-menu item (or submenu) that the test log knows by its label.
bool menuItem(Editor& e, const std::string& label, bool selected = false, bool enabled = true) {
    const bool chosen = ImGui::MenuItem(label.c_str(), nullptr, selected, enabled);
    logItem(e, "menu/" + label);
    return chosen;
}

bool beginMenu(Editor& e, const char* label) {
    const bool open = ImGui::BeginMenu(label);
    logItem(e, std::string("menu/") + label);
    return open;
}

void startRename(int& renaming, char* buf, size_t size, int index, const std::string& name) {
    renaming = index;
    std::snprintf(buf, size, "%s", name.c_str());
}

}  // namespace

// =============================================================================================
// [Screens]

void Editor::leaveScreenItem() {
    if (ntTextActive) endNtText();
    if (activeCanvas == 0) {
        commitFloating(currentGrid());
        clearSelection();
    }
    // Floating cells were lifted from the live screen: they are placed before it is swapped out.
    ntSelCommit();
}

void Editor::setScreenItem(int index) {
    nes::DocState& s = doc.state;
    nes::ensureScreenItems(s);
    if (index == s.curScreenItem || index < 0 || index >= (int)s.screenItems.size()) return;
    leaveScreenItem();
    if (!nes::switchScreenItem(doc, index)) return;
    setStatus("Editing \"" + s.screenItems[(size_t)index].name + "\".");
}

void Editor::drawScreens() {
    screensWin.screenThumbDue = -1;  // a hidden panel makes no thumbnails
    if (!showScreens) return;
    if (!dock.begin("Screens", ICON_MAP "  Screens", &showScreens)) {
        ImGui::End();
        return;
    }
    ScreensState& st = screensWin;
    nes::DocState& s = doc.state;
    auto count = [&] { return std::max(1, (int)s.screenItems.size()); };
    auto current = [&] { return s.screenItems.empty() ? 0 : std::clamp(s.curScreenItem, 0, count() - 1); };
    // One undo step (Nametable) with the first entry made real.
    auto edit = [&](const std::function<void()>& op) {
        doc.beginEdit(nes::EditNametable);
        nes::ensureScreenItems(s);
        op();
        ++doc.revision;
    };
    auto rename = [&](int index) {
        startRename(st.screenRenaming, st.screenRenameBuf, sizeof st.screenRenameBuf, index, itemName(s, index));
    };

    // Toolbar.
    {
        const int n = count(), cur = current();
        if (iconButton(ICON_PLUS, "New blank screen (after this one)", false, true)) {
            leaveScreenItem();
            edit([&] { nes::addScreenItem(s, "", false); });
            rename(s.curScreenItem);
        }
        ImGui::SameLine();
        if (iconButton(ICON_DUPLICATE, "Duplicate this screen", false, true)) {
            leaveScreenItem();
            edit([&] { nes::addScreenItem(s, "", true); });
        }
        ImGui::SameLine();
        if (iconButton(ICON_TRASH, "Delete this screen (undo with Ctrl+Z)", false, n > 1)) {
            leaveScreenItem();
            edit([&] { nes::deleteScreenItem(s, cur); });
        }
        ImGui::SameLine();
        if (iconButton(ICON_ARROW_UP, "Move up (or drag the row)", false, cur > 0))
            edit([&] { nes::moveScreenItem(s, cur, cur - 1); });
        ImGui::SameLine();
        if (iconButton(ICON_ARROW_DOWN, "Move down (or drag the row)", false, cur + 1 < n))
            edit([&] { nes::moveScreenItem(s, cur, cur + 1); });
    }
    const int n = count(), cur = current();
    if (st.screenRenaming >= n) st.screenRenaming = -1;

    // Thumbnails, at most one rebuild per 0.3 s while the document or the shown colours change (a
    // playing colour cycle changes the colours alone); the last change is made when that time is up.
    const double now = ImGui::GetTime();
    const uint64_t colours = paletteHash();
    bool rebuild = false;
    if ((int)st.screenThumbs.size() != n) {
        st.screenThumbs.resize((size_t)n);
        st.screenThumbRevision = 0;
        rebuild = doc.revision != 0;
    } else if (st.screenThumbRevision != doc.revision || st.screenThumbPalettes != colours) {
        rebuild = now - st.screenThumbTime > 0.3 || st.screenThumbRevision == 0;
        if (!rebuild) st.screenThumbDue = st.screenThumbTime + 0.3;
    }
    if (rebuild) {
        st.screenThumbShown.assign((size_t)n, 0);
        std::vector<unsigned int> pixels;
        for (int i = 0; i < n; ++i) {
            int w = 1, h = 1, bank = 0;
            nes::itemInfo(s, i, w, h, bank);
            const int j = screensview::shownScreen(s, i);
            st.screenThumbShown[(size_t)i] = j;
            nes::renderScreen(s, nes::itemScreen(s, i, j), bank, pixels, -1,
                              &nes::paletteSetAt(s, nes::resolvedPalSet(s, i, j)));
            st.screenThumbs[(size_t)i].upload(256, 240, pixels.data());
        }
        st.screenThumbRevision = doc.revision;
        st.screenThumbPalettes = colours;
        st.screenThumbTime = now;
    }

    // List.
    ImGui::BeginChild("##scrlist", ImVec2(0, 0), ImGuiChildFlags_Border);
    ImVec2 thumb;
    RowList list;
    list.logName = "row";
    list.menuId = "##sctx";
    list.payloadType = "PIXAROO_SCREEN_ROW";
    list.count = n;
    list.current = cur;
    screensview::thumbLayout(ImGui::GetContentRegionAvail().x, thumb, list.rowHeight);
    const float lineHeight = ImGui::GetTextLineHeight();
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    auto menu = [&](int i) {
        if (menuItem(*this, "Open")) list.clicked = i;
        if (menuItem(*this, "Rename...")) rename(i);
        if (menuItem(*this, "Duplicate"))
            list.menuEdit = [&, i] {
                leaveScreenItem();
                edit([&] {
                    nes::switchScreenItem(s, i);
                    nes::addScreenItem(s, "", true);
                });
            };
        if (menuItem(*this, "Delete", false, n > 1))
            list.menuEdit = [&, i] {
                if (i == cur) leaveScreenItem();
                edit([&] { nes::deleteScreenItem(s, i); });
            };
        ImGui::Separator();
        const int role = s.screenItems.empty() ? 0 : s.screenItems[(size_t)i].role;
        const bool roleOpen = beginMenu(*this, "In the Game");
        ui::hoverTip("What this entry is in the built game: a Level (its Map), the Title screen (shown at power on\n"
                     "until Start), the Game Over screen, the Ending screen (after the last level), or not used.");
        if (roleOpen) {
            for (int k = 0; k < 5; ++k)
                if (menuItem(*this, nes::kScreenRoleNames[k], role == k) && k != role)
                    edit([&] { s.screenItems[(size_t)i].role = k; });
            ImGui::EndMenu();
        }
        const int linked = s.screenItems.empty() ? -1 : s.screenItems[(size_t)i].paletteSetIndex;
        const bool setOpen = beginMenu(*this, "Palette Set");
        ui::hoverTip("The palette set this screen uses: opening it selects that set, and the game loads it.\n"
                     "A Map screen can have its own (right-click it on the Map).");
        if (setOpen) {
            auto link = [&](int set) {
                edit([&] {
                    s.screenItems[(size_t)i].paletteSetIndex = set;
                    if (i == s.curScreenItem) nes::applyScreenPalette(s);
                });
            };
            if (menuItem(*this, "None (whatever is selected)", linked < 0)) link(-1);
            ImGui::Separator();
            const int sets = std::max(1, (int)s.paletteSets.size());
            for (int k = 0; k < sets; ++k) {
                ImGui::PushID(k);
                if (menuItem(*this, setName(s, k), linked == k)) link(k);
                ImGui::PopID();
            }
            ImGui::EndMenu();
        }
    };
    auto drawRow = [&](int i, ImVec2 p, float width) {
        // Thumbnail, with a frame for the current entry.
        if (i < (int)st.screenThumbs.size() && st.screenThumbs[(size_t)i].id)
            addPixelImage(dl, st.screenThumbs[(size_t)i].id, ImVec2(p.x + 4, p.y + 4),
                          ImVec2(p.x + 4 + thumb.x, p.y + 4 + thumb.y), true, IM_COL32_WHITE);
        if (i == cur)
            dl->AddRect(ImVec2(p.x + 3, p.y + 3), ImVec2(p.x + 5 + thumb.x, p.y + 5 + thumb.y), ui::kAccent, 0, 0, 2.0f);
        // Name, or its rename field.
        const float tx = p.x + thumb.x + 12;
        std::string name = itemName(s, i);
        if (st.screenRenaming != i)
            dl->AddText(ImVec2(tx, p.y + 4), textColour, name.c_str());
        else if (renameField("##rn", st.screenRenaming, st.screenRenameBuf, sizeof st.screenRenameBuf,
                             ImVec2(tx, p.y + 4), std::max(width - thumb.x - 20, 60.0f), name))
            edit([&] { s.screenItems[(size_t)i].name = name; });
        const int shown = i < (int)st.screenThumbShown.size() ? st.screenThumbShown[(size_t)i] : 0;
        dl->AddText(ImVec2(tx, p.y + lineHeight + 8), kFactsGrey, screensview::factsLine(s, i, shown).c_str());
        const std::string roleLine = screensview::roleSetLine(s, i);
        if (!roleLine.empty()) dl->AddText(ImVec2(tx, p.y + 2 * (lineHeight + 2) + 8), kFactsGrey, roleLine.c_str());
    };
    drawRows(*this, list, [&](int i) { return ICON_MAP "  " + itemName(s, i); }, rename, menu, drawRow);
    ImGui::TextDisabled("Click to edit a screen. Double-click to rename, drag to reorder.\n"
                        "Each one keeps its own nametable (or Map) and CHR bank.");
    ImGui::EndChild();

    if (list.moved())
        edit([&] { nes::moveScreenItem(s, list.dropFrom, list.dropTo); });
    else if (list.menuEdit)
        list.menuEdit();
    else if (list.clicked >= 0 && list.clicked != cur)
        setScreenItem(list.clicked);
    ImGui::End();
}

// =============================================================================================
// [Palette sets]

void Editor::drawPaletteList() {
    ScreensState& st = screensWin;
    nes::DocState& s = doc.state;
    auto count = [&] { return std::max(1, (int)s.paletteSets.size()); };
    auto current = [&] { return s.paletteSets.empty() ? 0 : std::clamp(s.curPaletteSet, 0, count() - 1); };
    // One undo step (Palette) under the action's label, with the first set made real.
    auto edit = [&](const char* label, const std::function<void()>& op) { nes::editPaletteSets(doc, label, op); };
    auto rename = [&](int index) {
        startRename(st.palSetRenaming, st.palSetRenameBuf, sizeof st.palSetRenameBuf, index, setName(s, index));
    };

    // Buttons.
    {
        const int n = count(), cur = current();
        if (iconButton(ICON_PLUS, "New palette set (the default colors)", false, true)) {
            edit("New palette set", [&] { nes::addPaletteSet(s, "", false, nullptr); });
            rename(s.curPaletteSet);
        }
        ImGui::SameLine(0, 3);
        if (iconButton(ICON_DUPLICATE, "Duplicate this set", false, true))
            edit("Duplicate palette set", [&] { nes::addPaletteSet(s, "", true, nullptr); });
        ImGui::SameLine(0, 3);
        if (iconButton(ICON_TRASH, "Delete this set", false, n > 1))
            edit("Delete palette set", [&] { nes::deletePaletteSet(s, cur); });
        ImGui::SameLine(0, 3);
        if (iconButton(ICON_OPEN, "Import a .pal file as a new set", false, true))
            dialogs::requestOpen("Import Palette Set", {{"NES palette (32 or 16 bytes)", "pal"}}, false, defaultDir(),
                                 [this](const std::vector<std::string>& paths) {
                                     if (paths.empty() || paths[0].empty()) return;
                                     std::string error;
                                     if (nes::importPaletteSet(doc, paths[0], error) < 0) showError(error);
                                 });
        ImGui::SameLine(0, 3);
        if (iconButton(ICON_SAVE, "Export this set as a .pal file (32 bytes)", false, true))
            dialogs::requestSave("Export Palette Set", {{"NES palette", "pal"}}, nes::paletteExportDefault(s, defaultDir()),
                                 [this](const std::string& chosen) {
                                     if (!chosen.empty()) exportPaletteSetTo(nes::paletteExportPath(chosen));
                                 });
    }
    const int n = count(), cur = current();
    if (st.palSetRenaming >= n) st.palSetRenaming = -1;

    // List.
    ImGui::BeginChild("##psets", ImVec2(0, 0), ImGuiChildFlags_Border);
    const float swatch = std::max(std::floor((ImGui::GetContentRegionAvail().x - 14) / 34), 4.0f);
    const float lineHeight = ImGui::GetTextLineHeight();
    RowList list;
    list.logName = "set";
    list.menuId = "##pctx";
    list.payloadType = "PIXAROO_PALSET_ROW";
    list.count = n;
    list.current = cur;
    list.rowHeight = lineHeight + swatch + 10;
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    auto menu = [&](int i) {
        if (menuItem(*this, "Use")) list.clicked = i;
        if (menuItem(*this, "Rename...")) rename(i);
        if (menuItem(*this, "Duplicate"))
            list.menuEdit = [&, i] {
                edit("Duplicate palette set", [&] {
                    nes::switchPaletteSet(s, i);
                    nes::addPaletteSet(s, "", true, nullptr);
                });
            };
        if (menuItem(*this, "Delete", false, n > 1))
            list.menuEdit = [&, i] { edit("Delete palette set", [&] { nes::deletePaletteSet(s, i); }); };
    };
    auto drawRow = [&](int i, ImVec2 p, float width) {
        std::string name = setName(s, i);
        if (st.palSetRenaming != i)
            dl->AddText(ImVec2(p.x + 5, p.y + 3), textColour, name.c_str());
        else if (renameField("##prn", st.palSetRenaming, st.palSetRenameBuf, sizeof st.palSetRenameBuf,
                             ImVec2(p.x + 4, p.y + 2), width - 8, name))
            edit("Rename palette set", [&] { s.paletteSets[(size_t)i].name = name; });
        // The current set's colours are the live ones, edits included.
        const nes::Palettes& colours = nes::paletteSetAt(s, i);
        for (int sub = 0; sub < 8; ++sub)
            for (int j = 0; j < 4; ++j) {
                const ImVec2 a(p.x + 5 + (4 * sub + j) * swatch + (sub >= 4 ? 2 : 0), p.y + lineHeight + 6);
                dl->AddRectFilled(a, ImVec2(a.x + swatch - 1, a.y + swatch), nes::masterColorU32(colours.get(sub, j)));
            }
    };
    drawRows(*this, list, [&](int i) { return ICON_PALETTE "  " + setName(s, i); }, rename, menu, drawRow);
    ImGui::TextDisabled("Click to use. Edits go into the selected set.\nDouble-click to rename, drag to reorder.");
    ImGui::EndChild();

    if (list.moved()) {
        edit("Reorder palette sets", [&] { nes::movePaletteSet(s, list.dropFrom, list.dropTo); });
    } else if (list.menuEdit) {
        list.menuEdit();
    } else if (list.clicked >= 0 && list.clicked != cur) {
        nes::ensurePaletteSets(s);
        if (nes::switchPaletteSet(doc, list.clicked)) setStatus("Palette set: " + setName(s, list.clicked));
    }
}
