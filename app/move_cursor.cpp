#include "app/move_cursor.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>

namespace movecursor {

namespace {

constexpr int kSize = 17;  // odd, so the hot spot sits on the middle pixel
GLFWcursor* g_cursor = nullptr;
bool g_ours = false;  // the back end was told to leave the cursor alone this frame
ImGuiMouseCursor g_shown = ImGuiMouseCursor_Arrow;

// A plus with an arrowhead at each end: white, outlined in black so it shows on any background.
bool inside(int x, int y) {
    const int c = kSize / 2, dx = std::abs(x - c), dy = std::abs(y - c);
    const int along = std::max(dx, dy), across = std::min(dx, dy);
    if (along > c) return false;
    if (along >= c - 3) return across <= c - along;  // the arrowhead narrows to the tip
    return across <= 0 && (dx == 0 || dy == 0);      // the shaft, one pixel wide
}

}  // namespace

bool create() {
    if (g_cursor) return true;
    unsigned char pixels[kSize * kSize * 4] = {};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            unsigned char* p = pixels + (y * kSize + x) * 4;
            if (inside(x, y)) {
                p[0] = p[1] = p[2] = 255;
                p[3] = 255;
                continue;
            }
            bool edge = false;
            for (int oy = -1; oy <= 1 && !edge; ++oy)
                for (int ox = -1; ox <= 1 && !edge; ++ox)
                    edge = x + ox >= 0 && y + oy >= 0 && x + ox < kSize && y + oy < kSize && inside(x + ox, y + oy);
            if (edge) p[3] = 255;  // black outline
        }
    GLFWimage image{kSize, kSize, pixels};
    g_cursor = glfwCreateCursor(&image, kSize / 2, kSize / 2);
    return g_cursor != nullptr;
}

void destroy() {
    if (g_cursor) glfwDestroyCursor(g_cursor);
    g_cursor = nullptr;
}

void beforeBackendFrame() {
    ImGuiIO& io = ImGui::GetIO();
    // Until ImGui::NewFrame, GetMouseCursor still gives what the last frame asked for.
    g_ours = g_cursor && ImGui::GetMouseCursor() == ImGuiMouseCursor_ResizeAll &&
             !(io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange);
    if (g_ours) io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
}

void afterBackendFrame(GLFWwindow* window) {
    if (!g_ours) {
        g_shown = ImGui::GetMouseCursor();
        return;
    }
    ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    glfwSetCursor(window, g_cursor);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    g_shown = ImGuiMouseCursor_ResizeAll;
    g_ours = false;
}

ImGuiMouseCursor shown() { return g_shown; }

}  // namespace movecursor
