// The operations on the selected items of the current nametable layer (copy, paste, duplicate,
// delete, flips, nudging, bringing to the front, re-homing to the map screen an item lies on) and
// the hook every layer edit ends with. Keys, the canvas and the Nametable Layers window all come
// here, so each operation is one undo step whichever way it was asked for.
#include <algorithm>
#include <cmath>

#include "app/editor.h"
#include "nes/screens.h"
#include "nes/layer_bake.h"
#include "nes/layer_paths.h"
#include "nes/ntlayer_model.h"

namespace {

// Guards the indexing of ntLayerDefs: a negative index, or one equal to the number of layers, is
// refused.
bool validLayerOf(const nes::DocState& s, int layer) { return layer >= 0 && layer < (int)s.ntLayerDefs.size(); }

void movePath(nes::NtPath& p, int dx, int dy) {
    for (auto& pt : p.points) {
        pt[0] += dx;
        pt[1] += dy;
    }
}

// The paste offset: each paste lands a step further on.
void offsetItem(nes::NtStamp& st) {
    // Stamps and paths step 8 pixels on both axes. Objects step 16 sideways only, so a pasted
    // object keeps its height.
    st.x += 8;
    st.y += 8;
}
void offsetItem(nes::NtPath& p) { movePath(p, 8, 8); }
void offsetItem(nes::NtObject& o) { o.x += 16; }

// Moves `item` by the paste offset and appends a copy of it; returns the copy's index.
template <class Item>
int appendOffset(std::vector<Item>& list, Item& item) {
    offsetItem(item);
    list.push_back(item);
    return (int)list.size() - 1;
}

// Moves a whole stamp, path or object.
void moveItem(nes::NtLayerContent& c, int kind, size_t i, int dx, int dy) {
    // The index is not checked here, and a kind other than 0 or 1 is taken as an object, so
    // callers ask itemExists first.
    if (kind == 0) {
        c.stamps[i].x += dx;
        c.stamps[i].y += dy;
    } else if (kind == 1) {
        movePath(c.paths[i], dx, dy);
    } else {
        c.objects[i].x += dx;
        c.objects[i].y += dy;
    }
}

// The start of an operation on the selection: null when the current layer is not valid or nothing
// is selected; else the operation's undo step is open and the layer's live content is returned.
nes::NtLayerContent* openStep(Editor& e, const char* label) {
    // Only a negative selection index is refused here. The index may still lie past the end of its
    // list, so callers test itemExists on the content they get, and finish with ntLayerEdited.
    if (!validLayerOf(e.doc.state, e.curNtLayer) || e.ntlWin.ntlSelIndex < 0) return nullptr;
    e.doc.editContext = label;
    e.doc.beginEdit(nes::layerEditTarget(e.doc.state, e.curNtLayer));
    return &nes::layerContent(e.doc.state.nametable, e.curNtLayer);
}

}  // namespace

// Kind 0 means stamps, 1 paths and 2 objects, each with its own list and numbering. Selections are
// plain indices that can outlive their items, so this is asked before an index is used; an unknown
// kind names no item.
bool ntlayers::itemExists(const nes::NtLayerContent& c, int kind, int index) {
    if (index < 0) return false;
    switch (kind) {
        case 0: return index < (int)c.stamps.size();
        case 1: return index < (int)c.paths.size();
        case 2: return index < (int)c.objects.size();
        default: return false;
    }
}

using ntlayers::itemExists;

namespace {

// Erasing moves the later items of the same list down by one, so deleting several must go from the
// highest index to the lowest. The index has to exist already.
void eraseItem(nes::NtLayerContent& c, int kind, int index) {
    if (kind == 0) c.stamps.erase(c.stamps.begin() + index);
    else if (kind == 1) c.paths.erase(c.paths.begin() + index);
    else c.objects.erase(c.objects.begin() + index);
}

}  // namespace

