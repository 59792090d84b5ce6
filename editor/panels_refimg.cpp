// Reference pictures: a picture per view to trace over, its cache, its drawing, its placement with
// the mouse, and the Reference Image window. Only the path and placement are the document's; the
// pixels stay in the editor and never reach tiles or exports.
#include <GL/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/dialogs.h"
#include "app/editor.h"
#include "nes/image.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/shortcuts.h"
#include "ui/theme.h"

namespace fs = std::filesystem;

// Keeps one traceable picture per view, with the view number 0 to 2 indexing these names, the
// document's refImages and the editor's refCache alike. The refimg functions do the path and
// placement arithmetic without touching editor state. refReady fills the cache from the stored
// path and must succeed before the picture's size is used; drawRefOverlay then maps the placement
// from art units to the screen, and refInput turns mouse drags back into placement. Changes by the
// user go to settingEdited with a copy of the record from before. refPlaceView names the one view
// whose picture takes the mouse, or -1.
const char* const kRefViewNames[3] = {"Nametable", "Sprite editor", "Tile Editor"};

namespace refimg {

// Decodes each sequence to its code point so that badly formed ones can be refused: stray or
// missing continuation bytes, overlong forms, surrogates and values above 0x10FFFF. An empty
// string passes.
bool validUtf8(const std::string& s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = (unsigned char)s[i];
        int more = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // i + more is the index of the sequence's last byte. For C3 A9 that is 1 with n = 2, which
        // passes; a string cut after C3 has n = 1 and is refused before the loop could read past
        // the end.
        if (i + (size_t)more >= n) return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned char d = (unsigned char)s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) |
            // 0x29 = 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point that needs each length, indexed by the number of continuation
        // bytes. C0 80 decodes to 0, below 0x80, so this overlong zero is refused.
        static const unsigned kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += (size_t)more + 1;
    }
    return true;
}

// Linux file names are bytes; the program keeps them as UTF-8, so the conversion is a check.
std::string strU8(const std::string& nativePath) { return nativePath; }

// Throws on bad input, so callers need a try block; resolve, storedPath and refLoad each have one
// and fall back to a plain result.
std::string pathU8(const std::string& utf8) {
    if (!validUtf8(utf8)) throw std::invalid_argument("The path is not UTF-8.");
    return utf8;
}

namespace {
bool existsQuiet(const fs::path& p) {
    std::error_code ec;
    // The error_code form returns false instead of throwing when a folder can't be read, which
    // lets resolve go on to its next candidate.
    return fs::exists(p, ec);
}
}  // namespace

// Tries the path as stored, then relative to the project's folder, then just its file name in that
// folder. So /old/pics/hero.png is found as /work/hero.png once it lies beside /work/game.prj. If
// nothing exists the stored path comes back, so a non-empty result is no proof of a file; refReady
// learns that by loading it.
std::string resolve(const std::string& stored, const std::string& projectPath) {
    if (stored.empty()) return "";
    try {
        const fs::path p(pathU8(stored));
        if (existsQuiet(p)) return stored;
        if (projectPath.empty()) return stored;
        const fs::path dir = fs::path(pathU8(projectPath)).parent_path();
        // The is_relative test matters because joining a folder with an absolute path yields the
        // absolute path again, which was already tried.
        if (p.is_relative() && existsQuiet(dir / p)) return strU8((dir / p).string());
        if (!p.filename().empty() && existsQuiet(dir / p.filename())) return strU8((dir / p.filename()).string());
        return stored;
    } catch (const std::exception&) {
        return "";
    }
}

// A picture in or below the project's folder is stored relative to it, so the two can be moved
// together: with the project in /work/game, /work/game/ref/hero.png becomes ref/hero.png. Anything
// else, or any failure, keeps the chosen path.
std::string storedPath(const std::string& chosen, const std::string& projectPath) {
    if (projectPath.empty()) return chosen;
    try {
        std::error_code ec;
        const fs::path dir = fs::path(pathU8(projectPath)).parent_path();
        const fs::path rel = fs::relative(fs::path(pathU8(chosen)), dir, ec);
        if (ec) return chosen;
        const std::string r = strU8(rel.generic_string());
        // A result such as ../pics/hero.png leads out of the project's folder, and an empty one
        // means no relative path exists; both keep the chosen path.
        if (r.empty() || r.compare(0, 2, "..") == 0) return chosen;
        return r;
    } catch (const std::exception&) {
        return chosen;
    }
}

