// What is placed on a sprite's frames besides pixels: hand-placed hardware sprites (canvas input,
// overlay and the bar under the Sprite window's toolbar) and markers (canvas input, overlay and the
// Markers section under the sprite layers).
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/editor.h"
#include "nes/hwcut.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"
#include "ui/wrapped_text.h"

namespace {

// An index is valid from 0 to size - 1. With no sprites at all every index fails, and so does a
// negative one.
bool validSprite(const nes::DocState& s, int i) { return i >= 0 && i < (int)s.sprites.size(); }

}  // namespace

// =============================================================================================
// [Canvas input]

bool Editor::spriteExtraInput(const EditGrid& g, float x, float y, bool hovered, bool pressed, bool held, bool released) {
    // Two modes share this input. Hand placement is tried first and returns on its own, so the
    // marker code further down runs only while handPlace is off. The result is false when the
    // sprite or frame index is out of range or when neither mode applies. Otherwise it is true
    // while the pointer hovers or holds, and also on the right-click that hides a mark.
    nes::DocState& s = doc.state;
    if (!validSprite(s, g.sprite)) return false;
    SpriteWindowsState& w = sprWin;
    const ImGuiIO& io = ImGui::GetIO();
    const bool tall = s.spriteHw.tall != 0;
    // Height of one hardware sprite in pixels. The width is 8 in both modes, so the hit tests
    // below change only their vertical range.
    const int m = tall ? 16 : 8;
    const int f = g.frame;
    // Looked up again at each use instead of held as a reference, so nothing points into the
    // vectors across beginEdit or a change of their size.
    auto sprite = [&]() -> nes::Sprite& { return s.sprites[(size_t)g.sprite]; };
    if (f < 0 || f >= (int)sprite().frames.size()) return false;
    auto frame = [&]() -> nes::SpriteFrame& { return sprite().frames[(size_t)f]; };

    if (handPlace) {
        // The search runs from the last piece to the first because the overlay draws them in
        // ascending order, so where pieces overlap the topmost one is found. Ranges are half open:
        // a piece at x = 10 takes 10 up to but not including 18, so two pieces side by side never
        // both claim a point. On a frame that is still cut automatically, hit stays -1.
        int hit = -1;
        if (frame().handPlaced)
            for (int i = (int)frame().handPieces.size() - 1; i >= 0; --i) {
                const nes::HandPiece& p = frame().handPieces[(size_t)i];
                if (p.x <= x && x < p.x + 8 && p.y <= y && y < p.y + m) {
                    hit = i;
                    break;
                }
            }
        // The move cursor means that a piece lies under the pointer. The hand means that a click
        // adds a piece or, on an automatic frame, starts hand placement.
        if (hovered) {
            w.cursorAsked = hit >= 0 ? ImGuiMouseCursor_ResizeAll : ImGuiMouseCursor_Hand;
            ImGui::SetMouseCursor(w.cursorAsked);
        }
        if (pressed && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            // A right-click beside the pieces opens no edit and leaves the revision as it is.
            if (hit >= 0) {
                doc.beginEdit(nes::EditSprite);
                frame().handPieces.erase(frame().handPieces.begin() + hit);
                ++doc.revision;
                // Erasing moves the later pieces down by one, so an index kept from before could
                // name a different piece.
                w.handSel = -1;
            }
        } else if (pressed && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            // Opened before the conversion and before a piece is added, so one click is one edit
            // even when it does both. The drag branch below does not call beginEdit again; it only
            // raises the revision.
            doc.beginEdit(nes::EditSprite);
            if (!frame().handPlaced) {
                // The first click starts from the automatic cut, so nothing the cut covered is lost.
                const nes::FrameCut cut = nes::autoCutFrame(sprite(), f, tall);
                // The list may still hold pieces while handPlaced is 0, so it is emptied before
                // the cut is copied in.
                frame().handPieces.clear();
                for (const nes::HwPiece& p : cut.pieces) frame().handPieces.push_back(nes::HandPiece{p.x, p.y, p.layer, p.behind});
                frame().handPlaced = 1;
                // The earlier search skipped this frame because it had no hand-placed pieces. It
                // is repeated on the copied cut, so that a first click on an automatic piece grabs
                // that piece instead of putting a new one on top.
                hit = -1;
                for (int i = (int)frame().handPieces.size() - 1; i >= 0; --i) {
                    const nes::HandPiece& p = frame().handPieces[(size_t)i];
                    if (p.x <= x && x < p.x + 8 && p.y <= y && y < p.y + m) {
                        hit = i;
                        break;
                    }
                }
            }
            // Nothing under the pointer: a new piece is made and then treated like one that was
            // hit, so it is selected and can be dragged within the same press.
            if (hit < 0) {
                nes::HandPiece p;
                spritewin::newPiecePos(x, y, io.KeyShift, tall, p.x, p.y);
                // The current layer index is forced into this sprite's range, which needs at least
                // one layer. With 2 layers and an index of 4, the piece goes to layer 1.
                p.layer = std::clamp(curSpriteLayer, 0, (int)sprite().layers.size() - 1);
                // The layer's priority is only the starting value. The piece keeps its own copy,
                // which the bar can change later.
                p.behind = sprite().layers[(size_t)p.layer].behindBg;
                frame().handPieces.push_back(p);
                hit = (int)frame().handPieces.size() - 1;
            }
            ++doc.revision;
            w.handSel = hit;
            // Distance from the piece's corner to the pointer, kept for the whole drag. A piece at
            // x = 16 pressed at 19.5 gives 3.5, which lets dragPiecePos keep the grabbed spot
            // under the pointer instead of making the corner jump to it.
            w.handGrabX = x - frame().handPieces[(size_t)hit].x;
            w.handGrabY = y - frame().handPieces[(size_t)hit].y;
            // The index is checked again on each held frame, since the selection outlives the
            // press and the list may have become shorter.
            w.handDragging = true;
        } else if (held && w.handDragging && w.handSel >= 0 && w.handSel < (int)frame().handPieces.size()) {
            int nx = 0, ny = 0;
            spritewin::dragPiecePos(x, y, w.handGrabX, w.handGrabY, io.KeyShift, tall, sprite().width, sprite().height, nx, ny);
            nes::HandPiece& p = frame().handPieces[(size_t)w.handSel];
            // The pointer moves in fractions while pieces sit on whole pixels, so many held frames
            // yield the same position. The revision rises only when the piece has really moved.
            if (nx != p.x || ny != p.y) {
                p.x = nx;
                p.y = ny;
                ++doc.revision;
            }
        }
        // Comes after the drag branch, so a last move that arrives together with the release still
        // counts.
        if (released) w.handDragging = false;
        return hovered || held;
    }

    // Placing a mark needs a selected marker that this sprite really has. The selection may have
    // been made on another sprite with more markers.
    if (!markerPlace || w.markerSel < 0 || w.markerSel >= (int)sprite().markers.size()) return false;
    // Marks use whole coordinates, rounded to the nearest: 10.4 becomes 10 and 10.6 becomes 11.
    // The overlay draws them at the top left corner of that pixel, so this picks the nearest
    // corner, not the pixel under the pointer.
    const int px = (int)std::lround(x), py = (int)std::lround(y);
    if (hovered) {
        w.cursorAsked = ImGuiMouseCursor_Hand;
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    const bool box = sprite().markers[(size_t)w.markerSel].type == nes::MarkerType::Box;
    if (pressed && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        doc.beginEdit(nes::EditSprite);
        // Only the flag is cleared. Position and size stay stored, so turning the mark on again in
        // the Markers section brings it back where it was.
        sprite().markRef(f, w.markerSel).set = 0;
        ++doc.revision;
        return true;
    }
    if (pressed && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        doc.beginEdit(nes::EditSprite);
        // Taken after beginEdit and used only within this branch.
        nes::Mark& mk = sprite().markRef(f, w.markerSel);
        mk.set = 1;
        mk.x = px;
        mk.y = py;
        // A box starts at 1 by 1, so a click without a drag still leaves a box with an area.
        if (box) mk.w = mk.h = 1;
        ++doc.revision;
        w.markerDragging = true;
        // The pressed point stays fixed as one corner for the whole drag. Each held frame builds
        // the box anew from it and the current point, so the result does not depend on the path of
        // the pointer.
        w.markerDragX = px;
        w.markerDragY = py;
    } else if (held && w.markerDragging) {
        nes::Mark& mk = sprite().markRef(f, w.markerSel);
        if (box) {
            const spritewin::Box b = spritewin::dragBox(w.markerDragX, w.markerDragY, px, py);
            mk.x = b.x;
            mk.y = b.y;
            mk.w = b.w;
            mk.h = b.h;
        } else {
            mk.x = px;
            mk.y = py;
        }
        ++doc.revision;
    }
    if (released) w.markerDragging = false;
    return hovered || held;
}

// =============================================================================================
// [Canvas overlay]

void Editor::drawSpriteExtras(ImDrawList* dl, ImVec2 origin, float zoom, const nes::Sprite& sp, int f) {
    // Draws from the back to the front: red fill for uncovered pixels, outlines of the pieces,
    // then the markers. The sprite is only read here.
    if (f < 0 || f >= (int)sp.frames.size()) return;
    SpriteWindowsState& w = sprWin;
    // Stored before any of the tests below, so the position and zoom are up to date even when
    // there are no pieces or markers to draw.
    w.canvasX = origin.x;
    w.canvasY = origin.y;
    w.canvasZoom = zoom;
    const nes::SpriteFrame& fr = sp.frames[(size_t)f];
    const int m = doc.state.spriteHw.tall ? 16 : 8;
    // Canvas pixels to screen: with the origin at 100 and a zoom of 8, column 3 starts at 124.
    auto at = [&](float cx, float cy) { return ImVec2(origin.x + cx * zoom, origin.y + cy * zoom); };

    if (handPlace && fr.handPlaced) {
        // Opaque pixels of visible layers that no piece of their layer carries.
        for (int l = 0; l < (int)sp.layers.size() && l < (int)fr.pixels.size(); ++l) {
            // A hidden layer gets no red, even where no piece carries its pixels.
            if (!sp.layers[(size_t)l].visible) continue;
            for (int y = 0; y < sp.height; ++y)
                for (int x = 0; x < sp.width; ++x) {
                    // Pixels are stored row by row, so in a sprite 16 wide, (3, 2) is entry 2 * 16
                    // + 3 = 35. Value 0 is transparent and needs no piece.
                    if (!fr.pixels[(size_t)l][(size_t)y * sp.width + x]) continue;
                    bool covered = false;
                    for (const nes::HandPiece& p : fr.handPieces)
                        if (p.layer == l && p.x <= x && x <= p.x + 7 && p.y <= y && y < p.y + m) {
                            covered = true;
                            break;
                        }
                    if (!covered) dl->AddRectFilled(at((float)x, (float)y), at(x + 1.0f, y + 1.0f), IM_COL32(255, 40, 40, 120));
                }
        }
        for (int i = 0; i < (int)fr.handPieces.size(); ++i) {
            const nes::HandPiece& p = fr.handPieces[(size_t)i];
            const bool sel = i == w.handSel;
            const uint32_t col = sel ? (ui::kAccent | 0xFF000000u)
                                     : p.behind ? IM_COL32(150, 120, 255, 230) : IM_COL32(90, 200, 255, 230);
            const ImVec2 a = at((float)p.x, (float)p.y), b = at(p.x + 8.0f, (float)(p.y + m));
            // Drawn one screen pixel inside the piece, so the outlines of two pieces side by side
            // remain apart.
            dl->AddRect(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x - 1, b.y - 1), col, 0, 0, sel ? 2.5f : 1.5f);
            char label[16];
            // Numbered from 1 like "Sprite N" in the bar, with a B for a piece behind the
            // background.
            std::snprintf(label, sizeof label, "%d%s", i + 1, p.behind ? " B" : "");
            dl->AddText(ImVec2(a.x + 3, a.y + 2), col, label);
        }
    } else if (handPlace) {
        dl->AddText(ImVec2(origin.x + 4, origin.y - ImGui::GetTextLineHeight() - 4), ui::kAccent,
                    "Automatic cut. Click to start placing sprites by hand.");
    }

    // Nothing but markers is drawn after this point.
    if (!w.showMarkers || sp.markers.empty()) return;
    auto drawMark = [&](const nes::MarkerDef& def, const nes::Mark& mk, uint32_t alpha, uint32_t fillAlpha, bool sel) {
        const uint32_t col = spritewin::withAlpha(def.color, alpha);
        const float thick = sel ? 2.0f : 1.5f;
        if (def.type == nes::MarkerType::Box) {
            // The far corner is position plus size: x = 4 with a width of 8 reaches from 4 to 12
            // and covers columns 4 to 11.
            const ImVec2 a = at((float)mk.x, (float)mk.y), b = at((float)(mk.x + mk.w), (float)(mk.y + mk.h));
            dl->AddRectFilled(a, b, spritewin::withAlpha(def.color, fillAlpha));
            dl->AddRect(a, b, col, 0, 0, thick);
            dl->AddText(ImVec2(a.x + 2, a.y + 1), col, def.name.c_str());
        } else {
            // The cross grows with the zoom but never gets smaller than 5 screen pixels: zoom 4
            // gives 2.8 and is raised to 5, zoom 10 gives 7.
            const float r = std::max(0.7f * zoom, 5.0f);
            const ImVec2 p = at((float)mk.x, (float)mk.y);
            dl->AddLine(ImVec2(p.x - r, p.y), ImVec2(p.x + r, p.y), col, thick);
            dl->AddLine(ImVec2(p.x, p.y - r), ImVec2(p.x, p.y + r), col, thick);
            dl->AddCircle(p, 0.55f * r, col, 0, 1.5f);
            dl->AddText(ImVec2(p.x + 0.6f * r, p.y - r - ImGui::GetTextLineHeight() * 0.5f), col, def.name.c_str());
        }
    };
    for (int i = 0; i < (int)sp.markers.size(); ++i) {
        const nes::MarkerDef& def = sp.markers[(size_t)i];
        const bool sel = i == w.markerSel;
        // Only the selected marker shows its neighbours. They are drawn before its mark on this
        // frame, so that one ends up on top, and the previous frame is stronger (70) than the next
        // (40). The first and last frame do not wrap around.
        if (sel && onionSkin && sp.frames.size() > 1) {
            if (f > 0) {
                const nes::Mark prev = sp.mark(f - 1, i);
                if (prev.set) drawMark(def, prev, 70, 11, false);
            }
            if (f + 1 < (int)sp.frames.size()) {
                const nes::Mark next = sp.mark(f + 1, i);
                if (next.set) drawMark(def, next, 40, 6, false);
            }
        }
        const nes::Mark mk = sp.mark(f, i);
        if (mk.set) drawMark(def, mk, 255, 42, sel);
    }
}

