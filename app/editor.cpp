// The Editor's construction, its frame in order, and the small operations the frame and the menus
// share: clamping, textures, sprite playback, undo and redo, the window title, status and errors.
//
// Sections:
//   [Construction]
//   [Frame]
//   [Playback]      sprite playback and the sprite palette follow-up
//   [Pacing]        what keeps the loop drawing, and when the picture changes by itself
//   [Shared]        clamping, textures, frame stepping, undo, title
//   [Dock]          default layout, dock space, default front tabs
//   [Reports]       status line and error popup
//   [Closing]       close request and pending New / Quit
#include "app/editor.h"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/applog.h"
#include "app/audio.h"
#include "app/dialogs.h"
#include "app/shell_layout.h"
#include "nes/chranim.h"
#include "nes/screens.h"
#include "nes/mmc5.h"
#include "nes/palette.h"
#include "nes/render.h"
#include "ui/coloredit.h"

const char* const kMenuNames[kMenuCount] = {"File", "Edit", "Nametable", "Sprite", "View", "Workspaces", "Game", "Help"};
const char* const kWelcomeText = "Welcome to Pixaroon. Open a .chr, .pal, .nam or .pxp to get started, or just start drawing.";

// =============================================================================================
// [Construction]

Editor::Editor(GLFWwindow* win) : window(win) {
    doc.reset();
    // The dock tree has a section of its own in the layout file; the GUI library reads it at the
    // first frame, after this constructor, so a saved layout replaces the default.
    dock.registerSettings();
    registerSettings();
    setStatus(kWelcomeText);
    dialogs::setStartFolder([this] { return dialogStartFolder(); });
    dialogs::setFolderUsed([this](const std::string& folder) { lastUsedFolder = folder; });
}

Editor::~Editor() {
    dialogs::setStartFolder({});
    dialogs::setFolderUsed({});
    unregisterSettings();
}

// =============================================================================================
// [Frame]

void Editor::frame() {
    // 1. The previous run's crash report, once.
    if (frameCount == 0) {
        crashReport = applog::takeCrashReport();
        if (!crashReport.empty()) {
            applog::line("The previous run crashed; report saved as pixaroon_crash_last.txt.");
            showCrashReport = true;
        }
    }
    // 2. By the fourth frame the saved window positions are applied: rescue those off every monitor.
    if (frameCount <= 3) {
        ++frameCount;
        if (frameCount == 4) {
            const int n = bringWindowsOnScreen(true);
            if (n > 0)
                setStatus("Moved " + std::to_string(n) + " window" + (n == 1 ? "" : "s") + " that were off the screen onto it.");
        }
    }
    // 3. Files dropped or given on the command line; while the mouse holds a control they wait, as
    // the keys that replace the document do, and while a question about the document is open.
    heldForQuestion = false;
    if (!droppedPaths.empty() && !mouseHoldsControl() && !holdForQuestion()) {
        std::vector<std::string> paths = std::move(droppedPaths);
        droppedPaths.clear();
        if (openPathsSeam) openPathsSeam(paths);
        else openPaths(paths);
    }
    // 4-6.
    clampState();
    if (playing && curSprite()) playbackStep(ImGui::GetIO().DeltaTime);
    spritePaletteFollow();
    // 7. The edit grid; a different grid first places what floats on the old one.
    rebuildGrid();
    // 8.
    palPreviewBegin();
    nes::setDisplayMask(doc.state.ppuMask);
    // 9.
    updateTextures();
    // 10.
    statusInfo.clear();
    doc.editContext = (canvasHovered || ntHovered) ? currentToolName() : "Edit";
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) settingStepOpen = false;
    canvasHovered = ntHovered = false;
    hoverView = -1;  // the views set it again while they draw
    // 11-13. The status bar's row is taken here; its text waits for the panels (below).
    drawMainMenu();
    reserveStatusBar();
    drawDockspace();
    // 14. Panels in their fixed order.
    drawToolbar();
    drawFloatingTools();
    drawNametable();
    drawTileset();
    drawTileEditor();
    drawSpriteEditor();
    drawTimeline();
    drawSpriteManager();
    drawLayers();
    drawPalettes();
    drawImport();
    nexxtPoll(false);
    drawTextFont();
    drawProperties();
    drawMap();
    drawMetatiles();
    drawScreens();
    drawRomView();
    drawDumpWindow();
    drawChrAnim();
    drawParticles();
    drawHud();
    drawTerrain();
    drawScrollPreview();
    drawHistory();
    drawCleanup();
    drawFades();
    drawColorCycles();
    drawBoss();
    drawNtLayers();
    drawSounds();
    drawMmc5Popup();
    // 15-16.
    ui::eyedropperFrame();
    palPreviewEnd();
    handleTextInput();
    handleShortcuts();
    processSaveQueue();
    // 17.
    drawPopups();
    drawWorkspacePopups();
    drawSwapColors();
    drawThemeSettings();
    drawObjects();
    dialogs::draw();
    applyFrontTabs();
    // The status bar shows what this frame's panels, keys and popups reported.
    drawStatusBar();
    // 18.
    frontTabsStep();
    dock.endFrame();
}

