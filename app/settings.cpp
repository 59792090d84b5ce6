// The program's own sections of the layout file ("[Pixaroo][Settings]" and "[Pixaroo][Panels]"),
// the path helpers and the name rule every file-name-making text goes through.
//
// Sections:
//   [Paths]       path helpers
//   [Rules]       plausiblePath, trimmed, validWorkspaceName
//   [Workspaces]  listing and the settings-free layout text
//   [LayoutText]  the checks of layout text before the GUI library reads it
//   [LayoutFile]  reading and writing the layout file
//   [Handler]     the GUI library's settings handler
//   [Settings]    the Settings section
//   [Panels]      the Panels section and the remembered front tabs
#include "app/settings.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/applog.h"
#include "app/editor.h"
#include "nes/fileio.h"
#include "ui/shortcuts.h"

// =============================================================================================
// [Paths]

std::filesystem::path fsPath(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::string toUtf8(const std::filesystem::path& path) { return path.u8string(); }

std::string nativePath(const std::string& utf8) { return utf8; }

std::string fileName(const std::string& utf8) {
    if (utf8.empty()) return std::string();
    if (utf8.back() == '/') return std::string();
    const size_t slash = utf8.find_last_of('/');
    return slash == std::string::npos ? utf8 : utf8.substr(slash + 1);
}

std::string replaceExtension(const std::string& utf8, const std::string& ext) {
    const size_t slash = utf8.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = utf8.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (dot != std::string::npos && dot > nameStart) return utf8.substr(0, dot) + ext;
    return utf8 + ext;
}

std::string parentFolder(const std::string& utf8) { return toUtf8(fsPath(utf8).parent_path()); }

bool pathExists(const std::string& utf8) {
    if (utf8.empty()) return false;
    std::error_code ec;
    const auto st = std::filesystem::status(fsPath(utf8), ec);
    return !ec && std::filesystem::exists(st);
}

// =============================================================================================
// [Rules]

bool plausiblePath(const std::string& text) {
    const size_t n = text.size();
    if (n < 3) return false;
    const unsigned char* p = (const unsigned char*)text.data();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x20 || c == 0x7F) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        int follow = 0;
        if (c >= 0xC0 && c <= 0xDF) follow = 1;
        else if (c >= 0xE0 && c <= 0xEF) follow = 2;
        else if (c >= 0xF0 && c <= 0xF7) follow = 3;
        else return false;
        if (i + follow >= n) return false;  // cut short by the end of the text
        for (int k = 1; k <= follow; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += 1 + follow;
    }
    const bool drive = std::isalpha(p[0]) && p[0] < 0x80 && p[1] == ':' && (p[2] == '/' || p[2] == '\\');
    const bool root = p[0] == '/';
    const bool network = p[0] == '\\' && p[1] == '\\';
    return drive || root || network;
}

std::string trimmed(const char* text) {
    if (!text) return std::string();
    std::string s(text);
    size_t a = 0, b = s.size();
    while (a < b && std::isspace((unsigned char)s[a])) ++a;
    while (b > a && std::isspace((unsigned char)s[b - 1])) --b;
    return s.substr(a, b - a);
}

bool validWorkspaceName(const std::string& name, std::string& reason) {
    const std::string n = trimmed(name.c_str());
    if (n.empty()) {
        reason = "Type a name.";
        return false;
    }
    if (n.size() > 60) {
        reason = "That name is too long.";
        return false;
    }
    for (char ch : n) {
        const unsigned char c = (unsigned char)ch;
        if (c < 0x20 || std::strchr("\\/:*?\"<>|", ch)) {
            reason = std::string("Names can't contain ") + ch + ".";
            return false;
        }
    }
    if (n.back() == '.') {
        reason = "Names can't end with a dot.";
        return false;
    }
    reason.clear();
    return true;
}

// =============================================================================================
// [Workspaces]

std::string workspacesFolder(const std::string& settingsDir) { return toUtf8(fsPath(settingsDir) / "workspaces"); }

std::vector<std::string> listWorkspaceNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    if (!std::filesystem::is_directory(fsPath(folder), ec)) return names;
    std::filesystem::directory_iterator it(fsPath(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        const std::filesystem::path& p = it->path();
        std::string ext = toUtf8(p.extension());
        for (char& c : ext) c = (char)std::tolower((unsigned char)c);
        if (ext != ".ini") continue;
        const std::string stem = toUtf8(p.stem());
        if (!stem.empty()) names.push_back(stem);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const int ca = std::tolower((unsigned char)a[i]), cb = std::tolower((unsigned char)b[i]);
            if (ca != cb) return ca < cb;
        }
        return a.size() < b.size();
    });
    return names;
}