// Centers the picture at the largest scale that shows all of it: 100x200 on 256x240 art gives
// min(240 / 200, 256 / 100) = 1.2. Setting placed stops drawRefOverlay from fitting again. With no
// picture size nothing changes, placed included.
void fit(nes::DocState::RefImage& r, int w, int h, float artW, float artH) {
    if (w <= 0 || h <= 0) return;
    r.scale = std::max(0.01f, std::min(artH / (float)h, artW / (float)w));
    r.centerX = artW / 2;
    r.centerY = artH / 2;
    r.rotation = 0;
    r.placed = 1;
}

// Gives the corners in art units, in the order top left, top right, bottom right, bottom left of
// the unturned picture. The texture coordinates, the knob and the inside test rely on that order.
// With y pointing down, a positive rotation turns clockwise.
void corners(const nes::DocState::RefImage& r, int w, int h, RefPoint out[4]) {
    const float hw = (float)w * r.scale / 2, hh = (float)h * r.scale / 2;
    const float t = r.rotation * 3.14159265358979f / 180.0f;
    const float c = std::cos(t), s = std::sin(t);
    const float lx[4] = {-hw, hw, hw, -hw}, ly[4] = {-hh, -hh, hh, hh};
    for (int k = 0; k < 4; ++k) out[k] = {r.centerX + lx[k] * c - ly[k] * s, r.centerY + lx[k] * s + ly[k] * c};
}

// Places the knob 24 units beyond the middle of the top edge, on the line from the picture's
// center. Callers pass screen corners, so the distance is 24 pixels at any zoom.
RefPoint knob(const RefPoint c[4]) {
    const RefPoint t{(c[0].x + c[1].x) / 2, (c[0].y + c[1].y) / 2};
    const RefPoint m{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
    const float dx = t.x - m.x, dy = t.y - m.y;
    // The lower limit avoids dividing by zero when the picture is so small that its corners fall
    // together.
    const float len = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
    return {t.x + dx / len * 24, t.y + dy / len * 24};
}

// Travel is in screen pixels and the center in art units, hence the division: at zoom 4 a travel
// of (20, 8) adds (5, 2), or (5, 0) when straight. On a tie, straight keeps the vertical part.
RefPoint moved(RefPoint startCenter, RefPoint travel, float zoom, bool straight) {
    float dx = travel.x, dy = travel.y;
    if (straight) {
        if (std::fabs(dx) > std::fabs(dy))
            dy = 0;
        else
            dx = 0;
    }
    return {startCenter.x + dx / zoom, startCenter.y + dy / zoom};
}

// Scales by the ratio of distances from the center: scale 2 grabbed at 50 pixels and pulled to 75
// becomes 3. The limits keep a grab near the center from dividing by almost nothing and the scale
// from reaching zero.
float scaled(float startScale, float startDist, float dist) {
    return std::max(0.01f, startScale * dist / std::max(startDist, 1.0f));
}

// Snapping rounds the final angle, not the turn, so 7 + 10 degrees lands on 15. The result is
// brought into the range above -180 up to 180: 170 + 25 = 195 becomes -165.
float rotated(float startRotation, float turnDegrees, bool snap) {
    float a = startRotation + turnDegrees;
    if (snap) a = std::round(a / 15.0f) * 15.0f;
    a = std::fmod(a, 360.0f);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}

}  // namespace refimg