// =============================================================================================
// [Playback]

void Editor::playbackStep(double dt) {
    nes::Sprite* s = curSprite();
    const std::vector<int> order = s->playOrder();
    if (order.empty()) {
        playing = false;
        setStatus("Every frame is disabled: nothing to play.");
        return;
    }
    const int n = (int)order.size();
    if (playPos < 0 || playPos >= n || order[playPos] != curFrame) {
        auto it = std::find(order.begin(), order.end(), curFrame);
        if (it != order.end()) {
            playPos = (int)(it - order.begin());
        } else {
            playPos = 0;
            playTime = 0;
            curFrame = order[0];
        }
    }
    playTime += dt;
    // Catch up after a slow frame by skipping frames, but never more than 64 per display frame.
    for (int step = 0; step < 64; ++step) {
        const double d = s->frames[curFrame].duration / 60.0;
        // Tick lengths like 0.1 s are not exact in binary: without the tolerance a 2 s stall of
        // 6-tick frames would step 19 frames instead of 20.
        if (playTime + 1e-9 < d) break;
        playTime -= d;
        if (playPos + 1 >= n) {
            if (!playLoop) {
                playing = false;
                break;
            }
            playPos = 0;
        } else {
            ++playPos;
        }
        curFrame = order[playPos];
    }
}

void Editor::spritePaletteFollow() {
    nes::Sprite* s = curSprite();
    if (activeCanvas == 1 && s) {
        curSpriteLayer = std::clamp(curSpriteLayer, 0, std::max(0, (int)s->layers.size() - 1));
        if (s->layers.empty()) return;
        nes::SpriteLayer& layer = s->layers[curSpriteLayer];
        if (spritePaletteSync != -1 && subPalette != spritePaletteSync && subPalette > 3 && subPalette != layer.palette + 4) {
            doc.beginEdit(nes::EditSprite);
            nes::SpriteLayer& l = curSprite()->layers[curSpriteLayer];  // the state was not moved, but stay safe
            l.palette = (uint8_t)(subPalette - 4);
            ++doc.revision;
            setStatus("Layer \"" + l.name + "\" now uses sprite palette " + std::to_string(subPalette - 4) + ".");
        }
        const int own = curSprite()->layers[curSpriteLayer].palette + 4;
        subPalette = own;
        spritePaletteSync = own;
        return;
    }
    if (spritePaletteSync != -1 && spritePaletteSync == subPalette) subPalette = tilesetPalette;
    tilesetPalette = subPalette;
    spritePaletteSync = -1;
}

// =============================================================================================
// [Pacing]

