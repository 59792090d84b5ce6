// The Particles window in a real window: a preset from the new-effect menu, header edits as one
// undo step each, guide handles dragged on the preview, the hardware-sprite warning, the bakes,
// and edits on the Emitters and Forces tabs. Keeps a picture of the window for review.
#include <cfloat>

#include "gui_fixture.h"
#include "nes/hwcut.h"
#include "nes/particle_fx.h"

namespace {

class ParticlesWindow : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
        editor->showParticles = true;
        frames(3);
        // Tall enough that the tabs' controls are on screen without scrolling.
        if (ImGuiWindow* w = window("Particles")) ImGui::SetWindowSize(w->Name, ImVec2(980, 880));
        frames(2);
    }
    // The text the window and its child regions drew in the last frame (without spaces).
    std::string windowText() {
        ImGuiWindow* root = window("Particles");
        std::string out;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->RootWindow == root && w->Active) out += drawnText(w->Name);
        return withoutSpaces(out);
    }
    // A logged item of the window or of one of its popups, by the end of its key.
    ImVec4 logged(const std::string& suffix) {
        for (const auto& [key, rect] : editor->tileWin.items)
            if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                (key.rfind("Particles/", 0) == 0 || key.find("Popup") != std::string::npos))
                return rect;
        ADD_FAILURE() << "no item " << suffix;
        return ImVec4(0, 0, 0, 0);
    }
    ImVec2 middle(const std::string& suffix) {
        const ImVec4 r = logged(suffix);
        return ImVec2((r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f);
    }
    void clickItem(const std::string& suffix) {
        const ImVec2 c = middle(suffix);
        click(c.x, c.y);
        frames(2);
    }
    // A preset added through the window's own menu, with playback stopped on frame 1.
    void addPreset(const char* name) {
        clickItem("Particles/newEffect");
        clickItem(std::string("/new/") + name);
        editor->pfx.playing = false;
        editor->pfx.frame = 0;
        frames(2);
    }
    nes::ParticleEffect& effect() { return editor->doc.state.particleEffects.at((size_t)editor->pfx.effect); }
    // Screen point of canvas pixel (x, y)'s centre on the preview.
    ImVec2 canvasPoint(float x, float y) {
        const ImVec4 r = logged("Particles/canvas");
        const float s = (r.z - r.x) / (float)std::clamp(effect().w, 8, 128);
        return ImVec2(r.x + (x + 0.5f) * s, r.y + (y + 0.5f) * s);
    }
};

TEST_F(ParticlesWindow, PresetAndHeaderEditsAreOneUndoStepEach) {
    ASSERT_TRUE(shown("Particles"));
    nes::Document& doc = editor->doc;
    EXPECT_NE(windowText().find("Makeaneffect"), std::string::npos);
    addPreset("Fire");
    ASSERT_EQ(doc.state.particleEffects.size(), 1u);
    EXPECT_EQ(effect(), nes::particlePreset(3));
    EXPECT_EQ(doc.undoLabels.back(), "New particle effect \xc2\xb7 Sprite");
    size_t steps = doc.undoStack.size();

    // A typed name is one step; undo brings back the old one.
    clickItem("Particles/name");
    chord(ImGuiMod_Ctrl | ImGuiKey_A);
    typeText("Blaze");
    key(ImGuiKey_Enter);
    EXPECT_EQ(effect().name, "Blaze");
    EXPECT_EQ(doc.undoStack.size(), steps + 1);
    EXPECT_EQ(doc.undoLabels.back(), "Particles \xc2\xb7 Sprite");
    editor->undo();
    frames(2);
    EXPECT_EQ(effect().name, "Fire");
    steps = doc.undoStack.size();

    // "Size" dragged over several frames: one step, sides on steps of 8, origin kept centred.
    const ImVec4 size = logged("Particles/size");
    const float y = (size.y + size.w) * 0.5f, x = size.x + 8;
    drag(ImVec2(x, y), ImVec2(x + 90, y), 10);
    EXPECT_GT(effect().w, 32);
    EXPECT_EQ(effect().w % 8, 0);
    EXPECT_EQ(effect().originX, 16 + (effect().w - 32) / 2);
    EXPECT_EQ(doc.undoStack.size(), steps + 1);
    editor->undo();
    frames(2);
    EXPECT_EQ(effect().w, 32);
    EXPECT_EQ(effect().originX, 16);

    // Loop toggled: one step.
    steps = doc.undoStack.size();
    clickItem("Particles/loop");
    EXPECT_EQ(effect().loop, 0);
    EXPECT_EQ(doc.undoStack.size(), steps + 1);

    // Duplicate and delete.
    clickItem("Particles/duplicate");
    ASSERT_EQ(doc.state.particleEffects.size(), 2u);
    EXPECT_EQ(effect().name, "Fire copy");
    clickItem("Particles/delete");
    EXPECT_EQ(doc.state.particleEffects.size(), 1u);
    EXPECT_EQ(editor->pfx.effect, 0);

    // Values a project stored beyond the window's ranges are shown, not changed.
    effect().ticksPerFrame = 90;
    effect().frames = 200;
    const size_t before = doc.undoStack.size();
    frames(3);
    EXPECT_EQ(effect().ticksPerFrame, 90);
    EXPECT_EQ(effect().frames, 200);
    EXPECT_EQ(doc.undoStack.size(), before);
}

