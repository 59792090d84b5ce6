// Dock layer: tree operations (plain functions) and the live dock over the main viewport.
//
// Sections:
//   [Tree]      split, tabs, removal with folding, drops, validation, compaction
//   [Layout]    rectangles of the nodes, drop zones
//   [Text]      the settings text of a tree
//   [Live]      tab strips, splitters, docked and floating windows, drag and drop
//   [Settings]  the layout-file section
#include "app/dock.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace dock {

// =============================================================================================
// [Tree]

static bool liveLeaf(const Tree& t, int n) {
    return n >= 0 && n < (int)t.nodes.size() && !t.nodes[n].dead && !t.nodes[n].isSplit();
}

int reset(Tree& t) {
    t.nodes.clear();
    t.nodes.push_back(Node{});
    t.root = 0;
    return 0;
}

bool split(Tree& t, int node, Dir dir, float ratio, int* atDir, int* other) {
    if (!liveLeaf(t, node) || !(ratio > 0.0f && ratio < 1.0f)) return false;
    const int a = (int)t.nodes.size();
    const int b = a + 1;
    t.nodes.push_back(Node{});
    t.nodes.push_back(Node{});
    Node& n = t.nodes[node];
    const bool first = (dir == Dir::Left || dir == Dir::Up);  // the new side is child 0
    n.vertical = (dir == Dir::Up || dir == Dir::Down);
    n.child[0] = a;
    n.child[1] = b;
    n.ratio = first ? ratio : 1.0f - ratio;
    const int keep = first ? b : a;  // the side that inherits the tabs
    t.nodes[a].parent = node;
    t.nodes[b].parent = node;
    t.nodes[keep].tabs = std::move(n.tabs);
    t.nodes[keep].selected = std::move(n.selected);
    n.tabs.clear();
    n.selected.clear();
    if (atDir) *atDir = first ? a : b;
    if (other) *other = keep;
    return true;
}

bool setFixedSize(Tree& t, int node, float pixels) {
    if (node < 0 || node >= (int)t.nodes.size() || t.nodes[node].dead) return false;
    const int p = t.nodes[node].parent;
    if (p < 0 || !(pixels >= 0.0f) || !std::isfinite(pixels)) return false;
    Node& parent = t.nodes[p];
    parent.fixedChild = parent.child[0] == node ? 0 : 1;
    parent.fixedSize = pixels;
    return true;
}

int findWindow(const Tree& t, const std::string& id) {
    for (int i = 0; i < (int)t.nodes.size(); ++i) {
        const Node& n = t.nodes[i];
        if (n.dead || n.isSplit()) continue;
        if (std::find(n.tabs.begin(), n.tabs.end(), id) != n.tabs.end()) return i;
    }
    return -1;
}

bool addTab(Tree& t, int leaf, const std::string& id) {
    if (!liveLeaf(t, leaf) || !validId(id)) return false;
    const int src = findWindow(t, id);
    if (src == leaf) {
        t.nodes[leaf].selected = id;
        return true;
    }
    // Taking the window out can fold its old leaf and that leaf's parent, never `leaf`.
    if (src >= 0) removeWindow(t, id);
    t.nodes[leaf].tabs.push_back(id);
    t.nodes[leaf].selected = id;
    return true;
}

bool removeWindow(Tree& t, const std::string& id) {
    const int leaf = findWindow(t, id);
    if (leaf < 0) return false;
    Node& n = t.nodes[leaf];
    auto it = std::find(n.tabs.begin(), n.tabs.end(), id);
    const size_t pos = (size_t)(it - n.tabs.begin());
    n.tabs.erase(it);
    if (n.selected == id) n.selected = n.tabs.empty() ? std::string() : n.tabs[std::min(pos, n.tabs.size() - 1)];
    if (!n.tabs.empty() || leaf == t.root) return true;
    // Fold the empty leaf: its sibling takes the parent's place.
    const int p = n.parent;
    const int sib = t.nodes[p].child[0] == leaf ? t.nodes[p].child[1] : t.nodes[p].child[0];
    const int gp = t.nodes[p].parent;
    t.nodes[sib].parent = gp;
    if (gp < 0) {
        t.root = sib;
    } else {
        Node& g = t.nodes[gp];
        g.child[g.child[0] == p ? 0 : 1] = sib;
    }
    t.nodes[leaf].dead = true;
    t.nodes[p].dead = true;
    t.nodes[p].child[0] = t.nodes[p].child[1] = -1;
    return true;
}

bool dropWindow(Tree& t, const std::string& id, int leaf, Zone zone) {
    if (!liveLeaf(t, leaf) || zone == Zone::None || !validId(id)) return false;
    const int src = findWindow(t, id);
    if (zone == Zone::Center) return addTab(t, leaf, id);
    if (src == leaf && t.nodes[leaf].tabs.size() == 1) return false;  // nothing to split against
    if (src >= 0) removeWindow(t, id);
    Dir dir = Dir::Left;
    if (zone == Zone::Right) dir = Dir::Right;
    if (zone == Zone::Top) dir = Dir::Up;
    if (zone == Zone::Bottom) dir = Dir::Down;
    int side = -1;
    split(t, leaf, dir, 0.5f, &side, nullptr);
    return addTab(t, side, id);
}

