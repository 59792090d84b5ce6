// The geometry of layer paths: the pixels a straight or curved, open or closed path covers, how
// far a point is from it, editing its points (insert on the line, remove, pull out a new end),
// which side of it is solid ground and the polygon of that side, and the map screen that holds
// most of it. Renderer, canvas and selection all go through these, so a path looks, hits and
// bakes the same everywhere.
#pragma once
#include <cstdint>
#include <vector>

#include "nes/nametable.h"
#include "nes/raster.h"

namespace nes {

struct DocState;

// A polygon vertex; a pixel (x, y) stands for its centre (x + 0.5, y + 0.5).
struct PolyPt {
    double x = 0, y = 0;
};

// The path's pixels in drawing order, no pixel twice in a row (a closed path ends on its first).
std::vector<raster::Pt> pathPoints(const NtPath& path);
// Distance from (x, y) to the path; also the nearest segment (-1 none) and the parameter 0-1
// along it. On a curved path only the curve segments are measured.
double pathDistance(const NtPath& path, double x, double y, int* segment, double* t);
// Inserts a point on the nearest segment (a curve is split so it keeps its shape); returns the
// new point's index, -1 when nothing was inserted.
int pathInsertPoint(NtPath& path, double x, double y);
// Removes point `index` (on a curve a control is straightened instead); false when nothing changed.
bool pathRemovePoint(NtPath& path, int index);
// Adds (x, y) as the new last (atEnd) or first point; a curve also gets a control halfway.
void pathExtend(NtPath& path, bool atEnd, int x, int y);
// True for anchors: every point of a straight path, even indices and the last point of a curve.
bool pathIsCurveAnchor(const NtPath& path, int index);
// The effective solid side: 1 None, 2 Left, 3 Right, 4 Above, 5 Below, 6 inside the loop.
uint8_t pathSolidSide(const NtPath& path);
// Every second pixel's centre: the outline of a closed path.
std::vector<PolyPt> pathPolygon(const NtPath& path);
// A band along the line reaching `depth` pixels into the solid side.
std::vector<PolyPt> pathSolidRegion(const NtPath& path, double depth);
// The same three from the path's pixels (pathPoints) already at hand, so a renderer rasterises
// each path once.
uint8_t pathSolidSide(const NtPath& path, const std::vector<raster::Pt>& pixels);
std::vector<PolyPt> pathPolygon(const std::vector<raster::Pt>& pixels);
std::vector<PolyPt> pathSolidRegion(const NtPath& path, const std::vector<raster::Pt>& pixels, double depth);
// The screen offset (in screens) holding most of the path's pixels; its own screen wins ties.
void pathHomeOffset(const NtPath& path, int& dx, int& dy);
// Counts and, unless countOnly, moves to their home screen the paths that lie mostly on another
// map screen (layer -1: every layer). Baked tiles stay: a moved path draws the same pixels.
int tidyLayerPaths(DocState& s, int layer, bool countOnly);

}  // namespace nes
