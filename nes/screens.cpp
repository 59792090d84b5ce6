// The screens list, the map of the current entry and the palette sets, each with its item being
// edited held in the document state's own fields.
//
// Sections:
//   Names and links      uniqueName, remapPalLinks
//   Palette sets         ensurePaletteSets .. applyScreenPalette
//   Map                  ensureMap .. mapTiles
//   Screens entries      ensureScreenItems .. moveScreenItem
//   Document             the switches and map edits on the open document
#include "nes/screens.h"

#include <algorithm>
#include <functional>

#include "nes/document.h"

namespace nes {

namespace {

// ---------------------------------------------------------------------------------------------
// Names and links
// ---------------------------------------------------------------------------------------------

// Applies a renumbering to every reference to a palette set: the entries, every nametable
// (stale copies included, so switching to them later finds the right set), the swap steps and the
// set the palette file holds.
void remapPalLinks(DocState& s, const std::function<int(int)>& remap) {
    if (s.palSet >= 0) s.palSet = remap(s.palSet);
    for (ScreenItem& item : s.screenItems)
        if (item.paletteSetIndex >= 0) item.paletteSetIndex = remap(item.paletteSetIndex);
    forEachNametable(s, [&](Nametable& nt, int) {
        if (nt.paletteSetIndex >= 0) nt.paletteSetIndex = remap(nt.paletteSetIndex);
    });
    for (PalSwapAnim& swap : s.palSwapAnims)
        for (PalSwapStep& step : swap.steps)
            if (step.paletteSet >= 0) step.paletteSet = remap(step.paletteSet);
}

// Deletes element i of a list whose current element `cur` is stale (its data is live elsewhere):
// the current one goes with its live data and the one now at its place is loaded; another one
// goes after the live data was stored. False for the last element or an index out of range.
template <class List>
bool eraseLive(List& list, int& cur, int i, const std::function<void()>& store, const std::function<void(int)>& load) {
    if (list.size() < 2 || i < 0 || i >= (int)list.size()) return false;
    if (i == cur) {
        list.erase(list.begin() + i);
        load(std::min(i, (int)list.size() - 1));
    } else {
        store();
        list.erase(list.begin() + i);
        if (i < cur) --cur;
    }
    return true;
}

// Moves element `from` of such a list to `to` (counted after taking it out), storing the live
// data first; the current index follows its element. False for indices out of range or equal.
template <class List>
bool moveLive(List& list, int& cur, int from, int to, const std::function<void()>& store) {
    const int n = (int)list.size();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return false;
    store();
    auto item = std::move(list[(size_t)from]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(item));
    cur = movedIndex(cur, from, to);
    return true;
}

}  // namespace

int movedIndex(int i, int from, int to) {
    if (i == from) return to;
    if (from < i && to >= i) return i - 1;
    if (from > i && i >= to) return i + 1;
    return i;
}

// ---------------------------------------------------------------------------------------------
// Palette sets
// ---------------------------------------------------------------------------------------------

void ensurePaletteSets(DocState& s) {
    if (s.paletteSets.empty()) s.paletteSets.push_back(PaletteSet{"Palette 1", s.palettes});
    s.curPaletteSet = std::clamp(s.curPaletteSet, 0, (int)s.paletteSets.size() - 1);
}

void storeLivePaletteSet(DocState& s) {
    ensurePaletteSets(s);
    s.paletteSets[(size_t)s.curPaletteSet].palettes = s.palettes;
}

void switchPaletteSet(DocState& s, int i) {
    ensurePaletteSets(s);
    if (i < 0 || i >= (int)s.paletteSets.size() || i == s.curPaletteSet) return;
    s.paletteSets[(size_t)s.curPaletteSet].palettes = s.palettes;
    s.palettes = s.paletteSets[(size_t)i].palettes;
    s.curPaletteSet = i;
}

int addPaletteSet(DocState& s, const std::string& name, bool copy, const Palettes* colours) {
    storeLivePaletteSet(s);
    const Palettes fresh = colours ? *colours : copy ? s.palettes : Palettes();
    std::string base = name;
    if (base.empty())
        base = copy ? copyBase(s.paletteSets[(size_t)s.curPaletteSet].name)
                    : "Palette " + std::to_string(s.paletteSets.size() + 1);
    const int at = s.curPaletteSet + 1;
    s.paletteSets.insert(s.paletteSets.begin() + at, PaletteSet{uniqueName(s.paletteSets, base), fresh});
    if (s.palSet >= at) ++s.palSet;
    s.curPaletteSet = at;
    s.palettes = fresh;
    return at;
}

bool deletePaletteSet(DocState& s, int i) {
    ensurePaletteSets(s);
    if (s.paletteSets.size() < 2 || i < 0 || i >= (int)s.paletteSets.size()) return false;
    remapPalLinks(s, [i](int v) { return v == i ? -1 : v > i ? v - 1 : v; });
    return eraseLive(
        s.paletteSets, s.curPaletteSet, i, [&] { storeLivePaletteSet(s); },
        [&](int k) {
            s.curPaletteSet = k;
            s.palettes = s.paletteSets[(size_t)k].palettes;
        });
}

void movePaletteSet(DocState& s, int from, int to) {
    ensurePaletteSets(s);
    moveLive(s.paletteSets, s.curPaletteSet, from, to, [&] {
        storeLivePaletteSet(s);
        remapPalLinks(s, [from, to](int v) { return movedIndex(v, from, to); });
    });
}

void applyScreenPalette(DocState& s) {
    const int k = screenPalSet(s, s.curScreenItem, s.curScreen);
    if (k < 0 || k == s.curPaletteSet || s.paletteSets.empty()) return;
    switchPaletteSet(s, k);
}

// ---------------------------------------------------------------------------------------------
// Map
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kMapMax = 16;

// Every screen of the map in grid order, the live one (and any slot the list lacks) included.
std::vector<Nametable> oldGrid(const DocState& s) {
    std::vector<Nametable> grid((size_t)s.mapWidth * s.mapHeight);
    for (int i = 0; i < (int)grid.size(); ++i) grid[(size_t)i] = screenAt(s, i);
    return grid;
}

// Puts a rebuilt grid in place with `cur` as the live screen; a 1 x 1 map keeps no list.
void setGrid(DocState& s, std::vector<Nametable>&& grid, int width, int height, int cur) {
    s.mapWidth = width;
    s.mapHeight = height;
    s.curScreen = cur;
    s.nametable = grid[(size_t)cur];
    if (grid.size() == 1) grid.clear();
    s.screens = std::move(grid);
}

// Whether the screen the nametable file holds is in the map being edited (the current entry's).
bool namFileInLiveMap(const DocState& s) {
    return s.namItem >= 0 && (s.screenItems.empty() || s.namItem == s.curScreenItem);
}

// Renumbers every other map-screen index of the document the way a grid change moved its screen.
void remapScreens(DocState& s, int oldCount, const std::function<int(int)>& remap) {
    for (ChrAnim& a : s.chrAnims)
        if (a.screen >= 0 && a.screen < oldCount) a.screen = remap(a.screen);
    if (namFileInLiveMap(s) && s.namScreen >= 0 && s.namScreen < oldCount) s.namScreen = remap(s.namScreen);
}

// The new size and the shift of the old screens when a screen goes at step (dx, dy) from `from`.
struct Growth {
    int width, height, left, top, column, row;
};

Growth growthFor(const DocState& s, int from, int dx, int dy) {
    int w, h;
    mapSize(s, w, h);
    from = std::clamp(from, 0, w * h - 1);
    Growth g{};
    g.column = from % w + dx;
    g.row = from / w + dy;
    g.left = g.column < 0 ? -g.column : 0;
    g.top = g.row < 0 ? -g.row : 0;
    g.width = w + g.left + (g.column >= w ? g.column - w + 1 : 0);
    g.height = h + g.top + (g.row >= h ? g.row - h + 1 : 0);
    return g;
}

// A step to a cell next to screen `from` and outside the grid: the only cells a screen is added at.
bool outsideStep(const DocState& s, int from, int dx, int dy) {
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1) return false;
    int w, h;
    mapSize(s, w, h);
    const Growth g = growthFor(s, from, dx, dy);
    return g.column < 0 || g.column >= w || g.row < 0 || g.row >= h;
}

}  // namespace

