// The Tools window (file and undo buttons, tools, Nametable paint mode, options of the current
// tool, colours) and the floating Drawing Tools bar, with the tool buttons and flyouts they share.
//
// Sections:
//   [Buttons]   tool buttons, flyout slots, the four drawn tool icons
//   [Tools]     the Tools window and its flowing layout
//   [Bar]       the floating Drawing Tools bar
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/editor.h"
#include "nes/palette.h"
#include "ui/icon_overrides.h"
#include "ui/icons.h"
#include "ui/shortcuts.h"
#include "ui/theme.h"

namespace {

// Each group belongs to one flyout slot number: 0 selection, 1 rectangles, 2 ellipses. The order
// here is the order of the buttons in the flyout.
const std::vector<Tool> kSelectGroup = {ToolSelRect, ToolSelEllipse, ToolSelLasso, ToolSelWand};
const std::vector<Tool> kRectGroup = {ToolRect, ToolRectFilled, ToolGradRect};
const std::vector<Tool> kEllipseGroup = {ToolEllipse, ToolEllipseFilled, ToolGradEllipse};

// Scales the alpha of the theme's text colour, so marks drawn by hand follow the theme and can
// still be dimmed.
ImU32 textColour(float alphaScale) {
    ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    c.w *= alphaScale;
    return ImGui::ColorConvertFloat4ToU32(c);
}

// For options changed by a click that alters no window layout: without this mark Dear ImGui would
// see no reason to write its settings.
void markSettings() { ImGui::MarkIniSettingsDirty(); }

// Items of the Tools window flow left to right and wrap at the window's right edge.
struct Flow {
    // The first item has no earlier item to line up with, so place lets it start at the cursor and
    // separator draws nothing before it.
    bool first = true;
    // The content region is relative to the window, while item rectangles are in screen
    // coordinates; adding the window position makes the two comparable.
    float right() const { return ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x; }
    // Call before an item of the given width.
    void place(float width) {
        if (first) {
            first = false;
            return;
        }
        // Measures from the item submitted last, so place must be called right before its item. If
        // that one ended at 200 with a spacing of 8, a 24-pixel item would end at 232: it stays on
        // the line when the right edge is 240 and wraps when it is 230, simply because SameLine is
        // left out.
        const float x = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
        if (x + width <= right()) ImGui::SameLine();
    }
    // A 7-pixel gap with a thin line, left out when it and one more button would not fit.
    void separator() {
        if (first) return;
        const float fh = ImGui::GetFrameHeight();
        const float x = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
        // Leaving it out also avoids a line hanging at the end of a row whose next button wraps.
        if (x + 7 + ImGui::GetStyle().ItemSpacing.x + fh > right()) return;
        ImGui::SameLine();
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(7, fh));
        // Puts the line on a pixel centre so it stays sharp: a gap starting at 100 gives 103.5.
        const float mx = std::floor(p.x + 3.5f) + 0.5f;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(mx, p.y + 3), ImVec2(mx, p.y + fh - 3),
                                            ImGui::GetColorU32(ImGuiCol_Separator));
    }
};

}  // namespace

// =============================================================================================
// [Buttons]

bool Editor::toolButton(Tool t, bool) {
    // Read before the click is handled, so the button keeps its old look for the rest of this
    // frame when the tool changes.
    const bool selected = t == tool;
    std::string reason;
    // When the tool can't be used, the text that toolSupported puts in reason is joined to the end
    // of the tooltip.
    const bool supported = toolSupported(t, &reason);
    const std::string key = toolKey(t, keys::label(kTools[t].action, false));
    char tip[384];
    // A tool without a shortcut gets a tooltip without the empty brackets.
    if (!key.empty())
        std::snprintf(tip, sizeof tip, "%s (%s)\n%s%s", toolName(t), key.c_str(), kToolHelp[t], reason.c_str());
    else
        std::snprintf(tip, sizeof tip, "%s\n%s%s", toolName(t), kToolHelp[t], reason.c_str());
    bool clicked;
    if (const char* glyph = toolIcon(t)) {
        clicked = iconButton(glyph, tip, selected, supported);
    } else {
        // A tool with no glyph gets a button with a hidden label, and its picture is painted over
        // the button afterwards from the item's rectangle.
        clicked = iconButton("##drawn", tip, selected, supported);
        ImU32 col = selected ? IM_COL32(20, 20, 26, 255) : textColour(1.0f);
        if (!supported) {
            // The picture is drawn by hand, so the disabled fade has to be worked out here. Alpha
            // is the top byte: 255 with a DisabledAlpha of 0.6 gives 153, which replaces the old
            // byte while the other three stay.
            const uint32_t a = (uint32_t)std::lround(((ui::kDisabledIcon >> 24) & 0xFF) * ImGui::GetStyle().DisabledAlpha);
            col = (ui::kDisabledIcon & 0x00FFFFFFu) | (std::min(a, 255u) << 24);
        }
        drawToolIcon(t, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), col);
    }
    // Painting the icon adds no item, so the button is still the last item here, which flyoutSlot
    // relies on as well.
    logItem(*this, std::string("tool:") + toolName(t));
    if (clicked) selectTool(t);
    return clicked;
}

