// The Sprites manager (the sprites list, the preview, the sprite hardware settings, the build
// summary) and the sprite build and export actions.
//
// Sections:
//   [Rules]     the preview zoom ladder, thumbnail scale, first tile, current index after a delete
//   [List edits] duplicate, delete, move and drop, each one undo step
//   [Preview]   drawSpritePreview
//   [Window]    drawSpriteManager
//   [Build]     currentBuild, currentCut and the tile write and export actions
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/dialogs.h"
#include "app/editor.h"
#include "nes/codegen.h"
#include "nes/docrefs.h"
#include "nes/fileio.h"
#include "nes/gameobj.h"
#include "nes/sprite_export.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

// =============================================================================================
// [Rules]

namespace spritemgr {

namespace {
// The rungs must stay in ascending order: zoomStep takes the first larger one going up and,
// scanning from the end, the first smaller one going down.
const float kZoomLadder[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64};
}

// Moves to the neighbouring rung, and also accepts a scale that lies between rungs, such as a
// fractional fit: 0.5 zooms in to 1. The 0.01 margin stops a scale already on a rung from finding
// itself. Past either end the scale comes back unchanged, which the preview uses to tell that
// nothing happened.
float zoomStep(float scale, bool in) {
    if (in) {
        for (float z : kZoomLadder)
            if (z > scale + 0.01f) return z;
        return scale;
    }
    for (int i = (int)(sizeof kZoomLadder / sizeof kZoomLadder[0]) - 1; i >= 0; --i)
        if (kZoomLadder[i] < scale - 0.01f) return kZoomLadder[i];
    return scale;
}

// Largest scale in half steps at which the whole sprite fits the box, but never below 0.5. With a
// box of 34 and a 16 by 24 sprite, 34/24 is 1.41, doubled and floored is 2, so the scale is 1. A
// sprite 128 high still gets 0.5 and overflows the box, so the caller has to clip it.
float thumbScale(float box, int width, int height) {
    if (width < 1 || height < 1) return 0.5f;
    return std::max(std::floor(2 * std::min(box / height, box / width)) / 2, 0.5f);
}

// Clamps to one tile index byte, then clears the low bit in 8x16 mode, where tiles go in pairs:
// $21 becomes $20 and 255 becomes 254.
int firstTile(int entered, bool tall) {
    const int v = std::clamp(entered, 0, 255);
    return tall ? v & ~1 : v;
}

// Here count is the number of sprites left after the erase. Deleting a row at or above the current
// one moves the index up by one: current 3 with row 1 erased gives 2, which is still the same
// sprite. Deleting the current row selects the one above it, row 0 stays at 0, and an empty list
// gives -1.
int currentAfterMenuDelete(int current, int erased, int count) {
    if (count <= 0) return -1;
    if (current >= erased) current = std::max(current - 1, 0);
    return std::min(current, count - 1);
}

}  // namespace spritemgr

namespace {

constexpr const char* kTimes = "\xC3\x97";
constexpr const char* kDot = "\xC2\xB7";

// Outline colours of hardware sprites by sprite layer; the first is the accent colour the program
// started with.
uint32_t layerColour(int layer) {
    static const uint32_t cols[4] = {ui::kAccent | IM_COL32_A_MASK, IM_COL32(0x5A, 0xC8, 0xFF, 0xFF),
                                     IM_COL32(0x8C, 0xE6, 0x6E, 0xFF), IM_COL32(0xF0, 0x6E, 0xDC, 0xFF)};
    // The second modulo keeps negative layers in range: -1 % 4 is -1 in C++, and adding 4 makes it
    // 3. Layer 4 and up reuse the colours from the start.
    return cols[((layer % 4) + 4) % 4];
}

// Draws frame `frame` of a sprite with its top-left at `origin`, each pixel `scale` screen pixels,
// inside `clip` only; runs of one colour on a row go as one rectangle.
void drawFrame(ImDrawList* dl, const nes::Sprite& s, int frame, const nes::Palettes& pal, ImVec2 origin, float scale,
               ImVec2 clipMin, ImVec2 clipMax) {
    // A frame index out of range draws nothing, so callers need not check it first.
    if (frame < 0 || frame >= (int)s.frames.size()) return;
    const nes::SpriteFrame& f = s.frames[(size_t)frame];
    // Turns the clip rectangle into sprite rows and columns, rounding outwards so that pixels cut
    // by the clip edge are included. This divides by scale, which must be above zero.
    const int y0 = std::max(0, (int)std::floor((clipMin.y - origin.y) / scale));
    const int y1 = std::min(s.height, (int)std::ceil((clipMax.y - origin.y) / scale));
    const int x0 = std::max(0, (int)std::floor((clipMin.x - origin.x) / scale));
    const int x1 = std::min(s.width, (int)std::ceil((clipMax.x - origin.x) / scale));
    for (int y = y0; y < y1; ++y) {
        int runStart = x0;
        uint32_t runColour = 0;
        // Runs one step past the last column so that the run still open at the end of the row is
        // flushed. For pixels A A none B, A is drawn at x = 2 as columns 0 to 2, the gap is
        // skipped at x = 3, and B is drawn at x = 4.
        for (int x = x0; x <= x1; ++x) {
            uint32_t c = 0;
            if (x < x1) {
                // Where no layer has a pixel, c stays 0, and a run of colour 0 is skipped below,
                // so the background shows through.
                const int layer = s.topLayerAt(frame, x, y);
                if (layer >= 0 && layer < (int)f.pixels.size()) {
                    const uint8_t v = f.pixels[(size_t)layer][(size_t)(y * s.width + x)];
                    // Layer palettes 0 to 3 read palettes 4 to 7 of the set, which are the sprite
                    // half on the NES. The mask keeps other values within those four.
                    c = nes::masterColorU32(pal.get(4 + (s.layers[(size_t)layer].palette & 3), v));
                }
            }
            if (x == x1 || c != runColour) {
                if (runColour != 0 && x > runStart) {
                    // The outermost pixels may be only partly visible, so each rectangle is
                    // trimmed to the clip area here. That lets the list thumbnails, which push no
                    // clip rectangle of their own, stay inside their box.
                    const ImVec2 a(std::max(origin.x + runStart * scale, clipMin.x), std::max(origin.y + y * scale, clipMin.y));
                    const ImVec2 b(std::min(origin.x + x * scale, clipMax.x), std::min(origin.y + (y + 1) * scale, clipMax.y));
                    dl->AddRectFilled(a, b, runColour);
                }
                runStart = x;
                runColour = c;
            }
        }
    }
}

}  // namespace