void ensureMap(DocState& s) {
    s.mapWidth = std::clamp(s.mapWidth, 1, kMapMax);
    s.mapHeight = std::clamp(s.mapHeight, 1, kMapMax);
    int n = s.mapWidth * s.mapHeight;
    // A one-screen map may keep no list at all: the live nametable is then its only screen.
    if (n == 1 && s.screens.empty()) {
        s.curScreen = 0;
        return;
    }
    // Slots keep their list index, not their grid place: resizing the grid is resizeMap's job.
    s.screens.resize((size_t)n);
    s.curScreen = std::clamp(s.curScreen, 0, n - 1);
}

void mapSize(const DocState& s, int& width, int& height) {
    width = std::clamp(s.mapWidth, 1, kMapMax);
    height = std::clamp(s.mapHeight, 1, kMapMax);
}

void switchScreen(DocState& s, int i) {
    ensureMap(s);
    if (s.screens.empty() || i < 0 || i >= (int)s.screens.size() || i == s.curScreen) return;
    s.screens[(size_t)s.curScreen] = s.nametable;
    s.nametable = s.screens[(size_t)i];
    s.curScreen = i;
    applyScreenPalette(s);
}

bool mapHasRoom(const DocState& s, int from, int dx, int dy, std::string* message) {
    const Growth g = growthFor(s, from, dx, dy);
    if (g.width <= kMapMax && g.height <= kMapMax) return true;
    if (message) *message = "The map is at its largest (16 \xC3\x97 16 screens)";
    return false;
}