// One button stands for a whole group and shows the member remembered in toolsWin.flyoutTools. A
// click selects that member; a press on the corner mark, a right-click or a long press opens the
// others beside it. The return value reports a click on the main button only, not a choice in the
// flyout.
bool Editor::flyoutSlot(int slot, const std::vector<Tool>& group, bool markerLeft) {
    const bool inGroup = std::find(group.begin(), group.end(), tool) != group.end();
    // Makes the slot follow a tool chosen by other means. When the current tool is outside the
    // group, the slot keeps the member it showed last.
    if (inGroup) toolsWin.flyoutTools[slot] = tool;
    const Tool shown = toolsWin.flyoutTools[slot];
    // The popup id "##flyout" is the same for each slot; the pushed number keeps the slots' popups
    // apart.
    ImGui::PushID(slot + 900);
    const bool clicked = toolButton(shown, false);
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // Size of the corner mark, at least 4 pixels: a 24-pixel button gives 0.22 * 24 = 5.28,
    // rounded down to 5.
    const float m = std::max(4.0f, std::floor(0.22f * (b.x - a.x)));
    const ImU32 markCol = shown == tool ? IM_COL32(20, 20, 26, 255) : textColour(0.7f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (markerLeft)
        dl->AddTriangleFilled(ImVec2(a.x + 2, b.y - 2 - m), ImVec2(a.x + 2, b.y - 2), ImVec2(a.x + 2 + m, b.y - 2), markCol);
    else
        dl->AddTriangleFilled(ImVec2(b.x - 2, b.y - 2 - m), ImVec2(b.x - 2 - m, b.y - 2), ImVec2(b.x - 2, b.y - 2), markCol);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    bool open = false;
    // The item tests from here on refer to the tool button, the last item submitted; a new widget
    // in between would break them.
    if (ImGui::IsItemActivated()) {
        toolsWin.flyoutPressTime = ImGui::GetTime();
        // The area that reacts is larger than the mark, 1.8 times its size: a 5-pixel mark answers
        // within 9 pixels of the corner.
        const bool nearBottom = mouse.y > b.y - 1.8f * m;
        const bool nearSide = markerLeft ? mouse.x < a.x + 1.8f * m : mouse.x > b.x - 1.8f * m;
        if (nearBottom && nearSide) open = true;
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) open = true;
    // Holding the button for more than 0.3 seconds opens the flyout. The press time is shared by
    // the slots, which works because only one item can be active at a time.
    if (ImGui::IsItemActive() && toolsWin.flyoutPressTime >= 0 && ImGui::GetTime() - toolsWin.flyoutPressTime > 0.3)
        open = true;
    if (open) {
        // Marks the press as used. Otherwise a button still held down would open the popup again
        // on each following frame.
        toolsWin.flyoutPressTime = -1;
        ImGui::OpenPopup("##flyout");
    }
    // The flyout opens on the side of its mark. The pivot (1, 0) puts the popup's right edge 4
    // pixels left of the button; (0, 0) puts its left edge 4 pixels to the right.
    if (markerLeft)
        ImGui::SetNextWindowPos(ImVec2(a.x - 4, a.y), ImGuiCond_Always, ImVec2(1, 0));
    else
        ImGui::SetNextWindowPos(ImVec2(b.x + 4, a.y), ImGuiCond_Always, ImVec2(0, 0));
    // Pushed before BeginPopup so that the popup's own padding uses them, and therefore popped
    // outside the if, whether or not it is open.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 4));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
    if (ImGui::BeginPopup("##flyout", ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
        bool firstItem = true;
        for (Tool t : group) {
            // The member on the slot's own button is not repeated. "shown" was read before the
            // popup, so the list stays the same while this frame's click is handled.
            if (t == shown) continue;
            if (!firstItem) ImGui::SameLine();
            firstItem = false;
            // toolButton has already selected the tool; what remains is to remember it for the
            // slot and close the popup.
            if (toolButton(t, false)) {
                toolsWin.flyoutTools[slot] = t;
                ImGui::CloseCurrentPopup();
            }
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
    ImGui::PopID();
    return clicked;
}

// Paints the icons of the four tools that get no glyph: the user's own picture if one is loaded,
// otherwise shapes. It only adds to the draw list of the current window and leaves the item state
// alone.
void Editor::drawToolIcon(Tool t, ImVec2 min, ImVec2 max, uint32_t colour) {
    // This number also indexes ui::kDrawnIcons and the texture and generation arrays in toolsWin,
    // so the four must keep the same order.
    int kind;
    switch (t) {
        case ToolRectFilled: kind = 0; break;
        case ToolEllipseFilled: kind = 1; break;
        case ToolGradRect: kind = 2; break;
        case ToolGradEllipse: kind = 3; break;
        default: return;
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float bw = max.x - min.x;
    if (const ui::IconPicture* pic = ui::iconOverride(ui::kDrawnIcons[kind])) {
        // Made again after each load (Reload Icons): the user may have drawn another picture.
        Texture& tex = toolsWin.drawnIconTextures[kind];
        const unsigned generation = ui::iconOverridesGeneration();
        // The texture is uploaded once per load and not on each frame. A picture without width or
        // height is not uploaded.
        if (toolsWin.drawnIconGeneration[kind] != generation && pic->width > 0 && pic->height > 0) {
            tex.upload(pic->width, pic->height, pic->pixels.data());
            toolsWin.drawnIconGeneration[kind] = generation;
        }
        // Without a texture the code falls through to the built-in shapes below.
        if (tex.id) {
            // Makes the picture as large as a font glyph: a 24-pixel button with a 13-pixel font
            // gives an inset of 5, leaving 14 pixels.
            const float inset = std::floor((bw - ImGui::GetFontSize()) / 2);
            // A picture with its own colours is drawn with a white tint, which leaves them as they
            // are; the others take the button's colour and so follow the selected and disabled
            // looks.
            addPixelImage(dl, tex.id, ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset), true,
                          pic->colored ? IM_COL32_WHITE : colour);
            return;
        }
    }
    // Margin around the shape: 0.28 * 24 = 6.72, rounded down to 6, leaves a 12-pixel box, and the
    // radius below becomes 6.5.
    const float p = std::floor(0.28f * bw);
    const ImVec2 a(min.x + p, min.y + p), b(max.x - p, max.y - p);
    const ImVec2 c((a.x + b.x) / 2, (a.y + b.y) / 2);
    const float r = (bw - 2 * p) / 2 + 0.5f;
    const uint32_t alpha = (colour >> 24) & 0xFF;
    // Replaces the alpha byte with a fraction of itself, so a faded icon fades in all its parts:
    // 255 * 0.22 gives 56.
    auto withA = [&](float f) { return (colour & 0x00FFFFFFu) | ((uint32_t)std::lround(alpha * f) << 24); };
    switch (kind) {
        case 0: dl->AddRectFilled(a, b, colour, 1.5f); break;
        case 1: dl->AddCircleFilled(c, r, colour); break;
        case 2:
            // The corner colours go clockwise from the top left, so the top edge is solid and the
            // bottom edge faint.
            dl->AddRectFilledMultiColor(a, b, colour, colour, withA(0.22f), withA(0.22f));
            dl->AddRect(a, b, colour, 1.5f, 0, 1.0f);
            break;
        case 3: {
            const float band = (b.y - a.y) / 6;
            // A filled circle takes a single colour, so the fade is made of six copies, each
            // clipped to its own band. The alpha factor falls from 0.935 in the top band to 0.285
            // in the bottom one.
            for (int i = 0; i < 6; ++i) {
                dl->PushClipRect(ImVec2(a.x - 2, a.y + i * band), ImVec2(b.x + 2, a.y + (i + 1) * band), true);
                dl->AddCircleFilled(c, r, withA(1.0f - (i + 0.5f) * 0.78f / 6));
                dl->PopClipRect();
            }
            dl->AddCircle(c, r, colour, 0, 1.0f);
            break;
        }
    }
}

// =============================================================================================
// [Tools]

void Editor::drawToolbar() {
    // Lays out the whole window as one wrapping row through a Flow that starts afresh on each
    // frame. Sections that depend on the tool come and go, and what follows them moves up.
    if (!showTools) return;
    if (!dock.begin("Toolbar", ICON_TOOLS "  Tools", &showTools,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        ImGui::End();
        return;
    }
    const ImGuiStyle& st = ImGui::GetStyle();
    const float fh = ImGui::GetFrameHeight();
    Flow f;
    auto icon = [&](const char* glyph, const char* tip, bool selected, bool enabled) {
        // place has to come right before the button, because it decides whether the button stays
        // on the line. The other helpers below do the same.
        f.place(fh);
        return iconButton(glyph, tip, selected, enabled);
    };
    auto toggle = [&](const char* label, bool selected, const char* tip) {
        // The width is worked out beforehand, since place needs it before the button exists. Any
        // part of the label after "##" is not measured.
        const float width = ImGui::CalcTextSize(label, nullptr, true).x + 2 * st.FramePadding.x;
        f.place(width);
        // "selected" is a copy made at the call, so the push and the pop agree; callers change the
        // option only after this returns.
        if (selected) {
            const ImVec4 acc = ImGui::ColorConvertU32ToFloat4(ui::kAccent);
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(acc.x, acc.y, acc.z, 0.55f));
        }
        const bool clicked = ImGui::Button(label, ImVec2(width, fh));
        if (selected) ImGui::PopStyleColor();
        logItem(*this, label);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", tip);
        return clicked;
    };
    auto toolAt = [&](Tool t) {
        f.place(fh);
        toolButton(t, false);
    };
    auto slot = [&](int s, const std::vector<Tool>& group, bool left) {
        f.place(fh);
        flyoutSlot(s, group, left);
    };

    // 1. File and history.
    if (icon(ICON_NEW, "New (Ctrl+N)", false, true)) actionNew();
    if (icon(ICON_OPEN, "Open (Ctrl+O)", false, true)) actionOpen();
    if (icon(ICON_SAVE, "Save All (Ctrl+S)", false, saveAllHasWork())) actionSaveAll();
    f.separator();
    // A floating selection can be undone before it has become a step, so the button is enabled
    // then even with an empty undo stack.
    if (icon(ICON_UNDO, "Undo (Ctrl+Z)", false, !doc.undoStack.empty() || floating.active)) undo();
    if (icon(ICON_REDO, "Redo (Ctrl+Y)", false, !doc.redoStack.empty())) redo();
    f.separator();
    // 2. Tools, unless the Drawing Tools bar holds them.
    if (!showDrawingToolbar || drawToolsInTop) {
        for (Tool t : {ToolPencil, ToolSpray, ToolFill, ToolPicker, ToolGradient}) toolAt(t);
        f.separator();
        toolAt(ToolLine);
        toolAt(ToolCurve);
        // The slot numbers are the same as in drawFloatingTools, so both places show the same
        // remembered member of a group.
        slot(1, kRectGroup, true);
        slot(2, kEllipseGroup, false);
        toolAt(ToolContour);
        f.separator();
        toolAt(ToolBlur);
        toolAt(ToolSmudge);
        f.separator();
        slot(0, kSelectGroup, false);
        f.separator();
        toolAt(ToolText);
        f.separator();
    }
    // 3. Nametable paint mode and the tile grid.
    if (icon(ICON_BRUSH, "Nametable: paint tiles (A toggles)", ntPaintMode == 0, true)) ntPaintMode = 0;
    if (icon(ICON_ATTR, "Nametable: paint attributes / sub-palettes (A toggles)", ntPaintMode == 1, true)) ntPaintMode = 1;
    f.separator();
    if (icon(ICON_GRID, "Tile grid (G)", showTileGrid, true)) showTileGrid = !showTileGrid;
    f.separator();

    // 4. Options of the current tool.
    auto labelled = [&](const char* label, float itemWidth) {
        // Measures label and field together so they wrap as one. The group opened here is left
        // open on purpose: the caller adds its widget and must call EndGroup, after which the
        // whole group counts as the last item for place.
        f.place(ImGui::CalcTextSize(label).x + st.ItemSpacing.x + itemWidth);
        ImGui::BeginGroup();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(itemWidth);
    };
    if (toolUsesSize(tool)) {
        labelled("Size", 2.6f * fh);
        // A reference, so each tool keeps a brush size of its own.
        int& size = brushSizes[tool];
        ImGui::SliderInt("##size", &size, 1, tool == ToolSpray ? 16 : 8, "%d");
        // The slider covers 1 to 8, or 1 to 16 for the spray, but Ctrl+click accepts larger
        // numbers. They are kept up to 64: typing 40 stays 40, typing 100 becomes 64.
        size = std::clamp(size, 1, 64);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip("Brush width in pixels (+ / -, or Ctrl + mouse wheel).\nCtrl+click to type a size up to %d.", 64);
        ImGui::EndGroup();
        if (tool == ToolBlur || tool == ToolSmudge) {
            labelled("Strength", 3.2f * fh);
            int& strength = tool == ToolBlur ? blurStrength : smudgeStrength;
            // AlwaysClamp limits typed values too, so 250 becomes 100 and the strength stays in
            // range without a clamp of its own.
            if (ImGui::SliderInt("##strength", &strength, 1, 100, "%d%%", ImGuiSliderFlags_AlwaysClamp)) markSettings();
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
                ImGui::SetTooltip("%s", tool == ToolSmudge
                                            ? "How far the smudge drags colors: low nudges, high pushes them a long way."
                                            : "How much each pass blurs: low softens gradually, 100% blurs fully.");
            ImGui::EndGroup();
        }
        if (icon(ICON_ELLIPSE, "Round brush", canvas.brushRound, true)) canvas.brushRound = true;
        if (icon(ICON_RECT, "Square brush", !canvas.brushRound, true)) canvas.brushRound = false;
        f.separator();
    }
    if (tool == ToolFill || (tool == ToolGradient && focusedView == 2)) {
        // Chosen before the click is handled, so the text describes the state the button shows at
        // this moment.
        const char* tip = canvas.fillContiguous
                              ? "On: fills the touching area of the color you click.\nClick to turn off: fill every pixel "
                                "of that color (on the Nametable in tile mode: every cell with that tile)."
                              : "Off: fills every pixel of the color you click, touching or not (in the selection, if "
                                "there is one;\non the Nametable in tile mode: every cell with that tile).\nClick to fill "
                                "only the touching area.";
        if (toggle("Contiguous", canvas.fillContiguous, tip)) {
            canvas.fillContiguous = !canvas.fillContiguous;
            markSettings();
        }
        f.separator();
    }
    if (tool == ToolGradient || tool == ToolGradRect || tool == ToolGradEllipse) {
        // The wording follows the flip, so the ramp tooltips name the direction a left-drag would
        // give now.
        const char* dir = canvas.gradRampFlip ? "lightest to darkest" : "darkest to lightest";
        char tip3[200], tip4[200];
        std::snprintf(tip3, sizeof tip3, "Through colors 1-3 (not the background color 0), %s (X flips it).\nRight-drag runs the other way.", dir);
        std::snprintf(tip4, sizeof tip4, "Through all four colors, %s (X flips it).\nRight-drag runs the other way.", dir);
        if (toggle("2 colors", canvas.gradRamp == 2, "From the primary to the secondary color.")) canvas.gradRamp = 2;
        if (toggle("3-color ramp", canvas.gradRamp == 3, tip3)) canvas.gradRamp = 3;
        if (toggle("4-color ramp", canvas.gradRamp == 4, tip4)) canvas.gradRamp = 4;
        f.separator();
        // The shape tools need a stored direction, while the plain gradient takes its direction
        // from the drag and only has to choose between linear and radial.
        if (tool != ToolGradient) {
            static const char* const kDirs[3][2] = {{"Down", "Top to bottom inside the shape."},
                                                    {"Across", "Left to right inside the shape."},
                                                    {"45\xc2\xb0", "Diagonal: from the top-left corner to the bottom-right corner."}};
            for (int d = 0; d < 3; ++d)
                if (toggle(kDirs[d][0], !canvas.gradRadial && canvas.gradDirection == d, kDirs[d][1])) {
                    canvas.gradRadial = false;
                    canvas.gradDirection = d;
                }
            if (toggle("Radial", canvas.gradRadial, "From the middle of the shape out to its edge.")) canvas.gradRadial = true;
        } else {
            if (toggle("Linear", !canvas.gradRadial, "Bands run across the drag direction.")) canvas.gradRadial = false;
            if (toggle("Radial", canvas.gradRadial, "Rings around where the drag starts; the drag length is the radius."))
                canvas.gradRadial = true;
        }
        f.separator();
        if (toggle("Dither", canvas.gradDither, "On: ordered dither between colors. Off: hard color bands.")) {
            canvas.gradDither = !canvas.gradDither;
            markSettings();
        }
        f.separator();
    }
    if (isSelectTool(tool) && (floating.active || canvas.hasSelection)) {
        labelled("Angle", 2.4f * fh);
        // Brings the angle into 0 to 360 for display: -30 becomes 3570, and the remainder is 330.
        // Adding 3600, ten full turns, changes nothing else. A selection not yet lifted starts at
        // 0.
        float angle = floating.active ? std::fmod(floating.angle + 3600.0f, 360.0f) : 0.0f;
        // A box with freely moved corners has no single angle to edit, so the field is disabled
        // until the distortion is removed.
        ImGui::BeginDisabled(floating.active && floating.distorted);
        if (ImGui::DragFloat("##angle", &angle, 1.0f, -360.0f, 360.0f, "%.0f\xc2\xb0")) {
            CanvasCtx c = canvasCtx();
            // The first change of the angle lifts the selection off the canvas. The test is
            // repeated below because lifting may leave nothing floating, and then there is nothing
            // to turn.
            if (!floating.active) canvas::liftSelection(c, grid);
            if (floating.active) {
                floating.angle = angle;
                // Setting the angle alone changes no pixels; the floating picture has to be
                // rendered again from it, as it is after Undistort.
                canvas::renderFloating(floating);
            }
        }
        ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip(
                "Rotate the selection (drag or type). On the canvas: drag the round knob above the box,\nor just outside "
                "a corner. Shift snaps to 15\xc2\xb0.");
        ImGui::EndGroup();
        if (toggle("Distort", canvas.distortMode,
                   "On: corner handles move freely (perspective / skew).\nOff: hold Ctrl while dragging a corner to "
                   "distort."))
            canvas.distortMode = !canvas.distortMode;
        if (floating.active && floating.distorted) {
            if (toggle("Undistort", false, "Back to the plain (scaled / rotated) box.")) {
                floating.distorted = 0;
                canvas::renderFloating(floating);
            }
        }
        f.separator();
    }

    if (tool == ToolText) {
        // The text options are drawn elsewhere but share this row, so they get the Flow as two
        // callbacks, one to place an item and one to separate.
        drawTextOptions([&](float width) { f.place(width); }, [&] { f.separator(); });
    }

    // 5. The four colours of the current sub-palette.
    {
        // Room for the wider label is kept in both cases, so the swatches do not shift when
        // switching between BG and SPR.
        const float labelW = ImGui::CalcTextSize("SPR 0").x;
        f.place(labelW);
        char label[16];
        // Sub-palettes 0-3 are background and 4-7 sprites, with the low two bits as the number
        // within each: 6 shows as "SPR 2".
        std::snprintf(label, sizeof label, "%s %d", subPalette < 4 ? "BG" : "SPR", subPalette & 3);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label);
        ImGui::SameLine(0, 0);
        ImGui::SetCursorScreenPos(ImVec2(std::max(p.x + labelW, ImGui::GetCursorScreenPos().x), p.y));
        // An item of no width at the end of the reserved space: place measures from the last item,
        // so the first swatch starts after the full label width and not after the text.
        ImGui::Dummy(ImVec2(0, fh));
        for (int i = 0; i < 4; ++i) {
            f.place(fh);
            char id[16];
            std::snprintf(id, sizeof id, "##tbcol%d", i);
            const uint8_t nesColour = doc.state.palettes.get(subPalette & 7, i);
            bool left = false, right = false;
            paletteSwatch(id, nesColour, fh, i == primaryColor, &left, i == secondaryColor, &right);
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
                ImGui::SetTooltip("Color %d ($%02X), key %d\nLeft-click: primary   Right-click: secondary", i, nesColour, i + 1);
            // The swatch reports clicks through the two flags. They are applied after it is drawn,
            // so the marks on this swatch move on the next frame.
            if (left) primaryColor = i;
            if (right) secondaryColor = i;
        }
    }
    ImGui::End();
}

// =============================================================================================
// [Bar]

void Editor::drawFloatingTools() {
    // The bar is a borderless window that sizes itself to two columns of buttons. It shares the
    // buttons, slots and state with the Tools window, so a change in one shows in the other.
    if (!showDrawingToolbar) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float fh = ImGui::GetFrameHeight();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + 0.7f * vp->Size.x, vp->Pos.y + 150), ImGuiCond_FirstUseEver);
    // A position in drawToolsPos is a single request to move the bar; -1 in both fields means
    // there is none.
    if (drawToolsPos.x >= 0 || drawToolsPos.y >= 0) {
        // The width is worked out by hand from two buttons, the 3-pixel gap and twice the 5-pixel
        // padding: 53 at a frame height of 20, so the bar lies centred on the point. The 8 pixels
        // upwards bring the point onto the grip, which spans 4 to 13 below the top.
        ImGui::SetNextWindowPos(ImVec2(drawToolsPos.x - (2 * fh + 3 + 10) / 2, drawToolsPos.y - 8), ImGuiCond_Always);
        // Without this reset the bar would be put back there on each frame and could not be
        // dragged.
        drawToolsPos = ImVec2(-1, -1);
    }
    ImGui::SetNextWindowBgAlpha(0.97f);
    // Three style values are pushed, and both ways out after Begin must pop three. The spacing and
    // padding have to match the numbers in the position above.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(5, 4));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
    const bool visible =
        ImGui::Begin("Drawing Tools###DrawTools", &showDrawingToolbar,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoFocusOnAppearing);
    if (!visible) {
        ImGui::End();
        ImGui::PopStyleVar(3);
        return;
    }
    {
        // The docked windows under the bar keep clear of it, so it hides none of their content.
        const ImVec2 p = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        dock.keepClearOf(dock::Rect{p.x, p.y, p.x + size.x, p.y + size.y});
    }
    const ImGuiIO& io = ImGui::GetIO();
    // Width of a row of two buttons with the gap between them; the grip and the colour field use
    // it to span both columns.
    const float b = 2 * fh + ImGui::GetStyle().ItemSpacing.x;
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // Grip.
    ImGui::InvisibleButton("##grip", ImVec2(b, 9), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    logItem(*this, "grip");
    const bool gripHovered = ImGui::IsItemHovered();
    // The grip reacts to both mouse buttons, so the test for a left drag keeps a held right button
    // from moving the bar. The threshold of 0 makes it follow from the first pixel.
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
        const ImVec2 pos = ImGui::GetWindowPos();
        // Moves by the mouse's step since the last frame, so the point that was grabbed stays
        // under the mouse.
        ImGui::SetWindowPos(ImVec2(pos.x + io.MouseDelta.x, pos.y + io.MouseDelta.y));
    }
    if (gripHovered || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
        ImGui::SetTooltip("Drag to move, or press N to bring it to the mouse.\nRight-click to hide (View menu brings it back).");
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##gripmenu");
    {
        const ImVec2 a = ImGui::GetItemRectMin();
        const float cx = a.x + b / 2, y = a.y + 4.5f;
        // Six dots 5 pixels apart, centred by the 2.5: they lie from -12.5 to +12.5 around the
        // middle.
        for (int i = 0; i < 6; ++i)
            dl->AddCircleFilled(ImVec2(cx + (i - 2.5f) * 5.0f, y), 1.3f, textColour(gripHovered ? 0.75f : 0.35f));
    }
    if (ImGui::BeginPopup("##gripmenu")) {
        // The rest of the bar is still drawn in this frame; from the next one the test at the top
        // returns early.
        if (ImGui::MenuItem("Hide Drawing Toolbar")) showDrawingToolbar = false;
        ImGui::EndPopup();
    }

    // Two columns of buttons.
    if (iconButton(ICON_BRUSH, "Nametable: paint tiles (A toggles)", ntPaintMode == 0, true)) ntPaintMode = 0;
    ImGui::SameLine();
    if (iconButton(ICON_ATTR, "Nametable: paint attributes / sub-palettes (A toggles)", ntPaintMode == 1, true)) ntPaintMode = 1;
    if (iconButton(ICON_ELLIPSE, "Round brush", canvas.brushRound, true)) canvas.brushRound = true;
    ImGui::SameLine();
    if (iconButton(ICON_RECT, "Square brush", !canvas.brushRound, true)) canvas.brushRound = false;
    ImGui::Dummy(ImVec2(0, 2));
    // Takes the two cells as functions, because SameLine has to run between them, after the first
    // has submitted its items.
    auto pair = [&](auto&& first, auto&& second) {
        first();
        ImGui::SameLine();
        second();
    };
    pair([&] { toolButton(ToolPicker, false); }, [&] { flyoutSlot(0, kSelectGroup, false); });
    pair([&] { toolButton(ToolPencil, false); }, [&] { toolButton(ToolSpray, false); });
    pair([&] { toolButton(ToolLine, false); }, [&] { toolButton(ToolCurve, false); });
    // The left column's flyout opens to the left and the right column's to the right, so neither
    // covers the bar.
    pair([&] { flyoutSlot(1, kRectGroup, true); }, [&] { flyoutSlot(2, kEllipseGroup, false); });
    pair([&] { toolButton(ToolContour, false); }, [&] { toolButton(ToolText, false); });
    pair([&] { toolButton(ToolFill, false); }, [&] { toolButton(ToolGradient, false); });
    pair([&] { toolButton(ToolBlur, false); }, [&] { toolButton(ToolSmudge, false); });
    ImGui::Dummy(ImVec2(0, 2));

    // Primary over secondary colour; a click swaps them.
    {
        // Square size and offset: a frame height of 20 gives 25 and 11, so the field is 36 pixels
        // high and holds both overlapping squares.
        const float s = std::floor(1.25f * fh), o = std::floor(0.45f * s);
        ImGui::InvisibleButton("##colors", ImVec2(b, s + o));
        logItem(*this, "colors");
        const bool hovered = ImGui::IsItemHovered();
        const ImVec2 a = ImGui::GetItemRectMin();
        const float left = a.x + std::floor((b - 1.45f * s) / 2);
        auto square = [&](ImVec2 p, int colour, ImU32 edge) {
            const ImVec2 q(p.x + s, p.y + s);
            dl->AddRectFilled(p, q, nes::masterColorU32(doc.state.palettes.get(subPalette & 7, colour)), 3.0f);
            dl->AddRect(ImVec2(p.x - 1, p.y - 1), ImVec2(q.x + 1, q.y + 1), IM_COL32(0, 0, 0, 220), 3.0f, 0, 2.0f);
            dl->AddRect(p, q, edge, 3.0f);
        };
        // Drawn first, so that the primary square lies on top where the two overlap.
        square(ImVec2(left + o, a.y + o), secondaryColor, hovered ? IM_COL32(235, 235, 240, 255) : IM_COL32(150, 152, 160, 255));
        square(ImVec2(left, a.y), primaryColor, IM_COL32(235, 235, 240, 255));
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
            std::swap(primaryColor, secondaryColor);
            // The ramp flips together with the colours, so one swap reverses both the two-colour
            // gradient and the ramps.
            canvas.gradRampFlip = !canvas.gradRampFlip;
        }
        // Comes after the swap, so the tooltip names the new primary and secondary colours at
        // once.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip("Primary: color %d ($%02X)   Secondary: color %d ($%02X)\nClick or press X to swap.",
                              primaryColor, doc.state.palettes.get(subPalette & 7, primaryColor), secondaryColor,
                              doc.state.palettes.get(subPalette & 7, secondaryColor));
    }
    ImGui::End();
    ImGui::PopStyleVar(3);
}
