// A GUI context for tests that need one; no window, no renderer.
#pragma once

#include "imgui.h"

struct UiTestContext {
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
