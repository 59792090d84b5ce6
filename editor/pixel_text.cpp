// Pixel text: text drawn in a pixel font in the primary colour (outline in the secondary), on the
// pixel canvas as a floating selection, or over the nametable as a picture whose cells the tile
// planner turns into reused and new tiles of the background bank. With it the nametable text's
// handles, its preview of the planned cells and the Text tool's options bar.
//
// Sections:
//   [Maths]          rounding, the caret, handle hits, move and scale drags
//   [Canvas text]
//   [Nametable text]
//   [View]           handles and preview on the Nametable
//   [Options bar]
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/editor.h"
#include "nes/render.h"
#include "ui/icons.h"
#include "ui/theme.h"

// =============================================================================================
// [Maths]

namespace textview {

int roundAway(double v) { return (int)std::round(v); }

int snap8(double v) { return 8 * (int)std::round(v / 8.0); }

namespace {

int effScaleX(const nes::TextStyle& s) { return std::clamp(s.scaleX, 1, 8); }
int effScaleY(const nes::TextStyle& s) { return s.scaleY < 1 ? effScaleX(s) : std::min(s.scaleY, 8); }

}  // namespace

Caret caretOf(const std::string& text, const nes::TextStyle& style, const nes::Chr* chr, const nes::TextMap* map) {
    const int sx = effScaleX(style), sy = effScaleY(style);
    const int o = style.outline ? 1 : 0;
    const int gh = style.font == 0 ? 5 : 8;
    const int la = std::max(style.lineGap, 0) + gh;
    const size_t cut = text.rfind('\n');
    const std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
    const int newlines = (int)std::count(text.begin(), text.end(), '\n');
    Caret c;
    if (last.empty()) {
        c.x = o;
    } else {
        nes::TextStyle plain = style;
        plain.outline = 0;
        c.x = o + nes::renderText(last, plain, chr, map).width + sx;
    }
    c.y = o + la * newlines * sy;
    c.h = gh * sy;
    return c;
}

int hitHandle(float tlX, float tlY, float brX, float brY, float mouseX, float mouseY) {
    auto near = [&](float x, float y) { return std::hypot(mouseX - x, mouseY - y) <= 8.0f; };
    if (near(brX, brY)) return 2;
    if (near(brX, (tlY + brY) * 0.5f)) return 3;
    if (near((tlX + brX) * 0.5f, brY)) return 4;
    return 0;
}

void moveDrag(const NtPixelTextSession& t, float px, float py, bool snap, int& nx, int& ny) {
    nx = t.pressX + roundAway(px - t.pressMouseX);
    ny = t.pressY + roundAway(py - t.pressMouseY);
    if (snap) {
        nx = snap8(nx);
        ny = snap8(ny);
    }
    nx = std::clamp(nx, -std::max(t.width - 1, 0), 255);
    ny = std::clamp(ny, -std::max(t.height - 1, 0), 239);
}

bool scaleDrag(const NtPixelTextSession& t, int drag, float px, float py, bool shift, nes::TextStyle& style) {
    const int sx = effScaleX(style), sy = effScaleY(style);
    const int b = style.outline ? 2 : 0;
    const double w1 = std::max((double)(t.width - b) / sx, 1.0), h1 = std::max((double)(t.height - b) / sy, 1.0);
    int x = std::clamp(roundAway((px - t.x - b) / w1), 1, 8);
    const int y = std::clamp(roundAway((py - t.y - b) / h1), 1, 8);
    switch (drag) {
        case 2:
            if (shift) {
                x = std::max(x, y);
                if (sx == x && sy == x) return false;
                style.scaleX = x;
                style.scaleY = 0;
            } else {
                if (x == sx && y == sy) return false;
                style.scaleX = x;
                style.scaleY = y == x ? 0 : y;
            }
            return true;
        case 3:
            if (x == sx) return false;
            style.scaleX = x;
            style.scaleY = sy == x ? 0 : sy;
            return true;
        case 4:
            if (y == sy) return false;
            style.scaleY = y == sx ? 0 : y;
            return true;
        default: return false;
    }
}

}  // namespace textview

namespace {

// The rendered text with 1 in the primary and 2 in the secondary colour.
nes::TextImage renderIn(const Editor& e, const std::string& text) {
    return nes::renderText(text, e.textStyle, &e.doc.state.chr, &e.doc.state.textMap);
}

uint8_t colourOf(const Editor& e, uint8_t v) { return (uint8_t)((v == 2 ? e.secondaryColor : e.primaryColor) & 3); }

}  // namespace

// =============================================================================================
// [Canvas text]

