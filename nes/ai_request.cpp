/*
 * Builds the Markdown text a user hands to an outside AI chat. aiGatherRequest does the file
 * reading and works out the template's options, then passes plain values to aiRequestText, which
 * only joins strings and so gives the same text for the same input. Both get the module's name
 * through aiModuleIdentifier, which keeps the folder that is read and the folder named in the text
 * the same.
 */
#include "nes/ai_request.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "nes/fileio.h"
#include "nes/gamedata.h"
#include "nes/gameobj.h"
#include "nes/hud.h"
#include "nes/metasprite.h"

namespace nes {

namespace fs = std::filesystem;

namespace {

// Module sources and rules are small; a huge file in their place is not pasted into a chat.
constexpr unsigned long long kAiTextLimit = 4ull * 1024 * 1024;

// The file's bytes as they are (CR LF stays CR LF); empty when it cannot be read.
std::string readText(const fs::path& p) {
    std::vector<unsigned char> bytes;
    // Missing, unreadable and over-long files all come back as empty text, which callers cannot
    // tell apart.
    if (!readFile(p.u8string(), bytes, kAiTextLimit)) return std::string();
    return std::string(bytes.begin(), bytes.end());
}

// The error_code form does not throw on a file system error; such an error counts as absent, which
// sends the caller to the template's copy.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec) && !ec;
}

}  // namespace

std::string aiModuleIdentifier(const std::string& moduleName) {
    return moduleName.empty() ? std::string("mymodule") : cIdentifier(moduleName);
}

// Appends the sections in reading order: the wish, the answer format, the rules, the sources, then
// the project digest. An empty moduleNow or example drops its whole section, heading included,
// while the rules section is written even when modulesTxt is empty.
std::string aiRequestText(const DocState& doc, int kind, const std::string& moduleName, const std::string& ask,
                          const std::string& templateName, bool oneWorld, const std::string& modulesTxt,
                          const std::string& moduleNow, const std::string& example, bool mmc3) {
    const std::string id = aiModuleIdentifier(moduleName);
    std::string r = "# Pixaroon game: request for an AI helper\n\n";
    r += "You're helping with an NES game made in Pixaroon (a graphics editor that builds games from a ca65 "
         "assembly template).\n";
    r += "The game uses the **" + (templateName.empty() ? std::string("Side-scrolling platformer") : templateName) +
         "** template (6502 assembly for ca65, " + (mmc3 ? "MMC3" : "NROM-256") + ", 60 frames a second).\n\n";
    r += "## What I want\n\n";
    // The clamp keeps the lookup inside the three names.
    r += std::string("Kind: ") + kAiKindNames[std::clamp(kind, 0, 2)] + "\n";
    if (kind != 2) r += "Module: `" + id + "` (folder `modules/" + id + "/`)\n";
    r += "\n" + (ask.empty() ? std::string("(describe it here)") : ask) + "\n\n";
    r += "## How to answer\n\n";
    if (kind == 2) {
        r += "Answer in plain words; show assembly where it helps.\n\n";
    } else {
        r += "Give each file as a code block, with its path on the line just before the block, like this:\n\n";
        // This layout, the path on its own line right above the fence, is what aiParseReply looks
        // for in the answer; change the two together.
        r += "modules/" + id + "/module.txt\n```\nname = " + id + "\nabout = ...\nhooks = frame\nram = 0\n```\n\n";
        r += "modules/" + id + "/module.s\n```asm\n; ca65 code for the hooks\n```\n\n";
        r += "Only files inside `modules/" + id + "/` are used. Follow the module rules below exactly: labels start with `" +
             id + "_`, hooks are `" + id + "_init`, `" + id + "_frame`, `" + id + "_object`, `" + id + "_touch`, `" + id +
             "_sound` (any of them), each ends with RTS. Keep it small and commented; explain anything I must set up in "
             "Pixaroon (tile properties, object states, HUD field names).\n\n";
    }
    r += "## Module rules (MODULES.txt)\n\n```\n" + modulesTxt + "\n```\n\n";
    if (!moduleNow.empty()) r += "## The module now (modules/" + id + "/module.s)\n\n```asm\n" + moduleNow + "\n```\n\n";
    if (!example.empty()) r += "## An example module (modules/pause/module.s)\n\n```asm\n" + example + "\n```\n\n";
    r += "## This project\n\n";
    r += "Tile properties (bits of tile_props): ";
    // The position in the list is the bit number, so all eight are printed in order.
    for (int i = 0; i < 8; ++i) r += std::to_string(i) + " " + doc.tilePropNames[i] + (i < 7 ? ", " : "\n");
    r += "(the engine uses 0 solid, 1 platform, 2 ladder, 3 hazard.)\n\n";
    // A map size of 0 is shown as 1, so the digest never speaks of a map without screens.
    r += "Map: " + std::to_string(std::max(doc.mapWidth, 1)) + " x " + std::to_string(std::max(doc.mapHeight, 1)) +
         " screens" + (oneWorld ? " (one world)" : " (each row a level)") + ".\n\n";
    r += "Game objects (obj_type = the index; obj_state = the state index):\n";
    if (doc.gameObjects.empty()) r += "- (none yet)\n";
    // The printed number is what module code compares with obj_type, so the objects must stay in
    // document order, and likewise the states of each object.
    for (size_t i = 0; i < doc.gameObjects.size(); ++i) {
        const GameObject& o = doc.gameObjects[i];
        r += "- " + std::to_string(i) + " " + o.name + " (" + kObjKindNames[std::clamp(o.kind, 0, 5)] + ", health " +
             std::to_string(o.health) + ", damage " + std::to_string(o.damage) + ", points " +
             std::to_string(o.points) + "): states ";
        for (size_t j = 0; j < o.actions.size(); ++j)
            r += (j ? ", " : "") + std::to_string(j) + " " + o.actions[j].name;
        r += "\n";
    }
    for (const Hud& h : doc.huds) {
        // Only the first HUD that starts at row 0 is described; the break below ends the search
        // after it.
        if (h.firstRow() != 0) continue;
        r += "\nHUD \"" + h.name + "\" numbers / meters (in order). A field's value goes by words inside its name, in "
             "any case, looked for in this order: " + hudFieldWordsText() +
             ". A name holding none of them shows a module's byte, named in game_data.inc:\n";
        // Two counters run here: n numbers every listed part, own only those whose value comes
        // from a module's byte. With three parts of which just the last has no built-in source,
        // that part is listed as 2 but gets hud_var + 0.
        int n = 0, own = 0;
        // One set serves all parts of the HUD, so hudVarSymbol is handed the same one for each
        // name.
        std::set<std::string> symbols;
        for (const HudElem& e : h.parts) {
            if (e.kind != 2 && e.kind != 3) continue;
            r += "- " + std::to_string(n++) + " " + (e.name.empty() ? std::string("(no name)") : e.name);
            // A negative source means that no known word was found in the name, so the field
            // belongs to a module.
            const int source = hudFieldSource(e.name);
            if (source < 0) r += ": " + hudVarSymbol(e.name, symbols) + " = hud_var + " + std::to_string(own++);
            else r += ": " + hudFieldValue(source);
            r += "\n";
        }
        break;
    }
    r += "\n(The engine source is main.s in the game folder; ask me for parts of it if you need them.)\n";
    return r;
}

