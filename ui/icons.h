// The icon font's table: one row per icon the program draws from the font, and the text constant
// of each (the UTF-8 form of its private-use code point), for button and menu labels.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct IconListEntry {
    const char* stem;      // file stem of the icon's picture in the icons folder
    uint32_t codepoint;    // glyph in the icon font
    const char* constant;  // "ICON_" and the stem in upper case
    const char* fontName;  // the icon font's own name for the glyph; empty when it has none
};

#define ICON_NEW "\xee\x83\x89"
#define ICON_OPEN "\xee\x89\x87"
#define ICON_SAVE "\xee\x85\x8d"
#define ICON_SAVE_ALL "\xee\x90\x8f"
#define ICON_UNDO "\xee\x8a\xa1"
#define ICON_REDO "\xee\x8a\xa0"
#define ICON_PENCIL "\xee\x87\xb9"
#define ICON_FILL "\xee\x8b\xa6"
#define ICON_PICKER "\xee\x84\xbb"
#define ICON_GRID "\xee\x83\xa9"
#define ICON_PALETTE "\xee\x87\x9d"
#define ICON_FLIP_H "\xee\x8d\xa0"
#define ICON_FLIP_V "\xee\x8d\x9e"
#define ICON_ROTATE "\xee\x85\x89"
#define ICON_ERASER "\xee\x8a\x8f"
#define ICON_COPY "\xee\x82\x9e"
#define ICON_PASTE "\xee\x8f\xa8"
#define ICON_ZOOM_IN "\xee\x86\xb6"
#define ICON_ZOOM_OUT "\xee\x86\xb7"
#define ICON_LAYERS "\xee\x94\xa9"
#define ICON_EXPORT_IMAGE "\xee\x94\xbc"
#define ICON_ATTR "\xee\x96\x9e"
#define ICON_EYE "\xee\x82\xba"
#define ICON_EYE_OFF "\xee\x82\xbb"
#define ICON_LOCK "\xee\x84\x8b"
#define ICON_UNLOCK "\xee\x84\x8c"
#define ICON_TRASH "\xee\x86\x8e"
#define ICON_GLIMMET "\xee\x8e\xa6"
#define ICON_GRID_2X2 "\xee\x93\xbf"
#define ICON_MAP "\xee\x84\x90"
#define ICON_BRUSH "\xee\x87\x93"
#define ICON_FIT "\xee\x84\x92"
#define ICON_TOOLS "\xee\x86\xb1"
#define ICON_SMOOTH "\xee\x96\x9c"
#define ICON_SPRAY "\xee\x92\x95"
#define ICON_GRADIENT "\xee\x93\x82"
#define ICON_LINE "\xee\x94\x9d"
#define ICON_CURVE "\xee\x8e\x8b"
#define ICON_RECT "\xee\x85\xa7"
#define ICON_ELLIPSE "\xee\x81\xb6"
#define ICON_CONTOUR "\xee\x95\xba"
#define ICON_BLUR "\xee\x82\xb4"
#define ICON_SMUDGE "\xee\x87\xa8"
#define ICON_SEL_RECT "\xee\x87\x8b"
#define ICON_SEL_ELLIPSE "\xee\x92\xb0"
#define ICON_SEL_LASSO "\xee\x87\x8f"
#define ICON_SEL_WAND "\xee\x8d\x97"
#define ICON_PLUS "\xee\x84\xbd"
#define ICON_PLAY "\xee\x84\xbc"
#define ICON_PAUSE "\xee\x84\xae"
#define ICON_PREV "\xee\x85\x9f"
#define ICON_NEXT "\xee\x85\xa0"
#define ICON_ARROW_LEFT "\xee\x81\x88"
#define ICON_ARROW_RIGHT "\xee\x81\x89"
#define ICON_LOOP "\xee\x85\x86"
#define ICON_ONION "\xee\x88\x8e"
#define ICON_FILM "\xee\x83\x90"
#define ICON_SPRITE "\xee\x88\x9e"
#define ICON_SCALING "\xee\x8b\xac"
#define ICON_SUN "\xee\x85\xb8"
#define ICON_ORIGIN "\xee\x82\xac"
#define ICON_LIST "\xee\x87\x99"
#define ICON_HARDWARE "\xee\x82\xa9"
#define ICON_EXPORT_CODE "\xee\x83\x83"
#define ICON_BUILD "\xee\x83\xac"
#define ICON_TIMER "\xee\x87\xa0"
#define ICON_MINUS "\xee\x84\x9c"
#define ICON_ARROW_UP "\xee\x81\x8a"
#define ICON_ARROW_DOWN "\xee\x81\x82"
#define ICON_MERGE "\xee\x91\x95"
#define ICON_DUPLICATE "\xee\x8f\xbd"
#define ICON_WARNING "\xee\x86\x93"
#define ICON_FOLDER "\xee\x8c\xb1"
#define ICON_PROJECT "\xee\x84\xa9"
#define ICON_SNAP "\xee\x8a\xb5"
#define ICON_TEXT "\xee\x86\x98"
#define ICON_IMPORT "\xee\x87\xb7"
#define ICON_TILES "\xee\x83\xbf"
#define ICON_SHAPES "\xee\x92\xb3"
#define ICON_CLIP_COPY "\xee\x88\xa5"
#define ICON_IMAGE "\xee\x83\xb6"

constexpr int kIconCount = 81;
extern const IconListEntry kIconList[kIconCount];
// The icon font is merged for exactly this range, the lowest and highest code points of the table.
constexpr uint32_t kIconFirst = 0xE042, kIconLast = 0xE59E;

namespace ui {

// Tool icons that the font lacks; drawn by the program.
constexpr int kDrawnIconCount = 4;
extern const char* const kDrawnIcons[kDrawnIconCount];
// The 64x64 white-with-alpha picture of drawn icon kind 0..3.
void drawnIcon(int kind, std::vector<uint32_t>& out);

// A user picture that replaces an icon (packed pixels, red in the low byte).
struct IconPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool colored = false;  // drawn untinted; otherwise white with alpha, tinted like text
};

extern std::unordered_map<uint32_t, IconPicture> g_byCodepoint;
extern std::unordered_map<std::string, IconPicture> g_byFile;

// The UTF-8 text of a code point (what the ICON_ constants hold).
std::string iconText(uint32_t codepoint);

}  // namespace ui
