// The screen pointer for the curve tool's bend outside the program's windows: where the pointer
// is, whether the window under it is ours, and whether button 1 is down, read from the X server.
#include <X11/Xlib.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "app/tile_windows_state.h"

namespace {

// The top-level ancestor of a window (the child of the root that holds it): with a reparenting
// window manager that is the manager's frame, which is also what XQueryPointer reports as the
// root's child under the pointer.
Window topLevelOf(Display* d, Window w) {
    for (int depth = 0; depth < 64 && w; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
    return 0;
}

bool readX11Pointer(ScreenPointer& out) {
    GLFWwindow* win = glfwGetCurrentContext();
    if (!win) return false;
    Display* d = glfwGetX11Display();
    const Window own = glfwGetX11Window(win);
    if (!d || !own) return false;
    Window root = DefaultRootWindow(d), rootRet = 0, child = 0;
    int rx = 0, ry = 0, cx = 0, cy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, root, &rootRet, &child, &rx, &ry, &cx, &cy, &mask)) return false;
    // GUI coordinates are the main window's client coordinates (one viewport).
    int wx = 0, wy = 0;
    glfwGetWindowPos(win, &wx, &wy);
    out.x = (float)(rx - wx);
    out.y = (float)(ry - wy);
    out.leftDown = (mask & Button1Mask) != 0;
    out.overOwnWindow = child != 0 && (child == own || child == topLevelOf(d, own));
    return true;
}

}  // namespace

ScreenPointerFn g_readScreenPointer = readX11Pointer;