bool validId(const std::string& id) {
    if (id.empty() || id.size() > 200) return false;
    for (unsigned char c : id)
        if (c <= ' ' || c == ',' || c == '[' || c == ']' || c == 0x7f) return false;
    return true;
}

bool valid(const Tree& t) {
    const int count = (int)t.nodes.size();
    if (t.root < 0 || t.root >= count || t.nodes[t.root].dead || t.nodes[t.root].parent != -1) return false;
    std::vector<char> seen(count, 0);
    std::vector<std::string> ids;
    std::vector<int> stack{t.root};
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        if (i < 0 || i >= count || seen[i] || t.nodes[i].dead) return false;
        seen[i] = 1;
        const Node& n = t.nodes[i];
        // -3 marks a split read from text whose children never came.
        if (n.child[0] < -1 || n.child[1] < -1 || (n.child[0] < 0) != (n.child[1] < 0)) return false;
        if (n.isSplit()) {
            if (!(n.ratio > 0.0f && n.ratio < 1.0f)) return false;
            if (n.fixedChild < -1 || n.fixedChild > 1 || !std::isfinite(n.fixedSize) || n.fixedSize < 0) return false;
            if (!n.tabs.empty()) return false;
            for (int c : n.child) {
                if (c < 0 || c >= count || t.nodes[c].parent != i) return false;
                stack.push_back(c);
            }
        } else {
            for (const std::string& id : n.tabs) {
                if (!validId(id)) return false;
                ids.push_back(id);
            }
            if (!n.selected.empty() && std::find(n.tabs.begin(), n.tabs.end(), n.selected) == n.tabs.end()) return false;
        }
    }
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

static void preorder(const Tree& t, int n, std::vector<int>& out) {
    out.push_back(n);
    if (t.nodes[n].isSplit()) {
        preorder(t, t.nodes[n].child[0], out);
        preorder(t, t.nodes[n].child[1], out);
    }
}

void compact(Tree& t) {
    if (t.empty()) {
        t.nodes.clear();
        return;
    }
    std::vector<int> order;
    preorder(t, t.root, order);
    std::vector<int> map(t.nodes.size(), -1);
    for (int i = 0; i < (int)order.size(); ++i) map[order[i]] = i;
    std::vector<Node> out;
    out.reserve(order.size());
    for (int old : order) {
        Node n = t.nodes[old];
        n.parent = n.parent >= 0 ? map[n.parent] : -1;
        for (int& c : n.child)
            if (c >= 0) c = map[c];
        out.push_back(std::move(n));
    }
    t.nodes = std::move(out);
    t.root = 0;
}

// =============================================================================================
// [Layout]

static bool markShown(const Tree& t, int n, std::vector<char>& shown) {
    const Node& node = t.nodes[n];
    if (!node.isSplit()) return shown[n] != 0;
    const bool a = markShown(t, node.child[0], shown);
    const bool b = markShown(t, node.child[1], shown);
    shown[n] = (a || b) ? 1 : 0;
    return shown[n] != 0;
}

static void place(const Tree& t, int n, const Rect& r, float gap, const std::vector<char>& shown, std::vector<Rect>& rects) {
    rects[n] = r;
    const Node& node = t.nodes[n];
    if (!node.isSplit()) return;
    const int c0 = node.child[0], c1 = node.child[1];
    if (!shown[c0] || !shown[c1]) {
        place(t, shown[c0] ? c0 : c1, r, gap, shown, rects);
        return;
    }
    const float total = node.vertical ? r.h() : r.w();
    const float len = std::max(0.0f, total - gap);
    float first = len * node.ratio;
    if (node.fixedChild == 0) first = node.fixedSize;
    if (node.fixedChild == 1) first = len - node.fixedSize;
    first = std::floor(std::clamp(first, 0.0f, len));
    Rect a = r, b = r;
    if (node.vertical) {
        a.y1 = r.y0 + first;
        b.y0 = a.y1 + (total - len);
    } else {
        a.x1 = r.x0 + first;
        b.x0 = a.x1 + (total - len);
    }
    place(t, c0, a, gap, shown, rects);
    place(t, c1, b, gap, shown, rects);
}

void layout(const Tree& t, const Rect& area, float gap, std::vector<char>& shown, std::vector<Rect>& rects) {
    shown.resize(t.nodes.size(), 0);
    rects.assign(t.nodes.size(), Rect{});
    if (t.empty() || !markShown(t, t.root, shown)) return;
    place(t, t.root, area, gap, shown, rects);
}

Rect zoneRect(const Rect& r, Zone z, float size) {
    size = std::min(size, std::min(r.w(), r.h()) / 4.0f);
    const float cx = std::floor((r.x0 + r.x1) * 0.5f), cy = std::floor((r.y0 + r.y1) * 0.5f);
    const float step = size * 1.15f;
    float dx = 0, dy = 0;
    switch (z) {
        case Zone::Left: dx = -step; break;
        case Zone::Right: dx = step; break;
        case Zone::Top: dy = -step; break;
        case Zone::Bottom: dy = step; break;
        case Zone::Center: break;
        case Zone::None: return Rect{};
    }
    const float h = size * 0.5f;
    return Rect{cx + dx - h, cy + dy - h, cx + dx + h, cy + dy + h};
}

