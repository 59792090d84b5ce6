// Colour themes: the record, the program's own live colours, the base style and the theme text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imgui.h"

namespace ui {

constexpr int kCustomCount = 13;

// The GUI library's style colours (as many as the library in use has) plus the program colours.
struct Theme {
    std::string name;
    bool builtin = false;
    std::array<ImVec4, ImGuiCol_COUNT> colors{};
    std::array<uint32_t, kCustomCount> custom{};
    float disabledAlpha = 0.6f;
};

// Live program colours (packed, red in the low byte); panels read them each time they draw.
extern uint32_t kAccent, kAccentSoft, kGridMinor, kGridMajor, kHover, kTileReused, kTileNew,
    kTileNoRoom, kWarning, kCheckerA, kCheckerB, kCanvasBg, kDisabledIcon;

const char* customColorName(int i);  // label shown in the theme editor
const char* customColorKey(int i);   // word after "Pixaroo." in theme text
const char* customColorHelp(int i);
uint32_t* customColor(int i);

// RRGGBBAA (red first) to the library's packed form and back.
uint32_t rgba(uint32_t rrggbbaa);
uint32_t toRrggbbaa(uint32_t packed);

void applyTheme(const Theme& t);
Theme captureTheme(const std::string& name);
Theme darkTheme();

// Base style.
void setDarkColors(ImVec4* colors);
void applyDarkTheme(float scale);

// Theme text and files.
// The GUI colour a theme-text key names: the library's own name, or the newer name of the same
// colour (TabSelected for TabActive, ...); -1 when there is none.
int styleColorIndex(const std::string& name);
std::string themeToText(const Theme& t);
bool themeFromText(const std::string& text, Theme& t, std::string& error);
bool loadThemeFile(const std::string& path, Theme& t, std::string& error);
bool saveThemeFile(const std::string& path, const Theme& t, std::string& error);
std::vector<std::string> listThemeFiles(const std::string& folder);

}  // namespace ui