// =============================================================================================
// [List edits]

namespace {

// Places what floats and drops the selection when the sprite canvas is the one being edited, so
// nothing of one sprite lands on another.
void leaveSpriteCanvas(Editor& e) {
    // Must run while curSpriteIndex still names the sprite being left and before the list changes,
    // because the floating pixels are committed into the current sprite's grid.
    if (e.activeCanvas != kCanvasSprite) return;
    e.commitFloating(e.spriteGrid());
    e.clearSelection();
}

void spriteStep(Editor& e) {
    e.doc.editContext = "Edit";
    e.doc.beginEdit(nes::EditSprite);
}

}  // namespace

bool Editor::spriteDuplicate(int index) {
    if (index < 0 || index >= (int)doc.state.sprites.size()) return false;
    spriteStep(*this);
    nes::duplicateSprite(doc.state, index);
    ++doc.revision;
    // Selects the entry right after the duplicated one, whichever row was current before, and
    // starts at its first frame because the old frame number belonged to another sprite.
    curSpriteIndex = index + 1;
    curFrame = 0;
    return true;
}

// The toolbar and the row menu choose the next current sprite differently. With four sprites and
// row 1 current and deleted, the toolbar keeps index 1, which is now the following sprite, while
// the menu goes to index 0. Both give -1 once the list is empty.
bool Editor::spriteDelete(int index, bool fromMenu) {
    if (index < 0 || index >= (int)doc.state.sprites.size()) return false;
    leaveSpriteCanvas(*this);
    spriteStep(*this);
    nes::eraseSprite(doc.state, index);
    ++doc.revision;
    // Read after the erase, since both rules below expect the number of sprites that remain.
    const int count = (int)doc.state.sprites.size();
    curSpriteIndex = fromMenu ? spritemgr::currentAfterMenuDelete(curSpriteIndex, index, count)
                              : (count > 0 ? std::min(curSpriteIndex, count - 1) : -1);
    curFrame = 0;
    return true;
}

bool Editor::spriteMove(int from, int to) {
    const int count = (int)doc.state.sprites.size();
    // A move to the same place is refused before the undo step is opened, so it leaves no empty
    // step behind.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) return false;
    leaveSpriteCanvas(*this);
    spriteStep(*this);
    nes::moveSprite(doc.state, from, to);
    ++doc.revision;
    // The index is remapped instead of being set to the destination, because a drag can move a row
    // other than the current one.
    curSpriteIndex = nes::movedIndex(curSpriteIndex, from, to);
    return true;
}

// Turns the row under the mouse and the half it is over into a destination index. A result equal
// to the source or outside the list is refused by spriteMove.
bool Editor::spriteDrop(int from, int row, bool lowerHalf) {
    return spriteMove(from, screensview::dropIndex(from, row, lowerHalf));
}

void Editor::setSpriteTall(bool tall) {
    nes::SpriteHwSettings& hw = doc.state.spriteHw;
    // Picking the mode already in force adds no undo step and leaves the revision alone.
    if ((hw.tall != 0) == tall) return;
    spriteStep(*this);
    // Keeps the rule that the first tile is even in 8x16 mode: $21 becomes $20 within the same
    // undo step as the mode change. Going back to 8x8 leaves the rounded value.
    if (tall) hw.firstTile &= ~1;
    hw.tall = tall ? 1 : 0;
    ++doc.revision;
}

void Editor::setSpriteFirstTile(int entered) {
    // The entry is normalised before it is compared, so typing 21 in 8x16 mode when the value is
    // already $20 counts as no change.
    const int v = spritemgr::firstTile(entered, doc.state.spriteHw.tall != 0);
    if (v == doc.state.spriteHw.firstTile) return;
    spriteStep(*this);
    doc.state.spriteHw.firstTile = v;
    ++doc.revision;
}

// =============================================================================================
// [Preview]

