#include "ui/themes.h"

#include <cmath>

namespace ui {

// Colour names are those of the GUI library in use.
const char* const kGreyTheme =
    "DisabledAlpha=0.34\n"
    "Pixaroo.Accent=40CAFFFF\n"
    "Pixaroo.AccentSoft=40CAFF5A\n"
    "Pixaroo.GridMinor=FFFFFF1C\n"
    "Pixaroo.GridMajor=FFFFFF46\n"
    "Pixaroo.Hover=FFFFFF96\n"
    "Pixaroo.TileReused=6EDC78E6\n"
    "Pixaroo.TileNew=3CD2FFE6\n"
    "Pixaroo.TileNoRoom=FF5046F0\n"
    "Pixaroo.Warning=3CE7FFFF\n"
    "Pixaroo.CheckerA=34373EFF\n"
    "Pixaroo.CheckerB=40444CFF\n"
    "Pixaroo.CanvasBg=16171BFF\n"
    "Pixaroo.DisabledIcon=102461FF\n"
    "Text=DEE0E6FF\n"
    "TextDisabled=828794FF\n"
    "WindowBg=3B3B3BFF\n"
    "ChildBg=3B3B3B00\n"
    "PopupBg=3A3A3AFA\n"
    "Border=1D1B1BFF\n"
    "BorderShadow=3B3B3B00\n"
    "FrameBg=515050FF\n"
    "FrameBgHovered=39638EFF\n"
    "FrameBgActive=3E434EFF\n"
    "TitleBg=2F2F2FFF\n"
    "TitleBgActive=2F2F2FFF\n"
    "TitleBgCollapsed=2F2F2FFF\n"
    "MenuBarBg=2F2F2FFF\n"
    "ScrollbarBg=3B3B3B00\n"
    "ScrollbarGrab=39638EFF\n"
    "ScrollbarGrabHovered=3E434EFF\n"
    "ScrollbarGrabActive=40A0FF8C\n"
    "CheckMark=40A0FFFF\n"
    "SliderGrab=40A0FF8C\n"
    "SliderGrabActive=40A0FFFF\n"
    "Button=515050FF\n"
    "ButtonHovered=39638EFF\n"
    "ButtonActive=3E434EFF\n"
    "Header=515050FF\n"
    "HeaderHovered=39638EFF\n"
    "HeaderActive=3E434EFF\n"
    "Separator=2C2929FF\n"
    "SeparatorHovered=40A0FF8C\n"
    "SeparatorActive=40A0FFFF\n"
    "ResizeGrip=3B3B3B00\n"
    "ResizeGripHovered=40A0FF8C\n"
    "ResizeGripActive=40A0FFFF\n"
    "Tab=2F2F2FFF\n"
    "TabHovered=39638EFF\n"
    "TabActive=264A6FFF\n"
    "TabUnfocused=2F2F2FFF\n"
    "TabUnfocusedActive=3B3B3BFF\n"
    "PlotLines=9C9C9CFF\n"
    "PlotLinesHovered=FF6E59FF\n"
    "PlotHistogram=00DEE6FF\n"
    "PlotHistogramHovered=19C4E6FF\n"
    "TableHeaderBg=47474AFF\n"
    "TableBorderStrong=666673FF\n"
    "TableBorderLight=525257FF\n"
    "TableRowBg=3B3B3B00\n"
    "TableRowBgAlt=FFFFFF0F\n"
    "TextSelectedBg=40A0FF8C\n"
    "DragDropTarget=FFFF00E6\n"
    "NavHighlight=40A0FFFF\n"
    "NavWindowingHighlight=FFFFFFB3\n"
    "NavWindowingDimBg=CCCCCC33\n"
    "ModalWindowDimBg=3B3B3B8C\n";

static ImVec4 rgbaF(uint32_t rrggbbaa) { return ImGui::ColorConvertU32ToFloat4(rgba(rrggbbaa)); }
static ImVec4 rgbF(uint32_t rrggbb, float a) {
    ImVec4 c = rgbaF((rrggbb << 8) | 0xFF);
    c.w = a;
    return c;
}

enum CustomRow { Accent, AccentSoft, GridMinor, GridMajor, Hover, TileReused, TileNew, TileNoRoom, Warning,
                 CheckerA, CheckerB, CanvasBg, DisabledIcon };

static Theme lightTheme() {
    Theme t = darkTheme();
    t.name = "Light";
    ImGuiStyle light;
    ImGui::StyleColorsLight(&light);
    ImVec4* c = t.colors.data();
    for (int i = 0; i < ImGuiCol_COUNT; ++i) c[i] = light.Colors[i];
    for (int i : {ImGuiCol_WindowBg, ImGuiCol_TabActive}) c[i] = rgbaF(0xEEEFF2FF);
    c[ImGuiCol_ChildBg] = rgbaF(0x00000000);
    c[ImGuiCol_PopupBg] = rgbF(0xFAFAFC, 0.98f);
    for (int i : {ImGuiCol_FrameBg, ImGuiCol_Button, ImGuiCol_Header}) c[i] = rgbaF(0xDEE0E6FF);
    for (int i : {ImGuiCol_FrameBgHovered, ImGuiCol_ButtonHovered, ImGuiCol_HeaderHovered}) c[i] = rgbaF(0xD0D3DCFF);
    for (int i : {ImGuiCol_FrameBgActive, ImGuiCol_ButtonActive, ImGuiCol_HeaderActive}) c[i] = rgbaF(0xC3C7D2FF);
    for (int i : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_MenuBarBg, ImGuiCol_Tab}) c[i] = rgbaF(0xE1E3E8FF);
    for (int i : {ImGuiCol_CheckMark, ImGuiCol_SliderGrabActive, ImGuiCol_NavHighlight}) c[i] = rgbaF(0xE6731EFF);
    c[ImGuiCol_SliderGrab] = rgbF(0xE6731E, 0.7f);
    c[ImGuiCol_TextSelectedBg] = rgbF(0xE6731E, 0.35f);
    const uint32_t custom[kCustomCount] = {0xE6731EFF, 0xE6731E5A, 0x0000001C, 0x00000046, 0x00000096, 0x6EDC78E6,
                                           0xFFA03CE6, 0xFF5046F0, 0xBE6E00FF, 0xCDD0D6FF, 0xE1E3E8FF, 0xBEC1C8FF, 0};
    for (int k = 0; k < kCustomCount; ++k) t.custom[k] = rgba(custom[k]);
    t.custom[DisabledIcon] = ImGui::ColorConvertFloat4ToU32(c[ImGuiCol_Text]);
    return t;
}

