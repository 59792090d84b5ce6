// The Game Objects window: the objects list, the Animations tab (a sprite per action and
// direction, with a playing preview) and the Behavior tab (numbers, flags, states, transition
// rules and the state graph).
//
// Sections:
//   [Rules]      new objects, directions, actions, triggers, the preview clock
//   [Undo]       the Behavior tab's one step per frame
//   [Window]     drawObjects: list and edit pane
//   [Animations] the cells table and the preview
//   [Behavior]   drawObjectBehavior and the state graph
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/editor.h"
#include "editor/flow_layout.h"
#include "nes/docrefs.h"
#include "nes/document.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"
#include "ui/wrapped_text.h"

// =============================================================================================
// [Rules]

namespace gameobj {

// An entry of 0 or more copies that ready-made template; a negative one builds an object with Idle
// and Walk, two cells each, the second mirrored so that one sprite can serve both directions.
// Either way the name is then made unique among the given objects, so the caller must pass the
// list as it is before the new one is added.
nes::GameObject newObject(const std::vector<nes::GameObject>& objects, int entry) {
    nes::GameObject o;
    if (entry >= 0) {
        o = nes::objectTemplate(entry);
    } else {
        o.name = "Object";
        for (const char* name : {"Idle", "Walk"}) {
            nes::ObjectAction a;
            a.name = name;
            a.dirs.resize(2);
            a.dirs[1].mirrored = 1;
            o.actions.push_back(a);
        }
    }
    o.name = nes::uniqueName(objects, o.name);
    return o;
}

// Turns a direction count into its position in the list 1, 2, 4, 8, for the combo's preview and
// selection. Counts outside that list still give a valid index: 0 gives 0, while 3 or 6 gives 3.
int dirEntry(int dirCount) {
    if (dirCount < 2) return 0;
    if (dirCount == 2) return 1;
    if (dirCount == 4) return 2;
    return 3;
}

// Keeps the cells of every action in step with the count. Growing adds default cells at the end
// and leaves the existing ones; shrinking discards the rest, so going from 8 to 2 drops six cells
// per action and going back to 8 brings them back empty. There is always at least one cell.
void setDirCount(nes::GameObject& o, int dirCount) {
    o.dirCount = dirCount;
    for (nes::ObjectAction& a : o.actions) a.dirs.resize((size_t)std::max(1, dirCount));
}

// The name takes its number from the count, so an object with Idle and Walk gets "Action 3". The
// new action has as many cells as the object has directions.
void addAction(nes::GameObject& o) {
    nes::ObjectAction a;
    a.name = "Action " + std::to_string(o.actions.size() + 1);
    a.dirs.resize((size_t)std::max(1, o.dirCount));
    o.actions.push_back(a);
}

// Param means something different for each trigger, so a usable start value is filled in when it's
// below 1: going from a button rule with param 0 to Timer gives 30 frames. A param of 1 or more is
// kept, so a timer of 45 turned into "near" stays 45.
void setTrigger(nes::ObjTransition& t, int trigger) {
    t.trigger = trigger;
    if (t.param >= 1) return;
    if (trigger == 4) t.param = 30;        // Timer: frames
    else if (trigger == 14) t.param = 8;   // Random chance: in 256
    else if (trigger == 15) t.param = 48;  // Player is near: pixels
}

// A new rule is a timer of 30 frames, half a second at 60 frames a second, that leads to the next
// state and wraps at the end: with three states, state 0 goes to 1 and state 2 goes to 0. With a
// single state it targets that state itself.
nes::ObjTransition newRule(int state, int stateCount) {
    nes::ObjTransition t;
    t.trigger = 4;
    t.param = 30;
    t.target = state + 1 < stateCount ? state + 1 : 0;
    return t;
}

// Advances the preview by one frame's time, moving at most one position per call. Durations are in
// sixtieths of a second: 6 ticks hold for 0.1 s, so a time of 0.09 plus a dt of 0.02 moves on and
// leaves 0.01. From the last position it returns to 0, and an empty order sets the position to 0
// before the modulo could divide by zero.
void previewStep(double dt, int durationTicks, int count, int& pos, double& time) {
    if (count <= 0) {
        pos = 0;
        return;
    }
    pos = std::clamp(pos, 0, count - 1);
    time += dt;
    // A duration of 0 or less counts as one tick, so a frame is held for at least a sixtieth of a
    // second.
    const double hold = std::max(durationTicks, 1) / 60.0;
    if (time >= hold) {
        // The remainder is carried over instead of reset to 0, otherwise the preview would lose a
        // fraction of a display frame at each step and run slow.
        time -= hold;
        pos = (pos + 1) % count;
    }
}

}  // namespace gameobj

namespace {

// The position in this list is the bit number in the object's flags, so label b, tip b and bit b
// belong together. Reordering the labels would change what the flags of existing objects mean.
const char* const kFlagLabels[4] = {"Hurts the player", "Solid", "Collected on touch", "Stays when off-screen"};
const char* const kFlagTips[4] = {"Touching it costs the player its Damage in health",
                                  "Others stand on it and can't walk through it (platforms, blocks)",
                                  "The player picks it up: it disappears and gives its points",
                                  "Keeps running when the camera leaves it (otherwise it's removed)"};
// Same scheme for an action's stateFlags: entry 0 is bit 0, entry 4 is bit 4. The Behavior tab
// also breaks the row before entry 3, so the order affects the layout too.
const char* const kStateFlagLabels[5] = {"Gravity", "Can be hurt", "Loop animation", "Don't turn around", "Remove at the end"};
const char* const kStateFlagTips[5] = {"Falls (platformers). Off for top-down games and flyers.", "Off: invincible in this state",
                                       "Off: the animation stops on its last frame (Animation ended fires then)",
                                       "Keeps facing the same way in this state",
                                       "The object disappears when this state's animation ends (death, pop)"};

// The selection is an index that can be -1, or left over from a longer list, so code that indexes
// gameObjects with it relies on this check having passed.
bool validObject(const Editor& e) {
    return e.gameObjWin.curGameObject >= 0 && e.gameObjWin.curGameObject < (int)e.doc.state.gameObjects.size();
}

using ui::labelFirst;

}  // namespace

