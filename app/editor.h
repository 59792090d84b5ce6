// The one application object: owns the document and the state of every panel, and runs one frame
// of work between the GUI library's NewFrame and Render.
//
// Panel methods live one file per panel group under editor/; the state of a panel group belongs in
// a small struct of its own header, held here by value.
#pragma once
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ai_state.h"
#include "app/boss_state.h"
#include "app/canvas_state.h"
#include "app/chranim_state.h"
#include "app/cleanup_state.h"
#include "app/dock.h"
#include "app/game_state.h"
#include "app/settings_state.h"
#include "app/gameobj_state.h"
#include "app/import_state.h"
#include "app/layer_canvas_state.h"
#include "app/map_state.h"
#include "app/metatiles_state.h"
#include "app/nametable_state.h"
#include "app/nexxt_state.h"
#include "app/ntlayers_state.h"
#include "app/palanim_state.h"
#include "app/palette_panels.h"
#include "app/particles_state.h"
#include "app/props_state.h"
#include "app/refimg_state.h"
#include "app/rom_state.h"
#include "app/screens_state.h"
#include "app/sounds_state.h"
#include "app/hud_state.h"
#include "app/scroll_state.h"
#include "app/sprite_build_state.h"
#include "app/spritemgr_state.h"
#include "app/sprite_windows_state.h"
#include "app/swap_state.h"
#include "app/text_state.h"
#include "app/terrains_state.h"
#include "app/textfont_state.h"
#include "app/textures.h"
#include "app/tile_windows_state.h"
#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/history.h"
#include "nes/mmc5.h"
#include "nes/ntpaint.h"
#include "ui/look_state.h"

struct GLFWwindow;
namespace dialogs {
struct Filter;
}

// The main menus in menu-bar order; the index selects the menu's items and its torn-off slot.
constexpr int kMenuCount = 8;
extern const char* const kMenuNames[kMenuCount];

// What a save writes; also the order Save All queues them.
enum SaveTarget : int { SaveChr = 0, SavePalette = 1, SaveNametable = 2, SaveProject = 3 };

// What one Save All did, told on the status line in one piece once its queue has run: every file
// saved, every note a save left, and the save that failed or was refused.
struct SaveReport {
    std::vector<std::string> saved;                           // file names as the status names them
    std::vector<std::string> savedFiles;                      // the same as plain file names, for the notes
    std::vector<std::pair<std::string, std::string>> notes;  // file name, note
    std::string problem;
    std::string text() const;
};

// The welcome text of a new session.
extern const char* const kWelcomeText;
// A status message shows bright for this many seconds after it was set, then dims.
constexpr double kStatusFreshSeconds = 6.0;
// Files and programs come and go outside the program: what a window shows of them every frame is
// looked up again when a second has passed since `lastLook` (or the clock went back).
inline bool timeToLookAgain(double lastLook, double now) { return now - lastLook >= 1.0 || now < lastLook; }
// Id of the dock space; also the name of the dock tree's section in the layout file.
constexpr const char* kDockspaceName = "PixarooDockspace_v8";

// Grid lines inside a rectangle at every multiple of `step` (not on its edges), on pixel centres so
// they stay crisp; the canvases and the Tileset sheet share it (one of the shared widgets).
void drawGrid(ImDrawList* list, ImVec2 origin, float width, float height, float step, uint32_t colour);

class Editor;
// A file export of a menu or panel: the save dialog titled `title` proposing `proposed`, the
// filter's extension added when the chosen name has none, `write` run on the path, then "Exported "
// with the file name and `done` on the status line, or the message in the error popup
// (app/shell_export.cpp).
void requestPictureExport(Editor& e, const char* title, const dialogs::Filter& filter, const std::string& proposed,
                          std::function<bool(const std::string& path, std::string& message)> write,
                          const std::string& done = "");

class Editor {
public:
    explicit Editor(GLFWwindow* window);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // ---- Settings kept in the layout file.
    std::string projectsFolder;
    int aiProvider = 0;
    std::string aiModel;
    std::string aiKeyEnv = "ANTHROPIC_API_KEY";
    std::string mesenPath;
    std::string cc65Path;
    std::vector<std::string> recentProjects;  // newest first
    int smudgeStrength = 66;
    int blurStrength = 100;
    std::string exeDir;  // set by the entry right after construction
    // The layout file, which holds the settings, as the entry chose it: next to the executable, or
    // in ~/.config/pixaroon when the program cannot write there. Saved workspaces live beside it.
    std::string layoutFile;
    std::string settingsDir() const;  // the layout file's folder; exeDir while no file is set

    // ---- Torn-off menus, per entry of kMenuNames.
    bool menuTorn[kMenuCount] = {};
    bool tornPlace[kMenuCount] = {};
    ImVec2 tornPos[kMenuCount] = {};

    int exportScale = 2;
    GLFWwindow* window = nullptr;
    nes::Document doc;

    // ---- Selection and editing state the shell clamps and reads.
    int curTile = 0;
    int curBank = 0;
    int subPalette = 0;
    int tilesetPalette = 0;
    int primaryColor = 1;
    int secondaryColor = 0;
    int editTilesW = 1, editTilesH = 1;
    int editFromNametable = 0;
    int ntAreaW = 2, ntAreaH = 2;
    int ntAreaX = 0, ntAreaY = 0;
    int ntPaintMode = 0;
    int activeCanvas = 0;  // 0 the Tile Editor's canvas, 1 the Sprite window's
    int curSpriteIndex = -1;
    int curFrame = 0;
    int curSpriteLayer = 0;
    int playPos = -1;
    bool onionSkin = true;
    float onionOpacity = 0.32f;
    int onionBefore = 1, onionAfter = 1;
    bool playing = false;
    bool playLoop = true;
    double playTime = 0;
    int newSpriteDelay = 0, spriteSettingsDelay = 0;
    int spriteDlgWidth = 16, spriteDlgHeight = 16;
    char spriteDlgName[48] = "Sprite";
    int spritePaletteSync = -1;
    bool showHwSprites = true;
    bool setOriginMode = false;
    bool spriteBgColor = false;  // the sprite canvas shows the universal background colour
    bool handPlace = false;      // hand-placing hardware sprites on the sprite canvas
    bool markerPlace = false;    // clicks on the sprite canvas set the selected marker
    bool canvasHovered = false, ntHovered = false;
    int curMetatile = -1;
    int curNtLayer = -1;
    int lastScreenItem = -1;

    // ---- Panel visibility (saved by name with the panel flags).
    bool showTools = true;
    bool showDrawingToolbar = true;
    bool showNametable = true;
    bool showTileset = true;
    bool showTileEditor = true;
    bool showLayers = true;
    bool showSprite = true;
    bool showTimeline = true;
    bool showSpriteManager = true;
    bool showPalettes = true;
    bool showMap = true;
    bool showScreens = true;
    bool showMetatiles = true;
    bool showProperties = true;
    bool showUndoHistory = false;
    bool showGameObjects = false;
    bool showTileCleanup = false;
    bool showPaletteFades = false;
    bool showTextFont = false;
    bool showNametableLayers = false;
    bool showTerrains = false;
    bool showBossSetup = false;
    bool showChrAnimation = false;
    bool showColorCycles = false;
    bool showSounds = false;
    bool showScroll = false;
    bool showRomView = false;
    bool showParticles = false;
    bool showHudMaker = false;
    bool showAiHelper = false;
    bool showSwapColors = false;
    bool showRefImage = false;
    bool showShortcutList = false;
    bool showKeyEditor = false;
    bool showAbout = false;
    bool showIconHelp = false;
    // View options.
    bool showTileGrid = true;
    bool showAttrGrid = false;
    bool showTileNumbers = false;
    bool showPaletteNumbers = true;
    bool drawToolsInTop = false;
    bool smoothNametable = false;

    // ---- Shell state.
    bool resetLayout = false;
    int frameCount = 0;
    std::string crashReport;
    bool showCrashReport = false;
    std::string themeName = "Dark";
    std::string pendingTheme = "Grey";
    bool reloadIcons = false;
    int focusCountdown = 0;
    int frontTabsCountdown = 0;