Zone zoneAt(const Rect& r, float x, float y, float size) {
    if (!r.contains(x, y)) return Zone::None;
    for (Zone z : {Zone::Center, Zone::Left, Zone::Right, Zone::Top, Zone::Bottom})
        if (zoneRect(r, z, size).contains(x, y)) return z;
    return Zone::None;
}

// =============================================================================================
// [Text]

std::string serialize(const Tree& t) {
    if (t.empty()) return std::string();
    std::vector<int> order;
    preorder(t, t.root, order);
    std::vector<int> map(t.nodes.size(), -1);
    for (int i = 0; i < (int)order.size(); ++i) map[order[i]] = i;
    std::string out;
    char buf[160];
    for (int i = 0; i < (int)order.size(); ++i) {
        const Node& n = t.nodes[order[i]];
        const int parent = n.parent >= 0 ? map[n.parent] : -1;
        if (n.isSplit()) {
            std::snprintf(buf, sizeof buf, "Split=%d %d %c %.6f %d %.1f\n", i, parent, n.vertical ? 'Y' : 'X', n.ratio,
                          n.fixedChild, n.fixedSize);
            out += buf;
        } else {
            std::snprintf(buf, sizeof buf, "Leaf=%d %d ", i, parent);
            out += buf;
            out += n.selected.empty() ? "-" : n.selected;
            out += ' ';
            if (n.tabs.empty()) out += '-';
            for (size_t k = 0; k < n.tabs.size(); ++k) {
                if (k) out += ',';
                out += n.tabs[k];
            }
            out += '\n';
        }
    }
    return out;
}

bool parseLine(Tree& t, const std::string& line) {
    std::string kind;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    kind = line.substr(0, eq);
    std::istringstream in(line.substr(eq + 1));
    int id = -1, parent = -2;
    if (!(in >> id >> parent)) return false;
    if (id != (int)t.nodes.size() || id > 4096) return false;
    Node n;
    n.parent = parent;
    if (kind == "Split") {
        std::string axis, ratio, fixedSize;
        int fixedChild = -1;
        if (!(in >> axis >> ratio >> fixedChild >> fixedSize)) return false;
        if (axis != "X" && axis != "Y") return false;
        n.vertical = axis == "Y";
        char* end = nullptr;
        n.ratio = std::strtof(ratio.c_str(), &end);
        if (*end || !(n.ratio > 0.0f && n.ratio < 1.0f)) return false;
        n.fixedSize = std::strtof(fixedSize.c_str(), &end);
        if (*end || !std::isfinite(n.fixedSize) || n.fixedSize < 0 || fixedChild < -1 || fixedChild > 1) return false;
        n.fixedChild = fixedChild;
        n.child[0] = n.child[1] = -3;  // placeholder: a split, children still to come
    } else if (kind == "Leaf") {
        std::string selected, tabs;
        if (!(in >> selected >> tabs)) return false;
        if (selected != "-") n.selected = selected;
        if (tabs != "-") {
            size_t start = 0;
            while (start <= tabs.size()) {
                size_t comma = tabs.find(',', start);
                if (comma == std::string::npos) comma = tabs.size();
                std::string tab = tabs.substr(start, comma - start);
                if (!validId(tab)) return false;
                n.tabs.push_back(tab);
                start = comma + 1;
            }
        }
    } else {
        return false;
    }
    std::string extra;
    if (in >> extra) return false;
    if (parent == -1) {
        if (id != 0) return false;
        t.root = 0;
    } else {
        if (parent < 0 || parent >= id) return false;
        Node& p = t.nodes[parent];
        if (p.child[0] == -3) p.child[0] = id;
        else if (p.child[1] == -3) p.child[1] = id;
        else return false;  // a leaf, or a split with both children
    }
    t.nodes.push_back(std::move(n));
    return true;
}

}  // namespace dock

// =============================================================================================
// [Live]

namespace dock {

float tabStripHeight() { return ImGui::GetFrameHeight(); }

static ImVec2 v(float x, float y) { return ImVec2(x, y); }

// A key went down this frame, or repeats: it may run a shortcut that opens, closes or moves a
// window after the panels have begun. Every window asks; the keys are looked at once a frame.
static bool keyPressedThisFrame() {
    static int seenFrame = -1;
    static bool pressed = false;
    if (seenFrame == ImGui::GetFrameCount()) return pressed;
    seenFrame = ImGui::GetFrameCount();
    pressed = false;
    const ImGuiIO& io = ImGui::GetIO();
    for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_NamedKey_END && !pressed; ++k) {
        const ImGuiKeyData* d = ImGui::GetKeyData((ImGuiKey)k);
        pressed = d->Down && (d->DownDuration == 0.0f || ImGui::GetKeyPressedAmount((ImGuiKey)k, io.KeyRepeatDelay, io.KeyRepeatRate) > 0);
    }
    return pressed;
}

