#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <imgui_internal.h>

#include "nes/image.h"
#include "tests/app/ui_test_context.h"
#include "tests/temp_dir.h"
#include "ui/fonts.h"
#include "ui/icon_overrides.h"
#include "ui/icon_ttf.h"
#include "ui/icons.h"
#include "ui/look_io.h"

namespace fs = std::filesystem;

namespace {

// The build copies the icon font next to the test binary; the source copy is the fallback.
std::string findFont() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::exists(exe.parent_path() / "assets" / "lucide.ttf", ec)) return (exe.parent_path() / "assets" / "lucide.ttf").string();
    return (fs::path(PIXAROON_TEST_DATA).parent_path().parent_path() / ".deps" / "lucide" / "lucide.ttf").string();
}
const std::string kFont = findFont();

std::vector<unsigned char> fontBytes() {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(ui::readFileBytes(kFont, bytes)) << kFont;
    return bytes;
}

// A stand-in executable folder with the icon font in its assets folder.
struct TempExe {
    TempDir temp;
    const fs::path dir = temp.path;
    TempExe() {
        fs::create_directories(dir / "assets");
        fs::copy_file(kFont, dir / "assets" / "lucide.ttf");
    }
    std::string icons() const { return (dir / "icons").string(); }
    std::string font() const { return (dir / "assets" / "lucide.ttf").string(); }
};

void savePicture(const fs::path& path, int w, int h, const std::vector<uint32_t>& px) {
    std::string error;
    ASSERT_TRUE(ui::savePngFile(path.string(), w, h, px, error)) << error;
}

TEST(IconTable, RowsAreUniqueAndEveryCodePointIsInTheFont) {
    auto font = fontBytes();
    std::set<std::string> stems;
    std::set<uint32_t> cps;
    uint32_t lo = 0xFFFFFFFF, hi = 0;
    for (const IconListEntry& row : kIconList) {
        EXPECT_TRUE(stems.insert(row.stem).second) << row.stem;
        EXPECT_TRUE(cps.insert(row.codepoint).second) << row.stem;
        std::string constant = "ICON_";
        for (const char* c = row.stem; *c; ++c) constant += (char)std::toupper((unsigned char)*c);
        EXPECT_EQ(constant, row.constant);
        EXPECT_TRUE(ui::ttfHasGlyph(font, row.codepoint)) << row.stem;
        lo = std::min(lo, row.codepoint);
        hi = std::max(hi, row.codepoint);
    }
    EXPECT_EQ(lo, kIconFirst);
    EXPECT_EQ(hi, kIconLast);
    EXPECT_STREQ(ICON_TOOLS, ui::iconText(0xE1B1).c_str());
    EXPECT_STREQ(ICON_WARNING, ui::iconText(0xE193).c_str());
    EXPECT_STREQ(ICON_FOLDER, ui::iconText(0xE331).c_str());
    EXPECT_STREQ(kIconList[48].fontName, "");
    EXPECT_STREQ(kIconList[3].constant, "ICON_SAVE_ALL");
}

TEST(IconTtf, RendersGlyphsAndRefusesForeignBytes) {
    auto font = fontBytes();
    float em = ui::ttfEmAscent(font, -1);
    EXPECT_GT(em, 0.5f);
    EXPECT_LE(em, 1.0f);

    std::vector<uint32_t> pic(100 * 100, 7);
    ASSERT_TRUE(ui::ttfRenderIcon(font, 0xE14D, 64, pic));  // save
    ASSERT_EQ(pic.size(), 64u * 64u);
    int ink = 0;
    for (uint32_t p : pic) {
        EXPECT_TRUE(p == 0 || (p & 0xFFFFFF) == 0xFFFFFFu);
        ink += (p >> 24) > 128;
    }
    EXPECT_GT(ink, 200);

    pic.assign(10, 5);
    EXPECT_FALSE(ui::ttfRenderIcon(font, 0x41, 32, pic));  // the icon font maps no letters
    EXPECT_EQ(pic, std::vector<uint32_t>(32 * 32, 0));

    // A PNG's bytes, a truncated font and a font whose tables point past the end are refused.
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0};
    EXPECT_EQ(ui::ttfEmAscent(png, 0.25f), 0.25f);
    EXPECT_FALSE(ui::ttfRenderIcon(png, 0xE14D, 16, pic));
    std::vector<unsigned char> cut(font.begin(), font.begin() + font.size() / 2);
    EXPECT_EQ(ui::ttfEmAscent(cut, 0.25f), 0.25f);
    EXPECT_FALSE(ui::ttfRenderIcon(cut, 0xE14D, 16, pic));
    std::vector<unsigned char> head(font.begin(), font.begin() + 12);
    EXPECT_EQ(ui::ttfEmAscent(head, 0.25f), 0.25f);
    EXPECT_EQ(ui::ttfEmAscent(nullptr, 0, 0.5f), 0.5f);
}