namespace {

bool validView(int v) { return v >= 0 && v < 3; }

ImVec2 toIm(RefPoint p) { return ImVec2(p.x, p.y); }

// The sign tells which side of the line from a to b the point p lies on; zero means on the line.
float cross(ImVec2 a, ImVec2 b, ImVec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Decides whether an edit is passed to settingEdited. A field added to RefImage has to be compared
// here too, or changing it alone would go unnoticed.
bool sameRef(const nes::DocState::RefImage& a, const nes::DocState::RefImage& b) {
    return a.path == b.path && a.visible == b.visible && a.underArt == b.underArt && a.gray == b.gray &&
           a.smooth == b.smooth && a.locked == b.locked && a.flipH == b.flipH && a.flipV == b.flipV &&
           a.placed == b.placed && a.centerX == b.centerX && a.centerY == b.centerY && a.scale == b.scale &&
           a.rotation == b.rotation && a.opacity == b.opacity;
}

}  // namespace

std::string Editor::refResolve(int view) const {
    if (!validView(view)) return "";
    return refimg::resolve(doc.state.refImages[view].path, doc.projectPath);
}

// Tells whether the view has a usable picture, and loads it when the path or the gray setting
// differs from what the cache was filled with. Call it before using the cached size, as refCorners
// does no check of its own.
bool Editor::refReady(int view) {
    if (!validView(view)) return false;
    const nes::DocState::RefImage& r = doc.state.refImages[view];
    RefCache& c = refImg.refCache[view];
    if (r.path.empty()) return false;
    if (c.path != r.path || c.gray != r.gray) {
        // The key is stored before the load is tried, so a missing or broken file is not read
        // again on every frame. Clearing c.path, as refLoad and Remove do, forces a new attempt.
        c.path = r.path;
        c.gray = r.gray;
        c.failed = 0;
        nes::Image img;
        std::string error;
        const std::string file = refResolve(view);
        if (file.empty() || !nes::loadImageFile(file, img, error) || img.width <= 0 || img.height <= 0) {
            c.failed = 1;
            c.width = c.height = 0;
            c.pixels.clear();
            return false;
        }
        if (r.gray)
            for (uint32_t& p : img.pixels) {
                const uint32_t R = p & 0xFF, G = (p >> 8) & 0xFF, B = (p >> 16) & 0xFF;
                // The weights add up to 256, so the shift brings the sum back to 0 to 255: white
                // stays 255 and full red becomes 76. Alpha is kept. Because gray is worked into
                // the pixels, changing it means loading again.
                const uint32_t y = (77 * R + 150 * G + 29 * B) >> 8;
                p = (p & 0xFF000000u) | (y << 16) | (y << 8) | y;
            }
        c.width = img.width;
        c.height = img.height;
        c.pixels = std::move(img.pixels);
    }
    if (c.failed || c.width <= 0) return false;
    // The texture is made on the first drawing, so headless callers never need a GPU.
    if (!c.pixels.empty() && window) {
        c.texture.upload(c.width, c.height, c.pixels.data());
        // After the upload the pixels are freed, and the empty vector also marks the upload as
        // done. Without a window they stay in memory.
        c.pixels.clear();
        c.pixels.shrink_to_fit();
    }
    return true;
}

void Editor::refCorners(int view, ImVec2 out[4]) {
    RefPoint p[4];
    const RefCache& c = refImg.refCache[view];
    refimg::corners(doc.state.refImages[view], c.width, c.height, p);
    for (int k = 0; k < 4; ++k) out[k] = toIm(p[k]);
}

ImVec2 Editor::refKnob(const ImVec2 corners[4]) {
    RefPoint p[4];
    for (int k = 0; k < 4; ++k) p[k] = {corners[k].x, corners[k].y};
    return toIm(refimg::knob(p));
}

// Draws the picture, and on the view being placed also its outline, corner squares and knob.
// origin is the screen position of art point (0, 0) and zoom the pixels per art unit. Hidden or
// unusable pictures draw nothing.
void Editor::drawRefOverlay(ImDrawList* list, int view, ImVec2 origin, float zoom, float artW, float artH) {
    if (!validView(view)) return;
    nes::DocState::RefImage& r = doc.state.refImages[view];
    if (!r.visible || !refReady(view)) return;
    RefCache& c = refImg.refCache[view];
    // The first fit waits until here because it needs both the picture's size and the art's. It
    // writes the placement straight into the document, without a call to settingEdited.
    if (!r.placed) refimg::fit(r, c.width, c.height, artW, artH);
    ImVec2 q[4];
    refCorners(view, q);
    for (ImVec2& p : q) p = ImVec2(p.x * zoom + origin.x, p.y * zoom + origin.y);
    ImVec2 uv[4] = {ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1)};
    for (ImVec2& t : uv) {
        // Flipping mirrors the texture coordinates, not the corners, so the handles and the knob
        // stay where they are.
        if (r.flipH) t.x = 1 - t.x;
        if (r.flipV) t.y = 1 - t.y;
    }
    const int alpha = r.opacity < 0 ? 0 : r.opacity > 1 ? 255 : (int)(r.opacity * 255 + 0.5f);
    if (c.texture.id != 0) {
        // Our textures sample nearest by default; the picture's own setting picks its filter.
        glBindTexture(GL_TEXTURE_2D, c.texture.id);
        const GLint f = r.smooth ? GL_LINEAR : GL_NEAREST;
        // The filter is stored in the texture object, so it still holds when ImGui renders the
        // draw list later in the frame.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
        list->AddImageQuad(c.texture.imguiId(), q[0], q[1], q[2], q[3], uv[0], uv[1], uv[2], uv[3],
                           IM_COL32(255, 255, 255, alpha));
    }
    if (view != refImg.refPlaceView || r.locked) return;
    // The handles stay reachable where the picture reaches past a canvas that clips the picture.
    ImGuiWindow* win = ImGui::GetCurrentWindow();
    // Passing false replaces the current clip rectangle instead of intersecting with it.
    list->PushClipRect(win->InnerClipRect.Min, win->InnerClipRect.Max, false);
    for (int k = 0; k < 4; ++k) list->AddLine(q[k], q[(k + 1) % 4], ui::kAccent, 1.5f);
    for (int k = 0; k < 4; ++k) {
        const ImVec2 a(q[k].x - 4, q[k].y - 4), b(q[k].x + 4, q[k].y + 4);
        list->AddRectFilled(a, b, 0xFF181414u);
        list->AddRect(a, b, ui::kAccent);
    }
    const ImVec2 k = refKnob(q);
    list->AddLine(ImVec2((q[0].x + q[1].x) / 2, (q[0].y + q[1].y) / 2), k, ui::kAccent, 1.5f);
    list->AddCircleFilled(k, 5, ui::kAccent);
    list->PopClipRect();
}