void Editor::startPixelText(const EditGrid& g, int x, int y) {
    canvasTextActive = false;
    {
        CanvasCtx c = canvasCtx();
        canvas::commitFloating(c, g);
        canvas::clearSelection(c);
    }
    if (!canPaint()) return;
    endNtText();
    TextState& t = textUi;
    t.canvasText.clear();
    t.canvasTextCaretX = t.canvasTextCaretY = 0;
    t.canvasTextCaretH = 5;
    canvasTextActive = true;
    t.canvasTextKind = g.kind;
    t.canvasTextX = x;
    t.canvasTextY = y;
    renderPixelText();
    setStatus("Type your text. Enter: done (then move or scale it, Enter again places it). Shift+Enter: new line. Esc: cancel.");
}

void Editor::renderPixelText() {
    if (!canvasTextActive) return;
    TextState& t = textUi;
    const nes::TextImage img = renderIn(*this, t.canvasText);
    const textview::Caret caret = textview::caretOf(t.canvasText, textStyle, &doc.state.chr, &doc.state.textMap);
    t.canvasTextCaretX = t.canvasTextX + caret.x;
    t.canvasTextCaretY = t.canvasTextY + caret.y;
    t.canvasTextCaretH = caret.h;
    floating = Floating();
    if (img.width <= 0 || img.height <= 0) return;
    Floating& f = floating;
    f.active = 1;
    f.srcWidth = f.width = img.width;
    f.srcHeight = f.height = img.height;
    f.pixels.resize(img.pixels.size());
    f.mask.resize(img.pixels.size());
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        f.mask[i] = img.pixels[i] != 0;
        f.pixels[i] = img.pixels[i] ? colourOf(*this, img.pixels[i]) : 0;
    }
    f.srcX = t.canvasTextX;
    f.srcY = t.canvasTextY;
    f.centerX = t.canvasTextX + img.width / 2.0f;
    f.centerY = t.canvasTextY + img.height / 2.0f;
    canvas::renderFloating(f);
}

void Editor::endPixelText(bool keep) {
    if (!canvasTextActive) return;
    canvasTextActive = false;
    if (!keep || textUi.canvasText.empty()) {
        discardFloating();
    } else if (floating.active) {
        // The canvas's own handles move, scale and rotate what floats under the select tools.
        tool = ToolSelRect;
        setStatus("Text is floating: drag to move, handles scale / rotate. Enter places it, Esc drops it.");
    }
}

// =============================================================================================
// [Nametable text]

void Editor::startNtPixelText(int x, int y) {
    endNtText();
    endPixelText(true);
    const std::string text = ntPixelText.active ? ntPixelText.text : std::string();
    ntPixelText = NtPixelTextSession();
    ntPixelText.active = true;
    ntPixelText.text = text;
    // Truncated towards zero: the top-left of the clicked cell.
    ntPixelText.x = textUi.ntTextSnap ? x / 8 * 8 : x;
    ntPixelText.y = textUi.ntTextSnap ? y / 8 * 8 : y;
    rebuildNtPixelText();
    setStatus("Type your text. Drag it to move, drag the corner to scale. Enter: add it to the screen, Esc: cancel, "
              "Shift+Enter: new line.");
}

void Editor::rebuildNtPixelText() {
    NtPixelTextSession& p = ntPixelText;
    if (!p.active) return;
    const nes::TextImage img = renderIn(*this, p.text);
    p.width = img.width;
    p.height = img.height;
    p.pixels.resize(img.pixels.size());
    for (size_t i = 0; i < img.pixels.size(); ++i)
        p.pixels[i] = img.pixels[i] ? (uint8_t)(colourOf(*this, img.pixels[i]) + 1) : 0;
    const nes::DocState& s = doc.state;
    p.plan = nes::planTextTiles(s, s.nametable, s.bgBank, p.pixels, p.width, p.height, p.x, p.y, bankUsage(s.bgBank));
    ++textUi.planSerial;
}

void Editor::commitNtPixelText() {
    if (!ntPixelText.active) return;
    rebuildNtPixelText();
    const nes::TextTilePlan plan = ntPixelText.plan;
    if (plan.cells.empty()) {
        cancelNtPixelText();
        return;
    }
    const int bank = doc.state.bgBank;
    if (!plan.ok) {
        setStatus("Not enough free tiles in bank " + std::to_string(bank) + ": the text needs " +
                  std::to_string(plan.newTiles) + " new tiles and there are " + std::to_string(plan.freeSlots) +
                  " free. Make it smaller, snap it to the grid, or free tiles with Tile Cleanup.");
        return;
    }
    // The shared commit also marks the CHR changed when new tiles went into it.
    nes::commitTextTiles(doc, plan, bank, "Pixel text");
    setStatus("Text added: " + std::to_string(plan.cells.size()) + " tiles (" + std::to_string(plan.newTiles) + " new, " +
              std::to_string(plan.reused) + " reused from the tileset).");
    ntPixelText = NtPixelTextSession();
}