TEST_F(ParticlesWindow, HandlesDragOnThePreview) {
    addPreset("Sparkle");
    nes::Document& doc = editor->doc;
    const size_t steps = doc.undoStack.size();
    // The emitter's dot at the origin, dragged 5 pixels right of it.
    drag(canvasPoint(16, 16), canvasPoint(21, 16), 6);
    EXPECT_EQ(effect().emitters[0].x, 5);
    EXPECT_EQ(effect().emitters[0].y, 0);
    EXPECT_EQ(doc.undoStack.size(), steps + 1);
    EXPECT_EQ(doc.undoLabels.back(), "Move particle guide \xc2\xb7 Sprite");
    editor->undo();
    frames(2);
    EXPECT_EQ(effect().emitters[0].x, 0);

    // With the effect turned by 90, a drag to 5 pixels right on screen is 5 below in its own terms.
    effect().rotate = 90;
    frames(2);
    drag(canvasPoint(16, 16), canvasPoint(21, 16), 6);
    EXPECT_NEAR(effect().emitters[0].x, 0, 1e-4);
    EXPECT_NEAR(effect().emitters[0].y, 5, 1e-4);
    effect().rotate = 0;
    effect().emitters[0].x = effect().emitters[0].y = 0;
    frames(2);

    // The aim knob, 22 screen pixels above the selected emitter, turned with Shift: 15-degree steps.
    const ImVec2 c = canvasPoint(16, 16);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, true);
    drag(ImVec2(c.x, c.y - 22), ImVec2(c.x - 30, c.y - 12), 6);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, false);
    frames(1);
    const float rot = effect().emitters[0].rotation;
    EXPECT_NE(rot, 0);
    EXPECT_EQ(std::fmod(rot, 15.0f), 0.0f) << rot;
    EXPECT_GE(rot, -180);
    EXPECT_LE(rot, 180);
    EXPECT_EQ(doc.undoLabels.back(), "Aim emitter \xc2\xb7 Sprite");

    // A press far from every handle grabs nothing.
    const size_t now = doc.undoStack.size();
    drag(canvasPoint(2, 2), canvasPoint(6, 6), 3);
    EXPECT_EQ(doc.undoStack.size(), now);
}

