// Start-up, the frame loop's pass and shutdown, in the order the process needs them: the run log
// first, the window and GUI next, the editor last; teardown the other way round.
#include "app/shell_app.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/applog.h"
#include "app/audio.h"
#include "app/dialogs.h"
#include "app/editor.h"
#include "app/move_cursor.h"
#include "app/platform.h"
#include "app/settings.h"
#include "app/wake.h"
#include "app/x11_eyedropper.h"
#include "nes/fileio.h"
#include "ui/fonts.h"
#include "ui/icon_overrides.h"
#include "ui/theme.h"

namespace shell {

namespace {

// The drop callback's target; set once the editor exists, cleared first at shutdown.
Editor* g_editor = nullptr;

void onGlfwError(int code, const char* text) {
    // On X11 an empty clipboard, or one holding no text, answers a text query with this error.
    // The colour widget asks every frame while its picker is open, so it is an ordinary answer
    // here, not a fault worth a line in the log.
    if (code == GLFW_FORMAT_UNAVAILABLE) return;
    std::fprintf(stderr, "GLFW error %d: %s\n", code, text ? text : "");
    applog::line("GLFW error " + std::to_string(code) + ": " + (text ? text : ""));
}

void onDrop(GLFWwindow*, int count, const char** paths) {
    if (!g_editor) return;
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) list.emplace_back(paths[i] ? paths[i] : "");
    g_editor->queueDrop(list);
}

std::string glString(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
}

std::filesystem::path u8(const std::string& s) { return std::filesystem::u8path(s); }

// Set by the window's callbacks, taken by the loop after each wait: input, or a change to the
// window that needs a new picture.
bool g_windowEvent = false;

// Installed before the GUI library's back end, which keeps them and calls them after its own input
// callbacks, so the GUI still gets every event.
void watchWindowEvents(GLFWwindow* w) {
    glfwSetCursorPosCallback(w, [](GLFWwindow*, double, double) { g_windowEvent = true; });
    glfwSetCursorEnterCallback(w, [](GLFWwindow*, int) { g_windowEvent = true; });
    glfwSetMouseButtonCallback(w, [](GLFWwindow*, int, int, int) { g_windowEvent = true; });
    glfwSetScrollCallback(w, [](GLFWwindow*, double, double) { g_windowEvent = true; });
    glfwSetKeyCallback(w, [](GLFWwindow*, int, int, int, int) { g_windowEvent = true; });
    glfwSetCharCallback(w, [](GLFWwindow*, unsigned int) { g_windowEvent = true; });
    glfwSetWindowFocusCallback(w, [](GLFWwindow*, int) { g_windowEvent = true; });
    glfwSetWindowRefreshCallback(w, [](GLFWwindow*) { g_windowEvent = true; });
    glfwSetWindowSizeCallback(w, [](GLFWwindow*, int, int) { g_windowEvent = true; });
    glfwSetFramebufferSizeCallback(w, [](GLFWwindow*, int, int) { g_windowEvent = true; });
    glfwSetWindowIconifyCallback(w, [](GLFWwindow*, int) { g_windowEvent = true; });
    glfwSetWindowMaximizeCallback(w, [](GLFWwindow*, int) { g_windowEvent = true; });
    glfwSetWindowContentScaleCallback(w, [](GLFWwindow*, float, float) { g_windowEvent = true; });
}

void waitFor(App& app, double seconds) {
    if (app.waitEvents) app.waitEvents(seconds);
    else glfwWaitEventsTimeout(seconds);
}

// Seconds after the last frame until the GUI library writes a changed layout: it counts the delay
// in frame time, so the loop must draw for the save to happen.
double layoutSaveIn() {
    const float t = ImGui::GetCurrentContext()->SettingsDirtyTimer;
    return t > 0.0f ? (double)t : 1e9;
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        default: return "a signal";
    }
}

}  // namespace

