// Start-up, the frame loop's pass and shutdown, in the order the process needs them: the run log
// first, the window and GUI next, the editor last; teardown the other way round.
#include "app/shell_app.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/applog.h"
#include "app/audio.h"
#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "app/x11_eyedropper.h"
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

}  // namespace

std::string prepareLayoutFile(const std::string& exeDir) {
    const std::filesystem::path dir = u8(exeDir);
    const std::filesystem::path now = dir / "pixaroon_layout.ini";
    const std::filesystem::path old = dir / "pixaroo_layout.ini";
    std::error_code ec;
    if (!std::filesystem::exists(now, ec) && std::filesystem::exists(old, ec)) std::filesystem::copy_file(old, now, ec);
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
    app.iniPath = prepareLayoutFile(exeDir);
    io.IniFilename = nullptr;  // the file is ours to read and write: loadLayoutFile, saveLayoutFile

    ui::applyDarkTheme(app.scale);
    app.iconFont = ui::loadFonts(exeDir, app.scale);

    ImGui_ImplGlfw_InitForOpenGL(app.window, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    dialogs::init();

    char scale[32];
    std::snprintf(scale, sizeof scale, "%f", app.scale);
    applog::line("OpenGL: " + glString(GL_VENDOR) + " / " + glString(GL_RENDERER) + " / " + glString(GL_VERSION) +
                 ", display scale " + scale);
    return true;
}

void attach(App& app, Editor& editor, const std::vector<std::string>& commandLinePaths) {
    editor.exeDir = app.exeDir;
    loadLayoutFile(app.iniPath);
    g_editor = &editor;
    glfwSetDropCallback(app.window, onDrop);
    if (!commandLinePaths.empty()) editor.queueDrop(commandLinePaths);
    if (!app.iconFont) std::fprintf(stderr, "Pixaroon: assets/lucide.ttf not found next to the executable.\n");
}

void drawFrame(App& app, Editor& editor) {
    editor.beforeNewFrame();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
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
    glfwPollEvents();
    if (glfwWindowShouldClose(app.window)) {
        if (editor.requestClose()) return false;
        glfwSetWindowShouldClose(app.window, GLFW_FALSE);
    }
    if (editor.quitRequested) return false;
    if (glfwGetWindowAttrib(app.window, GLFW_ICONIFIED)) {
        glfwWaitEventsTimeout(0.1);
        return true;
    }
    drawFrame(app, editor);
    return true;
}

void detach(App& app) {
    g_editor = nullptr;
    saveLayoutFile(app.iniPath);
}

void finish(App& app) {
    applog::line("Closed normally.");
    audio::shutdown();
    dialogs::shutdown();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(app.window);
    app.window = nullptr;
    glfwTerminate();
}

}  // namespace shell
