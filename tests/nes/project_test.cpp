// The project file: a full round trip of every record family, the golden bytes of a new
// document, hostile and malformed files, and the reader's clamps, defaults and fix-ups.
#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/project.h"
#include "tests/cpu_time.h"
#include "tests/temp_dir.h"

using namespace nes;
using Bytes = std::vector<unsigned char>;

namespace {

// ---------------------------------------------------------------------------------------------
// Deep comparison that names the first field that differs.

struct Diff {
    // Paths of the fields that differ, at most eight of them, so two wholly unlike documents still
    // give a short message. Paths past the eighth are dropped without a trace, but an empty list
    // still means that nothing listed below differed.
    std::vector<std::string> where;
    void add(const std::string& path) {
        if (where.size() < 8) where.push_back(path);
    }
};

// The fallback for any type without an overload of its own: it needs operator== and reports the
// value as a whole. An ordinary overload taking the exact struct is preferred over this template,
// and the vector form wins as the more specialised one. Types such as Nametable and Sprite have no
// overload, so a mismatch inside one is named no deeper than the member that holds it.
template <class T>
void cmp(Diff& d, const std::string& p, const T& a, const T& b) {
    if (!(a == b)) d.add(p);
}
// Declared ahead of the record overloads because they are ordinary functions and see just what
// stands above them. Without this line their vector members would bind to the generic form, which
// wants operator== on the elements and cannot say which index differs.
template <class T>
void cmp(Diff& d, const std::string& p, const std::vector<T>& a, const std::vector<T>& b);
// Takes both arrays by reference, so N is deduced and the two lengths must agree at compile time.
// Passing an array member to the generic form would compare the addresses of the two arrays
// instead of their contents, and report a difference for two equal documents.
template <class T, size_t N>
void cmpArr(Diff& d, const std::string& p, const T (&a)[N], const T (&b)[N]) {
    for (size_t i = 0; i < N; i++) cmp(d, p + "[" + std::to_string(i) + "]", a[i], b[i]);
}

// Compares one member and builds its path from the member's own spelling: with p equal to "state",
// F(bgBank) reports "state.bgBank". It relies on the enclosing function naming its parameters d,
// p, a and b.
#define F(x) cmp(d, p + "." #x, a.x, b.x)
// The same for members that are C arrays, which must go through cmpArr to be compared element by
// element.
#define FA(x) cmpArr(d, p + "." #x, a.x, b.x)

// The members are listed by hand in these overloads. A member added to a struct stays unchecked by
// the round-trip test until it is added to the list here as well, and nothing in the compiler will
// point that out.
void cmp(Diff& d, const std::string& p, const Layer& a, const Layer& b) {
    F(name); F(visible); F(locked); F(tiles);
}
// The composite is compared too, although no chunk of its own carries it: a loader that restored
// the layers but left the composite stale would show up here.
void cmp(Diff& d, const std::string& p, const Chr& a, const Chr& b) {
    F(banks); F(tileCount); F(activeLayer); F(layers); F(composite); F(tileProps);
}
void cmp(Diff& d, const std::string& p, const TextMap& a, const TextMap& b) {
    F(bank); F(layout); F(baseTile); F(spaceTile); F(foldCase); FA(overrides);
}
void cmp(Diff& d, const std::string& p, const Metatile& a, const Metatile& b) { FA(tiles); FA(palettes); }
void cmp(Diff& d, const std::string& p, const NtLayerDef& a, const NtLayerDef& b) {
    F(name); F(kind); F(visible); F(locked); F(opacity); F(autoBake); F(consumeOnBake); F(clashRule);
}
// The nametable and the screens are compared with operator==, so a bad cell in a map entry appears
// as something like "state.screenItems[0].screens[2]", and the cell itself has to be looked for by
// hand.
void cmp(Diff& d, const std::string& p, const ScreenItem& a, const ScreenItem& b) {
    F(name); F(bgBank); F(mapWidth); F(mapHeight); F(curScreen); F(nametable); F(screens); F(ntLayerDefs);
    F(paletteSetIndex); F(role);
}
void cmp(Diff& d, const std::string& p, const PaletteSet& a, const PaletteSet& b) { F(name); F(palettes); }
void cmp(Diff& d, const std::string& p, const ChrAnim& a, const ChrAnim& b) {
    F(name); F(kind); F(regionStart); F(regionSize); F(pages); F(durations); F(targets); F(sources); F(screen);
    F(frameLimit);
}
void cmp(Diff& d, const std::string& p, const TerrainSet& a, const TerrainSet& b) {
    F(name); FA(slots); F(eraseTile); F(edgeConnects); FA(thin); F(pieceKind); F(interior); FA(innerCorners);
    FA(slopes); FA(slopeFills);
}
void cmp(Diff& d, const std::string& p, const ObjectDir& a, const ObjectDir& b) { F(sprite); F(mirrored); }
void cmp(Diff& d, const std::string& p, const ObjTransition& a, const ObjTransition& b) {
    F(trigger); F(param); F(target);
}
void cmp(Diff& d, const std::string& p, const ObjectAction& a, const ObjectAction& b) {
    F(name); F(dirs); F(move); F(stateFlags); F(speed); F(accel); F(friction); F(gravity); F(jump); F(maxFall);
    F(transitions);
}
void cmp(Diff& d, const std::string& p, const GameObject& a, const GameObject& b) {
    F(name); F(dirCount); F(actions); F(kind); F(flags); F(health); F(damage); F(points); F(drop); F(bodyX);
    F(bodyY); F(bodyW); F(bodyH);
}
void cmp(Diff& d, const std::string& p, const ColorCycle& a, const ColorCycle& b) {
    F(name); F(palette); F(mask); F(reverse); F(frames); F(enabled); F(listSlot); F(colors);
}
void cmp(Diff& d, const std::string& p, const PalSwapStep& a, const PalSwapStep& b) { F(paletteSet); F(duration); }
void cmp(Diff& d, const std::string& p, const PalSwapAnim& a, const PalSwapAnim& b) {
    F(name); F(enabled); F(loop); F(steps);
}
void cmp(Diff& d, const std::string& p, const BossKey& a, const BossKey& b) { F(frame); F(x); F(y); F(ease); }
void cmp(Diff& d, const std::string& p, const BossMotion& a, const BossMotion& b) {
    F(startFrame); F(offX); F(offY); F(keys); F(wobbleX); F(wobbleY); F(period); F(start);
}
void cmp(Diff& d, const std::string& p, const BossAnim& a, const BossAnim& b) { F(name); F(durations); F(loop); }
void cmp(Diff& d, const std::string& p, const BossPart& a, const BossPart& b) {
    F(name); F(sprite); F(x); F(y); F(pivotX); F(pivotY); F(parent); F(flipH); F(flipV); F(background);
    F(behindBg); F(bgPalette); F(startFrame); F(offX); F(offY); F(keys); F(wobbleX); F(wobbleY); F(period);
    F(start); F(motions); F(visible);
}
void cmp(Diff& d, const std::string& p, const BossSetup& a, const BossSetup& b) {
    F(name); F(parts); F(reserve); F(flicker); F(originX); F(originY); F(durations); F(anims); F(curAnim);
}
void cmp(Diff& d, const std::string& p, const SoundEvent& a, const SoundEvent& b) { F(event); F(sound); }
void cmp(Diff& d, const std::string& p, const NtObjType& a, const NtObjType& b) {
    F(name); F(sprite); F(gameObject); F(decoration); F(color); F(propNames); F(propDefaults); F(sounds);
}
void cmp(Diff& d, const std::string& p, const ParticleLook& a, const ParticleLook& b) {
    F(kind); F(size); F(shape); F(takeColor);
}
void cmp(Diff& d, const std::string& p, const ParticleShape& a, const ParticleShape& b) {
    F(name); F(w); F(h); F(pixels);
}
void cmp(Diff& d, const std::string& p, const ParticleEmitter& a, const ParticleEmitter& b) {
    F(name); F(enabled); F(shape); F(x); F(y); F(size1); F(size2); F(angle); F(emission); F(rate); F(burstCount);
    F(burstTick); F(lifeMin); F(lifeMax); F(speedMin); F(speedMax); F(direction); F(spread); F(drag);
    F(sizeStart); F(sizeEnd); F(palette); F(colors); F(rotation); F(looks); F(olderOnTop);
}
void cmp(Diff& d, const std::string& p, const ParticleForce& a, const ParticleForce& b) {
    F(kind); F(enabled); F(x); F(y); F(angle); F(strength); F(radius); F(falloff); F(push); F(blackHole);
    F(gusts); F(turbulence); F(affects);
}
void cmp(Diff& d, const std::string& p, const ParticleEffect& a, const ParticleEffect& b) {
    F(name); F(w); F(h); F(originX); F(originY); F(frames); F(ticksPerFrame); F(seed); F(loop); F(emitters);
    F(forces); F(shapes); F(rotate);
}
void cmp(Diff& d, const std::string& p, const SoundDef& a, const SoundDef& b) {
    F(name); F(isMusic); F(number); F(previewPath);
}
void cmp(Diff& d, const std::string& p, const GameState& a, const GameState& b) { F(name); F(music); }
void cmp(Diff& d, const std::string& p, const FrameSound& a, const FrameSound& b) { F(sprite); F(frame); F(sound); }
void cmp(Diff& d, const std::string& p, const DocState::RefImage& a, const DocState::RefImage& b) {
    F(path); F(visible); F(underArt); F(gray); F(smooth); F(locked); F(flipH); F(flipV); F(placed); F(centerX);
    F(centerY); F(scale); F(rotation); F(opacity);
}
void cmp(Diff& d, const std::string& p, const HudElem& a, const HudElem& b) {
    F(kind); F(name); F(x); F(y); F(w); F(h); F(style); F(fill); F(text); F(digits); F(zeros); F(preview);
    F(full); F(half); F(empty); F(tile); F(palette);
}
void cmp(Diff& d, const std::string& p, const Hud& a, const Hud& b) {
    F(name); F(where); F(fromRow); F(rows); F(split); F(nametable); F(bgTile); F(parts);
}
void cmp(Diff& d, const std::string& p, const HudBoxStyle& a, const HudBoxStyle& b) { F(name); FA(tiles); }
void cmp(Diff& d, const std::string& p, const DocState::ScrollSplit& a, const DocState::ScrollSplit& b) {
    F(scanline); F(scrollX); F(scrollY); F(mode); F(speed);
}

// Walks two lists in step and adds the index to the path, giving names such as
// "state.chr.layers[1].name". The inner call is resolved when the template is instantiated, and
// Diff lives in this same namespace, so overloads declared after the forward declaration are
// found. A list of lists recurses through this function again.
template <class T>
void cmp(Diff& d, const std::string& p, const std::vector<T>& a, const std::vector<T>& b) {
    // Lists of unequal length are reported by their sizes alone, for instance "state.sprites.size
    // 2 vs 1". Going on would read past the end of the shorter list, and after a dropped element
    // each later index would be reported as well.
    if (a.size() != b.size()) {
        d.add(p + ".size " + std::to_string(a.size()) + " vs " + std::to_string(b.size()));
        return;
    }
    for (size_t i = 0; i < a.size(); i++) cmp(d, p + "[" + std::to_string(i) + "]", a[i], b[i]);
}

// Stands after the other record overloads because it is an ordinary function: a member held by
// value, such as chr or textMap, finds its own overload just when that is declared above.
// Otherwise it would fall back to operator==, or not compile.
void cmp(Diff& d, const std::string& p, const DocState& a, const DocState& b) {
    F(chr); F(palettes); F(nametable); F(bgBank); F(sprites); F(spriteHw); F(textMap); FA(tilePropNames);
    F(metatileSize); F(metatiles); F(mapWidth); F(mapHeight); F(curScreen); F(screens); F(ppuMask); F(chrAnims);
    F(terrainSets); F(screenItems); F(curScreenItem); F(paletteSets); F(curPaletteSet); F(gameObjects);
    F(colorCycles); F(palSwapAnims); F(bossSetups); F(mmc5); F(ntLayerDefs); F(ntObjTypes); F(particleEffects);
    F(soundDefs); F(gameStates); F(frameSounds); FA(refImages); F(huds); F(hudBoxStyles); F(templateId);
    F(templateOptions); F(musicFile); F(sfxFile); F(scrollSplits); F(topBandSpeed);
}

#undef F
#undef FA

// Gives one path per line, or an empty string for equal documents. Tests compare the result with
// "" so that a failure prints the names of the fields rather than a bare "false".
std::string differences(const DocState& a, const DocState& b) {
    Diff d;
    cmp(d, "state", a, b);
    std::string out;
    for (const std::string& w : d.where) out += w + "\n";
    return out;
}

// ---------------------------------------------------------------------------------------------
// Fixtures.

// A nametable told apart by a seed; its extras (MMC5 bytes, links) are set by the caller.
Nametable screenOf(int seed) {
    Nametable n;
    for (int i = 0; i < 960; i++) {
        // The values wrap at 256 and shift with the seed, so swapped or misplaced screens do not
        // compare equal. With seed 10 the last cell, 959, holds 959 * 7 + 10 = 6723, which is 67
        // after the wrap.
        n.tiles[i] = uint8_t(i * 7 + seed);
        n.exBank[i] = uint8_t(i + seed * 3);
        n.exPalette[i] = uint8_t((i + seed) & 3);
    }
    // One palette number for each of the 16 by 15 areas of a screen, kept within the two bits that
    // an NES attribute holds. A larger value could not come back from a packed attribute table.
    for (int i = 0; i < 240; i++) n.attributes[i] = uint8_t((i + seed) & 3);
    n.mmc5 = 1;
    return n;
}

// One layer's content with all its lists filled: stamps, paths, objects, bake records, painted
// palettes and clash overrides. The seed moves just the stamps and the object, which is enough to
// tell the contents of two layers or screens apart.
NtLayerContent contentOf(int seed) {
    NtLayerContent c;
    NtStamp st;
    st.kind = 1;
    st.x = -20 + seed;
    st.y = 300;
    st.index = 2;
    st.frame = 3;
    st.metatile = 5;
    // 0x9000 + seed lies above 32767, so a field read back as a signed 16-bit number would come
    // out negative and fail the comparison.
    st.tile = 0x9000 + seed;
    st.width = 3;
    st.height = 2;
    st.palette = 2;  // a metatile stamp's palette travels in the second layer chunk
    st.flipH = 1;
    c.stamps.push_back(st);
    // The stamp was copied into the list, so the same variable now becomes the second one. It
    // keeps the position and tile of the first but swaps the two flip flags, which catches a
    // reader that mixes them up.
    st.kind = 2;
    st.palette = 4;
    st.flipH = 0;
    st.flipV = 1;
    c.stamps.push_back(st);
    NtPath pa;
    pa.points = {{10, 20}, {-30, 40}, {250, 260}};
    pa.curve = 1;
    pa.closed = 1;
    pa.brush = 1;
    pa.terrain = 2;
    pa.brushMetatile = 7;
    pa.brushIndex = 1;
    pa.brushFrame = 4;
    pa.brushTile = 300;
    pa.brushWidth = 2;
    pa.brushHeight = 3;
    pa.palette = 1;
    pa.fillKind = 2;
    pa.fillTerrain = 1;
    pa.fillMetatile = 9;
    pa.fillTile = 513;
    pa.fillWidth = 4;
    pa.fillHeight = 5;
    pa.fillPalette = 3;
    pa.spacing = 12;
    pa.widthCells = 3;
    pa.randomFlips = 1;
    pa.solidSide = 5;
    // Uses all 32 bits with the top one set, so a seed stored in fewer bits or passed through a
    // signed field would not return the same.
    pa.seed = 0xDEADBEEF;
    c.paths.push_back(pa);
    NtObject o;
    o.type = 1;
    o.x = 100 + seed;
    o.y = -4;
    o.props = {3, -7, 30000};
    o.flipped = 1;
    c.objects.push_back(o);
    NtBakeCell bc;
    // The last cell of a screen, and below it 239, the last palette area: the upper ends of both
    // index ranges.
    bc.cell = 959;
    bc.oldTile = 1;
    bc.newTile = 2;
    bc.oldBank = 3;
    bc.newBank = 4;
    bc.oldPalette = 1;
    bc.newPalette = 2;
    c.bakeCells.push_back(bc);
    NtBakeAttr ba;
    ba.area = 239;
    ba.oldPalette = 3;
    ba.newPalette = 1;
    c.bakeAttrs.push_back(ba);
    c.bakeTiles = {5, 256 + 9, 700};
    // The list is filled with -1 and then two cells are set. Cell 900 gets 0 on purpose: a painted
    // palette 0 has to stay distinct from the -1 of an untouched cell. The clash overrides repeat
    // the pattern with area 0.
    c.paintedPalettes.assign(960, -1);
    c.paintedPalettes[5] = 2;
    c.paintedPalettes[900] = 0;
    c.clashOverrides.assign(240, -1);
    c.clashOverrides[17] = 1;
    c.clashOverrides[0] = 0;
    return c;
}

// A three-frame, two-layer sprite that gives each of the optional tail sections up to the
// hand-placed pieces and markers something to carry. The source entries are left out, since they
// have their own test further down.
Sprite richSprite() {
    Sprite sp = Sprite::make("Hero", 16, 24);
    sp.addLayer("Outline", 3, 0);
    sp.layers[1].behindBg = 1;
    sp.layers[0].locked = 1;
    sp.layers[0].palette = 2;
    sp.addFrame(0, false);
    sp.addFrame(1, false);
    for (size_t f = 0; f < sp.frames.size(); f++) {
        SpriteFrame& fr = sp.frames[f];
        // Durations of 5, 1005 and 2005: the last two need more than one byte.
        fr.duration = int(5 + f * 1000);
        for (size_t l = 0; l < fr.pixels.size(); l++)
            for (size_t i = 0; i < fr.pixels[l].size(); i++) fr.pixels[l][i] = uint8_t((i + f + l) & 3);
    }
    sp.frames[1].disabled = 1;
    sp.frames[2].handPlaced = 1;
    HandPiece hp;
    hp.x = -3;
    hp.y = 17;
    hp.layer = 1;
    hp.behind = 1;
    sp.frames[2].handPieces.push_back(hp);
    sp.originX = -5;
    sp.originY = 30;
    sp.beat = 12;
    sp.playMode = 2;
    sp.addMarker("Hand", MarkerType::Point);
    sp.addMarker("Hit box", MarkerType::Box);
    for (int f = 0; f < 3; f++)
        for (int m = 0; m < 2; m++) {
            Mark& mk = sp.markRef(f, m);
            // Marks alternate between set and unset: (frame 0, marker 1), (1, 0) and (2, 1) are
            // set. The unset ones still get a position and size below, because those must survive
            // saving too.
            mk.set = uint8_t((f + m) & 1);
            mk.x = f * 3 - m;
            mk.y = -f;
            mk.w = 8 + f;
            mk.h = 9 + m;
        }
    return sp;
}

// A document with every record family holding values other than the defaults.
DocState richState() {
    DocState s;
    s.chr.setBanks(3);
    s.chr.addLayer("Shading");
    s.chr.addLayer("Top");
    // Puts one pixel on every 37th tile of each layer. The position moves with tile and layer, and
    // the colour is 1, 2 or 3 by layer, so exchanged layers or shifted tiles cannot compare equal.
    for (size_t l = 0; l < s.chr.layers.size(); l++)
        for (int t = 0; t < 768; t += 37) s.chr.layers[l].tiles[size_t(t)].pixels[(t + l) % 64] = uint8_t(1 + l % 3);
    s.chr.layers[1].visible = 0;
    s.chr.layers[2].locked = 1;
    s.chr.activeLayer = 1;
    // Fewer tiles than the 768 that three banks hold, so the count has to be stored and cannot be
    // worked out from the banks.
    s.chr.tileCount = 700;
    // The loops above wrote straight into the layers and changed which are visible, which leaves
    // the composite behind. It has to be rebuilt before the document is compared with a loaded
    // one, and after the last change to the layers.
    s.chr.recompositeAll();
    s.chr.tileProps[3] = 0x81;
    s.chr.tileProps[767] = 0x10;
    s.bgBank = 2;

    s.palettes.set(0, 0, 0x21);
    s.palettes.set(5, 2, 0x3A);

    s.sprites.push_back(richSprite());
    s.sprites.push_back(Sprite::make("Coin", 8, 8));
    s.spriteHw.tall = 1;
    s.spriteHw.bank = 2;
    s.spriteHw.firstTile = 128;
    s.textMap.bank = 2;
    s.textMap.layout = 1;
    s.textMap.baseTile = 48;
    s.textMap.spaceTile = 5;
    s.textMap.foldCase = 0;
    s.textMap.overrides[0] = 200;
    s.textMap.overrides[1] = -2;
    s.tilePropNames[0] = "Wall";
    // An empty name is a value of its own: the loader must not take it for a missing name and put
    // the default back.
    s.tilePropNames[7] = "";
    s.metatileSize = 4;
    Metatile mt;
    for (int i = 0; i < 16; i++) mt.tiles[i] = uint8_t(i * 9);
    mt.palettes[0] = 1;
    mt.palettes[3] = 3;
    s.metatiles = {mt, Metatile{}};
    s.ppuMask = 0x21;

    // A 2x2 map whose live screen is screen 1; the stored slot of the live screen is in step.
    s.mapWidth = 2;
    s.mapHeight = 2;
    s.curScreen = 1;
    for (int i = 0; i < 4; i++) s.screens.push_back(screenOf(10 + i));
    // The live nametable is a copy of the current screen's slot. Whatever is changed in one from
    // here on has to be changed in the other.
    s.nametable = s.screens[1];
    s.mmc5 = 1;

    // Layer definitions and object types.
    NtLayerDef bake;
    bake.name = "Deco";
    bake.kind = 1;
    // 51 of 255 steps: a fraction that one byte can hold exactly, so the loaded float can be
    // compared with == and needs no tolerance.
    bake.opacity = 51.0f / 255.0f;
    bake.autoBake = 1;
    bake.clashRule = 1;
    NtLayerDef objs;
    objs.name = "Enemies";
    objs.kind = 2;
    objs.visible = 0;
    objs.locked = 1;
    objs.opacity = 1.0f;
    objs.consumeOnBake = 1;
    s.ntLayerDefs = {bake, objs};
    NtObjType ty;
    ty.name = "Goomba";
    ty.sprite = 1;
    ty.gameObject = -1;
    ty.decoration = 1;
    ty.color = 0x80112233u;
    ty.propNames = {"speed", "hp"};
    ty.propDefaults = {2, -1};
    ty.sounds = {{"die", 1}, {"hit", -1}};
    s.ntObjTypes = {ty, NtObjType{}};
    // Set on the live nametable and, on the next line, on slot 1 of the screens. MAPS loads the
    // live screen from its stored slot, so content given to one side alone would come back
    // different from what was saved. The sound and palette-set links below are doubled for the
    // same reason.
    s.nametable.layerContents = {contentOf(1), contentOf(2)};
    s.screens[1].layerContents = s.nametable.layerContents;
    // Screen 3 has an empty first layer before a filled second one, so the position of a layer's
    // content has to be kept even when there is nothing in it.
    s.screens[3].layerContents = {NtLayerContent{}, contentOf(3)};
    s.nametable.soundIndex = 1;
    s.screens[1].soundIndex = 1;
    s.screens[2].soundIndex = 0;
    s.nametable.paletteSetIndex = 2;
    s.screens[1].paletteSetIndex = 2;
    // Larger than a byte, and past the three palette sets that the document has. The link is
    // expected back as it was, not limited to the sets that exist.
    s.screens[0].paletteSetIndex = 300;

    // Screens list: entry 0 is current (its stored copy mirrors the live fields), entry 1 a
    // one-screen map, entry 2 a two-screen map.
    ScreenItem e0;
    e0.name = "Level 1";
    e0.bgBank = s.bgBank;
    e0.mapWidth = 2;
    e0.mapHeight = 2;
    e0.curScreen = 1;
    // Taken after the live nametable, screens and definitions have reached their final values. A
    // change to any of them below this line would leave the entry and the live fields out of step.
    e0.nametable = s.nametable;
    e0.screens = s.screens;
    e0.ntLayerDefs = s.ntLayerDefs;
    e0.paletteSetIndex = 1;
    e0.role = 0;
    ScreenItem e1;
    e1.name = "Title";
    e1.bgBank = 1;
    e1.nametable = screenOf(40);
    e1.nametable.soundIndex = 0;
    e1.role = 1;
    e1.ntLayerDefs = {objs};
    e1.nametable.layerContents = {contentOf(4)};
    ScreenItem e2;
    e2.name = "Ending";
    e2.bgBank = 0;
    e2.mapWidth = 2;
    e2.mapHeight = 1;
    e2.curScreen = 1;
    e2.screens = {screenOf(50), screenOf(51)};
    // Must equal the slot named by curScreen, which is screen 1, just as for the live map.
    e2.nametable = e2.screens[1];
    e2.role = 4;
    e2.paletteSetIndex = 0;
    s.screenItems = {e0, e1, e2};
    s.curScreenItem = 0;

    // Palette sets: the live palettes are set 1.
    PaletteSet ps;
    ps.name = "Day";
    s.paletteSets.push_back(ps);
    ps.name = "Night";
    ps.palettes = s.palettes;
    s.paletteSets.push_back(ps);
    // The variable still holds the night palettes, so the third set differs from the second by its
    // name and a single colour.
    ps.name = "Cave";
    ps.palettes.set(1, 1, 0x02);
    s.paletteSets.push_back(ps);
    s.curPaletteSet = 1;

    // CHR animations in mixed order: swap, copy, swap, cells.
    ChrAnim swap;
    swap.name = "Water";
    swap.kind = 0;
    swap.regionStart = 128;
    swap.regionSize = 128;
    swap.pages = {0, 1, 5};
    swap.durations = {8, 300, 1};
    ChrAnim copy;
    copy.name = "Torch";
    copy.kind = 1;
    copy.targets = {3, 4, 255};
    // Each row has one source for each of the three targets. -2 and 32767 sit at the edges that
    // ValuesLoadBackAsSaved checks as well.
    copy.sources = {{10, -1, -2}, {600, 7, 32767}};
    copy.durations = {4, 6};
    copy.screen = 0;
    copy.frameLimit = 100;
    ChrAnim swap2 = swap;
    swap2.name = "Lava";
    swap2.regionStart = 0;
    swap2.regionSize = 256;
    swap2.pages = {2};
    swap2.durations = {60};
    ChrAnim cells;
    cells.name = "Sign";
    cells.kind = 2;
    cells.targets = {0, 959};
    cells.sources = {{256 + 5, -1}};
    cells.durations = {30};
    cells.screen = 3;
    cells.frameLimit = 512;
    // Kind 0 is stored in CHRA and the other kinds in CHR2, so a reader that just appended one
    // list to the other would return swap, swap, copy, cells. The interleaved order proves that
    // the positions are stored and restored.
    s.chrAnims = {swap, copy, swap2, cells};

    TerrainSet ts;
    ts.name = "Grass";
    for (int i = 0; i < 16; i++) ts.slots[i] = int16_t(i * 20);
    ts.slots[0] = -1;
    ts.eraseTile = 7;
    ts.edgeConnects = 0;
    ts.thin[0] = 300;
    ts.thin[1] = -1;
    ts.thin[2] = 12;
    ts.pieceKind = 2;
    ts.interior = 400;
    ts.innerCorners[2] = 21;
    ts.slopes[3] = 25;
    ts.slopeFills[1] = 32;
    s.terrainSets = {ts, TerrainSet{}};

    GameObject go;
    go.name = "Player";
    go.dirCount = 4;
    go.kind = 0;
    go.flags = 0x0B;
    go.health = 200;
    go.damage = 3;
    // Above 32767, so the points must be read as an unsigned 16-bit number; the health of 200 does
    // the same for a byte.
    go.points = 40000;
    go.drop = 1;
    go.bodyX = -6;
    go.bodyY = -20;
    go.bodyW = 12;
    go.bodyH = 20;
    ObjectAction act;
    act.name = "Walk";
    act.dirs = {{"Hero", 0}, {"Hero", 1}, {"", 0}, {"Coin", 1}};
    act.move = 3;
    act.stateFlags = 0x25;
    // These speeds are sums of a few powers of two, so they have exact binary forms and survive a
    // fixed-point or float field without rounding.
    act.speed = 1.5f;
    act.accel = 0.25f;
    act.friction = 0.0625f;
    act.gravity = 0.5f;
    act.jump = 3.75f;
    act.maxFall = 6.0f;
    act.transitions = {{4, 30, 1}, {14, -200, 0}};
    go.actions = {act, act};
    go.actions[1].name = "Jump";
    GameObject go2;
    go2.name = "Coin";
    go2.dirCount = 1;
    go2.actions.resize(1);
    go2.actions[0].dirs.resize(1);
    go2.drop = -1;
    s.gameObjects = {go, go2};

    ColorCycle cc;
    cc.name = "Glow";
    cc.palette = 6;
    cc.mask = 0x0A;
    cc.reverse = 1;
    // The condition is constant and true, so the value is 65535, the largest that the two-byte
    // frame count can hold.
    cc.frames = 70000 > 65535 ? 65535 : 1;
    cc.enabled = 0;
    cc.listSlot = 3;
    cc.colors = {0x01, 0x3F, 0x20};
    s.colorCycles = {cc, ColorCycle{}};
    PalSwapAnim sw;
    sw.name = "Flash";
    sw.enabled = 1;
    sw.loop = 0;
    sw.steps = {{2, 5}, {0, 65535}, {-1, 3}};  // -1: a step whose set was deleted
    s.palSwapAnims = {sw};

    BossSetup boss;
    boss.name = "Dragon";
    boss.reserve = 12;
    boss.flicker = 2;
    boss.originX = -10;
    boss.originY = 180;
    boss.durations = {4, 8, 12};
    BossAnim idle;
    idle.name = "Idle";
    idle.durations = {6, 6};
    BossAnim roar;
    roar.name = "Roar";
    roar.loop = 0;
    roar.durations = {20};
    boss.anims = {idle, roar};
    boss.curAnim = 1;
    BossPart head;
    head.name = "Head";
    head.sprite = 0;
    head.x = 40;
    head.y = -50;
    head.pivotX = 3;
    head.pivotY = -1;
    head.parent = -1;
    head.flipH = 1;
    head.background = 0;
    head.behindBg = 1;
    head.bgPalette = 2;
    head.startFrame = 2;
    // Both offset lists have the same length on purpose. The writer pads the shorter one with
    // zeros, as BossFormatOneAndClamps shows, and a padded list would no longer equal the
    // original.
    head.offX = {1, 2, 3};
    head.offY = {-1, -2, -3};
    head.keys = {{0, 1, 2, 0}, {4, -3, 5, 4}};
    head.wobbleX = 3;
    head.wobbleY = -2;
    head.period = 40;
    head.start = 7;
    BossMotion mo;
    mo.startFrame = 1;
    mo.offX = {5};
    mo.offY = {6};
    mo.keys = {{2, 3, 4, 3}};
    mo.wobbleX = 1;
    mo.period = 9;
    mo.start = 2;
    // Two motions to match the two animations, the second with nothing but defaults, so that an
    // empty record in the list is also stored.
    head.motions = {mo, BossMotion{}};
    // A copy of the head, so the jaw shares its offsets, wobble and motions. The lines below
    // change the name, parent, flags and keys; clearing the keys leaves a part with offsets but no
    // keys.
    BossPart jaw = head;
    jaw.name = "Jaw";
    jaw.parent = 0;
    jaw.background = 1;
    jaw.visible = 0;
    jaw.flipV = 1;
    jaw.keys.clear();
    boss.parts = {head, jaw};
    s.bossSetups = {boss};

    ParticleEffect fx;
    fx.name = "Sparks";
    fx.w = 48;
    fx.h = 16;
    fx.originX = -3;
    fx.originY = 40;
    fx.frames = 200;
    fx.ticksPerFrame = 3;
    fx.seed = 0x12345678;
    fx.loop = 0;
    fx.rotate = 45.5f;
    ParticleEmitter em;
    em.name = "Jet";
    em.enabled = 0;
    em.shape = 2;
    em.x = 1.5f;
    em.y = -2.25f;
    em.size1 = 10;
    em.size2 = 3;
    em.angle = 30;
    em.emission = 1;
    em.rate = 0.25f;
    em.burstCount = 100;
    em.burstTick = 7;
    em.lifeMin = 5;
    em.lifeMax = 500;
    // 0.1 has no exact binary form, so this compares equal after loading just if the float comes
    // back with its full precision.
    em.speedMin = 0.1f;
    em.speedMax = 2.5f;
    em.direction = 270;
    em.spread = 45;
    em.drag = 0.05f;
    em.sizeStart = 3;
    em.sizeEnd = 1;
    em.palette = 3;
    em.colors = {1, 2, 3, 0, 1};
    em.rotation = -15.0f;
    em.looks = {{0, 2, 0, 0}, {1, 1, 1, 1}};
    em.olderOnTop = 1;
    fx.emitters = {em, ParticleEmitter{}};
    ParticleForce fo;
    fo.kind = 1;
    fo.enabled = 1;
    fo.x = 3;
    fo.y = 4;
    fo.angle = 270;
    fo.strength = 0.5f;
    fo.radius = 20;
    fo.falloff = 2;
    fo.push = 1;
    fo.blackHole = 1;
    fo.gusts = 0.25f;
    fo.turbulence = 0.125f;
    fo.affects = 0x5;
    fx.forces = {fo};
    ParticleShape sh;
    sh.name = "Star";
    sh.w = 3;
    sh.h = 2;
    sh.pixels = {0, 1, 2, 3, 2, 1};
    fx.shapes = {sh, ParticleShape{}};
    s.particleEffects = {fx, ParticleEffect{}};

    s.soundDefs = {{"Theme", 1, 3, "music/theme.ogg"}, {"Jump", 0, -1, ""}};
    s.gameStates = {{"Title", 0}, {"Pause", -1}};
    s.frameSounds = {{"Hero", 2, 1}};

    s.refImages[0].path = "refs/level.png";
    s.refImages[0].gray = 1;
    s.refImages[0].placed = 1;
    s.refImages[0].centerX = 12.5f;
    s.refImages[0].scale = 2.0f;
    s.refImages[0].rotation = 90.0f;
    s.refImages[0].opacity = 0.75f;
    // The second picture is left at its defaults between two that are filled in. A file that
    // stored just the used pictures without their places would load this one into the wrong slot.
    s.refImages[2].path = "C:/pics/tile.png";
    s.refImages[2].visible = 0;
    s.refImages[2].smooth = 0;
    s.refImages[2].flipH = 1;
    s.refImages[2].flipV = 1;
    s.refImages[2].locked = 1;
    s.refImages[2].underArt = 1;

    HudBoxStyle style;
    style.name = "Frame";
    for (int i = 0; i < 9; i++) style.tiles[i] = 200 + i;
    s.hudBoxStyles = {style};
    Hud hud;
    hud.name = "Status";
    hud.where = 2;
    hud.fromRow = 20;
    hud.rows = 6;
    hud.split = 2;
    hud.nametable = 3;
    hud.bgTile = -1;
    HudElem box;
    box.kind = 0;
    box.w = 32;
    box.h = 6;
    box.fill = false;
    HudElem num;
    num.kind = 2;
    num.name = "Score";
    num.x = 8;
    num.y = 1;
    num.digits = 7;
    num.zeros = false;
    num.preview = 1230;
    num.palette = 2;
    HudElem meter;
    meter.kind = 3;
    meter.name = "Health";
    meter.full = 10;
    meter.half = 11;
    meter.empty = 12;
    meter.text = "HP";
    meter.tile = 99;
    hud.parts = {box, num, meter};
    s.huds = {hud};

    s.templateId = "topdown";
    // Options are kept per game type, including one that is not the chosen templateId. The value
    // -70000 needs more than 16 bits and a sign.
    s.templateOptions["topdown"]["SPEED"] = 3;
    s.templateOptions["topdown"]["BIG"] = -70000;
    s.templateOptions["platformer"]["JUMP"] = 12;
    s.musicFile = "music.s";
    s.sfxFile = "sfx.s";
    DocState::ScrollSplit band;
    band.scanline = 32;
    // Whole numbers on purpose, because the saved scroll position loses its fraction. The two
    // speeds are multiples of 1/256, which the 8.8 field keeps exactly.
    band.scrollX = 12;
    band.scrollY = -7;
    band.mode = 2;
    band.speed = 0.75f;
    s.scrollSplits = {band};
    s.topBandSpeed = 0.25f;
    return s;
}

// Small builders for hand-made files.
void u16(Bytes& b, unsigned v) { putU16(b, v); }
void u32(Bytes& b, unsigned v) { putU32(b, v); }

// Eight magic bytes and a four-byte version: 12 bytes, which is where chunks() starts to walk.
Bytes header(uint32_t version = 1) {
    Bytes b(kProjMagic, kProjMagic + 8);
    u32(b, version);
    return b;
}

// Writes its arguments unchecked, so the tests can ask for counts that no real document has. The
// four numbers make the 16 bytes that the reader needs before it looks at the chunk at all.
Bytes chrh(unsigned banks, unsigned tiles = 256, unsigned active = 0, unsigned bg = 0) {
    Bytes p;
    u32(p, banks);
    u32(p, tiles);
    u32(p, active);
    u32(p, bg);
    return p;
}

// Two flag bytes, the name behind a two-byte length, then 4096 bytes a bank: 256 tiles of 64
// pixels at two bits each. With one bank and the name "L" that is 2 + 3 + 4096 = 4101 bytes, a
// number the length tests below depend on.
Bytes layr(unsigned banks, const std::string& name = "L") {
    Bytes p{1, 0};
    putStr(p, name);
    p.resize(p.size() + size_t(banks) * 4096, 0);
    return p;
}

// The smallest loadable file: one bank, one layer.
Bytes minimalFile() {
    // CHRH has to come before LAYR, because the bank count decides how long a layer must be. The
    // file has no end chunk, so tests can append more chunks and have them read; whatever follows
    // an ENDF is not.
    Bytes f = header();
    putChunk(f, "CHRH", chrh(1));
    putChunk(f, "LAYR", layr(1));
    return f;
}

bool decode(const Bytes& f, DocState& out, std::string& msg) { return decodeProject(f, out, msg); }

DocState decodeOk(const Bytes& f) {
    DocState s;
    // A failed load is recorded but does not stop the caller, since an ASSERT cannot be used in a
    // function that returns a value. The test then goes on with whatever state the decoder left,
    // so look at this message first when several checks fail together.
    std::string msg;
    EXPECT_TRUE(decodeProject(f, s, msg)) << msg;
    return s;
}

// The minimal file plus one more chunk.
DocState withChunk(const char* tag, const Bytes& payload) {
    Bytes f = minimalFile();
    putChunk(f, tag, payload);
    return decodeOk(f);
}

// Every chunk of a file as (tag, payload).
std::vector<std::pair<std::string, Bytes>> chunks(const Bytes& f) {
    // A small reader independent of the one under test, for files known to be well formed. It
    // checks no length against the end of the file, so a truncated or corrupt file must not be
    // passed in.
    std::vector<std::pair<std::string, Bytes>> out;
    size_t pos = 12;
    // The subtraction is unsigned: the file must have at least its 12 header bytes, or the
    // difference wraps to a huge number. Fewer than eight bytes at the end cannot be a chunk head
    // and end the walk.
    while (f.size() - pos >= 8) {
        // The length is little-endian. The layer of a new document has the bytes 0B 20 00 00,
        // which is 11 + 32 * 256 = 8203. The top byte is widened before its shift so that a value
        // of 0x80 or more does not land in the sign bit of an int.
        size_t len = f[pos + 4] | f[pos + 5] << 8 | f[pos + 6] << 16 | size_t(f[pos + 7]) << 24;
        out.emplace_back(std::string(f.begin() + pos, f.begin() + pos + 4),
                         Bytes(f.begin() + pos + 8, f.begin() + pos + 8 + len));
        pos += 8 + len;
    }
    return out;
}

Bytes rebuild(const std::vector<std::pair<std::string, Bytes>>& cs) {
    // Starts from a fresh header and works out each length again from the payload, so tests can
    // drop a chunk or replace its payload without patching lengths. The order of the chunks stays
    // as given.
    Bytes f = header();
    for (const auto& c : cs) putChunk(f, c.first.c_str(), c.second);
    return f;
}

Bytes payloadOf(const Bytes& f, const std::string& tag) {
    // Returns the first match. A chunk that is missing and a chunk without payload both give an
    // empty result, so this cannot tell the two apart; for chunks that repeat, such as LAYR, use
    // chunks() instead.
    for (auto& c : chunks(f))
        if (c.first == tag) return c.second;
    return Bytes();
}

uint64_t fnv1a(const Bytes& b) {
    // The 64-bit FNV-1a hash: xor in a byte, then multiply, with overflow wrapping as unsigned
    // arithmetic does. The order of the bytes matters, so two swapped fields change the result
    // even though the size stays the same.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : b) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

}  // namespace

// =============================================================================================
// Round trip.

TEST(ProjectFile, EveryRecordFamilyRoundTrips) {
    const DocState original = richState();
    ProjectNotes notes;
    Bytes first = encodeProject(original, &notes);
    // No note means the writer cut nothing. If richState grew past a limit, this fails before the
    // comparison would report a confusing difference.
    EXPECT_TRUE(notes.empty());

    DocState loaded;
    std::string msg;
    ASSERT_TRUE(decodeProject(first, loaded, msg)) << msg;
    EXPECT_EQ(differences(original, loaded), "");

    // Saving the loaded document again catches what the field comparison cannot: a member missing
    // from the lists above, or a load that would make the next save write other chunks. The sizes
    // are compared first because they make a readable failure; the bytes are compared inside
    // EXPECT_TRUE so that a mismatch does not print the whole file.
    Bytes second = encodeProject(loaded);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
}

TEST(ProjectFile, WritesTheChunksInOrder) {
    std::vector<std::string> tags;
    for (auto& c : chunks(encodeProject(richState()))) tags.push_back(c.first);
    // LAYR appears once per layer and SPRT once per sprite. SROL and NLDF describe the entries of
    // the screens list yet stand before SCRN, so the reader has to hold their data until the list
    // itself arrives. No SIDE or SFIL is expected, since no side-file details were passed to the
    // encoder.
    std::vector<std::string> want = {"SEAL", "CHRH", "LAYR", "LAYR", "LAYR", "SPRT", "SPRT", "SPHW", "TXFM", "PALT",
                                     "NAMT", "PROP", "MTIL", "MAPS", "PPUM", "OBJS", "PSET", "TERR", "TER2",
                                     "TER3", "TER4", "OBJ2", "PFX1", "PFX2", "REF1", "GAM3", "HUD1", "CHRA",
                                     "CHR2", "PCYC", "BOSS", "BOSA", "MMC5", "NTLY", "NTL2", "NTL3", "SNDS",
                                     "SPAL", "SPLT", "MUS1", "SROL", "NLDF", "SCRN", "ENDF"};
    EXPECT_EQ(tags, want);
}

TEST(ProjectFile, SaveAndLoadThroughTheDocument) {
    const TempDir dir;
    const std::string path = dir / "roundtrip.pxp";
    Document doc;
    doc.state = richState();
    doc.chrDirty = doc.projectDirty = 1;
    std::string msg;
    ASSERT_TRUE(saveProject(doc, path, msg)) << msg;
    EXPECT_EQ(doc.projectPath, path);
    EXPECT_EQ(doc.projectDirty, 0);
    EXPECT_EQ(doc.chrDirty, 1);  // saving the project leaves the CHR file's own flag alone

    Document other;
    // Gives the second document an undo step, a changed bank and a CHR path, so that the checks
    // after the load can show that all three were replaced or cleared.
    other.beginEdit(EditTiles);
    other.state.bgBank = 1;
    other.chrPath = "x.chr";
    const int rev = other.revision;
    ASSERT_TRUE(loadProject(other, path, msg)) << msg;
    EXPECT_EQ(differences(doc.state, other.state), "");
    EXPECT_EQ(other.projectPath, path);
    EXPECT_EQ(other.chrPath, "");
    // A load that succeeds moves the revision on, by exactly two, while a refused load must leave
    // it alone, as the malformed files show further down.
    EXPECT_EQ(other.revision, rev + 2);
    EXPECT_TRUE(other.undoStack.empty());
    EXPECT_EQ(other.projectDirty, 0);
}

// =============================================================================================
// Golden new document.

TEST(ProjectFile, NewDocumentGoldenBytes) {
    Bytes f = encodeProject(DocState());
    // header 12; SEAL 8; CHRH 8+16; LAYR 8+4+7+8192; SPHW 8+3; TXFM 8+197; PALT 8+32; NAMT 8+1024;
    // PROP 8+(16+45 name bytes)+512; PPUM 8+1; ENDF 8. A new document writes nothing else.
    const size_t expected = 12 + 8 + 24 + 8211 + 11 + 205 + 40 + 1032 + 581 + 9 + 8;
    // The sum above comes to 10141, and the next line pins that number by itself. The 512 bytes in
    // PROP are one for each tile of the two default banks, and the 8192 in LAYR are those banks'
    // pixels.
    EXPECT_EQ(f.size(), expected);
    EXPECT_EQ(f.size(), 10141u);
    std::vector<std::string> tags;
    for (auto& c : chunks(f)) tags.push_back(c.first);
    EXPECT_EQ(tags, (std::vector<std::string>{"SEAL", "CHRH", "LAYR", "SPHW", "TXFM", "PALT", "NAMT", "PROP",
                                              "PPUM", "ENDF"}));
    // The header, the SEAL chunk with length 0, and then CHRH: length 16, 2 banks, 0x200 = 512
    // tiles, active layer 0 and background bank 0. That makes 12 + 8 + 24 = 44 bytes.
    const Bytes head = {'P', 'X', 'R', 'N', 'P', 'R', 'O', 'J', 1,   0,   0,   0,   'S', 'E', 'A', 'L',
                        0,   0,   0,   0,   'C', 'H', 'R', 'H', 16,  0,   0,   0,   2,   0,   0,   0,
                        0,   2,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0};
    EXPECT_TRUE(Bytes(f.begin(), f.begin() + head.size()) == head);
    EXPECT_EQ(payloadOf(f, "SPHW"), (Bytes{0, 1, 0}));
    // Covers the bytes that the checks above do not look at, such as the default palettes and text
    // map. A changed default alters the hash even when all the sizes stay the same; the failure
    // message prints the new value in hex.
    EXPECT_EQ(fnv1a(f), 0xef9db9f36cf26488ull) << std::hex << fnv1a(f);
}

// =============================================================================================
// Malformed files: each gives its message and leaves the open document exactly as it was.

TEST(ProjectFile, MalformedFilesAreRefusedAndTheDocumentIsUntouched) {
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* message;
    };
    // Builds a valid 54-byte record and lets the case spoil it. The cases index it directly: the
    // width is at byte 3, the layer count at 7, the frame count at 15, the first frame at 17 to
    // 22, tail A from 23, tail B from 29, the behind flag at 31 and the marker count at 32. A byte
    // inserted anywhere moves all those that follow, so the case offsets must then be changed too.
    auto withSprt = [](std::function<void(Bytes&)> edit) {
        Bytes f = minimalFile();
        Bytes p;
        putStr(p, "S");
        u16(p, 2);
        u16(p, 2);
        u16(p, 1);
        p.insert(p.end(), {0, 1, 0});
        putStr(p, "L");
        u16(p, 1);  // frames
        u16(p, 6);
        p.insert(p.end(), {1, 2, 3, 0});
        p.insert(p.end(), {0, 0, 0, 0, 6, 0});  // tail A
        p.insert(p.end(), {0, 0});              // tail B
        p.insert(p.end(), {0});                 // tail C: behind flags
        u16(p, 1);                              // one marker
        putStr(p, "M");
        p.push_back(0);
        u32(p, 0xFF00FF00);
        p.push_back(0);
        u16(p, 0);                                  // no pieces
        p.insert(p.end(), {1, 1, 0, 2, 0, 8, 0, 8, 0});  // the mark
        edit(p);
        putChunk(f, "SPRT", p);
        return f;
    };
    std::vector<Case> cases = {
        {"empty file", [] { return Bytes(); }, "Not a Pixaroon project file"},
        {"11 bytes",
         [] {
             Bytes h = header();
             h.pop_back();
             return h;
         },
         "Not a Pixaroon project file"},
        {"bad magic",
         [] {
             Bytes f = minimalFile();
             f[3] = 'X';
             return f;
         },
         "Not a Pixaroon project file"},
        {"version 2",
         [] {
             Bytes f = minimalFile();
             f[8] = 2;
             return f;
         },
         "This project was saved by a newer Pixaroon"},
        {"version 0x80000000",
         [] {
             Bytes f = minimalFile();
             // Sets the top byte of the version. Compared as a signed number the version would be
             // negative and pass for an old file, so it has to be treated as unsigned.
             f[11] = 0x80;
             return f;
         },
         "This project was saved by a newer Pixaroon"},
        {"header only", [] { return header(); }, "Project file has no CHR data"},
        {"19 bytes",
         [] {
             Bytes f = header();
             // Seven bytes after the header are too few for a chunk head. They count as stray
             // bytes, so the complaint is about the absent CHR data and not about truncation.
             f.resize(19, 0);
             return f;
         },
         "Project file has no CHR data"},
        {"length one past the end",
         [] {
             Bytes f = minimalFile();
             // The LAYR chunk is 8 head bytes, 4 bytes of flags and name length, 1 byte of name
             // and 4096 of pixels, so the subtraction finds its start and the 4 added at the end
             // its length field. The length 4101 is 0x1005, so raising the low byte gives 4102
             // with no carry: one byte more than the file has.
             f[f.size() - 8 - 4 - 4096 - 1 + 4]++;  // the LAYR length field
             return f;
         },
         "Project file is truncated"},
        {"length 0xFFFFFFFF",
         [] {
             Bytes f = minimalFile();
             putChunk(f, "PPUM", Bytes{1});
             // The PPUM chunk has one payload byte, so its length field is the four bytes just
             // before the last one. Adding such a length to the position must not wrap around to a
             // place inside the file.
             for (int i = 0; i < 4; i++) f[f.size() - 5 + i] = 0xFF;
             return f;
         },
         "Project file is truncated"},
        {"payload cut short",
         [] {
             Bytes f = minimalFile();
             f.resize(f.size() - 100);
             return f;
         },
         "Project file is truncated"},
        {"no CHRH",
         [] {
             Bytes f = header();
             putChunk(f, "PPUM", Bytes{1});
             return f;
         },
         "Project file has no CHR data"},
        {"CHRH without layers",
         [] {
             Bytes f = header();
             putChunk(f, "CHRH", chrh(1));
             return f;
         },
         "Project file has no CHR data"},
        {"CHRH too short, so skipped",
         [] {
             Bytes f = header();
             // 15 bytes, one fewer than the four numbers take. The chunk is passed over rather
             // than refused, so the load goes on to find that no CHR header was read.
             putChunk(f, "CHRH", Bytes(15, 1));
             return f;
         },
         "Project file has no CHR data"},
        {"bank count 0",
         [] {
             Bytes f = header();
             putChunk(f, "CHRH", chrh(0));
             return f;
         },
         "Project has an invalid bank count"},
        {"bank count 257",
         [] {
             Bytes f = header();
             // Valid counts run from 1 to 256. No layer follows, yet the message is about the bank
             // count, so the count is judged as soon as the header is read and not at the end of
             // the file.
             putChunk(f, "CHRH", chrh(257));
             return f;
         },
         "Project has an invalid bank count"},
        {"LAYR before CHRH",
         [] {
             Bytes f = header();
             putChunk(f, "LAYR", layr(1));
             putChunk(f, "CHRH", chrh(1));
             return f;
         },
         "Project layer data is invalid"},
        {"LAYR one byte long",
         [] {
             Bytes f = header();
             putChunk(f, "CHRH", chrh(1));
             Bytes p = layr(1);
             // One byte too many is refused just like one too few: the payload must be exactly as
             // long as the bank count says.
             p.push_back(0);
             putChunk(f, "LAYR", p);
             return f;
         },
         "Project layer data is invalid"},
        {"LAYR of 3 bytes",
         [] {
             Bytes f = header();
             putChunk(f, "CHRH", chrh(1));
             putChunk(f, "LAYR", Bytes{1, 0, 0});
             return f;
         },
         "Project layer data is invalid"},
        {"33 layers",
         [] {
             Bytes f = header();
             putChunk(f, "CHRH", chrh(1));
             // One more than the 32 layers a document may have.
             for (int i = 0; i < 33; i++) putChunk(f, "LAYR", layr(1));
             return f;
         },
         "Project layer data is invalid"},
        {"bank count changed after the layers",
         [] {
             Bytes f = minimalFile();
             // The layer already read holds the pixels of one bank. Accepting two banks now would
             // leave it shorter than the rest of the document assumes.
             putChunk(f, "CHRH", chrh(2));
             return f;
         },
         "Project layer data is invalid"},
        {"sprite 9 layers", [&] { return withSprt([](Bytes& p) { p[7] = 9; }); }, "Project sprite data is invalid"},
        {"sprite width 0", [&] { return withSprt([](Bytes& p) { p[3] = 0; }); }, "Project sprite data is invalid"},
        {"sprite width 129", [&] { return withSprt([](Bytes& p) { p[3] = 129; }); }, "Project sprite data is invalid"},
        {"sprite frame count 0",
         [&] { return withSprt([](Bytes& p) { p[15] = 0; }); },
         "Project sprite data is invalid"},
        {"sprite frame count 257",
         [&] {
             return withSprt([](Bytes& p) {
                 // The count is stored low byte first, so 1 and 1 make 0x0101 = 257, one past the
                 // limit of 256.
                 p[15] = 1;
                 p[16] = 1;
             });
         },
         "Project sprite data is invalid"},
        {"sprite header cut",
         [&] { return withSprt([](Bytes& p) { p.resize(6); }); },
         "Project sprite data is invalid"},
        {"sprite cut inside a frame",
         [&] { return withSprt([](Bytes& p) { p.resize(20); }); },
         "Project sprite data is truncated"},
        {"sprite cut inside section C",
         [&] { return withSprt([](Bytes& p) { p.pop_back(); }); },
         "Project sprite data is truncated"},
        {"sprite claiming 65535 markers",
         [&] {
             return withSprt([](Bytes& p) {
                 // The announced 65535 markers cannot fit in the 20 bytes left after the count, so
                 // the record must be refused as truncated.
                 p[32] = 0xFF;
                 p[33] = 0xFF;
             });
         },
         "Project sprite data is truncated"},
        {"sprite frames past the document's limit",
         [] {
             Bytes f = minimalFile();
             Bytes p;
             putStr(p, "S");
             for (unsigned v : {1u, 1u, 1u}) u16(p, v);
             p.insert(p.end(), {0, 1, 0});
             putStr(p, "L");
             u16(p, 256);
             for (int i = 0; i < 256; i++) p.insert(p.end(), {6, 0, 1});
             // Each chunk is a valid one-pixel sprite of 256 frames; it is their total that goes
             // too far. With the limit at 32768 the loop writes 129 chunks, 33024 frames in all,
             // so the check has to add up over sprites and cannot look at one alone.
             for (unsigned i = 0; i <= proj::kMaxSpriteFrames / 256; i++) putChunk(f, "SPRT", p);
             return f;
         },
         "Project sprite data is invalid"},
        {"nametable of 1000 bytes",
         [] {
             Bytes f = minimalFile();
             putChunk(f, "NAMT", Bytes(1000, 0));
             return f;
         },
         "Project nametable data is invalid"},
        {"nametable of 0 bytes",
         [] {
             Bytes f = minimalFile();
             // An empty nametable chunk is refused, whereas a short CHRH or PALT is skipped. Sizes
             // of 960 and 1024 bytes are read in the tests below.
             putChunk(f, "NAMT", Bytes());
             return f;
         },
         "Project nametable data is invalid"},
    };