// Call this after the content has been changed, since the bake works from the document as it is
// now. An invalid layer returns before the revision is touched.
void Editor::ntLayerEdited(int layer) {
    nes::DocState& s = doc.state;
    if (!validLayerOf(s, layer)) return;
    if (s.ntLayerDefs[(size_t)layer].autoBake) {
        // A failed bake is only reported: the layer edit stays, and the revision still goes up.
        const nes::BakeResult r = nes::bakeLayerScreens(s, layer, true, &currentBuild(), false);
        if (!r.ok) setStatus("Auto-bake: " + r.message);
    }
    // Pictures keyed on the revision, such as the floating selection's in ntSelRenderFloat, are
    // rendered again after this.
    ++doc.revision;
}

// Copying only reads the document: it opens no undo step, and a layer without content on this
// screen leaves the clipboard as it was.
void Editor::ntlCopy() {
    NtLayersState& w = ntlWin;
    const nes::DocState& s = doc.state;
    if (!validLayerOf(s, curNtLayer) || w.ntlSelIndex < 0) return;
    const nes::NtLayerContent* c = nes::layerContentIf(s.nametable, curNtLayer);
    if (!c) return;
    // An empty group is how ntlPaste knows to use the single-item slots, so an earlier group must
    // go before a single item is stored.
    w.ntlClipGroup.clear();
    if (w.ntlSelItems.size() >= 2) {
        nes::NtLayerContent group;
        for (const auto& [kind, index] : w.ntlSelItems) {
            if (!itemExists(*c, kind, index)) continue;
            if (kind == 0) group.stamps.push_back(c->stamps[(size_t)index]);
            else if (kind == 1) group.paths.push_back(c->paths[(size_t)index]);
            else group.objects.push_back(c->objects[(size_t)index]);
        }
        w.ntlClipGroup.push_back(std::move(group));
        // For a group this value only tells object layers from the others, which is all ntlPaste
        // compares. A group made of paths alone is therefore stored as 0 too.
        w.ntlClipKind = s.ntLayerDefs[(size_t)curNtLayer].kind == 2 ? 2 : 0;
        setStatus("Copied " + std::to_string(w.ntlSelItems.size()) + " items. Ctrl+V pastes them (on any screen).");
        return;
    }
    // Minus one marks the clipboard as empty. It is set before the check, so a selection whose
    // item is gone leaves nothing to paste.
    w.ntlClipKind = -1;
    if (!itemExists(*c, w.ntlSelKind, w.ntlSelIndex)) return;
    const size_t i = (size_t)w.ntlSelIndex;
    if (w.ntlSelKind == 0) w.ntlClipStamp = c->stamps[i];
    else if (w.ntlSelKind == 1) w.ntlClipPath = c->paths[i];
    else w.ntlClipObject = c->objects[i];
    w.ntlClipKind = w.ntlSelKind;
    setStatus("Copied. Ctrl+V pastes it (on any screen).");
}