// =============================================================================================
// [Undo]

void Editor::objEditFrameStart() {
    // Copies the selected object before any control of the tab can change it, and allows one undo
    // step for the frame. beginObjEdit depends on both, so this has to run ahead of the first
    // control. An index of -1 marks a frame without a valid object, on which beginObjEdit does
    // nothing.
    GameObjState& g = gameObjWin;
    g.stepTaken = false;
    g.frameStartIndex = validObject(*this) ? g.curGameObject : -1;
    if (g.frameStartIndex >= 0) g.frameStart = doc.state.gameObjects[(size_t)g.frameStartIndex];
}

// Opens the undo step for the Behavior tab, and works even if the object has already been changed
// in this frame. It puts the copy from the start of the frame back, lets beginEdit record that
// state, then restores the changed object. If Health went from 3 to 4 before the call, the undo
// step holds 3 and the document still ends up with 4.
void Editor::beginObjEdit(const char* label) {
    GameObjState& g = gameObjWin;
    // A second call in the same frame returns here: the step already holds the object from the
    // start of the frame, and another would record a half-changed one. The range test covers a
    // list that has become shorter since the frame began.
    if (g.stepTaken || g.frameStartIndex < 0 || g.frameStartIndex >= (int)doc.state.gameObjects.size()) return;
    nes::GameObject& live = doc.state.gameObjects[(size_t)g.frameStartIndex];
    nes::GameObject changed = live;
    live = g.frameStart;
    doc.editContext = label;
    doc.beginEdit(nes::EditSprite);
    // The object is looked up again by index instead of through live, so this line doesn't depend
    // on that reference still being good after beginEdit.
    doc.state.gameObjects[(size_t)g.frameStartIndex] = std::move(changed);
    g.stepTaken = true;
}

// =============================================================================================
// [Window]