// Returns true when this view is being placed and its picture can be used, even if the pointer is
// not on it. hovered, activated, active and deactivated describe the canvas item the mouse acts
// on.
bool Editor::refInput(int view, ImVec2 origin, float zoom, bool hovered, bool activated, bool active, bool deactivated) {
    if (!validView(view) || view != refImg.refPlaceView) return false;
    nes::DocState::RefImage& r = doc.state.refImages[view];
    if (!r.visible || r.locked || !refReady(view)) return false;
    const ImGuiIO& io = ImGui::GetIO();
    ImVec2 q[4];
    refCorners(view, q);
    for (ImVec2& p : q) p = ImVec2(p.x * zoom + origin.x, p.y * zoom + origin.y);
    const ImVec2 k = refKnob(q);
    const ImVec2 m = io.MousePos;
    // The knob reacts within 8 pixels though it is drawn with a radius of 5, and the corners
    // within 7 though their squares reach 4, so they are easier to grab.
    const bool onKnob = std::hypot(m.x - k.x, m.y - k.y) < 8;
    int corner = -1;
    for (int i = 0; i < 4 && corner < 0; ++i)
        if (std::fabs(m.x - q[i].x) < 7 && std::fabs(m.y - q[i].y) < 7) corner = i;
    if (hovered && refImg.refDragMode < 0)
        ImGui::SetMouseCursor(onKnob ? ImGuiMouseCursor_Hand : corner >= 0 ? ImGuiMouseCursor_ResizeNWSE : ImGuiMouseCursor_ResizeAll);
    if (activated && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // Picks the drag mode once, at the press: 0 inside the picture, 1 to 4 a corner, 5 the
        // knob, 6 outside. The knob is tested first and wins where handles overlap.
        if (onKnob) {
            refImg.refDragMode = 5;
        } else if (corner >= 0) {
            refImg.refDragMode = 1 + corner;
        } else {
            const float c0 = cross(q[0], q[1], m), c1 = cross(q[1], q[2], m), c2 = cross(q[2], q[3], m),
                        c3 = cross(q[3], q[0], m);
            // The point is inside when it lies on the same side of all four edges. Both signs are
            // accepted, so the corners' winding doesn't matter; a point exactly on an edge counts
            // as outside.
            const bool inside = (c0 > 0 && c1 > 0 && c2 > 0 && c3 > 0) || (c0 < 0 && c1 < 0 && c2 < 0 && c3 < 0);
            refImg.refDragMode = inside ? 0 : 6;
        }
        // The placement, mouse and screen center of the press are kept, and each later frame
        // computes from them. Adding up frame by frame would gather rounding errors and make the
        // snapped modes drift or stick.
        refImg.refDragStart = r;
        refImg.refDragMouse = {m.x, m.y};
        refImg.refDragCenter = {r.centerX * zoom + origin.x, r.centerY * zoom + origin.y};
    }
    const int mode = refImg.refDragMode;
    if (active && mode >= 0) {
        const nes::DocState::RefImage before = r;
        const nes::DocState::RefImage& s = refImg.refDragStart;
        const RefPoint sm = refImg.refDragMouse, sc = refImg.refDragCenter;
        // Dragging from outside moves the picture just as dragging from inside does, so one that
        // is small or off the canvas can still be moved.
        if (mode == 0 || mode == 6) {
            const RefPoint c = refimg::moved({s.centerX, s.centerY}, {m.x - sm.x, m.y - sm.y}, zoom, io.KeyShift);
            r.centerX = c.x;
            r.centerY = c.y;
        } else if (mode <= 4) {
            r.scale = refimg::scaled(s.scale, std::hypot(sm.x - sc.x, sm.y - sc.y), std::hypot(m.x - sc.x, m.y - sc.y));
        } else {
            // The difference of two angles can jump by a full turn: from 170 to -170 degrees gives
            // -340 instead of 20. The wrap in rotated removes this.
            const float turn = (std::atan2(m.y - sc.y, m.x - sc.x) - std::atan2(sm.y - sc.y, sm.x - sc.x)) * 180.0f /
                               3.14159265358979f;
            r.rotation = refimg::rotated(s.rotation, turn, io.KeyShift);
        }
        // Holding the mouse still yields the same placement, and then settingEdited is not called.
        if (!sameRef(r, before)) settingEdited(r, before);
    }
    if (deactivated) refImg.refDragMode = -1;
    return true;
}

