/*
 * Holds the icon table and turns icon data into forms that can be drawn: a code point becomes
 * UTF-8 text, and four tool shapes are computed as 64x64 pictures. The table and the header's
 * ICON_ constants describe the same glyphs twice, so a changed code point has to be changed in
 * both. The two picture maps are state shared by the whole program; the functions here neither
 * read nor fill them. iconText and drawnIcon depend only on their arguments, so the order of calls
 * does not matter.
 */
#include "ui/icons.h"

#include <algorithm>
#include <cmath>

// The row count must equal kIconCount: more rows will not compile, and fewer would leave rows of
// null strings at the end. A code point below arrow_down's 0xE042 or above attr's 0xE59E also
// needs a wider kIconFirst..kIconLast range in the header.
const IconListEntry kIconList[kIconCount] = {
    {"new", 0xE0C9, "ICON_NEW", "file-plus"},
    {"open", 0xE247, "ICON_OPEN", "folder-open"},
    {"save", 0xE14D, "ICON_SAVE", "save"},
    {"save_all", 0xE40F, "ICON_SAVE_ALL", "save-all"},
    {"undo", 0xE2A1, "ICON_UNDO", "undo-2"},
    {"redo", 0xE2A0, "ICON_REDO", "redo-2"},
    {"pencil", 0xE1F9, "ICON_PENCIL", "pencil"},
    {"fill", 0xE2E6, "ICON_FILL", "paint-bucket"},
    {"picker", 0xE13B, "ICON_PICKER", "pipette"},
    {"grid", 0xE0E9, "ICON_GRID", "grid-3x3"},
    {"palette", 0xE1DD, "ICON_PALETTE", "palette"},
    {"flip_h", 0xE360, "ICON_FLIP_H", "flip-vertical-2"},
    {"flip_v", 0xE35E, "ICON_FLIP_V", "flip-horizontal-2"},
    {"rotate", 0xE149, "ICON_ROTATE", "rotate-cw"},
    {"eraser", 0xE28F, "ICON_ERASER", "eraser"},
    {"copy", 0xE09E, "ICON_COPY", "copy"},
    {"paste", 0xE3E8, "ICON_PASTE", "clipboard-paste"},
    {"zoom_in", 0xE1B6, "ICON_ZOOM_IN", "zoom-in"},
    {"zoom_out", 0xE1B7, "ICON_ZOOM_OUT", "zoom-out"},
    {"layers", 0xE529, "ICON_LAYERS", "layers"},
    {"export_image", 0xE53C, "ICON_EXPORT_IMAGE", "image-down"},
    {"attr", 0xE59E, "ICON_ATTR", "paint-roller"},
    {"eye", 0xE0BA, "ICON_EYE", "eye"},
    {"eye_off", 0xE0BB, "ICON_EYE_OFF", "eye-off"},
    {"lock", 0xE10B, "ICON_LOCK", "lock"},
    {"unlock", 0xE10C, "ICON_UNLOCK", "lock-open"},
    {"trash", 0xE18E, "ICON_TRASH", "trash-2"},
    {"glimmet", 0xE3A6, "ICON_GLIMMET", "glimmet"},
    {"grid_2x2", 0xE4FF, "ICON_GRID_2X2", "grid-2x2"},
    {"map", 0xE110, "ICON_MAP", "map"},
    {"brush", 0xE1D3, "ICON_BRUSH", "brush"},
    {"fit", 0xE112, "ICON_FIT", "maximize"},
    {"tools", 0xE1B1, "ICON_TOOLS", "wrench"},
    {"smooth", 0xE59C, "ICON_SMOOTH", "blend"},
    {"spray", 0xE495, "ICON_SPRAY", "spray-can"},
    {"gradient", 0xE4C2, "ICON_GRADIENT", "rainbow"},
    {"line", 0xE51D, "ICON_LINE", "slash"},
    {"curve", 0xE38B, "ICON_CURVE", "spline"},
    {"rect", 0xE167, "ICON_RECT", "square"},
    {"ellipse", 0xE076, "ICON_ELLIPSE", "circle"},
    {"contour", 0xE57A, "ICON_CONTOUR", "squircle"},
    {"blur", 0xE0B4, "ICON_BLUR", "droplet"},
    {"smudge", 0xE1E8, "ICON_SMUDGE", "pointer"},
    {"sel_rect", 0xE1CB, "ICON_SEL_RECT", "square-dashed"},
    {"sel_ellipse", 0xE4B0, "ICON_SEL_ELLIPSE", "circle-dashed"},
    {"sel_lasso", 0xE1CF, "ICON_SEL_LASSO", "lasso-select"},
    {"sel_wand", 0xE357, "ICON_SEL_WAND", "wand-sparkles"},
    {"plus", 0xE13D, "ICON_PLUS", "plus"},
    {"play", 0xE13C, "ICON_PLAY", ""},
    {"pause", 0xE12E, "ICON_PAUSE", ""},
    {"prev", 0xE15F, "ICON_PREV", ""},
    {"next", 0xE160, "ICON_NEXT", ""},
    {"arrow_left", 0xE048, "ICON_ARROW_LEFT", ""},
    {"arrow_right", 0xE049, "ICON_ARROW_RIGHT", ""},
    {"loop", 0xE146, "ICON_LOOP", ""},
    {"onion", 0xE20E, "ICON_ONION", ""},
    {"film", 0xE0D0, "ICON_FILM", ""},
    {"sprite", 0xE21E, "ICON_SPRITE", ""},
    {"scaling", 0xE2EC, "ICON_SCALING", ""},
    {"sun", 0xE178, "ICON_SUN", ""},
    {"origin", 0xE0AC, "ICON_ORIGIN", ""},
    {"list", 0xE1D9, "ICON_LIST", ""},
    {"hardware", 0xE0A9, "ICON_HARDWARE", ""},
    {"export_code", 0xE0C3, "ICON_EXPORT_CODE", ""},
    {"build", 0xE0EC, "ICON_BUILD", ""},
    {"timer", 0xE1E0, "ICON_TIMER", ""},
    {"minus", 0xE11C, "ICON_MINUS", "minus"},
    {"arrow_up", 0xE04A, "ICON_ARROW_UP", "arrow-up"},
    {"arrow_down", 0xE042, "ICON_ARROW_DOWN", "arrow-down"},
    {"merge", 0xE455, "ICON_MERGE", "arrow-down-to-line"},
    {"duplicate", 0xE3FD, "ICON_DUPLICATE", "copy-plus"},
    {"warning", 0xE193, "ICON_WARNING", "triangle-alert"},
    {"folder", 0xE331, "ICON_FOLDER", "folder-cog"},
    {"project", 0xE129, "ICON_PROJECT", "package"},
    {"snap", 0xE2B5, "ICON_SNAP", "magnet"},
    {"text", 0xE198, "ICON_TEXT", "type"},
    {"import", 0xE1F7, "ICON_IMPORT", "image-plus"},
    {"tiles", 0xE0FF, "ICON_TILES", "layout-grid"},
    {"shapes", 0xE4B3, "ICON_SHAPES", "shapes"},
    {"clip_copy", 0xE225, "ICON_CLIP_COPY", "clipboard-copy"},
    {"image", 0xE0F6, "ICON_IMAGE", "image"},
};

