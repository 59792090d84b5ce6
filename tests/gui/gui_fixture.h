// A real window and the real Editor for tests: GLFW with an OpenGL 3.0 context (hidden, so the
// desktop's mouse never moves the GUI's), the full start-up and shutdown, a temporary folder as the
// executable's folder (settings, layout and log files land there), and scripted mouse and key
// events fed through the GUI library's input queue one frame at a time.
#pragma once
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/applog.h"
#include "app/editor.h"
#include "app/platform.h"
#include "app/shell_app.h"
#include "editor/import_parts.h"
#include "nes/render.h"
#include "tests/temp_dir.h"
#include "ui/look_io.h"

class GuiFixture : public ::testing::Test {
protected:
    TempDir temp;
    const std::string dir = temp.str();  // stands in for the executable's folder
    shell::App app;
    std::unique_ptr<Editor> editor;

    void SetUp() override {
        ASSERT_TRUE(temp.ok());
        // The icon font the build puts next to the test binary, as the program finds it.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(dir) / "assets", ec);
        std::filesystem::copy_file(std::filesystem::path(platform::exeDir()) / "assets" / "lucide.ttf",
                                   std::filesystem::path(dir) / "assets" / "lucide.ttf", ec);
        platform::setExeDirForTests(dir);
        applog::resetForTests();
        applog::init(dir, "0.52");
        start();
    }

    void TearDown() override {
        if (editor) stop();
        // An Import job left running (a conversion nobody waited for) must end before the process
        // does, or the static destructors pull its tables from under it.
        EXPECT_TRUE(importWaitForJobs(60000));
        applog::resetForTests();
        platform::setExeDirForTests("");
    }

    // The process's start-up with these command-line paths; the editor exists afterwards. Without
    // a window it is a fatal failure that names the display and what GLFW said, and there is no
    // editor: a fixture's SetUp stops when HasFatalFailure(), a test body calls it in
    // ASSERT_NO_FATAL_FAILURE.
    void start(const std::vector<std::string>& commandLine = {}) {
        shell::StartOptions options;
        options.visible = false;
        if (!shell::startUp(app, dir, options)) {
            const char* display = std::getenv("DISPLAY");
            std::string said;
            for (const std::string& line : applog::recentLines())
                if (line.find("GLFW error") != std::string::npos) said += "\n" + line;
            FAIL() << "no window: the X display " << (display ? std::string("\"") + display + "\"" : "(DISPLAY is not set)")
                   << " could not be used" << said;
        }
        editor = std::make_unique<Editor>(app.window);
        shell::attach(app, *editor, commandLine);
    }

    // The process's shutdown: the layout file is saved, the editor and the GUI context go.
    void stop() {
        shell::detach(app);
        editor.reset();
        shell::finish(app);
    }

    void restart(const std::vector<std::string>& commandLine = {}) {
        stop();
        ASSERT_NO_FATAL_FAILURE(start(commandLine));
    }