void Editor::drawSpritePreview(const nes::Sprite& s, int frame, ImVec2 size, bool showHw, float* zoom, float* pan) {
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    // ImGui does not accept an invisible button of zero size, and the fit below divides this area
    // by the sprite size, so a collapsed panel still counts as one pixel each way.
    size.x = std::max(size.x, 1.0f);
    size.y = std::max(size.y, 1.0f);
    const ImVec2 p1(p0.x + size.x, p0.y + size.y);
    float fit = std::min(size.x / std::max(s.width, 1), size.y / std::max(s.height, 1));
    // From 1 upwards the fit is a whole number so that all pixels get the same size: a 16 by 24
    // sprite in 200 by 150 gives 6.25, hence 6. Below 1 the fraction stays, or a large sprite
    // would end up at scale 0.
    if (fit >= 1) fit = std::floor(fit);
    // Both pointers are needed for mouse control, and pan must point at two floats. Without them
    // the preview is a plain picture that takes up space and stays fitted.
    const bool interactive = zoom && pan;
    float scale = fit;
    ImVec2 offset(0, 0);
    if (interactive) {
        ImGui::InvisibleButton("##pv", size, ImGuiButtonFlags_MouseButtonMiddle);
        // A stored zoom of 0 or less means fit. The pan is cleared on each such frame, so the
        // sprite is centred whenever fit mode is left.
        if (*zoom <= 0) {
            pan[0] = pan[1] = 0;
        } else {
            scale = *zoom;
            offset = ImVec2(pan[0], pan[1]);
        }
        const ImGuiIO& io = ImGui::GetIO();
        auto topLeft = [&](float sc, ImVec2 off) {
            return ImVec2(std::floor(p0.x + (size.x - sc * s.width) / 2 + off.x),
                          std::floor(p0.y + (size.y - sc * s.height) / 2 + off.y));
        };
        if (ImGui::IsItemHovered() && io.MouseWheel != 0 && !io.KeyCtrl) {
            const float next = spritemgr::zoomStep(scale, io.MouseWheel > 0);
            // At the ends of the ladder the step returns the same scale; skipping the write then
            // keeps fit mode from turning into a fixed zoom.
            if (next != scale) {
                // The sprite point under the mouse stays under it.
                const ImVec2 tl = topLeft(scale, offset);
                // Example across a 200 wide area with a 16 wide sprite, going from 6 to 8: the
                // left edge is at 52, so a mouse at 76 is over sprite x 4. Centred at 8 the edge
                // would be at 36, so the offset becomes 76 - 32 - 36 = 8, and 44 + 4 * 8 is 76
                // again.
                const float sx = (io.MousePos.x - tl.x) / scale, sy = (io.MousePos.y - tl.y) / scale;
                const ImVec2 centred((size.x - next * s.width) / 2 + p0.x, (size.y - next * s.height) / 2 + p0.y);
                offset = ImVec2(io.MousePos.x - sx * next - centred.x, io.MousePos.y - sy * next - centred.y);
                scale = next;
                *zoom = scale;
                pan[0] = offset.x;
                pan[1] = offset.y;
            }
        }
        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Middle)) {
            *zoom = 0;
        } else if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f)) {
            // Panning out of fit mode first fixes the fitted scale as the zoom, since a zoom of 0
            // would clear the pan again on the next frame. The drag threshold of 0 makes the pan
            // follow from the first movement.
            if (*zoom <= 0) *zoom = scale;
            pan[0] += io.MouseDelta.x;
            pan[1] += io.MouseDelta.y;
            offset = ImVec2(pan[0], pan[1]);
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        }
    } else {
        ImGui::Dummy(size);
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // drawFrame trims its own rectangles, but the hardware outlines and the origin cross do not,
    // and they can reach beyond the area when zoomed or panned.
    dl->PushClipRect(p0, p1, true);
    dl->AddRectFilled(p0, p1, nes::masterColorU32(doc.state.palettes.get(0, 0)));
    // Computed again after the input handling, so a wheel step or a pan shows in this same frame.
    // Flooring puts the sprite on whole screen pixels.
    const ImVec2 tl(std::floor(p0.x + (size.x - scale * s.width) / 2 + offset.x),
                    std::floor(p0.y + (size.y - scale * s.height) / 2 + offset.y));
    drawFrame(dl, s, frame, doc.state.palettes, tl, scale, p0, p1);
    if (showHw) {
        const bool tall = doc.state.spriteHw.tall != 0;
        // Cut directly from the sprite and frame passed in, not taken from currentCut, which only
        // knows the current sprite and frame.
        const nes::FrameCut cut = nes::cutFrame(s, frame, tall);
        for (const nes::HwPiece& piece : cut.pieces) {
            const ImVec2 a(tl.x + piece.x * scale, tl.y + piece.y * scale);
            dl->AddRect(a, ImVec2(a.x + 8 * scale, a.y + (tall ? 16 : 8) * scale), layerColour(piece.layer), 0, 0, 1.0f);
        }
        const ImVec2 o(tl.x + s.originX * scale, tl.y + s.originY * scale);
        const ImU32 white = IM_COL32(255, 255, 255, 230);
        dl->AddLine(ImVec2(o.x - 6, o.y), ImVec2(o.x + 6, o.y), white);
        dl->AddLine(ImVec2(o.x, o.y - 6), ImVec2(o.x, o.y + 6), white);
    }
    if (interactive && *zoom > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%gx", *zoom);
        dl->AddText(ImVec2(p0.x + 4, p1.y - ImGui::GetTextLineHeight() - 3), IM_COL32(200, 200, 210, 200), text);
    }
    dl->PopClipRect();
    // Drawn after the clip rectangle is popped so that the border is not cut by it and lies over
    // the picture.
    dl->AddRect(p0, p1, IM_COL32(0, 0, 0, 180), 0, 0, 1.0f);
}

