#include "nes/document.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace nes {

// --- Screens and map.

int screenCount(const DocState& s) {
    long long n = (long long)s.mapWidth * s.mapHeight;
    return n <= 0 || n > 0x7FFFFFFF ? 1 : (int)n;
}

const Nametable& screenAt(const DocState& s, int i) {
    if (i != s.curScreen && i >= 0 && i < (int)s.screens.size()) return s.screens[i];
    return s.nametable;
}

const Nametable& itemScreen(const DocState& s, int item, int screen) {
    if (s.screenItems.empty() || item == s.curScreenItem) {
        long long last = std::max(0LL, (long long)s.mapWidth * s.mapHeight - 1);
        long long c = screen < 0 ? 0 : std::min((long long)screen, last);
        if (c != s.curScreen && c < (long long)s.screens.size()) return s.screens[(size_t)c];
        return s.nametable;
    }
    const ScreenItem& e = s.screenItems[std::clamp(item, 0, (int)s.screenItems.size() - 1)];
    if (e.screens.empty()) return e.nametable;
    int k = std::clamp(screen, 0, (int)e.screens.size() - 1);
    return k != e.curScreen ? e.screens[k] : e.nametable;
}

void itemInfo(const DocState& s, int item, int& width, int& height, int& bank) {
    if (s.screenItems.empty() || item == s.curScreenItem) {
        width = s.mapWidth;
        height = s.mapHeight;
        bank = s.bgBank;
        return;
    }
    const ScreenItem& e = s.screenItems[std::clamp(item, 0, (int)s.screenItems.size() - 1)];
    width = e.mapWidth;
    height = e.mapHeight;
    bank = e.bgBank;
}

// One walk for both constness: the order here is the order the project file stores
// per-nametable data in, so it must never differ between readers and writers.
template <class State, class Fn>
static void walkNametables(State& s, const Fn& fn) {
    fn(s.nametable, s.bgBank);
    for (auto& nt : s.screens) fn(nt, s.bgBank);
    for (auto& item : s.screenItems) {
        fn(item.nametable, item.bgBank);
        for (auto& nt : item.screens) fn(nt, item.bgBank);
    }
}

void forEachNametable(DocState& s, const std::function<void(Nametable&, int)>& fn) {
    if (fn) walkNametables(s, fn);
}

void forEachNametable(const DocState& s, const std::function<void(const Nametable&, int)>& fn) {
    if (fn) walkNametables(s, fn);
}

// --- Palette sets.

static bool validPalSet(const DocState& s, int v) {
    return v >= 0 && v < std::max(1, (int)s.paletteSets.size());
}

const Palettes& paletteSetAt(const DocState& s, int i) {
    if (s.paletteSets.empty() || i == s.curPaletteSet) return s.palettes;
    return s.paletteSets[std::clamp(i, 0, (int)s.paletteSets.size() - 1)].palettes;
}

int itemPalSet(const DocState& s, int item) {
    if (item < 0 || item >= (int)s.screenItems.size()) return -1;
    int v = s.screenItems[item].paletteSetIndex;
    return validPalSet(s, v) ? v : -1;
}

int screenPalSet(const DocState& s, int item, int screen) {
    int entry = item;
    if (s.screenItems.empty() || item == s.curScreenItem) {
        if (screen >= 0 && screen < screenCount(s)) {
            const Nametable& n = (screen == s.curScreen || screen >= (int)s.screens.size())
                                     ? s.nametable
                                     : s.screens[screen];
            if (validPalSet(s, n.paletteSetIndex)) return n.paletteSetIndex;
        }
        entry = s.curScreenItem;
        if (entry < 0 || entry >= (int)s.screenItems.size()) return -1;
    } else {
        if (item < 0 || item >= (int)s.screenItems.size()) return -1;
        int v = itemScreen(s, item, screen).paletteSetIndex;
        if (validPalSet(s, v)) return v;
    }
    int v = s.screenItems[entry].paletteSetIndex;
    return validPalSet(s, v) ? v : -1;
}

int resolvedPalSet(const DocState& s, int item, int screen) {
    int v = screenPalSet(s, item, screen);
    return v >= 0 ? v : std::max(0, s.curPaletteSet);
}

// --- Game objects.

const char* objectDirName(int directionCount, int direction) {
    static const char* const k8[8] = {"Right",    "Left",    "Up",         "Down",
                                      "Up-right", "Up-left", "Down-right", "Down-left"};
    if (directionCount <= 1) return "Any";
    if (direction < 0 || direction > 7) return "?";
    return k8[direction];
}

// --- Document.

// The palette preview writes animated colours into the live palettes; put the true ones back
// before anything is copied into or out of the history.
void restorePreview(Document& d) {
    if (!d.previewBackup) return;
    d.state.palettes = *d.previewBackup;
    d.previewBackup = nullptr;
}

