// Our own dock layer: panels tiled over the main viewport as a tree of splits whose leaves hold
// windows as tabs. The GUI library's docking branch is not available here, so this stands in for
// it, inside the main window only (panels can float, but not as operating-system windows).
//
// The tree operations are plain functions on `dock::Tree` (tested without a window); `Dock` is the
// per-frame part that draws tab strips and splitters, positions the docked windows and handles
// dragging tabs and floating windows onto drop targets.
#pragma once
#include <imgui.h>
#include <string>
#include <unordered_map>
#include <vector>

struct ImGuiWindow;
struct ImRect;

namespace dock {

// Split directions as the default layout names them: the new node lies on that side.
enum class Dir { Left, Right, Up, Down };
// Where a dragged window lands on a leaf: as a tab (Center) or in a new leaf on one side.
enum class Zone { None, Center, Left, Right, Top, Bottom };

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float w() const { return x1 - x0; }
    float h() const { return y1 - y0; }
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct Node {
    int parent = -1;
    int child[2] = {-1, -1};  // both set on a split, both -1 on a leaf
    bool vertical = false;    // split axis: false side by side (child 0 left), true stacked (child 0 on top)
    float ratio = 0.5f;       // share of child 0 in the split's length
    int fixedChild = -1;      // a child that keeps fixedSize pixels whatever the split's length (tool bar)
    float fixedSize = 0;
    std::vector<std::string> tabs;  // leaf: window ids in tab order
    std::string selected;           // leaf: the tab in front
    bool dead = false;              // removed; indices stay stable until the tree is compacted
    bool isSplit() const { return child[0] >= 0; }
};

struct Tree {
    std::vector<Node> nodes;
    int root = -1;
    bool empty() const { return root < 0; }
};

// Starts over with one empty leaf as the root; returns it.
int reset(Tree& t);
// Splits a leaf in two: the child at `dir` gets `ratio` of the length, the other keeps the tabs.
// Returns false (tree unchanged) when `node` is not a live leaf or ratio is outside (0, 1).
bool split(Tree& t, int node, Dir dir, float ratio, int* atDir, int* other);
// Gives a split's child a fixed length in pixels (the other child takes the rest).
bool setFixedSize(Tree& t, int node, float pixels);
// The leaf that holds the window, or -1.
int findWindow(const Tree& t, const std::string& id);
// Adds the window as the last tab of a leaf (and selects it), removing it from anywhere else first.
bool addTab(Tree& t, int leaf, const std::string& id);
// Takes the window out of the tree. A leaf left without tabs is folded away (its sibling takes the
// parent's place) unless it is the root. Returns false when the window was not docked.
bool removeWindow(Tree& t, const std::string& id);
// Moves a window onto a leaf: Center adds it as a tab, an edge splits the leaf in half with the
// window on that side. Returns false and leaves the tree as it was when the move makes no sense
// (unknown leaf, a window split against its own single-tab leaf).
bool dropWindow(Tree& t, const std::string& id, int leaf, Zone zone);
// Checks links and ids; used on trees read from files.
bool valid(const Tree& t);
// Renumbers the live nodes in pre-order and drops the dead ones.
void compact(Tree& t);

// Rectangles of every node inside `area`. A leaf is shown when `shown[leaf]` is set on input;
// a split whose one side is hidden gives the whole area to the other. `gap` pixels separate
// siblings (the splitter). On output `shown` holds the visibility of every node.
void layout(const Tree& t, const Rect& area, float gap, std::vector<char>& shown, std::vector<Rect>& rects);
// The drop zone under (x, y) for a leaf drawn at `r`, with target squares of `size` pixels
// centred in the leaf as the drop overlay draws them.
Zone zoneAt(const Rect& r, float x, float y, float size);
// The five target squares of a leaf (Center, Left, Right, Top, Bottom), as drawn.
Rect zoneRect(const Rect& r, Zone z, float size);

// Text form: one line per live node in pre-order:
//   "Split=<id> <parent> <X|Y> <ratio> <fixedChild> <fixedSize>"
//   "Leaf=<id> <parent> <selected or -> <tab>,<tab>,..."
std::string serialize(const Tree& t);
// Reads one line into `t` (nodes must come parents first, as serialize writes them). Returns false
// for a line it cannot use; call valid() at the end.
bool parseLine(Tree& t, const std::string& line);
// A window id usable in the text form: not empty, no spaces, commas, brackets or control bytes.
bool validId(const std::string& id);

// ---------------------------------------------------------------------------------------------
// The live dock over the main viewport.
class Dock {
public:
    Dock() = default;
    ~Dock();
    Dock(const Dock&) = delete;
    Dock& operator=(const Dock&) = delete;