int addMapScreen(DocState& s, int from, int dx, int dy, bool copy) {
    ensureMap(s);
    if (!outsideStep(s, from, dx, dy) || !mapHasRoom(s, from, dx, dy, nullptr)) return -1;
    const int w = s.mapWidth, h = s.mapHeight;
    from = std::clamp(from, 0, w * h - 1);
    const Growth g = growthFor(s, from, dx, dy);
    std::vector<Nametable> old = oldGrid(s);
    std::vector<Nametable> grid((size_t)g.width * g.height);
    auto moved = [&](int i) { return (i / w + g.top) * g.width + i % w + g.left; };
    for (int i = 0; i < w * h; ++i) grid[(size_t)moved(i)] = old[(size_t)i];
    const int added = (g.row + g.top) * g.width + g.column + g.left;
    grid[(size_t)added] = copy ? old[(size_t)from] : Nametable();
    remapScreens(s, w * h, moved);
    setGrid(s, std::move(grid), g.width, g.height, moved(s.curScreen));
    return added;
}

void resizeMap(DocState& s, int width, int height) {
    ensureMap(s);
    const int w = s.mapWidth, h = s.mapHeight;
    std::vector<Nametable> old = oldGrid(s);
    width = std::clamp(width, 1, kMapMax);
    height = std::clamp(height, 1, kMapMax);
    std::vector<Nametable> grid((size_t)width * height);
    for (int y = 0; y < std::min(h, height); ++y)
        for (int x = 0; x < std::min(w, width); ++x) grid[(size_t)(y * width + x)] = old[(size_t)(y * w + x)];
    // A screen that is cut away hands its index to the one now at its clamped place, as the
    // current screen does.
    auto moved = [&](int i) { return width * std::min(i / w, height - 1) + std::min(i % w, width - 1); };
    // The nametable file holds its own screen: once that is cut away the file holds none of the map.
    if (namFileInLiveMap(s) && (s.namScreen % w >= width || s.namScreen / w >= height)) s.namItem = -1;
    remapScreens(s, w * h, moved);
    setGrid(s, std::move(grid), width, height, moved(s.curScreen));
}