// =============================================================================================
// [Window]

void Editor::drawSpriteManager() {
    if (!showSpriteManager) return;
    if (!dock.begin("SpriteMgr", ICON_LIST "  Sprites", &showSpriteManager)) {
        // ImGui needs End for each Begin, even when Begin reports that nothing is to be drawn.
        ImGui::End();
        return;
    }
    std::vector<nes::Sprite>& sprites = doc.state.sprites;
    const int count = (int)sprites.size();
    // Taken once, before the buttons. A button can change the list within the same frame, which
    // the later ones tolerate because each edit method checks its indexes again.
    const bool haveCurrent = curSpriteIndex >= 0 && curSpriteIndex < count;
    std::string why;

    // Toolbar.
    const bool canCreate = actionAvailable("sprite.new", &why);
    if (iconButton(ICON_PLUS, canCreate ? "New sprite..." : why.c_str(), false, canCreate)) {
        // The dialog belongs to the Sprite window, which must be in front to open it.
        showSprite = true;
        bringToFront("Sprite");
        newSpriteDelay = 5;
    }
    ImGui::SameLine();
    if (iconButton(ICON_DUPLICATE, "Duplicate sprite", false, haveCurrent)) spriteDuplicate(curSpriteIndex);
    ImGui::SameLine();
    if (iconButton(ICON_TRASH, "Delete sprite (undo with Ctrl+Z)", false, haveCurrent)) spriteDelete(curSpriteIndex, false);
    ImGui::SameLine();
    if (iconButton(ICON_ARROW_UP, "Move up in the list (or drag the row)", false, haveCurrent && curSpriteIndex > 0))
        spriteMove(curSpriteIndex, curSpriteIndex - 1);
    ImGui::SameLine();
    if (iconButton(ICON_ARROW_DOWN, "Move down in the list (or drag the row)", false,
                   haveCurrent && curSpriteIndex + 1 < (int)sprites.size()))
        spriteMove(curSpriteIndex, curSpriteIndex + 1);

    drawSpriteList();
    drawSpriteManagerPreview();
    drawSpriteHardware();
    drawSpriteBuildSummary();
    ImGui::End();
}