// Without a picture there is nothing to show, so the window opens on this view instead.
void Editor::refToggle(int view) {
    if (!validView(view)) return;
    nes::DocState::RefImage& r = doc.state.refImages[view];
    if (r.path.empty()) {
        showRefImage = true;
        refImg.refWindowView = view;
        return;
    }
    const bool was = r.visible != 0;
    const nes::DocState::RefImage before = r;
    r.visible = was ? 0 : 1;
    // Hiding also ends placement; otherwise showing the picture again would hand the mouse
    // straight back to it.
    if (was && refImg.refPlaceView == view) refImg.refPlaceView = -1;
    settingEdited(r, before);
    setStatus(std::string("Reference image ") + (r.visible ? "on" : "off") + " (" + kRefViewNames[view] + ").");
}

void Editor::refButton(int view) {
    if (!validView(view)) return;
    const nes::DocState::RefImage& r = doc.state.refImages[view];
    const bool has = !r.path.empty();
    char tip[512];
    std::snprintf(tip, sizeof tip,
                  "Reference image (%s): %s\nRight-click: settings (opacity, move / scale / rotate, flip...)",
                  keys::label("view.refImage", false).c_str(),
                  has ? "click to show / hide" : "click to load a picture to trace over");
    if (iconButton(ICON_IMAGE, tip, has && r.visible, true)) {
        if (has)
            refToggle(view);
        else
            refLoad(view);
    }
    // IsItemClicked refers to the last item drawn, so this must stay right after the icon button.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
        showRefImage = true;
        refImg.refWindowView = view;
        // ImGui builds the ID from ### onward, so this short name finds the window whatever title
        // stands before it.
        ImGui::SetWindowFocus("###RefImage");
    }
}

