// libFuzzer target for the game data generators and the HUD renderer: a project file may hold
// HUDs, parts, objects, splits, CHR animations, sounds and screens entries with any values, and
// the build must make its files (or stop with its error) in bounds, bounded in time and memory,
// and free of overflow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/document.h"
#include "nes/gamedata.h"
#include "nes/hud_render.h"
#include "nes/metasprite.h"
#include "tests/fuzz/fuzz_bytes.h"

namespace {

// Every field comes from the same byte stream in sequence, so adding, dropping or moving a read
// shifts what all later fields receive, and a saved input then builds a different project.
nes::HudElem part(FuzzBytes& b) {
    nes::HudElem e;
    e.kind = b.num();
    e.name = b.text();
    e.x = b.num();
    e.y = b.num();
    e.w = b.num();
    e.h = b.num();
    e.style = b.num();
    e.fill = b.u8() & 1;
    e.text = b.text();
    e.digits = b.num();
    e.zeros = b.u8() & 1;
    e.preview = b.num();
    e.full = b.num();
    e.half = b.num();
    e.empty = b.num();
    e.tile = b.num();
    e.palette = b.num();
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // With these settings a small number lies between 0 - 40 and 255 - 40 + 3, that is -40 to 218,
    // and a text has at most 9 bytes. Once the input is used up, num() gives -40 and counts taken
    // from u8() become 0.
    FuzzBytes b{data, size, 1, -40, 10};
    nes::DocState d;
    nes::GameTemplate t;
    t.folder = "f";
    t.dataKind = b.u8() & 1;
    t.needsPlayerShot = b.u8() & 1;
    for (const char* id : {"MAPPER", "SCROLL_VERTICAL", "SMOOTH_HUD"}) {
        nes::TemplateOption o;
        o.id = id;
        o.type = 3;
        o.min = -5;
        o.max = 300;
        t.options.push_back(o);
        // Keyed by the folder set above. The value may fall outside the option's min and max: -40
        // is below -5.
        d.templateOptions["f"][id] = (b.u8() & 1) ? 4 : b.num();
    }
    const int banks = 1 + b.u8() % 5;
    d.chr.banks = banks;
    // Kept at 256 entries for each bank, so the writes below, which touch entries 0 to 3 only,
    // stay inside even with one bank.
    d.chr.composite.resize((size_t)banks * 256);
    for (int i = 0; i < 40; ++i) d.chr.composite[(size_t)(b.u8() % 4)].pixels[b.u8() % 64] = b.u8() & 3;
    d.bgBank = b.num();
    // The remainder keeps its sign, so sizes run from -16 to 16: -40 % 17 is -6.
    d.mapWidth = b.num() % 17;
    d.mapHeight = b.num() % 17;
    // A size of zero or less counts as 1, so -6 by 3 gives 3 screens, and the most is 16 x 16 =
    // 256.
    const int screens = (d.mapWidth > 0 ? d.mapWidth : 1) * (d.mapHeight > 0 ? d.mapHeight : 1);
    // Half the inputs match the map; the others get 0 to 3 screens whatever its size.
    d.screens.resize((size_t)(b.u8() & 1 ? screens : b.u8() % 4));
    d.curScreen = b.num();
    nes::NtLayerDef objects;
    objects.kind = 2;
    d.ntLayerDefs = {objects};
    for (int i = 0, n = b.u8() % 6; i < n; ++i) {
        nes::GameObject g;
        g.name = b.text();
        g.kind = b.num() % 6;
        g.flags = b.num();
        g.dirCount = 1 << (b.u8() % 4);
        d.gameObjects.push_back(g);
        nes::NtObjType type;
        // From -7 to 7 against at most five game objects, so the index can be negative or past the
        // list.
        type.gameObject = b.num() % 8;
        d.ntObjTypes.push_back(type);
    }
    for (nes::Nametable& nt : d.screens) {
        nt.tiles[b.u8() % 960] = b.u8();
        nt.soundIndex = b.num();
        nt.paletteSetIndex = b.num();
        nt.layerContents.resize(1);
        for (int i = 0, n = b.u8() % 4; i < n; ++i) {
            nes::NtObject o;
            o.type = b.num() % 8;
            o.x = b.num();
            o.y = b.num();
            o.flipped = b.u8() & 1;
            nt.layerContents[0].objects.push_back(o);
        }
    }
    d.paletteSets.resize(b.u8() % 3);
    // Braces evaluate their reads left to right, which keeps the stream's order fixed.
    for (int i = 0, n = b.u8() % 4; i < n; ++i) d.soundDefs.push_back({b.text(), (uint8_t)(b.u8() & 1), b.num(), ""});
    for (int i = 0, n = b.u8() % 3; i < n; ++i) d.gameStates.push_back({b.text(), b.num()});
    for (int i = 0, n = b.u8() % 3; i < n; ++i) {
        nes::HudBoxStyle s = nes::hudStyleFromBlock(b.num(), b.text());
        d.hudBoxStyles.push_back(s);
    }
    for (int i = 0, n = b.u8() % 4; i < n; ++i) {
        nes::Hud h;
        h.name = b.text();
        h.where = b.num();
        h.fromRow = b.num();
        h.rows = b.num();
        h.nametable = b.num();
        h.bgTile = b.num();
        for (int k = 0, m = b.u8() % 10; k < m; ++k) h.parts.push_back(part(b));
        d.huds.push_back(h);
    }
    for (int i = 0, n = b.u8() % 8; i < n; ++i) {
        nes::DocState::ScrollSplit s;
        s.scanline = b.num();
        s.mode = b.num();
        // Mostly a number over 8, such as -40 / 8 = -5, but raw bits at times, so NaN and infinity
        // occur.
        s.speed = b.real();
        s.scrollX = b.real();
        s.scrollY = b.real();
        d.scrollSplits.push_back(s);
    }
    d.topBandSpeed = b.real();
    for (int i = 0, n = b.u8() % 6; i < n; ++i) {
        nes::ChrAnim a;
        a.kind = b.num() % 3;
        a.regionSize = 64 << (b.u8() % 3);
        a.regionStart = b.num();
        // Pages and durations draw separate lengths, up to 4 and 2, so the lists need not match.
        for (int k = 0, m = b.u8() % 5; k < m; ++k) a.pages.push_back(b.num());
        for (int k = 0, m = b.u8() % 3; k < m; ++k) a.durations.push_back(b.num());
        d.chrAnims.push_back(a);
    }
    for (int i = 0, n = b.u8() % 3; i < n; ++i) {
        nes::ScreenItem item;
        item.name = b.text();
        item.role = b.num() % 6;
        item.bgBank = b.num();
        item.curScreen = b.num();
        d.screenItems.push_back(item);
    }
    d.curScreenItem = b.num() % 4;
    d.mmc5 = b.u8() & 1;

    nes::MetaBuild build;
    build.tall = b.u8() & 1;
    build.bank = b.num();
    build.firstTile = b.num();
    build.tiles.resize(b.u8());

    const nes::GameFiles f = nes::makeGameFiles(d, build, {}, (b.u8() & 1) ? &t : nullptr, nullptr);
    // A build that reports an error is exempt. The lower bound is needed because an empty CHR
    // would pass the remainder test; 16384 passes, 12288 traps.
    if (f.error.empty() && (f.chr.size() < 8192 || f.chr.size() % 8192 != 0)) __builtin_trap();
    // Runs even after a refused build, with a fresh nametable for each HUD.
    for (const nes::Hud& h : d.huds) {
        nes::Nametable nt;
        nes::hudRender(d, h, nt);
        (void)nes::hudFields(h);
    }
    return 0;
}