    const TempDir dir;
    const std::string path = dir / "bad.pxp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes f = c.make();
        // The output starts as a full document and must be the same after the failure, so the
        // decoder may hand over its result just when the whole file has been accepted, even if the
        // bad chunk comes last.
        DocState out = richState();
        std::string msg = "before";
        EXPECT_FALSE(decode(f, out, msg));
        EXPECT_EQ(msg, c.message);
        EXPECT_EQ(differences(out, richState()), "");

        // Through the document: state, paths, flags, revision and history stay.
        FILE* fp = std::fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        // Skips the write for the empty file, whose vector may have a null data pointer; the file
        // still exists with a length of zero.
        if (!f.empty()) std::fwrite(f.data(), 1, f.size(), fp);
        std::fclose(fp);
        Document doc;
        doc.state = richState();
        // Leaves one undo step and sets the nametable's unsaved flag. Both have to outlive the
        // refused load and are checked at the end of the loop.
        doc.beginEdit(EditNametable);
        doc.state.bgBank = 1;
        doc.chrPath = "a.chr";
        doc.projectPath = "old.pxp";
        const int rev = doc.revision;
        // Taken after the edits above, so it stands for the document exactly as it was when the
        // load was tried.
        const Bytes before = encodeProject(doc.state);
        msg.clear();
        EXPECT_FALSE(loadProject(doc, path, msg));
        EXPECT_EQ(msg, c.message);
        EXPECT_TRUE(encodeProject(doc.state) == before);
        EXPECT_EQ(doc.chrPath, "a.chr");
        EXPECT_EQ(doc.projectPath, "old.pxp");
        EXPECT_EQ(doc.namDirty, 1);
        EXPECT_EQ(doc.revision, rev);
        EXPECT_EQ(doc.undoStack.size(), 1u);
    }
}