bool Editor::wantsContinuousFrames() const {
    // Playback and animation; a sound preview, whose controls change when it ends.
    if ((playing && curSpriteIndex >= 0) || (chrAnimPlay && !doc.state.chrAnims.empty()) || audio::playing()) return true;
    if (palAnim.palAnimPlay && (!doc.state.colorCycles.empty() || !doc.state.palSwapAnims.empty())) return true;
    if (bossWin.playing && showBossSetup) return true;
    if (showParticles && pfx.playing && !doc.state.particleEffects.empty()) return true;
    // The first frames (saved window positions are applied, windows off the screen come back) and
    // those after a workspace is applied; countdowns that run one step per frame.
    if (frameCount < 4 || focusCountdown > 0 || frontTabsCountdown > 0) return true;
    // Work queued for the next frame or for before it; what waited for a question goes on in the
    // frame after its answer.
    if (heldForQuestion && !questionOpen()) return true;
    if ((!droppedPaths.empty() && !questionOpen()) || !saveQueue.empty() || !pendingWorkspace.empty() ||
        !pendingTheme.empty() || reloadIcons)
        return true;
    if (errorPending || unsavedPending || showAbout || showCrashReport) return true;
    if (importWantsFrames()) return true;
    if (dialogs::busy() || ui::eyedropperActive()) return true;
    if (ImGui::GetCurrentContext()) {
        // A drag or a held button (the pointer may be outside the window, where no events come), and
        // open dialogs.
        if (ImGui::IsAnyMouseDown()) return true;
        if (ImGui::GetTopMostPopupModal() && !importQuestionSettled()) return true;
        // A held key repeats on the GUI library's clock, before the system's own repeat starts.
        // Modifiers alone repeat nothing.
        for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_GamepadStart; ++k)
            if ((k < ImGuiKey_LeftCtrl || k > ImGuiKey_RightSuper) && ImGui::IsKeyDown((ImGuiKey)k)) return true;
    }
    return false;
}

double Editor::secondsToTimedChange() const {
    if (!ImGui::GetCurrentContext()) return 1e9;
    const double now = ImGui::GetTime();
    double due = 1e9;
    if (!statusText.empty() && statusTime + kStatusFreshSeconds > now) due = statusTime + kStatusFreshSeconds - now;
    // The selection outline marches six steps a second.
    if (canvas.hasSelection || floating.active) due = std::min(due, (std::floor(now * 6.0) + 1.0) / 6.0 - now);
    // The nametable selection's outline changes colour four times a second.
    if (ntWin.ntSel.has()) due = std::min(due, (std::floor(now * 4.0) + 1.0) / 4.0 - now);
    // Screens thumbnails held back by their rebuild limit.
    if (screensWin.screenThumbDue >= 0) due = std::min(due, std::max(0.0, screensWin.screenThumbDue - now));
    return due;
}

// =============================================================================================
// [Shared]

nes::Sprite* Editor::curSprite() {
    if (curSpriteIndex < 0 || curSpriteIndex >= (int)doc.state.sprites.size()) return nullptr;
    return &doc.state.sprites[curSpriteIndex];
}

void Editor::clampState() {
    nes::DocState& s = doc.state;
    const int banks = std::max(1, s.chr.banks);
    curTile = std::clamp(curTile, 0, banks * 256 - 1);
    curBank = std::clamp(curBank, 0, banks - 1);
    s.bgBank = std::clamp(s.bgBank, 0, banks - 1);
    s.chr.activeLayer = std::clamp(s.chr.activeLayer, 0, std::max(0, (int)s.chr.layers.size() - 1));
    ntAreaW = std::clamp(ntAreaW, 1, 32);
    ntAreaH = std::clamp(ntAreaH, 1, 30);
    ntAreaX = std::clamp(ntAreaX, 0, 32 - ntAreaW);
    ntAreaY = std::clamp(ntAreaY, 0, 30 - ntAreaH);
    nes::ensureMap(s);
    nes::syncMmc5Flags(s);
    curMetatile = std::min(curMetatile, (int)s.metatiles.size() - 1);
    if (s.sprites.empty()) {
        curSpriteIndex = -1;
        if (activeCanvas == 1) activeCanvas = 0;
    } else {
        curSpriteIndex = std::clamp(curSpriteIndex, 0, (int)s.sprites.size() - 1);
        const nes::Sprite& sp = s.sprites[curSpriteIndex];
        curFrame = std::clamp(curFrame, 0, std::max(0, (int)sp.frames.size() - 1));
        curSpriteLayer = std::clamp(curSpriteLayer, 0, std::max(0, (int)sp.layers.size() - 1));
    }
}