Theme tinted(const std::string& name, const ImVec4& tint, uint32_t accent) {
    Theme t = darkTheme();
    t.name = name;
    t.builtin = true;
    t.disabledAlpha = 0.6f;
    ImVec4 a = ImGui::ColorConvertU32ToFloat4(accent);
    for (ImVec4& c : t.colors) {
        if (std::fabs(c.x - 1.0f) < 0.01f && std::fabs(c.y - 0.5686275f) < 0.01f) {
            if (std::fabs(c.z - 0.2509804f) < 0.01f) {
                c.x = a.x;
                c.y = a.y;
                c.z = a.z;
            }
        } else if (std::fabs(c.x - c.y) < 0.06f && std::fabs(c.y - c.z) < 0.06f && c.x < 0.35f) {
            c.x *= tint.x;
            c.y *= tint.y;
            c.z *= tint.z;
        }
    }
    t.custom[Accent] = accent;
    t.custom[AccentSoft] = (accent & 0x00FFFFFF) | (0x5Au << 24);
    return t;
}

namespace {

std::vector<Theme> makeBuiltinThemes() {
    std::vector<Theme> list;
    Theme grey;
    std::string error;
    themeFromText(std::string("PixarooTheme 1\nName=Grey\n") + kGreyTheme, grey, error);
    grey.builtin = true;
    list.push_back(grey);
    list.push_back(darkTheme());
    list.push_back(lightTheme());
    list.push_back(tinted("NES Blue", ImVec4(0.8f, 0.95f, 1.35f, 1), rgba(0x5AAAFFFF)));
    Theme hc = tinted("High Contrast", ImVec4(0.45f, 0.45f, 0.45f, 1), rgba(0xFFDC00FF));
    ImVec4* c = hc.colors.data();
    c[ImGuiCol_Text] = rgbaF(0xFFFFFFFF);
    c[ImGuiCol_TextDisabled] = rgbaF(0xBEBEBEFF);
    c[ImGuiCol_Border] = c[ImGuiCol_Separator] = rgbaF(0x969696FF);
    c[ImGuiCol_FrameBg] = rgbaF(0x1E1E1EFF);
    c[ImGuiCol_FrameBgHovered] = rgbaF(0x3C3C3CFF);
    c[ImGuiCol_Button] = rgbaF(0x282828FF);
    c[ImGuiCol_ButtonHovered] = rgbaF(0x4B4B4BFF);
    hc.custom[GridMajor] = rgba(0xFFFFFF78);
    hc.custom[Hover] = rgba(0xFFFFFFE6);
    hc.custom[DisabledIcon] = rgba(0xFFFFFFFF);
    list.push_back(hc);
    for (size_t i = 1; i < list.size(); ++i) list[i].disabledAlpha = 0.3f;
    return list;
}

}  // namespace

// Made once: they are constants, and the Theme Settings window and the Themes menu list them every
// frame they are open.
const std::vector<Theme>& builtinThemes() {
    static const std::vector<Theme> list = makeBuiltinThemes();
    return list;
}

}  // namespace ui

#include "ui/look_io.h"

namespace ui {

std::string switchTheme(const std::string& name, const std::string& themeDir, std::string& status) {
    for (const Theme& t : builtinThemes()) {
        if (t.name == name) {
            applyTheme(t);
            return name;
        }
    }
    Theme file;
    std::string error;
    if (loadThemeFile(u8(fsPathU8(themeDir) / fsPathU8(name + ".pxtheme")), file, error)) {
        applyTheme(file);
        return name;
    }
    status = "Theme \"" + name + "\" not found; using Grey.";
    applyTheme(builtinThemes()[0]);
    return "Grey";
}

}  // namespace ui