    // ---- Shared textures and the inputs they were last rendered for.
    Texture chrTexture;
    Texture ntTexture;
    struct ChrTexKey {
        int revision = 0, subPalette = -1, bank = -1;
        uint64_t paletteHash = 0;
    } chrTexKey;
    struct NtTexKey {
        int revision = 0;
        uint64_t key = ~0ull;
    } ntTexKey;
    std::vector<uint32_t> texPixels;
    // A hash of the palettes the document holds now: with a colour cycle playing these are the
    // previewed ones, and an edit puts the true ones back mid-frame, so a picture's key takes the
    // hash when it renders, never one taken earlier in the frame (editor/panels_fx.cpp).
    uint64_t paletteHash() const;
    bool chrAnimPlay = false;
    double chrAnimTime = 0;

    // ---- Status bar and popups.
    std::string statusText;
    double statusTime = 0;
    // The last worker's result on the status line (setResultStatus) and the frame it came in.
    std::string resultStatusText;
    int resultStatusFrame = -2;
    std::string statusInfo;
    std::string errorText;
    bool errorPending = false;
    bool errorIsNote = false;  // the text is a notice, not an error: its popup is titled "Note"
    int errorSaveAs = -1;  // a SaveTarget whose Save As the error popup offers; -1 none
    bool errorSaveProject = false;  // the error popup offers Save Project As too
    std::optional<SaveReport> saveReport;  // set while a save queue runs
    bool unsavedPending = false;
    int pendingAction = 0;  // 0 nothing, 1 New, 2 Quit, 3 open, 4 take a session read: runs once nothing is left unsaved
    bool resumeAfterSave = false;
    std::vector<SaveTarget> saveQueue;
    // Save All writes the ROM window's patched image too, through Save ROM's gate, once the
    // document's targets in saveQueue are written.
    bool romInSaveQueue = false;
    // A save whose file was changed outside the editor since it was last read or written, or no
    // longer leads where it did, or is no plain file, waits for the user: write over it, take the
    // file's content, or cancel. fromQueue: the target is back at the front of saveQueue.
    struct OutsideChange {
        SaveTarget target = SaveChr;
        std::string path;
        int namPacking = -1, namSize = 0, palBytes = 0;
        bool fromQueue = false;
        bool exportSet = false;  // the write asked about is Export Palette Set's over the palette's file
        nes::WriteCheck check;  // what the gate found
        std::string question;   // the popup's words, naming where a write would land
        std::string notSaved;   // why it is not written, for the status line: "it was changed outside the editor"
        bool canWrite = true;   // only plain files, and links to files not there yet, are written over
                                // (HardLinked: "Write into every name" is offered)
        bool canTake = true;    // a plain side file's content can be taken
        AskedIn askedIn;        // the document the question is about
        std::string keptAs;     // what another program put there as the save went in, kept beside it
    };
    std::optional<OutsideChange> outsideChange;
    bool outsideChangePending = false;  // the popup is to open
    // The answer was "write over it", for this path as the question showed it: the save goes ahead
    // while the file is still what it was then.
    std::string outsideConfirmedPath;
    std::optional<nes::FileLook> outsideConfirmedLook;
    // The answer about a file with other names (hard links), for the names the question showed:
    // 0 none yet, 1 write into every name (in place), 2 save as a file of its own.
    int outsideConfirmedNames = 0;
    // After a project opens: its side files that differ from its copy are offered one by one.
    bool sideDiffPending = false;
    std::string sideDiffWords;  // what differs in the file offered, taken when the offer opens
    std::string sideLinkWords;  // and the link it became, or that leads elsewhere now
    AskedIn sideDiffAskedIn;    // the document the offer shown is about, taken when it opens
    bool quitRequested = false;
    std::vector<std::string> droppedPaths;

    // ---- The dock layer that places every panel window.
    dock::Dock dock;
    // Tests replace the file opener; when set, queued paths go here instead of openPaths.
    std::function<void(const std::vector<std::string>&)> openPathsSeam;

    // ---- The frame and its shared steps.
    void frame();
    void clampState();
    void updateTextures();
    void spriteFrameStep(int delta);
    void undo();
    void redo();
    std::string windowTitle() const;
    nes::Sprite* curSprite();
    // Frame steps 5 and 6: sprite playback by dt seconds, and the sprite palette follow-up.
    void playbackStep(double dt);
    void spritePaletteFollow();
    // Frame pacing, asked by the loop between frames. Something plays, runs or counts down, or the
    // next frame has work queued: draw every frame.
    bool wantsContinuousFrames() const;
    // Seconds after the last frame until the picture changes by itself (a status message dims, the
    // selection outline steps); a large value when nothing is timed.
    double secondsToTimedChange() const;

    // ---- Menus, status bar, dock space, popups.
    void drawMainMenu();
    void menuBody(int menu);
    void menuTearLine(int menu);
    void drawTornMenus();
    void drawStatusBar();
    void reserveStatusBar();
    void buildDefaultLayout(unsigned dockspaceId);
    void drawDockspace();
    // Puts a panel in front: the front tab of its dock leaf, and the focused window (a floating
    // one comes up over the others). `id` is the window's id, the part after "###".
    void bringToFront(const char* id);
    // The save marks of the status bar: "CHR  PAL  NAM" with a "*" after each part Save All
    // would write to a file of its own.
    std::string saveMarks() const;
    void setStatus(const std::string& text);
    // The status line for a worker's result (a build, a palette fit, an import): a second result
    // taken in the same frame is shown after the first.
    void setResultStatus(const std::string& text);
    void showError(const std::string& text);
    // The error popup's way for what is no error: a file opened with something to know about it.
    void showNote(const std::string& text);
    void drawPopups();
    void drawCrashReport();
    // Height of the fixed tool-bar row of the default layout.
    float toolbarRowHeight() const;
    // Name of the current canvas tool as the status bar shows it.
    const char* currentToolName() const;
    // Work the user could lose is in no file: the document's (documentUnsaved) or the ROM window's
    // patched image. The one count Quit's question, the title and every open read.
    bool hasUnsavedChanges() const;
    // The document's part of it: what New, a project open and a session replace.
    bool documentUnsaved() const;
    // Save All has something to write: a part marked changed, or the ROM window's patched image
    // (the menu item and the toolbar button are enabled by it).
    bool saveAllHasWork() const;

    // ---- Opening, saving, closing (filled in by the file and save code).
    void queueDrop(const std::vector<std::string>& paths);
    // Opens files by their extension: openFiles with each path.
    void openPaths(const std::vector<std::string>& paths);
    // The one door every open goes through: it asks the unsaved-changes question before anything in
    // no file is replaced (the document, a part of it, the ROM window's patched image).
    void openFiles(const std::vector<OpenRequest>& files);
    bool requestClose();
    void runPending();
    // A question about the document is open: "File changed outside Pixaroon", "Unsaved changes" (or
    // the saves its answer started), the reopen's offer of a side file that differs, or any modal
    // popup (their answers act on the document they showed). Nothing replaces or changes the
    // document from outside the user's answer meanwhile: drops and opened files, NEXXT files, imports
    // and every worker's result that changes the document wait until it is answered.
    bool questionOpen() const;
    // questionOpen(), noting that something waits for the answer, so the frame after it comes
    // without input and takes what waited.
    bool holdForQuestion();
    bool heldForQuestion = false;  // something waited in this frame
    void processSaveQueue();
    void actionNew();
    void actionOpen();
    void actionSaveAll();
    void actionSaveAs(SaveTarget target);
    void actionExportNametablePng();
    void actionExportImage(int what);
    void actionExportChrPng();
    void actionSetProjectsFolder();
    void openLogFolder();
    void actionExportIcons();
    void drawSettings();
    SettingsWindowState settingsWin;
    // Workspaces and the layout file's own sections.
    void beforeNewFrame();
    unsigned long dialogsAnswered = 0;  // dialogs::answered() when the last frame began
    void menuWorkspaces();
    void drawWorkspacePopups();
    int bringWindowsOnScreen(bool all);
    void applyFrontTabs();
    void handleShortcuts();