void Editor::drawSpriteList() {
    std::vector<nes::Sprite>& sprites = doc.state.sprites;
    const int count = (int)sprites.size();
    const float t = std::max(1.9f * ImGui::GetFrameHeight(), 40.0f);
    // Takes up to 38 percent of the free height, but no more than the rows need, and the next line
    // guarantees one full row. With 40 high rows and 600 free, three sprites need 128 and get it,
    // while ten need 408 and get 228 with scrolling.
    const float listHeight = std::min(0.38f * ImGui::GetContentRegionAvail().y, std::max(t + 8, count * t + 8));
    ImGui::BeginChild("##sprlist", ImVec2(0, std::max(listHeight, t + 8)), true);
    if (count == 0) ImGui::TextDisabled("No sprites yet. Click + to make one.");
    // This refers to the cached build, whose sprites are matched to the rows by index. List edits
    // are therefore only noted inside the loop and carried out after it, when the rows are no
    // longer being read.
    const nes::MetaBuild& build = currentBuild();
    std::string why;
    int dropFrom = -1, dropRow = -1;
    bool dropLower = false;
    enum { None, Duplicate, Delete } menuEdit = None;
    int menuRow = -1;
    // A press soon after a row was dragged away, where that drag began, starts a new drag: it is
    // not the second click of a double click, however quickly it comes.
    const ImGuiIO& io = ImGui::GetIO();
    // Only a press counted as the first of a series clears the flag. One counted as the second
    // click leaves it set, so doubleClick stays false right after a drag.
    if (io.MouseClicked[ImGuiMouseButton_Left] && io.MouseClickedCount[ImGuiMouseButton_Left] == 1) spriteMgr.rowDragged = false;
    const bool doubleClick = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && !spriteMgr.rowDragged;
    for (int i = 0; i < count; ++i) {
        const nes::Sprite& s = sprites[(size_t)i];
        ImGui::PushID(i);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::SetNextItemAllowOverlap();
        const bool clicked = ImGui::Selectable("##row", i == curSpriteIndex, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(0, t));
        logItem(*this, "row" + std::to_string(i));
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        if (clicked) {
            if (i != curSpriteIndex) {
                // Comes before the index changes, so that floating pixels land in the sprite they
                // were lifted from.
                leaveSpriteCanvas(*this);
                curSpriteIndex = i;
                curFrame = 0;
                // Starts on the last layer; a sprite without layers gives 0 instead of -1.
                curSpriteLayer = std::max(0, (int)s.layers.size() - 1);
            }
            if (doubleClick) {
                showSprite = true;
                bringToFront("Sprite");
                activateCanvas(kCanvasSprite);
            }
        }
        if (ImGui::BeginDragDropSource()) {
            spriteMgr.rowDragged = true;
            // ImGui copies the payload bytes, so passing the address of the loop variable is fine.
            // The drop side reads back the row number.
            ImGui::SetDragDropPayload("PIXAROO_SPRITE_ROW", &i, sizeof i);
            ImGui::Text(ICON_SPRITE "  %s", s.name.c_str());
            ImGui::EndDragDropSource();
        }
        if (ImGui::BeginDragDropTarget()) {
            const bool lower = ImGui::GetMousePos().y > (min.y + max.y) * 0.5f;
            // Accepting before delivery returns the payload while the mouse is still hovering,
            // which is what allows the insertion line to be drawn. IsDelivery is true only on
            // release, and only then is the drop recorded.
            const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(
                "PIXAROO_SPRITE_ROW", ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
            if (payload && payload->DataSize == (int)sizeof(int)) {
                const float y = lower ? max.y + 1 : min.y - 1;
                ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), ui::kAccent | IM_COL32_A_MASK, 2.0f);
                if (payload->IsDelivery()) {
                    std::memcpy(&dropFrom, payload->Data, sizeof dropFrom);
                    dropRow = i;
                    dropLower = lower;
                }
            }
            ImGui::EndDragDropTarget();
        }
        if (ImGui::BeginPopupContextItem("##ctx")) {
            if (ImGui::MenuItem("Open in Sprite editor")) {
                curSpriteIndex = i;
                showSprite = true;
                bringToFront("Sprite");
            }
            const bool canSet = actionAvailable("sprite.settings", &why);
            if (ImGui::MenuItem("Name and Canvas Size...", nullptr, false, canSet)) {
                curSpriteIndex = i;
                // Fills the dialog fields from this row so that it opens with the current size and
                // name; snprintf cuts a name that does not fit the buffer.
                spriteDlgWidth = s.width;
                spriteDlgHeight = s.height;
                std::snprintf(spriteDlgName, sizeof spriteDlgName, "%s", s.name.c_str());
                showSprite = true;
                bringToFront("Sprite");
                spriteSettingsDelay = 5;
            }
            if (!canSet) ui::hoverTip(why.c_str());
            if (ImGui::MenuItem("Duplicate")) menuEdit = Duplicate;
            logItem(*this, "menu/Duplicate");
            if (ImGui::MenuItem("Delete")) menuEdit = Delete;
            logItem(*this, "menu/Delete");
            if (menuEdit != None) menuRow = i;
            ImGui::EndPopup();
        }

        // Thumbnail.
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const float box = t - 6;
        const ImVec2 b0(p.x + 3, p.y + 3), b1(b0.x + box, b0.y + box);
        dl->AddRectFilled(b0, b1, IM_COL32(40, 42, 48, 255));
        if (ImGui::IsRectVisible(b0, b1) && !s.frames.empty()) {
            // The current sprite's thumbnail follows the frame being shown, clamped because
            // curFrame may lie beyond its last frame; the other rows show their first frame.
            const int frame = i == curSpriteIndex ? std::clamp(curFrame, 0, (int)s.frames.size() - 1) : 0;
            const float sc = spritemgr::thumbScale(box, s.width, s.height);
            // The offset is negative when the sprite is larger than the box, for example floor((34
            // - 64) / 2) = -15, so the clipping shows its middle.
            const ImVec2 o(b0.x + std::floor((box - sc * s.width) / 2), b0.y + std::floor((box - sc * s.height) / 2));
            drawFrame(dl, s, frame, doc.state.palettes, o, sc, b0, b1);
        }

        // Name and statistics.
        int most = 0, perLine = 0;
        // A row without an entry in the build keeps zeros in its statistics. Otherwise the largest
        // value over the frames is shown, as the worst case of the animation.
        if (i < (int)build.sprites.size()) {
            for (int v : build.sprites[(size_t)i].spriteCounts) most = std::max(most, v);
            for (int v : build.sprites[(size_t)i].maxPerLine) perLine = std::max(perLine, v);
        }
        const float lh = ImGui::GetTextLineHeight();
        dl->AddText(ImVec2(p.x + t + 6, p.y + 3), ImGui::GetColorU32(ImGuiCol_Text), s.name.c_str());
        char stats[160];
        const int frames = (int)s.frames.size();
        std::snprintf(stats, sizeof stats, "%d%s%d %s %d frame%s %s %d spr %s %d/line", s.width, kTimes, s.height, kDot, frames,
                      frames == 1 ? "" : "s", kDot, most, kDot, perLine);
        // The NES holds 64 hardware sprites and draws at most 8 on a scanline; a sprite that
        // exceeds either limit on its own gets the amber text.
        const ImU32 statsColour = most > 64 || perLine > 8 ? IM_COL32(255, 200, 80, 255) : IM_COL32(140, 145, 155, 255);
        dl->AddText(ImVec2(p.x + t + 6, p.y + 3 + lh + 2), statsColour, stats);
        // Sets the start of the next row explicitly, so the spacing depends on the row height t
        // and not on what was submitted within the row.
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + t + ImGui::GetStyle().ItemSpacing.y));
        // Has to come before the break below, or the ID stack would stay unbalanced after a menu
        // edit.
        ImGui::PopID();
        if (menuEdit != None) break;  // the list changes: the rest is drawn next frame
    }
    if (menuEdit == Duplicate) spriteDuplicate(menuRow);
    if (menuEdit == Delete) spriteDelete(menuRow, true);
    // At most one drop is applied per frame, and the source row is checked against the number of
    // sprites counted before any edit.
    if (dropFrom >= 0 && dropFrom < count) spriteDrop(dropFrom, dropRow, dropLower);
    ImGui::EndChild();
}

