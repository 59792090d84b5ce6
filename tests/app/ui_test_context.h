// A GUI context for tests that need one; no window, no renderer.
#pragma once

#include <array>
#include <vector>

#include "imgui.h"
#include "ui/shortcuts.h"
#include "ui/theme.h"

// The look and the keys live in process-wide tables, not in the GUI context: a test that applies a
// theme or changes a chord would hand its state to every test that runs after it in the same
// process. The guard puts both back as it found them.
struct ProcessLookGuard {
    std::array<uint32_t, ui::kCustomCount> colours{};
    std::vector<keys::ChordPair> chords = keys::current();
    ProcessLookGuard() {
        for (int k = 0; k < ui::kCustomCount; ++k) colours[k] = *ui::customColor(k);
    }
    ~ProcessLookGuard() {
        for (int k = 0; k < ui::kCustomCount; ++k) *ui::customColor(k) = colours[k];
        keys::current() = chords;
    }
};

struct UiTestContext {
    ProcessLookGuard processLook;
    ImGuiContext* ctx;
    UiTestContext() {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* px;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    }
    ~UiTestContext() { ImGui::DestroyContext(ctx); }
    // Runs one empty frame; key events queued before it are seen inside it.
    template <class F>
    void frame(F body) {
        ImGui::NewFrame();
        body();
        ImGui::EndFrame();
    }
    void frame() { frame([] {}); }
};