std::string aiGatherRequest(const DocState& doc, const GameTemplate& t, const std::string& templateDir,
                            const std::string& gameFolder, int kind, const std::string& moduleName,
                            const std::string& ask) {
    // Either condition is enough: the template's own data kind, or vertical scrolling switched on
    // in the project.
    const bool oneWorld = t.dataKind == 1 || optionValue(doc, &t, "SCROLL_VERTICAL") != 0;
    // Mapper number 4 is MMC3 in the iNES numbering.
    const bool mmc3 = optionValue(doc, &t, "MAPPER") == 4;
    const fs::path tdir = fs::u8path(templateDir);
    const fs::path game = gameFolder.empty() ? fs::path() : fs::u8path(gameFolder);
    const std::string id = aiModuleIdentifier(moduleName);
    // The check for an empty folder matters: joined to an empty path, the name would be looked up
    // in the program's current directory.
    const std::string moduleNow =
        kind == 1 && !gameFolder.empty() ? readText(game / "modules" / fs::u8path(id) / "module.s") : std::string();
    // The game folder's copy wins by merely existing: if it is there but cannot be read, the
    // result is empty and the template's copy is not tried.
    auto local = [&](const char* name) {
        if (!gameFolder.empty() && present(game / name)) return readText(game / name);
        return readText(tdir / name);
    };
    return aiRequestText(doc, kind, moduleName, ask, t.name, oneWorld, local("MODULES.txt"), moduleNow,
                         local("modules/pause/module.s"), mmc3);
}

// An empty name becomes "module" here, not the "mymodule" of aiModuleIdentifier, so the file name
// and the module's folder differ in that case. The result is relative, the form aiSaveRequest
// takes as relName.
std::string aiRequestFileName(int kind, const std::string& moduleName) {
    const std::string name = kind == 2 ? std::string("question") : cIdentifier(moduleName.empty() ? "module" : moduleName);
    return "ai/request_" + name + ".md";
}

}  // namespace nes