    // ---- Panels in frame order (editor/panels_*.cpp) and the actions the menus call there.
    void drawToolbar();
    void drawFloatingTools();
    void drawNametable();
    void drawTileset();
    void drawTileEditor();
    void drawSpriteEditor();
    void drawTimeline();
    void drawSpriteManager();
    void drawLayers();
    void drawPalettes();
    void drawImport();
    void drawTextFont();
    void drawProperties();
    void drawMap();
    // The Map's "Paste over this screen": the copied screen replaces the one on show, layer items
    // and all, as one undo step that names what it replaced.
    void mapPasteOverScreen();
    void drawMetatiles();
    void drawScreens();
    void drawRomView();
    void drawDumpWindow();
    void drawChrAnim();
    // ---- CHR animations (editor/panels_anim.cpp; state in app/chranim_state.h). Picking modes
    // (chrAnimPick): 1 move the region, 2 frame blocks, 3 animated tiles, 4 tile-copy slots,
    // 5 cells on the Nametable, 6 cell slots.
    ChrAnimState chrAnimUi;
    // The animation picking and the overlays act on: null unless the window is open and the list
    // holds one.
    nes::ChrAnim* chrAnimSelected();
    // The Tileset's mouse while a mode other than 0 and 5 is on: tile = bank * 256 + index.
    void chrAnimTilesetInput(int tile, bool clicked, bool held, bool rightClicked);
    // The Nametable's mouse in mode 5; true when picking took it this frame.
    bool chrAnimNtInput(int column, int row, bool inside, bool hovered, bool held);
    void chrAnimTilesetOverlay(ImDrawList* list, ImVec2 topLeft, float cellSize);
    void chrAnimNtOverlay(ImDrawList* list, ImVec2 topLeft, float cellSize);
    // The save dialog of the ca65 source (false) or the C header (true).
    void actionExportChrAnims(bool header);
    void drawParticles();
    // ---- Particles window (editor/panels_particles.cpp, editor/particles_*.cpp; state in
    // app/particles_state.h). Every change is one undo step holding the effect as the frame began.
    ParticlesState pfx;
    void pfxRecord(const char* label);
    // After a continuous control: its activation records the frame's one step, a change raises the revision.
    void pfxTrackEdit();
    // Records the step `label` holding `before` (the frame's snapshot) in place of the live effect.
    void pfxCommitEdit(const char* label, const nes::ParticleEffect& before);
    void pfxPreview(nes::ParticleEffect& effect);
    void pfxBakeGroup(nes::ParticleEffect& effect);
    // Every frame of the effect as the preview's check rendered it; null until all are rendered.
    const std::vector<nes::ParticleFrame>* pfxFramesOf(const nes::ParticleEffect& effect) const;
    void pfxEmittersTab(nes::ParticleEffect& effect);
    void pfxForcesTab(nes::ParticleEffect& effect);
    void drawParticleShapes(nes::ParticleEffect& effect, const nes::ParticleEffect& before);
    void drawHud();
    // ---- HUD / UI Boxes window (editor/panels_hud.cpp; state in app/hud_state.h)
    HudState hudWin;
    // Writes every HUD as a ca65 source and a C header named after it, through the save dialog.
    void actionExportHuds();
    // The HUD's preview picture with its parts selected and moved by mouse (editor/hud_preview.cpp).
    void hudPreview(nes::Hud& hud);
    // Renders the selected HUD over the live screen (`behind`) or a blank one into `texture`, unless
    // `key` says it already holds that picture.
    void hudUpdateTex(Texture& texture, std::string& key, bool behind);
    // Called by the Nametable view right after its screen image: the selected HUD's rows over it,
    // when "Show on the Nametable" is on. `origin` is the image's top-left, `scale` screen pixels
    // per NES pixel.
    void drawHudOnNametable(ImDrawList* list, ImVec2 origin, float scale);
    // The list of the selected HUD's parts and the editor of the selected part (editor/hud_parts.cpp).
    void hudPartsEditor(nes::Hud& hud);
    void drawTerrain();
    TerrainsState terrainWin;  // the Auto-tile Terrains window (editor/panels_terrains.cpp)
    void drawScrollPreview();
    void drawHistory();
    void drawCleanup();
    void drawFades();
    void drawColorCycles();
    void drawBoss();
    // ---- Boss Setup window (editor/panels_boss.cpp, editor/boss_preview.cpp; state in app/boss_state.h)
    BossState bossWin;
    void bossLeftColumn(nes::BossSetup& b, bool& changed);
    void bossRightColumn(nes::BossSetup& b, bool& changed);
    void bossScreen(nes::BossSetup& b, bool& changed);
    // The shown frame's hardware checks and sprites, worked out again when their inputs changed.
    void bossRefreshChecks(const nes::BossSetup& b);
    void bossToNametable();
    void bossExport(const std::string& path);
    void drawNtLayers();
    // ---- Nametable Layers window and the operations on selected layer items
    // (editor/panels_ntlayers.cpp, editor/ntlayer_ops.cpp; state in app/ntlayers_state.h).
    NtLayersState ntlWin;
    // Every change of a layer's content or options ends here, inside its undo step: an Auto-bake
    // layer is baked again and the revision rises.
    void ntLayerEdited(int layer);
    void ntlCopy();
    void ntlPaste();
    void ntlDuplicate();
    void ntlDeleteSelected();
    // The item selection names items of one layer on one screen by index: after the current layer
    // or the live screen changed, the same indices would name other items. Forgets it then.
    void ntlForgetOthersSelection();
    void ntlFlip(bool horizontal);
    bool ntlFlipSolidSide();
    void ntlNudge(int dx, int dy);
    // Moves every item of the group; the caller holds the undo step.
    void ntlMoveSelected(int dx, int dy);
    void ntlToFront();
    // In Map mode, moves the single selected item to the map screen it mostly lies on.
    void ntlRehome();
    // The palette a new stamp or path gets.
    int ntlNewPalette(bool metatile) const;
    void ntlSelectedPathUi(int layer);
    void ntlClashUi(int layer);
    bool ntlFillComboEx(const char* label, int& kind, int& terrain, bool ownAllowed);
    bool ntlSolidCombo(const char* label, int& side);
    // ---- The layer canvas on the Nametable (editor/layer_canvas*.cpp; state in
    // app/layer_canvas_state.h): layer pictures, the input of Bake and Object layers, paths,
    // the palette brush and sprite drops.
    LayerCanvasState ntlCanvas;
    // The current nametable layer can be edited (valid, visible, unlocked): the Nametable's mouse
    // goes to the layer canvas.
    bool ntLayerEditing() const;
    // When each CHR tile last changed, up to date with the document's revision: pictures keyed on
    // the tiles they show follow them.
    const nes::TileVersions& chrTileVersions();
    // Every visible layer of nt over a screen whose top-left corner is at origin; slot 0 the edited
    // screen, 1-8 a map neighbour; screen the map screen nt is.
    void ntDrawLayers(ImDrawList* list, ImVec2 origin, float zoom, const nes::Nametable& nt, int bank, int slot,
                      int screen);
    // One sprite frame with its top-left pixel at screen pixel (x, y) from origin.
    void ntDrawSprite(ImDrawList* list, ImVec2 origin, float zoom, int sprite, int frame, int x, int y, bool flipped,
                      float opacity);
    // One frame of the layer canvas: origin and zoom of the edited screen, the canvas item's mouse.
    void ntLayerInput(ImDrawList* list, ImVec2 origin, float zoom, bool hovered, bool pressed, bool held, bool released);
    // The snap step (pixels, 0 none) of an item of stamp kind `kind`.
    int ntlSnapFor(int kind) const;
    bool ntlIsSel(int kind, int index) const;
    // The fill fields of a new path from the window's fill choice.
    void ntlSetFillFromPicks(nes::NtPath& path, int fillPick) const;
    // The Sprites list's row dropped on the Nametable canvas (call right after the canvas item).
    void ntlSpriteDropTarget(ImDrawList* list, ImVec2 origin, float zoom);
    // Escape on the layer canvas, one step at a time; false when there was nothing to cancel.
    bool ntlCancel();
    void drawSounds();
    // ---- Sounds window (editor/panels_sounds.cpp; state in app/sounds_state.h)
    SoundsState sounds;
    // Plays the preview of sound `index`; the status says why when it cannot.
    void playSound(int index);
    // The sound chooser: kind 1 offers music only, 2 effects only, else every sound. True when an
    // item was chosen.
    bool soundCombo(const char* label, float width, int& value, int kind);
    void soundTabs();
    void drawMmc5Popup();
    void drawSwapColors();
    SwapColorsState swapColors;  // the Swap Colors dialog's choices (editor/panels_swap.cpp)
    void drawThemeSettings();
    void drawObjects();
    // ---- Game Objects window (editor/panels_gameobj.cpp; state in app/gameobj_state.h)
    GameObjState gameObjWin;
    void drawObjectAnimations();
    void drawObjectBehavior();
    void drawObjectGraph();
    // The Behavior tab's undo: the frame's start copies the current object; the first edit of the
    // frame records the step holding that copy under `label`, later ones in the frame add none.
    void objEditFrameStart();
    void beginObjEdit(const char* label);
    void drawRefWindow();
    // Reference pictures (view 0 Nametable, 1 Sprite editor, 2 Tile Editor).
    RefImageState refImg;
    void refToggle(int view);
    void refButton(int view);
    void refLoad(int view);
    std::string refResolve(int view) const;
    bool refReady(int view);
    void refCorners(int view, ImVec2 out[4]);
    static ImVec2 refKnob(const ImVec2 corners[4]);
    void drawRefOverlay(ImDrawList* list, int view, ImVec2 origin, float zoom, float artW, float artH);
    bool refInput(int view, ImVec2 origin, float zoom, bool hovered, bool activated, bool active, bool deactivated);
    void drawAiHelper();
    // AI Helper window (editor/panels_ai.cpp; state in app/ai_state.h). aiRequest gathers the
    // request from the window's fields, the Game Type and the game folder.
    AiState ai;
    std::string aiRequest() const;
    void drawGameOptions();
    void drawMusicFiles();
    void gamePoll();
    void menuGame();
    // ---- Game build (app/game_build.cpp; state in app/game_state.h)
    GameState game;
    void gameBuild(bool run);
    // The project gave way to another (New, Open, a NEXXT import): the last build's notes go, and
    // a build still running ends without reporting to the project that replaced its own.
    void gameProjectReplaced();
    const std::vector<nes::GameTemplate>& gameTemplates(bool rescan);
    // findEmulator without a setting, searched at most once a second (see GameState).
    const std::string& foundEmulator();
    nes::GameTemplate currentTemplate() const;
    std::string gameFolder() const;
    void drawShortcutList();
    void drawKeyEditor();
    void updateToolAvailability();
    void palPreviewBegin();
    void palPreviewEnd();
    // Palette effects (editor/panels_fx.cpp; state in app/palanim_state.h). Whatever stores,
    // exports or snapshots the palettes reads realPalette: a preview may stand in the live ones.
    PalAnimState palAnim;
    const nes::Palettes& realPalette() const;
    void actionExportColorCycles();
    void actionExportFades();
    void handleTextInput();
    // Tile typing on the Nametable: screen and entry switches end it first.
    bool ntTextActive = false;
    void endNtText();
    // ---- Text entry (editor/panels_text.cpp: tile typing and the key router; editor/pixel_text.cpp:
    // pixel text, its handles and the options bar; state in app/text_state.h). The flags other
    // panels read are here, the rest in textUi.
    int ntTextX = 0, ntTextY = 0;  // the typing caret's cell; row 30 after wrapping past the last row
    bool canvasTextActive = false;
    NtPixelTextSession ntPixelText;
    bool ntTextPixels = false;  // the Nametable's text mode: false "Tiles", true "Pixels"
    nes::TextStyle textStyle = pixelTextStyle();
    TextState textUi;
    void startNtText(int x, int y);
    void ntTextType(int code);
    void startPixelText(const EditGrid& g, int x, int y);
    void renderPixelText();
    void endPixelText(bool keep);
    void startNtPixelText(int x, int y);
    void rebuildNtPixelText();
    void commitNtPixelText();
    void cancelNtPixelText();
    bool ntPixelTextView(ImDrawList* drawList, ImVec2 origin, float zoom, bool hovered, bool pressed, bool held);
    void drawTextOptions(const std::function<void(float)>& place, const std::function<void()>& separate);
    // Canvas operations of the Edit menu (the canvas code gives them its edit grid).
    bool canvasHasFloating() const;
    bool canvasHasSelection() const;
    bool canvasClipboardFull() const;
    void canvasCopy(bool merged);
    void canvasPaste();
    void canvasClear();
    void canvasSelectAll();
    void canvasDeselect();
    void canvasFlip(bool horizontal);
    void canvasRotate();
    // The Edit actions the keys and the Edit menu share: the Nametable's cells while its
    // selection keys are active, else the pixel canvas.
    void editCopy(bool merged);
    void editPaste();
    void editClear();
    void editSelectAll();
    void editDeselect();
    void addLayersWindow();

