// The Map panel (the current entry's map as one picture: click a screen to edit it, right-click
// for its palette set, resize, copy, paste and clear a screen, the map export menu), the map
// export itself, and the map neighbours drawn around the Nametable's live screen in map mode,
// where a click works on a neighbour and a placeholder outside the map grows it.
//
// Sections:
//   [Map panel]     drawMap: controls, cached picture, grid and labels, clicks, palette-set menu
//   [Map export]    actionExportMap
//   [Neighbours]    ntMapNeighbors: pictures, dimming and labels, add placeholders and their menu
#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "editor/flow_layout.h"
#include "nes/screens.h"
#include "nes/layer_cache.h"
#include "nes/names.h"
#include "nes/palette.h"
#include "nes/render.h"
#include "nes/screens_io.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"
#include "ui/wrapped_text.h"

namespace {

constexpr float kScreenW = (float)nes::kScreenWidth, kScreenH = (float)nes::kScreenHeight;

// A palette-set link is valid up to the set count; a document without sets has the live palettes
// as its one set, shown as "Palette 1".
bool validSet(const nes::DocState& s, int v) { return v >= 0 && v < std::max(1, (int)s.paletteSets.size()); }
std::string setName(const nes::DocState& s, int v) {
    return s.paletteSets.empty() ? std::string("Palette 1") : s.paletteSets[(size_t)v].name;
}

// Text with a one-pixel shadow below and to the right.
void shadowText(ImDrawList* dl, ImVec2 p, ImU32 colour, const char* text) {
    dl->AddText(ImVec2(p.x + 1, p.y + 1), IM_COL32(0, 0, 0, 220), text);
    dl->AddText(p, colour, text);
}

}  // namespace

// =============================================================================================
// [Map panel]

void Editor::mapPasteOverScreen() {
    MapState& m = mapWin;
    if (!m.mapClipValid) return;
    ntSelCommit();
    // What the screen loses besides its tiles: the items placed on its layers. Said in the step's
    // name and the status line, as levels are built by pasting screens over others.
    size_t objects = 0, stamps = 0, paths = 0;
    for (const nes::NtLayerContent& c : doc.state.nametable.layerContents)
        objects += c.objects.size(), stamps += c.stamps.size(), paths += c.paths.size();
    std::vector<std::string> items;
    auto count = [&](size_t n, const char* one, const char* many) {
        if (n) items.push_back(std::to_string(n) + " " + (n == 1 ? one : many));
    };
    count(objects, "object", "objects");
    count(stamps, "stamp", "stamps");
    count(paths, "path", "paths");
    const std::string label =
        "Paste over screen" + (items.empty() ? std::string() : " \xC2\xB7 " + nes::nameList(items) + " replaced");
    doc.beginEdit(nes::EditNametable);
    doc.undoLabels.back() = label;
    doc.state.nametable = m.mapClip;  // whole: MMC5 bytes, layer contents and links too
    ++doc.revision;
    setStatus(label + " (undo with Ctrl+Z).");
}