// Visible label of a window: its title without the "###id" part.
static std::string labelOf(const std::string& full) {
    const size_t p = full.find("###");
    return p == std::string::npos ? full : full.substr(0, p);
}

bool Dock::alive(const std::string& id) const {
    auto it = wins_.find(id);
    if (it == wins_.end()) return false;
    if (it->second.open && !*it->second.open) return false;
    return it->second.lastFrame >= ImGui::GetFrameCount() - 1;
}

void Dock::relayout() {
    shown_.assign(tree.nodes.size(), 0);
    for (int i = 0; i < (int)tree.nodes.size(); ++i) {
        const Node& n = tree.nodes[i];
        if (n.dead || n.isSplit()) continue;
        for (const std::string& id : n.tabs)
            if (alive(id)) shown_[i] = 1;
    }
    layout(tree, area_, kSplitterGap, shown_, rects_);
}

Rect Dock::nodeRect(int node) const {
    if (node < 0 || node >= (int)rects_.size() || node >= (int)shown_.size() || !shown_[node]) return Rect{};
    return rects_[node];
}

int Dock::leafAt(float x, float y) const {
    for (int i = 0; i < (int)tree.nodes.size() && i < (int)shown_.size(); ++i) {
        const Node& n = tree.nodes[i];
        if (n.dead || n.isSplit() || !shown_[i]) continue;
        if (rects_[i].contains(x, y)) return i;
    }
    return -1;
}

bool Dock::selectTab(const std::string& id) {
    const int leaf = findWindow(tree, id);
    if (leaf < 0) return false;
    tree.nodes[leaf].selected = id;
    return true;
}

bool Dock::behindTab(const std::string& id) const {
    const int leaf = findWindow(tree, id);
    if (leaf < 0 || !alive(id)) return false;
    const Node& n = tree.nodes[leaf];
    // The front tab as begin() picks it: the selected one, or the first drawn when that is gone.
    if (alive(n.selected)) return n.selected != id;
    for (const std::string& t : n.tabs)
        if (alive(t)) return t != id;
    return false;
}

bool Dock::isPanel(const ImGuiWindow* window) const {
    if (!window) return false;
    if (floating_.count(window->ID)) return true;
    for (const auto& entry : wins_)
        if (ImHashStr(entry.second.title.c_str()) == window->ID) return true;
    return false;
}

void Dock::floatWindow(const std::string& id, float x, float y) {
    const int leaf = findWindow(tree, id);
    Rect r = nodeRect(leaf);
    Win& w = wins_[id];
    w.floatPending = true;
    w.floatPos = v(x, y);
    w.floatSize = v(std::clamp(r.w(), 240.0f, 640.0f), std::clamp(r.h(), 160.0f, 480.0f));
    removeWindow(tree, id);
    relayout();
    ImGui::MarkIniSettingsDirty();
}