    Tree tree;

    // Registers the "[PixarooDock][PixarooDockspace_v8]" section of the layout file.
    void registerSettings();
    // Draws the tab strips and splitters over `area` (screen pixels); call once per frame before the panels.
    void drawSpace(const Rect& area);
    // Begins a panel window. Docked: placed on its leaf's rect without title bar; floating: a
    // normal window. Always pair with ImGui::End(). Returns false when nothing should be drawn
    // (a tab behind another, wholly covered by a floating window, or collapsed). The dock keeps
    // `open` and reads it in later frames: it must outlive the dock.
    //
    // `minDockWidth` (pixels, 0 for none): the narrowest leaf the window's content fits; a drag
    // never docks it into a narrower one, where its fields would be cut.
    bool begin(const char* id, const char* title, bool* open, ImGuiWindowFlags flags = 0, float minDockWidth = 0.0f);
    // Begins a floating window by its full name ("title###id"): tool and settings windows, and
    // panels not docked. Same contract as begin().
    bool beginFloating(const char* name, bool* open, ImGuiWindowFlags flags = 0);
    // After the panels: drop handling, drop overlay, stacking of docked windows.
    void endFrame();
    // A small floating bar drawn before the panels this frame (the Drawing Toolbar) at `r`: the
    // docked windows it lies over keep clear of it, ending at its left side when it is in the right
    // half of their leaf and starting at its right side otherwise, so it hides none of their
    // content. Cleared by drawSpace, so a bar that is not drawn leaves no gap.
    void keepClearOf(const Rect& r) { keepClear_ = r; }

    // Makes the window the front tab of its leaf; false when it is not docked.
    bool selectTab(const std::string& id);
    // Docked, drawn last frame, and another tab of its leaf is in front of it.
    bool behindTab(const std::string& id) const;
    bool isDocked(const std::string& id) const { return findWindow(tree, id) >= 0; }
    // The window (a top-level one) was begun through begin() or beginFloating(): one of the panels.
    bool isPanel(const ImGuiWindow* window) const;
    // Screen rect of a node from the last layout (empty when hidden).
    Rect nodeRect(int node) const;
    // Floats a docked window at a screen position (top-left).
    void floatWindow(const std::string& id, float x, float y);

    // Settings text of the tree (the body lines, without the section header).
    std::string settingsText() const { return serialize(tree); }

    // Drag state, readable by tests.
    std::string draggingTab() const { return tabDrag_; }

    static constexpr const char* kSectionType = "PixarooDock";
    static constexpr const char* kSectionName = "PixarooDockspace_v8";

private:
    struct Win {
        std::string title;       // full ImGui name "title###id"
        bool* open = nullptr;
        int lastFrame = -1;      // ImGui frame count of the last begin()
        bool floatPending = false;
        ImVec2 floatPos, floatSize;
        float minDockWidth = 0;  // narrowest leaf it may be docked into
    };
    // A floating window as the covering test sees it: its open flag and the last frame it was begun.
    struct Floating {
        bool* open = nullptr;
        int lastFrame = -1;
        bool opaque = true;  // no see-through background asked for
    };
    bool alive(const std::string& id) const;
    bool coveredInFront(ImGuiWindow* self, const ImRect& rect, float rounding) const;
    void relayout();
    void drawTabs(int leaf);
    void drawSplitter(int node);
    void handleDrop(const std::string& id, bool fromTab);
    void drawDropOverlay(const std::string& id);
    int leafAt(float x, float y) const;
    bool fits(const std::string& id, int leaf, Zone zone) const;

    std::unordered_map<std::string, Win> wins_;
    std::unordered_map<ImGuiID, Floating> floating_;  // by window id
    std::vector<char> shown_;
    std::vector<Rect> rects_;
    Rect area_;
    Rect keepClear_;          // this frame's floating bar (empty: none)
    std::string tabDrag_;     // window whose tab is being dragged
    int tabDragLeaf_ = -1;
    std::string floatDrag_;   // floating window being moved by its title bar
    ImGuiContext* ctx_ = nullptr;
    // Settings read in progress.
    Tree reading_;
    bool readSeen_ = false;
    bool readBad_ = false;

    friend struct SettingsGlue;
};

// Tab strip height and splitter width used by the live dock.
float tabStripHeight();
constexpr float kSplitterGap = 4.0f;
constexpr float kTargetSize = 34.0f;

}  // namespace dock