void Editor::drawMap() {
    if (!showMap) return;
    if (!dock.begin("Map", ICON_TILES "  Map", &showMap)) {
        ImGui::End();
        return;
    }
    MapState& m = mapWin;
    nes::DocState& s = doc.state;
    nes::ensureMap(s);
    int mw = s.mapWidth, mh = s.mapHeight;
    // The fields follow the document's size when it changes (resize, undo, a screen added on the
    // Nametable) and keep what the user typed otherwise.
    if (mw != m.mapSizeSeen[0] || mh != m.mapSizeSeen[1]) {
        m.mapSizeSeen[0] = m.mapSizeEdit[0] = mw;
        m.mapSizeSeen[1] = m.mapSizeEdit[1] = mh;
    }

    // ---- Controls.
    FlowLayout row;
    row.next(ImGui::CalcTextSize("Screens").x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Screens");
    const float fieldW = 4 * ImGui::GetFrameHeight();
    row.next(fieldW);
    ImGui::SetNextItemWidth(fieldW);
    int typed[2] = {m.mapSizeEdit[0], m.mapSizeEdit[1]};
    if (ImGui::InputInt2("##mapsize", typed))
        for (int i = 0; i < 2; ++i) m.mapSizeEdit[i] = std::clamp(typed[i], 1, 16);
    logItem(*this, "mapsize");
    ui::hoverTip("Map width and height in screens (1-16 each)");
    const bool sameSize = m.mapSizeEdit[0] == mw && m.mapSizeEdit[1] == mh;
    row.next(ImGui::CalcTextSize("Resize").x + 2 * ImGui::GetStyle().FramePadding.x);
    ImGui::BeginDisabled(sameSize);
    const bool resize = ImGui::Button("Resize");
    ImGui::EndDisabled();
    logItem(*this, "Resize");
    if (resize && !sameSize) {
        if (ntTextActive) endNtText();
        ntSelCommit();  // floating cells belong to the screen they were lifted from
        std::string message;
        if (nes::resizeMap(doc, m.mapSizeEdit[0], m.mapSizeEdit[1], message)) {
            mw = s.mapWidth;
            mh = s.mapHeight;
            setStatus("Map is now " + std::to_string(mw) + "\xC3\x97" + std::to_string(mh) +
                      " screens (undo with Ctrl+Z).");
        }
    }
    row.next(ImGui::CalcTextSize("|").x);
    ImGui::TextDisabled("|");
    row.next(ImGui::GetFrameHeight());
    if (iconButton(ICON_COPY, "Copy this screen", false, true)) {
        m.mapClip = s.nametable;
        m.mapClipValid = true;
        setStatus("Screen copied.");
    }
    row.next(ImGui::GetFrameHeight());
    if (iconButton(ICON_PASTE, "Paste over this screen", false, m.mapClipValid)) mapPasteOverScreen();
    row.next(ImGui::GetFrameHeight());
    if (iconButton(ICON_TRASH, "Clear this screen (tile $00, palette 0)", false, true)) {
        ntSelCommit();
        doc.beginEdit(nes::EditNametable);
        s.nametable = nes::Nametable();  // the blank screen: its layer contents and links go too
        ++doc.revision;
    }
    const char* exportLabel = ICON_EXPORT_CODE "  Export";
    row.next(ImGui::CalcTextSize(exportLabel).x + 2 * ImGui::GetStyle().FramePadding.x);
    if (ImGui::Button(exportLabel)) ImGui::OpenPopup("##mapexp");
    logItem(*this, "Export");
    if (ImGui::BeginPopup("##mapexp")) {
        if (ImGui::MenuItem("Screens as .bin (1024 bytes each)")) actionExportMap(0);
        if (ImGui::MenuItem("Screens RLE-packed .s (with pointer table)")) actionExportMap(1);
        if (ImGui::MenuItem("Whole map as PNG")) actionExportMap(2);
        ImGui::EndPopup();
    }

    // ---- The picture, rendered again when the document or the colours changed, but not more
    // often than the interval unless its size changed.
    uint64_t key = paletteHash() * 31;
    int tick = -1;
    if (chrAnimPlay) {
        const int t = (int)(chrAnimTime * 60);
        if (t >= 0) {
            key += (uint64_t)t + 1;
            tick = t;
        }
    }
    const double interval = chrAnimPlay || palAnim.palAnimPlay ? 1.0 / 30 : 0.15;
    const double now = ImGui::GetTime();
    const bool resized = m.mapTexture.width != mw * nes::kScreenWidth || m.mapTexture.height != mh * nes::kScreenHeight;
    if ((doc.revision != m.mapTexRevision || key != m.mapTexKey) && (resized || now - m.mapTexTime > interval)) {
        int pw = 0, ph = 0;
        nes::renderMap(s, m.mapPixels, pw, ph, tick);
        m.mapTexture.upload(pw, ph, m.mapPixels.data());
        m.mapTexKey = key;
        m.mapTexTime = now;
        m.mapTexRevision = doc.revision;
    }

    // ---- Layout: the largest scale that fits above the footer hint, centred across. The hint
    // wraps in a narrow window, so it keeps room for all of its lines, not just one.
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    char hint[256];
    std::snprintf(hint, sizeof hint,
                  "Screen %d of %d. Click a screen to edit it on the Nametable (double-click jumps there); right-click "
                  "for its palette set.",
                  s.curScreen, nes::screenCount(s));
    const float hintH = ImGui::CalcTextSize(hint, nullptr, false, std::max(avail.x, 1.0f)).y + ImGui::GetStyle().ItemSpacing.y;
    const float scale =
        std::max(0.05f, std::min((avail.y - hintH) / (mh * kScreenH), avail.x / (mw * kScreenW)));
    const float cellW = kScreenW * scale, cellH = kScreenH * scale;
    const float pw = mw * cellW, ph = mh * cellH;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 o(start.x + std::floor(std::max(0.0f, (avail.x - pw) / 2)), start.y);
    ImGui::SetCursorScreenPos(o);
    ImGui::InvisibleButton("##mapview", ImVec2(std::max(1.0f, pw), std::max(1.0f, ph)),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    logItem(*this, "mapview");
    const bool hovered = ImGui::IsItemHovered();
    const bool leftClick = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const bool rightClick = ImGui::IsItemClicked(ImGuiMouseButton_Right);
    const bool doubleClick = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    addPixelImage(dl, m.mapTexture.id, o, ImVec2(o.x + pw, o.y + ph), scale < 1, IM_COL32_WHITE);

    // ---- Grid between the screens, then each screen's number and its own palette set.
    for (int i = 1; i < mw; ++i) {
        const float x = std::floor(o.x + i * cellW) + 0.5f;
        dl->AddLine(ImVec2(x, o.y), ImVec2(x, o.y + ph), IM_COL32(0, 0, 0, 200), 2.0f);
    }
    for (int i = 1; i < mh; ++i) {
        const float y = std::floor(o.y + i * cellH) + 0.5f;
        dl->AddLine(ImVec2(o.x, y), ImVec2(o.x + pw, y), IM_COL32(0, 0, 0, 200), 2.0f);
    }
    const float line = ImGui::GetTextLineHeight();
    const int count = nes::screenCount(s);
    for (int i = 0; i < count; ++i) {
        const ImVec2 q(o.x + (i % mw) * cellW, o.y + (i / mw) * cellH);
        char number[16];
        std::snprintf(number, sizeof number, "%d", i);
        shadowText(dl, ImVec2(q.x + 4, q.y + 3), IM_COL32(255, 255, 255, 230), number);
        const int own = nes::screenAt(s, i).paletteSetIndex;
        if (validSet(s, own)) {
            const std::string name = std::string(ICON_PALETTE " ") + setName(s, own);
            shadowText(dl, ImVec2(q.x + 4, q.y + 4 + line), IM_COL32(0xFF, 0xDC, 0x8C, 0xF0), name.c_str());
        }
    }
    {
        const ImVec2 q(o.x + (s.curScreen % mw) * cellW, o.y + (s.curScreen / mw) * cellH);
        dl->AddRect(q, ImVec2(q.x + cellW, q.y + cellH), ui::kAccent, 0, 0, 2.5f);
    }

    // ---- The screen under the mouse: click to edit it, double-click to go there, right-click
    // for its palette set.
    if (hovered) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const int col = (int)((mouse.x - o.x) / cellW), rowIndex = (int)((mouse.y - o.y) / cellH);
        if (mouse.x >= o.x && mouse.y >= o.y && col < mw && rowIndex < mh) {
            const ImVec2 q(o.x + col * cellW, o.y + rowIndex * cellH);
            dl->AddRect(q, ImVec2(q.x + cellW, q.y + cellH), ui::kHover, 0, 0, 1.5f);
            const int index = rowIndex * mw + col;
            if (leftClick) setScreen(index);
            if (doubleClick) {
                showNametable = true;
                dock.selectTab("Nametable");
                ImGui::SetWindowFocus("###Nametable");
            }
            if (rightClick) {
                m.mapCtxScreen = index;
                ImGui::OpenPopup("##mapctx");
            }
        }
    }
    if (ImGui::BeginPopup("##mapctx")) {
        const int k = std::clamp(m.mapCtxScreen, 0, nes::screenCount(s) - 1);
        ImGui::TextDisabled("Screen %d: palette set", k);
        const int own = nes::screenAt(s, k).paletteSetIndex;
        const int entrySet = nes::itemPalSet(s, s.curScreenItem);
        const std::string fallback = entrySet >= 0 ? "Default (its Screens entry's: " + setName(s, entrySet) + ")"
                                                   : std::string("Default (whatever set is selected)");
        int choice = INT_MIN;
        if (ImGui::MenuItem(fallback.c_str(), nullptr, own < 0)) choice = -1;
        logItem(*this, "Default");
        ImGui::Separator();
        for (int i = 0; i < std::max(1, (int)s.paletteSets.size()); ++i) {
            ImGui::PushID(i);
            if (ImGui::MenuItem(setName(s, i).c_str(), nullptr, own == i)) choice = i;
            logItem(*this, "set" + std::to_string(i));
            ImGui::PopID();
        }
        if (choice != INT_MIN) {
            // Also a repeated choice is a step: the user asked for it and sees it in the history.
            doc.beginEdit(nes::EditNametable);
            if (k == s.curScreen) {
                s.nametable.paletteSetIndex = choice;
                nes::applyScreenPalette(s);
            } else {
                s.screens[(size_t)k].paletteSetIndex = choice;
            }
            ++doc.revision;
        }
        ImGui::EndPopup();
    }

    ui::textDisabledWrapped("%s", hint);
    logItem(*this, "hint");
    ImGui::End();
}

// =============================================================================================
// [Map export]

void Editor::actionExportMap(int kind) {
    static const dialogs::Filter kFilters[3] = {{"Binary", "bin"}, {"ca65 assembly", "s"}, {"PNG image", "png"}};
    if (kind < 0 || kind > 2) return;
    const std::string name = std::string("map.") + nes::mapExportExtension(kind);
    const std::string folder = defaultDir();
    const std::string proposed = folder.empty() ? name : nativePath(toUtf8(fsPath(folder) / fsPath(name)));
    requestPictureExport(
        *this, "Export Map", kFilters[kind], proposed,
        [this, kind](const std::string& path, std::string& message) {
            if (nes::exportMap(doc.state, kind, path, message)) return true;
            // The user is told which file failed; an encoder's own text means nothing to them, the
            // packer's reason (no free tag byte) does.
            if (message.rfind("Could not write ", 0) != 0)
                message = "Could not write " + path + (kind == 1 && !message.empty() ? ": " + message : "");
            return false;
        },
        ".");
}

// =============================================================================================
// [Neighbours]

void Editor::ntMapNeighbors(ImDrawList* dl, ImVec2 origin, ImVec2 size, float gap) {
    nes::DocState& s = doc.state;
    MapState& m = mapWin;
    nes::ensureMap(s);
    const int mw = s.mapWidth, mh = s.mapHeight;
    const int cur = s.curScreen, curCol = cur % mw, curRow = cur / mw;
    // While a nametable layer is edited the layer canvas takes the neighbours' mouse.
    const bool input = !ntLayerEditing();
    const int tick = chrAnimPlay ? (int)(chrAnimTime * 60) : -1;
    const ImU32 placeholderGrey = IM_COL32(0x78, 0x7D, 0x87, 0x8C);
    // What the mouse asked for, done after every cell is drawn so all of them show one state.
    int enter = -1, enterDx = 0, enterDy = 0;
    bool openAdd = false;

    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const int col = curCol + dx, row = curRow + dy, slot = (dy + 1) * 3 + (dx + 1);
            const ImVec2 a(origin.x + dx * (size.x + gap), origin.y + dy * (size.y + gap));
            const ImVec2 b(a.x + size.x, a.y + size.y);
            bool hovered = false, clicked = false;
            if (input) {
                ImGui::PushID(slot);
                ImGui::SetCursorScreenPos(a);
                clicked = ImGui::InvisibleButton("##nb", size);
                hovered = ImGui::IsItemHovered();
                logItem(*this, "nb" + std::to_string(slot));
            }
            // A neighbour scrolled out of the view is neither drawn nor brought up to date: its
            // key catches its picture up the first frame it shows. At the larger zooms the view
            // holds the current screen alone, and an edit would redraw eight screens nobody sees.
            if (!ImGui::IsRectVisible(a, b)) {
                if (input) ImGui::PopID();
                continue;
            }
            if (col >= 0 && col < mw && row >= 0 && row < mh) {
                const int index = row * mw + col;
                const nes::Palettes& pal = nes::paletteSetAt(s, nes::resolvedPalSet(s, s.curScreenItem, index));
                // Keyed on what the picture shows, so an edit elsewhere keeps it: the screen's
                // cells, the CHR tiles they name, the bank and the colours. A playing CHR
                // animation also reads the animations: then every revision counts.
                uint64_t key =
                    nes::screenPictureStamp(chrTileVersions(), s.chr, nes::screenAt(s, index), s.bgBank, pal);
                const uint64_t animated =
                    chrAnimPlay ? ((uint64_t)(uint32_t)doc.revision << 32 | (uint32_t)(tick + 1)) : 0;
                key = (key ^ animated) * 0x100000001B3ull;
                if (key != m.nbKeys[slot]) {
                    m.nbKeys[slot] = key;
                    nes::renderScreen(s, nes::screenAt(s, index), s.bgBank, m.nbPixels, tick, &pal);
                    m.nbTextures[slot].upload(nes::kScreenWidth, nes::kScreenHeight, m.nbPixels.data());
                }
                addPixelImage(dl, m.nbTextures[slot].id, a, b, smoothNametable, IM_COL32_WHITE);
                ntDrawLayers(dl, a, size.x / kScreenW, nes::screenAt(s, index), s.bgBank, slot < 4 ? slot + 1 : slot, index);
                if (!mapSeamless) {
                    dl->AddRectFilled(a, b, IM_COL32(0, 0, 0, hovered ? 30 : 110));
                    if (hovered) dl->AddRect(a, b, ui::kAccent, 0, 0, 2.0f);
                    else dl->AddRect(a, b, IM_COL32(0, 0, 0, 200), 0, 0, 1.0f);
                    char label[48];
                    std::snprintf(label, sizeof label, "%d  (%d,%d)", index, col, row);
                    dl->AddText(ImVec2(a.x + 7, a.y + 6), IM_COL32(0, 0, 0, 220), label);
                    dl->AddText(ImVec2(a.x + 6, a.y + 5), IM_COL32(0xE6, 0xE8, 0xF0, 0xFF), label);
                }
                if (input) {
                    char tip[96];
                    std::snprintf(tip, sizeof tip, "Screen %d of the map (%d, %d). Click to work on it.", index, col, row);
                    ui::hoverTip(tip);
                    if (clicked) {
                        enter = index;
                        enterDx = dx;
                        enterDy = dy;
                    }
                }
            } else {
                // An add placeholder: dashed outline and a plus.
                const ImU32 c = hovered ? ui::kAccent : placeholderGrey;
                for (float x = a.x; x < b.x; x += 12) {
                    const float x1 = std::min(x + 6, b.x);
                    dl->AddLine(ImVec2(x, a.y + 0.5f), ImVec2(x1, a.y + 0.5f), c, 1.0f);
                    dl->AddLine(ImVec2(x, b.y - 0.5f), ImVec2(x1, b.y - 0.5f), c, 1.0f);
                }
                for (float y = a.y; y < b.y; y += 12) {
                    const float y1 = std::min(y + 6, b.y);
                    dl->AddLine(ImVec2(a.x + 0.5f, y), ImVec2(a.x + 0.5f, y1), c, 1.0f);
                    dl->AddLine(ImVec2(b.x - 0.5f, y), ImVec2(b.x - 0.5f, y1), c, 1.0f);
                }
                const ImVec2 centre((a.x + b.x) / 2, (a.y + b.y) / 2);
                const float arm = std::min(size.x, size.y) * 0.08f + 6;
                dl->AddLine(ImVec2(centre.x - arm, centre.y), ImVec2(centre.x + arm, centre.y), c, 3.0f);
                dl->AddLine(ImVec2(centre.x, centre.y - arm), ImVec2(centre.x, centre.y + arm), c, 3.0f);
                if (input) {
                    std::string full;
                    const bool room = nes::mapHasRoom(s, cur, dx, dy, &full);
                    ui::hoverTip(room ? "Add a screen here (the map grows)" : full.c_str());
                    if (clicked && room) {
                        m.nbAddDx = dx;
                        m.nbAddDy = dy;
                        openAdd = true;
                    }
                }
            }
            if (input) ImGui::PopID();
        }

    // The scroll moves with the switch, so the screen the user clicked stays under the mouse.
    const auto follow = [&](int dx, int dy) {
        ImGui::SetScrollX(ImGui::GetScrollX() - dx * (size.x + gap));
        ImGui::SetScrollY(ImGui::GetScrollY() - dy * (size.y + gap));
    };
    if (enter >= 0) {
        ntSelCommit();
        setScreen(enter);
        follow(enterDx, enterDy);
    }
    if (openAdd) ImGui::OpenPopup("##ntmapadd");
    int addChoice = -1;
    if (ImGui::BeginPopup("##ntmapadd")) {
        const int dx = m.nbAddDx, dy = m.nbAddDy;
        const char* where = dx < 0   ? (dy == 0 ? "to the left" : "diagonally left")
                            : dx > 0 ? (dy == 0 ? "to the right" : "diagonally right")
                            : dy < 0 ? "above"
                                     : "below";
        ImGui::TextDisabled("New screen %s", where);
        if (ImGui::MenuItem(ICON_PLUS "  Blank screen")) addChoice = 0;
        logItem(*this, "Blank screen");
        if (ImGui::MenuItem(ICON_DUPLICATE "  Copy of this screen")) addChoice = 1;
        logItem(*this, "Copy of this screen");
        ImGui::EndPopup();
    }
    if (addChoice >= 0) {
        ntSelCommit();
        std::string message;
        const int added = nes::addMapScreen(doc, s.curScreen, m.nbAddDx, m.nbAddDy, addChoice == 1, message);
        if (added >= 0) {
            setScreen(added);
            m.mapSizeEdit[0] = s.mapWidth;
            m.mapSizeEdit[1] = s.mapHeight;
            follow(m.nbAddDx, m.nbAddDy);
            setStatus("Added screen " + std::to_string(added) + ". The map is now " + std::to_string(s.mapWidth) +
                      " \xC3\x97 " + std::to_string(s.mapHeight) + " screens.");
        }
    }
}