void Dock::drawSpace(const Rect& area) {
    area_ = area;
    keepClear_ = Rect{};
    relayout();
    ImGui::SetNextWindowPos(v(area.x0, area.y0));
    ImGui::SetNextWindowSize(v(std::max(area.w(), 1.0f), std::max(area.h(), 1.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, v(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const ImGuiWindowFlags hostFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("##PixarooDockHost", nullptr, hostFlags);
    ImGui::PopStyleVar(3);
    for (int i = 0; i < (int)tree.nodes.size(); ++i) {
        const Node& n = tree.nodes[i];
        if (n.dead || !shown_[i]) continue;
        if (n.isSplit()) drawSplitter(i);
        else drawTabs(i);
    }
    ImGui::End();
}

void Dock::drawTabs(int leaf) {
    const Rect r = rects_[leaf];
    const float h = tabStripHeight();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y0 + h), ImGui::GetColorU32(ImGuiCol_TitleBg));
    // Tabs of windows drawn last frame; the front one falls back to the first of them. The leaf
    // keeps its choice while that window is closed or not drawn yet, so a panel brought to the
    // front as it opens is in front from its first frame.
    std::vector<std::string> tabs;
    for (const std::string& id : tree.nodes[leaf].tabs)
        if (alive(id)) tabs.push_back(id);
    if (tabs.empty()) return;
    std::string& chosen = tree.nodes[leaf].selected;
    std::string sel = std::find(tabs.begin(), tabs.end(), chosen) == tabs.end() ? tabs.front() : chosen;

    const ImGuiStyle& style = ImGui::GetStyle();
    const float closeW = ImGui::GetFontSize();
    std::vector<float> widths;
    float total = 0;
    for (const std::string& id : tabs) {
        const Win& w = wins_[id];
        float tw = ImGui::CalcTextSize(labelOf(w.title).c_str()).x + style.FramePadding.x * 2 + (w.open ? closeW : 0);
        widths.push_back(tw);
        total += tw + 1;
    }
    if (total > r.w() && total > 0) {
        const float k = r.w() / total;
        for (float& tw : widths) tw = std::max(24.0f, tw * k);
    }
    float x = r.x0;
    const ImGuiIO& io = ImGui::GetIO();
    for (size_t k = 0; k < tabs.size(); ++k) {
        const std::string id = tabs[k];  // copy: closing may change the tree
        Win& w = wins_[id];
        const float tw = widths[k];
        const float bodyW = std::max(1.0f, tw - (w.open ? closeW : 0));
        ImGui::PushID(id.c_str());
        ImGui::SetCursorScreenPos(v(x, r.y0));
        ImGui::InvisibleButton("##tab", v(bodyW, h));
        const bool hovered = ImGui::IsItemHovered();
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) sel = chosen = id;
        // Focusing another window ends the press, so the panel gets the focus only when the tab
        // is let go without having been dragged.
        if (ImGui::IsItemDeactivated() && tabDrag_.empty()) ImGui::SetWindowFocus(w.title.c_str());
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 8.0f) && tabDrag_.empty()) {
            tabDrag_ = id;
            tabDragLeaf_ = leaf;
        }
        bool closeHovered = false, closed = false;
        if (w.open) {
            ImGui::SetCursorScreenPos(v(x + bodyW, r.y0));
            if (ImGui::InvisibleButton("##close", v(closeW, h))) closed = true;
            closeHovered = ImGui::IsItemHovered();
        }
        const bool front = sel == id;
        const ImU32 col = ImGui::GetColorU32(front ? ImGuiCol_TabActive : (hovered || closeHovered) ? ImGuiCol_TabHovered : ImGuiCol_Tab);
        dl->AddRectFilled(v(x, r.y0 + 1), v(x + tw, r.y0 + h), col, style.TabRounding, ImDrawFlags_RoundCornersTop);
        const std::string label = labelOf(w.title);
        ImGui::RenderTextClipped(v(x + style.FramePadding.x, r.y0), v(x + bodyW, r.y0 + h), label.c_str(), nullptr, nullptr,
                                 v(0.0f, 0.5f));
        if (w.open && (front || hovered || closeHovered)) {
            const float cx = x + bodyW + closeW * 0.5f, cy = r.y0 + h * 0.5f, e = closeW * 0.22f;
            const ImU32 xc = ImGui::GetColorU32(closeHovered ? ImGuiCol_Text : ImGuiCol_TextDisabled);
            dl->AddLine(v(cx - e, cy - e), v(cx + e, cy + e), xc, 1.5f);
            dl->AddLine(v(cx + e, cy - e), v(cx - e, cy + e), xc, 1.5f);
        }
        ImGui::PopID();
        if (closed) *w.open = false;
        x += tw + 1;
    }
    (void)io;
}

void Dock::drawSplitter(int node) {
    const Node& n = tree.nodes[node];
    const int c0 = n.child[0], c1 = n.child[1];
    if (!shown_[c0] || !shown_[c1]) return;
    const Rect a = rects_[c0], b = rects_[c1], r = rects_[node];
    Rect gap = n.vertical ? Rect{r.x0, a.y1, r.x1, b.y0} : Rect{a.x1, r.y0, b.x0, r.y1};
    if (gap.w() <= 0 || gap.h() <= 0) return;
    ImGui::PushID(node);
    ImGui::SetCursorScreenPos(v(gap.x0, gap.y0));
    ImGui::InvisibleButton("##split", v(gap.w(), gap.h()));
    const bool hot = ImGui::IsItemHovered() || ImGui::IsItemActive();
    if (hot) ImGui::SetMouseCursor(n.vertical ? ImGuiMouseCursor_ResizeNS : ImGuiMouseCursor_ResizeEW);
    if (ImGui::IsItemActive()) {
        const ImVec2 m = ImGui::GetIO().MousePos;
        const float total = n.vertical ? r.h() : r.w();
        const float len = std::max(1.0f, total - kSplitterGap);
        const float minSide = std::min(len * 0.5f, 40.0f);
        const float first = std::clamp((n.vertical ? m.y - r.y0 : m.x - r.x0) - kSplitterGap * 0.5f, minSide, len - minSide);
        Node& w = tree.nodes[node];
        if (w.fixedChild == 0) w.fixedSize = first;
        else if (w.fixedChild == 1) w.fixedSize = len - first;
        else w.ratio = std::clamp(first / len, 0.001f, 0.999f);
        ImGui::MarkIniSettingsDirty();
    }
    ImGui::GetWindowDrawList()->AddRectFilled(v(gap.x0, gap.y0), v(gap.x1, gap.y1),
                                              ImGui::GetColorU32(hot ? ImGuiCol_SeparatorActive : ImGuiCol_Border));
    ImGui::PopID();
}