// =============================================================================================
// [Markers section]

void Editor::drawSpriteMarkers() {
    if (!curSprite()) return;
    SpriteWindowsState& w = sprWin;
    const int at = curSpriteIndex;
    auto sprite = [&]() -> nes::Sprite& { return doc.state.sprites[(size_t)at]; };
    // curFrame is limited to this sprite's frames: 5 becomes 2 in a sprite with 3 frames. The
    // sprite must have at least one frame.
    const int f = std::clamp(curFrame, 0, (int)sprite().frames.size() - 1);
    // Changes to the sprite in this section go through here, which keeps the order: open the edit,
    // change, then raise the revision.
    auto edit = [&](auto&& op) {
        doc.beginEdit(nes::EditSprite);
        op(sprite());
        ++doc.revision;
    };
    auto selected = [&] { return w.markerSel >= 0 && w.markerSel < (int)sprite().markers.size(); };

    ImGui::SeparatorText("Markers");
    auto addMarker = [&](const char* stem, nes::MarkerType type) {
        int made = -1;
        // The number is the current count plus one, so with two markers of either type the next
        // point is "Point 3".
        edit([&](nes::Sprite& t) { made = t.addMarker(stem + std::to_string(t.markers.size() + 1), type); });
        w.markerSel = made;
        markerPlace = true;
        // The two placement modes exclude each other. With handPlace left on, spriteExtraInput
        // would return before it reaches the marker that was just made.
        handPlace = false;
    };
    if (iconButton(ICON_ORIGIN, "New point (Hand, Muzzle, Head...)", false, true)) addMarker("Point ", nes::MarkerType::Point);
    ImGui::SameLine();
    if (iconButton(ICON_SEL_RECT, "New box (hitbox, hurtbox...)", false, true)) addMarker("Box ", nes::MarkerType::Box);
    ImGui::SameLine();
    if (iconButton(ICON_TRASH, "Delete the selected marker", false, selected())) {
        const int sel = w.markerSel;
        edit([&](nes::Sprite& t) { t.deleteMarker(sel); });
        // The index would now name the following marker, or none.
        w.markerSel = -1;
    }
    ImGui::SameLine();
    if (iconButton(ICON_EYE, "Show markers on the canvas", w.showMarkers, true)) w.showMarkers = !w.showMarkers;
    ImGui::SameLine();
    if (iconButton(ICON_PENCIL,
                   "Place mode: click / drag on the canvas sets the selected marker on this frame.\nRight-click hides it on "
                   "this frame.",
                   markerPlace, selected())) {
        markerPlace = !markerPlace;
        if (markerPlace) handPlace = false;
    }
    if (sprite().markers.empty()) {
        ui::textDisabledWrapped(
            "Points follow a hand or weapon per frame; boxes are hit / hurt boxes. Exported as tables per frame.");
        return;
    }

    for (int i = 0; i < (int)sprite().markers.size(); ++i) {
        // The offset keeps these IDs apart from the layer rows, which push their plain index in
        // the same child window.
        ImGui::PushID(5000 + i);
        // A copy, so an edit made in this row does not change the values the rest of the row
        // shows.
        const nes::MarkerDef def = sprite().markers[(size_t)i];
        ImVec4 colour = ImGui::ColorConvertU32ToFloat4(def.color | 0xFF000000u);
        if (ImGui::ColorEdit4("##mc", &colour.x, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoAlpha)) {
            // The colour is stored with full alpha. How transparent a mark looks is decided by
            // drawSpriteExtras.
            const uint32_t c = ImGui::ColorConvertFloat4ToU32(colour) | 0xFF000000u;
            edit([&](nes::Sprite& t) { t.markers[(size_t)i].color = c; });
        }
        ImGui::SameLine();
        if (w.markerRenaming == i) {
            ImGui::SetNextItemWidth(-1);
            // Takes the focus only while no other item is active, so the field is ready for typing
            // when it opens and does not ask again once it has it.
            if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
            const bool enter = ImGui::InputText("##mrn", w.markerRenameBuf, sizeof w.markerRenameBuf,
                                                ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
            // Enter and leaving the field both end the rename and take the text. An empty text
            // keeps the old name.
            if (enter || ImGui::IsItemDeactivated()) {
                const std::string name = w.markerRenameBuf;
                if (!name.empty()) edit([&](nes::Sprite& t) { t.markers[(size_t)i].name = name; });
                w.markerRenaming = -1;
            }
        } else {
            char label[160];
            std::snprintf(label, sizeof label, "%s %s%s", def.type == nes::MarkerType::Box ? ICON_SEL_RECT : ICON_ORIGIN,
                          def.name.c_str(), sprite().mark(f, i).set ? "" : "  (not on this frame)");
            if (ImGui::Selectable(label, i == w.markerSel, ImGuiSelectableFlags_AllowDoubleClick)) {
                w.markerSel = i;
                // The first click selects the marker; AllowDoubleClick makes the second one report
                // too, and that opens the rename field.
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                    w.markerRenaming = i;
                    std::snprintf(w.markerRenameBuf, sizeof w.markerRenameBuf, "%.63s", def.name.c_str());
                }
            }
            logItem(*this, "marker" + std::to_string(i));
        }
        ImGui::PopID();
    }
    if (w.markerRenaming >= (int)sprite().markers.size()) w.markerRenaming = -1;

    if (!selected()) return;
    const int sel = w.markerSel;
    nes::Mark mk = sprite().mark(f, sel);
    bool on = mk.set != 0;
    // Flips only the flag, so a mark switched off and on again keeps its place and size.
    if (ImGui::Checkbox("On this frame", &on)) edit([&](nes::Sprite& t) { t.markRef(f, sel).set = on ? 1 : 0; });
    ImGui::SetNextItemWidth(-1);
    if (sprite().markers[(size_t)sel].type == nes::MarkerType::Box) {
        int v[4] = {mk.x, mk.y, mk.w, mk.h};
        // Minimum and maximum both 0 mean no limits in ImGui, so x and y may be negative or lie
        // outside the canvas.
        if (ImGui::DragInt4("##mxywh", v, 0.2f, 0, 0, "%d")) {
            edit([&](nes::Sprite& t) {
                nes::Mark& r = t.markRef(f, sel);
                r.x = v[0];
                r.y = v[1];
                // Width and height are held at 1 or more here, since the drag field has no limits:
                // an entry of 0 or -5 becomes 1.
                r.w = std::max(1, v[2]);
                r.h = std::max(1, v[3]);
                // Changing the numbers of a mark that is off on this frame also turns it on.
                r.set = 1;
            });
        }
        ui::hoverTip("x, y, width, height in canvas pixels");
    } else {
        int v[2] = {mk.x, mk.y};
        if (ImGui::DragInt2("##mxy", v, 0.2f, 0, 0, "%d")) {
            edit([&](nes::Sprite& t) {
                nes::Mark& r = t.markRef(f, sel);
                r.x = v[0];
                r.y = v[1];
                r.set = 1;
            });
        }
        ui::hoverTip("x, y in canvas pixels (exported relative to the origin)");
    }
    if (ImGui::SmallButton("Copy to all frames")) {
        edit([&](nes::Sprite& t) {
            // Taken by value before the loop, which writes this frame as well. The flag is copied
            // too: if the marker is off here, it is switched off on every frame.
            const nes::Mark src = t.mark(f, sel);
            for (int k = 0; k < (int)t.frames.size(); ++k) t.markRef(k, sel) = src;
        });
    }
}