// Starts the dialog in the current picture's folder, else in the project's. A path that can't be
// converted just leaves the start folder empty.
void Editor::refLoad(int view) {
    if (!validView(view)) return;
    std::string start;
    try {
        const std::string current = refResolve(view);
        if (!current.empty())
            start = fs::path(refimg::pathU8(current)).parent_path().string();
        else if (!doc.projectPath.empty())
            start = fs::path(refimg::pathU8(doc.projectPath)).parent_path().string();
    } catch (const std::exception&) {
        start.clear();
    }
    dialogs::requestOpen("Reference image", {{"Images", "png,jpg,jpeg,bmp,gif,tga"}}, false, start,
                         [this, view](const std::vector<std::string>& files) {
                             if (files.empty()) return;
                             nes::Image img;
                             std::string error;
                             // The file is decoded here just to check it, before anything changes,
                             // so a bad file leaves the present picture alone. refReady loads it
                             // again for display.
                             if (!nes::loadImageFile(files[0], img, error)) {
                                 showError("Couldn't open the reference image: " + error);
                                 return;
                             }
                             nes::DocState::RefImage& r = doc.state.refImages[view];
                             const nes::DocState::RefImage before = r;
                             r.path = refimg::storedPath(files[0], doc.projectPath);
                             r.visible = 1;
                             // Makes the next drawing fit the new picture to the view. Clearing
                             // the cache path below forces a reload even when the same path was
                             // chosen, in case the file's contents changed.
                             r.placed = 0;
                             refImg.refCache[view].path.clear();
                             settingStepOpen = false;  // a step of its own, whatever the mouse does
                             settingEdited(r, before);
                             setStatus(std::string("Reference image loaded on the ") + kRefViewNames[view] + ".");
                         });
}