bool Dock::begin(const char* id, const char* title, bool* open, ImGuiWindowFlags flags, float minDockWidth) {
    Win& w = wins_[id];
    w.title = std::string(title) + "###" + id;
    w.open = open;
    w.minDockWidth = minDockWidth;
    w.lastFrame = ImGui::GetFrameCount();
    const bool isOpen = !open || *open;
    const int leaf = findWindow(tree, id);
    if (leaf >= 0 && isOpen && area_.w() > 0) {
        if (leaf >= (int)shown_.size() || !shown_[leaf]) relayout();  // first window of a hidden leaf
        const Rect r = nodeRect(leaf);
        const float h = tabStripHeight();
        const Node& n = tree.nodes[leaf];
        std::string front = n.selected;
        if (!alive(front)) {
            front.clear();
            for (const std::string& t : n.tabs)
                if (alive(t)) { front = t; break; }
        }
        floating_.erase(ImHashStr(w.title.c_str()));  // docked: it covers nothing from a floating place
        // The floating bar over this leaf's content takes its strip of the width.
        float x0 = r.x0, x1 = r.x0 + std::max(r.w(), 1.0f);
        const Rect& bar = keepClear_;
        if (bar.w() > 0 && bar.x0 < x1 && bar.x1 > x0 && bar.y0 < r.y1 && bar.y1 > r.y0 + h) {
            if ((bar.x0 + bar.x1) * 0.5f >= (x0 + x1) * 0.5f) x1 = std::max(x0 + 1.0f, bar.x0 - kSplitterGap);
            else x0 = std::min(x1 - 1.0f, bar.x1 + kSplitterGap);
        }
        const float w1 = x1 - x0, h1 = std::max(r.h() - h, 1.0f);
        const ImRect place(x0, r.y0 + h, x0 + w1, r.y0 + h + h1);
        const bool hidden = front != id || coveredInFront(ImGui::FindWindowByName(w.title.c_str()), place, 0.0f);
        ImGui::SetNextWindowPos(v(x0, r.y0 + h), ImGuiCond_Always);
        ImGui::SetNextWindowSize(v(w1, h1), ImGuiCond_Always);
        flags |= ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoTitleBar |
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus;
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        // A window begun with zero alpha is hidden and skips its items: a tab behind another, or a
        // window wholly covered by a floating one.
        if (hidden) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.0f);
        const bool visible = ImGui::Begin(w.title.c_str(), nullptr, flags);
        ImGui::PopStyleVar(hidden ? 2 : 1);
        return visible && !hidden;
    }
    if (w.floatPending) {
        ImGui::SetNextWindowPos(w.floatPos, ImGuiCond_Always);
        ImGui::SetNextWindowSize(w.floatSize, ImGuiCond_Always);
        ImGui::SetNextWindowFocus();
        w.floatPending = false;
    } else {
        // A panel that asked for its own first size or place keeps it; the rest open centred at a
        // size that suits a small tool window.
        const ImGuiNextWindowDataFlags asked = GImGui->NextWindowData.Flags;
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        if (!(asked & ImGuiNextWindowDataFlags_HasPos))
            ImGui::SetNextWindowPos(v(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                                    ImGuiCond_FirstUseEver, v(0.5f, 0.5f));
        if (!(asked & ImGuiNextWindowDataFlags_HasSize)) ImGui::SetNextWindowSize(v(420, 320), ImGuiCond_FirstUseEver);
    }
    return beginFloating(w.title.c_str(), open, flags);
}

// A floating window remembers its open flag so that windows behind it can tell whether it will be
// drawn this frame; it begins hidden when a window in front covers it.
bool Dock::beginFloating(const char* name, bool* open, ImGuiWindowFlags flags) {
    const ImGuiNextWindowData& next = GImGui->NextWindowData;
    const bool seeThrough = (next.Flags & ImGuiNextWindowDataFlags_HasBgAlpha) && next.BgAlphaVal < 1.0f;
    floating_[ImHashStr(name)] = Floating{open, ImGui::GetFrameCount(), !seeThrough};
    // A place, size, focus or fold asked for this frame may bring it out from under the cover.
    const auto always = [](ImGuiCond c) { return c == ImGuiCond_None || (c & ImGuiCond_Always); };
    const bool placed = ((next.Flags & ImGuiNextWindowDataFlags_HasPos) && always(next.PosCond)) ||
                        ((next.Flags & ImGuiNextWindowDataFlags_HasSize) && always(next.SizeCond)) ||
                        (next.Flags & (ImGuiNextWindowDataFlags_HasFocus | ImGuiNextWindowDataFlags_HasCollapsed));
    ImGuiWindow* self = ImGui::FindWindowByName(name);
    if (placed || !self || !coveredInFront(self, self->Rect(), ImGui::GetStyle().WindowRounding))
        return ImGui::Begin(name, open, flags);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.0f);
    ImGui::Begin(name, open, flags);
    ImGui::PopStyleVar();
    return false;
}

