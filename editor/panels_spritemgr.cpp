// Sprite manager and the sprite build and export actions.
//
// The Sprites manager panel comes with the sprite windows; until then it keeps its place in the
// frame, and its docked window shows empty at its place in the layout.
#include <algorithm>
#include <cstdio>

#include "app/dialogs.h"
#include "app/editor.h"
#include "nes/codegen.h"
#include "nes/fileio.h"
#include "nes/gameobj.h"
#include "nes/sprite_export.h"

void Editor::drawSpriteManager() {
    panelWindow("SpriteMgr", "Sprite Manager", &showSpriteManager);
}

const nes::MetaBuild& Editor::currentBuild() {
    SpriteBuildState& b = spriteBuild;
    if (b.metaBuildRevision != doc.revision) {
        b.metaBuild = nes::buildMetasprites(doc.state.sprites, doc.state.spriteHw);
        b.metaBuildRevision = doc.revision;
    }
    return b.metaBuild;
}

const nes::FrameCut& Editor::currentCut() {
    SpriteBuildState& b = spriteBuild;
    const nes::Sprite* s = curSprite();
    if (!s || s->frames.empty()) {
        b.frameCut = nes::FrameCut();
        return b.frameCut;
    }
    const int frame = std::clamp(curFrame, 0, (int)s->frames.size() - 1);
    const int tall = doc.state.spriteHw.tall ? 1 : 0;
    if (b.cutKeyRevision != doc.revision || b.cutKeySprite != curSpriteIndex || b.cutKeyFrame != frame || b.cutKeyTall != tall) {
        b.frameCut = nes::cutFrame(*s, frame, tall != 0);
        b.cutKeyRevision = doc.revision;
        b.cutKeySprite = curSpriteIndex;
        b.cutKeyFrame = frame;
        b.cutKeyTall = tall;
    }
    return b.frameCut;
}

void Editor::actionBuildSpriteTiles(bool force) {
    const nes::MetaBuild& build = currentBuild();
    if (!build.error.empty()) {
        showError(build.error);
        return;
    }
    const int bank = doc.state.spriteHw.bank;
    if (bank < 0 || bank >= doc.state.chr.banks) {
        showError("Bank " + std::to_string(bank) + " doesn't exist yet. Add banks in the Tileset panel.");
        return;
    }
    const int replaced = nes::countOverwrites(build, doc.state.chr);
    if (replaced > 0 && !force) {
        spriteBuild.pendingOverwrites = replaced;
        spriteBuild.overwritePrompt = true;
        return;
    }
    // The write raises the revision, which rebuilds the build; keep what is written.
    const nes::MetaBuild written = build;
    doc.beginEdit(nes::EditTiles);
    nes::writeTilesToChr(written, doc.state.chr);
    ++doc.revision;
    const int n = (int)written.tiles.size();
    const int last = n > 0 ? written.firstTile + n - 1 : written.firstTile;
    char text[160];
    std::snprintf(text, sizeof text, "Wrote %d sprite tile%s to bank %d ($%02X-$%02X). Save the CHR to keep them.", n,
                  n == 1 ? "" : "s", written.bank, written.firstTile & 0xFF, last & 0xFF);
    setStatus(text);
}

void Editor::actionExportSprites() {
    if (doc.state.sprites.empty()) return;
    const std::string folder = defaultDir();
    const std::string proposed = folder.empty() ? std::string("sprites.s") : folder + "/sprites.s";
    dialogs::requestSave("Export Metasprites", {{"ca65 assembly (.s) + C header (.h)", "s"}}, proposed,
                         [this](const std::string& chosen) {
        if (chosen.empty()) return;
        const std::string sPath = nes::withDefaultExtension(chosen, "s");
        const std::string hPath = nes::withoutExtension(sPath) + ".h";
        const std::string base = nes::withoutExtension(nes::fileNamePart(sPath));
        const nes::MetaBuild& build = currentBuild();
        if (!build.error.empty()) {
            showError(build.error);
            return;
        }
        std::string objects, message;
        if (!nes::objectsAsm(doc.state.gameObjects, build, doc.state.sprites, objects, message)) {
            showError(message);
            return;
        }
        const std::string source = nes::metaspriteAsm(build, base) + objects;
        const std::string header = nes::metaspriteHeader(build, base);
        if (!nes::writeFile(sPath, std::vector<unsigned char>(source.begin(), source.end()), message)) {
            showError(message);
            return;
        }
        if (!nes::writeFile(hPath, std::vector<unsigned char>(header.begin(), header.end()), message)) {
            showError(message);  // names the header; the source stays written
            return;
        }
        std::string status = "Exported " + nes::fileNamePart(sPath) + " and " + nes::fileNamePart(hPath);
        if (nes::countMissingTiles(build, doc.state.chr) > 0 || build.bank < 0 || build.bank >= doc.state.chr.banks)
            status += " The CHR doesn't match yet: use Build tiles into CHR.";
        setStatus(status);
    });
}