// =============================================================================================
// [Hand-placement bar]

void Editor::drawSpriteHwBar() {
    if (!handPlace || !curSprite()) return;
    SpriteWindowsState& w = sprWin;
    const int at = curSpriteIndex;
    auto sprite = [&]() -> nes::Sprite& { return doc.state.sprites[(size_t)at]; };
    const int f = std::clamp(curFrame, 0, (int)sprite().frames.size() - 1);
    auto frame = [&]() -> nes::SpriteFrame& { return sprite().frames[(size_t)f]; };
    auto edit = [&](auto&& op) {
        doc.beginEdit(nes::EditSprite);
        op();
        ++doc.revision;
    };
    // An automatic frame has no pieces to edit, so it gets only the hint. The first click in
    // spriteExtraInput turns it into a hand-placed one.
    if (!frame().handPlaced) {
        ImGui::TextDisabled("Frame %d: automatic cut. Click the canvas to place sprites by hand (Shift snaps to the grid).", f + 1);
        return;
    }
    const int count = (int)frame().handPieces.size();
    ImGui::Text("Frame %d: %d hand-placed sprite%s", f + 1, count, count == 1 ? "" : "s");
    // The number comes from the current cut and is not counted from the red fill that the overlay
    // draws.
    const int uncovered = currentCut().uncovered;
    if (uncovered > 0) {
        ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(ui::kWarning));
        ImGui::Text(ICON_WARNING " %d pixel%s not covered (red)", uncovered, uncovered == 1 ? "" : "s");
        ImGui::PopStyleColor();
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("Automatic again")) {
        edit([&] {
            // Flag and list are reset together, so no old pieces stay behind on an automatic
            // frame.
            frame().handPlaced = 0;
            frame().handPieces.clear();
        });
        w.handSel = -1;
    }
    ui::hoverTip("Drop the hand-placed sprites; Pixaroon cuts this frame itself.");
    ImGui::SameLine();
    if (ImGui::SmallButton("Copy to all frames")) {
        edit([&] {
            // Copied first because the loop also writes the frame it came from. What the other
            // frames had is replaced, and automatic frames become hand-placed.
            const std::vector<nes::HandPiece> pieces = frame().handPieces;
            for (nes::SpriteFrame& o : sprite().frames) {
                o.handPieces = pieces;
                o.handPlaced = 1;
            }
        });
    }
    // The rest of the bar needs a selected piece. The selection may come from a frame with more
    // pieces: index 4 on a frame with 3 shows nothing more.
    if (w.handSel < 0 || w.handSel >= (int)frame().handPieces.size()) return;
    const int sel = w.handSel;
    ImGui::SameLine();
    ImGui::TextDisabled("|  Sprite %d:", sel + 1);
    ImGui::SameLine();
    const int layers = (int)sprite().layers.size();
    // Limited for display only. A stored layer number that is out of range stays as it is until
    // another one is picked.
    const int layer = std::clamp(frame().handPieces[(size_t)sel].layer, 0, layers - 1);
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 6);
    if (ImGui::BeginCombo("##hwlayer", sprite().layers[(size_t)layer].name.c_str())) {
        for (int l = 0; l < layers; ++l) {
            ImGui::PushID(l);
            // Changes the layer alone; the piece keeps its own priority instead of taking over
            // that of the new layer. PushID keeps layers with the same name apart.
            if (ImGui::Selectable(sprite().layers[(size_t)l].name.c_str(), l == layer))
                edit([&] { frame().handPieces[(size_t)sel].layer = l; });
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    bool behind = frame().handPieces[(size_t)sel].behind != 0;
    if (ImGui::Checkbox("Behind background", &behind)) edit([&] { frame().handPieces[(size_t)sel].behind = behind ? 1 : 0; });
    ui::hoverTip("Priority bit (attribute bit 5): this sprite shows only where the background is color 0.");
    ImGui::SameLine();
    if (ImGui::SmallButton(ICON_TRASH)) {
        // Comes last in the bar, because sel no longer names the same piece after the erase.
        edit([&] { frame().handPieces.erase(frame().handPieces.begin() + sel); });
        w.handSel = -1;
    }
}