void Editor::ntlPaste() {
    NtLayersState& w = ntlWin;
    nes::DocState& s = doc.state;
    if (!validLayerOf(s, curNtLayer) || w.ntlClipKind < 0) return;
    const bool objectLayer = s.ntLayerDefs[(size_t)curNtLayer].kind == 2;
    // Stamps and paths (0 and 1) may go to any layer that is not an object layer, objects only to
    // an object layer. The refusal comes before beginEdit, so it leaves no undo step.
    if ((w.ntlClipKind == 2) != objectLayer) {
        setStatus(objectLayer ? "That was copied from a Bake layer." : "That was copied from an Object layer.");
        return;
    }
    doc.editContext = "Paste";
    doc.beginEdit(nes::layerEditTarget(doc.state, curNtLayer));
    nes::NtLayerContent& c = nes::layerContent(s.nametable, curNtLayer);
    if (w.ntlClipGroup.empty()) {
        const int index = w.ntlClipKind == 0   ? appendOffset(c.stamps, w.ntlClipStamp)
                          : w.ntlClipKind == 1 ? appendOffset(c.paths, w.ntlClipPath)
                                               : appendOffset(c.objects, w.ntlClipObject);
        // The pasted item becomes the only selection, which ntlRehome below relies on: it moves
        // the item named by ntlSelKind and ntlSelIndex.
        w.ntlSelItems.clear();
        w.ntlSelKind = w.ntlClipKind;
        w.ntlSelIndex = index;
        w.ntlSelPoint = -1;
        // This may switch to another screen, so the reference c must not be used after it.
        ntlRehome();
    } else {
        // A group is pasted whole onto the current screen; its items are not re-homed one by one.
        nes::NtLayerContent& clip = w.ntlClipGroup[0];
        w.ntlSelItems.clear();
        for (nes::NtStamp& st : clip.stamps) w.ntlSelItems.push_back({0, appendOffset(c.stamps, st)});
        for (nes::NtPath& p : clip.paths) w.ntlSelItems.push_back({1, appendOffset(c.paths, p)});
        for (nes::NtObject& o : clip.objects) w.ntlSelItems.push_back({2, appendOffset(c.objects, o)});
        if (!w.ntlSelItems.empty()) {
            // The last item pasted becomes the main selection, the one that single-item operations
            // and the "is anything selected" tests look at.
            w.ntlSelKind = w.ntlSelItems.back().first;
            w.ntlSelIndex = w.ntlSelItems.back().second;
        }
        // The other operations treat fewer than two entries as a single selection, so a group of
        // one is reduced to ntlSelKind and ntlSelIndex.
        if (w.ntlSelItems.size() == 1) w.ntlSelItems.clear();
        w.ntlSelPoint = -1;
    }
    ntLayerEdited(curNtLayer);
}

void Editor::ntlDuplicate() {
    NtLayersState& w = ntlWin;
    nes::DocState& s = doc.state;
    if (!validLayerOf(s, curNtLayer) || w.ntlSelIndex < 0) return;
    if (w.ntlSelItems.size() >= 2) {
        // A group goes through the clipboard, which is then put back as it was.
        std::vector<nes::NtLayerContent> group = w.ntlClipGroup;
        const int kind = w.ntlClipKind;
        // ntlPaste opens the undo step and calls ntLayerEdited itself, so this branch returns
        // without doing either.
        ntlCopy();
        ntlPaste();
        w.ntlClipGroup = std::move(group);
        w.ntlClipKind = kind;
        return;
    }
    doc.editContext = "Duplicate";
    doc.beginEdit(nes::layerEditTarget(doc.state, curNtLayer));
    nes::NtLayerContent& c = nes::layerContent(s.nametable, curNtLayer);
    if (itemExists(c, w.ntlSelKind, w.ntlSelIndex)) {
        const size_t i = (size_t)w.ntlSelIndex;
        if (w.ntlSelKind == 0) {
            // A local copy takes the offset, so the original stays put. The selection moves to the
            // new item, and duplicating again continues from there: 40, 48, 56.
            nes::NtStamp st = c.stamps[i];
            w.ntlSelIndex = appendOffset(c.stamps, st);
        } else if (w.ntlSelKind == 1) {
            nes::NtPath p = c.paths[i];
            w.ntlSelIndex = appendOffset(c.paths, p);
        } else {
            nes::NtObject o = c.objects[i];
            w.ntlSelIndex = appendOffset(c.objects, o);
        }
    }
    ntLayerEdited(curNtLayer);
}

// Selection indices mean something only within one layer on one screen. When either has changed,
// the same numbers would name unrelated items, so the selection is dropped.
void Editor::ntlForgetOthersSelection() {
    NtLayersState& w = ntlWin;
    // Layer and screen packed into one number: layer 2 on screen 5 gives 2 * 4096 + 5 = 8197. It
    // stays unique while screen numbers are below 4096, and ntlRehome must build it the same way.
    const int owner = curNtLayer * 4096 + doc.state.curScreen;
    if (owner == w.ntlSelOwner) return;
    // None recorded yet (the canvas not drawn so far): the selection is the current one's.
    if (w.ntlSelOwner < 0) {
        w.ntlSelOwner = owner;
        return;
    }
    w.ntlSelItems.clear();
    w.ntlSelIndex = -1;
    w.ntlSelPoint = -1;
    w.ntlSelOwner = owner;
}