    // ---- Pixel canvas: edit grid, tools, strokes, selections, floating selection,
    // clipboard (state in app/canvas_state.h, methods in editor/canvas_*.cpp).
    CanvasState canvas;
    EditGrid grid;
    bool gridBuilt = false;
    Floating floating;
    Tool tool = ToolPencil;
    int brushSizes[ToolCount] = {1, 7, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1, 1, 1, 1, 1, 1};
    CanvasCtx canvasCtx();
    CanvasCtx canvasCtxConst() const;
    void rebuildGrid();
    void canvasUndo();
    void canvasRedo();
    EditGrid tilesetGrid(int startTile, int tilesW, int tilesH) const;
    EditGrid tileGrid() const;
    EditGrid spriteGrid() const;
    EditGrid buildGrid() const;
    bool gridValid(const EditGrid& g) const;
    int pxLayer(const EditGrid& g, int x, int y) const;
    int pxComp(const EditGrid& g, int x, int y) const;
    int compSub(const EditGrid& g, int x, int y) const;
    int paintSub(const EditGrid& g, int x, int y) const;
    bool pxSet(const EditGrid& g, int x, int y, uint8_t colour, bool clipToSelection);
    void touchOp(nes::EditTarget target);
    bool canPaint();
    void activateCanvas(CanvasKind kind);
    int usageCount(int tile) const;
    bool toolSupported(Tool t, std::string* reason) const;
    canvas::ToolView toolView() const;
    void selectTool(Tool t);
    void changeBrushSize(int delta);
    std::vector<nes::raster::Pt> brushFootprint() const;
    void stamp(const EditGrid& g, int x, int y, uint8_t colour);
    void toolPress(const EditGrid& g, int x, int y, int button);
    void toolDrag(const EditGrid& g, int x, int y);
    void toolFrame(const EditGrid& g, int x, int y, bool unused);
    void toolRelease(const EditGrid& g, int x, int y);
    void cancelTool();
    void fillCanvas(const EditGrid& g, int x, int y, uint8_t colour);
    void blurAt(const EditGrid& g, int x, int y);
    void smudgeStep(const EditGrid& g, int x, int y);
    void buildShape(Tool t, int x0, int y0, int x1, int y1, std::vector<nes::raster::Pt>& out, int alt) const;
    void finishCurve(const EditGrid& g, int x, int y);
    int gradientColorSub(int sub, int x, int y, float t, bool reverse) const;
    void shapeGradientIn(int w, int h, const std::function<int(int, int)>& subAt, bool reverse,
                         const std::vector<nes::raster::Pt>& pts,
                         const std::function<void(int, int, uint8_t)>& plot) const;
    void shapeGradient(const EditGrid& g, const std::vector<nes::raster::Pt>& pts,
                       const std::function<void(int, int, uint8_t)>& plot);
    bool selAt(int x, int y) const;
    bool selectionBounds(int& x0, int& y0, int& x1, int& y1) const;
    bool selApply(const std::vector<uint8_t>& mask, int mode);
    void selectAll(const EditGrid& g);
    void clearSelection();
    void liftSelection(const EditGrid& g);
    bool transformBox(float& cx, float& cy, float& w, float& h, float& angle) const;
    bool transformCorners(float* xs, float* ys) const;
    int hitHandle(float x, float y, float zoom) const;
    void beginTransform(const EditGrid& g, int handle, float x, float y);
    void dragTransform(float x, float y);
    void renderFloating();
    void commitFloating(const EditGrid& g);
    void cancelFloating(const EditGrid& g);
    void discardFloating();
    void opCopy(const EditGrid& g, bool useSelection, bool merged);
    void opPaste(const EditGrid& g, bool asFloating);
    void opClear(const EditGrid& g, bool useSelection);
    void opFlip(const EditGrid& g, bool horizontal, bool useSelection);
    void opRotate(const EditGrid& g, bool useSelection);
    // Other subsystems' menu actions.
    void actionImportImage();
    // Reads the clipboard's picture on the worker, as importOpenFile reads a file; its messages go
    // to the status line. False when the read cannot start.
    bool importFromClipboard();
    // ---- Import Image window (editor/panels_import.cpp, editor/import_screen.cpp,
    // editor/import_aseprite.cpp; state in app/import_state.h).
    ImportState importState;
    bool importFocused = false;  // the window or a child has keyboard focus this frame
    SlicedTexture importTexture;
    bool importOverwriteAsk = false;
    int importOverwriteCount = 0;
    // Opens a picture or Aseprite file in the window: the window shows "Reading <file>..." while
    // the worker reads and decodes it, and importReadUpdate takes the result. False with a
    // message only when the read cannot start; the reader's own message comes in the error popup.
    bool importOpenFile(const std::string& path, std::string& error);
    // Takes a finished read (waiting for it when `wait`): its picture becomes the window's, or
    // its message shows; then a file asked for meanwhile starts. Called every frame.
    void importReadUpdate(bool wait);
    // Makes the picture the window's content under this name ("Clipboard" for a pasted one).
    void importSetImage(nes::Image image, const std::string& name);
    // The same with the pixel grid already found.
    void importSetImage(nes::Image image, const std::string& name, const nes::PixelGrid& grid);
    // The same without the status line, read at the given art pixel and offset (or at the grid
    // the worker finds, with detectGrid).
    void importLoad(nes::Image image, const std::string& name, const nes::PixelGrid& grid, bool detectGrid = false);
    // The picture is read back at art size (importUnscale), then cropped and transformed
    // (importEdits) on the worker: each asks for a new working picture, and importPictureUpdate
    // (every frame; waiting for it when `wait`) takes a finished one and starts the next.
    void importUnscale();
    void importEdits();
    void importPictureUpdate(bool wait);
    void importTakePicture(ImportPicture done);
    // The status line of a picture that came in, as ImportState::loadNote says.
    void importLoadStatus(const std::string& text);
    void importFitTransform(int how);  // 0 1:1, 1 fit inside 256x240, 2 stretch
    bool importSelection(int& x, int& y, int& w, int& h);
    // The Pixels reduction is made on the worker (importMakePixels), one job at a time: this takes
    // a finished one and starts the next for what changed; true when the held reduction and its
    // preview are the ones the window asks for. With wait, the jobs run to the end first.
    bool importPixelsUpdate(bool wait);
    // Takes a finished reduction job; false while one still runs.
    bool importPixelsTake(bool wait);
    // Whether the held reduction is the current one; says "Still reducing..." when it is not.
    bool importReduced();
    bool importToClip();
    void importPasteTo(CanvasKind kind);
    void importNewSprite();
    void importPalette();  // starts fitting the palette on the worker
    void importPaletteUpdate(bool wait);  // applies a finished fit
    void importPlaceTiles();
    void importScreenUpdate();
    nes::Image importScreenSource();
    void importApplyScreen(bool force);
    void importEditPreview(ImDrawList* list, ImVec2 origin, float scale, bool hovered, bool held);
    void importSetAseprite(nes::AseFile file, const std::string& name);
    // The same with the first frame already composed (visible layers) and its pixels past the
    // file's palette counted.
    void importSetAseprite(std::shared_ptr<const nes::AseFile> doc, nes::Image first, const std::string& name,
                           uint64_t pastPalette);
    void importAseFrame(int frame);
    void drawImportAseprite();
    void importAseSprite();  // starts making the sprites on the worker
    void importAseSpriteUpdate(bool wait);  // adds finished ones as one undo step
    // The preview texture takes a band of rows of its pixels each frame.
    void importUploadRows();
    // The window has work whose next step needs a frame: a job to collect, the question's
    // countdown, preview rows still to upload.
    bool importWantsFrames() const;
    // The "Import as" question is the topmost modal and has settled: it needs no frame until input.
    bool importQuestionSettled() const;
    void actionOpenRom();
    void actionImportDump();
    void actionImportMsb();
    void actionExportNss();
    void actionExportMsb();
    // Exports the metasprite bank to path; where pieces can't be written it asks first, saying how
    // many and which (nexxt.msbAsk), and writes only on answerMsbExport(true).
    void exportMsbTo(const std::string& path);
    void answerMsbExport(bool write);
    void drawMsbExportQuestion();
    // NEXXT files (state in app/nexxt_state.h). A metasprite bank file is read and drawn on a
    // worker, one at a time; its sprites are appended as one undo step when it ends (nexxtPoll).
    // False with a message when the worker can't start.
    NexxtState nexxt;
    bool importMsbFile(const std::string& path, std::string& error);
    // Takes finished bank and session reads (every one still to come with wait), then starts the
    // next.
    void nexxtPoll(bool wait);
    void takeMsbRead(const NexxtState::Job& job, NexxtBankRead&& read);
    // Starts reading a NEXXT session file on a worker: the whole document is replaced by it, as one
    // undo step, when it ends (nexxtPoll); the paths after it (its batch's rest) open then.
    void importSessionFile(const std::string& path, std::vector<OpenRequest> after);
    // A read that would replace work in no file asks first, as a project open does; the read waits
    // in nexxt.landed for the answer (runPending takes it, any other end of the question drops it).
    void takeSessionRead(const NexxtState::Job& job, NexxtSessionRead&& read);
    void landSession(NexxtState::Landed&& landed);
    // The held read goes, unopened, when the question it waited for ended some other way.
    void dropLandedSession(bool say);
    // Makes an imported session the whole document as one undo step; Save suggests its name.
    void adoptSession(const std::string& path, nes::DocState&& state);
    // The session file the open document was imported from; empty: none.
    std::string sessionPath() const;
    // ---- ROM / Binary window (editor/panels_rom.cpp; state in app/rom_state.h).
    RomState rom;
    // Opens a ROM or any binary into the window, through the door every open takes (openFiles).
    void openRom(const std::string& path);
    // The open itself, once the door let it through: an iNES CHR ROM loads into the tileset (one
    // undo step). Called by openFiles alone.
    void loadRom(const std::string& path);
    // Whether opening path into the ROM window would replace work in no file: the patched image, or
    // the CHR's edits when the file's CHR ROM goes into the tileset.
    bool romOpenReplacesUnsaved(const std::string& path) const;
    // Over the file the window read, the document's gate: a change made outside is refused, a link
    // that changed or leads to nothing, anything it can't look at and a file with other names are
    // asked about (rom.saveAsk) before anything is written.
    void saveRom(const std::string& path);
    // 0 write (a file with other names: into every name), 2 cancel, 3 save as a file of its own.
    void answerRomSave(int answer);
    void askRomSave(const std::string& path, nes::WriteCheck check);
    void drawRomSaveQuestion();
    // Writes `count` CHR banks from `bank` into the image at `offset`, cut at the file's end.
    void writeChrIntoRom(int bank, size_t offset, int count);
    // Copies the 256 tiles at the page's offset into CHR bank rom.bank (one undo step).
    void importRomPage();
    // The bookmark file beside the ROM (its path + ".pxbm"); an empty list deletes it.
    void loadRomBookmarks();
    void saveRomBookmarks();
    void drawRomNametablePopup();
    // ---- Import Emulator Dump window (editor/panels_rom.cpp; state in app/rom_state.h).
    DumpWindowState dumpWin;
    // Reads and classifies the files into the pending dump and shows the window.
    void addDumpFiles(const std::vector<std::string>& paths);
    // Imports the chosen pieces of the pending dump as one undo step.
    void applyDump();
    // The pending dump, its sprite tiles taken from the tileset when it has none of its own.
    nes::EmuDump dumpForSprites() const;
    bool romHasChrArea() const;
    void saveChrIntoRom();
    void actionSaveCheckpoint();
    // The open project's checkpoints, newest first (index 0).
    int checkpointCount() const;
    std::string checkpointName(int index) const;
    void actionRestoreCheckpoint(int index);
    void forgetCheckpoints();
    void setMmc5(bool on, bool force);
    void actionExportExram(bool asSource);
    void actionBuildSpriteTiles(bool force);
    void actionExportSprites();