namespace ui {

// The position in this list is the `kind` that drawnIcon takes, so the order has to follow its
// tests.
const char* const kDrawnIcons[kDrawnIconCount] = {"rect_fill", "ellipse_fill", "rect_gradient", "ellipse_gradient"};

std::unordered_map<uint32_t, IconPicture> g_byCodepoint;
std::unordered_map<std::string, IconPicture> g_byFile;

// Encodes by size: one byte below 0x80, two below 0x800, three below 0x10000, otherwise four. For
// 0xE0C9 the pieces are 0xE, 0x03 and 0x09, giving EE 83 89, the bytes of ICON_NEW.
std::string iconText(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += (char)cp;
    } else if (cp < 0x800) {
        s += (char)(0xC0 | (cp >> 6));
        s += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += (char)(0xE0 | (cp >> 12));
        s += (char)(0x80 | ((cp >> 6) & 0x3F));
        s += (char)(0x80 | (cp & 0x3F));
    } else {
        s += (char)(0xF0 | (cp >> 18));
        s += (char)(0x80 | ((cp >> 12) & 0x3F));
        s += (char)(0x80 | ((cp >> 6) & 0x3F));
        s += (char)(0x80 | (cp & 0x3F));
    }
    return s;
}

void drawnIcon(int kind, std::vector<uint32_t>& out) {
    // Earlier contents of `out` are discarded, so a caller can reuse one buffer for several icons.
    out.assign(64 * 64, 0);
    // The shape spans 14.08 to 49.92 in both directions, 35.84 pixels wide, centred on 32.
    const float lo = 0.22f * 64, hi = 0.78f * 64, side = hi - lo, radius = side / 2;
    bool disc = kind == 1 || kind == 3;
    bool gradient = kind == 2 || kind == 3;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            // d is the distance from the pixel's centre to the nearest edge, positive inside the
            // shape and negative outside.
            float d = disc ? radius - std::sqrt((px - 32) * (px - 32) + (py - 32) * (py - 32))
                           : std::min(std::min(px - lo, hi - px), std::min(py - lo, hi - py));
            // Smooths the edge over one pixel. Halfway down the rectangle, x = 14 has its centre
            // at 14.5, so d is 0.42, coverage 0.92 and alpha 235; at x = 13 coverage is 0.
            float coverage = std::min(1.0f, std::max(0.0f, d + 0.5f));
            uint32_t alpha;
            // The gradient kinds keep a solid rim four pixels wide, so the outline stays visible
            // where the inside fades.
            if (!gradient || d < 4) {
                alpha = (uint32_t)(coverage * 255 + 0.5f);
            } else {
                // t runs from 0 at the top edge to 1 at the bottom, fading the inside from full
                // alpha to a quarter. In row 31, t is about 0.486 and alpha 162.
                float t = std::min(1.0f, std::max(0.0f, (py - lo) / side));
                alpha = (uint32_t)((1 - 0.75f * t) * coverage * 255 + 0.5f);
            }
            // Colour stays white even where alpha is 0; the shape lives in the alpha byte alone.
            out[y * 64 + x] = (alpha << 24) | 0xFFFFFF;
        }
    }
}

}  // namespace ui