TEST(DrawnIcons, ShapesAndFades) {
    std::vector<uint32_t> px;
    ui::drawnIcon(0, px);
    ASSERT_EQ(px.size(), 64u * 64u);
    EXPECT_EQ(px[0], 0x00FFFFFFu);
    EXPECT_EQ(px[32 * 64 + 32], 0xFFFFFFFFu);
    ui::drawnIcon(2, px);
    EXPECT_LT(px[45 * 64 + 32] >> 24, 255u);
    EXPECT_EQ(px[16 * 64 + 32] >> 24, 255u);
    ui::drawnIcon(1, px);
    EXPECT_EQ(px[32 * 64 + 32] >> 24, 255u);
    EXPECT_EQ(px[15 * 64 + 15] >> 24, 0u);  // outside the disc, inside the square
}

TEST(IconExport, WritesKeepsAndCounts) {
    TempExe exe;
    std::string error;
    int kept = -1;
    EXPECT_EQ(ui::exportIcons(exe.icons(), exe.font(), error, kept), 85);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(error, "");

    const std::vector<std::string> lines = splitLines(readAll(exe.dir / "icons" / "icons.txt"));
    ASSERT_EQ(lines.size(), 14u + 85u);
    EXPECT_EQ(lines[0], "Pixaroon icons");
    EXPECT_EQ(lines[13], "File                     Used for                            Lucide name");
    EXPECT_EQ(lines[14].substr(0, 25), "new.png                  ");
    EXPECT_EQ(lines[14].substr(25), std::string("new") + std::string(33, ' ') + "file-plus");
    char expect[256];
    std::snprintf(expect, sizeof expect, "%-24s %-35s %s", "play.png", "play", "-");
    EXPECT_EQ(lines[14 + 48], expect);
    std::snprintf(expect, sizeof expect, "%-24s %-35s %s", "rect_fill.png", "tool button (drawn by Pixaroon)", "-");
    EXPECT_EQ(lines[14 + 81], expect);
    EXPECT_EQ(ui::iconUsedFor("ICON_SAVE_ALL"), "save all");

    kept = -1;
    EXPECT_EQ(ui::exportIcons(exe.icons(), exe.font(), error, kept), 0);
    EXPECT_EQ(kept, 85);
    fs::remove(exe.dir / "icons" / "undo.png");
    EXPECT_EQ(ui::exportIcons(exe.icons(), exe.font(), error, kept), 1);
    EXPECT_EQ(kept, 84);

    // Errors: no font, a foreign font, a file where the folder should be.
    error.clear();
    EXPECT_EQ(ui::exportIcons(exe.icons(), (exe.dir / "none.ttf").string(), error, nullptr), 0);
    EXPECT_EQ(error, "Could not read the icon font (" + (exe.dir / "none.ttf").string() + ").");
    std::ofstream(exe.dir / "fake.ttf") << "not a font at all, really";
    EXPECT_EQ(ui::exportIcons(exe.icons(), (exe.dir / "fake.ttf").string(), error, nullptr), 0);
    EXPECT_EQ(error, "The icon font could not be read.");
    std::string fileDir = (exe.dir / "icons" / "icons.txt").string();
    EXPECT_EQ(ui::exportIcons(fileDir, exe.font(), error, nullptr), 0);
    EXPECT_EQ(error, "Could not create the folder " + fileDir + ".");
}