TEST(ProjectFile, UnreadableAndUnwritablePaths) {
    Document doc;
    std::string msg;
    EXPECT_FALSE(loadProject(doc, "/nonexistent/dir/x.pxp", msg));
    EXPECT_EQ(msg, "Could not read /nonexistent/dir/x.pxp: No such file or directory");
    doc.projectDirty = 1;
    EXPECT_FALSE(saveProject(doc, "/nonexistent/dir/x.pxp", msg));
    EXPECT_EQ(msg, "Could not write /nonexistent/dir/x.pxp: No such file or directory");
    // A failed save must keep the unsaved mark and must not take over the new path; otherwise the
    // user could close the document and lose work.
    EXPECT_EQ(doc.projectDirty, 1);
    EXPECT_EQ(doc.projectPath, "");

    // A project over the read limit says so (a sparse file: large on paper, no disk used).
    const TempDir dir;
    const std::string huge = dir / "huge.pxp";
    { std::ofstream f(huge, std::ios::binary); }
    // One byte over the limit. The message has to give both numbers, the file's size and the most
    // that is read.
    std::filesystem::resize_file(huge, kReadFileLimit + 1);
    EXPECT_FALSE(loadProject(doc, huge, msg));
    EXPECT_EQ(msg, "Could not read " + huge + ": the file is too large (" + std::to_string(kReadFileLimit + 1) +
                       " bytes; at most " + std::to_string(kReadFileLimit) + " bytes are read)");
}