void Editor::updateTextures() {
    // Re-rendered only when their inputs change; texPixels is reused, so a refresh allocates
    // nothing once it has grown.
    if (chrTexKey.revision != doc.revision || chrTexKey.subPalette != tilesetPalette || chrTexKey.bank != curBank ||
        chrTexKey.paletteHash != paletteHash()) {
        nes::renderChrSheet(doc.state, tilesetPalette, curBank, 1, texPixels);
        chrTexture.upload(nes::kSheetWidth, nes::kSheetBankHeight, texPixels.data());
        chrTexKey = {doc.revision, tilesetPalette, curBank, paletteHash()};
    }
    // While the CHR animations play, the screen is drawn again only when one of them changes frame.
    uint64_t animKey = 0;
    int tick = -1;
    if (chrAnimPlay && !doc.state.chrAnims.empty()) {
        chrAnimTime += (double)ImGui::GetIO().DeltaTime;
        tick = (int)std::min(chrAnimTime * 60.0, 1e9);
        animKey = 1469598103934665603ull;
        for (const nes::ChrAnim& a : doc.state.chrAnims) animKey = (animKey ^ (uint64_t)(nes::chrAnimFrame(a, tick) + 2)) * 1099511628211ull;
    }
    const uint64_t key = animKey ^ (paletteHash() * 3);
    if (ntTexKey.revision != doc.revision || ntTexKey.key != key) {
        nes::renderNametable(doc.state, texPixels, tick);
        ntTexture.upload(nes::kScreenWidth, nes::kScreenHeight, texPixels.data());
        ntTexKey = {doc.revision, key};
    }
}

void Editor::spriteFrameStep(int delta) {
    nes::Sprite* s = curSprite();
    if (!s || s->frames.empty()) return;
    if (activeCanvas == kCanvasSprite) {
        commitFloating(grid);
        clearSelection();
    }
    playing = false;
    const int n = (int)s->frames.size();
    curFrame = ((curFrame + delta) % n + n) % n;
}

void Editor::undo() {
    // The typing's undo step is the one going: later letters belong to a typing of their own.
    endNtText();
    // Floating nametable cells have not changed the document: undo puts them back.
    if (ntWin.ntSel.floating) {
        ntSelCancel();
        return;
    }
    const uint64_t project = doc.identity;
    canvasUndo();
    // Undoing a session import brings the project before it back: what the game build knows of
    // the other one is not for it.
    if (doc.identity != project) gameProjectReplaced();
}

void Editor::redo() {
    // A redo may bring back another screen: floating nametable cells go back first.
    ntSelCancel();
    endNtText();
    const uint64_t project = doc.identity;
    canvasRedo();
    if (doc.identity != project) gameProjectReplaced();
}

static std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string Editor::windowTitle() const {
    std::string t;
    if (!doc.projectPath.empty()) {
        t = fileNameOf(doc.projectPath);
        // Any file Save All would write: a side file's unsaved work too.
        if (hasUnsavedChanges()) t += "*";
    } else {
        struct Part {
            const std::string& path;
            bool dirty;
            const char* untitled;
        };
        const Part parts[] = {{doc.chrPath, doc.chrDirty != 0, "untitled.chr"},
                              {doc.namPath, doc.namDirty != 0, "untitled.nam"},
                              {doc.palPath, doc.palDirty != 0, "untitled.pal"}};
        for (const Part& p : parts) {
            if (p.path.empty() && !p.dirty) continue;
            if (!t.empty()) t += "  ";
            t += p.path.empty() ? std::string(p.untitled) : fileNameOf(p.path);
            if (p.dirty) t += "*";
        }
        // Work that only a project file can keep (another screen, sprites, a map) is in no file
        // until the project is saved: the title says so, as Quit and New do.
        if (projectUnsaved()) t += std::string(t.empty() ? "" : "  ") + "untitled.pxp*";
        // The ROM window's patched image is unsaved work of its own.
        if (rom.imageUnsaved()) t += std::string(t.empty() ? "" : "  ") + fileNameOf(rom.path) + "*";
    }
    return t.empty() ? std::string("Pixaroon") : "Pixaroon - " + t;
}

const char* Editor::currentToolName() const {
    return toolName(tool);
}

// hasUnsavedChanges (the unsaved-changes rule) lives with the save queue in shell_save.cpp.

// =============================================================================================
// [Dock]