TEST_F(ParticlesWindow, NineSpritesOnARowWarn) {
    addPreset("Sparkle");
    nes::ParticleEffect& fx = effect();
    fx.w = 128;
    fx.originX = 0;
    fx.emitters.clear();
    for (int i = 0; i < 9; ++i) {
        nes::ParticleEmitter em;
        em.x = float(4 + i * 12);
        em.emission = 1;
        em.burstCount = 1;
        em.speedMin = em.speedMax = 0;
        fx.emitters.push_back(em);
    }
    fx.loop = 0;
    frames(3);
    EXPECT_EQ(editor->pfx.hwRow[0], 9);
    EXPECT_EQ(editor->pfx.hwCount[0], 9);
    const std::string text = windowText();
    EXPECT_NE(text.find("9hardwaresprites,9ontheworstrow"), std::string::npos);
    EXPECT_TRUE(saveWindowShot("Particles", "particles_warning.png"));
    // The 8x16 mode recomputes the check without any edit.
    editor->doc.state.spriteHw.tall = 1;
    frames(2);
    EXPECT_TRUE(editor->pfx.hwTall);
}

// The preview keeps its picture between frames of the window: another frame of the effect or any
// edit of it draws the picture anew.
TEST_F(ParticlesWindow, ThePreviewFollowsTheFrameAndEveryEdit) {
    addPreset("Explosion");
    auto expectShown = [&](int frame) {
        const nes::ParticleFrame want = nes::renderParticles(effect(), frame);
        EXPECT_EQ(editor->pfx.shown.colors, want.colors) << "frame " << frame;
        EXPECT_EQ(editor->pfx.shown.palettes, want.palettes) << "frame " << frame;
        EXPECT_NE(windowText().find(std::to_string(want.count) + "particlesonthisframe"), std::string::npos);
        return want.count;
    };
    expectShown(0);
    editor->pfx.frame = 3;
    frames(2);
    const int both = expectShown(3);
    effect().emitters[0].enabled = 0;
    frames(2);
    EXPECT_LT(expectShown(3), both);
    effect().w = 48;
    frames(2);
    expectShown(3);
}

TEST_F(ParticlesWindow, BakesIntoNewAndExistingSprites) {
    addPreset("Fire");
    nes::Document& doc = editor->doc;
    const size_t sprites = doc.state.sprites.size();
    clickItem("Particles/bakeNew");
    ASSERT_EQ(doc.state.sprites.size(), sprites + 1);
    EXPECT_EQ(editor->statusText, "Baked Fire into the new sprite \"Fire\" (8 frames).");
    EXPECT_EQ(editor->curSpriteIndex, (int)sprites);
    EXPECT_EQ(doc.undoLabels.back(), "Bake particles \xc2\xb7 Sprite");

    // This frame only: one frame, no plural.
    clickItem("Particles/frameOnly");
    clickItem("Particles/bakeNew");
    EXPECT_EQ(editor->statusText, "Baked Fire into the new sprite \"Fire\" (1 frame).");
    clickItem("Particles/frameOnly");

    // Into the first baked sprite, each way.
    editor->pfx.bakeSprite = (int)sprites;
    const struct {
        int how;
        const char* status;
    } ways[] = {
        {1, "Added 8 frames of Fire to \"Fire\" (now 16 frames, 32x32)."},
        {2, "Wrote 8 frames of Fire over \"Fire\" (now 16 frames, 32x32)."},
        {3, "Layered 8 frames of Fire onto \"Fire\" (now 16 frames, 32x32)."},
        {0, "Replaced \"Fire\" with Fire."},
    };
    for (const auto& w : ways) {
        editor->pfx.bakeMode = w.how;
        frames(2);
        const size_t steps = doc.undoStack.size();
        clickItem("Particles/bakeInto");
        EXPECT_EQ(editor->statusText, w.status);
        EXPECT_EQ(doc.undoStack.size(), steps + 1);
        EXPECT_EQ(editor->curSpriteIndex, (int)sprites);
    }
    const nes::Sprite& s = doc.state.sprites[sprites];
    EXPECT_EQ(s.frames.size(), 8u);
    EXPECT_EQ(s.layers.size(), 1u);

    // A refused layer bake keeps the sprite as it was and says why.
    nes::Sprite& t = doc.state.sprites[sprites];
    while (t.layers.size() < 8) t.addLayer("L", 0, (int)t.layers.size() - 1);
    const nes::Sprite before = t;
    editor->pfx.bakeMode = 3;
    frames(2);
    clickItem("Particles/bakeInto");
    EXPECT_EQ(editor->statusText,
              "Couldn't bake into \"Fire\": it has too many layers, or it would get bigger than the sprite size limit.");
    EXPECT_TRUE(doc.state.sprites[sprites] == before);
}