// =============================================================================================
// Container behaviour that loads.

TEST(ProjectFile, ContainerToleratesWhatItMay) {
    // Version 0 reads like 1; unknown and short chunks are skipped; stray bytes at the end ignored.
    Bytes f = minimalFile();
    f[8] = 0;
    putChunk(f, "ZZZZ", Bytes(10, 7));
    putChunk(f, "PALT", Bytes(16, 0x30));  // only exactly 32 bytes are read
    putChunk(f, "TXFM", Bytes(196, 1));    // needs more than 196
    // Seven bytes can never be a chunk head, and unlike a cut SEAL file this one promised no end
    // chunk, so the load still succeeds.
    f.insert(f.end(), {1, 2, 3, 4, 5, 6, 7});
    DocState s = decodeOk(f);
    EXPECT_EQ(s.chr.banks, 1);
    ASSERT_EQ(s.chr.layers.size(), 1u);
    EXPECT_EQ(s.chr.layers[0].name, "L");
    // The 16-byte PALT and the 196-byte TXFM were skipped, so the palettes and the text map still
    // have the values of a new document.
    EXPECT_EQ(s.palettes, Palettes());
    EXPECT_EQ(s.textMap.baseTile, 32u);
    EXPECT_EQ(s.tilePropNames[3], "Hazard");
    EXPECT_EQ(s.chr.tileProps.size(), 256u);
}

TEST(ProjectFile, AFileCutShortSaysSoWhenItLoads) {
    // Every cut of a saved file at a chunk boundary, or a few bytes past one, either is refused or
    // loads with the note; only the whole file loads without it.
    const Bytes whole = encodeProject(richState());
    std::vector<size_t> boundaries;
    for (size_t pos = 12; pos < whole.size();) {
        boundaries.push_back(pos);
        pos += 8 + (whole[pos + 4] | whole[pos + 5] << 8 | whole[pos + 6] << 16 | size_t(whole[pos + 7]) << 24);
    }
    // Guards the loop below: were the walk to stop early, few cuts would be tried and the test
    // would pass without showing much. The full file has 44 chunks.
    ASSERT_GT(boundaries.size(), 40u);
    size_t loaded = 0;
    for (size_t at : boundaries)
        for (size_t extra = 0; extra < 8; extra++) {
            // Cuts of 0 to 7 bytes past a boundary end inside a chunk head, never in a payload, so
            // they are the ones that a reader could take for harmless stray bytes.
            const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(at + extra));
            DocState s;
            std::string msg;
            bool early = false;
            // Cuts before the first layer is complete have no CHR data and are refused, which is
            // allowed. The 41 boundaries from the second LAYR on leave a loadable file, with eight
            // cuts at each.
            if (!decodeProject(cut, s, msg, &early)) continue;
            loaded++;
            EXPECT_TRUE(early) << "cut at " << cut.size() << " of " << whole.size();
        }
    EXPECT_GT(loaded, 200u);
    DocState s;
    std::string msg;
    // Starts as true so that the check below proves the decoder clears the flag, and does not
    // merely leave it untouched.
    bool early = true;
    ASSERT_TRUE(decodeProject(whole, s, msg, &early)) << msg;
    EXPECT_FALSE(early);

    // A file from before the seal has neither chunk: it ends early only when a header is cut.
    std::vector<std::pair<std::string, Bytes>> old;
    for (auto& c : chunks(whole))
        if (c.first != "SEAL" && c.first != "ENDF") old.push_back(c);
    Bytes before = rebuild(old);
    ASSERT_TRUE(decodeProject(before, s, msg, &early)) << msg;
    EXPECT_FALSE(early);
    // Removes the last chunk together with its eight-byte head, which makes a clean cut at a
    // boundary.
    Bytes olderCut(before.begin(), before.end() - std::ptrdiff_t(8 + old.back().second.size()));
    ASSERT_TRUE(decodeProject(olderCut, s, msg, &early)) << msg;
    EXPECT_FALSE(early);  // a clean end: nothing tells it from a whole older file
    olderCut.insert(olderCut.end(), {'S', 'C', 'R'});
    ASSERT_TRUE(decodeProject(olderCut, s, msg, &early)) << msg;
    EXPECT_TRUE(early);

    // Through the document: the note names the file and the load goes through.
    const TempDir dir;
    const std::string path = dir / "castle.pxp";
    // The last boundary but one is the start of SCRN, so this file has lost both SCRN and the end
    // chunk, yet still has all it needs to load.
    Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(boundaries[boundaries.size() - 2]));
    writeBytes(path, cut);
    Document doc;
    ASSERT_TRUE(loadProject(doc, path, msg)) << msg;
    EXPECT_EQ(msg, "castle.pxp ends early: it may be incomplete. Save under a new name to keep the original.");
    EXPECT_EQ(doc.projectPath, path);
    msg.clear();
    writeBytes(path, whole);
    ASSERT_TRUE(loadProject(doc, path, msg)) << msg;
    EXPECT_EQ(msg, "");
}

// The end chunk ends the project: bytes after it are left unread, and the load says how many.
TEST(ProjectFile, BytesAfterTheEndChunkAreLeftWithAWarning) {
    const Bytes whole = encodeProject(richState());
    ASSERT_EQ(chunks(whole).back().first, "ENDF");
    Bytes junk = whole, chunk = whole;
    // Read as a chunk head these bytes would give a length of several hundred million or more, and
    // the file would be refused as truncated. It loads just because the reader stops at the end
    // chunk.
    for (int i = 0; i < 20; i++) junk.push_back(uint8_t(0xA0 + i));
    putChunk(chunk, "PALT", Bytes(32, 0x16));  // a whole chunk that would change the palettes
    const struct {
        const Bytes& bytes;
        size_t after;
        const char* message;
    } cases[] = {
        {junk, 20, "castle.pxp has 20 bytes after its end, which were not read. Save under a new name to keep the original."},
        {chunk, 40, "castle.pxp has 40 bytes after its end, which were not read. Save under a new name to keep the original."},
    };
    const TempDir dir;
    const std::string path = dir / "castle.pxp";
    for (const auto& c : cases) {
        DocState s;
        std::string msg;
        bool early = true;
        size_t after = 0;
        ASSERT_TRUE(decodeProject(c.bytes, s, msg, &early, &after)) << msg;
        EXPECT_FALSE(early);
        EXPECT_EQ(after, c.after);
        // The bytes saved again equal the whole file, which shows that the palettes in the extra
        // chunk were not taken over.
        EXPECT_TRUE(encodeProject(s) == whole);

        writeBytes(path, c.bytes);
        Document doc;
        ASSERT_TRUE(loadProject(doc, path, msg)) << msg;
        EXPECT_EQ(msg, c.message);
        EXPECT_EQ(doc.projectPath, path);
        EXPECT_TRUE(encodeProject(doc.state) == whole);
    }
}