// True when the window `self`, about to be begun on `rect`, would be wholly hidden behind one opaque
// floating window in front of it. Such a window draws nothing, so it begins hidden and skips its
// items, as a tab behind another does; it keeps its scroll and sizes.
//
// The window in front may not have been begun yet this frame, so its rectangle is the one it had
// last frame. That holds only while nothing is being moved, resized, opened or closed: the test
// says no whenever a mouse button is down or just released, a key is pressed (the shortcuts run
// after the panels, and F1 closes the Keyboard Shortcuts list), an item is active or a window is
// being moved, and for a window with a popup of its own open. The window in front must still be
// open (menus that close it run before the panels), floating, drawn last frame, not collapsed, not
// sized by its contents and not see-through, so every pixel the covered window would draw is
// painted over.
bool Dock::coveredInFront(ImGuiWindow* self, const ImRect& rect, float rounding) const {
    const ImGuiContext& g = *GImGui;
    const ImGuiIO& io = g.IO;
    const ImGuiStyle& style = g.Style;
    for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b)
        if (io.MouseDown[b] || io.MouseReleased[b]) return false;
    if (keyPressedThisFrame()) return false;
    if (g.ActiveId != 0 || g.MovingWindow || g.NavWindowingTarget || g.DragDropActive) return false;
    if (style.Alpha < 1.0f || style.Colors[ImGuiCol_WindowBg].w < 1.0f || style.Colors[ImGuiCol_TitleBg].w < 1.0f ||
        style.Colors[ImGuiCol_TitleBgActive].w < 1.0f)
        return false;
    if (!self || !self->WasActive || (g.NavWindow && g.NavWindow->RootWindow == self)) return false;
    // Its open popups and menus stay open only while it keeps drawing them.
    for (const ImGuiPopupData& popup : g.OpenPopupStack)
        if (!popup.Window || popup.Window->RootWindowPopupTree == self) return false;
    // With the same corner rounding the covered window's shape lies within the front one's, even
    // where their edges meet, and the front window's border paints over its own. A window with
    // sharper corners keeps clear of the front one's rounded corners.
    const float margin = rounding < style.WindowRounding ? style.WindowRounding : 0.0f;
    const int frame = ImGui::GetFrameCount();
    for (int i = ImGui::FindWindowDisplayIndex(self) + 1; i > 0 && i < g.Windows.Size; ++i) {
        const ImGuiWindow* front = g.Windows[i];
        if (front->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip |
                            ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_AlwaysAutoResize))
            continue;
        if (!(front->Active || front->WasActive) || front->Hidden || front->Collapsed || front->AutoFitFramesX > 0 ||
            front->AutoFitFramesY > 0)
            continue;
        const auto it = floating_.find(front->ID);
        if (it == floating_.end() || !it->second.opaque || it->second.lastFrame < frame - 1 ||
            (it->second.open && !*it->second.open))
            continue;
        ImRect inner = front->Rect();
        inner.Expand(-margin);
        if (inner.Contains(rect)) return true;
    }
    return false;
}

// Whether the window's content fits the leaf's width, or half of it when it goes to one side.
bool Dock::fits(const std::string& id, int leaf, Zone zone) const {
    const auto it = wins_.find(id);
    if (it == wins_.end() || leaf < 0 || leaf >= (int)rects_.size()) return true;
    const float width = (zone == Zone::Left || zone == Zone::Right) ? rects_[leaf].w() * 0.5f : rects_[leaf].w();
    return width >= it->second.minDockWidth;
}

void Dock::handleDrop(const std::string& id, bool fromTab) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    const int leaf = leafAt(m.x, m.y);
    Zone zone = Zone::None;
    if (leaf >= 0) {
        const Rect r = rects_[leaf];
        if (m.y < r.y0 + tabStripHeight()) zone = Zone::Center;  // over a tab strip: join as a tab
        else zone = zoneAt(r, m.x, m.y, kTargetSize);
        if (!fits(id, leaf, zone)) zone = Zone::None;  // too narrow: it stays floating
    }
    if (fromTab && leaf == tabDragLeaf_ && zone == Zone::Center) return;  // let go on its own strip
    if (zone != Zone::None) {
        if (dropWindow(tree, id, leaf, zone)) {
            floating_.erase(ImHashStr(wins_[id].title.c_str()));  // no longer covers anything from last frame's place
            relayout();
            ImGui::MarkIniSettingsDirty();
        }
        return;
    }
    if (fromTab) floatWindow(id, m.x - 40.0f, m.y - tabStripHeight() * 0.5f);
}

void Dock::drawDropOverlay(const std::string& id) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const ImU32 accent = ImGui::GetColorU32(ImGuiCol_DragDropTarget);
    const ImU32 fill = ImGui::GetColorU32(ImGuiCol_DragDropTarget, 0.25f);
    const ImU32 square = ImGui::GetColorU32(ImGuiCol_Button, 0.9f);
    const int leaf = leafAt(m.x, m.y);
    if (leaf >= 0 && fits(id, leaf, Zone::Center)) {  // a leaf too narrow for it offers no targets
        const Rect r = rects_[leaf];
        const Zone hot = m.y < r.y0 + tabStripHeight() ? Zone::Center : zoneAt(r, m.x, m.y, kTargetSize);
        Rect preview = r;
        if (hot == Zone::Left) preview.x1 = r.x0 + r.w() * 0.5f;
        if (hot == Zone::Right) preview.x0 = r.x0 + r.w() * 0.5f;
        if (hot == Zone::Top) preview.y1 = r.y0 + r.h() * 0.5f;
        if (hot == Zone::Bottom) preview.y0 = r.y0 + r.h() * 0.5f;
        if (hot != Zone::None) dl->AddRectFilled(v(preview.x0, preview.y0), v(preview.x1, preview.y1), fill);
        for (Zone z : {Zone::Center, Zone::Left, Zone::Right, Zone::Top, Zone::Bottom}) {
            const Rect q = zoneRect(r, z, kTargetSize);
            dl->AddRectFilled(v(q.x0, q.y0), v(q.x1, q.y1), z == hot ? accent : square, 3.0f);
            dl->AddRect(v(q.x0 + 3, q.y0 + 3), v(q.x1 - 3, q.y1 - 3), ImGui::GetColorU32(ImGuiCol_Text), 2.0f);
        }
    }
    if (!tabDrag_.empty()) {
        const std::string label = labelOf(wins_[tabDrag_].title);
        const ImVec2 ts = ImGui::CalcTextSize(label.c_str());
        dl->AddRectFilled(v(m.x + 12, m.y + 4), v(m.x + 20 + ts.x, m.y + 8 + ts.y), ImGui::GetColorU32(ImGuiCol_TabActive, 0.9f), 3.0f);
        dl->AddText(v(m.x + 16, m.y + 6), ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
    }
}

