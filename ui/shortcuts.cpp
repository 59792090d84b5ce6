/*
 * Keeps a fixed table of actions beside a changeable list of chord pairs, tied together only by
 * row index. A query by id gets that index from indexOf, then reads the live pair from keysRef;
 * the table supplies the defaults and the repeat flag. For rebinding, chordPressedNow builds a
 * chord from this frame's input and findChord looks for another holder. For storage, serialize
 * writes lines that applyText splits and parseLine reads back through parseChord. pressed and
 * chordPressedNow read ImGui's input state, so they need a current context.
 */
#include "ui/shortcuts.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "imgui_internal.h"

namespace keys {
namespace {

constexpr int kCtrl = ImGuiMod_Ctrl;
constexpr int kShift = ImGuiMod_Shift;
constexpr int kAlt = ImGuiMod_Alt;
constexpr int kSuper = ImGuiMod_Super;
// A chord is one key value with modifier bits above it; clearing these bits leaves the bare key.
constexpr int kModMask = kCtrl | kShift | kAlt | kSuper;

// Filled before main; never changed afterwards.
const std::vector<Action> kActions = {
    {"file.new", "File", "New", kCtrl | ImGuiKey_N, 0, false},
    {"file.open", "File", "Open", kCtrl | ImGuiKey_O, 0, false},
    {"file.save", "File", "Save All", kCtrl | ImGuiKey_S, 0, false},
    {"file.import", "File", "Import Image", kCtrl | ImGuiKey_I, 0, false},
    {"file.importClip", "File", "Import Image from Clipboard", kCtrl | kShift | ImGuiKey_V, 0, false},
    {"edit.undo", "Edit", "Undo", kCtrl | ImGuiKey_Z, 0, true},
    {"edit.redo", "Edit", "Redo", kCtrl | ImGuiKey_Y, kCtrl | kShift | ImGuiKey_Z, true},
    {"edit.copy", "Edit", "Copy", kCtrl | ImGuiKey_C, 0, false},
    {"edit.copyMerged", "Edit", "Copy Merged", kCtrl | kShift | ImGuiKey_C, 0, false},
    {"edit.paste", "Edit", "Paste", kCtrl | ImGuiKey_V, 0, false},
    {"edit.selectAll", "Edit", "Select All", kCtrl | ImGuiKey_A, 0, false},
    {"edit.deselect", "Edit", "Deselect", kCtrl | ImGuiKey_D, 0, false},
    {"edit.apply", "Edit", "Apply move / paste / transform", ImGuiKey_Enter, ImGuiKey_KeypadEnter, false},
    {"edit.cancel", "Edit", "Cancel / deselect", ImGuiKey_Escape, 0, false},
    {"edit.clear", "Edit", "Clear", ImGuiKey_Delete, 0, false},
    {"edit.flipH", "Edit", "Flip Horizontal", ImGuiKey_H, 0, false},
    {"edit.flipV", "Edit", "Flip Vertical", ImGuiKey_V, 0, false},
    {"edit.rotate", "Edit", "Rotate 90\xC2\xB0", ImGuiKey_R, 0, false},
    {"edit.checkpoint", "Edit", "Save Checkpoint", ImGuiKey_F5, 0, false},
    {"edit.restore", "Edit", "Restore Checkpoint", ImGuiKey_F9, 0, false},
    {"tool.pencil", "Tools", "Pencil", ImGuiKey_B, 0, false},
    {"tool.spray", "Tools", "Spray", ImGuiKey_J, 0, false},
    {"tool.fill", "Tools", "Fill", ImGuiKey_F, 0, false},
    {"tool.picker", "Tools", "Picker", ImGuiKey_I, 0, false},
    {"tool.gradient", "Tools", "Gradient", 0, 0, false},
    {"tool.line", "Tools", "Line / Curve (again: next)", ImGuiKey_L, 0, false},
    {"tool.rect", "Tools", "Rectangle (again: filled, gradient)", ImGuiKey_U, 0, false},
    {"tool.ellipse", "Tools", "Ellipse (again: filled, gradient)", ImGuiKey_O, 0, false},
    {"tool.contour", "Tools", "Contour (freehand fill)", ImGuiKey_D, 0, false},
    {"tool.blur", "Tools", "Blur", 0, 0, false},
    {"tool.smudge", "Tools", "Smudge", 0, 0, false},
    {"tool.select", "Tools", "Select (again: ellipse, lasso, wand)", ImGuiKey_M, 0, false},
    {"tool.text", "Tools", "Text", ImGuiKey_T, 0, false},
    {"brush.bigger", "Tools", "Brush size up", ImGuiKey_Equal, ImGuiKey_KeypadAdd, true},
    {"brush.smaller", "Tools", "Brush size down", ImGuiKey_Minus, ImGuiKey_KeypadSubtract, true},
    {"color.1", "Colors", "Color 0", ImGuiKey_1, 0, false},
    {"color.2", "Colors", "Color 1", ImGuiKey_2, 0, false},
    {"color.3", "Colors", "Color 2", ImGuiKey_3, 0, false},
    {"color.4", "Colors", "Color 3", ImGuiKey_4, 0, false},
    {"color.swap", "Colors", "Swap primary / secondary (and flip the ramp)", ImGuiKey_X, 0, false},
    {"pal.prev", "Colors", "Previous sub-palette", ImGuiKey_Q, 0, true},
    {"pal.next", "Colors", "Next sub-palette", ImGuiKey_W, 0, true},
    {"view.grid", "View", "Toggle grid", ImGuiKey_G, 0, false},
    {"view.refImage", "View", "Reference image on / off (view under the mouse)", ImGuiKey_K, 0, false},
    {"view.toolbarToMouse", "View", "Drawing toolbar to the mouse", ImGuiKey_N, 0, false},
    {"view.editSize", "View", "Tile Editor size (8 / 16 / 24 / 32)", ImGuiKey_S, 0, false},
    {"view.ntMode", "View", "Nametable: tiles / attributes", ImGuiKey_A, 0, false},
    {"view.help", "View", "Shortcut list", ImGuiKey_F1, 0, false},
    {"game.run", "Game", "Build and run in the emulator", ImGuiKey_F6, 0, false},
    {"nt.selToTileEditor", "Nametable", "Open the selection in the Tile Editor", ImGuiKey_E, 0, false},
    {"tile.left", "View", "Tile left (Screen mode: move area)", ImGuiKey_LeftArrow, 0, true},
    {"tile.right", "View", "Tile right", ImGuiKey_RightArrow, 0, true},
    {"tile.up", "View", "Tile up", ImGuiKey_UpArrow, 0, true},
    {"tile.down", "View", "Tile down", ImGuiKey_DownArrow, 0, true},
    {"tile.prev", "View", "Previous tile", ImGuiKey_LeftBracket, 0, true},
    {"tile.next", "View", "Next tile", ImGuiKey_RightBracket, 0, true},
    {"sprite.prevFrame", "Sprites", "Previous frame", ImGuiKey_Comma, 0, true},
    {"sprite.nextFrame", "Sprites", "Next frame", ImGuiKey_Period, 0, true},
    {"sprite.play", "Sprites", "Play / stop", ImGuiKey_Space, 0, false},
};

// Relies on ImGui numbering the left and right Ctrl, Shift, Alt and Super keys consecutively.
bool isSideModifier(int key) { return key >= ImGuiKey_LeftCtrl && key <= ImGuiKey_RightSuper; }

// The library's names of named keys do not depend on the context's state, but GetKeyName reads
// through the context pointer; give it a name only when it is a key we know.
const char* libraryName(int key) {
    if (key < ImGuiKey_NamedKey_BEGIN || key >= ImGuiKey_NamedKey_END) return nullptr;
    return ImGui::GetKeyName((ImGuiKey)key);
}

// Short names for the screen; null means the library's name will do. parseChord accepts these too,
// so two keys must not share one, or the earlier key in ImGui's order would win.
const char* prettyKey(int key) {
    switch (key) {
    case ImGuiKey_LeftArrow: return "Left";
    case ImGuiKey_RightArrow: return "Right";
    case ImGuiKey_UpArrow: return "Up";
    case ImGuiKey_DownArrow: return "Down";
    case ImGuiKey_Delete: return "Del";
    case ImGuiKey_Escape: return "Esc";
    case ImGuiKey_Apostrophe: return "'";
    case ImGuiKey_Comma: return ",";
    case ImGuiKey_Minus: return "-";
    case ImGuiKey_Period: return ".";
    case ImGuiKey_Slash: return "/";
    case ImGuiKey_Semicolon: return ";";
    case ImGuiKey_Equal: return "=";
    case ImGuiKey_LeftBracket: return "[";
    case ImGuiKey_Backslash: return "\\";
    case ImGuiKey_RightBracket: return "]";
    case ImGuiKey_GraveAccent: return "`";
    case ImGuiKey_KeypadSubtract: return "Num -";
    case ImGuiKey_KeypadAdd: return "Num +";
    case ImGuiKey_KeypadEnter: return "Num Enter";
    default: return nullptr;
    }
}

std::string buildName(ImGuiKeyChord chord, bool pretty) {
    // Without this an unbound slot would read "Unknown" instead of being empty.
    if (chord == 0) return std::string();
    std::string out;
    if (chord & kCtrl) out += "Ctrl+";
    if (chord & kShift) out += "Shift+";
    if (chord & kAlt) out += "Alt+";
    if (chord & kSuper) out += pretty ? "Win+" : "Super+";
    int key = chord & ~kModMask;
    // Ctrl with the Delete key comes out as "Ctrl+Del" in the pretty form and "Ctrl+Delete" in the
    // saved one.
    const char* name = pretty ? prettyKey(key) : nullptr;
    if (!name) name = libraryName(key);
    out += name ? name : "Unknown";
    return out;
}

}  // namespace

const std::vector<Action>& actions() { return kActions; }

int indexOf(const char* id) {
    if (!id) return -1;
    // Asked for every action every frame (the shortcuts, the menus' key texts): a lookup, not a search.
    static const std::unordered_map<std::string_view, int> byId = [] {
        std::unordered_map<std::string_view, int> m;
        // The views point at the table's string literals, so they stay valid without copies.
        // emplace keeps the first row if an id occurs twice, which agrees with indexOfText.
        for (size_t i = 0; i < kActions.size(); ++i) m.emplace(kActions[i].id, (int)i);
        return m;
    }();
    const auto it = byId.find(id);
    return it == byId.end() ? -1 : it->second;
}

// Compares the whole text, so an id with a zero byte inside names nothing.
static int indexOfText(const std::string& id) {
    for (size_t i = 0; i < kActions.size(); ++i)
        if (id == kActions[i].id) return (int)i;
    return -1;
}

// This is the live list: an edit through the reference counts from the next query on. It must keep
// one pair per row of kActions, because pressed, label and reset use the same index for both. A
// first call from another file's static initialiser could copy kActions while it is still empty,
// so call it only once main has started.
std::vector<ChordPair>& keysRef() {
    // A function-local static: made once, thread-safely, at first use.
    static std::vector<ChordPair> chords = [] {
        std::vector<ChordPair> v;
        v.reserve(kActions.size());
        for (const Action& a : kActions) v.emplace_back(a.chord, a.chord2);
        return v;
    }();
    return chords;
}

std::vector<ChordPair>& current() { return keysRef(); }

bool pressed(const char* id) {
    int i = indexOf(id);
    if (i < 0) return false;
    // ImGui compares modifiers exactly, so Ctrl+Z stays quiet while Ctrl+Shift+Z is pressed, and
    // the default undo and redo keys do not collide.
    const ChordPair& c = keysRef()[i];
    ImGuiInputFlags flags = kActions[i].repeat ? ImGuiInputFlags_Repeat : 0;
    // Owner 0 accepts whoever owns the key: callers decide whether shortcuts apply right now.
    if (c.first != 0 && ImGui::IsKeyChordPressed(c.first, 0, flags)) return true;
    if (c.second != 0 && ImGui::IsKeyChordPressed(c.second, 0, flags)) return true;
    return false;
}

std::string label(const char* id, bool both) {
    int i = indexOf(id);
    if (i < 0) return std::string();
    const ChordPair& c = keysRef()[i];
    // An action bound only in its second slot still shows that key, even when `both` is false.
    // With two empty slots the result is empty text.
    if (c.first == 0) return chordPretty(c.second);
    std::string out = chordPretty(c.first);
    // With the default keys, edit.redo gives "Ctrl+Y / Ctrl+Shift+Z", or just "Ctrl+Y" when `both`
    // is false.
    if (both && c.second != 0) out += " / " + chordPretty(c.second);
    return out;
}

ImGuiKeyChord chordPressedNow() {
    // Only keyboard keys: gamepad, mouse and the modifier pseudo-keys follow AppForward.
    for (int key = ImGuiKey_NamedKey_BEGIN; key <= ImGuiKey_AppForward; ++key) {
        // A modifier alone is no chord: holding Ctrl must leave the capture waiting for the key
        // that goes with it.
        if (isSideModifier(key)) continue;
        // Repeats are off, so a key already held does not register again. If two keys go down in
        // one frame, the lower key value wins.
        if (!ImGui::IsKeyPressed((ImGuiKey)key, false)) continue;
        const ImGuiIO& io = ImGui::GetIO();
        int chord = key;
        if (io.KeyCtrl) chord |= kCtrl;
        if (io.KeyShift) chord |= kShift;
        if (io.KeyAlt) chord |= kAlt;
        if (io.KeySuper) chord |= kSuper;
        return chord;
    }
    return 0;
}

int findChord(ImGuiKeyChord chord, int except, int* slot) {
    // Unbound slots hold 0, so searching for 0 would match one of them and report a false
    // conflict.
    if (chord == 0) return -1;
    const std::vector<ChordPair>& c = keysRef();
    for (int i = 0; i < (int)c.size(); ++i) {
        if (i == except) continue;
        // With the default keys, Ctrl+Shift+Z is found in row 6, edit.redo, and *slot becomes 1.
        // When nothing matches, *slot is left as it was.
        int s = c[i].first == chord ? 0 : c[i].second == chord ? 1 : -1;
        if (s < 0) continue;
        if (slot) *slot = s;
        return i;
    }
    return -1;
}

void reset(int index) {
    if (index < 0 || index >= (int)kActions.size()) return;
    keysRef()[index] = ChordPair(kActions[index].chord, kActions[index].chord2);
}

void resetAll() {
    for (int i = 0; i < (int)kActions.size(); ++i) reset(i);
}

bool isDefault(int index) {
    if (index < 0 || index >= (int)kActions.size()) return true;
    const ChordPair& c = keysRef()[index];
    // Slots are compared in order, so the same two keys swapped count as a change.
    return c.first == kActions[index].chord && c.second == kActions[index].chord2;
}

std::string chordName(ImGuiKeyChord chord) { return buildName(chord, false); }
std::string chordPretty(ImGuiKeyChord chord) { return buildName(chord, true); }

// Reads either spelling of a chord, case-sensitively. Text that names no key gives 0, the same as
// an unbound slot.
ImGuiKeyChord parseChord(const std::string& text) {
    // Dropping '\r' lets lines from a CRLF file parse alike. Only the ends are trimmed, so "Num -"
    // keeps its inner space.
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r')) --end;
    size_t pos = 0;
    while (pos < end && text[pos] == ' ') ++pos;
    if (pos >= end) return 0;
    std::string s = text.substr(pos, end - pos);

    static const struct { const char* word; int flag; } kPrefixes[] = {
        {"Ctrl+", kCtrl}, {"Shift+", kShift}, {"Alt+", kAlt}, {"Super+", kSuper}, {"Win+", kSuper}};
    int mods = 0;
    size_t at = 0;
    // The prefix list restarts after each hit, so modifiers may come in any order: "Shift+Ctrl+Z"
    // loses Shift, then Ctrl, and leaves "Z" for the key search.
    for (bool again = true; again;) {
        again = false;
        for (const auto& p : kPrefixes) {
            size_t n = std::strlen(p.word);
            // A prefix counts only with something after it, so "Ctrl+" alone names nothing.
            if (s.size() - at > n && s.compare(at, n, p.word) == 0) {
                mods |= p.flag;
                at += n;
                again = true;
                break;
            }
        }
    }
    std::string rest = s.substr(at);
    for (int key = ImGuiKey_NamedKey_BEGIN; key <= ImGuiKey_MouseWheelY; ++key) {
        if (isSideModifier(key)) continue;
        const char* lib = libraryName(key);
        if (lib && rest == lib) return key | mods;
        const char* pretty = prettyKey(key);
        if (pretty && rest == pretty) return key | mods;
    }
    return 0;
}

std::string serialize(bool onlyChanged) {
    std::string out;
    const std::vector<ChordPair>& c = keysRef();
    for (size_t i = 0; i < kActions.size(); ++i) {
        // An action whose default keys were cleared differs from its default, so it is written as
        // "id=|" and stays unbound after loading.
        if (onlyChanged && isDefault((int)i)) continue;
        out += kActions[i].id;
        out += '=';
        out += chordName(c[i].first);
        out += '|';
        out += chordName(c[i].second);
        out += '\n';
    }
    return out;
}

bool parseLine(const std::string& line) {
    if (line.empty()) return false;
    // Splitting at the first '=' lets a key be written as '=' itself: in "brush.bigger==|Num +"
    // the value is "=|Num +".
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    int i = indexOfText(line.substr(0, eq));
    if (i < 0) return false;
    std::string value = line.substr(eq + 1);
    size_t bar = value.find('|');
    // Both slots get replaced: without a '|' the second becomes empty, so "edit.redo=Ctrl+R" also
    // drops Ctrl+Shift+Z.
    std::string first = bar == std::string::npos ? value : value.substr(0, bar);
    std::string second = bar == std::string::npos ? std::string() : value.substr(bar + 1);
    // An unknown key name leaves its slot unbound, and the line still counts as applied.
    keysRef()[i] = ChordPair(parseChord(first), parseChord(second));
    return true;
}

// Actions the text does not name keep their current chords, so text from serialize(true) restores
// the saved state only on top of the defaults, as after resetAll. If an id appears twice, the last
// line wins and both are counted.
int applyText(const std::string& text) {
    int count = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.empty() || line[0] == ';') continue;
        if (parseLine(line)) ++count;
    }
    return count;
}

}  // namespace keys