TEST(ProjectFile, ChrHeaderClampsAndLayerOrder) {
    Bytes f = header();
    // Each number is out of range in its own way. A tile count of 0 becomes 1, and bank 300
    // becomes 3, the last of four. Active layer 9 becomes 2, the last of the three layers; these
    // come after the header, so that limit can be applied just when they have been read.
    putChunk(f, "CHRH", chrh(4, 0, 9, 300));
    for (const char* n : {"A", "B", "C"}) putChunk(f, "LAYR", layr(4, n));
    DocState s = decodeOk(f);
    EXPECT_EQ(s.chr.tileCount, 1);
    EXPECT_EQ(s.bgBank, 3);
    EXPECT_EQ(s.chr.activeLayer, 2);
    ASSERT_EQ(s.chr.layers.size(), 3u);
    EXPECT_EQ(s.chr.layers[2].name, "C");
    EXPECT_EQ(s.chr.composite.size(), 1024u);

    Bytes g = header();
    // 256 banks of 256 tiles make 65536, so the count of 70000 is brought down to that.
    putChunk(g, "CHRH", chrh(256, 70000));
    putChunk(g, "LAYR", layr(256));
    EXPECT_EQ(decodeOk(g).chr.tileCount, 65536);
}

TEST(ProjectFile, PropertyNamesAndBytes) {
    Bytes p;
    for (const char* n : {"A", "B", "C"}) putStr(p, n);
    // Announces 50 bytes with none behind it. The three names before it stay, and the names from
    // the fourth on keep their defaults.
    u16(p, 50);  // a fourth name that does not fit
    DocState s = withChunk("PROP", p);
    EXPECT_EQ(s.tilePropNames[2], "C");
    EXPECT_EQ(s.tilePropNames[3], "Hazard");
    EXPECT_EQ(s.chr.tileProps, std::vector<uint8_t>(256, 0));

    Bytes q;
    for (int i = 0; i < 8; i++) putStr(q, "n");
    // Gives 100 property bytes for a document of 1024 tiles. Those present are used and the rest
    // read as 0.
    q.insert(q.end(), 100, 5);
    Bytes f = header();
    putChunk(f, "CHRH", chrh(4));
    putChunk(f, "LAYR", layr(4));
    putChunk(f, "PROP", q);
    DocState t = decodeOk(f);
    ASSERT_EQ(t.chr.tileProps.size(), 1024u);
    EXPECT_EQ(t.chr.tileProps[99], 5);
    EXPECT_EQ(t.chr.tileProps[100], 0);

    DocState w;
    w.tilePropNames[0] = std::string(300, 'x');
    EXPECT_EQ(decodeOk(encodeProject(w)).tilePropNames[0], std::string(255, 'x'));
}

TEST(ProjectFile, TextMapReading) {
    Bytes p = {1, 2, 3, 4, 1};
    // Five entries as 16-bit numbers, with the negative ones in two's complement. -2 and -1 are
    // kept, -5 becomes -1, and 300 is limited to 255, the last tile of a bank.
    for (int v : {-2, -1, -5, 300, 7}) u16(p, unsigned(v) & 0xFFFF);
    // 5 head bytes and 96 entries of two bytes make the 197 that the chunk must have at least.
    p.resize(197, 0);
    DocState s = withChunk("TXFM", p);
    EXPECT_EQ(s.textMap.layout, 0u);  // only 1 means digits then letters
    EXPECT_EQ(s.textMap.overrides[0], -2);  // "no tile" is a value of its own
    EXPECT_EQ(s.textMap.overrides[1], -1);
    EXPECT_EQ(s.textMap.overrides[2], -1);
    EXPECT_EQ(s.textMap.overrides[3], 255);
    EXPECT_EQ(s.textMap.overrides[4], 7);
}

TEST(ProjectFile, SpriteTailSectionsAreOptional) {
    DocState d;
    Sprite sp = Sprite::make("S", 2, 1);
    d.sprites.push_back(sp);
    Bytes p = payloadOf(encodeProject(d), "SPRT");
    // name "S", size and layer count, the layer (three bytes and "Layer 1"), frame count, frame 0
    const size_t afterFrames = 3 + 6 + 3 + 9 + 2 + 4;
    // Keeps the record up to the end of its only frame, 27 bytes, as a file without any tail
    // section would have it. The beat then falls back to 6 and the origin to 0.
    Bytes cut(p.begin(), p.begin() + afterFrames);
    DocState s = withChunk("SPRT", cut);
    ASSERT_EQ(s.sprites.size(), 1u);
    EXPECT_EQ(s.sprites[0].beat, 6);
    EXPECT_EQ(s.sprites[0].originX, 0);

    Bytes a = cut;
    a.insert(a.end(), {0xFB, 0xFF, 0, 0, 0, 0});  // origin -5, beat 0
    EXPECT_EQ(withChunk("SPRT", a).sprites[0].originX, -5);
    EXPECT_EQ(withChunk("SPRT", a).sprites[0].beat, 1);
    // Bytes E8 03 make 0x03E8 = 1000. Together with the 0 tried before, this shows the beat being
    // held between 1 and 600.
    a[a.size() - 2] = 0xE8;
    a[a.size() - 1] = 0x03;  // beat 1000
    a.insert(a.end(), {9, 1});  // tail B: play mode 9, frame disabled
    DocState b = withChunk("SPRT", a);
    EXPECT_EQ(b.sprites[0].beat, 600);
    EXPECT_EQ(b.sprites[0].playMode, 2);
    EXPECT_EQ(b.sprites[0].frames[0].disabled, 1);
    EXPECT_TRUE(b.sprites[0].markers.empty());
}

