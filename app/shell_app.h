// Start-up, one pass of the frame loop and shutdown of the process, as functions the entry point
// and the window tests share.
#pragma once
#include <string>
#include <vector>

struct GLFWwindow;
class Editor;

namespace shell {

struct App {
    GLFWwindow* window = nullptr;
    float scale = 1.0f;      // display scale: the window's horizontal content scale, 1 when not above 0
    bool iconFont = false;   // the icon font was found
    std::string exeDir;
    // The layout file: read before the first frame, written whenever the GUI library asks.
    std::string iniPath;
    std::string lastTitle;   // pushed to the window only when it changes
};

struct StartOptions {
    bool visible = true;     // tests may run with a hidden window
    int width = 1600, height = 960;
};

// GLFW, the window with its OpenGL 3.0 context, the GUI context with its layout file next to the
// executable, style and fonts, back ends and dialogs. The run log must already be open. False (with
// everything it started torn down again) when GLFW or the window cannot be created.
bool startUp(App& app, const std::string& exeDir, const StartOptions& options = StartOptions());
// Registers the editor as the drop target and queues command-line paths.
void attach(App& app, Editor& editor, const std::vector<std::string>& commandLinePaths);
// One pass of the frame loop: events, close request, minimised wait, frame, render, swap.
// Returns false when the loop should end.
bool runPass(App& app, Editor& editor);
// Draws one frame without the event and close handling (the part of runPass tests drive).
void drawFrame(App& app, Editor& editor);
// Before the editor is destroyed: stop drops, save the layout file once.
void detach(App& app);
// After the editor is gone: log, sound, dialogs, back ends, GUI context, window, GLFW.
void finish(App& app);

// The layout file next to the executable, copied once from the older name when only that exists.
std::string prepareLayoutFile(const std::string& exeDir);

}  // namespace shell
