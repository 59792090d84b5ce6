// Particles window: the Emitters, Forces and Shapes tabs. Continuous controls record their undo
// step through pfxTrackEdit, discrete choices through pfxCommitEdit; buttons that add or remove
// whole records record theirs before they change anything.
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/editor.h"
#include "editor/particles_ui.h"
#include "nes/palette.h"
#include "nes/particle_fx.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

// Indexed by a force's kind, 0 to 3. The add menu in the Forces tab has its own order, so its
// positions are not kinds.
const char* const kKind[] = {"Gravity", "Well", "Swirl", "Wind"};
// Entry k stands for a look of size k + 1; the look popup relies on that offset both for the tick
// mark and for the value it stores.
const char* const kSizes[] = {"1 px", "2x2", "Round 3"};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Emitters
// ---------------------------------------------------------------------------------------------

void Editor::pfxEmittersTab(nes::ParticleEffect& fx) {
    const float fs = ImGui::GetFontSize();
    std::vector<nes::ParticleEmitter>& ems = fx.emitters;
    ImGui::BeginChild("##emlist", ImVec2(9 * fs, 0), ImGuiChildFlags_Border);
    // In this pane, pfxRecord runs while the effect is still unchanged, and doc.revision goes up
    // once the change is made. A click that changes nothing does neither.
    if (ImGui::SmallButton(ICON_PLUS)) {
        pfxRecord("Add emitter");
        nes::ParticleEmitter em;
        em.name = "Emitter " + std::to_string(ems.size() + 1);
        ems.push_back(em);
        ++doc.revision;
        pfx.emitter = int(ems.size()) - 1;
    }
    logItem(*this, "em/add");
    ImGui::SameLine();
    // The button sits left of the && so it is drawn even with no emitters. The empty test also
    // guards the clamp below, whose upper bound would be -1, under its lower bound of 0.
    if (ImGui::SmallButton(ICON_TRASH) && !ems.empty()) {
        pfxRecord("Delete emitter");
        // The helper gets the whole effect, because an emitter's index matters outside this list
        // too: bit i of a force's affects mask stands for emitter i. The selection is clamped here
        // because the clamp for the edit pane comes later in the frame.
        nes::deleteParticleEmitter(fx, std::clamp(pfx.emitter, 0, int(ems.size()) - 1));
        // Selects the row above the deleted one: deleting row 2 selects row 1. Deleting row 0
        // keeps 0, which is then the emitter that moved up, or nothing if the list is now empty.
        pfx.emitter = std::max(pfx.emitter - 1, 0);
        ++doc.revision;
    }
    logItem(*this, "em/delete");
    for (int d : {-1, +1}) {
        ImGui::SameLine();
        if (ImGui::SmallButton(d < 0 ? ICON_ARROW_UP : ICON_ARROW_DOWN) && !ems.empty()) {
            const int b = std::clamp(pfx.emitter, 0, int(ems.size()) - 1);
            const int c = b + d;
            // The first row can't go up (c = -1) and the last can't go down (c = size). Testing
            // this before pfxRecord keeps such clicks from leaving an undo step that undoes
            // nothing.
            if (c >= 0 && c < int(ems.size())) {
                pfxRecord(d > 0 ? "Emitter to the front" : "Emitter to the back");
                nes::moveParticleEmitter(fx, b, d);
                ++doc.revision;
                // The selection follows the moved emitter, so repeated clicks keep moving the same
                // one.
                pfx.emitter = c;
            }
        }
        pfxTip(d < 0 ? "Up the list = drawn further back" : "Down the list = drawn in front");
        logItem(*this, d < 0 ? "em/up" : "em/down");
    }
    for (int i = 0; i < int(ems.size()); ++i) {
        // ImGui builds ids from labels, and names can repeat: with "Emitter 1" and "Emitter 2",
        // deleting the first and adding another gives a second "Emitter 2". The row index keeps
        // the ids apart, and also steady when " (off)" comes or goes.
        ImGui::PushID(i);
        const std::string label = ems[size_t(i)].name + (ems[size_t(i)].enabled ? "" : " (off)");
        if (ImGui::Selectable(label.c_str(), pfx.emitter == i)) pfx.emitter = i;
        logItem(*this, "em/row" + std::to_string(i));
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##emedit", ImVec2(0, 0));
    // With nothing to edit the pane stays blank, but EndChild must still run, as ImGui wants one
    // for each BeginChild whatever that returned.
    if (ems.empty()) {
        ImGui::EndChild();
        return;
    }
    pfx.emitter = std::clamp(pfx.emitter, 0, int(ems.size()) - 1);
    // Taken only after the list pane has done its adding, deleting and moving. A reference held
    // across those could point at a relocated element or at a different emitter.
    nes::ParticleEmitter& em = ems[size_t(pfx.emitter)];
    const nes::Palettes& pals = doc.state.palettes;
    // The mask keeps this in 0 to 3, and the lookups add 4 because the sprite palettes follow the
    // four background ones: sprite palette 2 is entry 6. It is read once, so a new choice in the
    // Palette combo below recolors the swatches from the next frame.
    const int palette = em.palette & 3;

    // InputText edits this buffer, not the string. A name over 47 bytes is shown cut short, but
    // em.name itself changes only once the user edits the field.
    char name[48];
    std::snprintf(name, sizeof name, "%s", em.name.c_str());
    if (ImGui::InputText(ui::labelFirst("Name", 9 * fs).c_str(), name, sizeof name)) em.name = name;
    // pfxTrackEdit gets no argument that names a control. In both tabs that use it, it directly
    // follows its widget, before any SameLine, tooltip or further item; keep that pairing when
    // moving controls around.
    pfxTrackEdit();
    logItem(*this, "em/name");
    ImGui::SameLine();
    // The flag is stored as a number while Checkbox needs a bool to point at, hence the copy and
    // the write back as 1 or 0.
    bool on = em.enabled != 0;
    if (ImGui::Checkbox("On", &on)) em.enabled = on ? 1 : 0;
    pfxTrackEdit();
    logItem(*this, "em/on");

    static const char* const kShapes[] = {"Point", "Line", "Circle", "Box"};
    // The combo works on a clamped copy, so an out-of-range stored shape shows as the nearest
    // entry and is not rewritten until the user picks something.
    int shape = std::clamp(em.shape, 0, 3);
    if (ImGui::Combo(ui::labelFirst("Shape", 9 * fs).c_str(), &shape, kShapes, 4)) em.shape = shape;
    pfxTrackEdit();
    logItem(*this, "em/shape");
    // The three sized shapes share size1: it is the line's length, the circle's radius and the
    // box's first side. Switching shape therefore carries the number over. Point shows no size
    // field at all.
    if (em.shape == 1) {
        ImGui::SameLine();
        ImGui::DragFloat(ui::labelFirst("Length", 5 * fs).c_str(), &em.size1, 0.25f, 1, 128, "%.0f");
        pfxTrackEdit();
        ImGui::SameLine();
        ImGui::DragFloat(ui::labelFirst("Angle", 5 * fs).c_str(), &em.angle, 1, -360, 360, "%.0f");
        pfxTrackEdit();
    } else if (em.shape == 2) {
        ImGui::SameLine();
        ImGui::DragFloat(ui::labelFirst("Radius", 5 * fs).c_str(), &em.size1, 0.25f, 0, 64, "%.0f");
        pfxTrackEdit();
    } else if (em.shape == 3) {
        ImGui::SameLine();
        float box[2] = {em.size1, em.size2};
        if (ImGui::DragFloat2(ui::labelFirst("Box", 8 * fs).c_str(), box, 0.25f, 1, 128, "%.0f"))
            em.size1 = box[0], em.size2 = box[1];
        pfxTrackEdit();
    }

    float pos[2] = {em.x, em.y};
    if (ImGui::DragFloat2(ui::labelFirst("Position", 9 * fs).c_str(), pos, 0.25f, -64, 64, "%.0f"))
        em.x = pos[0], em.y = pos[1];
    pfxTrackEdit();
    logItem(*this, "em/position");
    ImGui::SameLine();
    ImGui::DragFloat(ui::labelFirst("Rotation", 5 * fs).c_str(), &em.rotation, 1, -360, 360, "%.0f");
    pfxTrackEdit();
    pfxTip("Turns this emitter's shape and direction together (90 = a quarter turn counterclockwise).\n"
        "Or drag the knob on its aim line in the preview.");

    static const char* const kEmits[] = {"Continuously", "One burst"};
    int emission = std::clamp(em.emission, 0, 1);
    if (ImGui::Combo(ui::labelFirst("Emits", 9 * fs).c_str(), &emission, kEmits, 2)) em.emission = emission;
    pfxTrackEdit();
    logItem(*this, "em/emits");
    ImGui::SameLine();
    // Tests the stored value, which the combo has just updated, so the matching fields appear in
    // the same frame. The other mode's numbers stay in the emitter and return when it is switched
    // back.
    if (em.emission == 0) {
        ImGui::SetNextItemWidth(6 * fs);
        ImGui::DragFloat("per tick", &em.rate, 0.01f, 0, 8, "%.2f");
        pfxTrackEdit();
        pfxTip("Particles per 60 Hz tick (0.25 = one every 4 ticks)");
    } else {
        ImGui::DragInt(ui::labelFirst("count", 5 * fs).c_str(), &em.burstCount, 0.25f, 1, 256, "%d");
        pfxTrackEdit();
        ImGui::SameLine();
        ImGui::DragInt(ui::labelFirst("at tick", 5 * fs).c_str(), &em.burstTick, 0.25f, 0, 1000, "%d");
        pfxTrackEdit();
    }

    // The widget edits copies, and the emitter changes only through setParticleLife, which gets
    // both ends even when just one was dragged. Speed works the same way.
    int life[2] = {em.lifeMin, em.lifeMax};
    if (ImGui::DragInt2(ui::labelFirst("Life (ticks)", 9 * fs).c_str(), life, 0.25f, 1, 600, "%d"))
        nes::setParticleLife(em, life[0], life[1]);
    pfxTrackEdit();
    logItem(*this, "em/life");
    float speed[2] = {em.speedMin, em.speedMax};
    if (ImGui::DragFloat2(ui::labelFirst("Speed", 9 * fs).c_str(), speed, 0.01f, 0, 8, "%.2f"))
        nes::setParticleSpeed(em, speed[0], speed[1]);
    pfxTrackEdit();
    pfxTip("Pixels per tick, smallest and largest");
    ImGui::DragFloat(ui::labelFirst("Direction", 5 * fs).c_str(), &em.direction, 1, -360, 360, "%.0f");
    pfxTrackEdit();
    pfxTip("Degrees: 0 right, 90 up, 180 left, 270 down");
    ImGui::SameLine();
    ImGui::DragFloat(ui::labelFirst("Spread", 5 * fs).c_str(), &em.spread, 1, 0, 360, "%.0f");
    pfxTrackEdit();
    ImGui::SameLine();
    ImGui::DragFloat(ui::labelFirst("Drag", 5 * fs).c_str(), &em.drag, 0.002f, 0, 0.5f, "%.3f");
    pfxTrackEdit();
    pfxTip("Speed lost each tick (air resistance)");

    // Looks over life.
    if (em.looks.empty()) {
        int sizes[2] = {em.sizeStart, em.sizeEnd};
        if (ImGui::SliderInt2(ui::labelFirst("Size start / end", 9 * fs).c_str(), sizes, 1, 3, "%d"))
            em.sizeStart = sizes[0], em.sizeEnd = sizes[1];
        pfxTrackEdit();
        pfxTip("1 = a pixel, 2 = 2x2, 3 = a round dot");
        ImGui::SameLine();
        if (ImGui::SmallButton("Shapes over life...")) {
            // The snapshot passed here is the state the undo step holds, so the commit comes first
            // and the change follows.
            pfxCommitEdit("Particle looks", pfx.snapshot);
            // Seeds the list from the current sizes, so the particles start out much as they were:
            // sizes 3 and 1 give two looks, 3 then 1, while 2 and 2 give a single look.
            em.looks.push_back({0, em.sizeStart, 0, 1});
            if (em.sizeEnd != em.sizeStart) em.looks.push_back({0, em.sizeEnd, 0, 1});
        }
        pfxTip("Give the particles a row of looks over their life: round sizes or shapes from the Shapes tab");
        logItem(*this, "em/looks");
    } else {
        ImGui::TextUnformatted("Look over life");
        pfxTip("Each particle goes through these looks, left to right, over its life. Click one to change it.");
        const float side = ImGui::GetFrameHeight();
        const int m = int(em.looks.size());
        const int g = int(em.colors.size());
        for (int j = 0; j < m; ++j) {
            ImGui::SameLine();
            // The id also scopes the popup: "##lookpop" is opened and begun under the same pushed
            // id, so each look has a popup of its own. Moving either call outside this scope would
            // stop it from appearing.
            ImGui::PushID(3000 + j);
            const ImVec2 a = ImGui::GetCursorScreenPos();
            // The button only reserves the square and takes the click; the picture is drawn over
            // it through the draw list. Hover is read at once because ImGui answers for the last
            // item submitted.
            const bool clicked = ImGui::InvisibleButton("##look", ImVec2(side, side));
            const bool hovered = ImGui::IsItemHovered();
            logItem(*this, "em/look" + std::to_string(j));
            ImDrawList* dl = ImGui::GetWindowDrawList();
            // Palette 0, color 0 is the NES backdrop, so each look is previewed on the color
            // behind the sprites.
            dl->AddRectFilled(a, ImVec2(a.x + side, a.y + side), nes::masterColorU32(pals.get(0, 0)));
            // The color a particle has reached when look j begins. With 4 looks and 2 colors,
            // looks 0 and 1 show color 0 of the list, and looks 2 and 3 show color 1 (2 * 2 / 4).
            // With no colors it falls back to 3.
            const int c = g == 0 ? 3 : em.colors[size_t(std::min(j * g / m, g - 1))] & 3;
            const float cell = side / 6;
            // Fills one cell of a 6 by 6 grid laid over the square. Color 0 counts as transparent
            // and leaves the backdrop visible, and cells outside the grid are dropped, so nothing
            // is drawn past the square.
            auto lit = [&](int cx, int cy, int colour) {
                if (colour == 0 || cx < 0 || cy < 0 || cx >= 6 || cy >= 6) return;
                const ImVec2 q(a.x + float(cx) * cell, a.y + float(cy) * cell);
                dl->AddRectFilled(q, ImVec2(q.x + cell, q.y + cell), nes::masterColorU32(pals.get(4 + palette, colour)));
            };
            const nes::ParticleLook& lk = em.looks[size_t(j)];
            // The look refers to its shape by index. An index that no longer fits the list is not
            // followed; the look is then drawn by its size, in the branches below.
            if (lk.kind == 1 && lk.shape >= 0 && lk.shape < int(fx.shapes.size())) {
                const nes::ParticleShape& sh = fx.shapes[size_t(lk.shape)];
                for (int y = 0; y < sh.h; ++y)
                    for (int x = 0; x < sh.w; ++x) {
                        // Pixels are stored row by row, w to a row. If the array is shorter than w
                        // * h, the missing ones read as 0, which is transparent.
                        const size_t idx = size_t(y) * size_t(std::max(sh.w, 0)) + size_t(x);
                        const int p = idx < sh.pixels.size() ? sh.pixels[idx] : 0;
                        // With takeColor set, every painted pixel shows the look's color c and
                        // only the outline of the shape matters; otherwise each pixel keeps its
                        // own number.
                        if (p) lit(x, y, lk.takeColor ? c : p);
                    }
            } else if (lk.size <= 1) {
                lit(2, 2, c);
            } else if (lk.size == 2) {
                lit(2, 2, c), lit(3, 2, c), lit(2, 3, c), lit(3, 3, c);
            } else {
                // The round dot is a plus of five cells centered on (2, 2), the cell that the 1 px
                // look also uses.
                lit(2, 1, c), lit(1, 2, c), lit(2, 2, c), lit(3, 2, c), lit(2, 3, c);
            }
            dl->AddRect(a, ImVec2(a.x + side, a.y + side), hovered ? ui::kAccent : IM_COL32(255, 255, 255, 60));
            if (clicked) ImGui::OpenPopup("##lookpop");
            if (ImGui::BeginPopup("##lookpop")) {
                nes::ParticleLook& look = em.looks[size_t(j)];
                for (int k = 0; k < 3; ++k)
                    if (ImGui::MenuItem(kSizes[k], nullptr, look.kind == 0 && look.size == k + 1)) {
                        pfxCommitEdit("Particle look", pfx.snapshot);
                        // Only kind and size change. The shape index and takeColor stay in the
                        // look, so a takeColor setting still applies if a shape is chosen again.
                        look.kind = 0;
                        look.size = k + 1;
                    }
                if (!fx.shapes.empty()) {
                    ImGui::Separator();
                    for (int k = 0; k < int(fx.shapes.size()); ++k) {
                        // Shape names can repeat as well, so the index tells the menu entries
                        // apart.
                        ImGui::PushID(k);
                        if (ImGui::MenuItem(fx.shapes[size_t(k)].name.c_str(), nullptr, look.kind == 1 && look.shape == k)) {
                            pfxCommitEdit("Particle look", pfx.snapshot);
                            look.kind = 1;
                            look.shape = k;
                        }
                        ImGui::PopID();
                    }
                } else {
                    ImGui::TextDisabled("(paint shapes in the Shapes tab)");
                }
                // Asks about the look as it is now, so the option shows only for shapes; the round
                // sizes have no painted colors to choose between.
                if (look.kind == 1) {
                    ImGui::Separator();
                    bool take = look.takeColor != 0;
                    if (ImGui::Checkbox("Take the color over life", &take)) {
                        pfxCommitEdit("Particle look", pfx.snapshot);
                        look.takeColor = take ? 1 : 0;
                    }
                    pfxTip("On: the shape's pixels take the particle's current color. Off: the colors you painted.");
                }
                ImGui::EndPopup();
            }
            ImGui::PopID();
        }
        ImGui::SameLine();
        // The "##look" suffix is not displayed but is part of the id. Without it, this button and
        // the plain "+" of the color row below would share one id in this pane. At 16 looks the
        // button stays visible and does nothing.
        if (ImGui::SmallButton("+##look") && m < 16) {
            pfxCommitEdit("Particle looks", pfx.snapshot);
            // The new look repeats the last one. back() is valid because this branch runs only
            // with at least one look, and the row above never removes any.
            em.looks.push_back(em.looks.back());
        }
        logItem(*this, "em/look+");
        ImGui::SameLine();
        if (ImGui::SmallButton("-##look")) {
            pfxCommitEdit("Particle looks", pfx.snapshot);
            // Removing the only look empties the list, so the next frame shows the size sliders
            // again. sizeStart and sizeEnd were left alone by the look controls and still hold
            // their earlier values.
            em.looks.pop_back();
        }
        pfxTip("Remove the last look (none left: back to sizes)");
        logItem(*this, "em/look-");
    }

    static const char* const kPalettes[] = {"Sprite palette 0", "Sprite palette 1", "Sprite palette 2", "Sprite palette 3"};
    int pal = palette;
    if (ImGui::Combo(ui::labelFirst("Palette", 9 * fs).c_str(), &pal, kPalettes, 4)) em.palette = pal;
    pfxTrackEdit();
    logItem(*this, "em/palette");

    ImGui::TextUnformatted("Colors over life");
    pfxTip("Each particle goes through these colors of its palette, left to right, then disappears.\n"
        "Click a swatch to change its color; 0 hides the particle for that part of its life.");
    for (int i = 0; i < int(em.colors.size()); ++i) {
        ImGui::SameLine();
        // The visible label is just the color number, so two swatches of the same color would
        // share an id, and a click would change the id along with the label. The index avoids
        // both.
        ImGui::PushID(1000 + i);
        const int c = em.colors[size_t(i)] & 3;
        char label[8];
        std::snprintf(label, sizeof label, "%d", c);
        if (pfxColourButton(label, nes::masterColorU32(pals.get(4 + palette, c)), ImGui::GetFrameHeight())) {
            pfxCommitEdit("Particles", pfx.snapshot);
            // Each click steps to the next color and wraps: 0, 1, 2, 3, then 0 again.
            em.colors[size_t(i)] = (c + 1) % 4;
        }
        logItem(*this, "em/color" + std::to_string(i));
        ImGui::PopID();
    }
    ImGui::SameLine();
    // These two buttons keep the row between 1 and 8 colors. A new swatch copies the last one, or
    // starts at 3 if the list came in empty.
    if (ImGui::SmallButton("+") && em.colors.size() < 8) {
        pfxRecord("Particles");
        em.colors.push_back(em.colors.empty() ? 3 : em.colors.back());
        ++doc.revision;
    }
    logItem(*this, "em/color+");
    ImGui::SameLine();
    if (ImGui::SmallButton("-") && em.colors.size() > 1) {
        pfxRecord("Particles");
        em.colors.pop_back();
        ++doc.revision;
    }
    logItem(*this, "em/color-");

    bool older = em.olderOnTop != 0;
    if (ImGui::Checkbox("Older particles on top", &older)) em.olderOnTop = older ? 1 : 0;
    pfxTrackEdit();
    pfxTip("Off: new particles cover older ones. On: older ones stay in front (e.g. smoke trailing behind).\n"
        "Between emitters, the lower one in the list draws in front.");
    ImGui::EndChild();
}

// ---------------------------------------------------------------------------------------------
// Forces
// ---------------------------------------------------------------------------------------------

void Editor::pfxForcesTab(nes::ParticleEffect& fx) {
    const float fs = ImGui::GetFontSize();
    std::vector<nes::ParticleForce>& forces = fx.forces;
    ImGui::BeginChild("##flist", ImVec2(9 * fs, 0), ImGuiChildFlags_Border);
    if (ImGui::SmallButton(ICON_PLUS)) ImGui::OpenPopup("##addforce");
    logItem(*this, "f/add");
    if (ImGui::BeginPopup("##addforce")) {
        // particleForceDefaults takes the position in this menu, not a force kind: Wind is item 1
        // here but kind 3, and the two Well items share kind 1. Reordering the entries means
        // changing that function to match.
        static const char* const kItems[] = {"Gravity", "Wind", "Well: pull", "Well: push", "Swirl"};
        for (int i = 0; i < 5; ++i) {
            if (ImGui::MenuItem(kItems[i])) {
                pfxRecord("Add force");
                forces.push_back(nes::particleForceDefaults(i));
                ++doc.revision;
                pfx.force = int(forces.size()) - 1;
            }
            logItem(*this, std::string("f/add/") + kItems[i]);
        }
        ImGui::EndPopup();
    }
    // The popup is a window of its own and doesn't move the cursor here, so the trash button still
    // lands beside the plus.
    ImGui::SameLine();
    if (ImGui::SmallButton(ICON_TRASH) && !forces.empty()) {
        pfxRecord("Delete force");
        // Forces are erased straight from the vector, while emitters and shapes go through helpers
        // that take the whole effect. The only index into this list kept here is pfx.force,
        // adjusted on the next line.
        forces.erase(forces.begin() + std::clamp(pfx.force, 0, int(forces.size()) - 1));
        pfx.force = std::max(pfx.force - 1, 0);
        ++doc.revision;
    }
    logItem(*this, "f/delete");
    for (int i = 0; i < int(forces.size()); ++i) {
        const nes::ParticleForce& f = forces[size_t(i)];
        // A well is named by its flags, and push wins: a pushing well with blackHole still set
        // reads "Well: push". The other kinds take their name from kKind, clamped so an unknown
        // kind can't index past the table.
        std::string label = f.kind == 1 ? (f.push ? "Well: push" : f.blackHole ? "Black hole" : "Well: pull")
                                        : kKind[std::clamp(f.kind, 0, 3)];
        if (!f.enabled) label += " (off)";
        ImGui::PushID(i);
        if (ImGui::Selectable(label.c_str(), pfx.force == i)) pfx.force = i;
        logItem(*this, "f/row" + std::to_string(i));
        ImGui::PopID();
    }
    if (forces.empty()) ImGui::TextDisabled("No forces:\nparticles fly\nstraight.");
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##fedit", ImVec2(0, 0));
    if (forces.empty()) {
        ImGui::EndChild();
        return;
    }
    pfx.force = std::clamp(pfx.force, 0, int(forces.size()) - 1);
    // As with emitters, taken after the list pane has finished adding and erasing, so it refers to
    // the row now selected.
    nes::ParticleForce& f = forces[size_t(pfx.force)];
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("On", &on)) f.enabled = on ? 1 : 0;
    pfxTrackEdit();
    logItem(*this, "f/on");
    // Wells and swirls act around a point, so they get a position, a radius and a falloff. Gravity
    // and wind have a direction instead, and any unknown kind ends up with them.
    if (f.kind == 1 || f.kind == 2) {
        float pos[2] = {f.x, f.y};
        if (ImGui::DragFloat2(ui::labelFirst("Position", 9 * fs).c_str(), pos, 0.25f, -64, 64, "%.0f"))
            f.x = pos[0], f.y = pos[1];
        pfxTrackEdit();
        pfxTip("From the origin (or drag its dot on the preview)");
        ImGui::DragFloat(ui::labelFirst("Strength", 9 * fs).c_str(), &f.strength, 0.002f, -2, 2, "%.3f");
        pfxTrackEdit();
        if (f.kind == 2) pfxTip("Negative spins the other way");
        logItem(*this, "f/strength");
        ImGui::DragFloat(ui::labelFirst("Radius", 9 * fs).c_str(), &f.radius, 0.25f, 1, 128, "%.0f");
        pfxTrackEdit();
        static const char* const kFalloff[] = {"Even", "Linear (weaker at the edge)", "Sharp (strong near the center)"};
        int falloff = std::clamp(f.falloff, 0, 2);
        if (ImGui::Combo(ui::labelFirst("Falloff", 9 * fs).c_str(), &falloff, kFalloff, 3)) f.falloff = falloff;
        pfxTrackEdit();
        if (f.kind == 1) {
            static const char* const kPull[] = {"Pull", "Push"};
            int push = f.push ? 1 : 0;
            if (ImGui::Combo(ui::labelFirst("Pulls or pushes", 9 * fs).c_str(), &push, kPull, 2)) f.push = push ? 1 : 0;
            pfxTrackEdit();
            logItem(*this, "f/push");
            // Offered only while the well pulls. Switching to push hides the checkbox without
            // clearing blackHole, so the setting returns with pull.
            if (!f.push) {
                bool hole = f.blackHole != 0;
                if (ImGui::Checkbox("Black hole (particles reaching the center vanish)", &hole)) f.blackHole = hole ? 1 : 0;
                pfxTrackEdit();
                logItem(*this, "f/blackHole");
            }
        }
    } else {
        ImGui::DragFloat(ui::labelFirst("Direction", 9 * fs).c_str(), &f.angle, 1, -360, 360, "%.0f");
        pfxTrackEdit();
        pfxTip("Degrees: 0 right, 90 up, 180 left, 270 down");
        ImGui::DragFloat(ui::labelFirst("Strength", 9 * fs).c_str(), &f.strength, 0.001f, -1, 1, "%.3f");
        pfxTrackEdit();
        pfxTip("Pixels per tick added to the speed each tick");
        logItem(*this, "f/strength");
        if (f.kind == 3) {
            ImGui::SliderFloat(ui::labelFirst("Gusts", 9 * fs).c_str(), &f.gusts, 0, 1, "%.2f");
            pfxTrackEdit();
            pfxTip("How much the wind's strength swings over time (with Loop on it swings once per loop)");
            ImGui::DragFloat(ui::labelFirst("Turbulence", 9 * fs).c_str(), &f.turbulence, 0.002f, 0, 1, "%.3f");
            pfxTrackEdit();
            pfxTip("Random jitter for each particle, every tick (follows the seed)");
        }
    }
    // With a single emitter there is nothing to choose between, so the boxes are hidden; the mask
    // keeps whatever value it has.
    if (fx.emitters.size() > 1) {
        ImGui::SeparatorText("Affects");
        // One bit per emitter in a 32-bit mask, so emitters from index 32 on get no box. Shifting
        // 1u by 32 or more would be undefined.
        const int shown = std::min(int(fx.emitters.size()), 32);
        for (int i = 0; i < shown; ++i) {
            // Three boxes to a row: indices 0, 3 and 6 start a new line, the others continue it.
            if (i % 3) ImGui::SameLine();
            ImGui::PushID(2000 + i);
            bool bit = (f.affects >> i) & 1u;
            if (ImGui::Checkbox(fx.emitters[size_t(i)].name.c_str(), &bit)) {
                // Sets or clears only this emitter's bit. Clearing emitter 1 in binary 111 leaves
                // 101, so the other emitters are unaffected.
                if (bit) f.affects |= 1u << i;
                else f.affects &= ~(1u << i);
            }
            pfxTrackEdit();
            logItem(*this, "f/affects" + std::to_string(i));
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
}

// ---------------------------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------------------------

void Editor::drawParticleShapes(nes::ParticleEffect& fx, const nes::ParticleEffect& before) {
    const float fs = ImGui::GetFontSize();
    std::vector<nes::ParticleShape>& shapes = fx.shapes;
    // The tab's commit step: the undo step holds `before`, then the change goes on.
    auto commit = [&](const char* label) { pfxCommitEdit(label, before); };
    ImGui::BeginChild("##shlist", ImVec2(9 * fs, 0), ImGuiChildFlags_Border);
    if (ImGui::SmallButton(ICON_PLUS)) ImGui::OpenPopup("##addshape");
    logItem(*this, "sh/add");
    if (ImGui::BeginPopup("##addshape")) {
        // -2 means nothing was picked this frame, -1 is a blank shape, and 0 to 7 is a preset
        // number. The list grows only after the whole menu has been submitted.
        int chosen = -2;
        if (ImGui::MenuItem("Blank")) chosen = -1;
        logItem(*this, "sh/add/Blank");
        ImGui::Separator();
        for (int i = 0; i < 8; ++i) {
            if (ImGui::MenuItem(nes::kParticleShapeNames[i])) chosen = i;
            logItem(*this, std::string("sh/add/") + nes::kParticleShapeNames[i]);
        }
        if (chosen > -2) {
            commit("Add particle shape");
            if (chosen == -1) {
                nes::ParticleShape sh;
                sh.name = "Shape " + std::to_string(shapes.size() + 1);
                shapes.push_back(std::move(sh));
            } else {
                shapes.push_back(nes::particleShapePreset(chosen));
            }
            pfx.shape = int(shapes.size()) - 1;
        }
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    if (ImGui::SmallButton(ICON_TRASH) && !shapes.empty()) {
        commit("Delete particle shape");
        const int j = std::clamp(pfx.shape, 0, int(shapes.size()) - 1);
        // Looks refer to shapes by index, and deleting one moves the later shapes down, so the
        // helper gets the whole effect and not just this list.
        nes::deleteParticleShape(fx, j);
        pfx.shape = std::max(0, j - 1);
    }
    logItem(*this, "sh/delete");
    for (int i = 0; i < int(shapes.size()); ++i) {
        ImGui::PushID(i);
        if (ImGui::Selectable(shapes[size_t(i)].name.c_str(), pfx.shape == i)) pfx.shape = i;
        ImGui::PopID();
    }
    if (shapes.empty()) ImGui::TextDisabled("No shapes yet.\nAdd one, then pick\nit in an emitter's\nLook over life.");
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##shedit", ImVec2(0, 0));
    if (shapes.empty()) {
        ImGui::EndChild();
        return;
    }
    pfx.shape = std::clamp(pfx.shape, 0, int(shapes.size()) - 1);
    nes::ParticleShape& sh = shapes[size_t(pfx.shape)];
    // Shapes have no palette of their own. They are shown in that of the emitter selected in the
    // Emitters tab, or palette 0 when there are none. The index is clamped because this tab may be
    // open without that one having run.
    const int palette = fx.emitters.empty() ? 0 : fx.emitters[size_t(std::clamp(pfx.emitter, 0, int(fx.emitters.size()) - 1))].palette & 3;
    const nes::Palettes& pals = doc.state.palettes;
    auto colour = [&](int k) { return nes::masterColorU32(pals.get(4 + palette, k)); };

    char name[48];
    std::snprintf(name, sizeof name, "%s", sh.name.c_str());
    const bool edited = ImGui::InputText(ui::labelFirst("Name", 9 * fs).c_str(), name, sizeof name);
    // Commits once, when the field gains focus, so a whole round of typing is one undo step. The
    // keystrokes that follow only change the name and raise the revision. Painting and resizing
    // use the same pattern.
    if (ImGui::IsItemActivated()) commit("Rename particle shape");
    if (edited) {
        sh.name = name;
        ++doc.revision;
    }
    logItem(*this, "sh/name");

    ImGui::TextUnformatted("Paint");
    // Only 1 to 3 can be picked as paint; 0 is the transparent value and is reached with the right
    // button.
    for (int k = 1; k <= 3; ++k) {
        ImGui::SameLine();
        ImGui::PushID(k);
        char label[4];
        std::snprintf(label, sizeof label, "%d", k);
        if (pfxColourButton(label, colour(k), 1.3f * ImGui::GetFrameHeight())) pfx.shapeColor = k;
        if (pfx.shapeColor == k) {
            // Reads the rectangle of the swatch just submitted, so it must come before any other
            // item. The frame is drawn 2 pixels outside it.
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), ui::kAccent, 2, 0, 2);
        }
        logItem(*this, "sh/paint" + std::to_string(k));
        ImGui::PopID();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("(palette %d; right-click erases)", palette);

    const float M = std::max(1.6f * fs, 18.0f);
    // Saved before the button moves the cursor; both the mouse position and the drawing are
    // measured from this corner.
    const ImVec2 g0 = ImGui::GetCursorScreenPos();
    // By default only the left button activates an InvisibleButton. Without the second flag, a
    // right press would never make the grid active and erasing would not work.
    ImGui::InvisibleButton("##shgrid", ImVec2(6 * M, 6 * M), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    logItem(*this, "sh/grid");
    if (ImGui::IsItemActivated()) commit("Paint particle shape");
    const bool gridHovered = ImGui::IsItemHovered();
    // The grid stays active while the button is held, even once the mouse leaves it, so a stroke
    // can go out and come back. That is why the cell needs the bounds test below.
    if (ImGui::IsItemActive()) {
        const ImVec2 mp = ImGui::GetIO().MousePos;
        // floor, not a plain cast, because a cast rounds toward zero. With 32-pixel cells, a mouse
        // 10 pixels left of the grid gives -0.31: the cast would paint column 0, while floor gives
        // -1, which is rejected.
        const int cx = int(std::floor((mp.x - g0.x) / M)), cy = int(std::floor((mp.y - g0.y) / M));
        if (cx >= 0 && cy >= 0 && cx < sh.w && cy < sh.h) {
            const size_t at = size_t(cy) * size_t(sh.w) + size_t(cx);
            // Grows an array shorter than the shape before writing into it; the added pixels are
            // 0, so they stay transparent.
            if (sh.pixels.size() < size_t(sh.w) * size_t(sh.h)) sh.pixels.resize(size_t(sh.w) * size_t(sh.h), 0);
            // The right button wins when both are held.
            sh.pixels[at] = uint8_t(ImGui::IsMouseDown(ImGuiMouseButton_Right) ? 0 : pfx.shapeColor);
            ++doc.revision;
        }
    }
    if (gridHovered) ImGui::SetTooltip("Left: paint, right: erase. The circle marks the particle's center.");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Always draws the full 6 by 6 area. Cells beyond the shape's size are near black and can't be
    // painted, while empty cells inside it show a checkerboard.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const ImVec2 a(g0.x + float(x) * M, g0.y + float(y) * M), b(a.x + M, a.y + M);
            ImU32 col = 0xFF141414;
            if (x < sh.w && y < sh.h) {
                const size_t at = size_t(y) * size_t(sh.w) + size_t(x);
                const int p = at < sh.pixels.size() ? sh.pixels[at] & 3 : 0;
                col = p ? colour(p) : ((x + y) % 2 == 0 ? 0xFF2A2626 : 0xFF373232);
            }
            dl->AddRectFilled(a, b, col);
            dl->AddRect(a, b, 0x1EFFFFFF);
        }
    // The division is in whole numbers, so an even size takes the cell before the middle: width 4
    // gives column 1, width 5 gives column 2. Adding 0.5 moves the mark to the middle of that
    // cell.
    dl->AddCircle(ImVec2(g0.x + (float((sh.w - 1) / 2) + 0.5f) * M, g0.y + (float((sh.h - 1) / 2) + 0.5f) * M), 3, 0x78FFFFFF);

    // Draw list calls and the tooltip add no items to this window, so the last item is still the
    // grid and the group lands to its right.
    ImGui::SameLine();
    ImGui::BeginGroup();
    int size[2] = {sh.w, sh.h};
    const bool resized = ImGui::SliderInt2(ui::labelFirst("Size", 6 * fs).c_str(), size, 1, 6, "%d");
    if (ImGui::IsItemActivated()) commit("Resize particle shape");
    if (resized) {
        nes::resizeParticleShape(sh, size[0], size[1]);
        ++doc.revision;
    }
    logItem(*this, "sh/size");
    if (ImGui::Button("Clear")) {
        commit("Clear particle shape");
        // Zeroes the pixels in place; the shape keeps its size and name.
        std::fill(sh.pixels.begin(), sh.pixels.end(), uint8_t(0));
    }
    logItem(*this, "sh/clear");
    ImGui::SameLine();
    if (ImGui::Button("Flip")) {
        commit("Flip particle shape");
        for (int y = 0; y < sh.h; ++y)
            for (int x = 0; x < sh.w / 2; ++x) {
                const size_t a = size_t(y) * size_t(sh.w) + size_t(x), b = size_t(y) * size_t(sh.w) + size_t(sh.w - 1 - x);
                // b lies to the right of a in the same row, so checking b covers both indices when
                // the array is short.
                if (b < sh.pixels.size()) std::swap(sh.pixels[a], sh.pixels[b]);
            }
    }
    logItem(*this, "sh/flip");
    if (ImGui::Button("Load preset...")) ImGui::OpenPopup("##shpreset");
    logItem(*this, "sh/preset");
    if (ImGui::BeginPopup("##shpreset")) {
        for (int i = 0; i < 8; ++i) {
            if (ImGui::MenuItem(nes::kParticleShapeNames[i])) {
                commit("Particle shape preset");
                const nes::ParticleShape p = nes::particleShapePreset(i);
                nes::ParticleShape& target = fx.shapes[size_t(pfx.shape)];
                // Width, height and pixels must change together, since a pixel's place is y * w +
                // x. The name is not copied, so the shape keeps its own, and looks that use it by
                // index now show the preset.
                target.w = p.w;
                target.h = p.h;
                target.pixels = p.pixels;
            }
            logItem(*this, std::string("sh/preset/") + nes::kParticleShapeNames[i]);
        }
        ImGui::EndPopup();
    }
    ImGui::TextDisabled("Use it: Emitters tab, Look over life.");
    ImGui::EndGroup();
    ImGui::EndChild();
}
