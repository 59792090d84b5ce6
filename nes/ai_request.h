// The request the AI Helper writes for an outside AI chat: the Game Type's module rules, an example
// module, the module being changed and a digest of the project, as one Markdown text. Nothing here
// sends anything anywhere; the user copies or saves the text.
#pragma once
#include <string>

#include "nes/document.h"
#include "nes/gametemplate.h"

namespace nes {

// Request kinds, index = the kind.
inline constexpr const char* kAiKindNames[3] = {"New game module", "Change a module",
                                                 "Question about the game code"};

// The folder and label prefix of a module: "mymodule" for an empty name, else cIdentifier of it.
std::string aiModuleIdentifier(const std::string& moduleName);

// The whole request (UTF-8, LF line ends). oneWorld: the map is one world rather than one level
// per map row; modulesTxt the module rules, moduleNow the current module.s (empty: left out),
// example an example module (empty: left out); mmc3 names MMC3 as the mapper instead of NROM-256.
// Reads no file.
std::string aiRequestText(const DocState& doc, int kind, const std::string& moduleName, const std::string& ask,
                          const std::string& templateName, bool oneWorld, const std::string& modulesTxt,
                          const std::string& moduleNow, const std::string& example, bool mmc3 = false);

// Gathers the inputs of the request for Game Type t and returns it: the rules ("MODULES.txt") and
// the example ("modules/pause/module.s") come from gameFolder when it holds them, else from
// templateDir (the Game Type's folder); the current module is read only for kind 1 and only from
// gameFolder (empty for a project never saved). Files that cannot be read count as empty; line
// ends are kept as they are.
std::string aiGatherRequest(const DocState& doc, const GameTemplate& t, const std::string& templateDir,
                            const std::string& gameFolder, int kind, const std::string& moduleName,
                            const std::string& ask);

// The file a saved request goes to, relative to the game folder: "ai/request_question.md" for a
// question, else "ai/request_" + cIdentifier of the module name (of "module" when empty) + ".md".
std::string aiRequestFileName(int kind, const std::string& moduleName);

}  // namespace nes