    // ---- Sprite window, Timeline, sprite layers, markers and hand-placed hardware sprites
    // (editor/panels_sprite.cpp, editor/sprite_layers.cpp, editor/sprite_extras.cpp; state in
    // app/sprite_windows_state.h)
    SpriteWindowsState sprWin;
    bool onionButton(const char* id);
    void selectSprite(int index);
    // New Sprite's Create: a blank sprite with its origin at the bottom middle, one undo step, on show.
    void createSprite(const std::string& name, int width, int height);
    void drawSpriteLayers();
    void drawSpriteMarkers();
    void drawSpriteHwBar();
    // The sprite canvas's hooks: input in canvas pixels (true takes the mouse from the drawing
    // tools this frame) and the overlay drawn over the frame.
    bool spriteExtraInput(const EditGrid& g, float x, float y, bool hovered, bool pressed, bool held, bool released);
    void drawSpriteExtras(ImDrawList* dl, ImVec2 origin, float zoom, const nes::Sprite& sprite, int frame);

    // ---- Sprite build (editor/panels_spritemgr.cpp; state in app/sprite_build_state.h)
    SpriteBuildState spriteBuild;
    // Every sprite built as metasprites; rebuilt when the document revision changed.
    const nes::MetaBuild& currentBuild();
    // The use analysis of a bank counted from every source, shared by the windows that show it
    // (the Tileset's usage shading, the Nametable's counts, Tile Cleanup, the bake preview): made
    // once a revision for each of the last two banks asked for. The reference holds until the
    // next call.
    const nes::BankUsage& bankUsage(int bank);
    struct BankUsageMemo {
        int revision = 0;
        int bank = -1;
        nes::BankUsage usage;
    };
    BankUsageMemo bankUsageMemo[2];
    int bankUsageOlder = 0;  // the entry a new bank replaces
    // The hardware cut of the current frame of the current sprite (empty without one).
    const nes::FrameCut& currentCut();

