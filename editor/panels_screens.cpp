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
#include "nes/extras.h"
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

// The selectable of a row and what it reports; the rename field and the drawing sit over it.
struct RowFrame {
    ImVec2 min, max;
    bool clicked = false;
    bool doubleClicked = false;
};

RowFrame rowSelectable(bool selected, float height) {
    RowFrame r;
    ImGui::SetNextItemAllowOverlap();
    r.clicked = ImGui::Selectable("##row", selected, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(0, height));
    r.doubleClicked = r.clicked && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    r.min = ImGui::GetItemRectMin();
    r.max = ImGui::GetItemRectMax();
    return r;
}

// Drag source and drop target of a row under `payloadType`. While a row hovers, a line shows where
// it lands; a delivered drop sets from and to (positions after the row is taken out).
void rowDragDrop(const char* payloadType, int row, const std::string& dragLabel, const RowFrame& r, int& from,
                 int& to) {
    if (ImGui::BeginDragDropSource()) {
        ImGui::SetDragDropPayload(payloadType, &row, sizeof row);
        ImGui::TextUnformatted(dragLabel.c_str());
        ImGui::EndDragDropSource();
    }
    if (!ImGui::BeginDragDropTarget()) return;
    const bool lower = ImGui::GetMousePos().y > (r.min.y + r.max.y) * 0.5f;
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(
        payloadType, ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
    if (payload && payload->DataSize == (int)sizeof(int)) {
        const float y = lower ? r.max.y + 1 : r.min.y - 1;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(r.min.x, y), ImVec2(r.max.x, y), ui::kAccent | IM_COL32_A_MASK, 2.0f);
        if (payload->IsDelivery()) {
            std::memcpy(&from, payload->Data, sizeof from);
            to = screensview::dropIndex(from, row, lower);
        }
    }
    ImGui::EndDragDropTarget();
}