void mapTiles(const DocState& s, std::vector<uint8_t>& tiles, std::vector<uint8_t>& attributes) {
    int w, h;
    mapSize(s, w, h);
    const size_t tileRow = (size_t)w * 32, attrRow = (size_t)w * 16;
    tiles.assign(tileRow * h * 30, 0);
    attributes.assign(attrRow * h * 15, 0);
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const Nametable& nt = screenAt(s, i * w + j);
            for (int r = 0; r < 30; ++r)
                std::copy_n(nt.tiles + r * 32, 32, tiles.begin() + (size_t)(i * 30 + r) * tileRow + j * 32);
            for (int r = 0; r < 15; ++r)
                std::copy_n(nt.attributes + r * 16, 16,
                            attributes.begin() + (size_t)(i * 15 + r) * attrRow + j * 16);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Screens entries
// ---------------------------------------------------------------------------------------------

namespace {

// The fields of an entry that live in the document state while it is current; both records
// name them alike.
template <class To, class From>
void copyLiveFields(To& to, const From& from) {
    to.bgBank = from.bgBank;
    to.mapWidth = from.mapWidth;
    to.mapHeight = from.mapHeight;
    to.curScreen = from.curScreen;
    to.nametable = from.nametable;
    to.screens = from.screens;
    to.ntLayerDefs = from.ntLayerDefs;
}

// Makes entry i current: its bank, map, screens and layer definitions go into the live fields,
// and the palette set its current screen links becomes live.
void loadItem(DocState& s, int i) {
    copyLiveFields(s, s.screenItems[(size_t)i]);
    s.bgBank = s.chr.banks <= 1 ? 0 : std::clamp(s.bgBank, 0, s.chr.banks - 1);
    s.curScreenItem = i;
    ensureMap(s);
    applyScreenPalette(s);
}

}  // namespace

void ensureScreenItems(DocState& s) {
    if (s.screenItems.empty()) {
        ScreenItem first;
        first.name = "Screen 1";
        s.screenItems.push_back(std::move(first));
    }
    s.curScreenItem = std::clamp(s.curScreenItem, 0, (int)s.screenItems.size() - 1);
}

void storeLiveItem(DocState& s) {
    ensureScreenItems(s);
    copyLiveFields(s.screenItems[(size_t)s.curScreenItem], s);
}

void switchScreenItem(DocState& s, int i) {
    ensureScreenItems(s);
    if (i < 0 || i >= (int)s.screenItems.size() || i == s.curScreenItem) return;
    storeLiveItem(s);
    loadItem(s, i);
}

int addScreenItem(DocState& s, const std::string& name, bool copy) {
    storeLiveItem(s);
    ScreenItem item;
    std::string base = name;
    if (copy) {
        item = s.screenItems[(size_t)s.curScreenItem];
        if (base.empty()) base = copyBase(item.name);
    } else {
        item.bgBank = s.bgBank;
        if (base.empty()) base = "Screen " + std::to_string(s.screenItems.size() + 1);
    }
    item.name = uniqueName(s.screenItems, base.empty() ? std::string("Screen") : base);
    const int at = s.curScreenItem + 1;
    s.screenItems.insert(s.screenItems.begin() + at, std::move(item));
    if (s.namItem >= at) ++s.namItem;
    loadItem(s, at);
    return at;
}

bool deleteScreenItem(DocState& s, int i) {
    ensureScreenItems(s);
    const int namItem = s.namItem;
    if (!eraseLive(s.screenItems, s.curScreenItem, i, [&] { storeLiveItem(s); }, [&](int k) { loadItem(s, k); }))
        return false;
    s.namItem = namItem == i ? -1 : namItem > i ? namItem - 1 : namItem;
    return true;
}

void moveScreenItem(DocState& s, int from, int to) {
    ensureScreenItems(s);
    if (moveLive(s.screenItems, s.curScreenItem, from, to, [&] { storeLiveItem(s); }) && s.namItem >= 0)
        s.namItem = movedIndex(s.namItem, from, to);
}

// ---------------------------------------------------------------------------------------------
// Document
// ---------------------------------------------------------------------------------------------

namespace {

// Runs a switch with the true colours in the live palettes; raises the revision when the current
// index changed.
bool switchIn(Document& d, int& current, const std::function<void()>& op) {
    restorePreview(d);
    const int before = current;
    op();
    if (current == before) return false;
    ++d.revision;
    return true;
}

}  // namespace

bool switchPaletteSet(Document& d, int i) {
    return switchIn(d, d.state.curPaletteSet, [&] { switchPaletteSet(d.state, i); });
}

bool switchScreen(Document& d, int i) {
    return switchIn(d, d.state.curScreen, [&] { switchScreen(d.state, i); });
}

bool switchScreenItem(Document& d, int i) {
    return switchIn(d, d.state.curScreenItem, [&] { switchScreenItem(d.state, i); });
}

int addMapScreen(Document& d, int from, int dx, int dy, bool copy, std::string& message) {
    if (!outsideStep(d.state, from, dx, dy) || !mapHasRoom(d.state, from, dx, dy, &message)) return -1;
    d.editContext = "Add map screen";
    d.beginEdit(EditNametable);
    const int added = addMapScreen(d.state, from, dx, dy, copy);
    ++d.revision;
    return added;
}

bool resizeMap(Document& d, int width, int height, std::string& message) {
    if (width > kMapMax || height > kMapMax) {
        message = "The map is at its largest (16 \xC3\x97 16 screens)";
        return false;
    }
    d.beginEdit(EditNametable);
    resizeMap(d.state, width, height);
    ++d.revision;
    return true;
}

}  // namespace nes