void Editor::ntlDeleteSelected() {
    NtLayersState& w = ntlWin;
    nes::DocState& s = doc.state;
    if (!validLayerOf(s, curNtLayer) || w.ntlSelIndex < 0) return;
    nes::NtLayerContent& c = nes::layerContent(s.nametable, curNtLayer);
    if (w.ntlSelItems.size() >= 2) {
        doc.editContext = "Delete " + std::to_string(w.ntlSelItems.size()) + " items";
        doc.beginEdit(nes::layerEditTarget(doc.state, curNtLayer));
        // Sorting ignores the kind, which is harmless because each kind has its own list. Stamps 1
        // and 3 with path 4 go as path 4, stamp 3, stamp 1.
        std::vector<std::pair<int, int>> order = w.ntlSelItems;
        // Largest index first, so the entries still to come keep naming their items.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [kind, index] : order) {
            if (itemExists(c, kind, index)) eraseItem(c, kind, index);
        }
        w.ntlSelItems.clear();
        w.ntlSelPoint = -1;
        w.ntlSelIndex = -1;
        ntLayerEdited(curNtLayer);
        return;
    }
    // With a point of a path selected, only that point is deleted and the path stays selected.
    if (w.ntlSelKind == 1 && w.ntlSelPoint >= 0 && itemExists(c, 1, w.ntlSelIndex)) {
        nes::NtPath& path = c.paths[(size_t)w.ntlSelIndex];
        // The removal is tried on a copy, so whether it is allowed is known before an undo step is
        // opened.
        nes::NtPath changed = path;
        if (!nes::pathRemovePoint(changed, w.ntlSelPoint)) {
            // A refusal changes nothing: no undo step, no changed flag.
            setStatus("A path keeps at least its two ends.");
            w.ntlSelPoint = -1;
            w.ntlGestureEdited = false;
            return;
        }
        doc.editContext = "Delete point";
        doc.beginEdit(nes::layerEditTarget(doc.state, curNtLayer));
        nes::layerContent(s.nametable, curNtLayer).paths[(size_t)w.ntlSelIndex] = std::move(changed);
        w.ntlSelPoint = -1;
    } else {
        doc.editContext = "Delete";
        doc.beginEdit(nes::layerEditTarget(doc.state, curNtLayer));
        nes::NtLayerContent& live = nes::layerContent(s.nametable, curNtLayer);
        if (itemExists(live, w.ntlSelKind, w.ntlSelIndex)) eraseItem(live, w.ntlSelKind, w.ntlSelIndex);
        // The old index would now name the item that followed the deleted one.
        w.ntlSelIndex = -1;
    }
    ntLayerEdited(curNtLayer);
    w.ntlGestureEdited = false;
}

// The direction matters only for stamps, which have a flag for each axis. A path toggles its
// random flips and an object its single flag, whichever direction was asked for.
void Editor::ntlFlip(bool horizontal) {
    NtLayersState& w = ntlWin;
    nes::NtLayerContent* open = openStep(*this, "Flip");
    if (!open) return;
    nes::NtLayerContent& c = *open;
    std::vector<std::pair<int, int>> items = w.ntlSelItems;
    // A single selection is turned into a list of one, so the loop serves both cases.
    if (items.size() < 2) items = {{w.ntlSelKind, w.ntlSelIndex}};
    for (const auto& [kind, index] : items) {
        if (!itemExists(c, kind, index)) continue;
        if (kind == 0) {
            uint8_t& f = horizontal ? c.stamps[(size_t)index].flipH : c.stamps[(size_t)index].flipV;
            f = !f;
        } else if (kind == 1) {
            c.paths[(size_t)index].randomFlips = !c.paths[(size_t)index].randomFlips;
        } else {
            c.objects[(size_t)index].flipped = !c.objects[(size_t)index].flipped;
        }
    }
    ntLayerEdited(curNtLayer);
}

