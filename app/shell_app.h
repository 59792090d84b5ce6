// Start-up, one pass of the frame loop and shutdown of the process, as functions the entry point
// and the window tests share.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct GLFWwindow;
class Editor;

namespace shell {

// Opens the run log, and installs the crash handlers, in the settings folder
// (platform::settingsFolder): beside the program, or in ~/.config/pixaroon when the program's
// folder cannot be written, so that an installed program still keeps its log and crash reports.
void startLog(const std::string& exeDir, const char* version);

// When the frame loop draws and how long it sleeps. Input and window events, and whatever the
// editor plays or counts down, keep it drawing every frame. After the last input it draws a few
// more frames (a popup or an auto-sized window takes a frame or two to settle) and once more when
// the tooltip delay has passed; then it sleeps in the wait for events until input arrives, a
// worker's result is ready (app/wake.h), the next timed change is due (a status message dimming, a
// step of the selection outline, a pending layout save) or an idle slice ends. A wake at the end of
// an idle slice draws nothing.
struct Pacing {
    static constexpr int kSettleFrames = 4;     // drawn after the frame that saw the last input
    static constexpr double kHoverWake = 0.45;  // after the last input: past the tooltip delays
    static constexpr double kIdleWait = 0.5;    // the longest sleep
    static constexpr double kSlack = 0.002;     // a wait ending this close to a due time counts as due

    int settleLeft = kSettleFrames + 1;  // the first frames after start settle too
    double hoverAt = -1;                 // when the tooltip frame is due; below 0: none pending
    double dueAt = -1;                   // when the current wait's timed draw is due; below 0: none

    // Seconds to wait for events before this pass, or 0 to poll and draw. `continuous`: the
    // editor plays or counts something down; `dueIn`: seconds from now to its next timed change.
    double waitBefore(double now, bool continuous, double dueIn);
    // After the events: whether this pass draws. `active`: an input or window event arrived, or
    // handling the events left work for the next frame.
    bool drawAfter(double now, bool active);
};

struct App {
    GLFWwindow* window = nullptr;
    float scale = 1.0f;      // display scale: the window's horizontal content scale, 1 when not above 0
    bool iconFont = false;   // the icon font was found
    std::string exeDir;
    // The layout file: read when the editor is attached, written at each autosave and at detach.
    std::string iniPath;
    std::string lastTitle;   // pushed to the window only when it changes
    Pacing pacing;
    double frameClock = 0;   // the clock when the last frame started
    // Tests replace the wait for events (seconds at most); empty: glfwWaitEventsTimeout.
    std::function<void(double)> waitEvents;
    // Tests report the window minimised (a window manager's doing); empty: GLFW's attribute.
    std::function<bool()> iconified;
    // Tests drive the frame clock: the seconds each frame moves the GUI library's clock on (the
    // clock the rules "look again a second later" count by), asked once a frame and above 0;
    // empty: the time that really passed since the last frame.
    std::function<double()> frameSeconds;
};

struct StartOptions {
    bool visible = true;     // tests may run with a hidden window
    int width = 1600, height = 960;
    bool closeOnSignals = false;  // SIGTERM and SIGINT become the window's close request
};

// GLFW, the window with its OpenGL 3.0 context, the GUI context with its layout file (next to the
// executable, or in the user's settings folder when that one cannot be written), style and fonts,
// back ends and dialogs. The run log must already be open. False (with everything it started torn
// down again) when GLFW or the window cannot be created.
bool startUp(App& app, const std::string& exeDir, const StartOptions& options = StartOptions());
// Registers the editor as the drop target and queues command-line paths.
void attach(App& app, Editor& editor, const std::vector<std::string>& commandLinePaths);
// One pass of the frame loop: events (waited for while idle), a close signal or request, the
// minimised wait, frame, render, swap; an idle pass may end after its wait without drawing.
// Returns false when the loop should end.
bool runPass(App& app, Editor& editor);
// Draws one frame without the event and close handling (the part of runPass tests drive).
void drawFrame(App& app, Editor& editor);
// Before the editor is destroyed: stop drops, save the layout file once.
void detach(App& app);
// After the editor is gone: log, close signals, sound, dialogs, back ends, GUI context, window, GLFW.
void finish(App& app);

// The layout file in the settings folder (platform::settingsFolder), copied once from the older
// name or from the executable's folder when only such a file exists.
std::string prepareLayoutFile(const std::string& folder, const std::string& exeDir);

}  // namespace shell