TEST_F(ParticlesWindow, EmittersAndForcesTabs) {
    addPreset("Fire");
    nes::Document& doc = editor->doc;
    clickItem("Particles/tab/Emitters");
    clickItem("Particles/em/add");
    ASSERT_EQ(effect().emitters.size(), 2u);
    EXPECT_EQ(effect().emitters[1].name, "Emitter 2");
    EXPECT_EQ(editor->pfx.emitter, 1);
    EXPECT_EQ(doc.undoLabels.back(), "Add emitter \xc2\xb7 Sprite");
    // A swatch click turns its colour to the next one.
    clickItem("Particles/em/color0");
    EXPECT_EQ(effect().emitters[1].colors[0], 0);
    // Moving the new emitter up swaps it with "Flames".
    effect().forces[0].affects = 0b01;
    frames(1);
    clickItem("Particles/em/up");
    EXPECT_EQ(effect().emitters[0].name, "Emitter 2");
    EXPECT_EQ(effect().forces[0].affects, 0b10u);
    EXPECT_EQ(doc.undoLabels.back(), "Emitter to the back \xc2\xb7 Sprite");
    // "Shapes over life..." makes looks from the sizes.
    clickItem("Particles/em/looks");
    EXPECT_EQ(effect().emitters[0].looks.size(), 1u);

    clickItem("Particles/tab/Forces");
    EXPECT_EQ(editor->pfx.tab, 1);
    clickItem("Particles/f/add");
    clickItem("/f/add/Well: push");
    ASSERT_EQ(effect().forces.size(), 3u);
    EXPECT_EQ(effect().forces[2].push, 1);
    EXPECT_EQ(editor->pfx.force, 2);
    EXPECT_NE(windowText().find("Well:push"), std::string::npos);
    // "Affects": clearing the box of emitter 1 clears bit 1 only.
    clickItem("Particles/f/affects1");
    EXPECT_EQ(effect().forces[2].affects, 0xFFFFFFFDu);
    const size_t steps = doc.undoStack.size();
    clickItem("Particles/f/delete");
    EXPECT_EQ(effect().forces.size(), 2u);
    EXPECT_EQ(doc.undoStack.size(), steps + 1);

    // Back to the first emitter with the preview playing for the review picture; a playing preview
    // keeps the frames coming.
    clickItem("Particles/tab/Emitters");
    editor->pfx.playing = true;
    editor->pfx.emitter = 1;
    // Playback follows the clock, which a busy machine may carry round the loop: wait for any
    // frame past the first rather than for a fixed count.
    bool moved = false;
    for (int i = 0; i < 600 && !moved; ++i) {
        frames(1);
        moved = editor->pfx.frame > 0;
    }
    EXPECT_TRUE(editor->wantsContinuousFrames());
    EXPECT_TRUE(moved);
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(2);
    EXPECT_TRUE(saveWindowShot("Particles", "particles.png"));
}