void Editor::drawObjects() {
    if (!showGameObjects) return;
    // Its rows are wide (the object's numbers on one line, the state graph beside the state's
    // fields): it opens as wide as they need, in font sizes, within the main window, and docks
    // only where they fit.
    const float fs0 = ImGui::GetFontSize();
    const ImVec2 work = ImGui::GetMainViewport()->WorkSize;
    // With a 16 pixel font the wanted size is 1024 by 608; in a main window with a 1000 by 700
    // work area it becomes 960 by 608. The size applies the first time alone, after which the
    // user's own is kept.
    ImGui::SetNextWindowSize(ImVec2(std::min(64 * fs0, work.x - 40), std::min(38 * fs0, work.y - 40)), ImGuiCond_FirstUseEver);
    if (!dock.begin("Objects", ICON_SPRITE "  Game Objects", &showGameObjects, 0, 32 * fs0)) {
        ImGui::End();
        return;
    }
    GameObjState& g = gameObjWin;
    std::vector<nes::GameObject>& objects = doc.state.gameObjects;
    const float fs = ImGui::GetFontSize();

    // Left: the list.
    ImGui::BeginChild("##objlist", ImVec2(11 * fs, 0), ImGuiChildFlags_Border | ImGuiChildFlags_ResizeX);
    if (iconButton(ICON_PLUS, "New object (or start from a ready-made one)", false, true)) ImGui::OpenPopup("##newobj");
    if (ImGui::BeginPopup("##newobj")) {
        // -2 means nothing was picked this frame, -1 the empty object and 0 to 9 a ready-made one.
        // That is why the test below is entry >= -1, and the value can go to newObject as it is.
        int entry = -2;
        if (ImGui::MenuItem("Empty")) entry = -1;
        ImGui::Separator();
        // The index is both the position in kObjTemplateNames and the entry given to
        // objectTemplate, so the two must keep the same order and hold ten entries. The heading
        // before entry 6 just splits the list on screen.
        for (int i = 0; i < 10; ++i) {
            if (i == 6) ImGui::SeparatorText("Side scroller");
            if (ImGui::MenuItem(nes::kObjTemplateNames[i])) entry = i;
        }
        if (entry >= -1) {
            doc.beginEdit(nes::EditSprite);
            objects.push_back(gameobj::newObject(objects, entry));
            ++doc.revision;
            // The new object becomes the selected one, and action and direction go back to 0, as
            // those of the previous object may not exist in this one.
            g.curGameObject = (int)objects.size() - 1;
            g.curObjAction = g.curObjDir = 0;
        }
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    if (iconButton(ICON_TRASH, "Delete object", false, validObject(*this))) {
        doc.beginEdit(nes::EditSprite);
        // Objects refer to each other by index, as in drop, and removing one shifts those behind
        // it. The helper is therefore given the whole document state instead of the list being
        // erased from directly.
        nes::eraseGameObject(doc.state, g.curGameObject);
        ++doc.revision;
        // The selection stays on the same row, which now shows the following object, or moves up
        // if the last one went: deleting index 2 of three leaves 1. When the list becomes empty it
        // is -1, which validObject rejects.
        g.curGameObject = std::min(g.curGameObject, (int)objects.size() - 1);
    }
    if (objects.empty())
        ImGui::TextWrapped("A game object is a character: actions (Idle, Walk, Jump...) by directions, each playing a sprite.");
    for (int i = 0; i < (int)objects.size(); ++i) {
        ImGui::PushID(i);
        // One row at most is being renamed: objRenameRow holds its index and that row draws a text
        // field in place of its name. -1 means none.
        if (g.objRenameRow == i) {
            ImGui::SetNextItemWidth(-1);
            // Focus goes to the field drawn next, so this has to come before InputText. Once the
            // field is active the request stops; repeating it each frame would interfere with the
            // typing.
            if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
            const bool enter = ImGui::InputText("##rename", g.objRenameBuf, sizeof g.objRenameBuf,
                                                ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
            logItem(*this, "rename");
            // Both Enter and leaving the field end the rename and store the text. Escape ends it
            // too, but ImGui has then put the original text back, so the comparison below finds
            // nothing to change.
            if (enter || ImGui::IsItemDeactivated()) {
                // An empty or unchanged name is dropped without an undo step, and the object keeps
                // the one it had.
                if (g.objRenameBuf[0] && objects[(size_t)i].name != g.objRenameBuf) {
                    doc.beginEdit(nes::EditSprite);
                    objects[(size_t)i].name = g.objRenameBuf;
                    ++doc.revision;
                }
                g.objRenameRow = -1;
            }
        } else {
            // With AllowDoubleClick the row reports the second click as well: the first click
            // selects the object, the second one starts the rename with the current name in the
            // buffer.
            if (ImGui::Selectable(objects[(size_t)i].name.c_str(), i == g.curGameObject, ImGuiSelectableFlags_AllowDoubleClick)) {
                g.curGameObject = i;
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                    g.objRenameRow = i;
                    std::snprintf(g.objRenameBuf, sizeof g.objRenameBuf, "%s", objects[(size_t)i].name.c_str());
                }
            }
            logItem(*this, "obj" + std::to_string(i));
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::SameLine();

    // Right: the edit pane.
    ImGui::BeginChild("##objedit", ImVec2(0, 0));
    if (!validObject(*this)) {
        ImGui::TextDisabled("Select or add an object.");
    } else {
        // This reference is taken after the list on the left has been handled, since adding or
        // deleting an object there can move the elements. Code that changes the list further down
        // would leave it dangling.
        nes::GameObject& o = objects[(size_t)g.curGameObject];
        ImGui::TextUnformatted(o.name.c_str());
        ImGui::SameLine();
        ImGui::TextDisabled("Directions");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(3 * ImGui::GetFrameHeight());
        static const char* const kDirLabels[4] = {"1", "2", "4", "8"};
        if (ImGui::BeginCombo("##dirs", kDirLabels[gameobj::dirEntry(o.dirCount)])) {
            for (int i = 0; i < 4; ++i)
                if (ImGui::Selectable(kDirLabels[i], i == gameobj::dirEntry(o.dirCount))) {
                    doc.beginEdit(nes::EditSprite);
                    // The row's index is turned back into a count through kDirs, which must match
                    // kDirLabels and dirEntry: index 2 stands for 4 directions in all three.
                    gameobj::setDirCount(o, gameobj::kDirs[i]);
                    ++doc.revision;
                }
            ImGui::EndCombo();
        }
        logItem(*this, "dirs");
        ImGui::SameLine();
        if (ImGui::Button(ICON_PLUS "  Action")) {
            doc.beginEdit(nes::EditSprite);
            gameobj::addAction(o);
            ++doc.revision;
        }
        logItem(*this, "addAction");
        if (ImGui::BeginTabBar("##objtabs")) {
            if (ImGui::BeginTabItem("Behavior")) {
                // This tab takes its own copy of the object for undo when it starts. The direction
                // and action edits above have opened their own step by then, so that copy already
                // includes them.
                drawObjectBehavior();
                ImGui::EndTabItem();
            }
            logItem(*this, "tabBehavior");
            if (ImGui::BeginTabItem("Animations")) {
                drawObjectAnimations();
                ImGui::EndTabItem();
            }
            logItem(*this, "tabAnimations");
            ImGui::EndTabBar();
        }
    }
    ImGui::EndChild();
    ImGui::End();
}

// =============================================================================================
// [Animations]

void Editor::drawObjectAnimations() {
    // The selected object is indexed without a check, so the caller must have tested validObject
    // first, as drawObjects does. The table is drawn first, then a requested deletion is carried
    // out, and the preview comes last, so it sees the actions as they are after both.
    GameObjState& g = gameObjWin;
    nes::GameObject& o = doc.state.gameObjects[(size_t)g.curGameObject];
    const std::vector<nes::Sprite>& sprites = doc.state.sprites;
    const float fs = ImGui::GetFontSize();
    const int dirs = std::max(1, o.dirCount);
    int removeAction = -1;
    // As high as its rows (plus the scroll bar eight directions may need), so the preview follows it.
    const ImGuiStyle& style = ImGui::GetStyle();
    // One row more than there are actions, for the header. With a frame height of 20, cell padding
    // of 2 and three actions, that is 25 * 4 = 100, plus a scroll bar of 14 and 4 spare pixels:
    // 118.
    const float rowsHeight = (ImGui::GetFrameHeight() + 2 * style.CellPadding.y + 1) * ((float)o.actions.size() + 1) +
                             style.ScrollbarSize + 4;
    // Two columns beyond the directions, for the name and the trash button. The height is capped
    // at 60% of the space left, so that a long list of actions leaves room for the preview, but
    // the cap doesn't go below four frame heights.
    if (ImGui::BeginTable("##cells", dirs + 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollX,
                          ImVec2(0, std::min(rowsHeight, std::max(ImGui::GetContentRegionAvail().y * 0.6f, 4 * ImGui::GetFrameHeight()))))) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, 8 * fs);
        for (int d = 0; d < dirs; ++d) ImGui::TableSetupColumn(nes::objectDirName(o.dirCount, d), ImGuiTableColumnFlags_WidthFixed, 9 * fs);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, ImGui::GetFrameHeight());
        ImGui::TableHeadersRow();
        for (int a = 0; a < (int)o.actions.size(); ++a) {
            nes::ObjectAction& act = o.actions[(size_t)a];
            // Brings an action whose number of cells doesn't match the direction count into line
            // before its cells are indexed below. It happens while drawing, without an undo step
            // or a new revision.
            act.dirs.resize((size_t)dirs);
            ImGui::PushID(a);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // The buffer is filled from the document again on every frame, and ImGui keeps the
            // text being typed. Just Enter with a non-empty text stores the name; leaving the
            // field any other way shows the old one again.
            char name[64];
            std::snprintf(name, sizeof name, "%s", act.name.c_str());
            ImGui::SetNextItemWidth(-1);
            if (ImGui::InputText("##name", name, sizeof name, ImGuiInputTextFlags_EnterReturnsTrue) && name[0]) {
                doc.beginEdit(nes::EditSprite);
                act.name = name;
                ++doc.revision;
            }
            for (int d = 0; d < dirs; ++d) {
                ImGui::TableNextColumn();
                ImGui::PushID(d);
                nes::ObjectDir& cell = act.dirs[(size_t)d];
                // The action and direction chosen here decide what the preview below plays.
                // Position and time restart at 0, so the new animation begins with its first
                // frame. The action is also the state that the Behavior tab shows.
                if (ImGui::RadioButton("##pv", g.curObjAction == a && g.curObjDir == d)) {
                    g.curObjAction = a;
                    g.curObjDir = d;
                    g.objPreviewPos = 0;
                    g.objPreviewTime = 0;
                }
                ui::hoverTip("Preview this one");
                ImGui::SameLine();
                ImGui::SetNextItemWidth(5 * fs);
                // A cell holds its sprite by name and not by index, so it doesn't depend on the
                // order of the sprite list. An empty name means no sprite.
                if (ImGui::BeginCombo("##spr", cell.sprite.empty() ? "(none)" : cell.sprite.c_str())) {
                    if (ImGui::Selectable("(none)", cell.sprite.empty())) {
                        doc.beginEdit(nes::EditSprite);
                        cell.sprite.clear();
                        ++doc.revision;
                    }
                    for (int s = 0; s < (int)sprites.size(); ++s) {
                        ImGui::PushID(s);
                        if (ImGui::Selectable(sprites[(size_t)s].name.c_str(), cell.sprite == sprites[(size_t)s].name)) {
                            doc.beginEdit(nes::EditSprite);
                            cell.sprite = sprites[(size_t)s].name;
                            ++doc.revision;
                        }
                        ImGui::PopID();
                    }
                    ImGui::EndCombo();
                }
                logItem(*this, "cell" + std::to_string(a) + "_" + std::to_string(d));
                ImGui::SameLine();
                bool mirrored = cell.mirrored != 0;
                if (ImGui::Checkbox("##mir", &mirrored)) {
                    doc.beginEdit(nes::EditSprite);
                    cell.mirrored = mirrored ? 1 : 0;
                    ++doc.revision;
                }
                ui::hoverTip("Mirrored (the game sets the sprites' flip bit)");
                ImGui::PopID();
            }
            ImGui::TableNextColumn();
            // The row is just noted here. Erasing it at once would invalidate act and shift the
            // actions while the loop is still going through them, so it waits until the table has
            // ended.
            if (ImGui::SmallButton(ICON_TRASH)) removeAction = a;
            logItem(*this, "delAction" + std::to_string(a));
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (removeAction >= 0) {
        doc.beginEdit(nes::EditSprite);
        // Transitions name their target state by index into the actions, so the helper gets the
        // whole object and not the actions alone.
        nes::eraseObjectAction(o, removeAction);
        ++doc.revision;
    }

    // Preview.
    if (g.curObjAction >= 0 && g.curObjAction < (int)o.actions.size()) {
        const nes::ObjectAction& act = o.actions[(size_t)g.curObjAction];
        // The chosen direction may be beyond the cells after the direction count was lowered. An
        // empty cell stands in for it then, and the preview asks for a sprite.
        const nes::ObjectDir cell = g.curObjDir >= 0 && g.curObjDir < (int)act.dirs.size() ? act.dirs[(size_t)g.curObjDir] : nes::ObjectDir();
        const nes::Sprite* sprite = nullptr;
        for (const nes::Sprite& s : sprites)
            if (!cell.sprite.empty() && s.name == cell.sprite) sprite = &s;  // the last of that name
        ImGui::SeparatorText("Preview");
        if (!sprite) {
            ui::textDisabledWrapped("Pick a sprite for %s / %s.", act.name.c_str(), nes::objectDirName(o.dirCount, g.curObjDir));
        } else {
            // The play order lists frame indices and can differ from the frames in length and
            // sequence, so objPreviewPos counts positions in the order and is turned into a frame
            // through it.
            const std::vector<int> order = sprite->playOrder();
            if (!order.empty()) {
                // The position is kept between frames while the sprite may be edited or exchanged,
                // so it's brought into the current order before it's used as an index.
                g.objPreviewPos = std::clamp(g.objPreviewPos, 0, (int)order.size() - 1);
                const int frame = std::clamp(order[(size_t)g.objPreviewPos], 0, (int)sprite->frames.size() - 1);
                // How long to wait depends on the duration of the frame on show now. The call may
                // move the position on, so the frame to draw is looked up again after it.
                gameobj::previewStep(ImGui::GetIO().DeltaTime, sprite->frames[(size_t)frame].duration, (int)order.size(),
                                     g.objPreviewPos, g.objPreviewTime);
                const int shown = std::clamp(order[(size_t)g.objPreviewPos], 0, (int)sprite->frames.size() - 1);
                const float limit = std::min(ImGui::GetContentRegionAvail().y - 8, 160.0f);
                // A whole number, so that every sprite pixel gets the same size on screen. With a
                // limit of 160 a sprite 16 wide and 24 high gets min(6.67, 10), cut to 6. It is at
                // least 1, even when the sprite is larger than the space.
                const int scale = std::max(1, (int)std::min(limit / std::max(sprite->height, 1), limit / std::max(sprite->width, 1)));
                const ImVec2 p = ImGui::GetCursorScreenPos();
                ImDrawList* dl = ImGui::GetWindowDrawList();
                dl->AddRectFilled(p, ImVec2(p.x + scale * sprite->width, p.y + scale * sprite->height), 0xFF302A28);
                const nes::SpriteFrame& f = sprite->frames[(size_t)shown];
                for (int y = 0; y < sprite->height; ++y)
                    for (int x = 0; x < sprite->width; ++x) {
                        const int layer = sprite->topLayerAt(shown, x, y);
                        // A negative layer means that no layer has a visible pixel here, so the
                        // backdrop drawn above shows through.
                        if (layer < 0 || layer >= (int)f.pixels.size()) continue;
                        const uint8_t v = f.pixels[(size_t)layer][(size_t)(y * sprite->width + x)];
                        // On the NES the four sprite palettes follow the four background ones, so
                        // a layer's palette 0 to 3 is looked up as 4 to 7. The mask keeps other
                        // stored values within that range.
                        const uint32_t c = nes::masterColorU32(doc.state.palettes.get(4 + (sprite->layers[(size_t)layer].palette & 3), v));
                        // Mirroring changes the column being drawn to, not the pixel being read:
                        // in a sprite 16 wide, column 0 lands at 15 and column 15 at 0.
                        const int sx = cell.mirrored ? sprite->width - 1 - x : x;
                        dl->AddRectFilled(ImVec2(p.x + sx * scale, p.y + y * scale), ImVec2(p.x + (sx + 1) * scale, p.y + (y + 1) * scale), c);
                    }
                // Drawing through the draw list doesn't move the layout cursor, so an empty item
                // of the same size reserves the space. Without it the caption would be drawn over
                // the sprite.
                ImGui::Dummy(ImVec2((float)scale * sprite->width, (float)scale * sprite->height));
                ImGui::SameLine();
                ImGui::TextDisabled("%s, frame %d / %d%s", sprite->name.c_str(), g.objPreviewPos + 1, (int)order.size(),
                                    cell.mirrored ? ", mirrored" : "");
            }
        }
    }
    ImGui::Dummy(ImVec2(0, 4));
    ui::textDisabledWrapped("Exported with the metasprites (Sprite Manager > Export): a table per object, action x direction.");
}

// =============================================================================================
// [Behavior]

void Editor::drawObjectBehavior() {
    // The controls follow one pattern: read the value from the document, let the widget work on a
    // copy, and on a change call beginObjEdit before writing it back. The edits of a frame collect
    // in changed, which raises the revision once at the end. The state graph can change the
    // selected state on the way, so the fields beside it are drawn after it.
    if (!validObject(*this)) return;
    GameObjState& g = gameObjWin;
    objEditFrameStart();
    const float fs = ImGui::GetFontSize();
    auto tip = [](const char* text) { ui::hoverTip(text); };
    // Each control's change is taken after the fact: the object is read again after every call.
    auto obj = [&]() -> nes::GameObject& { return doc.state.gameObjects[(size_t)g.curGameObject]; };
    bool changed = false;

    ImGui::SeparatorText("Object");
    // The rows of fields flow onto further lines in a narrow window rather than run off its edge.
    const float inner = ImGui::GetStyle().ItemInnerSpacing.x;
    // The width a field and its label take together, for the flow layout to decide whether they
    // still fit on the line. The last argument of CalcTextSize stops at "##", so "Gravity##g" is
    // measured as "Gravity".
    auto labelled = [&](float width, const char* label) { return width + inner + ImGui::CalcTextSize(label, nullptr, true).x; };
    FlowLayout objectRow;
    objectRow.next(labelled(9 * fs, "Type"));
    const std::string typeId = labelFirst("Type");
    ImGui::SetNextItemWidth(9 * fs);
    // The clamp keeps an out-of-range kind from reading past the names. It affects the display
    // alone: the stored value stays until another type is picked.
    const int kind = std::clamp(obj().kind, 0, 5);
    if (ImGui::BeginCombo(typeId.c_str(), nes::kObjKindNames[kind])) {
        for (int i = 0; i < 6; ++i)
            if (ImGui::Selectable(nes::kObjKindNames[i], i == kind)) {
                beginObjEdit("Object type");
                obj().kind = i;
                changed = true;
            }
        ImGui::EndCombo();
    }
    tip("What the game treats it as. The player is the one the controller moves.");
    // value is bound to a field of the live object while the widget edits the copy v, so the
    // document changes just where the clamped result is written back. The lower limit is 0 for
    // every field made here; hi is 255 for a value that fits a byte and 65535 for one that takes
    // two.
    auto intField = [&](const char* label, int& value, float width, int step, int stepFast, int hi, const char* tooltip) {
        objectRow.next(labelled(width * fs, label));
        const std::string id = labelFirst(label);
        ImGui::SetNextItemWidth(width * fs);
        int v = value;
        const bool edited = ImGui::InputInt(id.c_str(), &v, step, stepFast);
        // The undo step opens as soon as the field is entered, before there is a change. If the
        // value changes in that same frame, the second call below does nothing, because the step
        // has been taken.
        if (ImGui::IsItemActivated()) beginObjEdit("Game object");
        if (edited) {
            beginObjEdit("Game object");
            value = std::clamp(v, 0, hi);
            changed = true;
        }
        logItem(*this, label);
        if (tooltip) tip(tooltip);
    };
    intField("Health", obj().health, 5, 1, 4, 255, nullptr);
    intField("Damage", obj().damage, 5, 1, 4, 255, "Health taken from what it hurts");
    intField("Points", obj().points, 6, 10, 100, 65535, "Score for defeating or collecting it");

    FlowLayout flagRow;
    for (int b = 0; b < 4; ++b) {
        flagRow.next(labelled(ImGui::GetFrameHeight(), kFlagLabels[b]));
        bool on = (obj().flags >> b) & 1;
        if (ImGui::Checkbox(kFlagLabels[b], &on)) {
            beginObjEdit("Game object");
            // Sets or clears bit b and leaves the others. With flags 5 (bits 0 and 2), unticking
            // bit 0 gives 4 and ticking bit 1 gives 7.
            obj().flags = on ? obj().flags | (1 << b) : obj().flags & ~(1 << b);
            changed = true;
        }
        logItem(*this, std::string("flag") + std::to_string(b));
        tip(kFlagTips[b]);
    }

    // DragInt4 needs four ints in a row, so the fields are copied into an array and written back
    // together on a change.
    int body[4] = {obj().bodyX, obj().bodyY, obj().bodyW, obj().bodyH};
    FlowLayout bodyRow;
    bodyRow.next(labelled(14 * fs, "Body (x, y, w, h)"));
    const std::string bodyId = labelFirst("Body (x, y, w, h)");
    ImGui::SetNextItemWidth(14 * fs);
    const bool bodyEdited = ImGui::DragInt4(bodyId.c_str(), body, 0.25f, -64, 64, "%d");
    if (ImGui::IsItemActivated()) beginObjEdit("Game object");
    if (bodyEdited) {
        beginObjEdit("Game object");
        obj().bodyX = body[0];
        obj().bodyY = body[1];
        // The drag range of -64 to 64 is meant for the position and applies to all four numbers,
        // so width and height are raised to at least 1 here: a width dragged to -5 is stored as 1.
        obj().bodyW = std::max(1, body[2]);
        obj().bodyH = std::max(1, body[3]);
        changed = true;
    }
    tip("The collision box, from the sprite's origin (usually its feet, bottom middle). Hit and hurt boxes per\nframe come from "
        "the sprite's markers.");
    bodyRow.next(labelled(8 * fs, "Drops"));
    const std::string dropsId = labelFirst("Drops");
    ImGui::SetNextItemWidth(8 * fs);
    const std::vector<nes::GameObject>& objects = doc.state.gameObjects;
    const int drop = obj().drop;
    // Drops holds an index into the object list. -1, or an index beyond the list, counts as no
    // drop and is shown as "(nothing)".
    const bool dropValid = drop >= 0 && drop < (int)objects.size();
    if (ImGui::BeginCombo(dropsId.c_str(), dropValid ? objects[(size_t)drop].name.c_str() : "(nothing)")) {
        if (ImGui::Selectable("(nothing)", !dropValid)) {
            beginObjEdit("Object drop");
            obj().drop = -1;
            changed = true;
        }
        for (int i = 0; i < (int)objects.size(); ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(objects[(size_t)i].name.c_str(), i == drop)) {
                beginObjEdit("Object drop");
                obj().drop = i;
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    tip("An object it leaves behind when it dies (a coin, a heart)");

    ImGui::SeparatorText("States");
    const int n = (int)obj().actions.size();
    if (n == 0) {
        ui::textDisabledWrapped("No states yet: add actions in the Animations tab (each action is a state).");
    } else {
        // The selection is shared with the Animations tab and may come from an object with more
        // states or from before a deletion. It must be valid before the graph and the fields below
        // index with it.
        g.curObjAction = std::clamp(g.curObjAction, 0, n - 1);
        // The graph takes 42% of the width, up to 22 font sizes, and the state's fields get the
        // rest. With a 16 pixel font and 700 pixels available, w is 294 and h is the larger of
        // 235.2 and 224.
        const float w = std::min(22 * fs, 0.42f * ImGui::GetContentRegionAvail().x);
        const float h = std::max(0.8f * w, 14 * fs);
        ImGui::BeginChild("##graph", ImVec2(w, h), ImGuiChildFlags_Border);
        drawObjectGraph();
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::BeginChild("##state", ImVec2(0, h), ImGuiChildFlags_None);
        // Read after the graph has been drawn, because a click on a node there changes the
        // selection; the fields then show the new state in the same frame. From here on st stays
        // fixed, so an edit goes to the state on show.
        const int st = g.curObjAction;
        auto act = [&]() -> nes::ObjectAction& { return obj().actions[(size_t)st]; };
        ImGui::Text("%s%s", act().name.c_str(), st == 0 ? "  (the state it starts in)" : "");
        const int move = std::clamp(act().move, 0, 7);
        if (ImGui::BeginCombo(labelFirst("Moves", 13 * fs).c_str(), nes::kObjMoveNames[move])) {
            for (int i = 0; i < 8; ++i)
                if (ImGui::Selectable(nes::kObjMoveNames[i], i == move)) {
                    beginObjEdit("State movement");
                    act().move = i;
                    changed = true;
                }
            ImGui::EndCombo();
        }
        tip("How the object moves while in this state. 'Player' moves follow the controller.");
        FlowLayout stateRow;
        for (int b = 0; b < 5; ++b) {
            if (b == 3) stateRow = FlowLayout();  // two rows: how it moves, then how it ends
            stateRow.next(labelled(ImGui::GetFrameHeight(), kStateFlagLabels[b]));
            bool on = (act().stateFlags >> b) & 1;
            if (ImGui::Checkbox(kStateFlagLabels[b], &on)) {
                beginObjEdit("Game object");
                act().stateFlags = on ? act().stateFlags | (1 << b) : act().stateFlags & ~(1 << b);
                changed = true;
            }
            tip(kStateFlagTips[b]);
        }
        struct Speed {
            const char* label;
            float nes::ObjectAction::*member;
            float hi;
            const char* tooltip;
        };
        // Each entry ties a label to a field of the action through a member pointer and gives its
        // upper limit, so one loop serves six fields. The "##g" gives the gravity field an id of
        // its own, since the Gravity checkbox is in the same child window. The order matters, as
        // the row breaks before entry 3.
        static const Speed kSpeeds[6] = {
            {"Speed", &nes::ObjectAction::speed, 8, "Top speed, pixels per frame"},
            {"Accel", &nes::ObjectAction::accel, 8, "Speed gained each frame when moving"},
            {"Friction", &nes::ObjectAction::friction, 8, "Speed lost each frame when not pushing"},
            {"Gravity##g", &nes::ObjectAction::gravity, 2, "Added to the fall speed each frame (needs Gravity on)"},
            {"Jump", &nes::ObjectAction::jump, 10, "Upward speed when this state starts (0 = none). Jump states use it."},
            {"Max fall", &nes::ObjectAction::maxFall, 8, "Fastest fall, pixels per frame"}};
        FlowLayout speedRow;
        for (int i = 0; i < 6; ++i) {
            if (i == 3) speedRow = FlowLayout();  // speeds on the ground, then in the air
            speedRow.next(labelled(5 * fs, kSpeeds[i].label));
            const std::string id = labelFirst(kSpeeds[i].label);
            ImGui::SetNextItemWidth(5 * fs);
            float v = act().*kSpeeds[i].member;
            const bool edited = ImGui::DragFloat(id.c_str(), &v, 0.01f, 0, kSpeeds[i].hi, "%.2f");
            if (ImGui::IsItemActivated()) beginObjEdit("Game object");
            if (edited) {
                beginObjEdit("Game object");
                // ImGui lets a value typed into a drag field go past the field's limits, so the
                // range is enforced again here: 12 typed for Jump is stored as 10.
                act().*kSpeeds[i].member = std::clamp(v, 0.0f, kSpeeds[i].hi);
                changed = true;
            }
            tip(kSpeeds[i].tooltip);
        }

        ImGui::SeparatorText("Goes to another state when...");
        // As with the actions, the rule to delete is noted and erased after the loop, so that the
        // rows and the r they use stay valid while they are being drawn.
        int removeRule = -1;
        for (int r = 0; r < (int)act().transitions.size(); ++r) {
            ImGui::PushID(r);
            // Looks the rule up on each use, through the state and the object, so no reference is
            // held across beginObjEdit, which moves the whole object.
            auto rule = [&]() -> nes::ObjTransition& { return act().transitions[(size_t)r]; };
            const int trig = std::clamp(rule().trigger, 0, 15);
            ImGui::SetNextItemWidth(9 * fs);
            if (ImGui::BeginCombo("##trig", nes::kObjTriggerNames[trig])) {
                for (int i = 0; i < 16; ++i)
                    if (ImGui::Selectable(nes::kObjTriggerNames[i], i == trig)) {
                        beginObjEdit("Transition");
                        gameobj::setTrigger(rule(), i);
                        changed = true;
                    }
                ImGui::EndCombo();
            }
            logItem(*this, "trigger" + std::to_string(r));
            // Read again after the combo, so when the trigger has just changed, the parameter
            // field below already fits the new one in the same frame.
            const int t = std::clamp(rule().trigger, 0, 15);
            // Param has three uses: for triggers 0 to 2 it is a button index from 0 to 7, for 4,
            // 14 and 15 a number from 1 to 255, and for the others no field is shown and the
            // stored number is left alone.
            if (t <= 2) {
                ImGui::SameLine();
                ImGui::SetNextItemWidth(5 * fs);
                const int btn = std::clamp(rule().param, 0, 7);
                if (ImGui::BeginCombo("##btn", nes::kObjButtonNames[btn])) {
                    for (int i = 0; i < 8; ++i)
                        if (ImGui::Selectable(nes::kObjButtonNames[i], i == btn)) {
                            beginObjEdit("Transition");
                            rule().param = i;
                            changed = true;
                        }
                    ImGui::EndCombo();
                }
            } else if (t == 4 || t == 14 || t == 15) {
                ImGui::SameLine();
                ImGui::SetNextItemWidth(5 * fs);
                int v = rule().param;
                const bool edited = ImGui::DragInt(t == 4 ? "frames" : t == 14 ? "in 256" : "px", &v, 0.25f, 1, 255, "%d");
                if (ImGui::IsItemActivated()) beginObjEdit("Game object");
                if (edited) {
                    beginObjEdit("Game object");
                    rule().param = std::clamp(v, 1, 255);
                    changed = true;
                }
                if (t == 14) tip("Chance each frame, out of 256 (8 = about once every 32 frames)");
            }
            ImGui::SameLine();
            ImGui::TextUnformatted("->");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(7 * fs);
            const int target = std::clamp(rule().target, 0, n - 1);
            if (ImGui::BeginCombo("##target", obj().actions[(size_t)target].name.c_str())) {
                for (int i = 0; i < n; ++i) {
                    ImGui::PushID(i);
                    if (ImGui::Selectable(obj().actions[(size_t)i].name.c_str(), i == target)) {
                        beginObjEdit("Transition");
                        rule().target = i;
                        changed = true;
                    }
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            ImGui::SameLine();
            if (ImGui::SmallButton(ICON_TRASH)) removeRule = r;
            ImGui::PopID();
        }
        if (removeRule >= 0) {
            beginObjEdit("Delete transition");
            // Rules are tried from the top and the first that fits wins, so the erase keeps the
            // order of those that remain.
            act().transitions.erase(act().transitions.begin() + removeRule);
            changed = true;
        }
        if (ImGui::Button(ICON_PLUS "  When...")) {
            beginObjEdit("Add transition");
            // The rule goes to the end, so it has the lowest priority of this state's rules. It
            // starts out leading to the state after st, or to the first one if st is the last.
            act().transitions.push_back(gameobj::newRule(st, n));
            changed = true;
        }
        logItem(*this, "addRule");
        tip("Add a rule: when it happens, the object switches to the chosen state. The first rule that fits wins.");
        if (act().transitions.empty()) {
            ImGui::SameLine();
            ImGui::TextDisabled("(stays in this state)");
        }
        ImGui::EndChild();
    }
    ui::textDisabledWrapped("Exported with the metasprites (Sprite Manager > Export .s): object types, states and rules for your game "
                            "code or the Pixaroon game template.");
    if (changed) ++doc.revision;
}

// Draws the states of the selected object as numbered circles on a ring inside the current child
// window, with an arrow for each rule between two of them, and lets a click choose the state.
// Positions come first, then the node under the mouse, then arrows and nodes in that order, so the
// circles and names cover the lines. It assumes a valid selected object, which drawObjectBehavior
// has checked.
void Editor::drawObjectGraph() {
    GameObjState& g = gameObjWin;
    const nes::GameObject& o = doc.state.gameObjects[(size_t)g.curGameObject];
    const int n = (int)o.actions.size();
    const float fs = ImGui::GetFontSize();
    const ImVec2 p0 = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const ImVec2 c(p0.x + size.x / 2, p0.y + size.y / 2);
    // The ring stays 1.6 font sizes inside the shorter side, which leaves room for the circles and
    // for the names written below them.
    const float radius = std::min(size.x / 2, size.y / 2) - 1.6f * fs;
    const float r = std::max(14.0f, 1.1f * fs);
    std::vector<ImVec2> pos((size_t)n);
    // Rebuilt on every draw as pairs of screen coordinates: node i has its x at 2 * i and its y at
    // 2 * i + 1.
    g.graphNodes.clear();
    for (int i = 0; i < n; ++i) {
        // A single state sits in the centre, as a ring of one would put it alone at the top.
        if (n == 1) {
            pos[0] = c;
            break;
        }
        // State 0 is at the top, and since y grows downwards the rest follow clockwise: four
        // states stand at the top, right, bottom and left.
        const float a = 2 * 3.14159265f * i / n - 3.14159265f / 2;
        pos[(size_t)i] = ImVec2(c.x + radius * std::cos(a), c.y + radius * std::sin(a));
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 mouse = ImGui::GetMousePos();
    int hovered = -1;
    // Without this test a node would react to the mouse through a popup or another window lying
    // over the graph.
    if (ImGui::IsWindowHovered())
        for (int i = 0; i < n; ++i) {
            const float dx = mouse.x - pos[(size_t)i].x, dy = mouse.y - pos[(size_t)i].y;
            // Squares are compared, which saves the root. Where circles overlap, the later node
            // wins, and that is also the one drawn on top.
            if (dx * dx + dy * dy <= r * r) hovered = i;
        }

    // Arrows first.
    for (int i = 0; i < n; ++i)
        for (const nes::ObjTransition& t : o.actions[(size_t)i].transitions) {
            // A rule that leads back to its own state has no line to draw, and a target outside
            // the list has no position, so both are left out.
            if (t.target < 0 || t.target >= n || t.target == i) continue;
            const ImVec2 a = pos[(size_t)i], b = pos[(size_t)t.target];
            // Two nodes at the same spot would give a length of 0; the lower bound keeps the
            // divisions below finite.
            const float len = std::max(std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)), 0.001f);
            const float dx = (b.x - a.x) / len, dy = (b.y - a.y) / len;
            const ImVec2 side(-dy * 4, dx * 4);
            const ImVec2 from(a.x + dx * r + side.x, a.y + dy * r + side.y);
            // The tip ends 2 pixels short of the target's circle, since the circles are drawn
            // later and would cover anything inside them.
            const ImVec2 to(b.x - dx * (r + 2) + side.x, b.y - dy * (r + 2) + side.y);
            const bool current = i == g.curObjAction;
            const ImU32 col = current ? (ui::kAccent | IM_COL32_A_MASK) : 0x78BEAFAAu;
            dl->AddLine(from, to, col, current ? 2.0f : 1.2f);
            // The arrowhead is a triangle with its base 8 pixels behind the tip and 4 pixels to
            // either side of the line.
            const ImVec2 base(to.x - dx * 8, to.y - dy * 8);
            dl->AddTriangleFilled(to, ImVec2(base.x - dy * 4, base.y + dx * 4), ImVec2(base.x + dy * 4, base.y - dx * 4), col);
        }
    // Nodes.
    for (int i = 0; i < n; ++i) {
        const ImVec2 p = pos[(size_t)i];
        // The alpha is the top byte of the packed colour, so the mask removes the accent's own and
        // the selected node gets 0xC8 in its place. Being selected takes precedence over being
        // hovered.
        const ImU32 fill = i == g.curObjAction ? ((ui::kAccent & 0x00FFFFFFu) | 0xC8000000u) : i == hovered ? 0xFF605450u : 0xFF463D3Au;
        dl->AddCircleFilled(p, r, fill);
        // The green ring marks state 0, the one the object starts in, whichever state is selected.
        if (i == 0) dl->AddCircle(p, r, 0xFF78DC78u, 0, 2.0f);
        else dl->AddCircle(p, r, 0xA0000000u, 0, 1.0f);
        char index[12];
        std::snprintf(index, sizeof index, "%d", i);
        const ImVec2 is = ImGui::CalcTextSize(index);
        dl->AddText(ImVec2(p.x - is.x / 2, p.y - is.y / 2), 0xE6FFFFFFu, index);
        const char* name = o.actions[(size_t)i].name.c_str();
        const ImVec2 ns = ImGui::CalcTextSize(name);
        const ImVec2 tl(p.x - ns.x / 2, p.y + r + 2);
        // A dark plate behind the name keeps it readable where an arrow passes under it.
        dl->AddRectFilled(ImVec2(tl.x - 3, tl.y), ImVec2(tl.x + ns.x + 3, tl.y + ns.y + 2), 0xDC26201Eu, 3);
        dl->AddText(tl, i == g.curObjAction ? (ui::kAccent | IM_COL32_A_MASK) : ImGui::GetColorU32(ImGuiCol_Text), name);
        g.graphNodes.push_back(p.x);
        g.graphNodes.push_back(p.y);
    }
    if (hovered >= 0) {
        std::string text = o.actions[(size_t)hovered].name;
        if (hovered == 0) text += " (starts here)";
        // The tooltip names every rule with a valid target, including those that lead back to the
        // same state, which have no arrow in the graph.
        for (const nes::ObjTransition& t : o.actions[(size_t)hovered].transitions)
            if (t.target >= 0 && t.target < n)
                text += std::string("\n  ") + nes::kObjTriggerNames[std::clamp(t.trigger, 0, 15)] + " -> " + o.actions[(size_t)t.target].name;
        ImGui::SetTooltip("%s", text.c_str());
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            // The click changes the selection that the Animations tab uses too, so direction and
            // preview position go back to the start along with it.
            g.curObjAction = hovered;
            g.curObjDir = 0;
            g.objPreviewPos = 0;
        }
    }
}