    // ---- Sprites manager (editor/panels_spritemgr.cpp; state in app/spritemgr_state.h)
    SpriteMgrState spriteMgr;
    // One frame of a sprite in an area of `size` at the cursor; with zoom and pan it zooms with the
    // wheel and pans with the middle button, else it is a fixed fitted picture.
    void drawSpritePreview(const nes::Sprite& s, int frame, ImVec2 size, bool showHw, float* zoom, float* pan);
    void drawSpriteList();
    void drawSpriteManagerPreview();
    void drawSpriteHardware();
    void drawSpriteBuildSummary();
    // Sprite list edits, one undo step each (every reference to a sprite follows, and so does the
    // current sprite); false, with no step, when nothing would change.
    bool spriteDuplicate(int index);
    bool spriteDelete(int index, bool fromMenu);  // the menu selects the one before, the toolbar the next
    bool spriteMove(int from, int to);
    bool spriteDrop(int from, int row, bool lowerHalf);
    void setSpriteTall(bool tall);
    void setSpriteFirstTile(int entered);

    // ---- MMC5 mode (editor/panels_mmc5.cpp), the Scroll Preview (editor/panels_scroll.cpp), the
    // Undo History and checkpoints (editor/panels_history.cpp).
    bool mmc5OffAsk = false;           // open the turn-off question at the popup's next draw
    nes::Mmc5OffCounts mmc5OffCounts;  // what the question shows, counted when it was asked
    ScrollPreviewState scroll;
    using Checkpoint = nes::Checkpoint;
    std::vector<Checkpoint> checkpoints;  // newest first; the program's, not the document's
    const Checkpoint* checkpointAt(int index) const;  // of the open project's; null outside them
    bool historyWasShown = false;         // the Undo History drew last frame (scrolls to the end when it opens)
    // Undoes or redoes until `target` undo states remain (at most 512 steps each way).
    void historyJump(int target);

    // ---- Nametable window (editor/panels_nametable.cpp; cell selections in
    // editor/nametable_select.cpp; state in app/nametable_state.h)
    NametableState ntWin;
    // The next zoom factor up (direction above 0) or down from `zoom`; any zoom between two
    // factors steps to the neighbouring one.
    static int ntZoomStep(int zoom, int direction);
    // Whether the selection keys (nudge, delete, copy, paste, cancel, commit) go to the nametable.
    bool ntSelKeysActive() const;
    // The click modes of the Nametable's extras that other windows switch on. Several may be on at
    // once; the first that applies, in this order, owns the mouse, and the toolbar names that one.
    enum class NtExtrasMode { None, Terrain, Props, Capture, Stamp };
    NtExtrasMode ntExtrasMode() const;
    // A click mode of the Nametable's extras (terrain, properties, metatiles) takes the mouse.
    bool ntExtrasActive() const { return ntExtrasMode() != NtExtrasMode::None; }
    // The status bar's text for the hovered cell (x, y) of the live screen; clashes, when given,
    // add a line for each of their entries at that cell.
    static std::string ntHoverReadout(const nes::DocState& s, int x, int y, const std::vector<nes::AttrClash>* clashes);
    // The clash list of the live screen, made again when the revision changed.
    const std::vector<nes::AttrClash>& ntClashes();
    void setScreen(int index);
    void setBgBank(int bank);
    // Map panel, map export and the map neighbours on the Nametable (editor/panels_map.cpp; state
    // in app/map_state.h). actionExportMap: 0 raw screens, 1 ca65 source, 2 PNG.
    MapState mapWin;
    void actionExportMap(int kind);
    // The eight map screens around the live one in the Nametable's map mode: origin is the live
    // screen's top-left corner, size its displayed size, gap the space between screens.
    void ntMapNeighbors(ImDrawList* drawList, ImVec2 origin, ImVec2 size, float gap);
    // One frame of tile and attribute painting: stroke start, picking, stamping, fills and shapes;
    // without `input` only the stroke's start and end (another editor has the mouse).
    void ntPaintStroke(const NtMouse& m, bool input);
    // Cell selections.
    nes::NtSelOptions ntSelOptions() const;
    void ntSelectionFrame(ImDrawList* drawList, ImVec2 origin, float cellSize, int cellX, int cellY, bool inside,
                          bool hover, bool pressed, bool active, bool released);
    void ntSelLift(bool copy);
    void ntSelCommit();
    void ntSelCancel();
    void ntSelDelete();
    void ntSelNudge(int dx, int dy);
    void ntSelRenderFloat();
    void ntSelClear();
    void ntSelAll();
    void ntSelCopy();
    void ntSelPaste();
    void ntSelToTileEditor();

    // ---- Text Font window (editor/panels_textfont.cpp; state in app/textfont_state.h)
    TextFontState textFontWin;
    // Puts a changed text map into the document as one undo step; false when nothing changed.
    bool setTextMap(const nes::TextMap& map);
    // Writes the built-in 8x8 font into the text map's tiles; without force it asks first when
    // tiles with other art would be replaced.
    void actionWriteBuiltinFont(bool force);

