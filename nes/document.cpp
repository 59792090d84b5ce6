#include "nes/document.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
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

const Nametable* namFileScreen(const DocState& s) {
    if (s.namItem < 0 || (s.namItem > 0 && s.namItem >= (int)s.screenItems.size())) return nullptr;
    int width = 1, height = 1, bank = 0;
    itemInfo(s, s.namItem, width, height, bank);
    if (s.namScreen < 0 || s.namScreen >= std::max(1, width * height)) return nullptr;
    return &itemScreen(s, s.namItem, s.namScreen);
}

Nametable* namFileScreen(DocState& s) { return const_cast<Nametable*>(namFileScreen(std::as_const(s))); }

bool statFile(const std::string& path, FileStamp& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.known = 1;
    out.device = uint64_t(st.st_dev);
    out.inode = uint64_t(st.st_ino);
    out.size = uint64_t(st.st_size);
    out.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.names = uint64_t(st.st_nlink);
    return true;
}

void bindNamFileToLiveScreen(DocState& s) {
    s.namItem = s.screenItems.empty() ? 0 : s.curScreenItem;
    s.namScreen = s.curScreen;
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

const Palettes* palFileSet(const DocState& s) {
    return validPalSet(s, s.palSet) ? &paletteSetAt(s, s.palSet) : nullptr;
}

bool palFileIsLive(const DocState& s) { return s.palSet == (s.paletteSets.empty() ? 0 : s.curPaletteSet); }

void bindPalFileToLiveSet(DocState& s) { s.palSet = s.paletteSets.empty() ? 0 : s.curPaletteSet; }

EditTarget layerEditTarget(const DocState& s, int layer) {
    const bool objects = layer >= 0 && layer < (int)s.ntLayerDefs.size() && s.ntLayerDefs[(size_t)layer].kind == 2;
    return objects ? EditProject : EditNametable;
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

const Palettes* palFileColours(const Document& d) {
    if (d.previewBackup && validPalSet(d.state, d.state.palSet) && palFileIsLive(d.state)) return d.previewBackup;
    return palFileSet(d.state);
}

void Document::beginEdit(EditTarget target) {
    static const char* const kNames[5] = {"Tiles", "Palette", "Nametable", "Sprite", "Project"};
    int t = (int)target;
    if (t < 0 || t > 4) t = 3;  // an unknown target touches none of the files: like a sprite edit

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
        if (!undoIds.empty()) undoIds.pop_front();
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
    undoIds.push_back(stateId);
    stateId = ++serial;
    trimUndo();
    redoStack.clear();
    redoLabels.clear();
    redoFiles.clear();
    redoIds.clear();

    projectDirty = 1;
    // The palette file holds one set: an edit of another set is not its change.
    if (t == 1 && palFileIsLive(state)) palDirty = 1;
    if (t == 2) namDirty = 1;
    if (t == 0) chrDirty = 1;
}

void Document::beginReplace() {
    DocFiles before = files();  // as they are, before the step marks them changed
    beginEdit(EditTiles);
    undoFiles.back() = std::move(before);
    // Another document: its files are none of the old one's, and a result worked out for the old
    // one (a game build) is not for it.
    identity = ++serial;
    for (uint64_t& w : savedWrite) w = 0;
    for (uint64_t& st : savedState) st = 0;
}

void Document::beginRebind(EditTarget target, uint8_t parts) {
    DocFiles before = files();  // as they are, before the step marks them changed
    before.parts = parts ? parts : uint8_t(1u << (target == EditPalette ? FilePalette : target == EditNametable ? FileNametable : FileChr));
    beginEdit(target);
    undoFiles.back() = std::move(before);
}

DocFiles Document::files() const {
    DocFiles f;
    f.chrPath = chrPath, f.palPath = palPath, f.namPath = namPath, f.projectPath = projectPath;
    f.chrDirty = chrDirty, f.palDirty = palDirty, f.namDirty = namDirty, f.projectDirty = projectDirty;
    f.sideFiles = sideFiles;
    std::copy(std::begin(savedState), std::end(savedState), f.savedState);
    std::copy(std::begin(savedWrite), std::end(savedWrite), f.savedWrite);
    std::copy(std::begin(spriteColorsOnFile), std::end(spriteColorsOnFile), f.spriteColorsOnFile);
    std::copy(std::begin(attributesOnFile), std::end(attributesOnFile), f.attributesOnFile);
    f.identity = identity;
    f.bound = bound;
    f.lastWritten = lastWritten;
    return f;
}

DocFiles takeFiles(DocFiles into, const DocFiles& from, uint8_t parts) {
    if (parts == 0x0F) return from;
    const bool chr = parts & (1u << FileChr), pal = parts & (1u << FilePalette), nam = parts & (1u << FileNametable);
    if (chr) into.chrPath = from.chrPath, into.chrDirty = from.chrDirty;
    if (pal) {
        into.palPath = from.palPath, into.palDirty = from.palDirty;
        into.sideFiles.palBytes = from.sideFiles.palBytes, into.sideFiles.palBackdrop = from.sideFiles.palBackdrop;
        std::copy(std::begin(from.sideFiles.palMirrors), std::end(from.sideFiles.palMirrors), into.sideFiles.palMirrors);
        std::copy(std::begin(from.spriteColorsOnFile), std::end(from.spriteColorsOnFile), into.spriteColorsOnFile);
    }
    if (nam) {
        into.namPath = from.namPath, into.namDirty = from.namDirty;
        into.sideFiles.namPacking = from.sideFiles.namPacking, into.sideFiles.namBytes = from.sideFiles.namBytes;
        std::copy(std::begin(from.attributesOnFile), std::end(from.attributesOnFile), into.attributesOnFile);
    }
    if (parts & (1u << FileProject)) into.projectPath = from.projectPath, into.projectDirty = from.projectDirty;
    for (int f = 0; f < 4; ++f)
        if (parts & (1u << f)) {
            into.savedState[f] = from.savedState[f];
            into.savedWrite[f] = from.savedWrite[f];
            into.bound.stamp[f] = from.bound.stamp[f];
        }
    return into;
}

// Only through replace: the files come with the content they go with.
static void setFiles(Document& d, const DocFiles& f) {
    d.chrPath = f.chrPath, d.palPath = f.palPath, d.namPath = f.namPath, d.projectPath = f.projectPath;
    d.chrDirty = f.chrDirty, d.palDirty = f.palDirty, d.namDirty = f.namDirty, d.projectDirty = f.projectDirty;
    d.sideFiles = f.sideFiles;
    std::copy(std::begin(f.savedState), std::end(f.savedState), d.savedState);
    std::copy(std::begin(f.savedWrite), std::end(f.savedWrite), d.savedWrite);
    std::copy(std::begin(f.spriteColorsOnFile), std::end(f.spriteColorsOnFile), d.spriteColorsOnFile);
    std::copy(std::begin(f.attributesOnFile), std::end(f.attributesOnFile), d.attributesOnFile);
    // What this editor wrote while this history lasts stays known whichever of its states comes
    // back: a record is never newer than what is known now, so it only fills in.
    d.lastWritten.insert(f.lastWritten.begin(), f.lastWritten.end());
    d.identity = f.identity;
    d.bound = f.bound;
}

void Document::replace(DocState content, const DocFiles& files) {
    restorePreview(*this);
    state = std::move(content);
    setFiles(*this, files);
    ++revision;
}

namespace {

// The colours of the set the palette file holds, the live ones when it has none (a file whose set
// was deleted holds nothing of the document, and the project holds the live ones).
const Palettes& truePalettes(const Document& d) {
    const Palettes* file = palFileColours(d);
    return file ? *file : d.previewBackup ? *d.previewBackup : d.state.palettes;
}

// The sprite colours a 16-byte palette file leaves out: the universal colour's copies at the start
// of each sprite palette follow the background's, which the file holds.
bool sameSpriteColors(const uint8_t* colors, const uint8_t* onFile) {
    for (int i = 0; i < 16; ++i)
        if (i % 4 != 0 && colors[16 + i] != onFile[i]) return false;
    return true;
}

// The path and the dirty flag of file (FileChr ..), writable through a Document that is.
template <class Doc>
auto& filePath(Doc& d, int file) {
    return file == FileChr ? d.chrPath : file == FilePalette ? d.palPath : file == FileNametable ? d.namPath : d.projectPath;
}

template <class Doc>
auto& dirtyFlag(Doc& d, int file) {
    return file == FileChr ? d.chrDirty : file == FilePalette ? d.palDirty : file == FileNametable ? d.namDirty : d.projectDirty;
}

// What the files hold now, of what a short file form may leave out: the sprite colours (the
// palettes' own, under a preview) and the attributes.
void holdOnFile(Document& d, bool spriteColors, bool attributes) {
    if (spriteColors) std::copy(truePalettes(d).colors + 16, truePalettes(d).colors + 32, d.spriteColorsOnFile);
    const Nametable* screen = namFileScreen(d.state);
    if (attributes && screen) std::copy(std::begin(screen->attributes), std::end(screen->attributes), d.attributesOnFile);
}

// Whether the file at path is still the one the stamp describes: the same device and inode (a path
// through a linked folder names the same file; a save replaces the file with a new one), size and
// time. A file that is gone is not.
bool stillStamped(const std::string& path, const FileStamp& stamp) {
    if (!stamp.known) return true;  // nothing to compare with
    FileStamp now;
    return statFile(path, now) && now.sameStat(stamp);
}

// After undo or redo: a file is clean when the state it was saved from is back and nothing has been
// written to it since, and unsaved once anything else wrote to it, whatever the flag brought back.
// A short file that leaves out what no file holds now (sprite colours, attributes) stays unsaved
// whichever state it was saved from: the project held them then, and a project saved since may
// hold others.
void settleDirtyFlags(Document& d) {
    for (int f = 0; f < 4; ++f) {
        const std::string& path = filePath(d, f);
        const auto w = path.empty() ? d.fileWrites.end() : d.fileWrites.find(path);
        const bool writtenSince = (w != d.fileWrites.end() && w->second != d.savedWrite[f]) ||
                                  (!path.empty() && !stillStamped(path, d.bound.stamp[f])) ||
                                  (f == FileProject && d.bindingsOffProject());
        const bool leavesOut = !path.empty() &&
                               ((f == FilePalette && d.sideFiles.palBytes == 16 && d.spriteColorsInNoFile()) ||
                                (f == FileNametable && d.sideFiles.namBytes == Nametable::kTiles && d.attributesInNoFile()));
        uint8_t& dirty = dirtyFlag(d, f);
        if (writtenSince || leavesOut) dirty = 1;
        else if (d.savedState[f] != 0 && d.savedState[f] == d.stateId) dirty = 0;
    }
}

}  // namespace

Document::Document() { holdOnFile(*this, true, true); }

const std::string& Document::path(DocFile file) const { return filePath(*this, int(file) & 3); }

const std::string& Document::pathOnProject(DocFile file) const {
    static const std::string none;
    if (file == FilePalette && !palFileSet(state)) return none;
    return file == FileNametable && !namFileScreen(state) ? none : path(file);
}
uint8_t& Document::dirty(DocFile file) { return dirtyFlag(*this, int(file) & 3); }
uint8_t Document::dirty(DocFile file) const { return dirtyFlag(*this, int(file) & 3); }

bool Document::bindingsOffProject() const {
    if (projectPath.empty()) return false;
    for (int i = 0; i < 3; ++i) {
        const std::string& side = pathOnProject(DocFile(i));
        const std::string& link = side.empty() ? side : bound.stamp[i].link;
        if (side != bound.sidePathsOnProject[i] || link != bound.sideLinksOnProject[i]) return true;
    }
    return sideFiles != bound.layoutOnProject;
}

void Document::fileMatches(DocFile file, const std::string& path, bool holdsState, const FileStamp& stamp) {
    const int f = int(file) & 3;
    filePath(*this, f) = path;
    bound.stamp[f] = stamp;
    if (file == FileProject) {
        for (int i = 0; i < 3; ++i) {
            bound.sidePathsOnProject[i] = pathOnProject(DocFile(i));
            bound.sideLinksOnProject[i] = bound.sidePathsOnProject[i].empty() ? std::string() : bound.stamp[i].link;
        }
        bound.layoutOnProject = sideFiles;
    } else if (bindingsOffProject()) {
        projectDirty = 1;  // the project file names another file, or another form
    }
    savedWrite[f] = ++serial;
    fileWrites[path] = savedWrite[f];
    savedState[f] = holdsState ? stateId : 0;
    dirtyFlag(*this, f) = holdsState ? 0 : 1;
    if (holdsState) holdOnFile(*this, file == FilePalette || file == FileProject, file == FileNametable || file == FileProject);
}

bool Document::spriteColorsInNoFile() const {
    return !sameSpriteColors(truePalettes(*this).colors, spriteColorsOnFile);
}

bool Document::attributesInNoFile() const {
    const Nametable* screen = namFileScreen(state);
    return screen && attributesInNoFile(*screen);
}

bool Document::attributesInNoFile(const Nametable& screen) const {
    return std::memcmp(screen.attributes, attributesOnFile, sizeof attributesOnFile) != 0;
}

// Undo and redo are one move in opposite directions between the two lists.
static bool stepHistory(Document& d, std::deque<DocState>& from, std::deque<std::string>& fromLabels,
                        std::deque<std::optional<DocFiles>>& fromFiles, std::deque<uint64_t>& fromIds,
                        std::deque<DocState>& to, std::deque<std::string>& toLabels,
                        std::deque<std::optional<DocFiles>>& toFiles, std::deque<uint64_t>& toIds) {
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
    // A step that replaced the document, or opened a file into a part, swaps those files back with
    // the state: the ones in use go with the state it leaves, as they are before this step marks
    // anything, and the taken ones, saved state and all, are in use again.
    if (files) {
        DocFiles leaving = d.files();
        leaving.parts = files->parts;
        toFiles.push_back(std::move(leaving));
    } else {
        toFiles.push_back(std::nullopt);
    }

    d.markDiff(d.state, taken);
    toIds.push_back(d.stateId);
    // A history from before the ids were kept gives the state a number of its own: saved by none.
    d.stateId = fromIds.empty() ? ++d.serial : fromIds.back();
    if (!fromIds.empty()) fromIds.pop_back();
    to.push_back(std::move(d.state));
    // A step that kept the files keeps the ones in use, with the flags markDiff just set.
    d.replace(std::move(taken), files ? takeFiles(d.files(), *files, files->parts) : d.files());
    settleDirtyFlags(d);
    return true;
}

bool Document::undo() {
    return stepHistory(*this, undoStack, undoLabels, undoFiles, undoIds, redoStack, redoLabels, redoFiles, redoIds);
}

bool Document::redo() {
    return stepHistory(*this, redoStack, redoLabels, redoFiles, redoIds, undoStack, undoLabels, undoFiles, undoIds);
}

void Document::reset() {
    previewBackup = nullptr;
    undoStack.clear();
    redoStack.clear();
    undoLabels.clear();
    redoLabels.clear();
    undoFiles.clear();
    redoFiles.clear();
    undoIds.clear();
    redoIds.clear();
    // A new document: bound to no file, and the state it starts from is the one every file of it
    // would hold. fileWrites stays: it is about the files, not the document.
    stateId = ++serial;
    // Another document, with a history of its own: what the editor wrote for the one before says
    // nothing about what the user of this one has seen.
    lastWritten.clear();
    DocFiles none;
    none.identity = ++serial;
    for (uint64_t& st : none.savedState) st = stateId;
    replace(DocState(), none);
    std::fill(std::begin(sideDiffersOnOpen), std::end(sideDiffersOnOpen), 0);
    holdOnFile(*this, true, true);
}

void Document::markDiff(const DocState& a, const DocState& b) {
    projectDirty = 1;
    // Only the composite counts: pixels of a hidden layer change nothing a CHR file holds.
    if (a.chr.tileCount != b.chr.tileCount || a.chr.composite != b.chr.composite) chrDirty = 1;
    markPalFileDiff(a, b);
    // The nametable file holds one screen: another screen's change is not its change.
    // Nor is a change of what it doesn't hold (the layers' items, the screen's music).
    const Nametable *fileA = namFileScreen(a), *fileB = namFileScreen(b);
    if (a.namItem != b.namItem || a.namScreen != b.namScreen || (fileA && fileB && fileA->encode(true) != fileB->encode(true)))
        namDirty = 1;
}

void Document::markPalFileDiff(const DocState& a, const DocState& b) {
    // The palette file holds one set: another set's change, or a switch of the set on show, is not
    // its change.
    const Palettes *fileA = palFileSet(a), *fileB = palFileSet(b);
    if (a.palSet != b.palSet || (fileA && fileB && std::memcmp(fileA->colors, fileB->colors, sizeof fileA->colors) != 0))
        palDirty = 1;
}

void Document::liveColoursChanged() {
    if (palFileIsLive(state)) palDirty = 1;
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
        if (!undoIds.empty()) undoIds.pop_front();
    }
}

}  // namespace nes