TEST(IconOverrides, CountsOnlyEditedPictures) {
    TempExe exe;
    EXPECT_EQ(ui::loadIconOverrides(exe.dir.string()), 0);  // no icons folder
    fs::create_directories(exe.dir / "icons");
    EXPECT_EQ(ui::loadIconOverrides(exe.dir.string()), 0);  // empty folder
    std::string error;
    ui::exportIcons(exe.icons(), exe.font(), error, nullptr);
    EXPECT_EQ(ui::loadIconOverrides(exe.dir.string()), 0);  // unedited export
    EXPECT_TRUE(ui::g_byFile.empty());

    fs::path icons = exe.dir / "icons";
    // One changed pixel counts; a transparent pixel's colour change counts as well.
    nes::Image save;
    ASSERT_TRUE(nes::loadImageFile((icons / "save.png").string(), save, error));
    save.pixels[0] ^= 0x01;  // fully transparent pixel, only its red changes
    savePicture(icons / "save.png", save.width, save.height, save.pixels);
    // A black glyph on transparency becomes the icon in white with its alpha.
    std::vector<uint32_t> black(8 * 8, 0);
    black[9] = 0xFF000000;
    savePicture(icons / "open.png", 8, 8, black);
    // Opaque: brightness becomes opacity.
    std::vector<uint32_t> opaque(4 * 2, 0xFF000000);
    opaque[1] = 0xFFFFFFFF;
    savePicture(icons / "rect_fill.png", 4, 2, opaque);
    // A spread of 25 keeps the colours; 24 does not.
    std::vector<uint32_t> tinted(2 * 2, 0xFF808080);
    tinted[3] = 0xFF808099;  // red 0x99, spread 25
    savePicture(icons / "undo.png", 2, 2, tinted);
    tinted[3] = 0xFF808098;
    savePicture(icons / "redo.png", 2, 2, tinted);
    std::vector<uint32_t> faint(2 * 2, 0x0F0000FF);  // red but nearly invisible
    savePicture(icons / "pencil.png", 2, 2, faint);
    std::ofstream(icons / "fill.bmp") << "ignored";
    std::ofstream(icons / "grid.png") << "broken";

    EXPECT_EQ(ui::loadIconOverrides(exe.dir.string()), 6);
    ASSERT_NE(ui::iconOverride("open"), nullptr);
    EXPECT_FALSE(ui::iconOverride("open")->colored);
    EXPECT_EQ(ui::iconOverride("open")->pixels[9], 0xFFFFFFFFu);
    EXPECT_EQ(ui::iconOverride("open")->pixels[0], 0x00FFFFFFu);
    const ui::IconPicture* rf = ui::iconOverride("rect_fill");
    ASSERT_NE(rf, nullptr);
    EXPECT_EQ(rf->pixels[0], 0x00FFFFFFu);
    EXPECT_EQ(rf->pixels[1], 0xFFFFFFFFu);
    EXPECT_TRUE(ui::iconOverride("undo")->colored);
    EXPECT_EQ(ui::iconOverride("undo")->pixels[3], 0xFF808099u);
    EXPECT_FALSE(ui::iconOverride("redo")->colored);
    EXPECT_FALSE(ui::iconOverride("pencil")->colored);
    EXPECT_EQ(ui::iconOverride("fill"), nullptr);
    EXPECT_EQ(ui::iconOverride("grid"), nullptr);
    EXPECT_EQ(ui::iconOverride("nothing"), nullptr);
    EXPECT_EQ(ui::g_byCodepoint.count(0xE14D), 1u);     // save, by code point too
    EXPECT_EQ(ui::g_byCodepoint.size(), 5u);            // drawn icons are by name only

    fs::remove(icons / "undo.png");
    EXPECT_EQ(ui::loadIconOverrides(exe.dir.string()), 5);
    EXPECT_EQ(ui::iconOverride("undo"), nullptr);
    ui::loadIconOverrides((exe.dir / "none").string());
}

// Only PNG content counts, and only up to a size an icon can use; anything else is skipped like a
// missing file, without disturbing the other icons.
TEST(IconOverrides, ForeignAndOversizePicturesAreIgnored) {
    TempExe exe;
    fs::path icons = exe.dir / "icons";
    fs::create_directories(icons);
    // A 16-bit grey PGM header: the all-formats decoder read far past its buffer on this.
    std::ofstream(icons / "save.png", std::ios::binary) << "P5\n2048 2048\n65535\n" << std::string(64, '\xAB');
    std::ofstream(icons / "undo.png", std::ios::binary) << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    savePicture(icons / "redo.png", 1025, 1024, std::vector<uint32_t>(1025 * 1024, 0xFF0000FF));
    savePicture(icons / "open.png", 1024, 1024, std::vector<uint32_t>(1024 * 1024, 0xFF0000FF));

    EXPECT_EQ(ui::loadIconOverrides(exe.dir.string()), 1);
    EXPECT_EQ(ui::iconOverride("save"), nullptr);
    EXPECT_EQ(ui::iconOverride("undo"), nullptr);
    EXPECT_EQ(ui::iconOverride("redo"), nullptr);
    ASSERT_NE(ui::iconOverride("open"), nullptr);
    EXPECT_EQ(ui::iconOverride("open")->width, 1024);
    EXPECT_EQ(ui::g_byCodepoint.count(0xE14D), 0u);
    ui::loadIconOverrides((exe.dir / "none").string());
}

