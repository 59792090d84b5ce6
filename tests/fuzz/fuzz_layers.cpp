// libFuzzer target for the layer model, path geometry and object exports: project files may hold
// any layer contents (coordinates, sizes, indices, names), and everything that reads them must
// stay in bounds, bounded in time and memory, and free of overflow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/document.h"
#include "nes/screens.h"
#include "nes/layer_objects.h"
#include "nes/layer_paths.h"
#include "nes/ntlayer_model.h"
#include "tests/fuzz/fuzz_bytes.h"

// Builds a document from the input in stages (map size, one sprite, object types, layers, then
// random stamps, paths and objects) and runs the layer readers over it. Paths are measured and
// edited on copies, so the exports that follow still read the contents as drawn. Tidying, moving
// and deleting layers come last, once every reader has seen the full set. Apart from a failed
// assembly export that gives no message, nothing is checked here: a fault has to show as a crash,
// a hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size, 4, -300, 12};
    nes::DocState s;
    s.mapWidth = 1 + in.u8() % 3;
    s.mapHeight = 1 + in.u8() % 3;
    // The map has 1 to 9 screens, so this can name one it lacks, such as 8 on a 1 x 1 map; it is
    // set before ensureMap so that call meets it.
    s.curScreen = in.u8() % 9;
    nes::ensureMap(s);
    s.sprites.push_back(nes::Sprite::make("s", 1 + in.u8() % 32, 1 + in.u8() % 32));
    for (uint8_t& px : s.sprites[0].frames[0].pixels[0]) px = in.u8() & 3;
    s.sprites[0].originY = in.num();
    s.spriteHw.tall = in.u8() & 1;
    for (int t = in.u8() % 4; t > 0; --t) {
        nes::NtObjType ty;
        ty.name = in.text();
        ty.sprite = in.num();
        ty.decoration = in.u8() & 1;
        for (int k = in.u8() % 3; k > 0; --k) ty.propNames.push_back(in.text());
        // Counted apart from the names, so a type can have two names and no default, or the
        // reverse.
        for (int k = in.u8() % 3; k > 0; --k) ty.propDefaults.push_back(in.num());
        s.ntObjTypes.push_back(ty);
    }
    for (int l = 1 + in.u8() % 3; l > 0; --l) nes::addNtLayer(s, 1 + (in.u8() & 1), in.text());
    const int screens = nes::screenCount(s);
    for (int items = in.u8() % 24; items > 0 && in.n; --items) {
        const int screen = in.u8() % screens;
        // The current screen's contents live in s.nametable and the others in s.screens, so
        // writing must pick the same place.
        nes::Nametable& nt = screen == s.curScreen || s.screens.empty() ? s.nametable : s.screens[(size_t)screen];
        nes::NtLayerContent& c = nes::layerContent(nt, in.u8() % 4);
        const uint8_t what = in.u8() % 3;
        if (what == 0) {
            nes::NtStamp st;
            st.kind = in.u8() % 4;
            st.x = in.num();
            st.y = in.num();
            st.index = in.num();
            st.width = in.num();
            st.height = in.num();
            c.stamps.push_back(st);
        } else if (what == 1) {
            nes::NtPath p;
            p.curve = in.u8() & 1;
            p.closed = in.u8() & 1;
            p.solidSide = in.u8() % 7;
            for (int k = in.u8() % 8; k > 0; --k) p.points.push_back({in.num(), in.num()});
            c.paths.push_back(p);
        } else {
            nes::NtObject o;
            // The remainder keeps its sign (-7 % 6 is -1), so types run from -5 to 5 while at most
            // three were added above.
            o.type = in.num() % 6;
            o.x = in.num();
            o.y = in.num();
            o.flipped = in.u8() & 1;
            for (int k = in.u8() % 3; k > 0; --k) o.props.push_back(in.num());
            c.objects.push_back(o);
        }
    }

    for (int screen = 0; screen < screens; ++screen)
        for (int layer = 0; layer < (int)s.ntLayerDefs.size(); ++layer) {
            nes::layerScreensReached(s, layer, screen);
            nes::layerOffMap(s, layer, screen);
            const nes::NtLayerContent* c = nes::layerContentIf(nes::screenAt(s, screen), layer);
            if (!c) continue;
            // Taken by value: the edits below build on one another but never reach the document.
            for (nes::NtPath p : c->paths) {
                nes::pathPoints(p);
                nes::pathSolidRegion(p, 48);
                int dx, dy;
                nes::pathHomeOffset(p, dx, dy);
                const double x = in.num(), y = in.num();
                nes::pathDistance(p, x, y, nullptr, nullptr);
                nes::pathInsertPoint(p, x, y);
                // Up to 9, while a path is drawn with at most 7 points, so indices past the end
                // are tried too.
                nes::pathRemovePoint(p, in.u8() % 10);
                nes::pathExtend(p, in.u8() & 1, in.num(), in.num());
                nes::pathIsCurveAnchor(p, in.u8() % 10);
                nes::pathPoints(p);
            }
        }
    std::string out, message;
    if (!nes::ntObjectsAsm(s, out, message) && message.empty()) __builtin_trap();
    nes::ntObjectsHeader(s);
    nes::ntObjectsJson(s);
    for (int screen = 0; screen < screens; ++screen) nes::screenObjectLoad(s, nes::screenAt(s, screen));
    nes::tidyLayerPaths(s, -1, in.u8() & 1);
    // Layer 0 can be asked to move by -1, and the index may name no layer.
    nes::moveNtLayer(s, in.u8() % 4, (in.u8() & 1) ? 1 : -1);
    nes::deleteNtLayer(s, in.u8() % 4);
    return 0;
}