void Editor::drawSpriteManagerPreview() {
    nes::Sprite* s = curSprite();
    if (!s || s->frames.empty()) return;
    // Writes the clamped value back, since an edit or another selection may have left curFrame
    // beyond this sprite's last frame.
    curFrame = std::clamp(curFrame, 0, (int)s->frames.size() - 1);
    if (iconButton(ICON_PREV, "Previous frame (,)", false, true)) spriteFrameStep(-1);
    ImGui::SameLine();
    if (iconButton(ICON_NEXT, "Next frame (.)", false, true)) spriteFrameStep(1);
    ImGui::SameLine();
    if (iconButton(playing ? ICON_PAUSE : ICON_PLAY, playing ? "Stop (Space)" : "Play (Space)", playing, true)) {
        playing = !playing;
        playTime = 0;
    }
    ImGui::SameLine();
    if (iconButton(ICON_LOOP, "Loop", playLoop, true)) playLoop = !playLoop;
    ImGui::SameLine();
    if (iconButton(ICON_HARDWARE, "Show the hardware sprites and the origin", spriteMgr.previewShowHw, true))
        spriteMgr.previewShowHw = !spriteMgr.previewShowHw;
    ImGui::SameLine();
    if (iconButton(ICON_FIT, "Fit the preview (or double-click with the middle mouse button)\nMouse wheel zooms, middle-drag pans",
                   spriteMgr.previewZoom <= 0, true))
        spriteMgr.previewZoom = 0;
    ImGui::SameLine();
    s = curSprite();  // a frame step may have ended playback, never the sprite
    if (!s || s->frames.empty()) return;
    curFrame = std::clamp(curFrame, 0, (int)s->frames.size() - 1);
    // Durations count frames at 60 per second, so a total of 90 is shown as 1.50 s.
    ImGui::TextDisabled("frame %d/%d  %s  %d f  %s  %.2f s", curFrame + 1, (int)s->frames.size(), kDot,
                        s->frames[(size_t)curFrame].duration, kDot, s->totalDuration() / 60.0);
    const float free = ImGui::GetContentRegionAvail().y;
    // Leaves about six and a half rows below for the hardware settings and the build summary, yet
    // keeps at least 80 pixels for the picture; the window scrolls if that is too much.
    const ImVec2 area(ImGui::GetContentRegionAvail().x, std::max(free - 6.5f * ImGui::GetFrameHeightWithSpacing(), 80.0f));
    drawSpritePreview(*s, curFrame, area, spriteMgr.previewShowHw, &spriteMgr.previewZoom, spriteMgr.previewPan);
    logItem(*this, "preview");
}

