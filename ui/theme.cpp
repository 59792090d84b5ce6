#include "ui/theme.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ui/look_io.h"

namespace ui {

uint32_t rgba(uint32_t v) {
    uint32_t r = v >> 24, g = (v >> 16) & 0xFF, b = (v >> 8) & 0xFF, a = v & 0xFF;
    return r | (g << 8) | (b << 16) | (a << 24);
}

uint32_t toRrggbbaa(uint32_t p) {
    return ((p & 0xFF) << 24) | (((p >> 8) & 0xFF) << 16) | (((p >> 16) & 0xFF) << 8) | (p >> 24);
}

namespace {

struct CustomRow {
    const char* key;
    const char* label;
    const char* help;
    uint32_t* live;
    uint32_t initial;  // RRGGBBAA
};

}  // namespace

uint32_t kAccent = rgba(0xFF9140FF), kAccentSoft = rgba(0xFF91405A), kGridMinor = rgba(0xFFFFFF1C),
         kGridMajor = rgba(0xFFFFFF46), kHover = rgba(0xFFFFFF96), kTileReused = rgba(0x6EDC78E6),
         kTileNew = rgba(0xFFA03CE6), kTileNoRoom = rgba(0xFF5046F0), kWarning = rgba(0xFFC74DFF),
         kCheckerA = rgba(0x34373EFF), kCheckerB = rgba(0x40444CFF), kCanvasBg = rgba(0x16171BFF),
         kDisabledIcon = rgba(0xDEE0E6FF);

static const CustomRow kCustom[kCustomCount] = {
    {"Accent", "Accent", "Pixaroon orange: active tools, selections, highlights", &kAccent, 0xFF9140FF},
    {"AccentSoft", "Accent (soft)", "Shape previews on the nametable", &kAccentSoft, 0xFF91405A},
    {"GridMinor", "Grid (fine)", "Pixel / tile grid lines", &kGridMinor, 0xFFFFFF1C},
    {"GridMajor", "Grid (major)", "Tile and attribute grid lines", &kGridMajor, 0xFFFFFF46},
    {"Hover", "Hover outline", "The tile / pixel under the mouse", &kHover, 0xFFFFFF96},
    {"TileReused", "Text: reused tile", "Pixel text: tile already in the tileset", &kTileReused, 0x6EDC78E6},
    {"TileNew", "Text: new tile", "Pixel text: tile that will be added", &kTileNew, 0xFFA03CE6},
    {"TileNoRoom", "Text: no room", "Pixel text: no free tile left", &kTileNoRoom, 0xFF5046F0},
    {"Warning", "Warning text", "Warnings in panels", &kWarning, 0xFFC74DFF},
    {"CheckerA", "Checkerboard A", "Transparent background (sprites)", &kCheckerA, 0x34373EFF},
    {"CheckerB", "Checkerboard B", "Transparent background (sprites)", &kCheckerB, 0x40444CFF},
    {"CanvasBg", "Canvas background",
     "Empty area behind the Nametable, Tileset, Tile Editor, Sprite and Import canvases", &kCanvasBg, 0x16171BFF},
    {"DisabledIcon", "Disabled icon", "Icons on greyed-out buttons (Disabled opacity fades them further)",
     &kDisabledIcon, 0xDEE0E6FF},
};

static int clampRow(int i) { return i < 0 ? 0 : i >= kCustomCount ? kCustomCount - 1 : i; }

const char* customColorName(int i) { return kCustom[clampRow(i)].label; }
const char* customColorKey(int i) { return kCustom[clampRow(i)].key; }
const char* customColorHelp(int i) { return kCustom[clampRow(i)].help; }
uint32_t* customColor(int i) { return kCustom[clampRow(i)].live; }

static float clampAlpha(float a) { return a < 0.1f ? 0.1f : a > 1.0f ? 1.0f : a; }

void applyTheme(const Theme& t) {
    ImGuiStyle& style = ImGui::GetStyle();
    for (int i = 0; i < ImGuiCol_COUNT; ++i) style.Colors[i] = t.colors[i];
    for (int k = 0; k < kCustomCount; ++k) *kCustom[k].live = t.custom[k];
    // NaN fails both comparisons of the clamp; give it the lower end instead.
    style.DisabledAlpha = t.disabledAlpha == t.disabledAlpha ? clampAlpha(t.disabledAlpha) : 0.1f;
}

Theme captureTheme(const std::string& name) {
    Theme t;
    t.name = name;
    t.builtin = false;
    const ImGuiStyle& style = ImGui::GetStyle();
    for (int i = 0; i < ImGuiCol_COUNT; ++i) t.colors[i] = style.Colors[i];
    for (int k = 0; k < kCustomCount; ++k) t.custom[k] = *kCustom[k].live;
    t.disabledAlpha = style.DisabledAlpha;
    return t;
}

static ImVec4 rgbaF(uint32_t rrggbbaa) { return ImGui::ColorConvertU32ToFloat4(rgba(rrggbbaa)); }
static ImVec4 rgbF(uint32_t rrggbb, float a) {
    ImVec4 c = rgbaF((rrggbb << 8) | 0xFF);
    c.w = a;
    return c;
}

Theme darkTheme() {
    Theme t;
    t.name = "Dark";
    t.builtin = true;
    setDarkColors(t.colors.data());
    for (int k = 0; k < kCustomCount; ++k) t.custom[k] = rgba(kCustom[k].initial);
    t.disabledAlpha = 0.3f;
    return t;
}

// ---- Base style

void setDarkColors(ImVec4* c) {
    ImGuiStyle base;  // a fresh style object, so the result never depends on what c held
    ImGui::StyleColorsDark(&base);
    for (int i = 0; i < ImGuiCol_COUNT; ++i) c[i] = base.Colors[i];

    c[ImGuiCol_Text] = rgbaF(0xDEE0E6FF);
    c[ImGuiCol_TextDisabled] = rgbaF(0x828794FF);
    for (int i : {ImGuiCol_WindowBg, ImGuiCol_TabActive, ImGuiCol_TabUnfocusedActive}) c[i] = rgbaF(0x1C1E23FF);
    c[ImGuiCol_PopupBg] = rgbF(0x202228, 0.98f);
    for (int i : {ImGuiCol_Border, ImGuiCol_Separator}) c[i] = rgbaF(0x2E3139FF);
    for (int i : {ImGuiCol_FrameBg, ImGuiCol_Button, ImGuiCol_Header}) c[i] = rgbaF(0x262930FF);
    for (int i : {ImGuiCol_FrameBgHovered, ImGuiCol_ScrollbarGrab, ImGuiCol_ButtonHovered, ImGuiCol_HeaderHovered,
                  ImGuiCol_TabHovered})
        c[i] = rgbaF(0x32363FFF);
    for (int i : {ImGuiCol_FrameBgActive, ImGuiCol_ScrollbarGrabHovered, ImGuiCol_ButtonActive, ImGuiCol_HeaderActive})
        c[i] = rgbaF(0x3E434EFF);
    for (int i : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed, ImGuiCol_MenuBarBg,
                  ImGuiCol_Tab, ImGuiCol_TabUnfocused})
        c[i] = rgbaF(0x141519FF);
    for (int i : {ImGuiCol_ChildBg, ImGuiCol_BorderShadow, ImGuiCol_ScrollbarBg, ImGuiCol_ResizeGrip})
        c[i] = rgbaF(0x00000000);
    for (int i : {ImGuiCol_ScrollbarGrabActive, ImGuiCol_SliderGrab, ImGuiCol_SeparatorHovered,
                  ImGuiCol_ResizeGripHovered, ImGuiCol_TextSelectedBg})
        c[i] = rgbF(0xFF9140, 0.55f);
    for (int i : {ImGuiCol_CheckMark, ImGuiCol_SliderGrabActive, ImGuiCol_SeparatorActive, ImGuiCol_ResizeGripActive,
                  ImGuiCol_NavHighlight})
        c[i] = rgbaF(0xFF9140FF);
    c[ImGuiCol_ModalWindowDimBg] = rgbF(0x000000, 0.55f);
}