TEST(Fonts, IconFontMergedAndPicturesBakedInPlace) {
    TempExe exe;
    fs::create_directories(exe.dir / "icons");
    std::vector<uint32_t> red(3 * 3, 0xFF0000FF);
    savePicture(exe.dir / "icons" / "save.png", 3, 3, red);
    UiTestContext ctx;
    ASSERT_TRUE(ui::loadFonts(exe.dir.string(), 1.0f));
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const ImFontGlyph* save = font->FindGlyphNoFallback((ImWchar)0xE14D);
    const ImFontGlyph* open = font->FindGlyphNoFallback((ImWchar)0xE247);
    ASSERT_NE(save, nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(save->Colored);
    EXPECT_FALSE(open->Colored);
    EXPECT_FLOAT_EQ(save->X1 - save->X0, 15.0f);
    EXPECT_FLOAT_EQ(save->AdvanceX, open->AdvanceX);
    // The picture's pixels are in the atlas where the glyph samples them.
    unsigned char* px;
    int tw, th;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &tw, &th);
    int x = (int)((save->U0 + save->U1) * 0.5f * tw), y = (int)((save->V0 + save->V1) * 0.5f * th);
    uint32_t p;
    memcpy(&p, px + ((size_t)y * tw + x) * 4, 4);
    EXPECT_EQ(p, 0xFF0000FFu);
    ui::loadIconOverrides((exe.dir / "none").string());

    // Without the icon font: false, the user-interface font still there.
    fs::remove(exe.dir / "assets" / "lucide.ttf");
    EXPECT_FALSE(ui::loadFonts(exe.dir.string(), 1.0f));
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
}

TEST(Fonts, EveryCharacterOfTheLabelsHasAGlyph) {
    // Sizes ("16×16"), separators ("Pencil · Nametable"), degrees, ranges ("1–4") and the
    // flip marks ("↔", "↕") of the labels: outside the font's ranges they draw as boxes.
    ASSERT_TRUE(fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        << "DejaVu Sans is not installed (scripts/setup.sh installs fonts-dejavu-core)";
    TempExe exe;
    UiTestContext ctx;
    ASSERT_TRUE(ui::loadFonts(exe.dir.string(), 1.0f));
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    for (const char* c : {"\xC3\x97", "\xC2\xB7", "\xC2\xB0", "\xE2\x80\x93", "\xE2\x86\x92", "\xE2\x86\x94", "\xE2\x86\x95"}) {
        unsigned int code = 0;
        ImTextCharFromUtf8(&code, c, nullptr);
        EXPECT_NE(font->FindGlyphNoFallback((ImWchar)code), nullptr) << c;
    }
}

}  // namespace

// Lucide renumbers its glyphs between releases, so a code point can exist and still show another
// icon. The font's own name list says which glyph each code point holds.
TEST(IconTable, CodePointsHoldTheNamedGlyphs) {
    fs::path info = fs::path(PIXAROON_TEST_DATA).parent_path().parent_path() / ".deps" / "lucide" / "info.json";
    std::ifstream in(info);
    ASSERT_TRUE(in.good()) << info << " is missing: run scripts/setup.sh";
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int named = 0;
    for (const IconListEntry& row : kIconList) {
        if (!row.fontName[0] || std::string(row.fontName) == "glimmet") continue;  // the mascot is ours
        named++;
        std::string key = std::string("\"") + row.fontName + "\": {";
        size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << row.fontName << " is not in the font";
        size_t code = text.find("\"encodedCode\": \"\\\\", at);
        ASSERT_NE(code, std::string::npos);
        uint32_t cp = (uint32_t)std::stoul(text.substr(code + 18, 4), nullptr, 16);
        EXPECT_EQ(row.codepoint, cp) << row.fontName;
    }
    EXPECT_GT(named, 50);
}