double Pacing::waitBefore(double now, bool continuous, double dueIn) {
    if (continuous || settleLeft > 0) {
        dueAt = now;
        return 0;
    }
    double wait = kIdleWait;
    dueAt = -1;
    if (hoverAt >= 0 && hoverAt - now < wait) {
        wait = hoverAt - now;
        dueAt = hoverAt;
    }
    if (dueIn < wait) {
        wait = dueIn;
        dueAt = now + dueIn;
    }
    // A wait too short to sleep in is a frame due now: poll and draw rather than spin in waits.
    if (wait < kSlack) {
        dueAt = now;
        return 0;
    }
    return wait;
}

bool Pacing::drawAfter(double now, bool active) {
    if (active) {
        settleLeft = kSettleFrames + 1;
        hoverAt = now + kHoverWake;
    }
    const bool due = dueAt >= 0 && now + kSlack >= dueAt;
    dueAt = -1;
    if (due && hoverAt >= 0 && now + kSlack >= hoverAt) {
        // A tooltip that now appears sizes itself in its first frame and shows in the next.
        hoverAt = -1;
        settleLeft = std::max(settleLeft, kSettleFrames);
    }
    const bool draw = due || settleLeft > 0;
    if (settleLeft > 0) --settleLeft;
    return draw;
}

void startLog(const std::string& exeDir, const char* version) { applog::init(platform::settingsFolder(exeDir), version); }

std::string prepareLayoutFile(const std::string& folder, const std::string& exeDir) {
    const std::filesystem::path now = u8(folder) / "pixaroon_layout.ini";
    std::error_code ec;
    if (std::filesystem::exists(now, ec)) return now.u8string();
    // The first start with this folder carries over the file of the older name, or the one an
    // earlier start left next to the executable before the folder moved to the user's settings.
    for (const std::filesystem::path& from : {u8(folder) / "pixaroo_layout.ini", u8(exeDir) / "pixaroon_layout.ini",
                                              u8(exeDir) / "pixaroo_layout.ini"}) {
        std::vector<unsigned char> bytes;
        if (from == now || !std::filesystem::exists(from, ec) || !nes::readFile(from.u8string(), bytes)) continue;
        nes::writeFile(now.u8string(), bytes);
        break;
    }
    return now.u8string();
}