// The rename field of a row. Returns true when the edit ends; `commit` then says whether the text
// is to become the name (Enter or focus lost) rather than dropped (Escape).
bool renameField(const char* id, char* buf, size_t size, float width, bool& commit) {
    if (ImGui::IsWindowAppearing() || !ImGui::IsAnyItemActive()) {
        // The focus request lands only in the focus scope navigation is in, and a click on a
        // toolbar button or a menu item leaves it in another window's: move it to this list first.
        ImGui::SetNavID(0, ImGuiNavLayer_Main, ImGui::GetCurrentFocusScope(), ImRect());
        ImGui::SetKeyboardFocusHere();
    }
    ImGui::SetNextItemWidth(width);
    const bool enter = ImGui::InputText(id, buf, size, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) && (ImGui::IsItemActive() || ImGui::IsItemDeactivated())) {
        commit = false;
        return true;
    }
    commit = enter || ImGui::IsItemDeactivated();
    return commit;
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

    // Thumbnails, at most one rebuild per 0.3 s while the document changes.
    const double now = ImGui::GetTime();
    bool rebuild = false;
    if ((int)st.screenThumbs.size() != n) {
        st.screenThumbs.resize((size_t)n);
        st.screenThumbRevision = 0;
        rebuild = doc.revision != 0;
    } else {
        rebuild = st.screenThumbRevision != doc.revision &&
                  (now - st.screenThumbTime > 0.3 || st.screenThumbRevision == 0);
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
        st.screenThumbTime = now;
    }

    // List.
    ImGui::BeginChild("##scrlist", ImVec2(0, 0), ImGuiChildFlags_Border);
    ImVec2 thumb;
    float rowHeight = 0;
    screensview::thumbLayout(ImGui::GetContentRegionAvail().x, thumb, rowHeight);
    const float lineHeight = ImGui::GetTextLineHeight();
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    int clicked = -1, dropFrom = -1, dropTo = -1;
    std::function<void()> menuEdit;  // a context-menu edit, run once the rows are drawn
    for (int i = 0; i < n; ++i) {
        ImGui::PushID(i);
        const std::string name = itemName(s, i);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const RowFrame r = rowSelectable(i == cur, rowHeight);
        logItem(*this, "row" + std::to_string(i));
        if (r.clicked) clicked = i;
        if (r.doubleClicked) rename(i);
        if (ImGui::BeginPopupContextItem("##sctx")) {
            if (ImGui::MenuItem("Open")) clicked = i;
            if (ImGui::MenuItem("Rename...")) rename(i);
            if (ImGui::MenuItem("Duplicate"))
                menuEdit = [&, i] {
                    leaveScreenItem();
                    edit([&] {
                        nes::switchScreenItem(s, i);
                        nes::addScreenItem(s, "", true);
                    });
                };
            if (ImGui::MenuItem("Delete", nullptr, false, n > 1))
                menuEdit = [&, i] {
                    if (i == cur) leaveScreenItem();
                    edit([&] { nes::deleteScreenItem(s, i); });
                };
            ImGui::Separator();
            const int role = s.screenItems.empty() ? 0 : s.screenItems[(size_t)i].role;
            const bool roleOpen = ImGui::BeginMenu("In the Game");
            ui::hoverTip("What this entry is in the built game: a Level (its Map), the Title screen (shown at power on\n"
                         "until Start), the Game Over screen, the Ending screen (after the last level), or not used.");
            if (roleOpen) {
                for (int k = 0; k < 5; ++k)
                    if (ImGui::MenuItem(nes::kScreenRoleNames[k], nullptr, role == k) && k != role)
                        edit([&] { s.screenItems[(size_t)i].role = k; });
                ImGui::EndMenu();
            }
            const int linked = s.screenItems.empty() ? -1 : s.screenItems[(size_t)i].paletteSetIndex;
            const bool setOpen = ImGui::BeginMenu("Palette Set");
            ui::hoverTip("The palette set this screen uses: opening it selects that set, and the game loads it.\n"
                         "A Map screen can have its own (right-click it on the Map).");
            if (setOpen) {
                auto link = [&](int set) {
                    edit([&] {
                        s.screenItems[(size_t)i].paletteSetIndex = set;
                        if (i == s.curScreenItem) nes::applyScreenPalette(s);
                    });
                };
                if (ImGui::MenuItem("None (whatever is selected)", nullptr, linked < 0)) link(-1);
                ImGui::Separator();
                const int sets = std::max(1, (int)s.paletteSets.size());
                for (int k = 0; k < sets; ++k) {
                    ImGui::PushID(k);
                    if (ImGui::MenuItem(setName(s, k).c_str(), nullptr, linked == k)) link(k);
                    ImGui::PopID();
                }
                ImGui::EndMenu();
            }
            ImGui::EndPopup();
        }
        rowDragDrop("PIXAROO_SCREEN_ROW", i, ICON_MAP "  " + name, r, dropFrom, dropTo);

        // Thumbnail, with a frame for the current entry.
        if (i < (int)st.screenThumbs.size() && st.screenThumbs[(size_t)i].id)
            addPixelImage(dl, st.screenThumbs[(size_t)i].id, ImVec2(p.x + 4, p.y + 4),
                          ImVec2(p.x + 4 + thumb.x, p.y + 4 + thumb.y), true, IM_COL32_WHITE);
        if (i == cur)
            dl->AddRect(ImVec2(p.x + 3, p.y + 3), ImVec2(p.x + 5 + thumb.x, p.y + 5 + thumb.y), ui::kAccent, 0, 0, 2.0f);

        // Name, or its rename field.
        const float tx = p.x + thumb.x + 12;
        if (st.screenRenaming == i) {
            ImGui::SetCursorScreenPos(ImVec2(tx, p.y + 4));
            bool commit = false;
            if (renameField("##rn", st.screenRenameBuf, sizeof st.screenRenameBuf,
                            std::max(r.max.x - r.min.x - thumb.x - 20, 60.0f), commit)) {
                if (commit && st.screenRenameBuf[0] && name != st.screenRenameBuf) {
                    const std::string text = st.screenRenameBuf;
                    edit([&] { s.screenItems[(size_t)i].name = text; });
                }
                st.screenRenaming = -1;
            }
        } else {
            dl->AddText(ImVec2(tx, p.y + 4), textColour, name.c_str());
        }
        const int shown = i < (int)st.screenThumbShown.size() ? st.screenThumbShown[(size_t)i] : 0;
        dl->AddText(ImVec2(tx, p.y + lineHeight + 8), kFactsGrey, screensview::factsLine(s, i, shown).c_str());
        const std::string roleLine = screensview::roleSetLine(s, i);
        if (!roleLine.empty()) dl->AddText(ImVec2(tx, p.y + 2 * (lineHeight + 2) + 8), kFactsGrey, roleLine.c_str());

        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + rowHeight + 2));
        ImGui::PopID();
    }
    ImGui::TextDisabled("Click to edit a screen. Double-click to rename, drag to reorder.\n"
                        "Each one keeps its own nametable (or Map) and CHR bank.");
    ImGui::EndChild();

    if (dropFrom >= 0 && dropFrom < n && dropTo >= 0 && dropTo < n && dropFrom != dropTo) {
        edit([&] { nes::moveScreenItem(s, dropFrom, dropTo); });
    } else if (menuEdit) {
        menuEdit();
    } else if (clicked >= 0 && clicked != cur) {
        setScreenItem(clicked);
    }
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
    auto edit = [&](const char* label, const std::function<void()>& op) {
        nes::beginPaletteSetEdit(doc, label);
        op();
        ++doc.revision;
    };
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
                                     if (chosen.empty()) return;
                                     const std::string path = nes::paletteExportPath(chosen);
                                     std::string message;
                                     if (nes::exportPaletteSet(doc, path, message))
                                         setStatus("Exported " + nes::fileNamePart(path));
                                     else
                                         showError(message.empty() ? "Could not write " + path : message);
                                 });
    }
    const int n = count(), cur = current();
    if (st.palSetRenaming >= n) st.palSetRenaming = -1;

    // List.
    ImGui::BeginChild("##psets", ImVec2(0, 0), ImGuiChildFlags_Border);
    const float swatch = std::max(std::floor((ImGui::GetContentRegionAvail().x - 14) / 34), 4.0f);
    const float lineHeight = ImGui::GetTextLineHeight();
    const float rowHeight = lineHeight + swatch + 10;
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    int clicked = -1, dropFrom = -1, dropTo = -1;
    std::function<void()> menuEdit;  // a context-menu edit, run once the rows are drawn
    for (int i = 0; i < n; ++i) {
        ImGui::PushID(i);
        const std::string name = setName(s, i);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const RowFrame r = rowSelectable(i == cur, rowHeight);
        logItem(*this, "set" + std::to_string(i));
        if (r.clicked) clicked = i;
        if (r.doubleClicked) rename(i);
        if (ImGui::BeginPopupContextItem("##pctx")) {
            if (ImGui::MenuItem("Use")) clicked = i;
            if (ImGui::MenuItem("Rename...")) rename(i);
            if (ImGui::MenuItem("Duplicate"))
                menuEdit = [&, i] {
                    edit("Duplicate palette set", [&] {
                        nes::switchPaletteSet(s, i);
                        nes::addPaletteSet(s, "", true, nullptr);
                    });
                };
            if (ImGui::MenuItem("Delete", nullptr, false, n > 1))
                menuEdit = [&, i] { edit("Delete palette set", [&] { nes::deletePaletteSet(s, i); }); };
            ImGui::EndPopup();
        }
        rowDragDrop("PIXAROO_PALSET_ROW", i, ICON_PALETTE "  " + name, r, dropFrom, dropTo);

        const float w = r.max.x - r.min.x;
        if (st.palSetRenaming == i) {
            ImGui::SetCursorScreenPos(ImVec2(p.x + 4, p.y + 2));
            bool commit = false;
            if (renameField("##prn", st.palSetRenameBuf, sizeof st.palSetRenameBuf, w - 8, commit)) {
                if (commit && st.palSetRenameBuf[0] && name != st.palSetRenameBuf) {
                    const std::string text = st.palSetRenameBuf;
                    edit("Rename palette set", [&] { s.paletteSets[(size_t)i].name = text; });
                }
                st.palSetRenaming = -1;
            }
        } else {
            dl->AddText(ImVec2(p.x + 5, p.y + 3), textColour, name.c_str());
        }
        // The current set's colours are the live ones, edits included.
        const nes::Palettes& colours = nes::paletteSetAt(s, i);
        for (int sub = 0; sub < 8; ++sub)
            for (int j = 0; j < 4; ++j) {
                const ImVec2 a(p.x + 5 + (4 * sub + j) * swatch + (sub >= 4 ? 2 : 0), p.y + lineHeight + 6);
                dl->AddRectFilled(a, ImVec2(a.x + swatch - 1, a.y + swatch), nes::masterColorU32(colours.get(sub, j)));
            }

        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + rowHeight + 2));
        ImGui::PopID();
    }
    ImGui::TextDisabled("Click to use. Edits go into the selected set.\nDouble-click to rename, drag to reorder.");
    ImGui::EndChild();

    if (dropFrom >= 0 && dropFrom < n && dropTo >= 0 && dropTo < n && dropFrom != dropTo) {
        edit("Reorder palette sets", [&] { nes::movePaletteSet(s, dropFrom, dropTo); });
    } else if (menuEdit) {
        menuEdit();
    } else if (clicked >= 0 && clicked != cur) {
        nes::ensurePaletteSets(s);
        if (nes::switchPaletteSet(doc, clicked)) setStatus("Palette set: " + setName(s, clicked));
    }
}