std::string stripSettingsSection(const std::string& layoutText) {
    std::string out;
    bool skipping = false;
    size_t pos = 0;
    while (pos <= layoutText.size()) {
        size_t end = layoutText.find('\n', pos);
        if (end == std::string::npos) end = layoutText.size();
        const std::string line = layoutText.substr(pos, end - pos);
        if (line.compare(0, 19, "[Pixaroo][Settings]") == 0) {
            skipping = true;
        } else if (!line.empty() && line[0] == '[') {
            skipping = false;
            out += line;
            out += '\n';
        } else if (!skipping) {
            out += line;
            out += '\n';
        }
        if (end == layoutText.size()) break;
        pos = end + 1;
    }
    return out;
}

// =============================================================================================
// [LayoutText]

namespace {

// A section header as the GUI library parses one: "[Type][Name]", where the type ends at the
// first "]" and the name starts after the next "[" and runs to the closing "]" of the line.
// False for a line the library would pass over without leaving the section it is in.
bool parseSectionHeader(const std::string& line, std::string& type, std::string& name) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    const size_t nameEnd = line.size() - 1;
    const size_t typeEnd = line.find(']', 1);
    if (typeEnd >= nameEnd) return false;
    const size_t open = line.find('[', typeEnd + 1);
    if (open == std::string::npos || open >= nameEnd) return false;
    type = line.substr(1, typeEnd - 1);
    name = line.substr(open + 1, nameEnd - open - 1);
    return true;
}

// The column count as the library's table reader takes it from the section name.
bool tableColumnsInRange(const std::string& name) {
    unsigned int id = 0;
    int columns = 0;
    if (std::sscanf(name.c_str(), "0x%08X,%d", &id, &columns) < 2) return false;
    return columns >= 1 && columns <= IMGUI_TABLE_MAX_COLUMNS;
}

}  // namespace

std::string checkedLayoutText(const std::string& text, bool forWorkspace) {
    std::string out;
    out.reserve(text.size() + 1);
    bool keep = false;  // lines before the first header belong to no section
    int windows = 0, tables = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // The library reads every line as a C string: what follows a NUL byte is not there for it.
        const size_t nul = line.find('\0');
        if (nul != std::string::npos) line.resize(nul);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[' && line.back() == ']') {
            std::string type, name;
            if (!parseSectionHeader(line, type, name)) continue;
            if (type == "Window") keep = ++windows <= kMaxLibrarySections;
            else if (type == "Table") keep = tableColumnsInRange(name) && ++tables <= kMaxLibrarySections;
            else if (type == dock::Dock::kSectionType) keep = true;
            else if (type == "Pixaroo") keep = name == "Panels" || (name == "Settings" && !forWorkspace);
            else keep = !forWorkspace;  // a section type registered later reads its own lines
            if (!keep) continue;
        } else if (!keep) {
            continue;
        }
        out += line;
        out += '\n';
    }
    return out;
}

// =============================================================================================
// [LayoutFile]

void loadLayoutFile(const std::string& path) {
    if (path.empty() || !pathExists(path)) return;  // a first start
    std::vector<unsigned char> bytes;
    std::string error;
    if (!nes::readFile(path, bytes, kLayoutFileLimit, &error)) {
        applog::line(error + ". Starting with the default layout and settings.");
        return;
    }
    const std::string text = checkedLayoutText(std::string(bytes.begin(), bytes.end()), false);
    if (!text.empty()) ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
}

bool saveLayoutFile(const std::string& path) {
    if (path.empty()) return false;
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    std::vector<unsigned char> bytes(text, text + size);
    // A file that holds these bytes already is left alone: every write ends in two flushes to the
    // disk, and the quit, which saves the layout last, would wait for them on a busy disk.
    std::vector<unsigned char> held;
    if (nes::readFile(path, held, size + 1) && held == bytes) return true;
    std::string message;
    if (!nes::writeFile(path, bytes, message)) {
        applog::line(message + ". The window layout, shortcuts and settings were not saved.");
        return false;
    }
    return true;
}

