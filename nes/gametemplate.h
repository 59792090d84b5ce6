// Game types (templates found next to the program) and their options. The document only names
// its game type (DocState::templateId) and keeps the option values it set (templateOptions).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nes {

// The game roles of a screens-list entry, index = ScreenItem::role.
inline constexpr const char* kScreenRoleNames[5] = {
    "Level", "Title screen", "Game Over screen", "Ending screen", "Not in the game"};

// One Game Option: an assembler symbol whose value the user picks per project.
struct TemplateOption {
    std::string id;        // assembler symbol
    std::string label;
    std::string tip;
    std::string group;     // heading in the Game Options window, empty none
    int type = 0;          // 0 checkbox, 1 slider, 2 list, 3 number
    int min = 0;
    int max = 1;
    int defaultValue = 0;
    std::string zeroText;  // shown instead of the number while a slider stands at min
    std::string format;    // slider display format; empty "%d"
    std::vector<std::pair<std::string, int>> items;  // list entries: label, value
    bool hex = false;      // written as $%02X in the options include
};

// One Game Type: a folder holding "main.s" in the templates folder.
struct GameTemplate {
    std::string folder;            // identity, stored as DocState::templateId
    std::string name;
    std::string description;
    int dataKind = 0;              // 1 top-down world layout of the level data
    std::string gameFolderSuffix;
    bool needsPlayerShot = false;
    std::vector<TemplateOption> options;
    std::vector<std::pair<std::string, uint64_t>> updates;  // older file versions by text hash
};

}  // namespace nes