bool startUp(App& app, const std::string& exeDir, const StartOptions& options) {
    app.exeDir = exeDir;
    glfwSetErrorCallback(onGlfwError);
    if (!glfwInit()) return false;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
    app.window = glfwCreateWindow(options.width, options.height, "Pixaroon", nullptr, nullptr);
    if (!app.window) {
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(app.window);
    glfwSwapInterval(1);
    watchWindowEvents(app.window);
    installX11Eyedropper();
    float sx = 1.0f, sy = 1.0f;
    glfwGetWindowContentScale(app.window, &sx, &sy);
    app.scale = sx > 0.0f ? sx : 1.0f;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Docking and pulled-out viewports need the GUI library's docking branch, which is not
    // available: panels dock through our own dock layer inside the main window instead.
    io.ConfigWindowsMoveFromTitleBarOnly = true;
    // A number field takes typing on a plain click (a click without moving), as a text field does,
    // and still drags; without this only Ctrl+click or a double-click types into it, and keys typed
    // after a plain click went on to the shortcuts.
    io.ConfigDragClickToInputText = true;
    app.iniPath = prepareLayoutFile(platform::settingsFolder(exeDir), exeDir);
    io.IniFilename = nullptr;  // the file is ours to read and write: loadLayoutFile, saveLayoutFile

    ui::applyDarkTheme(app.scale);
    app.iconFont = ui::loadFonts(exeDir, app.scale);

    ImGui_ImplGlfw_InitForOpenGL(app.window, true);
    movecursor::create();
    ImGui_ImplOpenGL3_Init("#version 130");
    dialogs::init();

    // The watcher thread may post an empty event from outside the loop: GLFW allows that one call
    // from any thread, and the handlers are removed before GLFW ends.
    if (options.closeOnSignals && !platform::installCloseSignals([] { glfwPostEmptyEvent(); }))
        applog::line("Could not watch for SIGTERM and SIGINT: they end the program without its shutdown.");
    // A worker that finishes ends the wait the same way (GLFW allows this call from any thread).
    wake::setPoster(glfwPostEmptyEvent);

    char scale[32];
    std::snprintf(scale, sizeof scale, "%f", app.scale);
    applog::line("OpenGL: " + glString(GL_VENDOR) + " / " + glString(GL_RENDERER) + " / " + glString(GL_VERSION) +
                 ", display scale " + scale);
    return true;
}

void attach(App& app, Editor& editor, const std::vector<std::string>& commandLinePaths) {
    editor.exeDir = app.exeDir;
    editor.layoutFile = app.iniPath;
    loadLayoutFile(app.iniPath);
    g_editor = &editor;
    glfwSetDropCallback(app.window, onDrop);
    if (!commandLinePaths.empty()) editor.queueDrop(commandLinePaths);
    if (!app.iconFont) std::fprintf(stderr, "Pixaroon: assets/lucide.ttf not found next to the executable.\n");
}

void drawFrame(App& app, Editor& editor) {
    app.frameClock = glfwGetTime();
    editor.beforeNewFrame();
    ImGui_ImplOpenGL3_NewFrame();
    movecursor::beforeBackendFrame();
    ImGui_ImplGlfw_NewFrame();
    if (app.frameSeconds) ImGui::GetIO().DeltaTime = (float)std::max(app.frameSeconds(), 1e-6);
    movecursor::afterBackendFrame(app.window);
    ImGui::NewFrame();
    editor.frame();
    ImGui::Render();
    autosaveLayoutFile(app.iniPath);
    const std::string title = editor.windowTitle();
    if (title != app.lastTitle) {
        glfwSetWindowTitle(app.window, title.c_str());
        app.lastTitle = title;
    }
    int w = 0, h = 0;
    glfwGetFramebufferSize(app.window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.08f, 0.08f, 0.10f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(app.window);
}

bool runPass(App& app, Editor& editor) {
    const double now = glfwGetTime();
    // Timed changes count from the start of the last frame.
    const double dueIn = std::min(editor.secondsToTimedChange(), layoutSaveIn()) - (now - app.frameClock);
    const double wait = app.pacing.waitBefore(now, editor.wantsContinuousFrames(), dueIn);
    if (wait > 0) waitFor(app, wait);
    else glfwPollEvents();
    // A close signal is the close button. One arriving while the unsaved-changes question is open
    // asks it again rather than closing: unsaved work is never dropped without an answer.
    if (const int sig = platform::takeCloseSignal()) {
        applog::line(std::string("Close requested by ") + signalName(sig) + ".");
        glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    }
    if (glfwWindowShouldClose(app.window)) {
        if (editor.requestClose()) return false;
        glfwSetWindowShouldClose(app.window, GLFW_FALSE);
    }
    if (editor.quitRequested) return false;
    if (app.iconified ? app.iconified() : glfwGetWindowAttrib(app.window, GLFW_ICONIFIED)) {
        waitFor(app, 0.1);
        // Nothing is drawn, but a build that ended is still taken: its emulator starts now, not
        // when the window comes back.
        editor.gamePoll();
        return true;
    }
    // Events can leave work for the next frame without input (dropped files, a refused close), and
    // a worker that finished meanwhile has a result for the frame to collect.
    const bool woken = wake::take();
    const bool active = std::exchange(g_windowEvent, false) || woken || editor.wantsContinuousFrames();
    if (!app.pacing.drawAfter(glfwGetTime(), active)) return true;
    drawFrame(app, editor);
    return true;
}

void detach(App& app) {
    g_editor = nullptr;
    saveLayoutFile(app.iniPath);
}

void finish(App& app) {
    applog::line("Closed normally.");
    platform::removeCloseSignals();
    wake::setPoster(nullptr);  // before GLFW ends: a worker still running may finish later
    audio::shutdown();
    dialogs::shutdown();
    ImGui_ImplOpenGL3_Shutdown();
    movecursor::destroy();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(app.window);
    app.window = nullptr;
    glfwTerminate();
}

}  // namespace shell