void autosaveLayoutFile(const std::string& path) {
    ImGuiIO& io = ImGui::GetIO();
    if (!io.WantSaveIniSettings) return;
    io.WantSaveIniSettings = false;
    saveLayoutFile(path);
}

// =============================================================================================
// [Handler]

namespace {

void* settingsReadOpen(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
    // A workspace's text never holds a Settings section: checkedLayoutText takes it out.
    if (std::strcmp(name, "Settings") == 0) return (void*)(intptr_t)1;
    if (std::strcmp(name, "Panels") == 0) return (void*)(intptr_t)2;
    return nullptr;
}

void settingsReadLine(ImGuiContext*, ImGuiSettingsHandler* h, void* entry, const char* line) {
    Editor* e = (Editor*)h->UserData;
    if ((intptr_t)entry == 1) e->readSettingsLine(line);
    else if ((intptr_t)entry == 2) e->readPanelLine(line);
}

void settingsWriteAll(ImGuiContext*, ImGuiSettingsHandler* h, ImGuiTextBuffer* buf) {
    Editor* e = (Editor*)h->UserData;
    std::string text;
    e->writeSettingsSections(text);
    buf->append(text.c_str(), text.c_str() + text.size());
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void Editor::registerSettings() {
    if (!ImGui::GetCurrentContext()) return;
    ImGui::RemoveSettingsHandler("Pixaroo");
    ImGuiSettingsHandler h;
    h.TypeName = "Pixaroo";
    h.TypeHash = ImHashStr("Pixaroo");
    h.ReadOpenFn = settingsReadOpen;
    h.ReadLineFn = settingsReadLine;
    h.WriteAllFn = settingsWriteAll;
    h.UserData = this;
    ImGui::AddSettingsHandler(&h);
    settingsContext = ImGui::GetCurrentContext();
}

void Editor::unregisterSettings() {
    if (settingsContext && ImGui::GetCurrentContext() == settingsContext) {
        ImGuiSettingsHandler* h = ImGui::FindSettingsHandler("Pixaroo");
        if (h && h->UserData == this) ImGui::RemoveSettingsHandler("Pixaroo");
    }
    settingsContext = nullptr;
}

void Editor::writeSettingsSections(std::string& out) {
    out += "[Pixaroo][Settings]\n";
    writeSettingsText(out);
    out += "\n[Pixaroo][Panels]\n";
    writePanelFlags(out);
    out += "\n";
}

// =============================================================================================
// [Settings]

void Editor::writeSettingsText(std::string& out) {
    out += "ProjectsFolder=" + projectsFolder + "\n";
    if (!mesenPath.empty()) out += "MesenPath=" + mesenPath + "\n";
    out += "AiProvider=" + std::to_string(aiProvider) + "\n";
    if (!aiModel.empty()) out += "AiModel=" + aiModel + "\n";
    if (!aiKeyEnv.empty()) out += "AiKeyEnv=" + aiKeyEnv + "\n";
    if (!cc65Path.empty()) out += "Cc65Path=" + cc65Path + "\n";
    for (const std::string& r : recentProjects) out += "Recent=" + r + "\n";
    out += "SmudgeStrength=" + std::to_string(smudgeStrength) + "\n";
    out += "BlurStrength=" + std::to_string(blurStrength) + "\n";
    const std::string keyText = keys::serialize(true);
    size_t pos = 0;
    for (;;) {
        const size_t end = keyText.find('\n', pos);
        if (end == std::string::npos) break;  // a last piece without a line feed is not a whole line
        out += "Key=" + keyText.substr(pos, end - pos) + "\n";
        pos = end + 1;
    }
}

void Editor::readSettingsLine(const char* lineText) {
    const std::string line(lineText ? lineText : "");
    auto value = [&](const char* key, std::string& v) {
        const size_t n = std::strlen(key);
        if (line.compare(0, n, key) != 0 || line.size() <= n || line[n] != '=') return false;
        v = line.substr(n + 1);
        return true;
    };
    std::string v;
    if (value("ProjectsFolder", v)) {
        if (plausiblePath(v)) projectsFolder = v;
    } else if (value("MesenPath", v)) {
        if (plausiblePath(v)) mesenPath = v;
    } else if (value("Cc65Path", v)) {
        if (plausiblePath(v)) cc65Path = v;
    } else if (value("AiProvider", v)) {
        aiProvider = clampi(std::atoi(v.c_str()), 0, 2);
    } else if (value("AiModel", v)) {
        aiModel = v;
    } else if (value("AiKeyEnv", v)) {
        aiKeyEnv = v;
    } else if (value("SmudgeStrength", v)) {
        smudgeStrength = clampi(std::atoi(v.c_str()), 1, 100);
    } else if (value("BlurStrength", v)) {
        blurStrength = clampi(std::atoi(v.c_str()), 1, 100);
    } else if (value("Recent", v)) {
        if (plausiblePath(v) && recentProjects.size() <= 11) recentProjects.push_back(v);
    } else if (value("Key", v)) {
        keys::parseLine(v);
    }
}

// =============================================================================================
// [Panels]

std::vector<std::pair<const char*, bool*>> Editor::panelFlags() {
    return {{"Tools", &showTools},
            {"DrawingToolbar", &showDrawingToolbar},
            {"Nametable", &showNametable},
            {"Tileset", &showTileset},
            {"TileEditor", &showTileEditor},
            {"Layers", &showLayers},
            {"Sprite", &showSprite},
            {"Timeline", &showTimeline},
            {"SpriteManager", &showSpriteManager},
            {"Palettes", &showPalettes},
            {"Map", &showMap},
            {"Screens", &showScreens},
            {"UndoHistory", &showUndoHistory},
            {"GameObjects", &showGameObjects},
            {"Metatiles", &showMetatiles},
            {"Properties", &showProperties},
            {"TileCleanup", &showTileCleanup},
            {"PaletteFades", &showPaletteFades},
            {"TextFont", &showTextFont},
            {"ImportImage", &importState.open},
            {"NametableLayers", &showNametableLayers},
            {"Terrains", &showTerrains},
            {"BossSetup", &showBossSetup},
            {"ChrAnimation", &showChrAnimation},
            {"ColorCycles", &showColorCycles},
            {"Sounds", &showSounds},
            {"Scroll", &showScroll},
            {"RomView", &showRomView},
            {"TileNumbers", &showTileNumbers},
            {"Particles", &showParticles},
            {"HudMaker", &showHudMaker},
            {"NtMoveBy16", &ntMoveBy16},
            {"TornFile", &menuTorn[0]},
            {"TornEdit", &menuTorn[1]},
            {"TornNametable", &menuTorn[2]},
            {"TornSprite", &menuTorn[3]},
            {"TornView", &menuTorn[4]},
            {"TornWorkspaces", &menuTorn[5]},
            {"TornGame", &menuTorn[6]},
            {"TornHelp", &menuTorn[7]},
            {"AiHelper", &showAiHelper},
            {"HudOnNametable", &hudOnNametable},
            {"DrawToolsInTop", &drawToolsInTop},
            {"PaletteNumbers", &showPaletteNumbers}};
}

void Editor::writePanelFlags(std::string& out) {
    for (const auto& f : panelFlags()) out += std::string(f.first) + "=" + (*f.second ? "1" : "0") + "\n";
    auto kv = [&](const char* k, const std::string& v) { out += std::string(k) + "=" + v + "\n"; };
    auto b = [](bool v) { return std::string(v ? "1" : "0"); };
    kv("OnionOpacity", std::to_string((int)std::lround(onionOpacity * 100.0f)));
    kv("OnionBefore", std::to_string(onionBefore));
    kv("OnionAfter", std::to_string(onionAfter));
    kv("ImportAskAs", b(importAskAs));
    kv("TiledPreview", b(tileWin.tiledPreview));
    kv("TiledOutline", b(tileWin.tiledOutline));
    kv("TiledDim", std::to_string((int)std::lround(tileWin.tiledDim * 100.0f)));
    kv("MapSeamless", b(mapSeamless));
    kv("PaintSnap", std::to_string(paintSnap));
    kv("Theme", themeName);
    kv("GradRamp", std::to_string(canvas.gradRamp));
    kv("GradDither", b(canvas.gradDither));
    kv("GradRadial", b(canvas.gradRadial));
    kv("GradRampFlip", b(canvas.gradRampFlip));
    kv("FillContiguous", b(canvas.fillContiguous));
    kv("LayersMode", std::to_string(tileWin.layersMode));
    if (!tileWin.layerWins.empty()) {
        std::string v;
        for (size_t i = 0; i < tileWin.layerWins.size(); ++i) {
            if (i) v += ";";
            v += std::to_string(tileWin.layerWins[i].first) + ":" + std::to_string(tileWin.layerWins[i].second);
        }
        kv("LayerWins", v);
    }
    // The tab in front of every leaf of the dock tree, by its fixed window id.
    std::string tabs;
    for (const dock::Node& n : dock.tree.nodes) {
        if (n.dead || n.isSplit() || n.tabs.empty() || n.selected.empty()) continue;
        if (!tabs.empty()) tabs += ";";
        tabs += "###" + n.selected;
    }
    if (!tabs.empty()) kv("FrontTabs", tabs);
}

void Editor::readPanelLine(const char* lineText) {
    const std::string line(lineText ? lineText : "");
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    const int num = std::atoi(value.c_str());
    if (key == "OnionOpacity") onionOpacity = clampi(num, 5, 90) / 100.0f;
    else if (key == "OnionBefore") onionBefore = clampi(num, 0, 3);
    else if (key == "OnionAfter") onionAfter = clampi(num, 0, 3);
    else if (key == "ImportAskAs") importAskAs = num != 0;
    else if (key == "TiledPreview") tileWin.tiledPreview = num != 0;
    else if (key == "TiledOutline") tileWin.tiledOutline = num != 0;
    else if (key == "TiledDim") tileWin.tiledDim = clampi(num, 0, 80) / 100.0f;
    else if (key == "MapSeamless") mapSeamless = num != 0;
    else if (key == "PaintSnap") paintSnap = clampi(num, 0, 16);
    else if (key == "Theme") {
        // The theme name becomes a file name in the themes folder: it must pass the name rule.
        std::string why;
        if (validWorkspaceName(value, why)) pendingTheme = trimmed(value.c_str());
    } else if (key == "GradRamp") canvas.gradRamp = clampi(num, 2, 4);
    else if (key == "GradDither") canvas.gradDither = num != 0;
    else if (key == "GradRadial") canvas.gradRadial = num != 0;
    else if (key == "GradRampFlip") canvas.gradRampFlip = num != 0;
    else if (key == "FillContiguous") canvas.fillContiguous = num != 0;
    else if (key == "LayersMode") tileWin.layersMode = clampi(num, 0, 2);
    else if (key == "LayerWins") {
        tileWin.layerWins.clear();
        const std::string v = value + ";";
        size_t pos = 0;
        while (pos < v.size()) {
            const size_t end = v.find(';', pos);
            const std::string piece = v.substr(pos, end - pos);
            pos = end + 1;
            const size_t colon = piece.find(':');
            if (piece.empty() || colon == std::string::npos) continue;
            const int number = std::max(2, std::atoi(piece.c_str()));
            const int mode = clampi(std::atoi(piece.c_str() + colon + 1), 0, 2);
            tileWin.layerWins.push_back({number, mode});
            // Every piece opens a window: a hand-made line gets no more than the user can open.
            if ((int)tileWin.layerWins.size() == kMaxLayerWins) break;
        }
    } else if (key == "FrontTabs") {
        // One front tab per dock node: a line longer than any layout has is cut, so the tabs it
        // names are not walked for thirty frames at every start.
        constexpr size_t kMaxFrontTabs = 64;
        frontTabs.clear();
        size_t pos = 0;
        while (pos <= value.size() && frontTabs.size() < kMaxFrontTabs) {
            size_t end = value.find(';', pos);
            if (end == std::string::npos) end = value.size();
            if (end > pos) frontTabs.push_back(value.substr(pos, end - pos));
            pos = end + 1;
        }
        frontTabsCountdown = 30;
    }
    // A Panels section without a "LayerWins" line must leave no extra Layers windows behind.
    if (key == "Layers") tileWin.layerWins.clear();
    for (const auto& f : panelFlags())
        if (key == f.first) *f.second = num != 0;
}

void Editor::applyFrontTabs() {
    if (frontTabsCountdown <= 0) return;
    --frontTabsCountdown;
    for (const std::string& tab : frontTabs) {
        const std::string id = tab.compare(0, 3, "###") == 0 ? tab.substr(3) : tab;
        const int leaf = dock::findWindow(dock.tree, id);
        if (leaf < 0) continue;
        if (dock.tree.nodes[leaf].selected == id) continue;
        dock.selectTab(id);
        ImGui::SetWindowFocus(("###" + id).c_str());
    }
}