void Editor::cancelNtPixelText() {
    if (!ntPixelText.active) return;
    ntPixelText = NtPixelTextSession();
    setStatus("Text cancelled.");
}

// =============================================================================================
// [View]

bool Editor::ntPixelTextView(ImDrawList* dl, ImVec2 origin, float zoom, bool hovered, bool pressed, bool held) {
    NtPixelTextSession& p = ntPixelText;
    if (!p.active) return false;
    TextState& t = textUi;
    const nes::DocState& s = doc.state;
    const ImGuiIO& io = ImGui::GetIO();
    zoom = std::max(zoom, 0.01f);

    // 1. An undo, an edit elsewhere or a new colour plans the text again.
    if (t.planRev != doc.revision || t.planC1 != primaryColor || t.planC2 != secondaryColor) {
        rebuildNtPixelText();
        t.planRev = doc.revision;
        t.planC1 = primaryColor;
        t.planC2 = secondaryColor;
    }

    // 2-3. Geometry and the handle under the pointer.
    const float mx = (io.MousePos.x - origin.x) / zoom, my = (io.MousePos.y - origin.y) / zoom;
    const ImVec2 tl(origin.x + p.x * zoom, origin.y + p.y * zoom);
    const ImVec2 br(origin.x + (p.x + std::max(p.width, 1)) * zoom, origin.y + (p.y + std::max(p.height, 8)) * zoom);
    const bool hasBox = p.width > 0 && p.height > 0;
    const int hit = hasBox ? textview::hitHandle(tl.x, tl.y, br.x, br.y, io.MousePos.x, io.MousePos.y) : 0;
    const bool inBox = io.MousePos.x >= tl.x && io.MousePos.x < br.x && io.MousePos.y >= tl.y && io.MousePos.y < br.y;

    // 4. Hover feedback.
    bool used = false;
    if (hovered) {
        if (hit == 2) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
        else if (hit == 3) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        else if (hit == 4) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
        else if (hasBox && inBox) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        used = hit != 0 || (hasBox && inBox);
    }

    // 5. A drag starts.
    if (pressed && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        const int drag = hit ? hit : inBox ? 1 : 0;
        if (drag) {
            p.drag = drag;
            p.pressMouseX = mx;
            p.pressMouseY = my;
            p.pressX = p.x;
            p.pressY = p.y;
            used = true;
        }
    }

    // 6. The drag goes on while the button is held.
    if (p.drag) {
        if (!held) {
            p.drag = 0;
        } else {
            used = true;
            if (p.drag == 1) {
                int nx = p.x, ny = p.y;
                textview::moveDrag(p, mx, my, t.ntTextSnap, nx, ny);
                if (nx != p.x || ny != p.y) {
                    p.x = nx;
                    p.y = ny;
                    rebuildNtPixelText();
                }
            } else if (textview::scaleDrag(p, p.drag, mx, my, io.KeyShift, textStyle)) {
                rebuildNtPixelText();
            }
        }
    }

    // 7.1 The planned cells as they will look, as one picture over the screen.
    PictureKey key;
    for (uint64_t v : {(uint64_t)t.planSerial, paletteHash()}) key.mix(v);
    if (key.value != t.previewKey) {
        t.previewKey = key.value;
        t.previewPixels.assign(256 * 240, 0);
        const nes::PaletteColours colours(s.palettes);
        for (const nes::TextTilePlan::Cell& c : p.plan.cells) {
            const int pal = nes::ntCellPalette(s.nametable, c.y * 32 + c.x);
            for (int r = 0; r < 8; ++r)
                for (int col = 0; col < 8; ++col)
                    t.previewPixels[(size_t)(c.y * 8 + r) * 256 + c.x * 8 + col] = colours.c[pal][c.pixels[r * 8 + col] & 3];
        }
        t.previewTexture.upload(256, 240, t.previewPixels.data());
    }
    if (!p.plan.cells.empty())
        addPixelImage(dl, t.previewTexture.id, origin, ImVec2(origin.x + 256 * zoom, origin.y + 240 * zoom), false,
                      IM_COL32_WHITE);

    // 7.2 Cell outlines: every cell with the boxes on, else only those without a slot.
    const float thick = std::max(zoom / 2, 1.0f);
    for (const nes::TextTilePlan::Cell& c : p.plan.cells) {
        if (!t.ntTextBoxes && c.tile >= 0) continue;
        const ImU32 col = c.tile < 0 ? ui::kTileNoRoom : c.isNew ? ui::kTileNew : ui::kTileReused;
        const ImVec2 a(origin.x + c.x * 8 * zoom, origin.y + c.y * 8 * zoom);
        dl->AddRect(ImVec2(a.x + 1, a.y + 1), ImVec2(a.x + 8 * zoom - 1, a.y + 8 * zoom - 1), col, 0, 0, thick);
    }

    // 7.3-7.4 The box and the blinking caret.
    dl->AddRect(ImVec2(tl.x - 1, tl.y - 1), ImVec2(br.x + 1, br.y + 1), ui::kAccent, 0, 0, 1.0f);
    if (std::fmod(ImGui::GetTime(), 1.0) < 0.6) {
        const textview::Caret caret = textview::caretOf(p.text, textStyle, &s.chr, &s.textMap);
        const ImVec2 a(origin.x + (p.x + caret.x) * zoom, origin.y + (p.y + caret.y) * zoom);
        dl->AddRectFilled(a, ImVec2(a.x + std::max(zoom, 2.0f), a.y + caret.h * zoom), ui::kAccent);
    }

    if (hasBox) {
        // 7.5 The handles.
        const ImVec2 handles[3] = {br, ImVec2(br.x, (tl.y + br.y) * 0.5f), ImVec2((tl.x + br.x) * 0.5f, br.y)};
        for (int i = 0; i < 3; ++i) {
            const bool lit = hit == i + 2 || p.drag == i + 2;
            const ImVec2 a(handles[i].x - 4, handles[i].y - 4), b(handles[i].x + 4, handles[i].y + 4);
            dl->AddRectFilled(a, b, lit ? ui::kAccent : IM_COL32_WHITE);
            dl->AddRect(a, b, IM_COL32_BLACK, 0, 0, 1.0f);
        }
        // 7.6 The count above the box.
        char label[96];
        ImU32 colour;
        if (p.plan.ok) {
            std::snprintf(label, sizeof label, "%d new \xC2\xB7 %d in tileset \xC2\xB7 %d free", p.plan.newTiles,
                          p.plan.reused, p.plan.freeSlots);
            colour = IM_COL32(235, 235, 240, 255);
        } else {
            std::snprintf(label, sizeof label, "%d new: only %d free!", p.plan.newTiles, p.plan.freeSlots);
            colour = IM_COL32(255, 110, 100, 255);
        }
        const ImVec2 size = ImGui::CalcTextSize(label);
        const ImVec2 at(tl.x, std::max(tl.y - size.y - 6, origin.y));
        dl->AddRectFilled(ImVec2(at.x - 3, at.y - 1), ImVec2(at.x + size.x + 3, at.y + size.y + 1),
                          IM_COL32(20, 21, 25, 220), 3.0f);
        dl->AddText(at, colour, label);
    }
    return used;
}

