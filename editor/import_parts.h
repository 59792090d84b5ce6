// The Import Image window's pieces shared between its files: the Pixels mode (panels_import.cpp)
// and the Screen mode (import_screen.cpp) each give the preview its texture and draw their own
// sections; the Aseprite panel lives in import_aseprite.cpp.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "app/import_state.h"
#include "nes/image.h"

class Editor;

// The warning and error colours of the window's texts.
constexpr ImVec4 kImportWarn(1.0f, 0.78f, 0.3f, 1.0f);
constexpr ImVec4 kImportError(1.0f, 0.45f, 0.4f, 1.0f);

// The mark over a switched-off colour swatch: a dark veil and a red cross.
void offMark(ImVec2 a, ImVec2 b);

// The dither choices both modes offer, by their option value.
constexpr const char* kImportDitherNames[] = {"None", "Ordered", "Diffusion"};

// Whether the window's picture at this stage holds any pixels.
inline bool importHasPicture(const nes::Image& img) { return img.width > 0 && img.height > 0 && !img.pixels.empty(); }

// A file read on a thread of its own, the way a screen conversion runs (import_screen.cpp).
std::future<ImportRead> importStartRead(const std::string& path);

// Screen mode: the preview texture's key and content (256x240, empty while there is no input).
std::string importScreenTexKey(Editor& e);
bool importScreenTexture(Editor& e, int& w, int& h, std::vector<uint32_t>& pixels);
// The Screen mode's sections of the left panel, its overlays and mouse in the preview, and the
// "Overwrite tiles?" question.
void importScreenSections(Editor& e);
void importScreenPreview(Editor& e, ImDrawList* list, ImVec2 origin, float scale, bool hovered);
void importOverwriteQuestion(Editor& e);