void Document::beginEdit(EditTarget target) {
    static const char* const kNames[4] = {"Tiles", "Palette", "Nametable", "Sprite"};
    int t = (int)target;
    if (t < 0 || t > 3) t = 3;  // an unknown target touches none of the files: like a sprite edit

    restorePreview(*this);
    // The snapshot shares the big pixel pieces with the live state (each is copied only when an
    // edit writes to it), so it costs little whatever the document's size. What it does copy goes
    // into the storage of a state that is about to go anyway (the oldest one when the history is
    // full, else an undone one that this edit clears). Taking the oldest first is what trimUndo
    // would do after the push, so the result is the same.
    size_t total = 0;
    for (const DocState& s : undoStack) total += stateBytes(s);
    if (!undoStack.empty() &&
        (undoStack.size() + 1 > kMaxUndo || total + stateBytes(state) > kMaxUndoBytes)) {
        DocState recycled = std::move(undoStack.front());
        undoStack.pop_front();
        if (!undoLabels.empty()) undoLabels.pop_front();
        if (!undoFiles.empty()) undoFiles.pop_front();
        recycled = state;
        undoStack.push_back(std::move(recycled));
    } else if (!redoStack.empty()) {
        DocState recycled = std::move(redoStack.back());
        redoStack.pop_back();
        recycled = state;
        undoStack.push_back(std::move(recycled));
    } else {
        undoStack.push_back(state);
    }
    std::string label = kNames[t];
    if (!editContext.empty() && t != 1) label = editContext + " \xC2\xB7 " + label;
    undoLabels.push_back(std::move(label));
    undoFiles.emplace_back();
    trimUndo();
    redoStack.clear();
    redoLabels.clear();
    redoFiles.clear();

    projectDirty = 1;
    if (t == 1) palDirty = 1;
    if (t == 2) namDirty = 1;
    if (t == 0) chrDirty = 1;
}

void Document::beginReplace() {
    DocFiles before = files();  // as they are, before the step marks them changed
    beginEdit(EditTiles);
    undoFiles.back() = std::move(before);
}

DocFiles Document::files() const {
    DocFiles f;
    f.chrPath = chrPath, f.palPath = palPath, f.namPath = namPath, f.projectPath = projectPath;
    f.chrDirty = chrDirty, f.palDirty = palDirty, f.namDirty = namDirty, f.projectDirty = projectDirty;
    f.sideFiles = sideFiles;
    return f;
}

void Document::setFiles(const DocFiles& f) {
    chrPath = f.chrPath, palPath = f.palPath, namPath = f.namPath, projectPath = f.projectPath;
    chrDirty = f.chrDirty, palDirty = f.palDirty, namDirty = f.namDirty, projectDirty = f.projectDirty;
    sideFiles = f.sideFiles;
}

// Undo and redo are one move in opposite directions between the two lists.
static bool stepHistory(Document& d, std::deque<DocState>& from, std::deque<std::string>& fromLabels,
                        std::deque<std::optional<DocFiles>>& fromFiles, std::deque<DocState>& to,
                        std::deque<std::string>& toLabels, std::deque<std::optional<DocFiles>>& toFiles) {
    if (from.empty()) return false;
    restorePreview(d);
    DocState taken = std::move(from.back());
    from.pop_back();
    toLabels.push_back(fromLabels.empty() ? std::string() : fromLabels.back());
    if (!fromLabels.empty()) fromLabels.pop_back();
    std::optional<DocFiles> files;
    if (!fromFiles.empty()) {
        files = std::move(fromFiles.back());
        fromFiles.pop_back();
    }
    // A step that replaced the whole document swaps the files back with the state: the ones in use
    // go with the state it leaves, as they are before this step marks anything, and the taken
    // ones, saved state and all, are in use again.
    toFiles.push_back(files ? std::optional<DocFiles>(d.files()) : std::nullopt);

    d.markDiff(d.state, taken);
    if (files) d.setFiles(*files);
    // Reference pictures and the display mask are view settings, not art, and record no step of
    // their own: stepping through edits must not hide or move the picture the user is tracing, nor
    // turn greyscale or emphasis back to what they were at that edit.
    for (int i = 0; i < 3; ++i) taken.refImages[i] = d.state.refImages[i];
    taken.ppuMask = d.state.ppuMask;
    to.push_back(std::move(d.state));
    d.state = std::move(taken);
    ++d.revision;
    return true;
}

bool Document::undo() { return stepHistory(*this, undoStack, undoLabels, undoFiles, redoStack, redoLabels, redoFiles); }

bool Document::redo() { return stepHistory(*this, redoStack, redoLabels, redoFiles, undoStack, undoLabels, undoFiles); }

void Document::reset() {
    previewBackup = nullptr;
    state = DocState();
    chrPath.clear();
    palPath.clear();
    namPath.clear();
    projectPath.clear();
    chrDirty = palDirty = namDirty = projectDirty = 0;
    sideFiles = SideFileLayout();
    undoStack.clear();
    redoStack.clear();
    undoLabels.clear();
    redoLabels.clear();
    undoFiles.clear();
    redoFiles.clear();
    ++revision;
}

void Document::markDiff(const DocState& a, const DocState& b) {
    projectDirty = 1;
    // Only the composite counts: pixels of a hidden layer change nothing a CHR file holds.
    if (a.chr.tileCount != b.chr.tileCount || a.chr.composite != b.chr.composite) chrDirty = 1;
    if (std::memcmp(a.palettes.colors, b.palettes.colors, sizeof a.palettes.colors) != 0)
        palDirty = 1;
    if (a.nametable != b.nametable) namDirty = 1;
}

size_t Document::stateBytes(const DocState& s) {
    size_t n = s.chr.byteSize() + 3192;  // live nametable and palettes
    for (const Sprite& sp : s.sprites) n += sp.byteSize();
    n += 3160 * s.screens.size();
    n += 20 * s.metatiles.size();
    for (const ScreenItem& it : s.screenItems) n += 3264 + 3160 * it.screens.size();
    return n;
}

void Document::trimUndo() {
    size_t total = 0;
    for (const DocState& s : undoStack) total += stateBytes(s);
    while (undoStack.size() > 1 && (undoStack.size() > kMaxUndo || total > kMaxUndoBytes)) {
        total -= stateBytes(undoStack.front());
        undoStack.pop_front();
        if (!undoLabels.empty()) undoLabels.pop_front();
        if (!undoFiles.empty()) undoFiles.pop_front();
    }
}

}  // namespace nes
