// The Nametable Layers window: the layer list, the tool settings for new stamps and paths, the
// options of the selected item, object types and the selected object, the object exports, and the
// bake and clash sections. Placing and dragging on the Nametable is the layer canvas; the
// operations on selected items are editor/ntlayer_ops.cpp.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/dialogs.h"
#include "app/editor.h"
#include "nes/codegen.h"
#include "nes/screens.h"
#include "nes/fileio.h"
#include "nes/layer_bake.h"
#include "nes/layer_cache.h"
#include "nes/layer_clash.h"
#include "nes/layer_objects.h"
#include "nes/layer_paths.h"
#include "nes/ntlayer_model.h"
#include "nes/palette.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

const ImVec4 kAmber(1.0f, 0.78f, 0.30f, 1.0f);
const ImVec4 kRed(1.0f, 0.45f, 0.40f, 1.0f);
const ImVec4 kGreen(0.55f, 0.85f, 0.55f, 1.0f);

// Indexed by a stored palette value: 0 to 3 name a background palette and 4 stands for Auto. Code
// that reads the array caps the value at 4 first, so a larger stored number shows as Auto and
// doesn't run past the end.
const char* const kPaletteLabels[5] = {"BG 0", "BG 1", "BG 2", "BG 3", "Auto"};
const char* const kBrushes[4] = {"Terrain", "Metatile", "Tiles", "Sprite"};
// The position is the stored solidSide value of a path: 0 is Auto, 1 is None, 2 to 5 are the four
// sides.
const char* const kSolidSides[6] = {"Auto", "None", "Left of the line", "Right of the line", "Above", "Below"};
const char* const kFillKinds[4] = {"Nothing", "Terrain", "Tiles (Tileset selection)", "Metatile (selected)"};
const char* const kSolidTip =
    "Which side of the path is solid ground, so the tiles show the right edge (top of a floor,\nbottom of a ceiling...). "
    "The cells there count as terrain when picking tiles but aren't painted.\nAuto: a loop's inside (its top row gets "
    "the top edge, its bottom row the bottom edge); a line: none.\nLeft / Right: of the direction you drew it in.";
const char* const kNoTerrains = "No terrains yet (Nametable > Auto-tile Terrains).";

// Tests the item submitted last, so call it straight after the widget it describes, before another
// one is drawn. The text goes through "%s", so a percent sign in it stays literal, and a disabled
// widget shows its tip too.
void tip(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

// The unit for widths in this window: sizes given as multiples of the frame height grow with the
// font.
float fh() { return ImGui::GetFrameHeight(); }

// Layer -1 is the Tiles row of the list, the nametable itself. It has no entry in ntLayerDefs, so
// it counts as invalid here and the layer actions return early on it.
bool validLayer(const nes::DocState& s, int layer) { return layer >= 0 && layer < (int)s.ntLayerDefs.size(); }

// One undo step under label. Object layers, their objects and the object types are in no
// nametable file (the project alone holds them): a step about them leaves the .nam saved.
void step(Editor& e, const char* label, nes::EditTarget target = nes::EditNametable) {
    // Callers open the step first, then change the state, then raise doc.revision or call
    // ntLayerEdited. The label is set before beginEdit so it is in place when the step opens.
    e.doc.editContext = label;
    e.doc.beginEdit(target);
}

// Edits the palette in place and returns true when an entry was clicked, even the one already
// shown. The caller usually passes a field of a copy and writes the copy back inside an undo step.
// The metatile flag changes the wording of Auto alone; the stored value is 4 either way.
bool ntlPaletteCombo(const char* label, uint8_t& palette, bool metatile) {
    const char* autoLabel = metatile ? "Auto (its own)" : "Auto (keep the screen's)";
    // A stored 7 is shown as 4, the Auto entry, and is left as it is until the user picks
    // something.
    const int shown = std::min<int>(palette, 4);
    bool picked = false;
    if (ImGui::BeginCombo(ui::labelFirst(label, 5 * fh()).c_str(), shown < 4 ? kPaletteLabels[shown] : autoLabel)) {
        for (int v = 0; v < 5; ++v)
            if (ImGui::Selectable(v < 4 ? kPaletteLabels[v] : autoLabel, v == shown)) {
                palette = (uint8_t)v;
                picked = true;
            }
        ImGui::EndCombo();
    }
    return picked;
}

// Joins numbers with ", ".
std::string joined(const std::vector<int>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + std::to_string(list[i]);
    return out;
}

// Counts what the layer holds on the current nametable, not over the whole map. A layer without
// content there gives 0. Kind 2 layers hold objects; the others count stamps and paths together,
// so 3 stamps and 2 paths give 5.
int itemCount(const nes::DocState& s, int layer) {
    const nes::NtLayerContent* c = nes::layerContentIf(s.nametable, layer);
    if (!c) return 0;
    return s.ntLayerDefs[(size_t)layer].kind == 2 ? (int)c->objects.size() : (int)(c->stamps.size() + c->paths.size());
}

}  // namespace

// =============================================================================================
// [Actions]