    // The frame clock, driven by the test from the call on: each frame moves it on by a 60 Hz
    // frame, whatever time really passes, and advanceClock adds a pause before the next frame.
    // Timed rules then see only the time the test gives them, never a stall of the machine.
    double clockPause = 0;
    void driveClock() {
        app.frameSeconds = [this] { return 1.0 / 60 + std::exchange(clockPause, 0.0); };
    }
    void advanceClock(double seconds) { clockPause += seconds; }

    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            glfwPollEvents();
            shell::drawFrame(app, *editor);
        }
    }

    // Waits for the Import window's jobs running now (each on a thread of its own) to end, so the
    // next frame takes whatever they made: the frames a test counts never depend on how long a
    // loaded machine took over the jobs.
    void awaitImportJobs() {
        const ImportState& s = editor->importState;
        const auto await = [](const auto& job) {
            if (job.valid()) job.wait();
        };
        await(s.reading);
        await(s.picturing);
        await(s.reducing);
        await(s.fitting);
        await(s.future);
        await(s.aseSpriting);
    }
    // Frames, each after the Import window's running jobs have ended, until `done` holds; whether it
    // did within `most` frames (a count of frames, which no stall of the machine changes).
    template <class Done>
    bool framesUntil(Done done, int most = 600) {
        for (int i = 0; i < most; ++i) {
            awaitImportJobs();
            frames(1);
            if (done()) return true;
        }
        return false;
    }

    // Frames until the game build's task (ca65 and ld65 among its work) has ended and a frame took
    // its result: each frame after the task ended, however long a loaded machine took over it.
    void framesUntilBuilt() {
        while (editor->game.future.valid()) {
            editor->game.future.wait();
            frames(1);
        }
    }

    // ---- Input: each call queues its events and runs one frame.
    void mouseTo(float x, float y) {
        ImGui::GetIO().AddMousePosEvent(x, y);
        frames(1);
    }
    void mouseButton(bool down) {
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, down);
        frames(1);
    }
    void click(float x, float y) {
        mouseTo(x, y);
        mouseButton(true);
        mouseButton(false);
    }
    // Moves the mouse along a line in steps of `step` pixels, one frame each, until the item `id`
    // is hovered; false when it never was.
    bool hoverAlong(ImGuiID id, ImVec2 from, ImVec2 to, float step = 4.0f) {
        const float len = std::max(std::fabs(to.x - from.x), std::fabs(to.y - from.y));
        const int n = std::max(1, (int)(len / step));
        for (int i = 0; i <= n; ++i) {
            mouseTo(from.x + (to.x - from.x) * i / n, from.y + (to.y - from.y) * i / n);
            if (ImGui::GetCurrentContext()->HoveredId == id) return true;
        }
        return false;
    }
    // A right click, and the frames a menu it opens needs to show.
    void rightClick(ImVec2 p) {
        mouseTo(p.x, p.y);
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, true);
        frames(1);
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, false);
        frames(2);
    }
    // Press at `from`, move there in steps, let go at `to`.
    void drag(ImVec2 from, ImVec2 to, int steps = 6) {
        mouseTo(from.x, from.y);
        mouseButton(true);
        for (int i = 1; i <= steps; ++i)
            mouseTo(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
        mouseButton(false);
        frames(2);
    }
    // Types text into the active field, a character a frame.
    void typeText(const std::string& text) {
        for (char c : text) {
            ImGui::GetIO().AddInputCharacter((unsigned)c);
            frames(1);
        }
    }
    void key(ImGuiKey k) {
        ImGui::GetIO().AddKeyEvent(k, true);
        frames(1);
        ImGui::GetIO().AddKeyEvent(k, false);
        frames(1);
    }
    // Holds the modifiers, taps the key, lets everything go.
    void chord(ImGuiKeyChord c) {
        ImGuiIO& io = ImGui::GetIO();
        const ImGuiKey mods[] = {ImGuiMod_Ctrl, ImGuiMod_Shift, ImGuiMod_Alt};
        for (ImGuiKey m : mods)
            if (c & m) io.AddKeyEvent(m, true);
        frames(1);
        key((ImGuiKey)(c & ~ImGuiMod_Mask_));
        for (ImGuiKey m : mods)
            if (c & m) io.AddKeyEvent(m, false);
        frames(1);
    }

    // ---- Lookups.
    // A window by its fixed id ("Tileset") or full name ("Error##pixaroo").
    static ImGuiWindow* window(const std::string& idOrName) {
        const bool name = idOrName.find('#') != std::string::npos || idOrName.find(' ') != std::string::npos;
        return ImGui::FindWindowByName(name ? idOrName.c_str() : ("###" + idOrName).c_str());
    }
    // Drawn in the last frame and not hidden.
    static bool shown(const std::string& idOrName) {
        ImGuiWindow* w = window(idOrName);
        return w && w->Active && !w->Hidden;
    }
    // The screen rectangle (min x, min y, max x, max y) a window recorded for one of its items while
    // editor->tileWin.logItems is on, under "<window id>/<name>", and its centre.
    ImVec4 item(const std::string& key) const {
        auto it = editor->tileWin.items.find(key);
        EXPECT_NE(it, editor->tileWin.items.end()) << key;
        return it == editor->tileWin.items.end() ? ImVec4(0, 0, 0, 0) : it->second;
    }
    ImVec2 centre(const std::string& key) const {
        const ImVec4 r = item(key);
        return ImVec2((r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f);
    }
    // The text a window drew in the last frame, read back glyph by glyph from its draw list in
    // drawing order. Spaces draw no glyph, so they are not in it.
    static std::string drawnText(const std::string& idOrName) { return drawnText(window(idOrName)); }
    static std::string drawnText(ImGuiWindow* w) {
        if (!w || !w->Active) return std::string();
        std::map<std::pair<float, float>, const ImFontGlyph*> glyphs;  // by the top-left corner in the atlas
        for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
            for (const ImFontGlyph& g : font->Glyphs)
                if (g.Visible) glyphs.emplace(std::make_pair(g.U0, g.V0), &g);
        std::string out;
        const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
        for (int i = 0; i + 3 < v.Size; ++i) {
            auto it = glyphs.find({v[i].uv.x, v[i].uv.y});
            if (it == glyphs.end() || v[i + 2].uv.x != it->second->U1 || v[i + 2].uv.y != it->second->V1) continue;
            char utf8[5];
            out += ImTextCharToUtf8(utf8, it->second->Codepoint);
            i += 3;
        }
        return out;
    }
    int leafOf(const std::string& id) const { return dock::findWindow(editor->dock.tree, id); }
    // Centre of the tab of a docked window, from its leaf's rect and tab order.
    ImVec2 tabCentre(const std::string& id) const {
        const int leaf = leafOf(id);
        const dock::Rect r = editor->dock.nodeRect(leaf);
        float x = r.x0;
        for (const std::string& t : editor->dock.tree.nodes[leaf].tabs) {
            ImGuiWindow* w = window(t);
            const std::string label = w ? std::string(w->Name).substr(0, std::string(w->Name).find("###")) : t;
            const float width = ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2 + ImGui::GetFontSize();
            if (t == id) return ImVec2(x + 12.0f, r.y0 + dock::tabStripHeight() * 0.5f);
            x += width + 1;
        }
        return ImVec2(r.x0 + 12.0f, r.y0 + dock::tabStripHeight() * 0.5f);
    }
    ImVec2 zoneCentre(int leaf, dock::Zone z) const {
        const dock::Rect q = dock::zoneRect(editor->dock.nodeRect(leaf), z, dock::kTargetSize);
        return ImVec2((q.x0 + q.x1) * 0.5f, (q.y0 + q.y1) * 0.5f);
    }
    std::string readText(const std::string& name) const { return readAll(std::filesystem::path(dir) / name); }
    // The back buffer as drawn by the last frame, rows from the top, red in the low byte.
    std::vector<uint32_t> grab(int& w, int& h) {
        glfwGetFramebufferSize(app.window, &w, &h);
        std::vector<uint32_t> px((size_t)w * h), out((size_t)w * h);
        // Draw the last frame's draw data again into the back buffer (the front one of a hidden
        // window holds nothing) and read it before any swap.
        glViewport(0, 0, w, h);
        glClearColor(0.08f, 0.08f, 0.10f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        for (int y = 0; y < h; ++y)
            std::copy(px.begin() + (size_t)(h - 1 - y) * w, px.begin() + (size_t)(h - y) * w, out.begin() + (size_t)y * w);
        return out;
    }
    // The folder of the test binary: pictures kept for review after the run go there.
    static std::string buildFolder() {
        char path[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::filesystem::path(std::string(path, (size_t)n)).parent_path().string() : std::string(".");
    }
    // What window tests do after SetUp: items are logged so the test can find them, and the first
    // frames pass the start-up's own choice of front tabs. False when there is no window.
    bool startLogged(int warmFrames = 8) {
        if (HasFatalFailure()) return false;  // no window: the test body is skipped
        editor->tileWin.logItems = true;
        frames(warmFrames);
        return true;
    }
    // Screen centre of Nametable cell (x, y) as last drawn.
    ImVec2 cell(int x, int y) const {
        const ImVec2 o = editor->ntWin.screenOrigin;
        const float c = editor->ntWin.cellSize;
        return ImVec2(o.x + (x + 0.5f) * c, o.y + (y + 0.5f) * c);
    }
    // Saves the part of the last frame inside one window as a PNG in the build folder, for review.
    bool saveWindowShot(const std::string& idOrName, const std::string& file) {
        int w = 0, h = 0;
        const std::vector<uint32_t> shot = grab(w, h);
        ImGuiWindow* win = window(idOrName);
        if (!win) return false;
        const int x0 = std::max(0, (int)win->Pos.x), y0 = std::max(0, (int)win->Pos.y);
        const int x1 = std::min(w, (int)(win->Pos.x + win->Size.x)), y1 = std::min(h, (int)(win->Pos.y + win->Size.y));
        if (x1 <= x0 || y1 <= y0) return false;
        std::vector<uint32_t> crop;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) crop.push_back(shot[(size_t)y * w + x]);
        std::string error;
        return ui::savePngFile(buildFolder() + "/" + file, x1 - x0, y1 - y0, crop, error);
    }
    // A CHR file of 256 tiles in stripes whose colours follow the tile number, so screens of
    // different tiles look different; returns its path.
    std::string writeStripesChr() const {
        std::vector<unsigned char> chr(4096);
        for (int t = 0; t < 256; ++t)
            for (int r = 0; r < 8; ++r) {
                const int c = (t + r) % 4, diag = (t / 4 + r) % 8;
                chr[t * 16 + r] = (uint8_t)(((c & 1) ? 0xF0 : 0x0F) | (1 << diag));
                chr[t * 16 + 8 + r] = (uint8_t)((c & 2) ? 0xFF : 0x00);
            }
        const std::string path = (std::filesystem::path(dir) / "stripes.chr").string();
        std::ofstream(path, std::ios::binary).write((const char*)chr.data(), (std::streamsize)chr.size());
        return path;
    }
    // Opens a menu of the main menu bar by moving along the bar until its title is hovered.
    bool openMenu(const char* title) {
        ImGuiWindow* bar = window("##MainMenuBar");
        if (!bar) return false;
        const ImGuiID id = ImHashStr(title, 0, ImHashStr("##menubar", 0, bar->ID));
        for (float x = bar->Pos.x + 2; x < bar->Pos.x + bar->Size.x; x += 4) {
            mouseTo(x, bar->Pos.y + bar->Size.y * 0.5f);
            if (ImGui::GetCurrentContext()->HoveredId != id) continue;
            mouseButton(true);
            mouseButton(false);
            frames(1);
            return shown("##Menu_00");
        }
        return false;
    }
    // Moves the mouse along the menu bar until the menu's title is hovered, opens it, then clicks
    // one of its items.
    bool menuItem(const char* menu, const std::string& label) {
        ImGuiWindow* bar = window("##MainMenuBar");
        if (!bar) return false;
        const ImGuiID id = ImHashStr(menu, 0, ImHashStr("##menubar", 0, bar->ID));
        bool found = false;
        for (float x = bar->Pos.x + 2; x < bar->Pos.x + bar->Size.x && !found; x += 3.0f) {
            mouseTo(x, bar->Pos.y + bar->Size.y * 0.5f);
            found = ImGui::GetCurrentContext()->HoveredId == id;
        }
        if (!found) return false;
        mouseButton(true);
        mouseButton(false);
        frames(1);
        for (auto& [key, rect] : editor->tileWin.items)
            if (key.rfind("##Menu_", 0) == 0 && key.size() > label.size() &&
                key.compare(key.size() - label.size(), label.size(), label) == 0) {
                const ImVec2 c((rect.x + rect.z) * 0.5f, (rect.y + rect.w) * 0.5f);
                mouseTo(c.x, c.y);
                mouseButton(true);
                ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
                return true;  // the release lands in the caller's next frame
            }
        return false;
    }
    // The scrolling window of table `tableId` drawn directly in window `idOrName`.
    static ImGuiWindow* tableWindow(const std::string& idOrName, const char* tableId) {
        ImGuiWindow* w = window(idOrName);
        ImGuiTable* table = w ? ImGui::TableFindByID(ImHashStr(tableId, 0, w->ID)) : nullptr;
        return table ? table->InnerWindow : nullptr;
    }
    // Turns the mouse wheel over a scrolling window until it shows its end; false when it never
    // got there (or had nothing to scroll).
    bool wheelToEnd(ImGuiWindow* w) {
        const auto atEnd = [w] { return w->ScrollMax.y > 0 && w->Scroll.y >= w->ScrollMax.y; };
        for (int i = 0; w && i < 100 && !atEnd(); ++i) {
            const ImVec2 c = w->InnerRect.GetCenter();
            mouseTo(c.x, c.y);
            ImGui::GetIO().AddMouseWheelEvent(0.0f, -3.0f);
            frames(1);
        }
        return w && atEnd();
    }
    bool popupOpen(const char* name) const {
        for (const ImGuiPopupData& p : ImGui::GetCurrentContext()->OpenPopupStack)
            if (p.Window && std::string(p.Window->Name) == name) return true;
        return false;
    }
    // Drawn text has no spaces (see drawnText): expected texts lose theirs too.
    static std::string withoutSpaces(std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    }
    // Keeps the mouse still until the tooltip shows (the tooltip rule waits a short delay), and
    // returns its text without spaces; empty when none came.
    std::string tooltipText() {
        // wall-clock: the hover delay runs on the frame clock, which here is real time; the sleeps
        // only make each look later, so a slow machine shows the tooltip sooner, never later.
        for (int i = 0; i < 80 && !shown("##Tooltip_00"); ++i) {
            usleep(10000);
            frames(1);
        }
        return drawnText("##Tooltip_00");
    }
    // Saves the back buffer as a PNG for review (in the test folder unless PIXAROON_SHOTS names one).
    void screenshot(const std::string& name) {
        int w = 0, h = 0;
        const std::vector<uint32_t> px = grab(w, h);
        const char* out = std::getenv("PIXAROON_SHOTS");
        std::string error;
        ui::savePngFile((std::filesystem::path(out ? out : dir) / (name + ".png")).string(), w, h, px, error);
    }
};

// The pixels a texture holds (RGBA, row by row); empty for a texture never made.
inline std::vector<uint32_t> texturePixels(const Texture& t) {
    std::vector<uint32_t> px((size_t)std::max(0, t.width) * std::max(0, t.height));
    if (t.id == 0 || px.empty()) return {};
    glBindTexture(GL_TEXTURE_2D, t.id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
}

// Puts the shipped Game Type `type` and the engine it includes into the templates folder beside the
// test's executable folder, replacing what stood there.
inline void installShippedGameType(const std::string& exeDir, const char* type) {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(PIXAROON_TEST_DATA) / ".." / ".." / "templates";
    for (const char* folder : {type, "engine"}) {
        fs::remove_all(fs::path(exeDir) / "templates" / folder);
        fs::create_directories(fs::path(exeDir) / "templates");
        fs::copy(source / folder, fs::path(exeDir) / "templates" / folder, fs::copy_options::recursive);
    }
}
