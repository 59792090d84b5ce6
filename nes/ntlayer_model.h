// The nametable layer list and the per-screen contents kept parallel to it: adding, deleting and
// moving layers keeps every screen's contents in step; editing code reaches a content through
// layerContent (which grows the list) and readers through layerContentIf (which never does), so
// drawing or counting never changes a document. Also the two questions about where a layer's
// items lie on the map: which other screens they reach, and whether any lies past its edge.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/nametable.h"
#include "nes/ntlayers.h"

namespace nes {

struct DocState;

// Appends a definition with a new layer's defaults; returns its index. No content is added.
int addNtLayer(DocState& s, uint8_t kind, const std::string& name);
// Removes definition `layer` and element `layer` of the live screen's and every map slot's
// contents, where it exists. Contents kept in other Screens entries belong to their own lists.
void deleteNtLayer(DocState& s, int layer);
// Swaps layer and layer + delta (both must be valid) together with every screen's contents,
// growing a contents list that is too short.
void moveNtLayer(DocState& s, int layer, int delta);

// Element `layer` (0 or more) of the nametable's contents, grown with empty contents to exactly
// layer + 1 elements when shorter.
NtLayerContent& layerContent(Nametable& nt, int layer);
// Element `layer`, or null when there is none; never grows the list.
const NtLayerContent* layerContentIf(const Nametable& nt, int layer);

// The screen offset of pixel a on screens b pixels wide (or tall): a / b rounded down, so pixels
// left of or above a screen give negative offsets.
inline long long screenOffsetOf(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The stamp's pixel box, (x0, y0) inclusive to (x1, y1) exclusive. Flips leave it as it is.
void stampBox(const DocState& s, const NtStamp& stamp, int& x0, int& y0, int& x1, int& y1);

// The other map screens the layer's stamps and paths on `screen` reach, in increasing order.
// Paths count with a 16-pixel margin around their points, since brushes and terrain spread
// around the line. Objects are not considered.
std::vector<int> layerScreensReached(const DocState& s, int layer, int screen);
// True when some of the layer's stamps or path points on `screen` lie outside the map.
bool layerOffMap(const DocState& s, int layer, int screen);

}  // namespace nes