namespace ntlayers {

void addLayer(Editor& e, int kind) {
    nes::DocState& s = e.doc.state;
    // The number is the layer count plus one: with two layers of either kind, a new bake layer is
    // "Bake 3". After deletions a name can repeat, which does no harm here because this window
    // refers to layers by index.
    const std::string name = (kind == 2 ? "Objects " : "Bake ") + std::to_string(s.ntLayerDefs.size() + 1);
    step(e, kind == 2 ? "Add object layer" : "Add bake layer", kind == 2 ? nes::EditProject : nes::EditNametable);
    // The new layer becomes the current one, so the window shows its settings at once.
    e.curNtLayer = nes::addNtLayer(s, (uint8_t)kind, name);
    ++e.doc.revision;
}

// Objects refer to their type by index, so deleting a type means repairing the objects of the
// whole project, not just those of the current screen. All of it happens inside one undo step. An
// index out of range does nothing and opens no step.
void deleteObjType(Editor& e, int t) {
    nes::DocState& s = e.doc.state;
    if (t < 0 || t >= (int)s.ntObjTypes.size()) return;
    step(e, "Delete object type", nes::EditProject);
    s.ntObjTypes.erase(s.ntObjTypes.begin() + t);
    // With types 0, 1 and 2 and t = 1, objects of type 1 are erased and those of type 2 become
    // type 1. The erase has to come first: lowering the numbers first would turn type 2 objects
    // into type 1 and erase them as well.
    nes::forEachNametable(s, [t](nes::Nametable& nt, int) {
        for (nes::NtLayerContent& c : nt.layerContents) {
            c.objects.erase(std::remove_if(c.objects.begin(), c.objects.end(),
                                           [t](const nes::NtObject& o) { return o.type == t; }),
                            c.objects.end());
            for (nes::NtObject& o : c.objects)
                if (o.type > t) --o.type;
        }
    });
    // Objects may have gone from the current layer, so the selected index could now mean another
    // object or none.
    e.ntlWin.ntlSelIndex = -1;
    ++e.doc.revision;
    // Selects the type before the deleted one, or index 0 when the first was deleted. The list can
    // be empty afterwards, which is why objectSection compares the index with the live size before
    // using it.
    e.ntlWin.ntlObjType = std::max(0, t - 1);
}

std::string bakeStatus(const std::string& layerName, int cells, int newTiles, int screens) {
    std::string text = "Baked \"" + layerName + "\": " + std::to_string(cells) + " tiles changed, " +
                       std::to_string(newTiles) + " new";
    // One screen gives "12 tiles changed, 3 new."; two or more add the count, as in "12 tiles
    // changed, 3 new, on 2 screens."
    return text + (screens < 2 ? "." : ", on " + std::to_string(screens) + " screens.");
}

// Expects at least one screen, which bakeSection checks before calling. {3} gives "map screen 3"
// and {3, 4} gives "map screens 3, 4".
std::string reachedLine(const std::vector<int>& screens) {
    return std::string("Also reaches map screen") + (screens.size() == 1 ? "" : "s") + " " + joined(screens) +
           " (baked there too).";
}

// Noun and verb change together: 1 gives "1 path sits", 3 gives "3 paths sit".
std::string strayLine(int n) {
    return std::string(ICON_WARNING) + " " + std::to_string(n) + " path" + (n == 1 ? "" : "s") + " sit" +
           (n == 1 ? "s" : "") + " mostly on another map screen.";
}

// Bakes one layer, either from the current screen or, with allScreens, over the whole map. The
// layer is checked before the step opens, so an invalid index leaves no empty undo step behind.
void bake(Editor& e, int layer, bool allScreens) {
    nes::DocState& s = e.doc.state;
    if (!validLayer(s, layer)) return;
    step(e, allScreens ? "Bake layer on the map" : "Bake layer");
    // A copy, not a reference: the bake gets the whole state to change, and the name in the status
    // line should be the one from before it.
    const nes::NtLayerDef def = s.ntLayerDefs[(size_t)layer];
    // The third argument says whether to keep the layer, the inverse of consumeOnBake. setAutoBake
    // passes true there.
    const nes::BakeResult r = nes::bakeLayerScreens(s, layer, !def.consumeOnBake, &e.currentBuild(), allScreens);
    // Raised before the result is looked at, so previews keyed by the revision are worked out
    // again after a failed bake as well.
    ++e.doc.revision;
    if (!r.ok) {
        e.showError(r.message);
        return;
    }
    if (allScreens)
        e.setStatus("Baked \"" + def.name + "\" on all " + std::to_string(r.screens) + " map screens: " +
                    std::to_string(r.newTiles) + " new tiles.");
    else
        e.setStatus(bakeStatus(def.name, r.cells, r.newTiles, r.screens));
}

// Bakes the visible layers from index 0 upwards, the bottom row of the list first. The single step
// opened before the loop makes one undo cover all of them.
void bakeAll(Editor& e) {
    nes::DocState& s = e.doc.state;
    step(e, "Bake all layers");
    int baked = 0;
    std::string firstFailure;
    for (int l = 0; l < (int)s.ntLayerDefs.size(); ++l) {
        const nes::NtLayerDef& def = s.ntLayerDefs[(size_t)l];
        if (!def.visible) continue;
        // Copied before the bake, since def refers into the state that the bake is given to
        // change.
        const std::string name = def.name;
        const nes::BakeResult r = nes::bakeLayerScreens(s, l, !def.consumeOnBake, &e.currentBuild(), false);
        // A failure doesn't stop the loop: later layers are still baked. The first message is the
        // one kept, with the layer's name in front so the user knows which layer it is about.
        if (r.ok) ++baked;
        else if (firstFailure.empty()) firstFailure = name + ": " + r.message;
    }
    ++e.doc.revision;
    // An error takes the place of the success count, even if other layers did bake.
    if (!firstFailure.empty()) e.showError(firstFailure);
    else e.setStatus("Baked " + std::to_string(baked) + " layer" + (baked == 1 ? "." : "s."));
}

void setAutoBake(Editor& e, int layer, bool on) {
    nes::DocState& s = e.doc.state;
    if (!validLayer(s, layer)) return;
    step(e, "Auto-bake");
    nes::NtLayerDef& def = s.ntLayerDefs[(size_t)layer];
    def.autoBake = on;
    if (on) {
        // Auto-bake has to repeat after later edits, so the layer must survive its own bake.
        // Turning it on therefore also switches on "Keep the layer after baking"; turning it off
        // leaves that option alone.
        def.consumeOnBake = 0;
        // Bakes right away so the tiles match the layer from the moment the box is ticked. A
        // failure goes to the status line and auto-bake stays on.
        const nes::BakeResult r = nes::bakeLayerScreens(s, layer, true, &e.currentBuild(), false);
        if (!r.ok) e.setStatus("Auto-bake: " + r.message);
    }
    ++e.doc.revision;
}

void tidyPaths(Editor& e, int layer) {
    step(e, "Tidy paths");
    // With false as the last argument the paths are really moved. bakeSection passes true and uses
    // the returned number for its warning.
    const int n = nes::tidyLayerPaths(e.doc.state, layer, false);
    // Paths may have left this screen's lists, so the indices of the selected item, the selected
    // point and the group no longer point at what the user chose.
    e.ntlWin.ntlSelIndex = -1;
    e.ntlWin.ntlSelPoint = -1;
    e.ntlWin.ntlSelItems.clear();
    ++e.doc.revision;
    e.setStatus("Moved " + std::to_string(n) + " path" + (n == 1 ? "" : "s") + " to the map screen each one sits on.");
}

// The header goes beside the source under the same base name: "objects.s" gives "objects.h".
std::string headerPathFor(const std::string& path) { return nes::withoutExtension(path) + ".h"; }

// Writes two files from one chosen path, the assembly source and its header. The source text is
// built before anything is written, so a failure there leaves both files untouched. An empty path
// means nothing to do.
void exportObjectsAsm(Editor& e, const std::string& path) {
    if (path.empty()) return;
    std::string text, message;
    if (!nes::ntObjectsAsm(e.doc.state, text, message)) {
        e.showError(message);
        return;
    }
    if (!nes::writeFile(path, std::vector<unsigned char>(text.begin(), text.end()))) {
        e.showError("Could not write " + path + ".");
        return;
    }
    // The source is on disk by now. If the header can't be written, the error names the header and
    // the new source stays.
    const std::string header = headerPathFor(path);
    const std::string h = nes::ntObjectsHeader(e.doc.state);
    if (!nes::writeFile(header, std::vector<unsigned char>(h.begin(), h.end()))) {
        e.showError("Could not write " + header + ".");
        return;
    }
    e.setStatus("Exported the objects of every map screen.");
}

void exportObjectsJson(Editor& e, const std::string& path) {
    if (path.empty()) return;
    const std::string text = nes::ntObjectsJson(e.doc.state);
    if (nes::writeFile(path, std::vector<unsigned char>(text.begin(), text.end()))) e.setStatus("Exported " + path + ".");
    else e.showError("Could not write " + path + ".");
}

}  // namespace ntlayers

// =============================================================================================
// [Shared combos]

bool Editor::ntlSolidCombo(const char* label, int& side) {
    // The caller's value is clamped for display and isn't rewritten unless the user picks another
    // side, so drawing the combo never changes a path by itself.
    const int shown = std::clamp(side, 0, 5);
    bool changed = false;
    if (ImGui::BeginCombo(ui::labelFirst(label, 5 * fh()).c_str(), kSolidSides[shown])) {
        for (int v = 0; v < 6; ++v)
            if (ImGui::Selectable(kSolidSides[v], v == shown) && v != side) {
                side = v;
                changed = true;
            }
        ImGui::EndCombo();
    }
    tip(kSolidTip);
    return changed;
}