// Edits the record of the chosen view in place and compares it at the end with the copy taken
// before the controls, so one frame's changes reach settingEdited in a single call. Remove makes
// its own call and returns early, since the controls below expect a picture.
void Editor::drawRefWindow() {
    if (!showRefImage) return;
    const float fs_ = ImGui::GetFontSize();
    ImGui::SetNextWindowSize(ImVec2(24 * fs_, 0), ImGuiCond_FirstUseEver);
    const std::string title = std::string(ICON_IMAGE) + "  Reference Image###RefImage";
    if (!dock.beginFloating(title.c_str(), &showRefImage, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::End();
        return;
    }
    for (int v = 0; v < 3; ++v) {
        if (v) ImGui::SameLine();
        char label[64];
        std::snprintf(label, sizeof label, "%s%s##rv%d", kRefViewNames[v],
                      doc.state.refImages[v].path.empty() ? "" : " *", v);
        if (ImGui::RadioButton(label, refImg.refWindowView == v)) refImg.refWindowView = v;
    }
    ImGui::Separator();
    const int d = std::clamp(refImg.refWindowView, 0, 2);
    nes::DocState::RefImage& r = doc.state.refImages[d];
    const char* name = kRefViewNames[d];
    if (ImGui::Button(r.path.empty() ? "Load picture..." : "Change picture...")) refLoad(d);
    if (r.path.empty()) {
        ImGui::TextDisabled("Load a picture to trace over. It shows over the %s,\nsaved with the project, never exported.", name);
        ImGui::End();
        return;
    }
    ImGui::SameLine();
    const nes::DocState::RefImage before = r;
    if (ImGui::Button("Remove")) {
        r = nes::DocState::RefImage();
        refImg.refCache[d].path.clear();
        if (refImg.refPlaceView == d) refImg.refPlaceView = -1;
        settingEdited(r, before);
        ImGui::End();
        return;
    }
    bool changed = false;
    ImGui::TextDisabled("%s", r.path.c_str());
    if (refReady(d))
        ImGui::TextDisabled("%d\xC3\x97%d", refImg.refCache[d].width, refImg.refCache[d].height);
    else
        ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.4f, 1.0f), "File not found or not a picture.");
    auto check = [&](const char* label, uint8_t& v) {
        bool b = v != 0;
        if (ImGui::Checkbox(label, &b)) {
            v = b ? 1 : 0;
            changed = true;
            return true;
        }
        return false;
    };
    // check returns true on a click and has already written the new value, so the second test
    // means the picture was just hidden.
    if (check("Show", r.visible) && !r.visible && refImg.refPlaceView == d) refImg.refPlaceView = -1;
    ImGui::SameLine();
    float op = r.opacity * 100;
    if (ImGui::SliderFloat(ui::labelFirst("Opacity", 10 * fs_).c_str(), &op, 0, 100, "%.0f%%",
                           ImGuiSliderFlags_AlwaysClamp)) {
        r.opacity = std::clamp(op, 0.0f, 100.0f) / 100;
        changed = true;
    }
    if (d == 1) {
        check("Under the art", r.underArt);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip("Shows through the sprite's transparent pixels instead of over everything.");
        ImGui::SameLine();
    }
    check("Gray", r.gray);
    ImGui::SameLine();
    check("Smooth", r.smooth);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("Off shows the picture's pixels crisp.");
    ImGui::SeparatorText("Place");
    bool place = refImg.refPlaceView == d;
    ImGui::BeginDisabled(r.locked || !r.visible);
    // The placing view is the editor's state and not the document's, so changed stays untouched.
    // Turning it on here takes it from any other view.
    if (ImGui::Checkbox("Move / scale / rotate on the canvas", &place)) refImg.refPlaceView = place ? d : -1;
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip(
            "While on, the mouse moves the picture instead of drawing:\ndrag to move (Shift: straight), corners to "
            "scale,\nthe round knob to rotate (Shift: 15\xC2\xB0 steps).");
    if (check("Lock", r.locked) && r.locked && refImg.refPlaceView == d) refImg.refPlaceView = -1;
    ImGui::BeginDisabled(r.locked != 0);
    float c[2] = {r.centerX, r.centerY};
    if (ImGui::DragFloat2(ui::labelFirst("Center x, y", 10 * fs_).c_str(), c, 0.25f, -4096, 4096, "%.1f")) {
        r.centerX = c[0];
        r.centerY = c[1];
        changed = true;
    }
    float sc = r.scale * 100;
    if (ImGui::DragFloat(ui::labelFirst("Scale", 10 * fs_).c_str(), &sc, 0.5f, 1, 10000, "%.1f%%")) {
        // A value typed into the field can pass the drag limits, so the minimum of 0.01 is
        // enforced again here.
        r.scale = std::max(0.01f, sc / 100);
        changed = true;
    }
    if (ImGui::DragFloat(ui::labelFirst("Rotate", 10 * fs_).c_str(), &r.rotation, 0.25f, -180, 180, "%.1f\xC2\xB0"))
        changed = true;
    check("Flip H", r.flipH);
    ImGui::SameLine();
    check("Flip V", r.flipV);
    // The art's size isn't known in this window, so clearing placed leaves the fitting to the next
    // drawRefOverlay of that view.
    if (ImGui::Button("Fit to view")) r.placed = 0, changed = true;
    ImGui::SameLine();
    // Scale 1 makes one picture pixel as large as one art pixel. The center stays where it was.
    if (ImGui::Button("1:1")) r.scale = 1, r.rotation = 0, changed = true;
    ImGui::SameLine();
    if (ImGui::Button("Straighten")) r.rotation = 0, changed = true;
    ImGui::EndDisabled();
    ImGui::TextDisabled("Shown in the %s only; not part of the tiles or exports.", name);
    if (changed && !sameRef(r, before)) settingEdited(r, before);
    ImGui::End();
}
