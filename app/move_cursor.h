// The four-way move cursor. GLFW 3.3 has no standard "resize all" shape, so the GUI library's GLFW
// back end would show the plain arrow where panels ask for the move cursor; this makes one from a
// small picture drawn in code and shows it in every frame that asks for it. The hand and the other
// shapes stay GLFW's own.
#pragma once
#include <imgui.h>

struct GLFWwindow;

namespace movecursor {

// Makes the cursor for the window; harmless to call again. False when GLFW could not make it (the
// back end's arrow is shown then).
bool create();
void destroy();

// Around the back end's NewFrame: when the last frame asked for the move cursor, the back end
// leaves the cursor alone and ours is set instead.
void beforeBackendFrame();
void afterBackendFrame(GLFWwindow* window);

// The shape the window showed at the last frame, as the GUI library names shapes: what tests check.
ImGuiMouseCursor shown();

}  // namespace movecursor
