// Baking a nametable layer into real tiles: the layer's whole tiles and palettes go into the
// screen, its pixels are planned into reused or new tiles of the background bank, and the screen
// remembers exactly what changed so the bake can be taken back. A new bake of the same layer takes
// the previous one back first, so baking again replaces it. Callers open the undo step; a bake that
// fails leaves the document exactly as it was.
#pragma once
#include <string>

namespace nes {

struct BankUsage;
struct DocState;
struct LayerOut;
struct MetaBuild;

// The answer of a bake or of a bake preview.
struct BakeResult {
    bool ok = true;
    std::string message;  // why it failed; empty on success
    int cells = 0;        // bake: cells whose screen data changed; preview: cells the plan covers
    int newTiles = 0;     // new tiles needed or created
    int reusedTiles = 0;  // planned cells that reuse a tile already in the bank
    int freeAfter = 0;    // free slots of the bank minus the new tiles, of the last screen baked
    int screens = 1;      // screens visited
};

// Bakes the layer on the live screen into the background bank. `build` (or null) makes the tiles
// of the built sprites count as used.
BakeResult bakeLayer(DocState& s, int layer, bool keep, const MetaBuild* build);
// Bakes the layer on the current map screen and the screens it concerns (those its items reach and
// those holding an earlier bake of it), or on every map screen with `allScreens`.
BakeResult bakeLayerScreens(DocState& s, int layer, bool keep, const MetaBuild* build, bool allScreens);
// Takes back the layer's last bake on the live screen; cells painted over since keep their paint.
void unbakeLayer(DocState& s, int layer, const MetaBuild* build);
// Takes back the layer's last bake on every map screen that holds one.
void unbakeLayerScreens(DocState& s, int layer, const MetaBuild* build);
// What a bake of the live screen would need; changes nothing. `rendered`, when given, is the
// layer as layerOutput renders it on the live screen (s.nametable, s.curScreen) in the bank the
// bake uses (s.bgBank kept within the banks): the plan starts from it instead of a copy of the
// document. `bankUse`, when given, is analyzeBank of bakeBank(s) from every source, taken for it.
BakeResult bakePreview(const DocState& s, int layer, const MetaBuild* build, const LayerOut* rendered = nullptr,
                       const BankUsage* bankUse = nullptr);
// The bank a bake places its tiles in: the background bank, kept within the banks there are.
int bakeBank(const DocState& s);

}  // namespace nes