// =============================================================================================
// [Options bar]

void Editor::drawTextOptions(const std::function<void(float)>& place, const std::function<void()>& separate) {
    const nes::TextStyle before = textStyle;
    TextState& t = textUi;
    const ImGuiStyle& st = ImGui::GetStyle();
    const float fh = ImGui::GetFrameHeight();
    auto tip = [](const char* text) {
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("%s", text);
    };
    auto labelled = [&](const char* label, float width) {
        place(ImGui::CalcTextSize(label).x + st.ItemSpacing.x + width);
        ImGui::BeginGroup();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(width);
    };
    auto toggle = [&](const char* label, bool selected, const char* text) {
        const float width = ImGui::CalcTextSize(label, nullptr, true).x + 2 * st.FramePadding.x;
        place(width);
        if (selected) {
            const ImVec4 acc = ImGui::ColorConvertU32ToFloat4(ui::kAccent);
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(acc.x, acc.y, acc.z, 0.55f));
        }
        const bool clicked = ImGui::Button(label, ImVec2(width, fh));
        if (selected) ImGui::PopStyleColor();
        tip(text);
        return clicked;
    };

    // 1. Font.
    place(4.6f * fh);
    ImGui::SetNextItemWidth(4.6f * fh);
    int font = (int)std::min(textStyle.font, 2u);
    if (ImGui::Combo("##font", &font, nes::kFontNames, 3)) textStyle.font = (uint32_t)font;
    tip("Font for pixel text in the Tile Editor and Sprite window.\nCHR font uses the tiles set in Text Font.\nOn the "
        "Nametable: Tiles places the mapped font tiles, Pixels draws this font as new tiles.");
    // 2-4. Scales and gap.
    labelled("W", 2.2f * fh);
    ImGui::SliderInt("##tscale", &textStyle.scaleX, 1, 8, "%d", ImGuiSliderFlags_AlwaysClamp);
    tip("Width scale: each font pixel is this many pixels wide");
    ImGui::EndGroup();
    labelled("H", 2.2f * fh);
    const int sx = std::clamp(textStyle.scaleX, 1, 8);
    int sy = textStyle.scaleY > 0 ? std::min(textStyle.scaleY, 8) : sx;
    ImGui::SliderInt("##tscaley", &sy, 1, 8, "%d", ImGuiSliderFlags_AlwaysClamp);
    textStyle.scaleY = sy == sx ? 0 : sy;
    tip("Height scale: each font pixel is this many pixels tall");
    ImGui::EndGroup();
    labelled("Gap", 2.2f * fh);
    ImGui::SliderInt("##tgap", &textStyle.letterGap, -2, 8, "%d");
    tip("Extra pixels between letters");
    ImGui::EndGroup();
    // 5-6. Outline and the Text Font window.
    place(fh);
    if (iconButton(ICON_CONTOUR, "Outline in the secondary color", textStyle.outline != 0, true))
        textStyle.outline = textStyle.outline ? 0 : 1;
    place(fh);
    if (iconButton(ICON_TEXT, "Text Font: which tiles are letters, built-in font, text to bytes", showTextFont, true))
        showTextFont = !showTextFont;
    // 7-8. The Nametable's text mode.
    separate();
    place(ImGui::CalcTextSize("Nametable:").x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("Nametable:");
    if (toggle("Tiles", !ntTextPixels, "Each letter places its font tile (Text Font window sets the mapping).")) {
        ntTextPixels = false;
        cancelNtPixelText();
    }
    if (toggle("Pixels", ntTextPixels,
               "Pixel text you can move and scale. Enter adds it: identical tiles are reused,\nnew ones go into the first "
               "free tiles of the background bank.")) {
        ntTextPixels = true;
        endNtText();
    }
    // 9. Pixel options.
    if (ntTextPixels) {
        if (toggle("Snap 8\xC3\x97" "8", t.ntTextSnap, "Keep the text on the tile grid (fewer new tiles).")) {
            t.ntTextSnap = !t.ntTextSnap;
            if (t.ntTextSnap && ntPixelText.active) {
                ntPixelText.x = textview::snap8(ntPixelText.x);
                ntPixelText.y = textview::snap8(ntPixelText.y);
                rebuildNtPixelText();
            }
        }
        if (toggle("Boxes", t.ntTextBoxes,
                   "Outline each tile the text touches: green = reused from the tileset,\norange = a new tile, red = no "
                   "room (always shown)."))
            t.ntTextBoxes = !t.ntTextBoxes;
    }
    // 10. The active nametable text.
    if (ntPixelText.active) {
        const float addW = ImGui::CalcTextSize("Add to Screen").x + 2 * st.FramePadding.x;
        place(addW);
        if (ImGui::Button("Add to Screen")) commitNtPixelText();
        tip("Add the text to the screen (Enter)");
        place(ImGui::CalcTextSize("Cancel").x + 2 * st.FramePadding.x);
        if (ImGui::Button("Cancel")) cancelNtPixelText();
        tip("Drop the text (Esc)");
    }
    if (ntPixelText.active) {
        const nes::TextTilePlan& plan = ntPixelText.plan;
        char count[48];
        std::snprintf(count, sizeof count, "%d new  %d reused", plan.newTiles, plan.reused);
        place(ImGui::CalcTextSize(count).x);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(plan.ok ? ImVec4(0.70f, 0.72f, 0.78f, 1.0f) : ImVec4(1.0f, 0.45f, 0.40f, 1.0f), "%s", count);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip("Outlines on the screen: green = this tile is already in the tileset (reused),\norange = a new "
                              "tile, red = no free tile left for it.\n%d free tiles in bank %d.",
                              plan.freeSlots, doc.state.bgBank);
    }
    // 11. Both kinds of text follow the options at once.
    separate();
    const nes::TextStyle& a = before;
    const nes::TextStyle& b = textStyle;
    if (a.font != b.font || a.scaleX != b.scaleX || a.scaleY != b.scaleY || a.letterGap != b.letterGap ||
        a.lineGap != b.lineGap || a.outline != b.outline) {
        renderPixelText();
        rebuildNtPixelText();
    }
}