float Editor::toolbarRowHeight() const {
    const ImGuiStyle& st = ImGui::GetStyle();
    return ImGui::GetFrameHeight() + 2 * st.WindowPadding.y + ImGui::GetFontSize() + 2 * st.FramePadding.y;
}

void Editor::buildDefaultLayout(unsigned) {
    shell::buildDefaultTree(dock.tree, toolbarRowHeight());
    showTileset = showTileEditor = showPalettes = showNametable = showSpriteManager = showTools = true;
    showLayers = showSprite = showTimeline = showScreens = showProperties = showMap = showMetatiles = true;
    focusCountdown = 6;
    ImGui::MarkIniSettingsDirty();
}

void Editor::drawDockspace() {
    const unsigned id = ImHashStr(kDockspaceName);
    if (resetLayout || dock.tree.empty()) {
        buildDefaultLayout(id);
        resetLayout = false;
    }
    // The work area of this frame: below the menu bar, above the status bar submitted just before.
    ImGuiViewportP* vp = (ImGuiViewportP*)ImGui::GetMainViewport();
    const ImRect r = vp->GetBuildWorkRect();
    dock.drawSpace(dock::Rect{r.Min.x, r.Min.y, r.Max.x, r.Max.y});
}

void Editor::frontTabsStep() {
    if (focusCountdown <= 0) return;
    frontTabsCountdown = 0;
    --focusCountdown;
    if (focusCountdown == 0 && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        ImGui::SetWindowFocus("###Tileset");
        ImGui::SetWindowFocus("###Nametable");
    }
    for (const char* id : {"Tileset", "Nametable", "Layers"}) dock.selectTab(id);
}

void Editor::bringToFront(const char* id) {
    dock.selectTab(id);
    if (ImGui::GetCurrentContext()) ImGui::SetWindowFocus(("###" + std::string(id)).c_str());
}

void Editor::panelWindow(const char* id, const char* title, bool* open) {
    if (!*open) return;
    dock.begin(id, title, open);
    ImGui::End();
}

// =============================================================================================
// [Reports]

void Editor::setStatus(const std::string& text) {
    if (!text.empty() && text != statusText) applog::line(text);
    statusText = text;
    statusTime = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
}

void Editor::setResultStatus(const std::string& text) {
    // Workers' results are taken at different points of one frame: a second one in the same
    // frame goes after the first rather than over it, or one of them would never be seen.
    const int frame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1;
    const bool sameFrame = frame == resultStatusFrame && !statusText.empty() && statusText == resultStatusText;
    if (sameFrame && statusText.find(text) != std::string::npos) return;  // said already
    setStatus(sameFrame ? statusText + " " + text : text);
    resultStatusFrame = frame;
    resultStatusText = statusText;
}

void Editor::showError(const std::string& text) {
    applog::line("Error: " + text);
    errorText = text;
    errorPending = true;
    errorIsNote = false;
    errorSaveAs = -1;
    errorSaveProject = false;
}

void Editor::showNote(const std::string& text) {
    showError(text);
    errorIsNote = true;
}

// =============================================================================================
// [Closing]

void Editor::queueDrop(const std::vector<std::string>& paths) {
    droppedPaths.insert(droppedPaths.end(), paths.begin(), paths.end());
}

bool Editor::requestClose() {
    if (!hasUnsavedChanges()) return true;
    askUnsaved(2);
    return false;
}

bool Editor::questionOpen() const {
    // A Save All under way counts with its question: the saves after an answer are part of it, and
    // one Save All never writes two documents.
    if (outsideChange || outsideChangePending || unsavedPending || pendingAction != 0 || !saveQueue.empty() ||
        romInSaveQueue || rom.saveAsk)
        return true;
    if (sideDiffPending && std::any_of(std::begin(doc.sideDiffersOnOpen), std::end(doc.sideDiffersOnOpen),
                                       [](uint8_t differs) { return differs != 0; }))
        return true;
    return ImGui::GetCurrentContext() && ImGui::GetTopMostPopupModal();
}

bool Editor::holdForQuestion() {
    if (!questionOpen()) return false;
    heldForQuestion = true;
    return true;
}

// runPending (the New, Quit or project open that waited for the answer) is in shell_save.cpp.
