// The module files in an AI's pasted answer, and adding them to the game folder. The answer gives
// each file as a Markdown code block with its path on the line before (or on the opening fence);
// only paths of the form modules/<name>/<file>.s|.inc|.txt may be written.
#pragma once
#include <string>
#include <vector>

namespace nes {

inline constexpr const char* kAiUnsafePathProblem =
    "not inside modules/<name>/ (or not a .s / .inc / .txt file)";

// One file found in the answer.
struct AiFile {
    std::string path;     // as written in the answer, relative with "/" separators
    std::string text;     // the lines between the fences, each ending in "\n" (no carriage return at the end)
    std::string problem;  // empty when the path may be written; such a file is never written
    std::string note;     // a warning that does not stop adding it (an include of an outside file)
};

// The files of the answer in the order each path first occurs, one entry per path (a later block
// of the same path replaces the text in place). Blocks without a path and a block left open at the
// end are dropped. Never fails.
std::vector<AiFile> aiParseReply(const std::string& reply);

// True when path names a .s, .inc or .txt file directly inside one modules/<name>/ folder whose
// name is plain (letters, digits, "_", "-", not starting with "." or "_").
bool aiSafePath(const std::string& path);

// Why the file at relative path cannot be written into the game folder game as it stands on disk:
// a folder on its way, or the file's own name, is a link (or not what it should be). Empty when it can.
std::string aiTargetProblem(const std::string& game, const std::string& path);

// What adding the files did.
struct AiAddResult {
    int written = 0;                    // files written
    std::vector<std::string> failures;  // one line per file not written, with the reason
};

// Writes every file without a problem into game (by temporary file and rename), after keeping the
// file it replaces as <name>.old; a file whose old version could not be kept is not replaced.
// Files with a problem are not written. The game folder is opened once and every file is made
// relative to it without following a link, so a target behind a link (there before, or swapped in
// meanwhile) fails with its reason, counted among the failures.
AiAddResult aiAddFiles(const std::vector<AiFile>& files, const std::string& game);

// The status line or the error after aiAddFiles into game.
std::string aiAddStatus(const AiAddResult& r, const std::string& game);
std::string aiAddError(const AiAddResult& r);

// Saves a request text as game/relName by temporary file and rename, creating its folder. False
// with "Couldn't write <path>" in error; the written path (UTF-8) in path either way.
bool aiSaveRequest(const std::string& game, const std::string& relName, const std::string& text, std::string& path,
                   std::string& error);

}  // namespace nes