void Dock::endFrame() {
    const bool down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    if (!tabDrag_.empty()) {
        if (down) {
            drawDropOverlay(tabDrag_);
        } else {
            const std::string id = tabDrag_;
            tabDrag_.clear();
            handleDrop(id, true);
            tabDragLeaf_ = -1;
        }
    }
    // A floating window moved by its title bar shows the targets and docks when let go on one.
    ImGuiContext& g = *GImGui;
    std::string moving;
    if (g.MovingWindow) {
        for (const auto& [id, w] : wins_)
            if (g.MovingWindow->RootWindow && g.MovingWindow->RootWindow->ID == ImHashStr(w.title.c_str()) && !isDocked(id)) moving = id;
    }
    if (!moving.empty()) {
        floatDrag_ = moving;
        drawDropOverlay(moving);
    } else if (!floatDrag_.empty()) {
        const std::string id = floatDrag_;
        floatDrag_.clear();
        if (!down) handleDrop(id, false);
    }
    // Docked windows stay behind floating ones, and the host behind everything.
    for (const auto& [id, w] : wins_) {
        if (w.lastFrame != ImGui::GetFrameCount() || !isDocked(id)) continue;
        if (ImGuiWindow* win = ImGui::FindWindowByName(w.title.c_str())) ImGui::BringWindowToDisplayBack(win);
    }
    if (ImGuiWindow* host = ImGui::FindWindowByName("##PixarooDockHost")) ImGui::BringWindowToDisplayBack(host);
}

// =============================================================================================
// [Settings]

struct SettingsGlue {
    static void readInit(ImGuiContext*, ImGuiSettingsHandler* h) {
        Dock* d = (Dock*)h->UserData;
        d->reading_ = Tree{};
        d->readSeen_ = false;
        d->readBad_ = false;
    }
    static void* readOpen(ImGuiContext*, ImGuiSettingsHandler* h, const char* name) {
        Dock* d = (Dock*)h->UserData;
        if (std::strcmp(name, Dock::kSectionName) != 0) return nullptr;
        d->readSeen_ = true;
        d->reading_ = Tree{};
        d->readBad_ = false;
        return d;
    }
    static void readLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
        Dock* d = (Dock*)entry;
        std::string s(line);
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
        if (s.empty()) return;
        if (!parseLine(d->reading_, s)) d->readBad_ = true;
    }
    static void applyAll(ImGuiContext*, ImGuiSettingsHandler* h) {
        Dock* d = (Dock*)h->UserData;
        if (!d->readSeen_) return;
        // A damaged section gives no tree at all, so the default layout is built again.
        d->tree = (!d->readBad_ && valid(d->reading_)) ? d->reading_ : Tree{};
        d->reading_ = Tree{};
        d->readSeen_ = false;
        d->shown_.clear();
        d->rects_.clear();
    }
    static void writeAll(ImGuiContext*, ImGuiSettingsHandler* h, ImGuiTextBuffer* buf) {
        Dock* d = (Dock*)h->UserData;
        if (d->tree.empty()) return;
        buf->appendf("[%s][%s]\n", Dock::kSectionType, Dock::kSectionName);
        const std::string text = serialize(d->tree);
        buf->append(text.c_str(), text.c_str() + text.size());
        buf->append("\n");
    }
};

void Dock::registerSettings() {
    ctx_ = ImGui::GetCurrentContext();
    if (!ctx_) return;
    ImGui::RemoveSettingsHandler(kSectionType);
    ImGuiSettingsHandler h;
    h.TypeName = kSectionType;
    h.TypeHash = ImHashStr(kSectionType);
    h.ReadInitFn = SettingsGlue::readInit;
    h.ReadOpenFn = SettingsGlue::readOpen;
    h.ReadLineFn = SettingsGlue::readLine;
    h.ApplyAllFn = SettingsGlue::applyAll;
    h.WriteAllFn = SettingsGlue::writeAll;
    h.UserData = this;
    ImGui::AddSettingsHandler(&h);
}

Dock::~Dock() {
    // The handler points at this object; take it out while its context is the current one.
    if (ctx_ && ImGui::GetCurrentContext() == ctx_) {
        ImGuiSettingsHandler* h = ImGui::FindSettingsHandler(kSectionType);
        if (h && h->UserData == this) ImGui::RemoveSettingsHandler(kSectionType);
    }
}

}  // namespace dock
