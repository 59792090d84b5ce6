// Game types (templates found next to the program) and their options. The document only names
// its game type (DocState::templateId) and keeps the option values it set (templateOptions).
#pragma once
#include <cstdint>
#include <map>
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

// The Game Types in the templates folder dir (UTF-8): each sub-folder holding "main.s" whose name
// starts with neither "." nor "_", read with its "template.ini" (none, or one that cannot be read,
// gives the defaults). The shipped types come first (platformer, topdown, sidescroller), the rest
// by lower-cased name. Empty when dir cannot be listed. A template.ini larger than 1 MiB is no
// template.ini and is not read; *problems (when given) gets a line saying so for each.
std::vector<GameTemplate> scanTemplates(const std::string& dir, std::vector<std::string>* problems = nullptr);

// The Game Type a "template.ini" text describes (empty text: all defaults) for the folder name
// folder. Never fails: lines it cannot use are dropped, unreadable numbers read as 0.
GameTemplate parseTemplateIni(const std::string& text, const std::string& folder);

// 64-bit FNV-1a of the text without its carriage returns, so a file saved with CR LF or LF line
// ends hashes alike; the update list names older template files by it.
uint64_t templateTextHash(const std::string& text);
// The same hash carried on over the bytes begin..end from state (a hash of the text before them).
uint64_t templateTextHashOn(uint64_t state, const char* begin, const char* end);

// The line without its trailing blanks and line ends (so CR LF files read like LF ones) and its
// leading blanks; the text files of Game Types and their modules are read line by line with it.
std::string trimLine(const std::string& s);

// The option's value for the project: the stored one in values (may be null) or the default; a
// list keeps only an item's value (else the default, unchecked), the others are clamped to min..max.
int templateValue(const TemplateOption& option, const std::map<std::string, int>* values);

// The ca65 include assigning every Game Option of t its value ("ID = 3" or "ID = $03"), with the
// label as comment; empty when t has no options.
std::string templateOptionsInc(const GameTemplate& t, const std::map<std::string, int>* values);

}  // namespace nes
