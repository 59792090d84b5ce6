// Reference pictures: the editor's side of the pictures traced over in the Nametable, the Sprite
// editor and the Tile Editor. The settings themselves live in the document (outside undo); here are
// the decoded pictures, the window's choices, the mouse gesture, and the placement arithmetic kept
// free of the GUI so it can be checked headless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/textures.h"
#include "nes/document.h"

// View names, indexed like DocState::refImages.
extern const char* const kRefViewNames[3];

// The decoded picture of one view, remade whenever the stored path or the grey setting changes.
struct RefCache {
    std::string path;  // the stored path the texture was made for
    uint8_t gray = 0;
    uint8_t failed = 0;  // the last load failed: not retried until path or grey change
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // waiting to be uploaded (emptied once the texture has them)
    Texture texture;
};

struct RefPoint {
    float x = 0, y = 0;
};

namespace refimg {

// Paths are UTF-8 strings everywhere; these convert at the filesystem's edge. pathU8 throws
// std::invalid_argument for bytes that are not UTF-8.
std::string strU8(const std::string& nativePath);
std::string pathU8(const std::string& utf8);
bool validUtf8(const std::string& s);

// The file to open for a stored path: as stored, else relative to the project's folder, else the
// file of that name next to the project; the stored path unchanged when none exists. "" for a path
// that is empty or not UTF-8.
std::string resolve(const std::string& stored, const std::string& projectPath);
// What to store for a chosen file: relative to the project's folder when it lies there or below.
std::string storedPath(const std::string& chosen, const std::string& projectPath);

// Fits a picture of w x h to an art area: scale, centred, straight; marks it placed.
void fit(nes::DocState::RefImage& r, int w, int h, float artW, float artH);
// The corners in art pixels: top-left, top-right, bottom-right, bottom-left.
void corners(const nes::DocState::RefImage& r, int w, int h, RefPoint out[4]);
// The rotation knob 24 screen pixels beyond the top edge, for corners in screen pixels.
RefPoint knob(const RefPoint c[4]);
// A move's new centre: start plus the mouse travel in art pixels; with straight only the larger axis.
RefPoint moved(RefPoint startCenter, RefPoint travel, float zoom, bool straight);
// A scale about the centre from the mouse's distance to it (screen pixels).
float scaled(float startScale, float startDist, float dist);
// A rotation by the turn (degrees) of the mouse about the centre; snap gives 15-degree steps.
float rotated(float startRotation, float turnDegrees, bool snap);

}  // namespace refimg

// The Reference Image window and the placement gesture.
struct RefImageState {
    int refWindowView = 0;  // the view the window shows
    int refPlaceView = -1;  // the view whose picture the mouse places, -1 none
    RefCache refCache[3];
    int refDragMode = -1;  // -1 none, 0 move, 1-4 scale from corner 0-3, 5 rotate, 6 move begun outside
    nes::DocState::RefImage refDragStart;
    RefPoint refDragMouse, refDragCenter;
    bool sizedOnce = false;
};