void Editor::drawSpriteHardware() {
    nes::SpriteHwSettings& hw = doc.state.spriteHw;
    ImGui::SeparatorText(ICON_HARDWARE "  Hardware sprites");
    ImGui::TextUnformatted("Mode");
    ImGui::SameLine();
    if (ImGui::RadioButton("8\xC3\x97" "8", !hw.tall)) setSpriteTall(false);
    logItem(*this, "mode8");
    ImGui::SameLine();
    if (ImGui::RadioButton("8\xC3\x97" "16", hw.tall != 0)) setSpriteTall(true);
    logItem(*this, "mode16");
    ui::hoverTip("8\xC3\x97" "16 mode (PPUCTRL bit 5) applies to every sprite in the game.\nTiles go in pairs; even banks are the "
                 "$0000 pattern table, odd banks $1000.");
    ImGui::TextUnformatted("Bank");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(2.8f * ImGui::GetFrameHeight());
    char bankText[16];
    std::snprintf(bankText, sizeof bankText, "%d", hw.bank);
    if (ImGui::BeginCombo("##hwbank", bankText)) {
        for (int b = 0; b < doc.state.chr.banks; ++b) {
            char label[16];
            std::snprintf(label, sizeof label, "%d", b);
            // Choosing the bank already set is ignored, so it adds no undo step.
            if (ImGui::Selectable(label, b == hw.bank) && b != hw.bank) {
                spriteStep(*this);
                hw.bank = b;
                ++doc.revision;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::TextUnformatted("from tile $");
    ImGui::SameLine(0, 0);
    ImGui::SetNextItemWidth(2.2f * ImGui::GetFrameHeight());
    // A local copy, because half-typed text must not reach the document. Only Enter commits it,
    // read as hexadecimal, and setSpriteFirstTile then clamps and rounds it.
    int start = hw.firstTile;
    if (ImGui::InputScalar("##start", ImGuiDataType_S32, &start, nullptr, nullptr, "%02X",
                           ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_EnterReturnsTrue))
        setSpriteFirstTile(start);
    logItem(*this, "start");
    ui::hoverTip("First tile index used for sprite tiles (press Enter)");
}

void Editor::drawSpriteBuildSummary() {
    const nes::MetaBuild& build = currentBuild();
    const bool haveSprites = !doc.state.sprites.empty();
    if (!build.error.empty()) {
        ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.40f, 1.0f), ICON_WARNING " %s", build.error.c_str());
    } else if (haveSprites) {
        const int n = (int)build.tiles.size();
        // The range is inclusive: 5 tiles from $20 end at $24. With no tiles it falls back to the
        // first index instead of one below it.
        const int last = n > 1 ? build.firstTile + n - 1 : build.firstTile;
        ImGui::TextDisabled("%d unique tile%s ($%02X-$%02X in bank %d), shared across all sprites and flips.", n, n == 1 ? "" : "s",
                            build.firstTile, last, build.bank);
    }
    if (!build.warnings.empty()) {
        const int w = (int)build.warnings.size();
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(ui::kWarning), ICON_WARNING " %d warning%s", w, w == 1 ? "" : "s");
        logItem(*this, "warnings");
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort) && ImGui::BeginTooltip()) {
            for (int i = 0; i < std::min(w, 12); ++i) ImGui::BulletText("%s", build.warnings[(size_t)i].c_str());
            ImGui::EndTooltip();
        }
    }
    // Building and exporting need at least one sprite and a build without error. Warnings alone do
    // not block them.
    const bool usable = haveSprites && build.error.empty();
    std::string why;
    ImGui::BeginDisabled(!usable);
    if (ImGui::Button(ICON_BUILD "  Build tiles into CHR")) actionBuildSpriteTiles(false);
    ImGui::EndDisabled();
    logItem(*this, "build");
    ui::hoverTip("Write the sprites' tiles into the CHR bank above (undoable). Save the CHR afterwards.");
    ImGui::SameLine();
    ImGui::BeginDisabled(!usable);
    if (ImGui::Button(ICON_EXPORT_CODE "  Export .s / .h...")) actionExportSprites();
    ImGui::EndDisabled();
    logItem(*this, "export");
    ui::hoverTip("ca65 metasprite + animation data for every sprite, and a C header for cc65 / neslib.");
    const bool msbOut = actionAvailable("file.exportMsb", &why);
    ImGui::BeginDisabled(!usable || !msbOut);
    if (ImGui::Button("Export .msb...")) actionExportMsb();
    ImGui::EndDisabled();
    ui::hoverTip(msbOut ? "NEXXT metasprite bank: one metasprite per sprite frame." : why.c_str());
    ImGui::SameLine();
    // Importing does not depend on usable, because it creates sprites and so must also work with
    // an empty list.
    const bool msbIn = actionAvailable("file.importMsb", &why);
    ImGui::BeginDisabled(!msbIn);
    if (ImGui::Button("Import .msb...")) actionImportMsb();
    ImGui::EndDisabled();
    char tip[160];
    std::snprintf(tip, sizeof tip, "NEXXT metasprite bank: each metasprite becomes a sprite (tiles from bank %d, %s mode, set above).",
                  doc.state.spriteHw.bank, doc.state.spriteHw.tall ? "8x16" : "8x8");
    ui::hoverTip(msbIn ? tip : why.c_str());

    // The tile write asks first when it would replace other art.
    if (spriteBuild.overwritePrompt) {
        // actionBuildSpriteTiles only raises this flag. The popup is opened here, in the same
        // window and ID scope as the BeginPopupModal below, since ImGui ties popup names to that
        // scope. Clearing the flag at once makes it open a single time.
        spriteBuild.overwritePrompt = false;
        ImGui::OpenPopup("Overwrite tiles?");
    }
    if (ImGui::BeginPopupModal("Overwrite tiles?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const int n = spriteBuild.pendingOverwrites;
        ImGui::Text("Building will replace %d tile%s in bank %d that already have other art.", n, n == 1 ? "" : "s",
                    doc.state.spriteHw.bank);
        ImGui::TextDisabled("You can undo it with Ctrl+Z.");
        if (ImGui::Button("Replace", ImVec2(110, 0))) {
            ImGui::CloseCurrentPopup();
            // Passing true skips the overwrite question; the other checks run again because the
            // document is read afresh.
            actionBuildSpriteTiles(true);
        }
        logItem(*this, "replace");
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(110, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

// =============================================================================================
// [Build]

const nes::MetaBuild& Editor::currentBuild() {
    SpriteBuildState& b = spriteBuild;
    if (b.metaBuildRevision != doc.revision || !b.metaBuilt) {
        b.metaBuildRevision = doc.revision;
        const nes::DocState& s = doc.state;
        if (!b.metaBuilt || !(b.metaBuildHw == s.spriteHw) || b.metaBuildSprites != s.sprites) {
            b.metaBuild = nes::buildMetasprites(s.sprites, s.spriteHw);
            b.metaBuildSprites = s.sprites;
            b.metaBuildHw = s.spriteHw;
            b.metaBuilt = true;
        }
    }
    return b.metaBuild;
}

// Remembers the results for two banks, so alternating between banks 0 and 1 at one revision
// analyses each once; asking for bank 2 then replaces the one used longer ago. A returned
// reference stays good while its slot is not refilled, so results for two banks can be held
// together, but not for three.
const nes::BankUsage& Editor::bankUsage(int bank) {
    for (int i = 0; i < 2; ++i) {
        BankUsageMemo& m = bankUsageMemo[i];
        if (m.bank == bank && m.revision == doc.revision) {
            // A hit also counts as use, so the other slot becomes the next to be replaced.
            bankUsageOlder = 1 - i;
            return m.usage;
        }
    }
    BankUsageMemo& m = bankUsageMemo[bankUsageOlder];
    m.usage = nes::analyzeBank(doc.state, bank, nes::UsageSources{}, &currentBuild());
    m.bank = bank;
    m.revision = doc.revision;
    bankUsageOlder = 1 - bankUsageOlder;
    return m.usage;
}

const nes::FrameCut& Editor::currentCut() {
    SpriteBuildState& b = spriteBuild;
    const nes::Sprite* s = curSprite();
    if (!s || s->frames.empty()) {
        b.frameCut = nes::FrameCut();
        return b.frameCut;
    }
    const int frame = std::clamp(curFrame, 0, (int)s->frames.size() - 1);
    const int tall = doc.state.spriteHw.tall ? 1 : 0;
    // The revision alone is not enough as a key: selecting another sprite or stepping through
    // frames changes the cut without raising it.
    if (b.cutKeyRevision != doc.revision || b.cutKeySprite != curSpriteIndex || b.cutKeyFrame != frame || b.cutKeyTall != tall) {
        b.frameCut = nes::cutFrame(*s, frame, tall != 0);
        b.cutKeyRevision = doc.revision;
        b.cutKeySprite = curSpriteIndex;
        b.cutKeyFrame = frame;
        b.cutKeyTall = tall;
    }
    return b.frameCut;
}

// All refusals come before beginEdit, so a build that stops early leaves no undo step. Without
// force, a write that would replace other art only stores the count and raises the prompt; its
// Replace button calls this again with force set.
void Editor::actionBuildSpriteTiles(bool force) {
    const nes::MetaBuild& build = currentBuild();
    if (!build.error.empty()) {
        showError(build.error);
        return;
    }
    const int bank = doc.state.spriteHw.bank;
    // The bank setting can name a bank that the CHR does not have, and the write must not go
    // there.
    if (bank < 0 || bank >= doc.state.chr.banks) {
        showError("Bank " + std::to_string(bank) + " doesn't exist yet. Add banks in the Tileset panel.");
        return;
    }
    // Blank sprites (say, metasprites whose tiles the CHR holds no art for) cut into no tiles.
    if (build.tiles.empty()) {
        setStatus("No sprite tiles to write: the sprites have no pixels.");
        return;
    }
    const int replaced = nes::countOverwrites(build, doc.state.chr);
    if (replaced > 0 && !force) {
        spriteBuild.pendingOverwrites = replaced;
        spriteBuild.overwritePrompt = true;
        return;
    }
    // The write raises the revision, which rebuilds the build; keep what is written.
    const nes::MetaBuild written = build;
    doc.beginEdit(nes::EditTiles);
    nes::writeTilesToChr(written, doc.state.chr);
    ++doc.revision;
    const int n = (int)written.tiles.size();
    const int last = n > 0 ? written.firstTile + n - 1 : written.firstTile;
    char text[160];
    std::snprintf(text, sizeof text, "Wrote %d sprite tile%s to bank %d ($%02X-$%02X). Save the CHR to keep them.", n,
                  n == 1 ? "" : "s", written.bank, written.firstTile & 0xFF, last & 0xFF);
    // The write only changes the CHR in the document, which is why the message reminds the user to
    // save it.
    setStatus(text);
}

void Editor::actionExportSprites() {
    if (doc.state.sprites.empty()) return;
    const std::string folder = defaultDir();
    const std::string proposed = folder.empty() ? std::string("sprites.s") : folder + "/sprites.s";
    dialogs::requestSave("Export Metasprites", {{"ca65 assembly (.s) + C header (.h)", "s"}}, proposed,
                         [this](const std::string& chosen) {
        // An empty name means that no file was chosen, so nothing is written.
        if (chosen.empty()) return;
        // A name ending in .h names the header: the source goes beside it as .s, never under it.
        const std::string sPath = nes::lowerExt(chosen) == ".h" ? nes::withoutExtension(chosen) + ".s"
                                                                : nes::withDefaultExtension(chosen, "s");
        const std::string hPath = nes::withoutExtension(sPath) + ".h";
        const std::string base = nes::withoutExtension(nes::fileNamePart(sPath));
        // Fetched inside the callback, so the export reflects the document at the moment the name
        // arrives and holds no reference from before the dialog.
        const nes::MetaBuild& build = currentBuild();
        if (!build.error.empty()) {
            showError(build.error);
            return;
        }
        std::string objects, message;
        // Runs before either file is opened for writing, so a problem with the game objects leaves
        // existing files untouched.
        if (!nes::objectsAsm(doc.state.gameObjects, build, doc.state.sprites, objects, message)) {
            showError(message);
            return;
        }
        // The object data goes only into the assembly source; the header is made from the build
        // alone. Both get the same base, the file name without folder or extension.
        const std::string source = nes::metaspriteAsm(build, base) + objects;
        const std::string header = nes::metaspriteHeader(build, base);
        if (!nes::writeFile(sPath, std::vector<unsigned char>(source.begin(), source.end()), message)) {
            showError(message);
            return;
        }
        if (!nes::writeFile(hPath, std::vector<unsigned char>(header.begin(), header.end()), message)) {
            showError(message);  // names the header; the source stays written
            return;
        }
        std::string status = "Exported " + nes::fileNamePart(sPath) + " and " + nes::fileNamePart(hPath);
        // Checked only after both files are written: a CHR that lacks the tiles, or a missing
        // bank, adds a hint to the status but does not stop the export.
        if (nes::countMissingTiles(build, doc.state.chr) > 0 || build.bank < 0 || build.bank >= doc.state.chr.banks)
            status += " The CHR doesn't match yet: use Build tiles into CHR.";
        setStatus(status);
    });
}