// Tail D: the metasprite entries a frame was read from, written only when a frame has some; what
// is cut short or breaks the 64-entry limit is left out, never failing the load. Tail E, the
// frames' slots in the bank they were read from, follows only a whole tail D and is kept whole or
// not at all. Tail F, the frames' unused entries as read, follows tail E and is kept as far as
// each frame's is whole.
TEST(ProjectFile, SpriteSourceEntriesTail) {
    DocState d;
    Sprite sp = Sprite::make("S", 8, 8);
    sp.addFrame(0, false);
    MetaEntry e;
    e.x = -200, e.y = 7, e.tile = 0x13, e.attr = 0xC1;
    sp.frames[1].sourceEntries = {e, e};
    sp.frames[1].sourceSlot = 200;
    UnusedEntry u;
    u.index = 3, u.tile = 0x21;
    sp.frames[1].sourceUnused = {u};
    d.sprites.push_back(sp);
    const Bytes withTail = payloadOf(encodeProject(d), "SPRT");
    // Removing the entries drops all three tails, although the frame still has its slot and its
    // unused entry: those are written just behind a tail D.
    d.sprites[0].frames[1].sourceEntries.clear();
    const Bytes plain = payloadOf(encodeProject(d), "SPRT");
    // One count byte per frame, 6 bytes per entry, then two slot bytes per frame, then one count
    // byte per frame and 4 bytes per unused entry.
    ASSERT_EQ(withTail.size(), plain.size() + 2 + 12 + 4 + 2 + 4);
    // The record with the tails starts with the whole of the plain one. The cases below depend on
    // that when they append their own tail bytes to the plain record.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), withTail.begin()));
    const struct Case {
        const char* what;
        size_t cut;  // bytes left off the end
        Bytes replace;  // when not empty: tails D and E as given
        size_t frame0, frame1;
        int slot1;
        size_t unused1;
    } cases[] = {
        {"whole", 0, {}, 0, 2, 200, 1},
        {"the unused entry cut short", 1, {}, 0, 2, 200, 0},
        {"without tail F, as older files", 6, {}, 0, 2, 200, 0},
        {"the slots cut short", 7, {}, 0, 2, -1, 0},
        {"the last entry cut short", 11, {}, 0, 0, -1, 0},
        {"a count past the limit", 0, {65, 1}, 0, 0, -1, 0},
        {"a first frame with an entry", 0, {1, 1, 0, 2, 0, 5, 3}, 1, 0, -1, 0},
        {"a slot past the bank's 256", 0, {0, 0, 0xFF, 0xFF, 0, 1}, 0, 0, -1, 0},
        {"slots after a whole tail D", 0, {0, 0, 0xFF, 0xFF, 0xFF, 0}, 0, 0, 255, 0},
        {"unused entries past the limit", 0, {0, 0, 0xFF, 0xFF, 7, 0, 0, 65}, 0, 0, 7, 0},
        {"an unused entry placed past the 64", 0, {0, 0, 0xFF, 0xFF, 7, 0, 0, 2, 64, 1, 2, 3, 63, 1, 2, 3}, 0, 0, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From the end, tail F takes 6 bytes, tail E 4 and the last entry 6. Cutting 7 therefore
        // breaks the slots, and cutting 11 breaks the last entry, which costs frame 1 both of its
        // entries.
        Bytes p(withTail.begin(), withTail.end() - (std::ptrdiff_t)c.cut);
        // The given bytes replace the tails altogether. In 0, 0, FF FF, 07 00, 0, 2 and so on,
        // neither frame has entries, the slots are -1 and 7, and frame 1 announces two unused
        // entries. The one at place 64 is left out and the one at 63 stays. A slot of 00 01 is
        // 256, one past the bank, so the slots are not used.
        if (!c.replace.empty()) {
            p = plain;
            p.insert(p.end(), c.replace.begin(), c.replace.end());
        }
        const DocState s = withChunk("SPRT", p);
        ASSERT_EQ(s.sprites.size(), 1u);
        EXPECT_EQ(s.sprites[0].frames[0].sourceEntries.size(), c.frame0);
        EXPECT_EQ(s.sprites[0].frames[1].sourceEntries.size(), c.frame1);
        EXPECT_EQ(s.sprites[0].frames[1].sourceSlot, c.slot1);
        EXPECT_EQ(s.sprites[0].frames[1].sourceUnused.size(), c.unused1);
    }
    // Built from the untouched sprite, since the one in the document above lost its entries. It
    // checks the values, where the table checked just the counts.
    const Sprite back = decodeOk(encodeProject([&] {
                            DocState t;
                            t.sprites.push_back(sp);
                            return t;
                        }())).sprites[0];
    ASSERT_EQ(back.frames[1].sourceEntries.size(), 2u);
    EXPECT_EQ(back.frames[1].sourceEntries[1].x, -200);
    EXPECT_EQ(back.frames[1].sourceEntries[1].y, 7);
    EXPECT_EQ(back.frames[1].sourceEntries[1].tile, 0x13);
    EXPECT_EQ(back.frames[1].sourceEntries[1].attr, 0xC1);
    ASSERT_EQ(back.frames[1].sourceUnused.size(), 1u);
    EXPECT_EQ(back.frames[1].sourceUnused[0].index, 3);
    EXPECT_EQ(back.frames[1].sourceUnused[0].tile, 0x21);
    EXPECT_EQ(back.frames[1].sourceUnused[0].attr, 0xFF);
}

TEST(ProjectFile, HandPieceLayerIsClamped) {
    DocState d;
    Sprite sp = Sprite::make("S", 8, 8);
    sp.addLayer("Two", 1, 0);
    sp.frames[0].handPlaced = 1;
    HandPiece hp;
    // The sprite has two layers, so 9 is brought down to 1, the index of the last.
    hp.layer = 9;
    sp.frames[0].handPieces.push_back(hp);
    d.sprites.push_back(sp);
    DocState s = decodeOk(encodeProject(d));
    EXPECT_EQ(s.sprites[0].frames[0].handPieces[0].layer, 1);
}

// =============================================================================================
// Palettes, nametables, map and screens.

TEST(ProjectFile, MapAndScreensReading) {
    // MAPS: width 0 reads as 1, the current screen is limited, the live screen is the stored one.
    Bytes m = {0, 3, 9, 0};
    for (int i = 0; i < 3; i++) {
        // Fills screen i with the value i + 1, so the first tile tells which screen became the
        // live one: 3 means the third, index 2. The NAMT chunk before it, filled with 0x55, must
        // be overruled.
        Bytes b(1024, uint8_t(i + 1));
        m.insert(m.end(), b.begin(), b.end());
    }
    Bytes f = minimalFile();
    putChunk(f, "NAMT", Bytes(960, 0x55));
    putChunk(f, "MAPS", m);
    DocState s = decodeOk(f);
    EXPECT_EQ(s.mapWidth, 1);
    EXPECT_EQ(s.mapHeight, 3);
    EXPECT_EQ(s.curScreen, 2);
    EXPECT_EQ(s.nametable.tiles[0], 3);
    EXPECT_EQ(s.screens.size(), 3u);

    // The map must be there to the last byte. A single missing byte drops the chunk, and the
    // height stays at 1.
    m.pop_back();  // one byte short: skipped whole
    EXPECT_EQ(withChunk("MAPS", m).mapHeight, 1);

    // PSET announcing three sets but holding two changes nothing; current 9 of 3 reads as 2.
    Bytes ps;
    u16(ps, 3);
    u16(ps, 9);
    for (int i = 0; i < 3; i++) {
        putStr(ps, "s");
        // 0x4F is outside the 64 NES colours; the upper bits are masked off, which leaves 0x0F.
        ps.insert(ps.end(), 32, 0x4F);
    }
    DocState t = withChunk("PSET", ps);
    EXPECT_EQ(t.paletteSets.size(), 3u);
    EXPECT_EQ(t.curPaletteSet, 2);
    EXPECT_EQ(t.paletteSets[0].palettes.colors[5], 0x0F);
    // A set takes 35 bytes, so this leaves one byte of the third. The two whole sets are not kept
    // either.
    ps.resize(ps.size() - 34);
    EXPECT_TRUE(withChunk("PSET", ps).paletteSets.empty());

    // MTIL: size byte 3 reads as 2, palettes masked.
    Bytes mt = {3, 1, 0};
    // All 16 tiles are stored even for a size of 2, and four palette bytes follow, of which the
    // first, 7, is masked to 3.
    mt.insert(mt.end(), 16, 9);
    mt.insert(mt.end(), {7, 1, 2, 3});
    DocState u = withChunk("MTIL", mt);
    EXPECT_EQ(u.metatileSize, 2);
    ASSERT_EQ(u.metatiles.size(), 1u);
    EXPECT_EQ(u.metatiles[0].palettes[0], 3);

    // SCRN: current entry 5 of two reads as 1; a 1x1 entry has no screens list.
    Bytes sc;
    u16(sc, 2);
    u16(sc, 5);
    for (int e = 0; e < 2; e++) {
        putStr(sc, "E");
        // Background bank 200 is kept although the file has just one bank, whereas the list's
        // current entry is limited. The two ones are the map's width and height, followed by the
        // current screen.
        sc.insert(sc.end(), {200, 1, 1, 0, 0});
        sc.insert(sc.end(), 1024, uint8_t(e));
    }
    DocState v = withChunk("SCRN", sc);
    ASSERT_EQ(v.screenItems.size(), 2u);
    EXPECT_EQ(v.curScreenItem, 1);
    EXPECT_EQ(v.screenItems[0].bgBank, 200);
    EXPECT_TRUE(v.screenItems[1].screens.empty());
    sc.resize(sc.size() - 1);
    EXPECT_TRUE(withChunk("SCRN", sc).screenItems.empty());
}

TEST(ProjectFile, NametableOf960BytesClearsPalettes) {
    Bytes f = minimalFile();
    putChunk(f, "NAMT", Bytes(960, 4));
    DocState s = decodeOk(f);
    EXPECT_EQ(s.nametable.tiles[959], 4);
    EXPECT_EQ(s.nametable.attributes[0], 0);
}

// The form of the side files travels in a SIDE chunk written only when it is not the default
// one (a new document's file stays as it was); its reader keeps only forms the files can take.
TEST(ProjectFile, SideFileLayout) {
    const struct Case {
        const char* what;
        Bytes payload;  // none: no chunk
        SideFileLayout expect;
    } cases[] = {
        {"no chunk", {}, {32, NamRaw, 1024}},
        {"16-byte palette, 960-byte RLE nametable", {16, NamRle, 0xC0, 0x03}, {16, NamRle, 960}},
        {"LZ4 nametable", {32, NamLz4, 0x00, 0x04}, {32, NamLz4, 1024}},
        {"forms no file takes", {24, 7, 0x00, 0x05}, {32, NamRaw, 1024}},
        {"too short", {16, NamRle, 0xC0}, {32, NamRaw, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes f = minimalFile();
        // The last two bytes are the nametable's length, low byte first: C0 03 is 960, 00 04 is
        // 1024, and 00 05 is 1280, which is not taken.
        if (!c.payload.empty()) putChunk(f, "SIDE", c.payload);
        DocState s;
        std::string msg;
        // Starts with a form that none of the rows expects, so the decoder has to set all three
        // fields itself, even for a file without the chunk.
        SideFileLayout got{0, 9, 0};
        ASSERT_TRUE(decodeProject(f, s, msg, nullptr, nullptr, &got)) << msg;
        EXPECT_TRUE(got == c.expect);
        // Written back as read, and only when it is not the default.
        const Bytes again = encodeProject(s, nullptr, &got);
        bool written = false;
        for (auto& ch : chunks(again)) written = written || ch.first == "SIDE";
        // A layout equal to the default is left out of the file. Writing it regardless would
        // change the golden bytes of a new document.
        EXPECT_EQ(written, got != SideFileLayout());
        SideFileLayout back;
        ASSERT_TRUE(decodeProject(again, s, msg, nullptr, nullptr, &back)) << msg;
        EXPECT_TRUE(back == got);
    }
}

// The side files a project was saved beside travel in an SFIL chunk, relative to the project's
// folder when inside it. A file without the chunk (an older one) opens with none, as before; the
// reader takes no entry it cannot read whole, and a later format not at all.
TEST(ProjectFile, SideFilePaths) {
    const auto payload = [](unsigned format, std::vector<std::pair<std::string, uint8_t>> entries) {
        // The format byte, then for each file a name behind its length and one flag byte. The
        // files come in the order CHR, palette, nametable, and an empty name means there is none.
        Bytes p{uint8_t(format)};
        for (auto& e : entries) {
            putStr(p, e.first);
            p.push_back(e.second);
        }
        return p;
    };
    const struct Case {
        const char* what;
        Bytes payload;  // none: no chunk
        SideFilePaths expect;
    } cases[] = {
        {"no chunk (an older file)", {}, {}},
        {"all three", payload(1, {{"art.chr", 0}, {"/elsewhere/bg.pal", 1}, {"maps/level.rle", 0}}),
         {{"art.chr", "/elsewhere/bg.pal", "maps/level.rle"}, {false, true, false}}},
        {"palette alone", payload(1, {{"", 0}, {"bg.pal", 0}, {"", 0}}), {{"", "bg.pal", ""}, {}}},
        {"a later format", payload(3, {{"art.chr", 0}, {"bg.pal", 0}, {"level.nam", 0}}), {}},
        {"cut in the palette's entry", [&] {
             Bytes p = payload(1, {{"art.chr", 1}, {"bg.pal", 0}});
             // The palette's entry is 2 + 6 + 1 = 9 bytes long, so three missing bytes cut into
             // its name. The CHR entry before it is whole and is kept, flag included.
             p.resize(p.size() - 3);
             return p;
         }(),
         {{"art.chr", "", ""}, {true, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes f = minimalFile();
        if (!c.payload.empty()) putChunk(f, "SFIL", c.payload);
        DocState s;
        std::string msg;
        SideFilePaths got;
        // A leftover path, which the decoder has to clear. A caller that used one object for two
        // files would otherwise bind the first project's CHR file to the second.
        got.path[0] = "stale";
        ASSERT_TRUE(decodeProject(f, s, msg, nullptr, nullptr, nullptr, &got)) << msg;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got.path[i], c.expect.path[i]) << i;
            EXPECT_EQ(got.behind[i], c.expect.behind[i]) << i;
        }
        // Written back as read, and only when there is a side file.
        const Bytes again = encodeProject(s, nullptr, nullptr, &got);
        bool written = false;
        for (auto& ch : chunks(again)) written = written || ch.first == "SFIL";
        EXPECT_EQ(written, !got.empty());
        SideFilePaths back;
        ASSERT_TRUE(decodeProject(again, s, msg, nullptr, nullptr, nullptr, &back)) << msg;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(back.path[i], got.path[i]);
    }
}

// Save All writes over the side files a project names, so opening one binds only plain files of
// the kinds the editor writes there: a link, a folder or a file of another kind is named and left
// alone, and the project keeps the part.
TEST(ProjectFile, SideFilesBoundOnlyWherePlainFilesOfTheirKind) {
    TempDir temp;
    ASSERT_TRUE(temp.ok());
    const std::filesystem::path dir = temp.path;
    ASSERT_TRUE(writeFile((dir / "art.chr").string(), Bytes(16, 1)));
    ASSERT_TRUE(writeFile((dir / "notes.txt").string(), Bytes(16, 1)));
    // The link has a fitting ending and leads to a plain file, so neither the name nor the
    // contents can give it away; the loader has to look at the kind of the file itself.
    std::filesystem::create_symlink(dir / "notes.txt", dir / "link.pal");
    std::filesystem::create_directory(dir / "folder.nam");
    Bytes f = minimalFile();
    Bytes p{1};
    // The order decides the kind: CHR, palette, nametable. The names are relative, so they are
    // looked up in the folder of the project.
    for (const char* name : {"art.chr", "link.pal", "folder.nam"}) {
        putStr(p, name);
        p.push_back(0);
    }
    putChunk(f, "SFIL", p);
    const std::string project = (dir / "game.pxp").string();
    ASSERT_TRUE(writeFile(project, f));
    Document doc;
    std::string msg;
    ASSERT_TRUE(loadProject(doc, project, msg)) << msg;
    EXPECT_EQ(doc.chrPath, (dir / "art.chr").string());
    EXPECT_TRUE(doc.palPath.empty());
    EXPECT_TRUE(doc.namPath.empty());
    // art.chr holds another tile than the project's copy, with no record of why: offered, and unsaved.
    EXPECT_EQ(doc.sideDiffersOnOpen[FileChr], 3);
    EXPECT_TRUE(doc.chrDirty);
    EXPECT_NE(msg.find("The palette file this project was saved with, link.pal, is a link"), std::string::npos) << msg;
    EXPECT_NE(msg.find("The nametable file this project was saved with, folder.nam, is a folder"), std::string::npos) << msg;
    // Saved again from another folder: the files inside the old one are named by their whole path.
    const std::string moved = (dir / "sub" / "game.pxp").string();
    std::filesystem::create_directory(dir / "sub");
    ASSERT_TRUE(saveProject(doc, moved, msg)) << msg;
    Bytes bytes;
    ASSERT_TRUE(readFile(moved, bytes));
    SideFilePaths side;
    DocState s;
    ASSERT_TRUE(decodeProject(bytes, s, msg, nullptr, nullptr, nullptr, &side)) << msg;
    EXPECT_EQ(side.path[0], (dir / "art.chr").string());
    // A plain file of another kind named as the CHR file.
    Bytes other = minimalFile();
    Bytes q{1};
    putStr(q, "notes.txt");
    q.push_back(0);
    putChunk(other, "SFIL", q);
    // Overwrites the first project with one that names a text file as its CHR file. The document
    // is reused on purpose: it still has art.chr bound, and the load must clear that path.
    ASSERT_TRUE(writeFile(project, other));
    msg.clear();
    ASSERT_TRUE(loadProject(doc, project, msg)) << msg;
    EXPECT_TRUE(doc.chrPath.empty());
    EXPECT_NE(msg.find("The CHR file this project was saved with, notes.txt, is not a CHR file the editor opens"),
              std::string::npos)
        << msg;
}

// =============================================================================================
// Later chunks: defaults of older files, fix-ups and clamps.

TEST(ProjectFile, OlderLayerFilesGetDefaults) {
    DocState s = richState();
    auto cs = chunks(encodeProject(s));
    std::vector<std::pair<std::string, Bytes>> kept;
    // Takes out the later layer chunks, leaving NTLY as an older file would have it. What those
    // chunks carried must come back as defaults, not as the values set in contentOf.
    for (auto& c : cs)
        if (c.first != "NTL2" && c.first != "NTL3" && c.first != "NLDF") kept.push_back(c);
    DocState t = decodeOk(rebuild(kept));
    const NtLayerContent& c = t.nametable.layerContents[0];
    EXPECT_EQ(c.stamps[0].palette, 4);  // a metatile stamp is automatic without the second chunk
    EXPECT_EQ(c.stamps[1].palette, 0);  // a tile block keeps the low two bits of 4
    EXPECT_EQ(c.paths[0].palette, 4);   // Metatile brush
    EXPECT_EQ(c.paths[0].fillKind, 0);
    EXPECT_EQ(c.paths[0].fillMetatile, -1);
    EXPECT_EQ(c.paths[0].solidSide, 0);
    EXPECT_TRUE(c.paintedPalettes.empty());
    EXPECT_EQ(t.ntLayerDefs[0].clashRule, 0);
}

TEST(ProjectFile, MissingPerEntryDefinitionsAreMended) {
    // Entries whose screens carry layer content get the document-wide list; the others none.
    DocState s;
    NtLayerDef d;
    d.name = "Deco";
    s.ntLayerDefs = {d};
    ScreenItem a, b;
    a.name = "A";
    b.name = "B";
    b.nametable.layerContents = {NtLayerContent{}};
    // One created tile is enough for the content to count. The current entry's single empty
    // content, set two lines further on, must not.
    b.nametable.layerContents[0].bakeTiles = {3};
    s.screenItems = {a, b};
    s.nametable.layerContents = {NtLayerContent{}};  // current entry A: empty content
    auto cs = chunks(encodeProject(s));
    std::vector<std::pair<std::string, Bytes>> kept;
    for (auto& c : cs)
        if (c.first != "NLDF") kept.push_back(c);
    DocState t = decodeOk(rebuild(kept));
    EXPECT_TRUE(t.screenItems[0].ntLayerDefs.empty());
    EXPECT_EQ(t.screenItems[1].ntLayerDefs.size(), 1u);
    // The live list follows the current entry, which is A, and A gets no definitions. The unused
    // layer content of the live nametable goes with them.
    EXPECT_TRUE(t.ntLayerDefs.empty());
    EXPECT_TRUE(t.nametable.layerContents.empty());

    // With no content anywhere the current entry gets them.
    b.nametable.layerContents.clear();
    // Entry B is now without content and the live nametable still has just an empty one, so no
    // screen claims the definitions. The current entry takes them, so that they are not lost.
    s.screenItems = {a, b};
    cs = chunks(encodeProject(s));
    kept.clear();
    for (auto& c : cs)
        if (c.first != "NLDF") kept.push_back(c);
    DocState u = decodeOk(rebuild(kept));
    EXPECT_EQ(u.screenItems[0].ntLayerDefs.size(), 1u);
    EXPECT_TRUE(u.screenItems[1].ntLayerDefs.empty());
    EXPECT_EQ(u.ntLayerDefs.size(), 1u);
}

TEST(ProjectFile, Mmc5WithoutRecordsFillsFromBanksAndAttributes) {
    DocState s;
    s.mmc5 = 1;
    s.bgBank = 1;
    s.chr.setBanks(2);
    s.nametable.attributes[0] = 2;
    Bytes f = encodeProject(s);
    auto cs = chunks(f);
    for (auto& c : cs)
        if (c.first == "MMC5") c.second = {1, 1};  // mode on, no records
    // Without records each cell takes its bank from bgBank, here 1, and its palette from the
    // attribute area it lies in. Cell 33 is the second cell of the second row, which belongs to
    // area 0, so it gets palette 2.
    DocState t = decodeOk(rebuild(cs));
    EXPECT_EQ(t.nametable.mmc5, 1);
    EXPECT_EQ(t.nametable.exBank[0], 1);
    EXPECT_EQ(t.nametable.exPalette[33], 2);
    // A format byte alone turns the mode off.
    for (auto& c : cs)
        if (c.first == "MMC5") c.second = {1};
    EXPECT_EQ(decodeOk(rebuild(cs)).mmc5, 0);
}

TEST(ProjectFile, LaterChunkClampsAndIgnoredFormats) {
    // PCYC: clamps on reading; a format byte of 2 leaves the cycles as they were.
    Bytes p = {1};
    u16(p, 1);
    putStr(p, "c");
    // Palette 9 is limited to 7 and the mask FF to 0F. The lines below add a frame count of 0,
    // which becomes 1, list slot 5, which becomes 3, and colour 7F, which is masked to 3F.
    p.insert(p.end(), {9, 0xFF, 3});
    u16(p, 0);
    p.push_back(5);
    u16(p, 1);
    p.push_back(0x7F);
    u16(p, 1);
    putStr(p, "s");
    p.push_back(3);
    u16(p, 1);
    u16(p, 2);
    u16(p, 0);
    DocState s = withChunk("PCYC", p);
    ASSERT_EQ(s.colorCycles.size(), 1u);
    EXPECT_EQ(s.colorCycles[0].palette, 7);
    EXPECT_EQ(s.colorCycles[0].mask, 0x0F);
    EXPECT_EQ(s.colorCycles[0].frames, 1);
    EXPECT_EQ(s.colorCycles[0].listSlot, 3);
    EXPECT_EQ(s.colorCycles[0].colors[0], 0x3F);
    EXPECT_EQ(s.palSwapAnims[0].steps[0].duration, 1);
    p[0] = 2;
    EXPECT_TRUE(withChunk("PCYC", p).colorCycles.empty());
    p[0] = 1;
    // The colour cycle itself is still whole in this payload, but the chunk is taken as one piece,
    // so it is dropped along with the damaged swap.
    p.pop_back();  // cut inside the swaps: nothing changes
    EXPECT_TRUE(withChunk("PCYC", p).colorCycles.empty());

    // SPLT 8.8 speeds and rounding.
    DocState d;
    // An unsigned 8.8 number goes up to 65535 / 256 = 255.99609375, so 300 is stored as that. A
    // speed below zero becomes 0.
    d.topBandSpeed = 300.0f;
    DocState::ScrollSplit band;
    band.scanline = 250;
    // The fraction is cut off toward zero: 12.7 becomes 12, and -12.7 becomes -12 rather than -13.
    // Scanline 250 is limited to 239, the last of the screen's 240.
    band.scrollX = 12.7f;
    band.scrollY = -12.7f;
    band.speed = -1.0f;
    d.scrollSplits = {band};
    DocState e = decodeOk(encodeProject(d));
    EXPECT_FLOAT_EQ(e.topBandSpeed, 255.99609375f);
    EXPECT_EQ(e.scrollSplits[0].scanline, 239);
    EXPECT_EQ(e.scrollSplits[0].scrollX, 12.0f);
    EXPECT_EQ(e.scrollSplits[0].scrollY, -12.0f);
    EXPECT_EQ(e.scrollSplits[0].speed, 0.0f);

    // SROL role 9 reads as 4; MUS1 with only its first string leaves both paths.
    Bytes r = {1};
    u16(r, 1);
    r.push_back(9);
    Bytes f = minimalFile();
    Bytes sc;
    u16(sc, 1);
    u16(sc, 0);
    putStr(sc, "E");
    sc.insert(sc.end(), {0, 1, 1, 0, 0});
    sc.insert(sc.end(), 1024, 0);
    // Stored before SCRN, as the writer does it, so the role is read at a time when the entry it
    // belongs to does not exist yet.
    putChunk(f, "SROL", r);
    putChunk(f, "SCRN", sc);
    EXPECT_EQ(decodeOk(f).screenItems[0].role, 4);
    Bytes mu;
    putStr(mu, "m.s");
    EXPECT_EQ(withChunk("MUS1", mu).musicFile, "");
}

TEST(ProjectFile, BossFormatOneAndClamps) {
    DocState d;
    d.sprites.push_back(Sprite::make("a", 8, 8));
    d.sprites.push_back(Sprite::make("b", 8, 8));
    d.sprites.push_back(Sprite::make("c", 8, 8));
    // The third sprite gets an origin, because a format 1 part is placed by its sprite's corner.
    // Loading adds the origin to the position: 40 + 8 = 48 across and 50 + 16 = 66 down.
    d.sprites[2].originX = 8;
    d.sprites[2].originY = 16;
    Bytes b = {1};
    u16(b, 1);
    putStr(b, "B");
    b.insert(b.end(), {200, 9});
    u16(b, 0);
    u16(b, 0);
    // A count of zero durations. The loaded boss still gets one frame, of 8 ticks, so that it
    // always has something to show.
    u16(b, 0);  // no durations
    u16(b, 1);
    putStr(b, "p");
    u16(b, 2);
    u16(b, 40);
    u16(b, 50);
    b.insert(b.end(), {4, 7});
    u16(b, 3);
    u16(b, 0);  // no offsets
    Bytes f = encodeProject(d);
    f.resize(f.size() - 8);  // the chunk goes before the end chunk, where the reader stops
    putChunk(f, "BOSS", b);
    putChunk(f, "ENDF", {});
    DocState s = decodeOk(f);
    ASSERT_EQ(s.bossSetups.size(), 1u);
    const BossSetup& boss = s.bossSetups[0];
    EXPECT_EQ(boss.reserve, 200);
    EXPECT_EQ(boss.flicker, 2);
    EXPECT_EQ(boss.durations, std::vector<int>{8});
    EXPECT_EQ(boss.parts[0].x, 48);
    EXPECT_EQ(boss.parts[0].y, 66);
    EXPECT_EQ(boss.parts[0].pivotX, -1);
    EXPECT_EQ(boss.parts[0].parent, -1);
    EXPECT_EQ(boss.parts[0].visible, 1);
    EXPECT_EQ(boss.parts[0].bgPalette, 3);

    // The writer clamps the reserve and the current animation; a short BOSA changes nothing.
    DocState w;
    BossSetup bs;
    bs.reserve = 80;
    bs.curAnim = -1;
    BossPart pt;
    // The lists differ in length; the shorter one is filled up with zeros to the five of the
    // other.
    pt.offX = {1, 2, 3};
    pt.offY = {1, 2, 3, 4, 5};
    bs.parts = {pt};
    w.bossSetups = {bs};
    DocState r = decodeOk(encodeProject(w));
    EXPECT_EQ(r.bossSetups[0].reserve, 64);
    EXPECT_EQ(r.bossSetups[0].curAnim, 0);
    EXPECT_EQ(r.bossSetups[0].parts[0].offX, (std::vector<int>{1, 2, 3, 0, 0}));
}

TEST(ProjectFile, FeatureChunksOfOlderFiles) {
    DocState s = richState();
    auto cs = chunks(encodeProject(s));
    std::vector<std::pair<std::string, Bytes>> kept;
    for (auto& c : cs)
        if (c.first != "OBJ2" && c.first != "PFX2" && c.first != "TER2" && c.first != "TER3" && c.first != "TER4")
            kept.push_back(c);
    DocState t = decodeOk(rebuild(kept));
    // Each value below differs from the one in richState, which has health 200, drop 1 and body y
    // -20, so it can come just from the defaults and not from a chunk left in by mistake. The
    // direction cells are still there, because OBJS itself holds them.
    const GameObject& o = t.gameObjects[0];
    EXPECT_EQ(o.kind, 1);
    EXPECT_EQ(o.health, 1);
    EXPECT_EQ(o.drop, -1);
    EXPECT_EQ(o.bodyY, -16);
    EXPECT_EQ(o.actions[0].stateFlags, 6);
    EXPECT_EQ(o.actions[0].dirs.size(), 4u);
    EXPECT_EQ(t.particleEffects[0].rotate, 0.0f);
    EXPECT_TRUE(t.particleEffects[0].shapes.empty());
    EXPECT_TRUE(t.particleEffects[0].emitters[0].looks.empty());
    EXPECT_EQ(t.terrainSets[0].thin[0], -1);
    EXPECT_EQ(t.terrainSets[0].pieceKind, 0);
}

TEST(ProjectFile, ChrAnimationRegionsAndOrder) {
    Bytes p;
    u16(p, 3);
    for (unsigned start : {100u, 200u, 100u}) {
        putStr(p, "a");
        u16(p, start);
        // The size test tells the two entries with start 100 apart: the first is reached with 7
        // bytes written and gets 128, the third with 33 and gets 100. Loading brings 100 down to
        // 64 and lowers each start to a multiple of its size, so start 100 becomes 0 with size 128
        // and 64 with size 64.
        u16(p, start == 100 && p.size() > 20 ? 100 : 128);
        u16(p, 1);
        u16(p, 2);
        u16(p, 0);
    }
    DocState s = withChunk("CHRA", p);
    ASSERT_EQ(s.chrAnims.size(), 3u);
    EXPECT_EQ(s.chrAnims[0].regionStart, 0);
    EXPECT_EQ(s.chrAnims[1].regionStart, 128);
    EXPECT_EQ(s.chrAnims[2].regionSize, 64);
    EXPECT_EQ(s.chrAnims[2].regionStart, 64);
    EXPECT_EQ(s.chrAnims[0].durations[0], 1);
}

TEST(ProjectFile, ReferencePicturesAndGameType) {
    Bytes r = {1};
    putStr(r, "p.png");
    r.push_back(0);
    // Centre x and y, scale, rotation and opacity. NaN becomes 0, a scale of 0 becomes 1, and an
    // opacity of 1.5 is limited to 1. A NaN let through would spoil each calculation made with it
    // and never compare equal to itself.
    float vals[5] = {NAN, 1.0f, 0.0f, 10.0f, 1.5f};
    for (float v : vals) {
        uint32_t bits;
        // Copies the bits of the float into an integer, as the file stores them. A cast would
        // convert the value instead and has no defined result for NaN.
        std::memcpy(&bits, &v, 4);
        u32(r, bits);
    }
    DocState s = withChunk("REF1", r);
    EXPECT_EQ(s.refImages[0].centerX, 0.0f);
    EXPECT_EQ(s.refImages[0].scale, 1.0f);
    EXPECT_EQ(s.refImages[0].opacity, 1.0f);
    EXPECT_EQ(s.refImages[0].path, "p.png");
    r[0] = 2;  // the second record is missing: all three back to the defaults
    EXPECT_EQ(withChunk("REF1", r).refImages[0].path, "");

    EXPECT_EQ(withChunk("GAM1", Bytes{5}).templateId, "sidescroller");
    DocState g = withChunk("GAM2", Bytes{80, 2, 0, 1});
    EXPECT_EQ(g.templateOptions["sidescroller"]["SCROLL_SPEED"], 64);
    EXPECT_EQ(g.templateOptions["sidescroller"]["SCROLL_BACK"], 1);
    EXPECT_EQ(g.templateOptions["sidescroller"]["FIRE_BUTTON"], 64);

    DocState d;
    // A new document writes no GAM3 chunk; a single stored option is enough to need one, even for
    // a game type that is not the chosen one.
    EXPECT_TRUE(payloadOf(encodeProject(d), "GAM3").empty());
    d.templateOptions["platformer"]["X"] = 1;
    EXPECT_FALSE(payloadOf(encodeProject(d), "GAM3").empty());
}

// =============================================================================================
// Mended behaviour: values that must load back as saved, and counts that must not wrap.

TEST(ProjectFile, ValuesLoadBackAsSaved) {
    DocState d;
    GameObject o;
    o.points = 65535;
    d.gameObjects = {o};
    TerrainSet t;
    t.thin[0] = 300;
    t.thin[1] = 32767;
    d.terrainSets = {t};
    d.nametable.paletteSetIndex = 300;
    ScreenItem it;
    it.paletteSetIndex = 40000;
    d.screenItems = {it};
    d.curScreenItem = 0;
    ChrAnim a;
    a.kind = 1;
    a.targets = {1, 2, 3};
    // The second row has one source for three targets and comes back filled with -1. In the first,
    // -2 and -5 stay as they are and 40000 is limited to 32767.
    a.sources = {{-2, -5, 40000}, {7}};
    a.durations = {1, 2};
    d.chrAnims = {a};
    d.textMap.overrides[10] = -2;
    DocState s = decodeOk(encodeProject(d));
    EXPECT_EQ(s.gameObjects[0].points, 65535);
    EXPECT_EQ(s.terrainSets[0].thin[0], 300);
    EXPECT_EQ(s.terrainSets[0].thin[1], 32767);
    EXPECT_EQ(s.nametable.paletteSetIndex, 300);
    EXPECT_EQ(s.screenItems[0].paletteSetIndex, 32767);  // the largest link the field holds
    EXPECT_EQ(s.chrAnims[0].sources[0], (std::vector<int>{-2, -5, 32767}));
    EXPECT_EQ(s.chrAnims[0].sources[1], (std::vector<int>{7, -1, -1}));
    EXPECT_EQ(s.textMap.overrides[10], -2);
}

TEST(ProjectFile, CountsThatDoNotFitAreCutWithANote) {
    DocState d;
    // More than the two-byte count can hold. Written unchecked, the count would wrap to 70000 -
    // 65536 = 4464 and the reader would take the remaining records for something else.
    d.metatiles.resize(70000);
    d.metatiles[65534].tiles[0] = 9;
    GameObject o;
    o.dirCount = 0;  // the count byte and the cells written must agree
    o.actions.resize(1);
    d.gameObjects = {o};
    ParticleEffect fx;
    ParticleShape sh;
    // Shapes are at most 6 pixels wide. Writer and reader must agree on the reduced width, or the
    // pixels of all later rows would slip.
    sh.w = 10;
    sh.h = 2;
    sh.pixels.assign(20, 1);
    fx.shapes = {sh};
    d.particleEffects = {fx};
    ProjectNotes notes;
    Bytes f = encodeProject(d, &notes);
    DocState s = decodeOk(f);
    EXPECT_EQ(s.metatiles.size(), 65535u);
    EXPECT_EQ(s.metatiles[65534].tiles[0], 9);
    EXPECT_EQ(s.gameObjects[0].dirCount, 1);
    EXPECT_EQ(s.gameObjects[0].actions[0].dirs.size(), 1u);
    EXPECT_EQ(s.particleEffects[0].shapes[0].w, 6);
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes[0].find("65535 metatiles"), std::string::npos);

    // Saving succeeds and says what was left out.
    const TempDir dir;
    const std::string path = dir / "cut.pxp";
    Document doc;
    doc.state = d;
    std::string msg;
    ASSERT_TRUE(saveProject(doc, path, msg));
    EXPECT_NE(msg.find("metatiles"), std::string::npos);
}

TEST(ProjectFile, SpritesOutsideTheModelLimitsStayLoadable) {
    DocState d;
    Sprite sp = Sprite::make("big", 8, 8);
    // The format has no valid sprite without frames, since a count of 0 makes the whole project
    // unreadable. The writer therefore puts one frame in its place.
    sp.frames.clear();
    d.sprites.push_back(sp);
    Sprite wide = Sprite::make("wide", 8, 8);
    // Changes the width alone, while the pixels are still those of an 8 by 8 sprite. The writer
    // has to limit the width to 128 without reading past the end of that smaller buffer.
    wide.width = 200;
    d.sprites.push_back(wide);
    ProjectNotes notes;
    DocState s = decodeOk(encodeProject(d, &notes));
    ASSERT_EQ(s.sprites.size(), 2u);
    EXPECT_EQ(s.sprites[0].frames.size(), 1u);
    EXPECT_EQ(s.sprites[1].width, 128);
    EXPECT_FALSE(notes.empty());

    DocState c;
    for (int i = 0; i < 33; i++) c.chr.addLayer("x");  // stops at 32
    // Goes around addLayer and its limit to get a 33rd layer. Written out, it would make a file
    // that the reader refuses.
    c.chr.layers.push_back(c.chr.layers[0]);
    EXPECT_EQ(decodeOk(encodeProject(c)).chr.layers.size(), 32u);
}

// =============================================================================================
// Hostile counts: a load takes memory and time bounded by the file's size and the document's
// limits, however large the counts in the file.

namespace {

// A line of /proc/self/status, in KiB.
long statusKb(const char* key) {
    // Finds the line that starts with the given key, colon included, and reads the number after
    // it. A missing file or key gives 0.
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long v = 0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) v = std::atol(line + n);
    std::fclose(f);
    return v;
}

struct LoadCost {
    // Stays false unless the child ends normally and its whole report is read, so the other fields
    // mean something just when this is true.
    bool reported = false;  // false: the child ran out of its memory or time
    bool loaded = false;
    std::string message;
    double peakMb = 0;  // growth of the resident set while loading
    double seconds = 0;
};

// Loads the file in a child process that may grow by at most limitMb of address space and may
// spend 10 seconds of CPU time, so a load that breaks the bound ends the child instead of the
// machine.
LoadCost loadInChild(const std::string& path, double limitMb) {
    int fds[2];
    if (::pipe(fds) != 0) return LoadCost();
    // Empties the stdio buffers before the fork, so that the child does not begin with a copy of
    // output that the parent has yet to write.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Start from a resident set without freed heap, and a peak reset to it.
        ::malloc_trim(0);
        // On Linux, writing 5 to this file resets the recorded peak of the resident set. Without
        // it the peak could still be that of an earlier, larger test, inherited through the fork,
        // and the growth would be overstated.
        if (FILE* c = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", c);
            std::fclose(c);
        }
        const long baseKb = statusKb("VmRSS:");
        // The limit covers the whole address space, including what the child inherited, so the
        // allowance is added to the present size. An allocation beyond it fails, and the load ends
        // in bad_alloc.
        const rlimit as{rlim_t(statusKb("VmSize:") * 1024.0 + limitMb * 1048576.0), RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &as);
        limitCpuSeconds(10);
        std::string line;
        try {
            const double t0 = processCpuSeconds();
            Document doc;
            std::string msg;
            const bool ok = loadProject(doc, path, msg);
            const double sec = processCpuSeconds() - t0;
            // The message goes last because it contains spaces; the three numbers before it can be
            // read as single words. The document is still alive at this point, and the peak is
            // taken from the kernel's high-water mark.
            line = std::to_string(ok) + " " + std::to_string(statusKb("VmHWM:") - baseKb) + " " +
                   std::to_string(sec) + " " + msg;
        } catch (const std::bad_alloc&) {
            ::_exit(3);
        }
        // The child leaves through _exit on all paths, so it runs none of the parent's exit
        // handlers and does not go on with the remaining tests.
        if (::write(fds[1], line.data(), line.size()) < 0) ::_exit(4);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[256];
    // Reads until the end of the stream, which comes just because the parent has closed its own
    // writing end. Reading before waiting also matters: a child blocked on a full pipe would never
    // exit.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    LoadCost cost;
    std::istringstream in(text);
    long kb = 0;
    int ok = 0;
    // A child ended by the CPU limit did not exit normally, and one out of memory exits with 3.
    // Both fail this test and leave the cost unreported.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && (in >> ok >> kb >> cost.seconds)) {
        cost.reported = true;
        cost.loaded = ok != 0;
        cost.peakMb = kb / 1024.0;
        std::getline(in >> std::ws, cost.message);
    }
    return cost;
}

constexpr size_t kHostileSize = 17u << 20;

// A minimal chunk payload repeated until the file is about kHostileSize.
Bytes fillWith(Bytes f, const char* tag, const Bytes& payload) {
    while (f.size() + 8 + payload.size() <= kHostileSize) putChunk(f, tag, payload);
    return f;
}

// A whole-chunk list of `count` copies of one entry behind a head.
Bytes listOf(Bytes head, unsigned count, const Bytes& entry) {
    // The head must already contain the count; this just appends the entries. A test can therefore
    // announce another number than it writes.
    for (unsigned i = 0; i < count; i++) head.insert(head.end(), entry.begin(), entry.end());
    return head;
}

// The nametable-layer chunks holding n nametables of 65535 minimal contents each: 12 bytes in
// NTLY and 14 in NTL2, which paints one cell palette and one clash override.
Bytes paintedContents() {
    // 17 MiB divided by 65535 * 26 bytes gives 10 nametables, 655350 contents in all.
    const unsigned nn = unsigned(kHostileSize / (65535u * 26));
    Bytes ntly{1};
    u16(ntly, 0);
    u16(ntly, 0);
    u16(ntly, nn);
    Bytes ntl2{1};
    u16(ntl2, nn);
    Bytes painted;
    // Two zero counts, one painted cell, cell 5 with palette 1, and one clash override, area 7
    // with value 1. These few bytes ask the loader for lists of 960 and 240 values for each
    // content, which is what makes the file costly to load.
    for (unsigned v : {0u, 0u, 1u, 5u}) u16(painted, v);
    painted.push_back(1);
    u16(painted, 1);
    u16(painted, 7);
    painted.push_back(1);
    for (unsigned i = 0; i < nn; i++) {
        u16(ntly, 65535);
        ntly.resize(ntly.size() + 65535u * 12, 0);
        u16(ntl2, 65535);
        ntl2 = listOf(ntl2, 65535, painted);
    }
    Bytes f = minimalFile();
    putChunk(f, "NTLY", ntly);
    putChunk(f, "NTL2", ntl2);
    return f;
}

// One-pixel sprites of 8 layers and 256 frames: 10 bytes a frame.
Bytes tinySprites() {
    Bytes p;
    putStr(p, "");
    for (unsigned v : {1u, 1u, 8u}) u16(p, v);
    for (int l = 0; l < 8; l++) {
        p.insert(p.end(), {0, 1, 0});
        putStr(p, "");
    }
    u16(p, 256);
    // A duration of two bytes and one pixel for each of the eight layers. About 6800 such sprites
    // fit in the file, some 1.7 million frames, so the load must stop at the limit on frames
    // instead of building them all.
    Bytes frame;
    u16(frame, 1);
    frame.resize(10, 0);
    return fillWith(minimalFile(), "SPRT", listOf(p, 256, frame));
}

// Game objects of 65535 actions with one cell each: 5 bytes an action.
Bytes objectActions() {
    // Gives 54 objects, some 3.5 million actions at 5 bytes each. The file is valid and loads, but
    // just the allowed number of actions may take up memory.
    const unsigned n = unsigned(kHostileSize / (65535u * 5 + 5));
    Bytes object;
    putStr(object, "");
    object.push_back(1);
    u16(object, 65535);
    Bytes action;
    putStr(action, "");
    putStr(action, "");
    action.push_back(0);
    object = listOf(object, 65535, action);
    Bytes p;
    u16(p, n);
    Bytes f = minimalFile();
    putChunk(f, "OBJS", listOf(p, n, object));
    return f;
}

// An older file without per-entry layer definitions: one list of 256 definitions with long names,
// and 1000 screens-list entries whose screens carry content, each of which would get a copy.
Bytes layerDefinitionsToCopy() {
    const unsigned entries = 1000;
    Bytes ntly{1};
    u16(ntly, 256);
    for (int i = 0; i < 256; i++) {
        // 256 names of 60000 characters are about 15 MB in the file. Copied to each of the 1000
        // entries they would come to some 15 GB.
        putStr(ntly, std::string(60000, 'n'));
        ntly.insert(ntly.end(), {1, 1, 200});
    }
    u16(ntly, 0);
    u16(ntly, 1 + entries);
    u16(ntly, 0);  // the live nametable
    Bytes content;
    for (unsigned v : {1u, 0u, 0u, 0u, 0u, 0u, 1u, 5u}) u16(content, v);  // one created tile
    ntly = listOf(ntly, entries, content);
    Bytes scrn;
    u16(scrn, entries);
    u16(scrn, 0);
    Bytes entry;
    putStr(entry, "");
    entry.insert(entry.end(), {0, 1, 1});
    u16(entry, 0);
    entry.resize(entry.size() + 1024, 0);
    Bytes f = minimalFile();
    putChunk(f, "NTLY", ntly);
    putChunk(f, "SCRN", listOf(scrn, entries, entry));
    return f;
}

// 65535 bosses without parts, then BOSA giving each of them 65535 animations of 5 bytes.
Bytes bossAnimations() {
    Bytes boss;
    putStr(boss, "");
    boss.insert(boss.end(), {8, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes bossChunk{2};
    u16(bossChunk, 65535);
    bossChunk = listOf(bossChunk, 65535, boss);
    // What is left after the BOSS chunk holds 51 lists of 65535 animations. Each list has 6 bytes
    // around it: the count, the current animation and the number of parts.
    const unsigned nb = unsigned((kHostileSize - bossChunk.size()) / (65535u * 5 + 6));
    Bytes anims;
    u16(anims, 65535);
    u16(anims, 0);
    Bytes anim;
    putStr(anim, "");
    anim.push_back(1);
    u16(anim, 0);
    anims = listOf(anims, 65535, anim);
    u16(anims, 0);
    Bytes bosa{1};
    u16(bosa, nb);
    Bytes f = minimalFile();
    putChunk(f, "BOSS", bossChunk);
    putChunk(f, "BOSA", listOf(bosa, nb, anims));
    return f;
}

// Bosses followed by many BOSA chunks that change nothing.
Bytes manyBossAnimationChunks() {
    Bytes part;
    putStr(part, "");
    part.resize(part.size() + 10, 0);
    u16(part, 0);
    part.resize(part.size() + 7, 0);
    Bytes boss;
    putStr(boss, "");
    boss.insert(boss.end(), {8, 1, 0, 0, 0, 0, 0, 0});
    u16(boss, 64);
    boss = listOf(boss, 64, part);
    Bytes bossChunk{2};
    u16(bossChunk, 4096);
    Bytes f = minimalFile();
    putChunk(f, "BOSS", listOf(bossChunk, 4096, boss));
    Bytes bosa{1};
    u16(bosa, 0);
    // Each chunk names no boss, so it should cost next to nothing. A reader that went over the 64
    // kept bosses with their 64 parts after each chunk would make 4096 * 200000, about 819
    // million, visits.
    for (int i = 0; i < 200000; i++) putChunk(f, "BOSA", bosa);
    return f;
}

// CHR2 chunks inserting 65535 animations each at the front of the list.
Bytes chrAnimationInserts() {
    Bytes anim;
    // Position 0 for each animation. Inserting them one by one would move the whole list each
    // time, and the work would grow with the square of the 262140 animations in the four chunks.
    u16(anim, 0);
    anim.push_back(1);
    putStr(anim, "");
    for (unsigned v : {0u, 8u, 0u, 0u}) u16(anim, v);
    Bytes p;
    u16(p, 65535);
    p = listOf(p, 65535, anim);
    Bytes f = minimalFile();
    for (int i = 0; i < 4; i++) putChunk(f, "CHR2", p);
    return f;
}

// One particle effect per 6 bytes of PFX1, then PFX2 giving each 65535 one-pixel shapes.
Bytes particleShapes() {
    Bytes effect;
    putStr(effect, "");
    effect.resize(effect.size() + 17, 0);
    u16(effect, 0);
    u16(effect, 0);
    Bytes pfx1;
    u16(pfx1, 65535);
    pfx1 = listOf(pfx1, 65535, effect);
    // Room for 49 effects of 65535 shapes. A shape is 5 bytes in the file but a name and a pixel
    // list in memory, so keeping them all would cost many times the file's size.
    const unsigned ne = unsigned((kHostileSize - pfx1.size()) / (65535u * 5 + 8));
    Bytes shapes(4, 0);
    u16(shapes, 65535);
    Bytes shape;
    putStr(shape, "");
    shape.insert(shape.end(), {1, 1, 0});
    shapes = listOf(shapes, 65535, shape);
    u16(shapes, 0);
    Bytes pfx2;
    u16(pfx2, ne);
    Bytes f = minimalFile();
    putChunk(f, "PFX1", pfx1);
    putChunk(f, "PFX2", listOf(pfx2, ne, shapes));
    return f;
}

}  // namespace

TEST(ProjectFile, HostileCountsKeepTheLoadSmallAndQuick) {
    // What the document's limits allow beyond a small multiple of the file: some 23 MB of
    // layer contents and painted palettes, 18 MB of one-pixel sprite frames, and less for the rest.
    const double allowanceMb = 64;
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* message;  // empty: the file loads
    };
    const std::vector<Case> cases = {
        {"layer contents with painted palettes", paintedContents, ""},
        {"one-pixel sprite frames", tinySprites, "Project sprite data is invalid"},
        {"game-object actions", objectActions, ""},
        {"layer definitions copied to every entry", layerDefinitionsToCopy, ""},
        {"boss animations", bossAnimations, ""},
        {"many boss animation chunks", manyBossAnimationChunks, ""},
        {"CHR animations inserted at the front", chrAnimationInserts, ""},
        {"particle shapes", particleShapes, ""},
    };
    const TempDir dir;
    const std::string path = dir / "hostile.pxp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes f = c.make();
        {
            FILE* fp = std::fopen(path.c_str(), "wb");
            ASSERT_NE(fp, nullptr);
            ASSERT_EQ(std::fwrite(f.data(), 1, f.size(), fp), f.size());
            std::fclose(fp);
        }
        // Eight times the file plus the fixed allowance: about 200 MB for a file of 17 MiB. The
        // same number limits the child's address space and is then compared with the growth of its
        // resident set.
        const double boundMb = 8.0 * double(f.size()) / 1048576.0 + allowanceMb;
        const LoadCost cost = loadInChild(path, boundMb);
        if (!cost.reported) {
            ADD_FAILURE() << "the load ran out of " << boundMb << " MB or 10 seconds";
            // Without a report the remaining checks would compare default values and add
            // misleading failures.
            continue;
        }
        EXPECT_EQ(cost.loaded, *c.message == 0);
        EXPECT_EQ(cost.message, c.message);
        EXPECT_LE(cost.peakMb, boundMb);
        EXPECT_LT(cost.seconds, 2.0);
    }
}

TEST(ProjectFile, ListsPastTheDocumentLimitsAreCutAlikeWhenSavedAndLoaded) {
    // The writer leaves out what the reader would drop, with a note, so what it writes loads back
    // whole and saves again to the same bytes.
    auto layerContents = [](const DocState& s) {
        // Adds up over the live nametable, the map's screens and the entries of the screens list,
        // because the limit is for the document as a whole.
        size_t n = 0;
        forEachNametable(s, [&](const Nametable& nt, int) { n += nt.layerContents.size(); });
        return n;
    };
    auto actions = [](const DocState& s) {
        size_t n = 0;
        for (const GameObject& o : s.gameObjects) n += o.actions.size();
        return n;
    };
    struct Case {
        const char* what;
        std::function<void(DocState&)> make;
        std::function<size_t(const DocState&)> count;
        size_t expected;
        const char* note;
    };
    const std::vector<Case> cases = {
        {"layer definitions",
         [](DocState& s) { s.ntLayerDefs.resize(proj::kMaxNtLayers + 1); },
         [](const DocState& s) { return s.ntLayerDefs.size(); }, proj::kMaxNtLayers, "256 nametable layers"},
        {"layer contents over all screens",
         [](DocState& s) {
             s.ntLayerDefs.resize(proj::kMaxNtLayers);
             s.mapWidth = 16;
             s.mapHeight = 4;
             s.screens.resize(64);
             // The live nametable and the 64 screens make 65 nametables of 256 contents, 16640 in
             // all, which is 256 more than the limit. The 64 screens alone would just fit.
             forEachNametable(s, [](Nametable& nt, int) { nt.layerContents.resize(proj::kMaxNtLayers); });
             s.screens.back().layerContents.back().bakeTiles = {7};  // past the limit: left out
         },
         layerContents, proj::kMaxLayerContents, "16384 nametable layer contents"},
        {"sprite frames",
         [](DocState& s) {
             Sprite sp = Sprite::make("s", 1, 1);
             sp.frames.resize(256, sp.frames[0]);
             // One sprite more than the limit allows. A sprite is dropped whole, so 128 sprites of
             // 256 frames are expected back.
             s.sprites.assign(proj::kMaxSpriteFrames / 256 + 1, sp);
         },
         [](const DocState& s) { return s.sprites.size(); }, proj::kMaxSpriteFrames / 256, "32768 sprite frames"},
        {"game-object actions",
         [](DocState& s) {
             GameObject o;
             // Two objects with 8193 actions each make 16386, so the second object loses its last
             // two while the first stays whole.
             o.actions.resize(proj::kMaxObjectActions / 2 + 1);
             o.actions.back().speed = 3;  // written in OBJ2, which must cut at the same place
             s.gameObjects = {o, o};
         },
         actions, proj::kMaxObjectActions, "16384 actions of game objects"},
        {"bosses",
         [](DocState& s) { s.bossSetups.resize(proj::kMaxBosses + 1); },
         [](const DocState& s) { return s.bossSetups.size(); }, proj::kMaxBosses, "64 bosses"},
        {"parts and animations of a boss",
         [](DocState& s) {
             BossSetup b;
             // One too many of everything: parts, motions of the first part, and animations. The
             // expected number is the sum of the three limits, with animations and motions sharing
             // theirs.
             b.parts.resize(proj::kMaxBossParts + 1);
             b.parts[0].motions.resize(proj::kMaxBossAnims + 1);
             b.anims.resize(proj::kMaxBossAnims + 1);
             s.bossSetups = {b};
         },
         [](const DocState& s) {
             const BossSetup& b = s.bossSetups[0];
             return b.parts.size() + b.anims.size() + b.parts[0].motions.size();
         },
         size_t(proj::kMaxBossParts) + 2 * proj::kMaxBossAnims, "64 parts of a boss"},
        {"CHR animations",
         [](DocState& s) {
             s.chrAnims.resize(proj::kMaxChrAnims + 1);
             s.chrAnims[1].kind = 1;  // CHR2 and CHRA hold the same limit between them
         },
         [](const DocState& s) { return s.chrAnims.size(); }, proj::kMaxChrAnims, "1024 CHR animations"},
        {"frames of a CHR animation",
         [](DocState& s) {
             ChrAnim a;
             a.kind = 1;
             a.targets = {1};
             a.durations.assign(proj::kMaxChrAnimFrames + 1, 4);
             a.sources.assign(proj::kMaxChrAnimFrames + 1, {2});
             s.chrAnims = {a};
         },
         [](const DocState& s) { return s.chrAnims[0].sources.size(); }, proj::kMaxChrAnimFrames,
         "256 frames of a CHR animation"},
        {"particle effects and shapes",
         [](DocState& s) {
             s.particleEffects.resize(proj::kMaxParticleEffects + 1);
             s.particleEffects[0].shapes.resize(proj::kMaxParticleShapes + 1);
         },
         [](const DocState& s) { return s.particleEffects.size() + s.particleEffects[0].shapes.size(); },
         size_t(proj::kMaxParticleEffects) + proj::kMaxParticleShapes, "1024 particle effects"},
        {"game option values",
         [](DocState& s) {
             for (unsigned i = 0; i <= proj::kMaxTemplateOptions; i++) s.templateOptions["a"]["o" + std::to_string(i)] = 1;
             // "a" sorts before all the "t" names, so it keeps its full number of options and
             // takes up one of the allowed types. The others have one value each, which is why the
             // expected sum is the two limits added, less one.
             for (unsigned i = 0; i <= proj::kMaxTemplateTypes; i++) s.templateOptions["t" + std::to_string(i)]["o"] = 2;
         },
         [](const DocState& s) {
             size_t n = 0;
             for (const auto& t : s.templateOptions) n += t.second.size();
             return n;
         },
         size_t(proj::kMaxTemplateOptions) + proj::kMaxTemplateTypes - 1, "256 game types with option values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocState d;
        c.make(d);
        ProjectNotes notes;
        const Bytes first = encodeProject(d, &notes);
        bool noted = false;
        // Looks for the text anywhere in the notes, since a case can go over several limits and
        // get a note for each.
        for (const std::string& n : notes) noted = noted || n.find(c.note) != std::string::npos;
        EXPECT_TRUE(noted);
        const DocState loaded = decodeOk(first);
        EXPECT_EQ(c.count(loaded), c.expected);
        // A second save must give the same bytes. If writer and reader cut a list at different
        // places, the document would shrink a little more with each save.
        EXPECT_TRUE(encodeProject(loaded) == first);
    }
}

TEST(ProjectFile, RecordsPastTheDocumentLimitsAreReadPast) {
    // The chunk stays whole: what follows the dropped records is still read.
    Bytes ntly{1};
    u16(ntly, 300);
    for (int i = 0; i < 300; i++) {
        putStr(ntly, "D" + std::to_string(i));
        // The definitions past the limit have to be stepped over by their real length. Otherwise
        // the object type that follows would be read from the wrong place.
        ntly.insert(ntly.end(), {2, 1, 255});
    }
    u16(ntly, 1);  // one object type after them
    putStr(ntly, "Enemy");
    ntly.insert(ntly.end(), {0, 0, 0, 0, 0, 1, 2, 3, 4});
    u16(ntly, 0);
    u16(ntly, 0);
    DocState s = withChunk("NTLY", ntly);
    EXPECT_EQ(s.ntLayerDefs.size(), proj::kMaxNtLayers);
    EXPECT_EQ(s.ntLayerDefs.back().name, "D255");
    ASSERT_EQ(s.ntObjTypes.size(), 1u);
    EXPECT_EQ(s.ntObjTypes[0].name, "Enemy");

    // 70 bosses, the first with 70 parts: 64 of each stay, and BOSA still reaches them.
    Bytes part;
    putStr(part, "P");
    part.resize(part.size() + 10, 0);
    u16(part, 0);
    part.resize(part.size() + 7, 0);
    Bytes boss;
    putStr(boss, "B");
    boss.insert(boss.end(), {8, 1, 0, 0, 0, 0, 0, 0});
    Bytes bossChunk{2};
    u16(bossChunk, 70);
    Bytes first = boss;
    u16(first, 70);
    bossChunk = listOf(bossChunk, 1, listOf(first, 70, part));
    Bytes rest = boss;
    u16(rest, 0);
    bossChunk = listOf(bossChunk, 69, rest);
    Bytes bosa{1};
    u16(bosa, 1);
    u16(bosa, 0);
    u16(bosa, 0);
    // Still announces 70 part records, though just 64 of the boss's parts were kept. The reader
    // has to match the first 64 and pass over the other six.
    u16(bosa, 70);
    Bytes partAnim(12, 0);
    partAnim[2] = 5;  // wobble x
    bosa = listOf(bosa, 70, partAnim);
    Bytes f = minimalFile();
    putChunk(f, "BOSS", bossChunk);
    putChunk(f, "BOSA", bosa);
    DocState b = decodeOk(f);
    ASSERT_EQ(b.bossSetups.size(), proj::kMaxBosses);
    ASSERT_EQ(b.bossSetups[0].parts.size(), proj::kMaxBossParts);
    // The last part that was kept has its wobble, so the records were matched by place up to the
    // limit and were not thrown out because the numbers differ.
    EXPECT_EQ(b.bossSetups[0].parts.back().wobbleX, 5);
}