TEST_F(ParticlesWindow, ShapesArePaintedAndDeletedWithTheirLooks) {
    addPreset("Fire");
    nes::Document& doc = editor->doc;
    clickItem("Particles/tab/Shapes");
    clickItem("Particles/sh/add");
    clickItem("/sh/add/Star");
    ASSERT_EQ(effect().shapes.size(), 1u);
    EXPECT_EQ(effect().shapes[0], nes::particleShapePreset(5));
    EXPECT_EQ(doc.undoLabels.back(), "Add particle shape \xc2\xb7 Sprite");

    // A left click paints the chosen colour, a right click erases.
    const ImVec4 grid = logged("Particles/sh/grid");
    const float m = (grid.z - grid.x) / 6;
    size_t steps = doc.undoStack.size();
    click(grid.x + 0.5f * m, grid.y + 5.5f * m);
    frames(1);
    EXPECT_EQ(effect().shapes[0].pixels[30], 3);
    EXPECT_EQ(doc.undoStack.size(), steps + 1);
    EXPECT_EQ(doc.undoLabels.back(), "Paint particle shape \xc2\xb7 Sprite");
    rightClick(ImVec2(grid.x + 2.5f * m, grid.y + 0.5f * m));
    EXPECT_EQ(effect().shapes[0].pixels[2], 0);
    editor->undo();
    frames(2);
    EXPECT_EQ(effect().shapes[0].pixels[2], 3);

    // Deleting the only shape turns the looks on it into one-pixel dots.
    effect().emitters[0].looks = {{1, 3, 0, 0}};
    frames(1);
    clickItem("Particles/sh/delete");
    EXPECT_TRUE(effect().shapes.empty());
    EXPECT_EQ(effect().emitters[0].looks[0].kind, 0);
    EXPECT_EQ(effect().emitters[0].looks[0].size, 1);
    EXPECT_NE(windowText().find("Noshapesyet."), std::string::npos);
}

// An edit of a heavy effect checks the shown frame at once and the others over the next frames,
// reading "checking..." meanwhile; the figures then match a whole bake cut frame by frame, and
// Bake takes the frames the check rendered.
TEST_F(ParticlesWindow, AHeavyEffectIsCheckedOverSeveralFramesAndBakesWhatItRendered) {
    addPreset("Sparkle");
    nes::ParticleEffect& fx = effect();
    fx.w = fx.h = 64;
    fx.originX = fx.originY = 32;
    fx.frames = 48;
    fx.ticksPerFrame = 60;
    fx.emitters.resize(1);
    fx.emitters[0].emission = 0;
    fx.emitters[0].rate = 8;
    fx.emitters[0].lifeMin = fx.emitters[0].lifeMax = 600;
    fx.emitters[0].speedMin = 0;
    fx.emitters[0].speedMax = 0.3f;
    fx.forces.clear();
    for (int k = 0; k < 5; ++k) fx.forces.push_back(nes::particleForceDefaults(k));
    editor->pfx.frame = 7;
    ++editor->doc.revision;
    frames(1);
    EXPECT_GE(editor->pfx.hwRow[7], 0) << "the shown frame is checked at once";
    EXPECT_LT(editor->pfx.hwChecked, fx.frames) << "the rest waits for later frames";
    EXPECT_NE(windowText().find("checking..."), std::string::npos);
    EXPECT_EQ(editor->pfxFramesOf(fx), nullptr);
    for (int i = 0; i < 600 && editor->pfxFramesOf(fx) == nullptr; ++i) frames(1);
    ASSERT_NE(editor->pfxFramesOf(fx), nullptr);
    frames(1);
    EXPECT_EQ(windowText().find("checking..."), std::string::npos);
    const nes::Sprite whole = nes::bakeParticles(fx, nullptr);
    for (int i = 0; i < fx.frames; ++i) {
        const nes::FrameCut cut = nes::cutFrame(whole, i, false);
        EXPECT_EQ(editor->pfx.hwCount[size_t(i)], int(cut.pieces.size())) << i;
        EXPECT_EQ(editor->pfx.hwRow[size_t(i)], cut.maxPerLine) << i;
    }
    EXPECT_EQ(editor->pfx.shown.colors, nes::renderParticles(fx, 7).colors);
    clickItem("Particles/bakeNew");
    ASSERT_FALSE(editor->doc.state.sprites.empty());
    EXPECT_EQ(editor->doc.state.sprites.back(), whole);
}

}  // namespace