// Acts on the one path in ntlSelIndex, even within a group. False means it did not apply and
// nothing was changed; true means the edit, its undo step and the status line are done.
bool Editor::ntlFlipSolidSide() {
    // Indexed by the solidSide value that is stored below, so the order must match those numbers.
    static const char* const kNames[6] = {"", "none", "left of the line", "right of the line", "above", "below"};
    NtLayersState& w = ntlWin;
    nes::DocState& s = doc.state;
    if (!validLayerOf(s, curNtLayer) || w.ntlSelKind != 1) return false;
    const nes::NtLayerContent* c = nes::layerContentIf(s.nametable, curNtLayer);
    if (!c || !itemExists(*c, 1, w.ntlSelIndex)) return false;
    const nes::NtPath& path = c->paths[(size_t)w.ntlSelIndex];
    if (path.brush != 0) return false;
    // Sides 2 and 3 swap, and 5 becomes 4. Everything not listed, 4 included, becomes 5.
    int d = 5;
    switch (nes::pathSolidSide(path)) {
        case 2: d = 3; break;
        case 3: d = 2; break;
        case 5: d = 4; break;
        // Here the new side depends on which way the outline runs. The sum is twice the signed
        // area, and only its sign counts: (0,0), (8,0), (8,8), (0,8) gives 128, so side 2; the
        // same square listed backwards gives -128, so side 3. The modulo joins the last point to
        // the first.
        case 6: {
            const auto poly = nes::pathPolygon(path);
            double area = 0;
            for (size_t i = 0; i < poly.size(); ++i) {
                const auto& a = poly[i];
                const auto& b = poly[(i + 1) % poly.size()];
                area += a.x * b.y - b.x * a.y;
            }
            d = area > 0 ? 2 : 3;
            break;
        }
        default: d = 5; break;
    }
    doc.editContext = "Flip solid side";
    doc.beginEdit(nes::layerEditTarget(doc.state, curNtLayer));
    nes::layerContent(s.nametable, curNtLayer).paths[(size_t)w.ntlSelIndex].solidSide = (uint8_t)d;
    ntLayerEdited(curNtLayer);
    setStatus(std::string("Solid side: ") + kNames[d] + ".");
    return true;
}

// Moves only the items listed in ntlSelItems, so a single selection held just in ntlSelIndex is
// not touched. It opens no undo step and does not call ntLayerEdited: the caller does both, as
// ntlNudge shows.
void Editor::ntlMoveSelected(int dx, int dy) {
    NtLayersState& w = ntlWin;
    nes::DocState& s = doc.state;
    if (!validLayerOf(s, curNtLayer)) return;
    nes::NtLayerContent& c = nes::layerContent(s.nametable, curNtLayer);
    for (const auto& [kind, index] : w.ntlSelItems) {
        if (itemExists(c, kind, index)) moveItem(c, kind, (size_t)index, dx, dy);
    }
}

void Editor::ntlNudge(int dx, int dy) {
    NtLayersState& w = ntlWin;
    nes::DocState& s = doc.state;
    if (!validLayerOf(s, curNtLayer) || w.ntlSelIndex < 0) return;
    // GetIO needs an ImGui context, so without one the step is taken as given. With Shift held, a
    // step of 1 becomes 8 pixels.
    if (ImGui::GetCurrentContext() && ImGui::GetIO().KeyShift) {
        dx *= 8;
        dy *= 8;
    }
    doc.editContext = "Nudge";
    doc.beginEdit(nes::layerEditTarget(doc.state, curNtLayer));
    const int layer = curNtLayer;
    if (w.ntlSelItems.size() >= 2) {
        ntlMoveSelected(dx, dy);
    } else {
        nes::NtLayerContent& c = nes::layerContent(s.nametable, layer);
        if (itemExists(c, w.ntlSelKind, w.ntlSelIndex)) {
            const size_t i = (size_t)w.ntlSelIndex;
            // A selected point moves alone and reshapes its path; otherwise the whole item moves.
            if (w.ntlSelKind == 1 && w.ntlSelPoint >= 0 && w.ntlSelPoint < (int)c.paths[i].points.size()) {
                c.paths[i].points[(size_t)w.ntlSelPoint][0] += dx;
                c.paths[i].points[(size_t)w.ntlSelPoint][1] += dy;
            } else {
                moveItem(c, w.ntlSelKind, i, dx, dy);
            }
        }
        // Only a single item can change screens; a nudged group stays with the current one.
        ntlRehome();
    }
    ntLayerEdited(layer);
}