    // ---- Tile Cleanup window (editor/panels_cleanup.cpp; state in app/cleanup_state.h)
    CleanupState cleanup;
    // The bank made valid and analysed again; `shared` takes the analysis the other windows share
    // when every source counts (for the window's own view, not right after an edit of this frame).
    void cleanupAnalyse(bool shared = false);
    void cleanupRefreshGroups();  // the similar groups made again when their keys changed
    // One clean-up (CleanupOp) as one undo step; "Clear unused" without force asks first when
    // cells would turn into tile $00.
    void cleanupApply(int op, bool force);
    void cleanupMergeGroup(int group);
    void cleanupMergeAll();
    // ---- Metatiles, tile properties and the Nametable's click modes (editor/panels_metatiles.cpp,
    // editor/panels_props.cpp, editor/nametable_extras.cpp; state in app/metatiles_state.h and
    // app/props_state.h).
    MetatilesState metaWin;
    NtExtrasState ntExtras;
    PropsState propsWin;
    // The save dialog of a data export: `defaultName` in defaultDir(), ".ext" added to a chosen
    // name without one, then the bytes `make` returns written, and "Exported " + the file name +
    // the ending `make` gave on the status line, or "Could not write " + the path.
    void requestDataExport(const char* title, const char* filterName, const char* ext, const std::string& defaultName,
                           std::function<std::vector<unsigned char>(const std::string& path, std::string& ending)> make);
    void actionExportMetatiles();
    // Draws a metatile pixel by pixel in the document's palettes from `at`, `pixel` GUI units per
    // NES pixel; with `clip`, tiles whose cell (cellX + column, cellY + row) is off the screen are
    // left out.
    static void drawMetatile(ImDrawList* list, const nes::DocState& s, const nes::Metatile& m, int size, ImVec2 at,
                             float pixel, unsigned alpha, bool clip = false, int cellX = 0, int cellY = 0);
    // Sets (or clears) the checked flags on tile bank x 256 + index: one undo step per stroke.
    void paintProps(int tile, bool set);
    void drawPropsOverlay(ImDrawList* list, ImVec2 topLeft, float cellSize, uint8_t flags);
    // 0 ca65 source, 1 the bank's bytes, 2 the map per 8x8 cell, 3 the map per 16x16 block.
    void actionExportProps(int mode);
    // One frame of the click mode that holds the Nametable's mouse: (x, y) the cell under it.
    void ntExtrasInput(int x, int y, bool inside, bool hovered, bool pressed, ImDrawList* list, ImVec2 origin,
                       float cellSize);

    // ---- Look and input
    // themeName, pendingTheme, reloadIcons, showKeyEditor and showShortcutList sit with the shell's
    // members above; these are the rest of the theme and shortcut windows' state.
    bool themeDirty = false;         // the live colours hold edits not in the current theme's saved form
    bool showThemeSettings = false;  // not saved
    ui::LookState look;              // capture, search, theme-name popup, colour filter, similar colours
    std::string themeDir() const;    // exeDir/themes as UTF-8
    bool setTheme(const std::string& name);
    void drawThemesMenu();
    void drawSimilarColors(const char* filter, int colorFlags);

    // ---- Tileset and palettes
    TilesetState tileset;
    PalettesState palettesUi;
    bool showUsage = false;  // the Tileset's "Usage" shading
    // The layers drawn over the Tileset's tiles; topLeft is the grid's corner, cell one tile's side.
    void tilesetOverlays(ImDrawList* list, ImVec2 topLeft, float cell);
    void moveTileBlock(int from, int to, bool copy);
    // Text of the status bar's information line for a hovered Tileset tile.
    static std::string tilesetHoverInfo(int index, int useCount);
    void subPaletteMenu(int sub);
    void copySubPalette(int sub);
    void copyAllPalettes();
    void pasteSubPalette(int sub, bool includeShared);
    bool canPastePalette(int* count) const;
    void drawPalettePresets();
    // The palette-set list, drawn into the Palettes window's list region (editor/panels_screens.cpp).
    void drawPaletteList();

    // ---- Screens panel (editor/panels_screens.cpp; state in app/screens_state.h)
    ScreensState screensWin;
    // Makes a clicked entry of the Screens list current: no undo step, a status line.
    void setScreenItem(int index);
    // Tile typing, floating canvas pixels and floating nametable cells belong to the live screen:
    // they end or are placed before another entry's screen becomes live.
    void leaveScreenItem();
    std::string presetDir();
    void applyPreset(const std::vector<uint8_t>& bytes, int mode);
    void deletePresetAt(int index);
    void importPresetFiles(const std::vector<std::string>& files);

    // ---- Tile editor windows
    // The Tile Editor, CHR Layers, Tools and Drawing Tools windows, the canvas view they share with
    // the Sprite window, and the shared widgets.
    int focusedView = 0;  // 0 Tile Editor, 1 Sprite window, 2 Nametable
    int hoverView = -1;   // view under the mouse: 0 Nametable, 1 Sprite window, 2 Tile Editor
    CanvasView tileView, spriteView;
    TileWindowsState tileWin;
    ToolsWindowState toolsWin;
    void drawCanvas(const EditGrid& g, CanvasView& view, const char* id);
    void drawLayersWindow(const char* title, bool* open, int& mode);
    bool toolButton(Tool t, bool unused);
    bool flyoutSlot(int slot, const std::vector<Tool>& group, bool markerLeft);
    void drawToolIcon(Tool t, ImVec2 min, ImVec2 max, uint32_t colour);
    // Shared widgets: icon button, NES colour swatch, crisp pixel picture.
    bool iconButton(const char* icon, const char* tooltip, bool selected, bool enabled);
    void paletteSwatch(const char* id, uint8_t nesColour, float size, bool selected, bool* leftClicked, bool marked,
                       bool* rightClicked);
    // `uv0`..`uv1` picks a part of the texture (a band of rows of a picture).
    void addPixelImage(ImDrawList* list, uint64_t textureId, ImVec2 min, ImVec2 max, bool smooth, uint32_t tint,
                       ImVec2 uv0 = ImVec2(0, 0), ImVec2 uv1 = ImVec2(1, 1));
    // Each cell's number (negative: none) in two hex digits over a grid of cells; nothing on cells
    // too small to read.
    void drawTileNumbers(ImDrawList* list, ImVec2 topLeft, float cellSize, int cols, int rows,
                         const std::function<int(int, int)>& numberAt);