void applyDarkTheme(float scale) {
    if (!(scale > 0)) scale = 1.0f;
    ImGuiStyle& s = ImGui::GetStyle();
    ImGui::StyleColorsDark(&s);
    s.WindowPadding = ImVec2(8, 8);
    s.WindowRounding = 4;
    s.WindowBorderSize = 1;
    s.ChildRounding = 3;
    s.PopupRounding = 4;
    s.FramePadding = ImVec2(6, 4);
    s.FrameRounding = 3;
    s.FrameBorderSize = 0;
    s.ItemSpacing = ImVec2(6, 5);
    s.ItemInnerSpacing = ImVec2(5, 4);
    s.ScrollbarSize = 13;
    s.ScrollbarRounding = 6;
    s.GrabRounding = 3;
    s.TabRounding = 3;
    s.TabBorderSize = 0;
    setDarkColors(s.Colors);
    s.ScaleAllSizes(scale);
    // This library version has no per-style font scale: the global one scales all text, and the
    // fonts are rasterised at the same density so scaled text stays sharp.
    ImGui::GetIO().FontGlobalScale = scale;
}

// ---- Theme text

static void appendLine(std::string& out, const char* key, uint32_t packed) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF,
                  packed >> 24);
    out += key;
    out += '=';
    out += buf;
    out += '\n';
}

