// The Sprite window (one frame of one sprite on the shared pixel canvas, its toolbar, status line
// and the New Sprite and Sprite Settings dialogs) and the Timeline (playback, frame edits, holds,
// beat and the strip of frame cells).
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/editor.h"
#include "editor/flow_layout.h"
#include "nes/docrefs.h"
#include "nes/palette.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/shortcuts.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

namespace {

// One entry of the size shortcuts: the button text and the width and height in pixels that it puts
// into the fields.
struct Preset {
    const char* label;
    int w, h;
};
// The labels are split in two because a hex escape takes in every hex digit that follows it:
// without the split, the 8 or 1 after \x97 would become part of the escape. The bytes C3 97 are
// the UTF-8 multiplication sign.
const Preset kPresets[9] = {{"8\xC3\x97" "8", 8, 8},     {"8\xC3\x97" "16", 8, 16},   {"16\xC3\x97" "16", 16, 16},
                            {"16\xC3\x97" "24", 16, 24}, {"16\xC3\x97" "32", 16, 32}, {"24\xC3\x97" "24", 24, 24},
                            {"24\xC3\x97" "32", 24, 32}, {"32\xC3\x97" "32", 32, 32}, {"48\xC3\x97" "48", 48, 48}};

const char* const kSizeNote = "Any size works; it is cut into 8\xC3\x97" "8 or 8\xC3\x97" "16 hardware sprites on export.";

// Name, Width, Height and the presets: the fields both sprite dialogs share.
void sizeFields(char* name, size_t nameSize, int& w, int& h) {
    const float fh = ImGui::GetFrameHeight();
    const float column = ui::labelColumn("Height");
    ImGui::InputText(ui::labelFirst("Name", fh * 8, column).c_str(), name, nameSize);
    ImGui::InputInt(ui::labelFirst("Width", fh * 6, column).c_str(), &w, 8, 8);
    ImGui::InputInt(ui::labelFirst("Height", fh * 6, column).c_str(), &h, 8, 8);
    // The loop bound is the length of kPresets. Indices 0 and 5 start a new line, so the buttons
    // stand in a row of five and a row of four.
    for (int i = 0; i < 9; ++i) {
        if (i != 0 && i != 5) ImGui::SameLine();
        if (ImGui::SmallButton(kPresets[i].label)) {
            w = kPresets[i].w;
            h = kPresets[i].h;
        }
    }
    // The clamp runs on each pass, after typing, step buttons and presets alike, so the caller
    // reads sizes from 1 to kMaxSize. A typed 0 becomes 1.
    w = std::clamp(w, 1, nes::Sprite::kMaxSize);
    h = std::clamp(h, 1, nes::Sprite::kMaxSize);
}

// The dialogs' last row: the confirming button (or Enter) and Cancel (or Escape).
bool dialogButtons(Editor& e, const char* ok, bool& cancel) {
    // The button stands first in the || chain so that it is submitted in each pass; a key test in
    // front of it could short-circuit and make it vanish for a frame. The false argument turns off
    // key repeat, so a held Enter confirms once.
    const bool confirmed = ImGui::Button(ok, ImVec2(110, 0)) || ImGui::IsKeyPressed(ImGuiKey_Enter, false) ||
                           ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
    logItem(e, ok);
    ImGui::SameLine();
    cancel = ImGui::Button("Cancel", ImVec2(110, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    return confirmed;
}

}  // namespace

// =============================================================================================
// [Shared]

bool Editor::onionButton(const char* id) {
    // The pushed id scopes both the button and its popup, so the control can appear in several
    // toolbars without their ids clashing. PopID at the end has to match it.
    ImGui::PushID(id);
    bool clicked = iconButton(ICON_ONION, "Onion skin: show nearby frames faintly.\nRight-click: opacity and how many frames",
                              onionSkin, true);
    // The flag is flipped here, so a true result tells the caller about a change already made; a
    // caller that flipped it again would undo the click.
    if (clicked) onionSkin = !onionSkin;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##onionset");
    if (ImGui::BeginPopup("##onionset")) {
        ImGui::Checkbox("Onion skin", &onionSkin);
        const float wide = ImGui::GetFontSize() * 9;
        // The slider works in whole percent while the setting is a fraction: 0.35 shows as 35 and
        // a move to 40 stores 0.40. It is written back just when the slider changes, so merely
        // opening the popup does not round the value.
        int pct = (int)std::lround(onionOpacity * 100.0f);
        if (ImGui::SliderInt(ui::labelFirst("Opacity", wide).c_str(), &pct, 5, 90, "%d%%"))
            onionOpacity = (float)pct / 100.0f;
        ImGui::SliderInt(ui::labelFirst("Frames before", wide).c_str(), &onionBefore, 0, 3, "%d");
        ImGui::SliderInt(ui::labelFirst("Frames after", wide).c_str(), &onionAfter, 0, 3, "%d");
        ImGui::TextDisabled("Farther frames are fainter; frames after\nare a little fainter than frames before.");
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return clicked;
}

// Switches to another sprite in a fixed order: floating pixels are placed while curSpriteIndex
// still names the old sprite, and the index moves after that. Setting the index first would put
// them into the new one. Frame and playback are reset, and the last layer, which is the topmost,
// becomes current: with three layers that is index 2. Without a sprite it is 0.
void Editor::selectSprite(int index) {
    activateCanvas(kCanvasSprite);
    commitFloating(currentGrid());
    clearSelection();
    curSpriteIndex = index;
    curFrame = 0;
    playing = false;
    const nes::Sprite* s = curSprite();
    curSpriteLayer = s ? std::max(0, (int)s->layers.size() - 1) : 0;
}

// =============================================================================================
// [Sprite window]

void Editor::drawSpriteEditor() {
    if (!showSprite) return;
    // 2. A request from a menu focuses the window for a few frames before its dialog opens.
    if (newSpriteDelay >= 2 || spriteSettingsDelay >= 2) {
        // Each delay is a countdown: 0 is idle, 1 opens the dialog further down, and 2 or more
        // focuses the window and counts down. A request of 3 focuses in this pass, focuses again
        // in the next and opens the dialog there. The count stops at 1, so a window that is not
        // drawn yet keeps the request waiting.
        ImGui::SetNextWindowFocus();
        if (newSpriteDelay >= 2) --newSpriteDelay;
        if (spriteSettingsDelay >= 2) --spriteSettingsDelay;
    }
    if (!dock.begin("Sprite", ICON_SPRITE "  Sprite", &showSprite)) {
        // ImGui pairs each Begin with an End even when the window is collapsed or hidden, so the
        // early exit closes it too.
        ImGui::End();
        return;
    }
    nes::DocState& s = doc.state;
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)) {
        focusedView = 1;
        if (curSprite()) activateCanvas(kCanvasSprite);
    }
    // Brackets a document change: beginEdit comes before the data is touched, and the revision
    // goes up once it is done. The Timeline and createSprite keep the same order.
    auto spriteEdit = [&](auto&& op) {
        doc.beginEdit(nes::EditSprite);
        op();
        ++doc.revision;
    };

    // Toolbar.
    nes::Sprite* sp = curSprite();
    // Taken before the buttons run, so it holds for the toolbar up to the delete button; after
    // that sp is looked up again.
    const bool have = sp != nullptr;
    {
        const char* preview = have ? sp->name.c_str() : "(no sprites)";
        ImGui::SetNextItemWidth(std::max(120.0f, ImGui::CalcTextSize(preview).x + ImGui::GetFrameHeight() * 1.6f));
        if (ImGui::BeginCombo("##sprite", preview)) {
            for (int i = 0; i < (int)s.sprites.size(); ++i) {
                const nes::Sprite& o = s.sprites[(size_t)i];
                char label[256];
                // The index after ## is part of the ImGui id but is not displayed, so two sprites
                // with the same name and size remain separate entries.
                std::snprintf(label, sizeof label, "%s  (%d\xC3\x97%d, %d frame%s)##%d", o.name.c_str(), o.width, o.height,
                              (int)o.frames.size(), o.frames.size() == 1 ? "" : "s", i);
                if (ImGui::Selectable(label, i == curSpriteIndex)) selectSprite(i);
            }
            ImGui::EndCombo();
        }
        logItem(*this, "combo");
    }
    FlowLayout flow;
    // The combo already stands at the start of this row, so the next item must not be treated as
    // the first. Each later next() gets the width of the item about to be drawn.
    flow.first = false;
    const float side = ImGui::GetFrameHeight();
    flow.next(side);
    // Setting 1 skips the focusing steps, as the window is already in use; the dialog opens
    // further down in this same pass.
    if (iconButton(ICON_PLUS, "New sprite...", false, true)) newSpriteDelay = 1;
    flow.next(side);
    if (iconButton(ICON_DUPLICATE, "Duplicate sprite", false, have)) {
        // The index is kept from before the edit. The copy sits right behind its source, so at + 1
        // selects it.
        const int at = curSpriteIndex;
        spriteEdit([&] { nes::duplicateSprite(s, at); });
        curSpriteIndex = at + 1;
    }
    flow.next(side);
    if (iconButton(ICON_SCALING, "Canvas size...", false, have)) {
        // The dialog works on copies of the size and name, so Cancel leaves the sprite untouched.
        // At most 47 bytes of the name are copied.
        spriteDlgWidth = sp->width;
        spriteDlgHeight = sp->height;
        std::snprintf(spriteDlgName, sizeof spriteDlgName, "%.47s", sp->name.c_str());
        spriteSettingsDelay = 1;
    }
    flow.next(side);
    if (iconButton(ICON_TRASH, "Delete sprite (undo with Ctrl+Z)", false, have)) {
        // Floating pixels and the selection are settled while the sprite still exists; after the
        // erase the same index could name its neighbour. The new selection is worked out from the
        // old index and the count that remains.
        commitFloating(currentGrid());
        clearSelection();
        const int at = curSpriteIndex;
        spriteEdit([&] { nes::eraseSprite(s, at); });
        curFrame = 0;
        curSpriteIndex = spritewin::afterDelete(at, (int)s.sprites.size());
    }
    // Duplicating or deleting changes the sprite list and may move its elements, so the earlier
    // pointer must not be used past this point.
    sp = curSprite();
    flow.next(ImGui::CalcTextSize("|").x);
    ImGui::TextDisabled("|");
    flow.next(side);
    // A zoom of -1 stands for fitting the sprite to the panel. Applying the settings dialog and
    // creating a sprite set it too, because the size may have changed.
    if (iconButton(ICON_FIT, "Fit to panel (mouse wheel zooms, middle-drag pans)", spriteView.zoom == -1, true))
        spriteView.zoom = -1;
    flow.next(side);
    onionButton("##onionTl");
    flow.next(side);
    if (iconButton(ICON_SUN, "Show the universal background color instead of a checkerboard", spriteBgColor, true))
        spriteBgColor = !spriteBgColor;
    flow.next(side);
    if (iconButton(ICON_HARDWARE, "Show how this frame is cut into hardware sprites", showHwSprites, true))
        showHwSprites = !showHwSprites;
    flow.next(side);
    refButton(1);
    flow.next(side);
    if (iconButton(ICON_SEL_RECT,
                   "Hand-place hardware sprites on this frame (click to add, drag to move,\nright-click to remove)",
                   handPlace, sp != nullptr)) {
        handPlace = !handPlace;
        // Turning the mode on also shows the hardware sprites it works on and ends marker placing.
        // Turning it off leaves both flags as they are.
        if (handPlace) {
            showHwSprites = true;
            markerPlace = false;
        }
    }
    flow.next(side);
    if (iconButton(ICON_ORIGIN, "Set the origin: click a point on the canvas (the game positions the sprite by it)",
                   setOriginMode, sp != nullptr))
        setOriginMode = !setOriginMode;

    // Status line.
    if (sp) {
        const int n = (int)sp->frames.size();
        char size[64], hw[96];
        // The clamp affects the text alone and leaves curFrame as it is: with 4 frames and
        // curFrame at 9 it reads "frame 4/4". The + 1 turns the index into a count from one.
        std::snprintf(size, sizeof size, "%d\xC3\x97%d   frame %d/%d", sp->width, sp->height, std::clamp(curFrame, 0, n - 1) + 1, n);
        flow.next(ImGui::CalcTextSize(size).x);
        ImGui::TextDisabled("%s", size);
        const nes::FrameCut& cut = currentCut();
        const int count = (int)cut.pieces.size();
        // The NES holds 64 hardware sprites in all and draws 8 on a scanline, and passing either
        // limit warns. 64 pieces with 8 on the fullest line are still within both; 65 pieces, or 9
        // on one line, are not.
        const bool over = count > 64 || cut.maxPerLine > 8;
        std::snprintf(hw, sizeof hw, "  %s%d sprite%s \xC2\xB7 %d/line", over ? ICON_WARNING " " : "", count,
                      count == 1 ? "" : "s", cut.maxPerLine);
        flow.next(ImGui::CalcTextSize(hw).x);
        ImGui::PushStyleColor(ImGuiCol_Text, over ? ImGui::ColorConvertU32ToFloat4(ui::kWarning) : ImVec4(0.55f, 0.58f, 0.65f, 1));
        ImGui::TextUnformatted(hw);
        ImGui::PopStyleColor();
        logItem(*this, "status");
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip(
                "Hardware sprites this frame needs (%s mode), and the most on one scanline.\nThe NES draws 8 sprites per "
                "scanline; more flicker or vanish.",
                s.spriteHw.tall ? "8\xC3\x97" "16" : "8\xC3\x97" "8");
    }
    drawSpriteHwBar();

    // New Sprite.
    if (newSpriteDelay == 1) {
        // Cleared at once so that the popup is opened a single time. The name is suggested from
        // the sprite count, while width and height keep whatever either dialog last left in them.
        newSpriteDelay = 0;
        std::snprintf(spriteDlgName, sizeof spriteDlgName, "Sprite %d", (int)s.sprites.size() + 1);
        ImGui::OpenPopup("New Sprite");
    }
    if (ImGui::BeginPopupModal("New Sprite", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // Puts the keyboard on the Name field, the next item submitted. Doing this in every pass
        // would pull the focus back and make the other fields unusable.
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        sizeFields(spriteDlgName, sizeof spriteDlgName, spriteDlgWidth, spriteDlgHeight);
        ImGui::TextDisabled("%s", kSizeNote);
        ImGui::Spacing();
        bool cancel = false;
        const bool create = dialogButtons(*this, "Create", cancel);
        // An emptied name falls back to "Sprite". The size has already been clamped by sizeFields
        // in this pass.
        if (create) createSprite(spriteDlgName[0] ? spriteDlgName : "Sprite", spriteDlgWidth, spriteDlgHeight);
        if (create || cancel) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    // Sprite Settings.
    if (spriteSettingsDelay == 1) {
        spriteSettingsDelay = 0;
        ImGui::OpenPopup("Sprite Settings");
    }
    if (ImGui::BeginPopupModal("Sprite Settings", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        sizeFields(spriteDlgName, sizeof spriteDlgName, spriteDlgWidth, spriteDlgHeight);
        ImGui::TextDisabled("%s", kSizeNote);
        ImGui::TextDisabled("Resizing keeps the art anchored at the top-left; shrinking crops it.");
        ImGui::Spacing();
        bool cancel = false;
        const bool apply = dialogButtons(*this, "Apply", cancel);
        // The sprite is looked up again because the dialog may outlast it; Apply then just closes
        // the popup. Floating pixels are placed before the resize, while the grid still has the
        // size they were lifted from.
        if (apply && curSprite()) {
            commitFloating(currentGrid());
            clearSelection();
            const int at = curSpriteIndex;
            spriteEdit([&] {
                nes::Sprite& t = s.sprites[(size_t)at];
                // An empty field keeps the present name.
                if (spriteDlgName[0]) t.name = spriteDlgName;
                t.resize(spriteDlgWidth, spriteDlgHeight);
            });
            spriteView.zoom = -1;
        }
        if (apply || cancel) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    // Canvas, or the empty state.
    if (curSprite()) {
        drawCanvas(spriteGrid(), spriteView, "##spcanvas");
    } else {
        const ImVec2 avail = ImGui::GetContentRegionAvail(), at = ImGui::GetCursorPos();
        // Centres the 220 wide group and sets it 40% down the free space: a width of 620 gives an
        // offset of 200. In a panel narrower than the group the offset stays 0.
        ImGui::SetCursorPos(ImVec2(at.x + std::max(0.0f, (avail.x - 220.0f) * 0.5f), at.y + avail.y * 0.4f));
        ImGui::BeginGroup();
        ImGui::TextDisabled("No sprites yet.");
        // The check that opens the dialog has already run in this pass, so a click here takes
        // effect in the next one.
        if (ImGui::Button(ICON_PLUS "  New Sprite...", ImVec2(220, ImGui::GetFrameHeight() * 1.4f))) newSpriteDelay = 1;
        logItem(*this, "empty.new");
        ImGui::EndGroup();
    }
    ImGui::End();
}

// =============================================================================================
// [Timeline]

void Editor::drawTimeline() {
    if (!showTimeline) return;
    if (!dock.begin("Timeline", ICON_FILM "  Timeline", &showTimeline)) {
        ImGui::End();
        return;
    }
    nes::Sprite* sp = curSprite();
    if (!sp) {
        ImGui::TextDisabled("Create a sprite in the Sprite window to animate it.");
        ImGui::End();
        return;
    }
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)) activateCanvas(kCanvasSprite);
    int n = (int)sp->frames.size();
    // The range 0 to n - 1 needs at least one frame. Both delete commands below keep to that by
    // being disabled when a single frame is left.
    curFrame = std::clamp(curFrame, 0, n - 1);
    const int at = curSpriteIndex;
    // Looks the sprite up by index on each call instead of holding a reference across edits, which
    // may move the data. The index itself stays fixed for the whole pass.
    auto sprite = [&]() -> nes::Sprite& { return doc.state.sprites[(size_t)at]; };
    // A change of the frame list places what floats first, so it lands in the frame it came from.
    auto listEdit = [&](auto&& op) {
        commitFloating(currentGrid());
        clearSelection();
        doc.beginEdit(nes::EditSprite);
        op(sprite());
        ++doc.revision;
    };
    // Moves to another frame without opening a document edit of its own. Floating pixels are
    // placed before curFrame changes, so they stay in the frame being left, and this is done just
    // when the sprite canvas is the active one.
    auto stepTo = [&](int f) {
        if (activeCanvas == kCanvasSprite) {
            commitFloating(currentGrid());
            clearSelection();
        }
        curFrame = f;
    };
    // Clamps first and compares after that, so a value that ends up the same opens no edit and
    // leaves the revision alone.
    auto setDuration = [&](int f, int d) {
        d = spritewin::clampDuration(d);
        if (d == sprite().frames[(size_t)f].duration) return;
        doc.beginEdit(nes::EditSprite);
        sprite().frames[(size_t)f].duration = d;
        ++doc.revision;
    };

    // Playback and the frame list.
    FlowLayout flow;
    const float side = ImGui::GetFrameHeight();
    flow.next(side);
    // n is added before the subtraction because % keeps the sign in C++: from frame 0 of 4 this
    // gives (0 + 4 - 1) % 4 = 3, the last frame.
    if (iconButton(ICON_PREV, "Previous frame (,)", false, true)) stepTo((curFrame + n - 1) % n);
    flow.next(side);
    if (iconButton(playing ? ICON_PAUSE : ICON_PLAY, playing ? "Stop (Space)" : "Play (Space)", playing, true)) {
        playing = !playing;
        // The clock is reset on starting and on stopping, so no leftover time counts toward the
        // first frame of the next run.
        playTime = 0;
    }
    flow.next(side);
    if (iconButton(ICON_NEXT, "Next frame (.)", false, true)) stepTo((curFrame + 1) % n);
    flow.next(side);
    if (iconButton(ICON_LOOP, "Loop playback", playLoop, true)) playLoop = !playLoop;
    flow.next(side + ImGui::CalcTextSize("Ping-pong").x + 12);
    static const char* const kModes[3] = {"Forward", "Reverse", "Ping-pong"};
    // A stored mode above 2 is displayed as Ping-pong rather than reading past the three labels.
    // Picking the entry that is already stored makes no edit.
    int mode = std::clamp((int)sp->playMode, 0, 2);
    ImGui::SetNextItemWidth(ImGui::GetFrameHeight() + ImGui::CalcTextSize("Ping-pong").x + 12);
    if (ImGui::Combo("##playmode", &mode, kModes, 3) && mode != sp->playMode) {
        listEdit([&](nes::Sprite& t) { t.playMode = (uint8_t)mode; });
        // playPos is set to -1 whenever the order of play changes, here and when the cell menu
        // enables or disables a frame, since a position in the former order no longer fits.
        playPos = -1;
    }
    ui::hoverTip(
        "Play order. The NES has no animation hardware: your game steps through the\nframes, so any order works. The "
        "exported anim table follows this order\n(ping-pong: 1 2 3 4 3 2, then loops). Disabled frames are skipped.");
    flow.next(ImGui::CalcTextSize("|").x);
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    const bool room = n < nes::Sprite::kMaxFrames;
    if (iconButton(ICON_PLUS, "New empty frame after this one", false, room)) {
        // made stays negative when no frame was added, and the current frame is then kept.
        int made = -1;
        listEdit([&](nes::Sprite& t) { made = t.addFrame(curFrame, false); });
        if (made >= 0) curFrame = made;
    }
    flow.next(side);
    if (iconButton(ICON_DUPLICATE, "Duplicate this frame", false, room)) {
        int made = -1;
        listEdit([&](nes::Sprite& t) { made = t.addFrame(curFrame, true); });
        if (made >= 0) curFrame = made;
    }
    flow.next(side);
    if (iconButton(ICON_TRASH, "Delete this frame", false, n > 1)) {
        listEdit([&](nes::Sprite& t) { t.deleteFrame(curFrame); });
        // After a delete the same index names the frame that followed. If the last one went, the
        // index steps back: deleting frame 3 of 0 to 3 gives min(3, 2) = 2.
        curFrame = std::min(curFrame, (int)sprite().frames.size() - 1);
    }
    flow.next(side);
    if (iconButton(ICON_ARROW_LEFT, "Move frame earlier", false, curFrame > 0)) {
        listEdit([&](nes::Sprite& t) { t.moveFrame(curFrame, -1); });
        // The selection follows the moved frame to its new place, so repeated clicks carry the
        // same frame along.
        --curFrame;
    }
    flow.next(side);
    if (iconButton(ICON_ARROW_RIGHT, "Move frame later", false, curFrame < n - 1)) {
        listEdit([&](nes::Sprite& t) { t.moveFrame(curFrame, +1); });
        ++curFrame;
    }
    // The buttons above may have changed the list, so the pointer, the count and the current index
    // are all renewed before the hold controls read them.
    sp = &sprite();
    n = (int)sp->frames.size();
    curFrame = std::clamp(curFrame, 0, n - 1);
    flow.next(ImGui::CalcTextSize("|").x);
    ImGui::TextDisabled("|");

    // Hold of the current frame.
    const int d = sp->frames[(size_t)curFrame].duration, b = std::max(sp->beat, 1);
    flow.next(side);
    if (iconButton(ICON_MINUS, "Hold one beat less", false, d > 1)) setDuration(curFrame, spritewin::holdLess(d, b));
    const std::string holdLabel = spritewin::holdText(d, b);
    flow.next(ImGui::CalcTextSize(holdLabel.c_str()).x);
    ImGui::TextUnformatted(holdLabel.c_str());
    logItem(*this, "hold");
    flow.next(side);
    if (iconButton(ICON_PLUS, "Hold one beat more (repeat this frame)", false, true))
        setDuration(curFrame, spritewin::holdMore(d, b));
    flow.next(ImGui::CalcTextSize("=").x);
    ImGui::TextDisabled("=");
    flow.next(side * 2.4f);
    {
        int v = sp->frames[(size_t)curFrame].duration;
        ImGui::SetNextItemWidth(ImGui::GetFrameHeight() * 2.4f);
        // Zero steps hide the plus and minus buttons of the field. setDuration clamps what is
        // typed, so an out-of-range number is not stored.
        if (ImGui::InputInt("##dur", &v, 0, 0)) setDuration(curFrame, v);
        ui::hoverTip("Exact length in NES frames (60 per second). Holds are multiples of the beat.");
    }
    flow.next(ImGui::CalcTextSize("f (0000 ms)").x);
    // At 60 frames per second, a duration of 6 gives 100 ms and 10 gives 167 ms after rounding.
    ImGui::TextDisabled("f (%d ms)", (int)std::lround(sprite().frames[(size_t)curFrame].duration * 1000.0 / 60.0));

    // Beat.
    flow.next(ImGui::CalcTextSize("|").x);
    ImGui::TextDisabled("|");
    flow.next(ImGui::CalcTextSize(ICON_TIMER " Beat").x);
    ImGui::TextUnformatted(ICON_TIMER " Beat");
    flow.next(side * 3.6f);
    {
        int v = sprite().beat;
        ImGui::SetNextItemWidth(ImGui::GetFrameHeight() * 3.6f);
        if (ImGui::InputInt("##beat", &v, 1, 1)) {
            // Clamped before the comparison, so typing 0 while the beat is 1 changes nothing.
            v = std::clamp(v, 1, spritewin::kMaxBeat);
            const int old = std::max(sprite().beat, 1);
            if (v != old) {
                doc.beginEdit(nes::EditSprite);
                // The durations and the beat change within one edit, because a hold is a number of
                // beats and the two must agree. The old beat is kept in a local, as the rescaling
                // needs both values.
                for (nes::SpriteFrame& f : sprite().frames) f.duration = spritewin::rescaleForBeat(f.duration, old, v);
                sprite().beat = v;
                ++doc.revision;
            }
        }
        ui::hoverTip(
            "One beat in NES frames (6 = 10 per second, 4 = 15 per second).\nChanging it rescales every frame's holds.");
    }
    flow.next(ImGui::CalcTextSize("  total 00.00 s").x);
    ImGui::TextDisabled("  total %.2f s", sprite().totalDuration() / 60.0);

    // The strip of frame cells.
    sp = &sprite();
    const float lineH = ImGui::GetTextLineHeight();
    ImGui::BeginChild("##frames", ImVec2(0, 0), ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar);
    // The thumbnail side is the height left after two text rows and 12 pixels of padding. With 110
    // free and rows of 17 that is 110 - 34 - 12 = 64; the limits 32 and 96 apply in very low or
    // tall panels.
    const float u = std::clamp(ImGui::GetContentRegionAvail().y - 2 * ImGui::GetTextLineHeightWithSpacing() - 12, 32.0f, 96.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const uint32_t kThumbBg = IM_COL32(40, 42, 48, 255);
    const int beat = sp->beat;
    for (int i = 0; i < n; ++i) {
        const nes::SpriteFrame& fr = sp->frames[(size_t)i];
        const int fd = fr.duration;
        // Beats beyond the first widen the cell, up to seven of them: a hold of 3 beats gives 2
        // extra, and one of 10 gives 7. The cap keeps a long hold from filling the strip.
        const int hb = spritewin::holdBeats(fd, beat), extra = std::min(hb - 1, 7);
        if (i > 0) ImGui::SameLine(0, 6);
        ImGui::PushID(i);
        const ImVec2 c0 = ImGui::GetCursorScreenPos();
        // With u at 64 and 2 extra beats the cell is 64 + 8 + 57.6 = 129.6 wide.
        const float cw = u + 8 + 0.45f * u * extra;
        // This button is the cell's one ImGui item; the picture, frame and text go through the
        // draw list. It therefore remains the last item, which the click, visibility, tooltip and
        // menu calls below refer to. It takes the right button too, so that a right-click counts
        // as a click.
        ImGui::InvisibleButton("##f", ImVec2(cw, lineH + u + 12), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
        logItem(*this, "frame" + std::to_string(i));
        const bool hovered = ImGui::IsItemHovered();
        // Either button stops playback and selects the cell, so a right-click makes the frame
        // current before its menu is used. Clicking the current cell skips stepTo and leaves
        // floating pixels afloat.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left) || ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
            playing = false;
            if (i != curFrame) stepTo(i);
        }
        // Keeps the playing frame in the middle of the strip; when playback is stopped, the user's
        // own scrolling is left alone.
        if (playing && i == curFrame) ImGui::SetScrollHereX(0.5f);
        const bool current = i == curFrame;
        const ImVec2 c1(c0.x + cw, c0.y + lineH + u + 12);
        if (current) dl->AddRectFilled(c0, c1, spritewin::withAlpha(ui::kAccent, 0x46), 4.0f);
        else if (hovered) dl->AddRectFilled(c0, c1, IM_COL32(255, 255, 255, 0x14), 4.0f);
        const ImVec2 t0(c0.x + 4, c0.y + 4), t1(t0.x + u, t0.y + u);
        if (extra > 0) {
            const float bx0 = c0.x + u + 6, bx1 = bx0 + 0.45f * u * extra;
            const float by0 = t0.y + 0.35f * u, by1 = t0.y + 0.65f * u;
            dl->AddRectFilled(ImVec2(bx0, by0), ImVec2(bx1, by1), IM_COL32(90, 96, 110, 255), 3.0f);
            for (int k = 1; k <= extra; ++k) {
                const float x = bx0 + 0.45f * u * k;
                // Draws a divider between held beats and leaves out the one that would fall on the
                // right edge: 3 extra beats get 2 lines and 1 gets none.
                if (x < bx1 - 0.5f) dl->AddLine(ImVec2(x, by0), ImVec2(x, by1), kThumbBg, 2.0f);
            }
        }
        dl->AddRectFilled(t0, t1, kThumbBg);
        // Cells scrolled out of view skip the key and the texture work.
        if (ImGui::IsItemVisible()) {
            float sc = u / (float)std::max(sp->width, sp->height);
            // Enlargement is rounded down to a whole factor so that all pixels have equal size.
            // For a 16 by 24 sprite and u = 64, 64 / 24 = 2.67 becomes 2, and the 32 by 48 picture
            // is centred with offsets 16 and 8. A sprite larger than the cell keeps its fractional
            // scale.
            if (sc > 1) sc = std::floor(sc);
            const ImVec2 p(t0.x + (u - sc * sp->width) * 0.5f, t0.y + (u - sc * sp->height) * 0.5f);
            // The caches go by position in the strip. When frames move or disappear, a slot may
            // hold another frame's picture, and the key comparison below then redraws it.
            if ((int)sprWin.thumbs.size() != n) {
                sprWin.thumbs.resize((size_t)n);
                sprWin.thumbKeys.resize((size_t)n);
            }
            Texture& tex = sprWin.thumbs[(size_t)i];
            // The top visible layer's colour at each pixel, as topLayerAt picks the layer. What the
            // picture shows is its key: the pixels by their stamp, the size, each layer's colours
            // (none for a hidden one), so a frame that did not change is not drawn again.
            const int layerCount = std::min((int)sp->layers.size(), (int)fr.pixels.size());
            std::vector<uint32_t> key;
            key.reserve(8 + 4 * (size_t)layerCount);
            const uint64_t stamp = fr.pixels.stamp();
            key.insert(key.end(), {(uint32_t)stamp, (uint32_t)(stamp >> 32), (uint32_t)sp->width, (uint32_t)sp->height,
                                   (uint32_t)layerCount});
            for (int l = layerCount - 1; l >= 0; --l)
                for (int v = 0; v < 4; ++v)
                    key.push_back(sp->layers[(size_t)l].visible
                                      ? nes::masterColorU32(doc.state.palettes.get((sp->layers[(size_t)l].palette & 3) + 4, v))
                                      : 0u);
            if (tex.id == 0 || key != sprWin.thumbKeys[(size_t)i]) {
                struct Shown {
                    const uint8_t* px;
                    size_t size;
                    const uint32_t* col;
                };
                std::vector<Shown> shown;  // topmost first
                for (int l = layerCount - 1; l >= 0; --l) {
                    if (!sp->layers[(size_t)l].visible) continue;
                    const std::vector<uint8_t>& buf = fr.pixels[(size_t)l];
                    // Five words come before the colours in the key, then four per layer from the
                    // top down. With 3 layers, layer 2 starts at key[5] and layer 0 at key[13].
                    // The pointer leads into key, which must not grow or be swapped until the
                    // pixels are done.
                    shown.push_back({buf.data(), buf.size(), &key[5 + 4 * (size_t)(layerCount - 1 - l)]});
                }
                std::vector<uint32_t>& rgba = sprWin.thumbRgba;
                rgba.assign((size_t)sp->width * (size_t)sp->height, 0u);
                // Here at is a pixel index that hides the sprite index of the same name. Value 0
                // is see-through: if the top layer has 0 and the next has 2, the pixel gets colour
                // 2 of that next layer. Where no layer has a value it stays 0, and the cell
                // background shows.
                for (size_t at = 0; at < rgba.size(); ++at)
                    for (const Shown& sh : shown)
                        if (at < sh.size && sh.px[at]) {
                            rgba[at] = sh.col[sh.px[at] & 3];
                            break;
                        }
                tex.upload(sp->width, sp->height, rgba.data());
                // The key is stored after the upload, so the stored key describes the picture now
                // in the texture. Swapping avoids a copy; key is built anew for the next cell.
                sprWin.thumbKeys[(size_t)i].swap(key);
            }
            addPixelImage(dl, tex.id, p, ImVec2(p.x + sc * sp->width, p.y + sc * sp->height), false, IM_COL32_WHITE);
        }
        dl->AddRect(t0, t1, IM_COL32(0, 0, 0, 180));
        if (fr.disabled) {
            dl->AddRectFilled(t0, t1, IM_COL32(20, 21, 25, 170));
            dl->AddLine(ImVec2(t1.x, t0.y), ImVec2(t0.x, t1.y), IM_COL32(255, 110, 90, 220), 2.0f);
            dl->AddText(ImVec2(c0.x + 7, c0.y + 6), IM_COL32(255, 140, 120, 255), ICON_EYE_OFF);
        }
        if (current) dl->AddRect(ImVec2(t0.x - 1, t0.y - 1), ImVec2(t1.x + 1, t1.y + 1), ui::kAccent, 0, 0, 2.0f);
        const uint32_t labelCol = fr.disabled ? IM_COL32(120, 122, 130, 255)
                                              : current ? IM_COL32(255, 200, 150, 255) : IM_COL32(170, 175, 185, 255);
        dl->AddText(ImVec2(c0.x + 5, c0.y + u + 8), labelCol, spritewin::cellLabel(i + 1, fd, beat).c_str());
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) {
            if (fr.disabled)
                ImGui::SetTooltip("Frame %d (disabled: skipped in the animation)\nRight-click to enable it", i + 1);
            else
                ImGui::SetTooltip("Frame %d\nRight-click: duplicate, disable, delete...", i + 1);
        }
        if (ImGui::BeginPopupContextItem("##fctx")) {
            const bool addOk = (int)sprite().frames.size() < nes::Sprite::kMaxFrames;
            if (ImGui::MenuItem(ICON_DUPLICATE "  Duplicate", nullptr, false, addOk)) {
                int made = -1;
                // The menu commands use i, the cell the menu belongs to, and not curFrame. The
                // reference fr is not used from here on, since an edit may replace the frame list.
                listEdit([&](nes::Sprite& t) { made = t.addFrame(i, true); });
                if (made >= 0) curFrame = made;
            }
            if (ImGui::MenuItem(ICON_PLUS "  New Empty Frame After", nullptr, false, addOk)) {
                int made = -1;
                listEdit([&](nes::Sprite& t) { made = t.addFrame(i, false); });
                if (made >= 0) curFrame = made;
            }
            // Read before the edit, so the menu text and the value written come from the same
            // state.
            const bool off = sprite().frames[(size_t)i].disabled != 0;
            if (ImGui::MenuItem(off ? ICON_EYE "  Enable in Animation" : ICON_EYE_OFF "  Disable in Animation")) {
                listEdit([&](nes::Sprite& t) { t.frames[(size_t)i].disabled = off ? 0 : 1; });
                playPos = -1;
            }
            if (ImGui::MenuItem(ICON_TRASH "  Delete", nullptr, false, sprite().frames.size() > 1)) {
                listEdit([&](nes::Sprite& t) { t.deleteFrame(i); });
                curFrame = std::min(curFrame, (int)sprite().frames.size() - 1);
            }
            ImGui::EndPopup();
        }
        ImGui::PopID();
        // An edit from the menu may have changed the list under the loop.
        sp = &sprite();
        // The loop condition uses the renewed count: if the last of 4 cells is deleted, n becomes
        // 3 and the loop ends instead of reading past the list.
        n = (int)sp->frames.size();
    }
    ImGui::EndChild();
    ImGui::End();
}

// Appends a sprite and selects it. Because it goes at the end, curSpriteIndex still names the
// former sprite while floating pixels are placed; the index moves to the new one last. Setting it
// earlier would put those pixels into the new sprite.
void Editor::createSprite(const std::string& name, int width, int height) {
    nes::DocState& s = doc.state;
    doc.beginEdit(nes::EditSprite);
    nes::Sprite made = nes::Sprite::make(name, width, height);
    // The reverse of the + 4 used for the thumbnails: with sub-palette 6 selected the first layer
    // gets palette 2. Outside 4 to 7 the layer keeps the palette that make() gave it.
    if (subPalette >= 4 && subPalette <= 7) made.layers[0].palette = (uint8_t)(subPalette - 4);
    // The bottom middle, where a game object stands: its body is measured up from there.
    made.originX = made.width / 2;
    // For a 16 by 24 sprite the origin is (8, 24), the edge just below the last pixel row, 23.
    made.originY = made.height;
    s.sprites.push_back(std::move(made));
    ++doc.revision;
    activateCanvas(kCanvasSprite);
    commitFloating(currentGrid());
    clearSelection();
    curFrame = 0;
    curSpriteLayer = 0;
    spriteView.zoom = -1;
    curSpriteIndex = (int)s.sprites.size() - 1;
}
