/*
 * Splits one root area step by step into leaves, records each leaf in DefaultNodes, then hangs
 * panel ids on them as tabs.
 */
#include "app/shell_layout.h"

namespace shell {

DefaultNodes buildDefaultTree(dock::Tree& t, float toolbarHeight) {
    using dock::Dir;
    DefaultNodes d;
    int rest = dock::reset(t);
    // `rest` is both the node to split and the output for what remains, so each cut works on the
    // leftover of the one before. Reordering the splits changes the layout: cutting the toolbar
    // first is what lets it span all the columns below.
    dock::split(t, rest, Dir::Up, 0.08f, &d.toolbar, &rest);
    dock::setFixedSize(t, d.toolbar, toolbarHeight);
    int left = -1;
    dock::split(t, rest, Dir::Left, 0.34f, &left, &rest);
    dock::split(t, rest, Dir::Right, 0.38f, &d.right, &rest);
    int upper = -1;
    dock::split(t, left, Dir::Up, 0.58f, &upper, &d.palettes);
    dock::split(t, upper, Dir::Right, 0.32f, &d.layers, &d.tileEditor);
    dock::split(t, rest, Dir::Down, 0.24f, &d.timeline, &d.centre);

    dock::addTab(t, d.toolbar, "Toolbar");
    for (const char* id : {"Screens", "Nametable", "Sprite", "Map"}) dock::addTab(t, d.centre, id);
    dock::addTab(t, d.timeline, "Timeline");
    for (const char* id : {"Tileset", "SpriteMgr", "Metatiles", "Props", "History"}) dock::addTab(t, d.right, id);
    dock::addTab(t, d.tileEditor, "TileEditor");
    dock::addTab(t, d.layers, "Layers");
    dock::addTab(t, d.palettes, "Palettes");
    // The first tab of each group is in front until the editor picks others.
    for (int leaf : {d.centre, d.right}) t.nodes[leaf].selected = t.nodes[leaf].tabs.front();
    return d;
}

}  // namespace shell