std::string themeToText(const Theme& t) {
    std::string out = "PixarooTheme 1\nName=" + t.name + "\n";
    char buf[64];
    std::snprintf(buf, sizeof buf, "DisabledAlpha=%.2f\n", t.disabledAlpha);
    out += buf;
    for (int k = 0; k < kCustomCount; ++k)
        appendLine(out, (std::string("Pixaroo.") + kCustom[k].key).c_str(), t.custom[k]);
    for (int i = 0; i < ImGuiCol_COUNT; ++i)
        appendLine(out, ImGui::GetStyleColorName(i), ImGui::ColorConvertFloat4ToU32(t.colors[i]));
    return out;
}

// Newer versions of the GUI library renamed these colours; a theme file written with those names
// must still set the colour this library draws with. A newer colour without a counterpart here
// (TabSelectedOverline, TextLink, ...) is skipped.
static const struct {
    const char* newer;
    ImGuiCol col;
} kNewerColorNames[] = {
    {"TabSelected", ImGuiCol_TabActive},
    {"TabDimmed", ImGuiCol_TabUnfocused},
    {"TabDimmedSelected", ImGuiCol_TabUnfocusedActive},
    {"NavCursor", ImGuiCol_NavHighlight},
};

int styleColorIndex(const std::string& name) {
    for (int i = 0; i < ImGuiCol_COUNT; ++i)
        if (name == ImGui::GetStyleColorName(i)) return i;
    for (const auto& n : kNewerColorNames)
        if (name == n.newer) return n.col;
    return -1;
}

// Each pair is read on its own, as "%2x" reads it; a pair that gives no number spoils the line.
// The byte is masked so a signed pair ("-1") cannot spill into the other channels.
static bool readPair(const std::string& v, size_t at, uint32_t& out) {
    char pair[3] = {v[at], v[at + 1], 0};
    unsigned int n = 0;
    if (std::sscanf(pair, "%2x", &n) != 1) return false;
    out = n & 0xFF;
    return true;
}

bool themeFromText(const std::string& text, Theme& t, std::string& error) {
    if (text.size() < 12 || text.compare(0, 12, "PixarooTheme") != 0) {
        error = "Not a Pixaroon theme file.";
        return false;
    }
    Theme r = darkTheme();
    r.builtin = false;
    r.disabledAlpha = 0.6f;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "Name") {
            r.name = value;
            continue;
        }
        if (key == "DisabledAlpha") {
            float a = (float)std::atof(value.c_str());
            r.disabledAlpha = a == a ? clampAlpha(a) : 0.1f;
            continue;
        }
        if (value.size() != 6 && value.size() != 8) continue;
        uint32_t ch[4] = {0, 0, 0, 255};
        bool ok = true;
        for (size_t p = 0; p < value.size() / 2 && ok; ++p) ok = readPair(value, p * 2, ch[p]);
        if (!ok) continue;
        uint32_t packed = ch[0] | (ch[1] << 8) | (ch[2] << 16) | (ch[3] << 24);
        if (key.size() > 8 && key.compare(0, 8, "Pixaroo.") == 0) {
            std::string sub = key.substr(8);
            for (int k = 0; k < kCustomCount; ++k)
                if (sub == kCustom[k].key) r.custom[k] = packed;
            continue;
        }
        const int col = styleColorIndex(key);
        if (col >= 0) r.colors[col] = ImGui::ColorConvertU32ToFloat4(packed);
    }
    if (r.name.empty()) r.name = "Imported";
    t = r;
    return true;
}

bool loadThemeFile(const std::string& path, Theme& t, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!readFileBytes(path, bytes, &error)) return false;
    return themeFromText(std::string(bytes.begin(), bytes.end()), t, error);
}

bool saveThemeFile(const std::string& path, const Theme& t, std::string& error) {
    return writeFileAtomic(path, themeToText(t), &error);
}

std::vector<std::string> listThemeFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    fs::path dir = fsPathU8(folder);
    if (!fs::is_directory(dir, ec)) return names;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return names;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        // Byte-exact extension; a file called just ".pxtheme" has a stem and no extension.
        if (p.extension().u8string() != ".pxtheme") continue;
        std::error_code ec2;
        if (!fs::is_regular_file(p, ec2)) continue;  // follows links
        names.push_back(u8(p.stem()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace ui