// Used for the settings of new paths and for a selected path. It returns true when the user picked
// something different. Besides that it may pull terrain into range without reporting it, so a
// caller that stores the value must compare it too, as ntlSelectedPathUi does. ownAllowed adds
// terrain -1, the path's own.
bool Editor::ntlFillComboEx(const char* label, int& kind, int& terrain, bool ownAllowed) {
    const nes::DocState& s = doc.state;
    bool changed = false;
    const int shown = std::clamp(kind, 0, 3);
    if (ImGui::BeginCombo(ui::labelFirst(label, 5 * fh()).c_str(), kFillKinds[shown])) {
        for (int v = 0; v < 4; ++v)
            if (ImGui::Selectable(kFillKinds[v], v == shown) && v != kind) {
                kind = v;
                changed = true;
            }
        ImGui::EndCombo();
    }
    tip("What fills the inside of a closed path (a loop): a terrain (its inside tiles, joined to\nthe outline when "
        "it's the same terrain), a tileset block repeated, or a metatile repeated.");
    // Kind 1 is the terrain fill, the one kind that needs a second combo. kind has already been
    // updated above, so the second combo appears in the same frame as the pick.
    if (kind != 1) return changed;
    const int sets = (int)s.terrainSets.size();
    if (sets == 0) {
        ImGui::TextColored(kAmber, "%s", kNoTerrains);
        return changed;
    }
    // Terrain sets may have been removed since the value was stored. With 3 sets, a stored 5
    // becomes 2; a stored -1 stays -1 where the path's own terrain is allowed and becomes 0 where
    // it isn't. The early return above guarantees sets is at least 1, so the range is never
    // reversed.
    terrain = std::clamp(terrain, ownAllowed ? -1 : 0, sets - 1);
    if (ImGui::BeginCombo(ui::labelFirst("Fill terrain", 5 * fh()).c_str(),
                          terrain < 0 ? "The path's own" : s.terrainSets[(size_t)terrain].name.c_str())) {
        if (ownAllowed && ImGui::Selectable("The path's own", terrain < 0) && terrain != -1) {
            terrain = -1;
            changed = true;
        }
        for (int k = 0; k < sets; ++k) {
            // Two terrains may have the same name; the index keeps their ImGui IDs apart.
            ImGui::PushID(k);
            if (ImGui::Selectable(s.terrainSets[(size_t)k].name.c_str(), k == terrain) && k != terrain) {
                terrain = k;
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

// =============================================================================================
// [Selected item]

void Editor::ntlSelectedPathUi(int layer) {
    // Shows one of three things: a shared palette for a group, a palette for one stamp, or the
    // full options of one path. Single items are edited as a copy that is written back after the
    // undo step opens, so the step is opened on the unchanged state.
    nes::DocState& s = doc.state;
    NtLayersState& w = ntlWin;
    // A nametable's layerContents can be shorter than the list of layer definitions, so both sizes
    // are checked. Null means this screen holds nothing for the layer.
    nes::NtLayerContent* c = validLayer(s, layer) && layer < (int)s.nametable.layerContents.size()
                                 ? &s.nametable.layerContents[(size_t)layer]
                                 : nullptr;
    if (w.ntlSelItems.size() >= 2) {
        ImGui::SeparatorText((std::to_string(w.ntlSelItems.size()) + " selected").c_str());
        // Gathers the palettes of the selected items, kind 0 being a stamp and 1 a path. Indices
        // beyond the current lists are skipped, and if nothing is left the palette combo isn't
        // drawn.
        std::vector<int> palettes;
        if (c)
            for (const auto& [kind, index] : w.ntlSelItems) {
                if (kind == 0 && index >= 0 && index < (int)c->stamps.size())
                    palettes.push_back(c->stamps[(size_t)index].palette);
                if (kind == 1 && index >= 0 && index < (int)c->paths.size())
                    palettes.push_back(c->paths[(size_t)index].palette);
            }
        if (!palettes.empty()) {
            // Palettes {2, 2, 2} show as BG 2, while {2, 3} shows "(mixed)" with agreed at -1, so
            // no entry in the open list is marked.
            const bool same = std::all_of(palettes.begin(), palettes.end(), [&](int p) { return p == palettes[0]; });
            const int agreed = same ? std::min(palettes[0], 4) : -1;
            if (ImGui::BeginCombo(ui::labelFirst("Palette##grp", 5 * fh()).c_str(),
                                  same ? kPaletteLabels[agreed] : "(mixed)")) {
                for (int v = 0; v < 5; ++v)
                    if (ImGui::Selectable(kPaletteLabels[v], v == agreed)) {
                        // One step before the loop, so a single undo restores the palettes of the
                        // whole group.
                        step(*this, "Palette");
                        nes::NtLayerContent& live = nes::layerContent(s.nametable, layer);
                        for (const auto& [kind, index] : w.ntlSelItems) {
                            if (kind == 0 && index >= 0 && index < (int)live.stamps.size())
                                live.stamps[(size_t)index].palette = (uint8_t)v;
                            if (kind == 1 && index >= 0 && index < (int)live.paths.size())
                                live.paths[(size_t)index].palette = (uint8_t)v;
                        }
                        ntLayerEdited(layer);
                    }
                ImGui::EndCombo();
            }
        }
        ImGui::TextDisabled("Drag one to move them all. Ctrl+click adds / removes one.");
        return;
    }
    if (!c || w.ntlSelIndex < 0) return;
    const size_t i = (size_t)w.ntlSelIndex;
    if (w.ntlSelKind == 0 && i < c->stamps.size()) {
        ImGui::SeparatorText("Selected stamp");
        nes::NtStamp copy = c->stamps[i];
        // Stamp kind 1 is a metatile, whose Auto means its own palettes; for the other kinds Auto
        // keeps what the screen has.
        if (ntlPaletteCombo("Palette##st", copy.palette, copy.kind == 1)) {
            step(*this, "Stamp palette");
            nes::layerContent(s.nametable, layer).stamps[i] = copy;
            ntLayerEdited(layer);
        }
        return;
    }
    if (w.ntlSelKind != 1 || i >= c->paths.size()) return;
    // The controls below change this copy and set changed. The path in the document is replaced
    // once, at the end.
    nes::NtPath copy = c->paths[i];
    bool changed = false;
    ImGui::SeparatorText("Selected path");
    ImGui::TextDisabled("%s, %d points%s", kBrushes[std::min<int>(copy.brush, 3)], (int)copy.points.size(),
                        copy.curve ? ", curve" : "");
    bool closed = copy.closed != 0;
    if (ImGui::Checkbox("Closed (a loop)", &closed)) {
        copy.closed = closed;
        changed = true;
    }
    logItem(*this, "closed");
    tip("The end joins the start. Also: click the first point while drawing, or drop one end on the other.");
    // Brush 0 is terrain, the brush whose tiles are chosen by which neighbours are solid, so the
    // side has no meaning for the others.
    if (copy.brush == 0) {
        int side = copy.solidSide;
        if (ntlSolidCombo("Solid side##sel", side)) {
            copy.solidSide = (uint8_t)side;
            changed = true;
        }
        ImGui::SameLine();
        if (ImGui::SmallButton("Flip")) {
            // The flip is a command of its own. Returning here keeps the copy, taken before the
            // flip, from being written over its result.
            ntlFlipSolidSide();
            return;
        }
        logItem(*this, "flip");
        tip("The solid side goes to the other side (F). Ticks along the path show it.");
    }
    if (ntlPaletteCombo("Palette##pa", copy.palette, copy.brush == 1)) changed = true;
    // Only a loop has an inside. The fill values stay stored when a path is opened, so closing it
    // again brings the same fill back.
    if (copy.closed) {
        int kind = copy.fillKind, terrain = copy.fillTerrain;
        const int kindBefore = kind;
        // The second test catches a terrain that the combo clamped without a click. A path with
        // fillTerrain -1 that switches to a terrain fill, for example, is moved to terrain 0 and
        // must be saved that way.
        if (ntlFillComboEx("Fill inside", kind, terrain, false) || terrain != copy.fillTerrain) {
            // Going from no fill to a fill takes the current tile block and metatile as a starting
            // point. Changing between fill kinds later keeps the earlier picks, which are replaced
            // with "Use the current pick".
            if (kindBefore == 0 && kind != 0) {
                copy.fillMetatile = curMetatile;
                copy.fillTile = curTile;
                copy.fillWidth = editTilesW;
                copy.fillHeight = editTilesH;
            }
            copy.fillKind = (uint8_t)kind;
            copy.fillTerrain = terrain;
            changed = true;
        }
        if (copy.fillKind == 2) {
            // fillTile counts through banks of 256 tiles: 325 shows as $45 from bank 1, since 325
            // = 256 + 69 and 69 is $45.
            ImGui::TextDisabled("$%02X, %d\xc3\x97%d tiles from bank %d", copy.fillTile & 0xFF, copy.fillWidth,
                                copy.fillHeight, copy.fillTile / 256);
            ImGui::SameLine();
            if (ImGui::SmallButton("Use the current pick")) {
                copy.fillTile = curTile;
                copy.fillWidth = editTilesW;
                copy.fillHeight = editTilesH;
                changed = true;
            }
            tip("The block selected in the Tileset");
        } else if (copy.fillKind == 3) {
            // A negative metatile means none was selected when the fill was chosen.
            if (copy.fillMetatile < 0) ImGui::TextDisabled("No metatile picked");
            else ImGui::TextDisabled("Metatile %d", copy.fillMetatile);
            ImGui::SameLine();
            if (ImGui::SmallButton("Use the current pick")) {
                copy.fillMetatile = curMetatile;
                changed = true;
            }
            tip("The metatile selected in the Metatiles panel");
        }
        if (copy.fillKind != 0 && ntlPaletteCombo("Fill palette", copy.fillPalette, copy.fillKind == 3)) changed = true;
    }
    ImGui::TextDisabled("Shift+drag an end: new point.  Shift+click the line: add a point.");
    if (changed) {
        // Several changes in one frame end up in one step. ntLayerEdited comes after the write so
        // that it sees the new path.
        step(*this, "Path");
        nes::layerContent(s.nametable, layer).paths[i] = copy;
        ntLayerEdited(layer);
    }
}

// =============================================================================================
// [Clashes]

void Editor::ntlClashUi(int layer) {
    nes::DocState& s = doc.state;
    NtLayersState& w = ntlWin;
    // With MMC5 a palette belongs to an 8 × 8 cell, not to a 16 × 16 area, so tiles don't have to
    // share one and there is nothing to settle.
    if (s.mmc5 || !validLayer(s, layer)) return;
    // Has to run before the list is read: the title, the row count and the rows all come from
    // ntlClashes.
    ntlayers::refreshClashes(*this, layer);
    const std::vector<nes::LayerClash>& clashes = w.ntlClashes;
    ImGui::SeparatorText(clashes.empty() ? "Palette clashes"
                                         : ("Palette clashes (" + std::to_string(clashes.size()) + ")").c_str());
    static const char* const kRules[2] = {"The layer's palette", "The background's palette"};
    // 0 lets the layer win, 1 the background. It is the default for areas without an override of
    // their own.
    const int rule = std::min<int>(s.ntLayerDefs[(size_t)layer].clashRule, 1);
    if (ImGui::BeginCombo(ui::labelFirst("Wins", 6 * fh()).c_str(), kRules[rule])) {
        for (int v = 0; v < 2; ++v)
            if (ImGui::Selectable(kRules[v], v == rule) && v != rule) {
                step(*this, "Clash rule");
                s.ntLayerDefs[(size_t)layer].clashRule = (uint8_t)v;
                ntLayerEdited(layer);
            }
        ImGui::EndCombo();
    }
    tip("A 16 × 16 area has one palette. Where the layer's tiles and the tiles already there want\ndifferent ones, "
        "this picks which wins (the other side is shown in the winner's palette).\nPick per area below or right-click "
        "the area on the Nametable. Painted palettes always win.");
    if (clashes.empty()) {
        ImGui::TextDisabled("None on this screen.");
        return;
    }
    // Three clashes give a box 3.5 rows high and twenty give 8.5. Where the list is longer than
    // the box, the half row at the bottom shows that it scrolls.
    const float rows = std::min((float)clashes.size() + 0.5f, 8.5f);
    ImGui::BeginChild("##clashes", ImVec2(0, rows * ImGui::GetFrameHeightWithSpacing()), ImGuiChildFlags_Border);
    // Stores the choice for one area: 0 for the layer, 1 for the background, -1 to go back to the
    // layer's rule.
    auto setOverride = [&](int area, int value) {
        step(*this, "Palette clash");
        nes::NtLayerContent& c = nes::layerContent(s.nametable, layer);
        // The table stays empty until the first choice is made. It then gets one entry for each 16
        // × 16 area of a screen, 16 columns by 15 rows = 240, all starting at -1 so that the other
        // areas keep following the rule.
        if (c.clashOverrides.empty()) c.clashOverrides.assign(240, -1);
        if (area >= 0 && area < (int)c.clashOverrides.size()) c.clashOverrides[(size_t)area] = (int8_t)value;
        ntLayerEdited(layer);
    };
    // Only the rows in view are drawn; each is one frame high.
    ImGuiListClipper clipper;
    clipper.Begin((int)clashes.size());
    while (clipper.Step())
        for (size_t k = (size_t)clipper.DisplayStart; k < (size_t)clipper.DisplayEnd; ++k) {
            const nes::LayerClash& r = clashes[k];
            // Areas are numbered row by row, 16 to a row: area 37 is column 5, row 2.
            const int col = r.area % 16, row = r.area / 16;
            // The indexed loops of this window start their IDs at different thousands, so rows
            // with the same index in different lists can't collide.
            ImGui::PushID(6000 + (int)k);
            // Here the conflict lies inside the layer itself, so there is no choice between layer
            // and background to offer and the row is text only.
            if (r.mixed && !r.bgClash) {
                // Text alone is lower than a frame. This line gives the row the frame height that
                // the clipper's even spacing relies on.
                ImGui::AlignTextToFramePadding();
                ImGui::TextColored(kRed, "Area %d,%d: the layer uses two palettes", col, row);
                tip("Two stamps / paths with different palettes share this 16 × 16 area; the most used one is kept.");
            } else {
                ImGui::AlignTextToFramePadding();
                ImGui::Text("%d,%d: BG %d / BG %d", col, row, r.layerPalette, r.bgPalette);
                if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
                    ImGui::SetTooltip("16 × 16 area %d,%d: the layer wants BG %d, the background tiles there are in BG %d",
                                      col, row, r.layerPalette, r.bgPalette);
                ImVec4 accent = ImGui::ColorConvertU32ToFloat4(ui::kAccent);
                accent.w = 0.7f;
                for (int side = 0; side < 2; ++side) {
                    ImGui::SameLine();
                    // Marks the button of the side that wins now. Side 0 is the layer and side 1
                    // the background: with bgWins set, 1 == 1 marks Background, and for side 0 the
                    // two differ, so Layer stays plain.
                    const bool wins = (side == 1) == (r.bgWins != 0);
                    if (wins) ImGui::PushStyleColor(ImGuiCol_Button, accent);
                    // The press is remembered and handled after the style colour has been popped,
                    // so the edit doesn't run with the button's colour still pushed.
                    const bool pressed = ImGui::SmallButton(side == 0 ? "Layer" : "Background");
                    if (wins) ImGui::PopStyleColor();
                    logItem(*this, "clash" + std::to_string(k) + (side ? "bg" : "layer"));
                    if (pressed) setOverride(r.area, side);
                }
                // An area that already follows the rule has nothing to go back to, so the button
                // is left out there.
                if (r.overridden) {
                    ImGui::SameLine();
                    if (ImGui::SmallButton("Rule")) setOverride(r.area, -1);
                    tip("Back to the layer's rule above");
                }
            }
            ImGui::PopID();
        }
    ImGui::EndChild();
}

// =============================================================================================
// [Window]

namespace {

// Bake section: the preview, the lines about where the layer reaches, and the bake buttons.
void bakeSection(Editor& e, int layer) {
    nes::DocState& s = e.doc.state;
    NtLayersState& w = e.ntlWin;
    // Kind 2 layers hold objects, which are exported and not baked. The section appears for them
    // only when this screen has an object whose type is marked as decoration.
    const bool objectLayer = s.ntLayerDefs[(size_t)layer].kind == 2;
    if (objectLayer) {
        const nes::NtLayerContent* c = nes::layerContentIf(s.nametable, layer);
        bool decoration = false;
        if (c)
            for (const nes::NtObject& o : c->objects)
                if (o.type >= 0 && o.type < (int)s.ntObjTypes.size() && s.ntObjTypes[(size_t)o.type].decoration)
                    decoration = true;
        if (!decoration) return;
    }
    ImGui::SeparatorText(objectLayer ? "Bake decorations" : "Bake");
    // Planning a bake is too much work for each frame, so the result is kept until the revision or
    // the layer changes. This depends on edits raising doc.revision: a change made without it
    // would leave old numbers on screen.
    if (w.ntlPreviewRevision != e.doc.revision || w.ntlPreviewLayer != layer) {
        // Planned from the picture the canvas shows, not from a copy of the document.
        const nes::LayerPicture& picture =
            nes::layerPicture(e.ntlCanvas.pictures, s, e.doc.revision, s.nametable, s.bgBank, layer, s.curScreen);
        w.ntlBakePreview = nes::bakePreview(s, layer, &e.currentBuild(), &picture.out, &e.bankUsage(nes::bakeBank(s)));
        // Object layers have no paths to tidy. For bake layers, true asks for the number without
        // moving anything, which suits code that runs while drawing and opens no undo step.
        w.ntlStrayPaths = objectLayer ? 0 : nes::tidyLayerPaths(s, layer, true);
        w.ntlPreviewRevision = e.doc.revision;
        w.ntlPreviewLayer = layer;
    }
    const nes::BakeResult& p = w.ntlBakePreview;
    if (p.ok)
        ImGui::TextDisabled("Baking adds %d new tile%s (%d free after), reuses %d.", p.newTiles,
                            p.newTiles == 1 ? "" : "s", p.freeAfter, p.reusedTiles);
    else
        ImGui::TextColored(kRed, ICON_WARNING " %s", p.message.c_str());
    const std::vector<int> reached = nes::layerScreensReached(s, layer, s.curScreen);
    if (!reached.empty()) ImGui::TextDisabled("%s", ntlayers::reachedLine(reached).c_str());
    if (nes::layerOffMap(s, layer, s.curScreen))
        ImGui::TextColored(kAmber, ICON_WARNING
                           " Part of it goes past the edge of the map (not baked there; add screens in Map mode).");
    if (w.ntlStrayPaths > 0) {
        const std::string line = ntlayers::strayLine(w.ntlStrayPaths);
        ImGui::TextColored(kAmber, "%s", line.c_str());
        // The button goes on the same line only if text, label and 24 pixels of room fit; in a
        // narrow window it drops to the next line and isn't cut off.
        const float need = ImGui::CalcTextSize("Tidy paths").x + ImGui::CalcTextSize(line.c_str()).x + 24;
        if (ImGui::GetContentRegionAvail().x > need) ImGui::SameLine();
        if (ImGui::SmallButton("Tidy paths")) ntlayers::tidyPaths(e, layer);
        tip("Each path belongs to the screen holding most of it: selecting, baking and the item counts go there.\n"
            "The baked tiles don't change.");
    }
    if (ImGui::Button(ICON_BUILD "  Bake")) ntlayers::bake(e, layer, false);
    logItem(e, "bake");
    tip("Writes this layer into the tiles of this screen, and of the map screens its paths and stamps reach\n"
        "(identical tiles reused, new ones into free slots). Baking again first takes back what the last bake did.");
    // With a single screen this would do the same as Bake. Object layers are baked from the
    // current screen and don't get the button.
    if (!objectLayer && nes::screenCount(s) > 1) {
        ImGui::SameLine();
        if (ImGui::Button("Bake map")) ntlayers::bake(e, layer, true);
        logItem(e, "bakemap");
        tip("Bake this layer on every screen of the map");
    }
    ImGui::SameLine();
    if (ImGui::Button("Bake all")) ntlayers::bakeAll(e);
    logItem(e, "bakeall");
    ImGui::SameLine();
    if (ImGui::Button("Take back")) {
        // Taking a bake back rewrites tiles, so it is a step of its own and can itself be undone.
        step(e, "Unbake layer");
        nes::unbakeLayerScreens(s, layer, &e.currentBuild());
        ++e.doc.revision;
    }
    logItem(e, "takeback");
    tip("Undo this layer's last bake on the screen (tiles you painted over since stay)");
    // The checkbox shows the opposite of the stored flag: consumeOnBake set means the layer is
    // used up by its bake. The value is turned round again when it is written.
    bool keep = !s.ntLayerDefs[(size_t)layer].consumeOnBake;
    if (ImGui::Checkbox("Keep the layer after baking", &keep)) {
        step(e, "Layer option");
        s.ntLayerDefs[(size_t)layer].consumeOnBake = !keep;
        ++e.doc.revision;
    }
    logItem(e, "keep");
    // What follows, auto-bake and palette clashes, concerns stamps and paths, so object layers end
    // here.
    if (objectLayer) return;
    bool autoBake = s.ntLayerDefs[(size_t)layer].autoBake != 0;
    if (ImGui::Checkbox("Auto-bake", &autoBake)) ntlayers::setAutoBake(e, layer, autoBake);
    logItem(e, "autobake");
    tip("The tiles follow every edit of this layer. Handy, but it uses up tiles as you go (see the count above).");
    e.ntlClashUi(layer);
}

// Tool settings of a Bake layer.
void bakeToolSettings(Editor& e, int layer) {
    // Settings for items still to be placed. They live in the window's state, not in the document,
    // so changing them opens no undo step. Tool 1 is the stamp, 2 the path and 3 the palette
    // brush; tool 0, selecting, has no settings here.
    nes::DocState& s = e.doc.state;
    NtLayersState& w = e.ntlWin;
    const int tool = w.ntlTool;
    if (tool == 1 || tool == 2) {
        char current[32];
        std::snprintf(current, sizeof current, "Current (BG %d)", e.subPalette & 3);
        // -1 means follow the palette being painted with, 0 to 3 fix a background palette and 4 is
        // Auto.
        const int choice = w.ntlPaletteChoice;
        if (ImGui::BeginCombo(ui::labelFirst("Palette", 5 * fh()).c_str(),
                              choice < 0 ? current : kPaletteLabels[std::min(choice, 4)])) {
            if (ImGui::Selectable(current, choice < 0)) w.ntlPaletteChoice = -1;
            for (int v = 0; v < 5; ++v)
                if (ImGui::Selectable(kPaletteLabels[v], v == choice)) w.ntlPaletteChoice = v;
            ImGui::EndCombo();
        }
        tip("Palette of new stamps and paths. Current: the palette you're painting with (metatiles keep their own).\n"
            "Auto: tiles keep the palette the screen already has there; metatiles keep their own.");
    }
    if (tool == 1) {
        // The order gives the stored stamp kind: 0 sprite, 1 metatile, 2 tiles. The branches below
        // and the selected stamp's palette combo depend on it.
        static const char* const kKinds[3] = {"Sprite (current frame)", "Metatile (selected)", "Tiles (Tileset selection)"};
        ImGui::Combo(ui::labelFirst("Stamp", 5 * fh()).c_str(), &w.ntlStampKind, kKinds, 3);
        if (w.ntlStampKind == 0) {
            const bool valid = e.curSpriteIndex >= 0 && e.curSpriteIndex < (int)s.sprites.size();
            // Frames are counted from 0 and shown from 1.
            ImGui::TextDisabled("%s, frame %d, in BG palette %d",
                                valid ? s.sprites[(size_t)e.curSpriteIndex].name.c_str() : "(no sprite)",
                                e.curFrame + 1, e.subPalette & 3);
        } else if (w.ntlStampKind == 1) {
            if (e.curMetatile < 0) ImGui::TextDisabled("Pick one in the Metatiles panel");
            else ImGui::TextDisabled("Metatile %d (Metatiles panel)", e.curMetatile);
        } else {
            ImGui::TextDisabled("$%02X, %d\xc3\x97%d tiles from bank %d, BG palette %d", e.curTile & 0xFF, e.editTilesW,
                                e.editTilesH, e.curTile / 256, e.subPalette & 3);
        }
    } else if (tool == 2) {
        static const char* const kBrushItems[4] = {"Terrain (auto-tile)", "Metatile", "Tiles (Tileset selection)", "Sprite"};
        ImGui::Combo(ui::labelFirst("Brush", 5 * fh()).c_str(), &w.ntlPathBrush, kBrushItems, 4);
        ImGui::Checkbox("Curve", &w.ntlPathCurve);
        if (w.ntlPathBrush != 0) {
            // At 0 the slider gets a format without a number, so it reads "brush size" where "0
            // px" would mislead.
            ImGui::SliderInt(ui::labelFirst("Spacing", 4 * fh()).c_str(), &w.ntlPathSpacing, 0, 64,
                             w.ntlPathSpacing == 0 ? "brush size" : "%d px");
            if (w.ntlPathBrush == 3) ImGui::Checkbox("Random flips", &w.ntlPathRandomFlips);
        } else if (s.terrainSets.empty()) {
            ImGui::TextColored(kAmber, "%s", kNoTerrains);
        } else {
            // Brings the index back into range after terrains were removed. The check for an empty
            // list above must stay in front: with no sets the upper bound would be -1, below the
            // lower one, which std::clamp doesn't allow.
            e.curTerrainSet = std::clamp(e.curTerrainSet, 0, (int)s.terrainSets.size() - 1);
            if (ImGui::BeginCombo(ui::labelFirst("Terrain", 5 * fh()).c_str(),
                                  s.terrainSets[(size_t)e.curTerrainSet].name.c_str())) {
                for (int k = 0; k < (int)s.terrainSets.size(); ++k) {
                    ImGui::PushID(k);
                    if (ImGui::Selectable(s.terrainSets[(size_t)k].name.c_str(), k == e.curTerrainSet)) e.curTerrainSet = k;
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            ImGui::SliderInt(ui::labelFirst("Width (cells)", 4 * fh()).c_str(), &w.ntlPathWidth, 1, 6, "%d");
            e.ntlSolidCombo("Solid side", w.ntlPathSolidSide);
        }
        // The result isn't needed, because these values are tool settings and not part of a path
        // yet. true offers "The path's own", so loops can be filled with whatever terrain they are
        // drawn with.
        e.ntlFillComboEx("Fill loops", w.ntlPathFillKind, w.ntlPathFillTerrain, true);
    } else if (tool == 3) {
        ImGui::TextUnformatted("Paint palette:");
        for (int k = 0; k < 4; ++k) {
            ImGui::SameLine();
            ImGui::PushID(5000 + k);
            const ImVec2 size(1.6f * fh(), fh());
            // Read before the button is submitted, because the cursor moves on afterwards. The
            // invisible button takes the click, and the colours are drawn over the same rectangle.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            if (ImGui::InvisibleButton("##pal", size)) w.ntlPaintPalette = k;
            logItem(e, "paint" + std::to_string(k));
            ImDrawList* dl = ImGui::GetWindowDrawList();
            for (int c = 0; c < 4; ++c) {
                // Each swatch is split into four equal strips, one for each colour of the palette:
                // colour 1 runs from a quarter to half of the width.
                const float x0 = at.x + size.x * c / 4, x1 = at.x + size.x * (c + 1) / 4;
                dl->AddRectFilled(ImVec2(x0, at.y), ImVec2(x1, at.y + size.y),
                                  nes::masterColorU32(s.palettes.get(k, c)));
            }
            if (w.ntlPaintPalette == k)
                dl->AddRect(ImVec2(at.x - 1, at.y - 1), ImVec2(at.x + size.x + 1, at.y + size.y + 1), ui::kAccent, 0, 0, 2);
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("BG palette %d", k);
            ImGui::PopID();
        }
        ImGui::Checkbox("Show painted palettes", &w.ntlShowPainted);
        const nes::NtLayerContent* c = nes::layerContentIf(s.nametable, layer);
        // The button is drawn only while the layer has painted palettes on this screen. Clearing
        // empties the list, so it is gone again once the edit is done.
        if (c && !c->paintedPalettes.empty() && ImGui::SmallButton("Clear the painted palettes")) {
            step(e, "Clear palettes");
            nes::layerContent(s.nametable, layer).paintedPalettes.clear();
            e.ntLayerEdited(layer);
        }
    }
}

// A type still called what "+ Type" named it ("Type 3"): the user has not named it yet.
bool defaultTypeName(const std::string& name) {
    // "Type 3" matches. "Type " fails the length test, since a digit must follow, and "Type 3b"
    // fails because of its last letter.
    return name.size() > 5 && name.compare(0, 5, "Type ") == 0 &&
           name.find_first_not_of("0123456789", 5) == std::string::npos;
}

// Picking what a type looks like names a type the user hasn't named: a "Player" type is found
// on the list and in the exports by that name, not as "Type 1". "+ Type" names a new type after
// the sprite that happens to be current; a type still called after the sprite it looks like was
// named by that guess, not by the user, so the game object picked next names it too (or two
// types made from one current sprite would share its name).
void lookLike(nes::NtObjType& t, int sprite, int gameObject, const std::string& lookName,
              const std::string& spriteName = std::string()) {
    // Compared before anything changes. With spriteName "Player", a type called "Player" takes the
    // name of the picked game object, while a type the user called "Boss" keeps its name. Callers
    // that leave spriteName out rename default names only.
    const bool guessed = !spriteName.empty() && t.name == spriteName;
    // Callers set at most one of the two and pass -1 for the other, so a type looks like a sprite,
    // a game object, or, with both at -1, a plain marker.
    t.sprite = sprite;
    t.gameObject = gameObject;
    if ((defaultTypeName(t.name) || guessed) && !lookName.empty()) t.name = lookName;
}

const char* const kSpriteKind = "Sprite: ";
const char* const kObjectKind = "Game object: ";

// Object types, the selected object and this screen's hardware sprite load.
void objectSection(Editor& e, int layer) {
    static const uint32_t kCols[5] = {0xFF4FB4FF, 0xFF5AD27A, 0xFFE07A4F, 0xFFC85AE0, 0xFF4FD8E0};
    nes::DocState& s = e.doc.state;
    NtLayersState& w = e.ntlWin;
    ImGui::SeparatorText("Object types");
    const int types = (int)s.ntObjTypes.size();
    if (types == 0) ImGui::TextDisabled("None yet.");
    // Keeps the selection inside the list after types were removed. With no types it is 0, which
    // the size check further down treats as nothing to edit.
    w.ntlObjType = types == 0 ? 0 : std::clamp(w.ntlObjType, 0, types - 1);
    for (int k = 0; k < types; ++k) {
        const nes::NtObjType& t = s.ntObjTypes[(size_t)k];
        ImGui::PushID(2000 + k);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float h = ImGui::GetTextLineHeightWithSpacing();
        // A 10 pixel colour chip in front of the name. The cursor is then moved 12 pixels right,
        // so the selectable row starts beside the chip.
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y + 3), ImVec2(at.x + 10, at.y + h - 3), t.color);
        ImGui::SetCursorScreenPos(ImVec2(at.x + 12, at.y));
        const std::string label = t.name + (t.decoration ? "  (decoration)" : "");
        if (ImGui::Selectable(label.c_str(), k == w.ntlObjType)) w.ntlObjType = k;
        logItem(e, "type" + std::to_string(k));
        ImGui::PopID();
    }
    if (ImGui::Button(ICON_PLUS "  Type")) {
        step(e, "Add object type", nes::EditProject);
        nes::NtObjType t;
        // types is the count before the new one is added, so the third type starts as "Type 3". If
        // a sprite is current, lookLike replaces that with the sprite's name at once; without one
        // the default name stays.
        t.name = "Type " + std::to_string(types + 1);
        const bool spriteOk = e.curSpriteIndex >= 0 && e.curSpriteIndex < (int)s.sprites.size();
        lookLike(t, e.curSpriteIndex, -1, spriteOk ? s.sprites[(size_t)e.curSpriteIndex].name : "");
        // Five colours in turn: the sixth type gets the first colour again.
        t.color = kCols[types % 5];
        s.ntObjTypes.push_back(t);
        ++e.doc.revision;
        // The old count is the index of the type just appended, so the new type is selected.
        w.ntlObjType = types;
    }
    logItem(e, "addtype");
    if (!s.ntObjTypes.empty()) {
        ImGui::SameLine();
        if (ImGui::Button(ICON_TRASH "  Type")) ntlayers::deleteObjType(e, w.ntlObjType);
        logItem(e, "deltype");
    }

    // Compared with the live size, not with types: the buttons above may have added or deleted a
    // type in this same frame.
    if (w.ntlObjType < (int)s.ntObjTypes.size()) {
        nes::NtObjType copy = s.ntObjTypes[(size_t)w.ntlObjType];
        bool changed = false;
        char name[48];
        std::snprintf(name, sizeof name, "%s", copy.name.c_str());
        // The name is taken over when Enter is pressed, and an empty one is ignored, so a type
        // can't lose its name here.
        if (ImGui::InputText(ui::labelFirst("Name", 6 * fh()).c_str(), name, sizeof name,
                             ImGuiInputTextFlags_EnterReturnsTrue) &&
            name[0]) {
            copy.name = name;
            changed = true;
        }
        // Both indices may point at something since removed. A valid sprite comes first in the
        // label, then a valid game object, and if neither is valid the type shows as a marker.
        const bool spriteOk = copy.sprite >= 0 && copy.sprite < (int)s.sprites.size();
        const bool objOk = copy.gameObject >= 0 && copy.gameObject < (int)s.gameObjects.size();
        const std::string spriteName = spriteOk ? s.sprites[(size_t)copy.sprite].name : std::string();
        // A sprite and a game object may share a name: every entry, and the closed combo, says which it is.
        // The kind comes first, so a long name the combo cuts off still shows it.
        const std::string looks = spriteOk ? kSpriteKind + spriteName
                                  : objOk  ? kObjectKind + s.gameObjects[(size_t)copy.gameObject].name
                                           : "(marker)";
        const bool looksOpen = ImGui::BeginCombo(ui::labelFirst("Looks like", 10 * fh()).c_str(), looks.c_str());
        if (!looksOpen) logItem(e, "looks");  // while open, the popup is the current window
        if (looksOpen) {
            if (ImGui::Selectable("(marker)", copy.sprite < 0 && copy.gameObject < 0)) {
                // The empty look name makes lookLike leave the type's name alone.
                lookLike(copy, -1, -1, "");
                changed = true;
            }
            ImGui::SeparatorText("Sprites");
            for (size_t k = 0; k < s.sprites.size(); ++k)
                if (ImGui::Selectable((kSpriteKind + s.sprites[k].name + "##spr" + std::to_string(k)).c_str(),
                                      copy.sprite == (int)k)) {
                    lookLike(copy, (int)k, -1, s.sprites[k].name);
                    changed = true;
                }
            if (!s.gameObjects.empty()) {
                ImGui::SeparatorText("Game Objects");
                for (size_t k = 0; k < s.gameObjects.size(); ++k) {
                    if (ImGui::Selectable((kObjectKind + s.gameObjects[k].name + "##go" + std::to_string(k)).c_str(),
                                          copy.gameObject == (int)k)) {
                        lookLike(copy, -1, (int)k, s.gameObjects[k].name, spriteName);
                        changed = true;
                    }
                    logItem(e, "looks" + std::to_string(k));
                }
            }
            ImGui::EndCombo();
        }
        bool decoration = copy.decoration != 0;
        if (ImGui::Checkbox("Decoration (can bake into the background)", &decoration)) {
            copy.decoration = decoration;
            changed = true;
        }
        logItem(e, "decoration");
        ImGui::TextDisabled("Properties (name = default)");
        // The removal waits until the loop has ended: erasing inside it would shift the later
        // properties while their rows are still being drawn.
        int removeAt = -1;
        for (size_t k = 0; k < copy.propNames.size(); ++k) {
            ImGui::PushID(3000 + (int)k);
            char pn[32];
            std::snprintf(pn, sizeof pn, "%s", copy.propNames[k].c_str());
            ImGui::SetNextItemWidth(4 * fh());
            if (ImGui::InputText("##pn", pn, sizeof pn, ImGuiInputTextFlags_EnterReturnsTrue) && pn[0]) {
                copy.propNames[k] = pn;
                changed = true;
            }
            ImGui::SameLine();
            // Names and defaults are parallel lists, and the defaults may be shorter. Missing ones
            // are filled with 0 in the copy so that the field has a value; this alone doesn't
            // count as a change.
            if (copy.propDefaults.size() <= k) copy.propDefaults.resize(k + 1, 0);
            int v = copy.propDefaults[k];
            ImGui::SetNextItemWidth(3 * fh());
            if (ImGui::InputInt("##pd", &v, 0, 0)) {
                copy.propDefaults[k] = v;
                changed = true;
            }
            ImGui::SameLine();
            if (ImGui::SmallButton("x")) removeAt = (int)k;
            ImGui::PopID();
        }
        if (removeAt >= 0) {
            copy.propNames.erase(copy.propNames.begin() + removeAt);
            if (removeAt < (int)copy.propDefaults.size()) copy.propDefaults.erase(copy.propDefaults.begin() + removeAt);
            changed = true;
        }
        if (ImGui::SmallButton(ICON_PLUS " Property")) {
            copy.propNames.push_back("prop" + std::to_string(copy.propNames.size() + 1));
            // Brings both lists to the same length. If there were more defaults than names, the
            // last slot still holds an old value after the resize, which is why it is set to 0
            // explicitly.
            copy.propDefaults.resize(copy.propNames.size(), 0);
            copy.propDefaults.back() = 0;
            changed = true;
        }
        if (changed) {
            // The copy carries all changes of this frame, so they become one step. The target is
            // the project, because object types are not part of a nametable file.
            step(e, "Object type", nes::EditProject);
            s.ntObjTypes[(size_t)w.ntlObjType] = copy;
            ++e.doc.revision;
        }
    }

    const nes::NtLayerContent* c = nes::layerContentIf(s.nametable, layer);
    // Selection kind 2 is an object. The index is checked against this screen's content, so a
    // selection left from elsewhere shows nothing.
    if (w.ntlSelKind == 2 && c && w.ntlSelIndex >= 0 && w.ntlSelIndex < (int)c->objects.size()) {
        nes::NtObject copy = c->objects[(size_t)w.ntlSelIndex];
        bool changed = false;
        ImGui::SeparatorText("Selected object");
        // An invalid type index shows "?" and hides the properties, but the combo still works, so
        // the object can be given a valid type.
        const bool typeOk = copy.type >= 0 && copy.type < (int)s.ntObjTypes.size();
        if (ImGui::BeginCombo(ui::labelFirst("Type", 6 * fh()).c_str(),
                              typeOk ? s.ntObjTypes[(size_t)copy.type].name.c_str() : "?")) {
            for (size_t k = 0; k < s.ntObjTypes.size(); ++k)
                if (ImGui::Selectable((s.ntObjTypes[k].name + "##t" + std::to_string(k)).c_str(), copy.type == (int)k)) {
                    copy.type = (int)k;
                    changed = true;
                }
            ImGui::EndCombo();
        }
        int pos[2] = {copy.x, copy.y};
        if (ImGui::InputInt2(ui::labelFirst("Position", 5 * fh()).c_str(), pos)) {
            copy.x = pos[0];
            copy.y = pos[1];
            changed = true;
        }
        bool flipped = copy.flipped != 0;
        if (ImGui::Checkbox("Flipped (faces left)", &flipped)) {
            copy.flipped = flipped;
            changed = true;
        }
        if (typeOk) {
            const nes::NtObjType& t = s.ntObjTypes[(size_t)copy.type];
            // Gives 0 for a property that has a name but no stored default.
            auto defaultOf = [&](size_t k) { return k < t.propDefaults.size() ? t.propDefaults[k] : 0; };
            for (size_t k = 0; k < t.propNames.size(); ++k) {
                ImGui::PushID(4000 + (int)k);
                // An object stores values only up to the highest property that was edited; later
                // ones show the type's default and follow it when it changes.
                int v = k < copy.props.size() ? copy.props[k] : defaultOf(k);
                // Editing fills the gap with defaults first. With defaults {1, 5, 9} and nothing
                // stored, setting the third property to 7 pushes 1, 5 and 9 and then overwrites
                // the last, giving {1, 5, 7}.
                if (ImGui::InputInt(ui::labelFirst(t.propNames[k].c_str(), 4 * fh()).c_str(), &v, 1, 100)) {
                    while (copy.props.size() <= k) copy.props.push_back(defaultOf(copy.props.size()));
                    copy.props[k] = v;
                    changed = true;
                }
                ImGui::PopID();
            }
        }
        if (changed) {
            step(e, "Object", nes::EditProject);
            nes::layerContent(s.nametable, layer).objects[(size_t)w.ntlSelIndex] = copy;
            ++e.doc.revision;
        }
    }

    ImGui::SeparatorText("This screen");
    // The NES can show 64 hardware sprites at once and 8 on one scanline. first is the total and
    // second the fullest row; each turns red once it passes its limit.
    const std::pair<int, int> load = nes::screenObjectLoad(s, s.nametable);
    ImGui::TextColored(load.first <= 64 ? kGreen : kRed, "%d hardware sprites", load.first);
    tip("Objects drawn at once on this screen (first frame), all Object layers");
    ImGui::SameLine(0, 0);
    ImGui::TextColored(load.second <= 8 ? kGreen : kRed, "  worst row %d", load.second);
    tip("Objects drawn at once on this screen (first frame), all Object layers");

    // The export runs from the dialog's callback when a path has been chosen, not here. The lambda
    // holds the editor by reference, so the editor must still exist at that point.
    if (ImGui::Button(ICON_EXPORT_CODE "  Export .s + .h..."))
        dialogs::requestSave("Export Objects", {{"ca65 source", "s"}}, "objects.s",
                             [&e](const std::string& path) { ntlayers::exportObjectsAsm(e, path); });
    logItem(e, "exportasm");
    ImGui::SameLine();
    if (ImGui::Button("JSON..."))
        dialogs::requestSave("Export Objects (JSON)", {{"JSON", "json"}}, "objects.json",
                             [&e](const std::string& path) { ntlayers::exportObjectsJson(e, path); });
    logItem(e, "exportjson");
}

}  // namespace

void Editor::drawNtLayers() {
    if (!showNametableLayers) return;
    ImGui::SetNextWindowSize(ImVec2(380, 640), ImGuiCond_FirstUseEver);
    const bool open = dock.beginFloating(ICON_LAYERS "  Nametable Layers###NtLayers", &showNametableLayers);
    // ImGui wants End for each Begin, also when the window is collapsed or hidden, so End is
    // called before this early return and the later one.
    if (!open) {
        ImGui::End();
        return;
    }
    nes::DocState& s = doc.state;
    NtLayersState& w = ntlWin;
    const int count = (int)s.ntLayerDefs.size();
    // The number of layers can change outside this window, for example through undo. -1 stays
    // allowed as the Tiles row, and with no layers it is the one value left.
    curNtLayer = std::clamp(curNtLayer, -1, count - 1);

    if (ImGui::Button(ICON_PLUS "  Bake layer")) ntlayers::addLayer(*this, 1);
    logItem(*this, "addbake");
    tip("Stamps (sprites, metatiles, tile blocks) and paths (terrain, repeated tiles or sprites)\nthat bake down into "
        "the real tiles. Editable until you bake them for good.");
    ImGui::SameLine();
    if (ImGui::Button(ICON_PLUS "  Object layer")) ntlayers::addLayer(*this, 2);
    logItem(*this, "addobject");
    tip("Enemies, items, doors... things the game spawns. Exported as tables, never baked\n(except types marked "
        "Decoration).");

    // The rows only note what was asked. Moving or deleting inside the loop would shift the
    // indices of rows not drawn yet.
    int moveLayer = -1, moveDelta = 0, deleteLayer = -1;
    ImGui::BeginChild("##ntllist", ImVec2(0, 6.5f * fh()), ImGuiChildFlags_Border | ImGuiChildFlags_ResizeY);
    // Runs from the last layer to the first, so the highest index is at the top of the list. That
    // is why "Move up" adds 1 to the index and "Move down" takes 1 away.
    for (int l = (int)s.ntLayerDefs.size() - 1; l >= 0; --l) {
        // A copy, so the rest of the row is drawn from one consistent set of values even when a
        // button in it has just changed the layer.
        const nes::NtLayerDef def = s.ntLayerDefs[(size_t)l];
        ImGui::PushID(1000 + l);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, ImGui::GetStyle().ItemSpacing.y));
        if (iconButton(def.visible ? ICON_EYE : ICON_EYE_OFF, "Show / hide", false, true)) {
            // The edit target depends on the layer's kind, so showing or hiding an object layer
            // leaves the nametable file's saved state alone.
            step(*this, "Layer visibility", nes::layerEditTarget(s, l));
            s.ntLayerDefs[(size_t)l].visible = !def.visible;
            ++doc.revision;
        }
        logItem(*this, "eye" + std::to_string(l));
        ImGui::SameLine();
        if (iconButton(def.locked ? ICON_LOCK : ICON_UNLOCK, "Lock: can't be edited on the Nametable", def.locked != 0,
                       true)) {
            step(*this, "Layer lock", nes::layerEditTarget(s, l));
            s.ntLayerDefs[(size_t)l].locked = !def.locked;
            ++doc.revision;
        }
        logItem(*this, "lock" + std::to_string(l));
        ImGui::SameLine();
        char label[96];
        std::snprintf(label, sizeof label, "%s %s  (%d)", def.kind == 2 ? ICON_SPRITE : ICON_BUILD, def.name.c_str(),
                      itemCount(s, l));
        // Leaves room at the right for the two square arrow buttons and the small gaps between
        // them.
        const float width = ImGui::GetContentRegionAvail().x - 2 * fh() - 4;
        if (ImGui::Selectable(label, curNtLayer == l, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(width, fh()))) {
            curNtLayer = l;
            // The selected item is an index into the previous layer's lists and would point at
            // something unrelated in the new one.
            w.ntlSelIndex = -1;
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                w.ntlRenaming = l;
                w.ntlRenameFocus = true;
                std::snprintf(w.ntlRenameBuf, sizeof w.ntlRenameBuf, "%s", def.name.c_str());
            }
        }
        logItem(*this, "row" + std::to_string(l));
        if (ImGui::BeginPopupContextItem("##ntlctx")) {
            if (ImGui::MenuItem("Rename...")) {
                w.ntlRenaming = l;
                w.ntlRenameFocus = true;
                std::snprintf(w.ntlRenameBuf, sizeof w.ntlRenameBuf, "%s", def.name.c_str());
            }
            if (ImGui::MenuItem(ICON_TRASH "  Delete layer")) deleteLayer = l;
            ImGui::EndPopup();
        }
        ImGui::SameLine();
        if (iconButton(ICON_ARROW_UP, "Move up", false, l < count - 1)) {
            moveLayer = l;
            moveDelta = 1;
        }
        logItem(*this, "up" + std::to_string(l));
        ImGui::SameLine();
        if (iconButton(ICON_ARROW_DOWN, "Move down", false, l > 0)) {
            moveLayer = l;
            moveDelta = -1;
        }
        logItem(*this, "down" + std::to_string(l));
        ImGui::PopStyleVar();
        ImGui::PopID();
    }
    ImGui::PushID(999);
    // Drawn after the loop, below all layers, since the nametable is what they lie on. -1 stands
    // for it everywhere in this window.
    if (ImGui::Selectable(ICON_GRID "  Tiles (the nametable)", curNtLayer == -1)) curNtLayer = -1;
    logItem(*this, "tiles");
    ImGui::PopID();
    ImGui::EndChild();

    if (moveLayer >= 0) {
        // The target is asked for while the index still means the layer being moved; after the
        // move another layer could be there.
        step(*this, "Move layer", nes::layerEditTarget(s, moveLayer));
        nes::moveNtLayer(s, moveLayer, moveDelta);
        // When the moved layer is the current one, the selection goes with it: layer 2 moved up
        // becomes 3 and stays selected.
        if (curNtLayer == moveLayer) curNtLayer += moveDelta;
        ++doc.revision;
    }
    if (deleteLayer >= 0) {
        // As with moving, the target must be found before the layer is gone. Afterwards the Tiles
        // row is selected, so no index to the deleted layer remains in use below.
        step(*this, "Delete layer", nes::layerEditTarget(s, deleteLayer));
        nes::deleteNtLayer(s, deleteLayer);
        ++doc.revision;
        curNtLayer = -1;
    }

    // The field stays open over several frames, and the layer may disappear in the meantime, so
    // its index is checked each time.
    if (w.ntlRenaming >= 0 && w.ntlRenaming < (int)s.ntLayerDefs.size()) {
        ImGui::SetNextItemWidth(-1);
        // Asked once per start: asking again before the field has taken the focus would cancel it.
        if (ImGui::IsWindowAppearing() || w.ntlRenameFocus) {
            // The double-click left the focus in the list's scope; the field below lies outside it.
            ImGui::SetFocusID(ImGui::GetID("##ntlren"), ImGui::GetCurrentWindow());
            ImGui::SetKeyboardFocusHere();
        }
        w.ntlRenameFocus = false;
        if (ImGui::InputText("##ntlren", w.ntlRenameBuf, sizeof w.ntlRenameBuf,
                             ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
            // Enter on an empty field closes it and keeps the old name. Escape closes it without a
            // step as well.
            if (w.ntlRenameBuf[0]) {
                step(*this, "Rename layer", nes::layerEditTarget(s, w.ntlRenaming));
                s.ntLayerDefs[(size_t)w.ntlRenaming].name = w.ntlRenameBuf;
                ++doc.revision;
            }
            w.ntlRenaming = -1;
        } else if (ImGui::IsItemActive() && ImGui::IsKeyPressed(ImGuiKey_Escape)) {
            w.ntlRenaming = -1;
        }
        logItem(*this, "rename");
    }

    // Read after the add, move and delete actions above, so the rest of the window works on the
    // layer that is current now.
    const int layer = curNtLayer;
    if (layer < 0) {
        ImGui::TextWrapped("The Tiles layer is the real nametable: paint it with the drawing tools. Select a Bake or "
                           "Object layer to place things on it on the Nametable instead.");
        ImGui::End();
        return;
    }
    // Taken only here, because the actions above can reallocate or reorder ntLayerDefs and would
    // leave an earlier reference pointing at the wrong place.
    nes::NtLayerDef& def = s.ntLayerDefs[(size_t)layer];
    const bool bakeLayer = def.kind != 2;
    // Stored as a fraction and shown in percent: 0.5 appears as 50. The slider ends at 5, so a
    // layer can't be made fully invisible with it; the eye button is there for that.
    float opacity = def.opacity * 100.0f;
    if (ImGui::SliderFloat(ui::labelFirst("Opacity", 5 * fh()).c_str(), &opacity, 5, 100, "%.0f%%")) {
        const float before = def.opacity;
        def.opacity = opacity / 100.0f;
        settingEdited(def.opacity, before);  // saved with the project
    }
    logItem(*this, "opacity");
    if (def.locked) ImGui::TextColored(kAmber, ICON_LOCK " Locked: unlock it to edit on the Nametable.");
    if (!def.visible) ImGui::TextColored(kAmber, ICON_EYE_OFF " Hidden: show it to edit on the Nametable.");

    ImGui::SeparatorText("Tool");
    // Changing the tool drops a half-drawn path and its curve stage, so that points from an
    // earlier attempt don't turn up in the next one. Clicking the active tool again does the same.
    auto toolButton = [&](int t, const char* icon, const char* tooltip) {
        if (iconButton(icon, tooltip, w.ntlTool == t, true)) {
            w.ntlTool = t;
            w.ntlDraftPath.points.clear();
            w.ntlCurveStage = 0;
        }
        logItem(*this, "tool" + std::to_string(t));
    };
    toolButton(0, ICON_SEL_RECT,
               "Select and move (drag). Right-click an item for more. Del deletes.\nPaths: drag points; Shift+drag an "
               "end to pull out a new point; Shift+click the line to add one;\nDel removes the selected point. Arrows "
               "nudge (Shift: 8 px).");
    ImGui::SameLine();
    // Tool 1 places things on both kinds of layer, a stamp on a bake layer and an object on an
    // object layer. Tools 2 and 3 are offered on bake layers alone.
    if (bakeLayer) toolButton(1, ICON_BRUSH, "Stamp: click to place");
    else toolButton(1, ICON_SPRITE, "Place objects: click on the Nametable");
    if (bakeLayer) {
        ImGui::SameLine();
        toolButton(2, ICON_CURVE,
                   "Path: click points (double-click, Enter or right-click ends; click the first point to close a "
                   "loop);\ncurve: drag, then move to bend and click");
        ImGui::SameLine();
        toolButton(3, ICON_PALETTE,
                   "Palette brush: paint BG palettes onto the layer's area (16 × 16, or 8 × 8 in MMC5).\nRight-click "
                   "erases (back to the stamps' own). Applied when it bakes.");
    }
    static const char* const kSnaps[4] = {"Auto (tiles 8, metatiles 16, sprites free)", "Off", "8 × 8", "16 × 16"};
    ImGui::Combo(ui::labelFirst("Snap", 7 * fh()).c_str(), &w.ntlSnap, kSnaps, 4);
    tip("Alt while dragging: no snap.");

    if (bakeLayer) {
        bakeToolSettings(*this, layer);
        ntlSelectedPathUi(layer);
    } else {
        objectSection(*this, layer);
    }
    // The sections above can edit the document, so the layer is checked again before bakeSection,
    // which uses it as an index without a test of its own.
    if (validLayer(s, layer)) bakeSection(*this, layer);
    ImGui::End();
}