void Editor::ntlToFront() {
    NtLayersState& w = ntlWin;
    nes::NtLayerContent* open = openStep(*this, "Bring to front");
    if (!open) return;
    nes::NtLayerContent& c = *open;
    // The end of a list is its front. The item is copied out before the erase, and its new index
    // is returned: item 1 of 5 becomes item 4.
    auto toEnd = [](auto& list, int index) {
        auto item = list[(size_t)index];
        list.erase(list.begin() + index);
        list.push_back(std::move(item));
        return (int)list.size() - 1;
    };
    if (w.ntlSelItems.size() < 2) {
        if (itemExists(c, w.ntlSelKind, w.ntlSelIndex)) {
            if (w.ntlSelKind == 0) w.ntlSelIndex = toEnd(c.stamps, w.ntlSelIndex);
            else if (w.ntlSelKind == 1) w.ntlSelIndex = toEnd(c.paths, w.ntlSelIndex);
            else w.ntlSelIndex = toEnd(c.objects, w.ntlSelIndex);
        }
        ntLayerEdited(curNtLayer);
        return;
    }
    std::vector<std::pair<int, int>> sel;
    // Splits a list into unchosen and chosen items, keeping the order within each part. With
    // stamps 0 to 4 and 1 and 3 chosen, the list becomes 0, 2, 4, 1, 3 and the selection becomes
    // indices 3 and 4. A kind with no entries is left alone.
    auto regroup = [&](auto& list, int kind) {
        std::vector<bool> chosen(list.size(), false);
        int entries = 0;
        for (const auto& [k, index] : w.ntlSelItems)
            if (k == kind) {
                ++entries;
                if (index >= 0 && index < (int)list.size()) chosen[(size_t)index] = true;
            }
        if (entries == 0) return;
        std::remove_reference_t<decltype(list)> front, back;
        for (size_t i = 0; i < list.size(); ++i) (chosen[i] ? back : front).push_back(list[i]);
        const int u = (int)front.size();
        front.insert(front.end(), back.begin(), back.end());
        list = std::move(front);
        for (int i = 0; i < entries; ++i) sel.push_back({kind, u + i});
    };
    regroup(c.stamps, 0);
    regroup(c.paths, 1);
    regroup(c.objects, 2);
    // Replaced only after all three lists are done, because regroup reads the old entries for each
    // kind.
    w.ntlSelItems = sel;
    if (!sel.empty()) {
        w.ntlSelKind = sel.back().first;
        w.ntlSelIndex = sel.back().second;
    }
    ntLayerEdited(curNtLayer);
}

