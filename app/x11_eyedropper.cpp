/*
 * Gives the eyedropper its view of the whole X screen through three functions: pointer position, a
 * square of pixels and the button and key state. The install function stores GLFW's display
 * connection and hands the table of functions to the ui code. Until then the shared display
 * pointer is null and each of the three returns false. They work on the root window, so they also
 * cover what lies outside the program's own windows.
 */
#include "app/x11_eyedropper.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "ui/coloredit.h"

namespace {

Display* g_display = nullptr;
bool g_xError = false;

// Installed only around the grab: an area partly off the screen raises BadMatch, which the
// default handler answers by ending the process.
int ignoreXError(Display*, XErrorEvent*) {
    g_xError = true;
    return 0;
}

// Gives the pointer twice: dx, dy in root coordinates, wx, wy relative to the current context's
// window. Without a current context the two are equal.
bool cursor(int& dx, int& dy, float& wx, float& wy) {
    if (!g_display) return false;
    Window root = DefaultRootWindow(g_display), rootRet, child;
    int rx, ry, cx, cy;
    unsigned int mask;
    if (!XQueryPointer(g_display, root, &rootRet, &child, &rx, &ry, &cx, &cy, &mask)) return false;
    dx = rx;
    dy = ry;
    // The loupe is drawn in the main window's coordinates.
    int px = 0, py = 0;
    if (GLFWwindow* w = glfwGetCurrentContext()) glfwGetWindowPos(w, &px, &py);
    wx = (float)(rx - px);
    wy = (float)(ry - py);
    return true;
}

bool grab(int x, int y, uint32_t* out) {
    if (!g_display) return false;
    Window root = DefaultRootWindow(g_display);
    XWindowAttributes attr;
    if (!XGetWindowAttributes(g_display, root, &attr)) return false;
    // Clip the square to the root window; pixels outside it stay black.
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    // For x = -3 the range is 0 to 8, and screen column 0 lands in column 3 of the output.
    int x1 = x + 11 > attr.width ? attr.width : x + 11, y1 = y + 11 > attr.height ? attr.height : y + 11;
    for (int i = 0; i < 121; ++i) out[i] = 0xFF000000;
    if (x1 <= x0 || y1 <= y0) return true;
    // Errors of requests sent earlier must reach the previous handler, not be counted against this
    // grab.
    XSync(g_display, False);
    g_xError = false;
    int (*old)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreXError);
    XImage* img = XGetImage(g_display, root, x0, y0, (unsigned)(x1 - x0), (unsigned)(y1 - y0), AllPlanes, ZPixmap);
    XSync(g_display, False);
    XSetErrorHandler(old);
    if (!img || g_xError) {
        if (img) XDestroyImage(img);
        return false;
    }
    for (int yy = y0; yy < y1; ++yy) {
        for (int xx = x0; xx < x1; ++xx) {
            unsigned long p = XGetPixel(img, xx - x0, yy - y0);
            // Shifts the channel down by its mask's trailing zeros: mask 0xFF0000 and pixel
            // 0x123456 give 0x12. A zero mask is replaced by 1 because the builtin is undefined
            // for 0.
            uint32_t r = (uint32_t)((p & img->red_mask) >> __builtin_ctzl(img->red_mask ? img->red_mask : 1));
            uint32_t g = (uint32_t)((p & img->green_mask) >> __builtin_ctzl(img->green_mask ? img->green_mask : 1));
            uint32_t b = (uint32_t)((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask ? img->blue_mask : 1));
            // Red goes in the lowest byte, so that pixel is stored as 0xFF563412.
            out[(yy - y) * 11 + (xx - x)] = 0xFF000000 | (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
        }
    }
    XDestroyImage(img);
    return true;
}

// The keymap has one bit per keycode: code 65 is bit 1 of byte 8. Code 0 means no key produces the
// symbol.
bool keyDown(const char keymap[32], KeySym sym) {
    KeyCode code = XKeysymToKeycode(g_display, sym);
    return code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0;
}

bool input(bool& left, bool& right, bool& space, bool& enter, bool& escape) {
    if (!g_display) return false;
    Window root = DefaultRootWindow(g_display), rootRet, child;
    int rx, ry, cx, cy;
    unsigned int mask = 0;
    if (!XQueryPointer(g_display, root, &rootRet, &child, &rx, &ry, &cx, &cy, &mask)) return false;
    left = (mask & Button1Mask) != 0;
    right = (mask & Button3Mask) != 0;
    char keymap[32];
    XQueryKeymap(g_display, keymap);
    space = keyDown(keymap, XK_space);
    enter = keyDown(keymap, XK_Return) || keyDown(keymap, XK_KP_Enter);
    escape = keyDown(keymap, XK_Escape);
    return true;
}

const ui::ScreenAccess kX11 = {cursor, grab, input};

}  // namespace

bool installX11Eyedropper() {
    if (g_display) return true;
    g_display = glfwGetX11Display();
    if (!g_display) return false;
    ui::setScreenAccess(&kX11);
    return true;
}
