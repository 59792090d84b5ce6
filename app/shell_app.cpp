// Start-up, the frame loop's pass and shutdown, in the order the process needs them: the run log
// first, the window and GUI next, the editor last; teardown the other way round.
#include "app/shell_app.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/applog.h"
#include "app/audio.h"
#include "app/dialogs.h"
#include "app/editor.h"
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

// The layout file goes through the program's file layer, not the GUI library's own: that one
// opens the path blindly (a named pipe there would stop the program for good) and writes it in
// place. Read once, before the first frame, when every settings handler is registered.
void loadLayout(const App& app) {
    if (ImGui::GetCurrentContext()->SettingsLoaded) return;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(u8(app.iniPath), ec))) {
        std::vector<unsigned char> bytes;
        std::string error;
        if (nes::readFile(app.iniPath, bytes, nes::kReadFileLimit, &error))
            ImGui::LoadIniSettingsFromMemory(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        else
            applog::line("Layout file: " + error);
    }
    ImGui::GetCurrentContext()->SettingsLoaded = true;  // also with no file: the defaults stand
}

void saveLayout(const App& app) {
    ImGuiIO& io = ImGui::GetIO();
    io.WantSaveIniSettings = false;
    // Settings never read must not replace the file's with the defaults.
    if (app.iniPath.empty() || !ImGui::GetCurrentContext()->SettingsLoaded) return;
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    std::string error;
    if (!nes::writeFile(app.iniPath, std::vector<unsigned char>(text, text + size), error))
        applog::line("Layout file: " + error);
}

}  // namespace

std::string prepareLayoutFile(const std::string& exeDir) {
    const std::filesystem::path dir = u8(exeDir);
    const std::filesystem::path now = dir / "pixaroon_layout.ini";
    const std::filesystem::path old = dir / "pixaroo_layout.ini";
    std::error_code ec;
    std::vector<unsigned char> bytes;
    if (!std::filesystem::exists(now, ec) && std::filesystem::exists(old, ec) && nes::readFile(old.u8string(), bytes))
        nes::writeFile(now.u8string(), bytes);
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
    io.IniFilename = nullptr;  // read and written by loadLayout and saveLayout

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
    g_editor = &editor;
    glfwSetDropCallback(app.window, onDrop);
    if (!commandLinePaths.empty()) editor.queueDrop(commandLinePaths);
    if (!app.iconFont) std::fprintf(stderr, "Pixaroon: assets/lucide.ttf not found next to the executable.\n");
}

void drawFrame(App& app, Editor& editor) {
    editor.beforeNewFrame();
    loadLayout(app);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    editor.frame();
    ImGui::Render();
    if (ImGui::GetIO().WantSaveIniSettings) saveLayout(app);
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
    saveLayout(app);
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
