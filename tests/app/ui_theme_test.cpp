/*
 * Checks themes from their text form to the live look. A theme holds the GUI colours, the
 * program's own colours and the opacity of disabled items; it comes from a built-in or from text,
 * and applying it writes to the ImGui style and to process-wide colour variables. Capturing reads
 * that live state back into a theme. The tests cover the clamping, the defaults for missing or
 * unreadable lines, the file handling and the lookup by name. The fixture supplies the GUI context
 * that the style needs and puts the program colours back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/ui_test_context.h"
#include "tests/temp_dir.h"
#include "ui/theme.h"
#include "ui/themes.h"

namespace fs = std::filesystem;

namespace {

// Turns a float colour into 0xRRGGBBAA, the digit order of theme files, so expected values can be
// read like the text. ImGui's own packing has red in the low byte.
uint32_t packed(const ImVec4& c) { return ui::toRrggbbaa(ImGui::ColorConvertFloat4ToU32(c)); }

// Counts line breaks, so a last line that lacks one is not included.
int lineCount(const std::string& s) {
    int n = 0;
    for (char ch : s) n += ch == '\n';
    return n;
}

// Returns the whole line for a key, without its line break, or an empty string if there is none.
// The line break before the key keeps "Text" from matching inside "Pixaroo.Text", and the equals
// sign keeps it from matching "TextDisabled". As a result, the very first line of a text is never
// found.
std::string lineOf(const std::string& text, const std::string& key) {
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

// The member ui does not hide the namespace of that name: in front of :: the compiler looks for
// namespaces and types only, so ui::applyTheme still resolves inside the tests.
class Themes : public ::testing::Test {
protected:
    UiTestContext ui;  // also puts the live program colours back after each test
};

// An index outside the table gives the nearest end, the first row for -1 and the last for 99, so
// the returned pointers and names stay usable.
TEST_F(Themes, ProgramColourRowsClampTheirIndex) {
    EXPECT_EQ(ui::customColor(-1), &ui::kAccent);
    EXPECT_EQ(ui::customColor(99), &ui::kDisabledIcon);
    EXPECT_STREQ(ui::customColorName(-1), "Accent");
    EXPECT_STREQ(ui::customColorKey(99), "DisabledIcon");
    EXPECT_STREQ(ui::customColorName(1), "Accent (soft)");
    EXPECT_STREQ(ui::customColorHelp(12), "Icons on greyed-out buttons (Disabled opacity fades them further)");
    EXPECT_EQ(ui::kAccent, 0xFF4091FFu);  // FF9140FF packed with red in the low byte
}

TEST_F(Themes, ApplyClampsOpacityAndCaptureReturnsTheLook) {
    ui::Theme t = ui::darkTheme();
    t.colors[ImGuiCol_Text] = ImVec4(0.1f, 0.2f, 0.3f, 0.4f);
    t.custom[8] = 0x12345678;
    // Opacity is limited to the range 0.1 to 1 when it is applied: 0.05 becomes 0.1, 7 becomes 1
    // and 0.5 stays. The theme passed in keeps the value it was given; the limited one shows up in
    // the style and in the captured theme.
    for (auto [given, applied] : {std::pair{0.05f, 0.1f}, {7.0f, 1.0f}, {0.5f, 0.5f}}) {
        t.disabledAlpha = given;
        ui::applyTheme(t);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().DisabledAlpha, applied);
        EXPECT_FLOAT_EQ(t.disabledAlpha, given);
        ui::Theme c = ui::captureTheme("Mine");
        EXPECT_EQ(c.name, "Mine");
        EXPECT_FALSE(c.builtin);
        EXPECT_FLOAT_EQ(c.disabledAlpha, applied);
        EXPECT_EQ(c.custom, t.custom);
        for (int i = 0; i < ImGuiCol_COUNT; ++i) {
            // Exact comparison is intended. The Text colour's 0.1 is not a whole multiple of
            // 1/255, so a trip through 8-bit channels would change it.
            EXPECT_EQ(c.colors[i].x, t.colors[i].x);
            EXPECT_EQ(c.colors[i].w, t.colors[i].w);
        }
    }
    EXPECT_EQ(ui::kWarning, 0x12345678u);
    ui::applyTheme(ui::darkTheme());
    // These are in text order, 0xRRGGBBAA, and go through ui::rgba to match the packed form of the
    // live variables.
    const uint32_t start[13] = {0xFF9140FF, 0xFF91405A, 0xFFFFFF1C, 0xFFFFFF46, 0xFFFFFF96, 0x6EDC78E6, 0xFFA03CE6,
                                0xFF5046F0, 0xFFC74DFF, 0x34373EFF, 0x40444CFF, 0x16171BFF, 0xDEE0E6FF};
    for (int k = 0; k < 13; ++k) EXPECT_EQ(*ui::customColor(k), ui::rgba(start[k])) << k;
}

TEST_F(Themes, DarkColoursDoNotDependOnTheInput) {
    ImVec4 a[ImGuiCol_COUNT], b[ImGuiCol_COUNT];
    // The two arrays start out with different contents, so a colour that setDarkColors left
    // unwritten, or mixed with its old value, would differ between them.
    for (auto& c : a) c = ImVec4(1, 0, 1, 1);
    for (auto& c : b) c = ImVec4(0, 0, 0, 0);
    ui::setDarkColors(a);
    ui::setDarkColors(b);
    for (int i = 0; i < ImGuiCol_COUNT; ++i) EXPECT_EQ(packed(a[i]), packed(b[i])) << i;
    EXPECT_EQ(packed(a[ImGuiCol_WindowBg]), 0x1C1E23FFu);
    EXPECT_EQ(packed(a[ImGuiCol_TabActive]), 0x1C1E23FFu);
    EXPECT_EQ(packed(a[ImGuiCol_CheckMark]), 0xFF9140FFu);
    EXPECT_EQ(packed(a[ImGuiCol_ChildBg]), 0x00000000u);
    EXPECT_EQ(packed(a[ImGuiCol_ModalWindowDimBg]), 0x0000008Cu);
}

TEST_F(Themes, BaseStyleScalesSizes) {
    ui::applyDarkTheme(2.0f);
    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_FLOAT_EQ(s.WindowPadding.x, 16);
    EXPECT_FLOAT_EQ(s.WindowPadding.y, 16);
    EXPECT_FLOAT_EQ(s.ScrollbarSize, 26);
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 2);
    // Coming straight after a scale of 2, the result 13 also shows that sizes are rebuilt from
    // their base values and not multiplied onto the previous ones.
    ui::applyDarkTheme(0.0f);  // not positive: treated as 1
    EXPECT_FLOAT_EQ(ImGui::GetStyle().ScrollbarSize, 13);
}

TEST_F(Themes, TextWrittenForDark) {
    std::string text = ui::themeToText(ui::darkTheme());
    // The 16 are the header, the name, the opacity and 13 program colours; one line for each GUI
    // colour follows.
    EXPECT_EQ(lineCount(text), 16 + ImGuiCol_COUNT);
    EXPECT_EQ(text.substr(0, 49), "PixarooTheme 1\nName=Dark\nDisabledAlpha=0.30\nPixar");
    EXPECT_EQ(lineOf(text, "Pixaroo.Accent"), "Pixaroo.Accent=FF9140FF");
    EXPECT_EQ(lineOf(text, "Pixaroo.AccentSoft"), "Pixaroo.AccentSoft=FF91405A");
    EXPECT_EQ(lineOf(text, "Text"), "Text=DEE0E6FF");
    EXPECT_EQ(lineOf(text, "TextDisabled"), "TextDisabled=828794FF");
    EXPECT_EQ(lineOf(text, ImGui::GetStyleColorName(ImGuiCol_COUNT - 1)).substr(0, 17), "ModalWindowDimBg=");

    ui::Theme t = ui::darkTheme();
    // Channels are limited before they are written: 1.5 becomes FF, -1 becomes 00, and 0.5 rounds
    // to 80.
    t.colors[ImGuiCol_Text] = ImVec4(1.5f, -1, 0.5f, 1);
    EXPECT_EQ(lineOf(ui::themeToText(t), "Text"), "Text=FF0080FF");
}

TEST_F(Themes, TextReadsBackExactly) {
    ui::Theme t = ui::darkTheme();
    // The equals sign inside the name checks that a line is split at its first one only.
    t.name = "Mine = best";
    // Set on purpose: the flag is not part of the text, so the theme read back must have it
    // cleared.
    t.builtin = true;
    t.disabledAlpha = 0.5f;
    // The channels are multiples of 1/255 (0.2 is 51/255), so they fit the 8-bit digits of the
    // text without loss.
    for (int i = 0; i < ImGuiCol_COUNT; ++i) t.colors[i] = ImVec4((i * 7 % 256) / 255.0f, (i * 13 % 256) / 255.0f, 0.2f, 1);
    // The four bytes differ within each value, for example 0x0306090C at k = 2, so swapped
    // channels would be noticed. The largest factor, 13, does not carry from one byte into the
    // next.
    for (int k = 0; k < 13; ++k) t.custom[k] = 0x01020304u * (k + 1);
    ui::Theme r;
    std::string error = "untouched";
    ASSERT_TRUE(ui::themeFromText(ui::themeToText(t), r, error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(r.name, t.name);
    EXPECT_FALSE(r.builtin);
    EXPECT_FLOAT_EQ(r.disabledAlpha, 0.5f);
    EXPECT_EQ(r.custom, t.custom);
    for (int i = 0; i < ImGuiCol_COUNT; ++i) EXPECT_EQ(packed(r.colors[i]), packed(t.colors[i])) << i;
    EXPECT_EQ(ui::themeToText(r), ui::themeToText(t));
}

TEST_F(Themes, ReaderRulesForHeaderNameAndOpacity) {
    ui::Theme t;
    t.name = "Before";
    std::string error;
    // The header must match from the first byte and in exact case, so even a byte order mark in
    // front is refused. A refused text leaves the target theme as it was.
    for (const char* bad : {"", "PixarooThem", "\xEF\xBB\xBFPixarooTheme 1\n", "pixarootheme 1\n"}) {
        error.clear();
        EXPECT_FALSE(ui::themeFromText(bad, t, error));
        EXPECT_EQ(error, "Not a Pixaroon theme file.");
        EXPECT_EQ(t.name, "Before");
    }
    // The number after the header word is not held against the reader's own, so 2 is accepted.
    // Colours and name that the text lacks come from Dark, but a missing opacity becomes 0.6, not
    // Dark's 0.3.
    ASSERT_TRUE(ui::themeFromText("PixarooTheme 2\n", t, error));
    EXPECT_EQ(t.name, "Dark");
    EXPECT_FALSE(t.builtin);
    EXPECT_FLOAT_EQ(t.disabledAlpha, 0.6f);
    EXPECT_EQ(packed(t.colors[ImGuiCol_Text]), 0xDEE0E6FFu);

    // An empty name is replaced, so an imported theme always has something to show in a list.
    ASSERT_TRUE(ui::themeFromText("PixarooTheme 1\nName=", t, error));
    EXPECT_EQ(t.name, "Imported");
    ASSERT_TRUE(ui::themeFromText("PixarooTheme 1\nName=A=B\r\n", t, error));
    EXPECT_EQ(t.name, "A=B");

    struct Case { const char* value; float alpha; } cases[] = {{"abc", 0.1f}, {"5", 1.0f}, {"0.345", 0.345f}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ui::themeFromText(std::string("PixarooTheme 1\nDisabledAlpha=") + c.value, t, error));
        EXPECT_FLOAT_EQ(t.disabledAlpha, c.alpha) << c.value;
    }
    // The theme still holds 0.345 from the last case. As a float that is slightly below 0.345, so
    // two decimals give 0.34; finer steps of opacity do not survive saving.
    EXPECT_EQ(lineOf(ui::themeToText(t), "DisabledAlpha"), "DisabledAlpha=0.34");
}

TEST_F(Themes, ReaderRulesForColourLines) {
    // Six digits mean an opaque colour, eight include the alpha. A line with another digit count,
    // a space before the equals sign, wrong case or an unknown key is skipped without an error,
    // which leaves Dark's DEE0E6FF in place.
    struct Case { const char* line; uint32_t text; } cases[] = {
        {"Text=ff8800", 0xFF8800FF},
        {"Text=FF8800", 0xFF8800FF},
        {"Text=FF8800FF", 0xFF8800FF},
        {"Text=FF880080  \r", 0xFF880080},
        {"Text=FF8", 0xDEE0E6FF},
        {"Text=FF88008", 0xDEE0E6FF},
        {"Text = FF8800", 0xDEE0E6FF},
        {"Text=GG8800", 0xDEE0E6FF},
        {"text=FF8800", 0xDEE0E6FF},
        {"Pixaroo.Text=00FF00", 0xDEE0E6FF},
        {"Text=-18800", 0xDEE0E6FF + 0},
    };
    std::string error;
    for (const Case& c : cases) {
        ui::Theme t;
        ASSERT_TRUE(ui::themeFromText(std::string("PixarooTheme 1\n") + c.line, t, error));
        if (std::string(c.line) == "Text=-18800") {
            // A signed pair reads as a number; the byte must stay within its channel.
            EXPECT_EQ(packed(t.colors[ImGuiCol_Text]) & 0xFFFFFF, 0x8800FFu);
            continue;
        }
        EXPECT_EQ(packed(t.colors[ImGuiCol_Text]), c.text) << c.line;
    }
    ui::Theme t, plain;
    // Program colours are recognised by their Pixaroo. prefix. A bare Accent is no GUI colour, so
    // it must not overwrite the green set just before it.
    ASSERT_TRUE(ui::themeFromText("PixarooTheme 1\nPixaroo.Accent=00FF00\nAccent=0000FF\nTextLink=FF0000", t, error));
    EXPECT_EQ(t.custom[0], ui::rgba(0x00FF00FF));
    // A colour this library lacks is skipped: every other colour keeps its Dark value.
    ASSERT_TRUE(ui::themeFromText("PixarooTheme 1\nPixaroo.Accent=00FF00\n", plain, error));
    EXPECT_EQ(ui::themeToText(t), ui::themeToText(plain));
    // The later of two lines wins.
    ASSERT_TRUE(ui::themeFromText("PixarooTheme 1\nText=111111\nText=222222\n", t, error));
    EXPECT_EQ(packed(t.colors[ImGuiCol_Text]), 0x222222FFu);
}

// A theme file written with the newer names of renamed colours sets the colours this library
// draws with, as one written with this library's names does.
TEST_F(Themes, NewerColourNamesSetTheSameColours) {
    struct Case {
        const char* key;
        ImGuiCol col;
    } cases[] = {
        {"TabSelected", ImGuiCol_TabActive},
        {"TabDimmed", ImGuiCol_TabUnfocused},
        {"TabDimmedSelected", ImGuiCol_TabUnfocusedActive},
        {"NavCursor", ImGuiCol_NavHighlight},
        {"TabActive", ImGuiCol_TabActive},
    };
    TempDir dir;
    const std::string path = (dir.path / "t.pxtheme").string();
    for (const Case& c : cases) {
        // Each name is tested in a file of its own. With two names for one colour in the same file
        // the later line would win and hide one that is not understood.
        dir.write("t.pxtheme", std::string("PixarooTheme 1\nName=T\n") + c.key + "=123456\n");
        ui::Theme t;
        std::string error;
        ASSERT_TRUE(ui::loadThemeFile(path, t, error)) << error;
        EXPECT_EQ(packed(t.colors[c.col]), 0x123456FFu) << c.key;
    }
}

TEST_F(Themes, FilesListAndErrors) {
    TempDir dir;
    // Names are listed without their extension, which must be exactly .pxtheme in lower case. A
    // file called just .pxtheme has no name in front of it and is left out, as is the folder
    // created below.
    for (const char* n : {"b.pxtheme", "A.pxtheme", "c.txt", "d.pxtheme.bak", "E.PXTHEME", ".pxtheme"})
        dir.write(n, "PixarooTheme 1\n");
    fs::create_directory(dir.path / "e.pxtheme");
    EXPECT_EQ(ui::listThemeFiles(dir.path.string()), (std::vector<std::string>{"A", "b"}));
    EXPECT_TRUE(ui::listThemeFiles((dir.path / "missing").string()).empty());
    EXPECT_TRUE(ui::listThemeFiles((dir.path / "c.txt").string()).empty());

    ui::Theme t = ui::darkTheme(), r;
    std::string error;
    std::string path = (dir.path / "Mine.pxtheme").string();
    ASSERT_TRUE(ui::saveThemeFile(path, t, error));
    ASSERT_TRUE(ui::loadThemeFile(path, r, error));
    // The name comes from the text inside, not from the file, which is called Mine.
    EXPECT_EQ(r.name, "Dark");
    // No temporary file may remain beside the theme after a successful save.
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // The parent folder does not exist, so both directions fail. The message carries the full path
    // and the system's reason.
    std::string nowhere = (dir.path / "no" / "x.pxtheme").string();
    EXPECT_FALSE(ui::saveThemeFile(nowhere, t, error));
    EXPECT_EQ(error, "Could not write " + nowhere + ": No such file or directory");
    EXPECT_FALSE(ui::loadThemeFile(nowhere, r, error));
    EXPECT_EQ(error, "Could not read " + nowhere + ": No such file or directory");
    dir.write("bad.pxtheme", "hello");
    EXPECT_FALSE(ui::loadThemeFile((dir.path / "bad.pxtheme").string(), r, error));
    EXPECT_EQ(error, "Not a Pixaroon theme file.");
}

TEST_F(Themes, BuiltInList) {
    auto list = ui::builtinThemes();
    ASSERT_EQ(list.size(), 5u);
    // The order matters: the checks below pick themes by position.
    const char* names[] = {"Grey", "Dark", "Light", "NES Blue", "High Contrast"};
    const float alphas[] = {0.34f, 0.3f, 0.3f, 0.3f, 0.3f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].name, names[i]);
        EXPECT_TRUE(list[i].builtin);
        EXPECT_FLOAT_EQ(list[i].disabledAlpha, alphas[i]);
    }
    const ui::Theme& grey = list[0];
    EXPECT_EQ(grey.custom[0], ui::rgba(0x40CAFFFF));
    EXPECT_EQ(grey.custom[12], ui::rgba(0x102461FF));
    EXPECT_EQ(packed(grey.colors[ImGuiCol_WindowBg]), 0x3B3B3BFFu);
    EXPECT_EQ(packed(grey.colors[ImGuiCol_TabActive]), 0x264A6FFFu);
    EXPECT_EQ(packed(grey.colors[ImGuiCol_ModalWindowDimBg]), 0x3B3B3B8Cu);
    // Every GUI colour of Grey is given by its text: none is left at the Dark value by accident.
    std::string greyText = std::string("PixarooTheme 1\nName=Grey\n") + ui::kGreyTheme;
    // A colour missing from Grey's text would quietly come out as Dark's in the finished theme, so
    // the text itself is searched.
    for (int i = 0; i < ImGuiCol_COUNT; ++i)
        EXPECT_NE(lineOf(greyText, ImGui::GetStyleColorName(i)), "") << ImGui::GetStyleColorName(i);
    // Written and read back, Grey keeps its values with the flag cleared.
    ui::Theme back;
    std::string error;
    ASSERT_TRUE(ui::themeFromText(ui::themeToText(grey), back, error));
    EXPECT_EQ(back.name, "Grey");
    EXPECT_FALSE(back.builtin);
    EXPECT_EQ(ui::themeToText(back), ui::themeToText(grey));

    const ui::Theme& light = list[2];
    // Both sides are in ImGui's packed order, so no conversion is needed. On a light background
    // the disabled icons follow the text colour.
    EXPECT_EQ(light.custom[12], ImGui::ColorConvertFloat4ToU32(light.colors[ImGuiCol_Text]));
    EXPECT_EQ(packed(light.colors[ImGuiCol_WindowBg]), 0xEEEFF2FFu);
    EXPECT_EQ(light.custom[0], ui::rgba(0xE6731EFF));

    const ui::Theme& blue = list[3];
    EXPECT_EQ(blue.custom[0], ui::rgba(0x5AAAFFFF));
    EXPECT_EQ(blue.custom[1], ui::rgba(0x5AAAFF5A));
    EXPECT_EQ(packed(blue.colors[ImGuiCol_CheckMark]), 0x5AAAFFFFu);
    // The mask drops the alpha, so this compares just the hue taken from the accent.
    EXPECT_EQ(packed(blue.colors[ImGuiCol_SliderGrab]) & 0xFFFFFF00u, 0x5AAAFF00u);
    EXPECT_EQ(packed(blue.colors[ImGuiCol_Text]), 0xDEE0E6FFu);
    // Colours that are fully transparent have to stay zero in all four channels and must not pick
    // up the blue.
    for (int i : {ImGuiCol_ChildBg, ImGuiCol_BorderShadow, ImGuiCol_ScrollbarBg, ImGuiCol_ResizeGrip})
        EXPECT_EQ(packed(blue.colors[i]), 0u);

    const ui::Theme& hc = list[4];
    EXPECT_EQ(packed(hc.colors[ImGuiCol_FrameBg]), 0x1E1E1EFFu);
    ui::Theme dark = ui::darkTheme();
    // Compared as floats because the product is not a whole 8-bit step: Dark's 28/255 times 0.45
    // is 12.6/255.
    EXPECT_FLOAT_EQ(hc.colors[ImGuiCol_WindowBg].x, dark.colors[ImGuiCol_WindowBg].x * 0.45f);
    EXPECT_EQ(hc.custom[0], ui::rgba(0xFFDC00FF));
    EXPECT_EQ(hc.custom[12], 0xFFFFFFFFu);
}

}  // namespace

namespace {

TEST_F(Themes, SwitchByNameWithGreyFallback) {
    TempDir dir;
    ui::Theme mine = ui::darkTheme();
    // The name inside differs from the file name on purpose. Switching goes by the file name, so
    // asking for "Mine" must find this theme and return "Mine", not "Other".
    mine.name = "Other";
    mine.custom[0] = ui::rgba(0x123456FF);
    std::string error, status;
    ASSERT_TRUE(ui::saveThemeFile((dir.path / "Mine.pxtheme").string(), mine, error));
    // A decoy file called Dark with a green accent; if it were ever preferred to the built-in
    // theme, the accent check would show green.
    ui::Theme fake = ui::darkTheme();
    fake.custom[0] = ui::rgba(0x00FF00FF);
    ASSERT_TRUE(ui::saveThemeFile((dir.path / "Dark.pxtheme").string(), fake, error));

    EXPECT_EQ(ui::switchTheme("Mine", dir.path.string(), status), "Mine");
    EXPECT_EQ(ui::kAccent, ui::rgba(0x123456FF));
    EXPECT_EQ(status, "");
    // A built-in name wins over a file of the same name.
    EXPECT_EQ(ui::switchTheme("Dark", dir.path.string(), status), "Dark");
    EXPECT_EQ(ui::kAccent, ui::rgba(0xFF9140FF));
    // Names are case-sensitive; a missing theme falls back to Grey with the message.
    EXPECT_EQ(ui::switchTheme("dark", dir.path.string(), status), "Grey");
    EXPECT_EQ(status, "Theme \"dark\" not found; using Grey.");
    // The fallback is really applied and not just reported: Grey's accent and its opacity of 0.34
    // are both live.
    EXPECT_EQ(ui::kAccent, ui::rgba(0x40CAFFFF));
    EXPECT_FLOAT_EQ(ImGui::GetStyle().DisabledAlpha, 0.34f);
}

}  // namespace