    // ---- Opening, saving, settings, workspaces and shortcuts (shell actions: shell_open.cpp,
    // shell_save.cpp, shell_export.cpp, shell_keys.cpp, settings.cpp, workspaces.cpp,
    // settings_window.cpp).
    // Opening a project over unsaved work, or a file into a part whose edits are in no file, waits
    // for the unsaved-changes answer (pending action 3).
    std::vector<OpenRequest> pendingOpen;
    bool openOverUnsaved = false;  // the answer was given: open without asking again
    // Whether opening the file would replace work that is in no file: the whole document for a
    // project, the part the file goes into for a side file or a ROM's tiles.
    bool openReplacesUnsaved(const OpenRequest& file) const;
    // The edits of the part the target's file holds (the set or screen on show, which an opened
    // file goes into) are in no file.
    bool partUnsaved(SaveTarget target) const;
    std::vector<OpenRequest> openAfterPending;  // opened while a New, Quit or open waited
    // The opens that waited for a question end unopened (its saves were cancelled or stopped); say
    // names them on the status line, as Cancel at the question does, after `before` (what the saves
    // said).
    void dropPendingOpen(bool say, const std::string& before = {});
    std::string notOpenedWords() const;  // "a.chr was not opened: the work on show stays."
    // The folder of the last file chosen in a dialog or opened, where a dialog with no folder of
    // the document's own starts.
    std::string lastUsedFolder;
    // Where a dialog that names no folder starts: defaultDir(), else the last folder used, else the
    // user's documents folder or home; never the folder the program happened to be started from.
    std::string dialogStartFolder() const;
    void afterDocumentReplaced();
    bool openByOtherWindow(const std::string& path, const std::string& ext, std::string& message);
    // Saving.
    const std::string& pathFor(SaveTarget target) const;
    // namPacking: how a nametable is packed (nes::NamPacking), -1 as nes::saveNam decides alone;
    // palBytes: 16 or 32 bytes of palette, 0 the palette file's own form.
    bool saveTarget(SaveTarget target, const std::string& path, int namPacking = -1, int namSize = 0, int palBytes = 0);
    // Export Palette Set's write of the set on show: over the palette's own file only through the
    // gate every save passes. True when it was written.
    bool exportPaletteSetTo(const std::string& path);
    std::string suggestPath(SaveTarget target) const;
    std::string defaultDir() const;
    void addRecentProject(const std::string& path);
    bool projectHoldsOwnWork() const;
    bool projectUnsaved() const;
    bool sideUnsaved(SaveTarget target) const;
    std::vector<SaveTarget> dueSaves() const;        // what Save All writes, in its order
    std::vector<std::string> unsavedItems() const;  // the unsaved-changes popup's lines: dueSaves named
    void dropPendingAfterSave();
    // Ends a Save All: nothing more is written, and a New or Quit that waited for the saves waits
    // no longer.
    void stopSaves();
    // The bound file's content comes into the document as one undo step (an error is shown when it
    // can't be read).
    bool takeFileContent(nes::DocFile kind);
    // "name is now a link to where; it was no link when it was last opened or saved here": the
    // gate's finding of a link that appeared, changed or went, in words.
    std::string linkChangeWords(const std::string& path, const nes::WriteCheck& check) const;
    // The gate's question about what it found at path (check.risk), and why nothing was written when
    // the user cancels ("it was changed outside the editor"). duringSave: the file changed while a
    // save was under way.
    struct GateWords {
        std::string question, notSaved;
        bool canWrite = false;  // the question may offer to write: every name of a shared file is known, or
                                // nothing but a plain file (or none) stands there
    };
    GateWords gateWords(const std::string& path, const nes::WriteCheck& check, bool duringSave) const;
    // The offer's words about a side file that became a link, or whose link leads elsewhere, since
    // the project was saved; empty when it leads where it did.
    std::string sideOfferLinkWords(nes::DocFile kind) const;
    // Whether the target's file, in the form it has, can't hold what the document holds of it and
    // no other file does (a 960-byte nametable and the screen's palettes, a 16-byte palette and the
    // sprite colours).
    bool formLeavesOut(SaveTarget target) const;
    void drawFileChangePopups();
    // A control that edits what the project holds in place (a slider, a toggle) has changed value
    // from `before`: the change becomes an undo step of its own, one per mouse gesture, so no later
    // edit and its undo can bring a saved state's number back without it.
    template <class T>
    void settingEdited(T& value, const T& before) {
        // The gesture's step holds only while its state is the current one: a state another step
        // made current meanwhile (a worker's result, an opened file) gets the change as a step of
        // its own rather than in place.
        if (!settingStepOpen || settingStepState != doc.stateId) {
            T after = value;
            value = before;
            doc.beginEdit(nes::EditProject);
            value = after;
            settingStepState = doc.stateId;
        }
        settingStepOpen = ImGui::IsMouseDown(ImGuiMouseButton_Left);
        ++doc.revision;
    }
    bool settingStepOpen = false;
    uint64_t settingStepState = 0;  // the state the open step made current
    // 0 write over it (a file with other names: write into every name), 1 take the file's content,
    // 2 cancel, 3 save as a file of its own (a file with other names).
    void answerOutsideChange(int answer);
    // Puts the gate's question for a save of t to path, with the words for what it found, and
    // where what another program put there as the write went in is kept (keptAs, when not empty).
    void askOutsideChange(SaveTarget t, const std::string& path, int namPacking, int namSize, int palBytes,
                          nes::WriteCheck check, bool duringSave, bool exportSet = false, const std::string& keptAs = "");
    // The gate before a write over the file of target at path: false when it asked the user (the
    // write waits for the answer); else guard is set where the write must find the file as looked.
    bool passGate(SaveTarget target, const std::string& path, int namPacking, int namSize, int palBytes, bool exportSet,
                  std::optional<nes::WriteGuard>& guard);
    std::vector<std::string> unsavedShown;  // the popup's lines, taken once when it opens
    // Puts the unsaved-changes question before the pending action (1 New, 2 Quit, 3 open a project
    // or a file into a part, 4 a session read that landed over unsaved work).
    void askUnsaved(int action);
    // 0 Save All, 1 Discard, 2 Cancel. An answer to a question about another document than the one
    // on show does nothing but say so.
    void answerUnsaved(int answer);
    AskedIn unsavedAskedIn;  // the document the unsaved-changes question is about
    // The layout file's sections of the program.
    ImGuiContext* settingsContext = nullptr;
    void registerSettings();
    void unregisterSettings();
    void writeSettingsSections(std::string& out);
    void writeSettingsText(std::string& out);
    void readSettingsLine(const char* line);
    std::vector<std::pair<const char*, bool*>> panelFlags();
    void writePanelFlags(std::string& out);
    void readPanelLine(const char* line);
    // View and tool options kept in the Panels section.
    bool ntMoveBy16 = false;
    bool hudOnNametable = false;
    bool importAskAs = true;
    bool mapSeamless = false;
    int paintSnap = 0;
    std::vector<std::string> frontTabs;          // "###id" of the tabs last in front
    // Workspaces and themes before the frame.
    std::vector<std::string> workspaceNames;
    std::string currentWorkspace;   // empty: "Default"
    std::string pendingWorkspace;   // layout text applied before the next frame
    bool openSaveWorkspace = false;
    bool openRenameWorkspace = false;
    std::string workspaceRenameFrom;
    char workspaceNameBuf[64] = {};
    bool showSettings = false;
    void refreshWorkspaces();
    bool saveWorkspace(const std::string& name, std::string& error);
    void loadWorkspace(const std::string& name);
    bool renameWorkspace(const std::string& from, const std::string& to, std::string& error);
    void deleteWorkspace(const std::string& name);
    // Shortcut dispatch and the state of other views it reads.
    // Where the floating Drawing Tools bar is moved at its next draw (its grip under the point);
    // a one-shot request, (-1, -1) when there is none.
    ImVec2 drawToolsPos = ImVec2(-1, -1);
    int terrainSlot = -1;
    int curTerrainSet = -1;  // the terrain set the Nametable paints with, -1 none
    int chrAnimPick = 0;
    bool metatileStamp = false, metatileCapture = false, propPaint = false, terrainPaint = false;
    bool propsOnTileset = true, propsOnNametable = false;
    bool propStrokeEdited = false;  // the property stroke has opened its undo step
    // Set when the plain F key flipped a path's solid side in this frame's dispatch: the Fill
    // tool's key must not fire for the same press. Never outlives its dispatch.
    bool solidSideFlipped = false;
    bool shortcutsBlocked() const;
    // The mouse holds a control (a slider or number being dragged, a handle, a canvas stroke): it
    // may change what it edits in place until the button is let go, within the step its press opened.
    bool mouseHoldsControl() const;
    // The keyboard is the Nametable's: it was the canvas focused last, and no other panel holds the
    // keys now (keys typed into the HUD window's fields or over its buttons are that window's).
    bool nametableHasKeys() const;
    // The keyboard is in a panel with keys of its own (the HUD window, Sounds, Game Objects...),
    // not in a canvas or a panel that serves the canvases (tools, tiles, colours, layers, screens):
    // the keys that change a canvas's content don't reach any canvas then.
    bool keysInOwnPanel() const;
    // False, with the sentence that says so, for an action that is not built yet; menus, shortcuts
    // and tool buttons ask it (app/shell_available.cpp).
    bool actionAvailable(const char* action, std::string* why) const;
    void moveTileOrArea(int dx, int dy);
    void cycleTool(const char* action);
    void cancelStep(const EditGrid& grid);
    // The edit grid of the current state, with `grid` brought up to it first: when a panel changed
    // what is edited earlier in this frame, what floats is placed on the grid it was made on.
    const EditGrid& currentGrid();

    // Pixel painting on the Nametable (editor/nametable_pixels.cpp)
    bool ntPaintPixels = false;    // the Nametable's drawing tools paint the screen as one picture
    bool showStrokeTiles = true;   // outline the cells a stroke reuses, adds, or finds no room for
    int paintSnapSize = 8;         // the grid the snap button switches on: 8 or 16 pixels
    nes::NtPaintState ntPaint;     // the stroke in progress
    Texture ntStrokeTexture;       // the stroke as drawn over the screen
    std::vector<uint32_t> ntStrokePixels;
    bool ntPixelTool() const;
    static bool ntPixelToolFor(Tool t);
    // One frame of painting: origin is the screen's top-left corner, scale the GUI units per
    // screen pixel; the flags are those of the canvas button (left and right mouse button).
    void ntPixelPaint(ImDrawList* drawList, ImVec2 origin, float scale, bool hovered, bool pressed, bool held,
                      bool released);
    // The figure that follows the mouse this frame, as points (possibly off the screen) and colours.
    void ntPixelShape(int px, int py, uint8_t colour, int snap, bool centreDrag, std::vector<nes::raster::Pt>& points,
                      std::vector<uint8_t>& colours) const;
    // Ends the stroke with the live shape written into it: new and reused tiles as one undo step,
    // or a refusal that changes nothing; reports on the status line.
    void ntPixelCommit(const std::vector<nes::raster::Pt>& shape, const std::vector<uint8_t>& colours);

private:
    // An empty panel window of a later subsystem, at its place in the dock.
    void panelWindow(const char* id, const char* title, bool* open);
    void frontTabsStep();
};