// Runs inside the undo step its caller has opened. It applies only in map mode with more than one
// screen, and may change the current screen, so callers must fetch layer content again afterwards.
void Editor::ntlRehome() {
    NtLayersState& w = ntlWin;
    nes::DocState& s = doc.state;
    if (!ntWin.ntMapMode || !validLayerOf(s, curNtLayer) || w.ntlSelIndex < 0 || nes::screenCount(s) <= 1) return;
    const nes::NtLayerContent* c = nes::layerContentIf(s.nametable, curNtLayer);
    if (!c || !itemExists(*c, w.ntlSelKind, w.ntlSelIndex)) return;
    const size_t i = (size_t)w.ntlSelIndex;
    long long px = 0, py = 0;
    if (w.ntlSelKind == 2) {
        px = c->objects[i].x;
        py = c->objects[i].y;
    } else if (w.ntlSelKind == 0) {
        int x0, y0, x1, y1;
        // A stamp belongs to the screen its centre lies on: a box from x = 250 to 274 has its
        // centre at 262, one screen to the right.
        nes::stampBox(s, c->stamps[i], x0, y0, x1, y1);
        px = ((long long)x0 + x1) / 2;
        py = ((long long)y0 + y1) / 2;
    } else {
        int dx = 0, dy = 0;
        nes::pathHomeOffset(c->paths[i], dx, dy);
        // The path's offset is already in whole screens; it is turned into pixels so that the
        // conversion below serves all three kinds.
        px = 256LL * dx;
        py = 240LL * dy;
    }
    const int sx = (int)nes::screenOffsetOf(px, 256), sy = (int)nes::screenOffsetOf(py, 240);
    if (sx == 0 && sy == 0) return;
    const int mw = std::max(1, s.mapWidth), mh = std::max(1, s.mapHeight);
    // Screens are numbered row by row. On a map 4 wide, screen 5 is column 1, row 1; with sx = 1
    // the target is column 2, so 1 * 4 + 2 = 6.
    const int col = sx + s.curScreen % mw, row = sy + s.curScreen / mw;
    // Without this check a column past the right edge would wrap: column 4 of row 1 would come out
    // as screen 8, the start of row 2.
    if (col < 0 || row < 0 || col >= mw || row >= mh) {
        setStatus("That's past the edge of the map: it stays with this screen (add screens in Map mode).");
        return;
    }
    const int layer = curNtLayer, kind = w.ntlSelKind;
    nes::NtLayerContent& from = nes::layerContent(s.nametable, layer);
    // Only the one matching the kind is filled. The others stay blank, so shifting all three when
    // the switch fails does no harm.
    nes::NtStamp stamp;
    nes::NtPath path;
    nes::NtObject object;
    if (kind == 0) {
        stamp = from.stamps[i];
        from.stamps.erase(from.stamps.begin() + (long)i);
        // Coordinates are relative to their screen, so the item keeps its place on the map: x =
        // 262 becomes 6 one screen to the right.
        stamp.x -= 256 * sx;
        stamp.y -= 240 * sy;
    } else if (kind == 1) {
        path = from.paths[i];
        from.paths.erase(from.paths.begin() + (long)i);
        movePath(path, -256 * sx, -240 * sy);
    } else {
        object = from.objects[i];
        from.objects.erase(from.objects.begin() + (long)i);
        object.x -= 256 * sx;
        object.y -= 240 * sy;
    }
    const int target = row * mw + col;
    // The item must be out of the old screen's content by now, because s.nametable is read as the
    // target's after the switch.
    setScreen(target);
    // Should the switch not happen, the item goes back where it was, with its old coordinates.
    const bool moved = s.curScreen == target;
    if (!moved) {
        stamp.x += 256 * sx;
        stamp.y += 240 * sy;
        movePath(path, 256 * sx, 240 * sy);
        object.x += 256 * sx;
        object.y += 240 * sy;
    }
    // Fetched again rather than reusing `from`, which was taken before the switch.
    nes::NtLayerContent& to = nes::layerContent(s.nametable, layer);
    if (kind == 0) {
        to.stamps.push_back(stamp);
        w.ntlSelIndex = (int)to.stamps.size() - 1;
    } else if (kind == 1) {
        to.paths.push_back(path);
        w.ntlSelIndex = (int)to.paths.size() - 1;
    } else {
        to.objects.push_back(object);
        w.ntlSelIndex = (int)to.objects.size() - 1;
    }
    if (!moved) return;
    // Without the new owner, ntlForgetOthersSelection would take the selection for another
    // screen's and clear it.
    w.ntlSelOwner = curNtLayer * 4096 + s.curScreen;  // the selection went with its item
    // Counted in screens, not pixels.
    w.ntlRehomeDx = sx;
    w.ntlRehomeDy = sy;
    setStatus("Moved it to map screen " + std::to_string(target) + " (" + std::to_string(col) + ", " +
              std::to_string(row) + ").");
}

// A choice of -1 means automatic: 4 for a metatile, else the current sub-palette, 0 to 3. Other
// values are clamped to 0 to 4, so 7 gives 4.
int Editor::ntlNewPalette(bool metatile) const {
    const int choice = ntlWin.ntlPaletteChoice;
    if (choice == -1) return metatile ? 4 : (subPalette & 3);
    return std::clamp(choice, 0, 4);
}
