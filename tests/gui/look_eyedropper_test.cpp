/*
 * Makes a hidden GLFW window, installs the X11 eyedropper, then puts the pointer at two opposite
 * corners and the centre of the root window and runs one eyedropper frame at each, expecting an
 * opaque hover colour.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "app/x11_eyedropper.h"
#include "ui/coloredit.h"

namespace {

// The grab near the screen's corners reaches outside the root window; it must clip, not end the
// process with an X error.
TEST(X11Eyedropper, GrabsAtTheScreenEdgesAndReadsTheCentrePixel) {
    ASSERT_TRUE(glfwInit()) << "no display (scripts/test.sh starts Xvfb)";
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* w = glfwCreateWindow(64, 64, "eyedropper", nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    glfwMakeContextCurrent(w);
    ASSERT_TRUE(installX11Eyedropper());
    ASSERT_TRUE(ui::screenAccessAvailable());
    Display* d = glfwGetX11Display();
    Window root = DefaultRootWindow(d);
    XWindowAttributes attr;
    XGetWindowAttributes(d, root, &attr);
    for (auto [x, y] : {std::pair{0, 0}, {attr.width - 1, attr.height - 1}, {attr.width / 2, attr.height / 2}}) {
        XWarpPointer(d, None, root, 0, 0, 0, 0, x, y);
        // Xlib buffers requests: the sync makes sure the server has moved the pointer before the
        // eyedropper reads the screen.
        XSync(d, False);
        ui::eyedropperStart(1);
        ui::eyedropperFrame();
        EXPECT_TRUE(ui::eyedropperActive());
        EXPECT_EQ(ui::eyedropper().hover[3], 1.0f);
        ui::eyedropperCancel();
    }
    // Cleared before glfwTerminate, which closes the X display that the access was installed for.
    ui::setScreenAccess(nullptr);
    glfwDestroyWindow(w);
    glfwTerminate();
}

}  // namespace
