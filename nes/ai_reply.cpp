/*
 * Parses a chat answer into module files and, as a separate stage, writes them to the game folder;
 * parsing touches no disk. aiParseReply walks the answer line by line, pairs each closed code
 * block with a path, and marks rather than drops the files that aiSafePath refuses or
 * includesOutside reports. aiAddFiles takes that list, tests the paths again and writes through
 * one opened folder, and aiAddStatus and aiAddError turn its result into text. aiSaveRequest
 * stands apart and stores a request text through the same folder calls.
 */
#include "nes/ai_reply.h"

#include <filesystem>
#include <system_error>

#include "nes/fileio.h"
#include "nes/gamefolder.h"

namespace nes {

namespace fs = std::filesystem;

namespace {

// Plain comparisons also hold for UTF-8 bytes above 127, where std::isspace on a negative char
// would be undefined.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && space(s[b])) ++b;
    while (e > b && space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Only the start counts, so "```asm" opens a block, and inside an open block any line starting
// this way closes it.
bool fence(const std::string& t) { return t.size() > 2 && t.compare(0, 3, "```") == 0; }

// The path a trimmed line holds: from its first "modules/" the run of path characters, without
// full stops at the end (a path closing a sentence).
std::string pathIn(const std::string& t) {
    // "File: modules/jump/module.s." gives "modules/jump/module.s"; a backtick, colon or space
    // ends the run too.
    const size_t at = t.find("modules/");
    if (at == std::string::npos) return std::string();
    size_t e = at;
    while (e < t.size() && (alnum(t[e]) || t[e] == '_' || t[e] == '-' || t[e] == '.' || t[e] == '/')) ++e;
    while (e > at && t[e - 1] == '.') --e;
    return t.substr(at, e - at);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// An .include or .incbin of an absolute path or one climbing out with "..": ca65 would pull that
// file into the ROM from wherever it lies.
bool includesOutside(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        // Cut at the comment sign, so an include that is commented out does not raise the note.
        const size_t semi = line.find(';');
        if (semi != std::string::npos) line = line.substr(0, semi);
        std::string low;
        // Lowering keeps the length, so a position found in low is valid in line, where the name
        // keeps its own case.
        for (char c : line) low += lower(c);
        size_t d = low.find(".include");
        if (d == std::string::npos) d = low.find(".incbin");
        if (d == std::string::npos) continue;
        const size_t q = line.find('"', d);
        if (q == std::string::npos) continue;
        const size_t q2 = line.find('"', q + 1);
        // Without a closing quote the rest of the line is taken as the name.
        const std::string name = line.substr(q + 1, q2 == std::string::npos ? std::string::npos : q2 - q - 1);
        const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' ||
                                                (name.size() > 1 && name[1] == ':'));
        if (absolute || name.find("..") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::vector<AiFile> aiParseReply(const std::string& reply) {
    std::vector<AiFile> files;
    bool inBlock = false;
    std::string remembered;
    AiFile cur;
    size_t pos = 0;
    while (pos < reply.size()) {
        size_t end = reply.find('\n', pos);
        if (end == std::string::npos) end = reply.size();
        std::string line = reply.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trim(line);
        if (!inBlock) {
            if (fence(t)) {
                inBlock = true;
                cur = AiFile();
                cur.path = pathIn(t);
                // A path on the fence itself wins over one remembered from the text above.
                if (cur.path.empty()) cur.path = remembered;
                remembered.clear();
            } else if (!t.empty()) {
                // The last non-blank line decides: blank lines before the fence keep the path,
                // while a line of prose without one clears it.
                remembered = pathIn(t);
            }
            continue;
        }
        if (!fence(t)) {
            // The untrimmed line is stored, so the indentation of the assembly survives.
            cur.text += line + "\n";
            continue;
        }
        inBlock = false;
        if (cur.path.empty()) continue;
        if (!aiSafePath(cur.path)) cur.problem = kAiUnsafePathProblem;
        if (includesOutside(cur.text))
            cur.note = "includes a file outside the game folder (an absolute path or \"..\"): check it before adding";
        bool replaced = false;
        for (AiFile& f : files)
            if (f.path == cur.path) {
                // The whole entry is replaced, note included, so a warning about the earlier block
                // does not stick to the new text.
                f = cur;
                replaced = true;
                break;
            }
        if (!replaced) files.push_back(cur);
    }
    return files;
}

// Splits the path at its first slash after "modules/": "modules/jump/module.s" gives the folder
// "jump" and the file "module.s". Both parts are held to lists of allowed characters, so
// backslashes, colons and spaces are refused without being named.
bool aiSafePath(const std::string& path) {
    if (path.size() <= 7 || path.compare(0, 8, "modules/") != 0) return false;
    const std::string rest = path.substr(8);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    const std::string name = rest.substr(0, slash), file = rest.substr(slash + 1);
    // A second slash would mean a deeper folder, so "modules/jump/sub/a.s" is refused.
    if (name.empty() || file.empty() || file.find('/') != std::string::npos) return false;
    if (name[0] == '.' || name[0] == '_') return false;
    for (char c : name)
        if (!alnum(c) && c != '_' && c != '-') return false;
    for (char c : file)
        if (!alnum(c) && c != '_' && c != '-' && c != '.') return false;
    if (file.find("..") != std::string::npos) return false;
    const std::string ext = lowerExt(file);
    return ext == ".s" || ext == ".inc" || ext == ".txt";
}

// Describes the disk at the moment of asking. aiAddFiles does not rely on it, since each write
// there is judged again through the opened folder.
std::string aiTargetProblem(const std::string& game, const std::string& path) {
    return gameWriteProblem(game, path);
}

AiAddResult aiAddFiles(const std::vector<AiFile>& files, const std::string& game) {
    AiAddResult r;
    GameDir dir;
    std::string why;
    const bool open = openGameDir(game, dir, why);
    for (const AiFile& f : files) {
        // The path is tested again because a caller can pass a list that aiParseReply did not
        // build. Files skipped here are neither counted nor listed as failures.
        if (!f.problem.empty() || !aiSafePath(f.path)) continue;
        // When opening failed, no later step runs to overwrite why, so each file reports the same
        // reason.
        if (!open) {
            r.failures.push_back(f.path + ": " + why);
            continue;
        }
        // Every step below works in the folder opened once and opens no link: a link swapped in
        // for a folder between these steps makes the write fail, never leads it elsewhere.
        if (gameEntryExists(dir, f.path)) {
            std::string old;
            // The copy must be complete before the new text is written: module.s goes to
            // module.s.old first, and if reading or copying fails the original stays untouched.
            if (!readGameFile(dir, f.path, old, kReadFileLimit, &why) || !writeGameFile(dir, f.path + ".old", old, &why)) {
                r.failures.push_back(f.path + ": its old version could not be kept as .old (" + why +
                                     "), so it was left as it is");
                continue;
            }
        }
        if (!writeGameFile(dir, f.path, f.text, &why)) {
            r.failures.push_back(f.path + ": could not be written (" + why + ")");
            continue;
        }
        ++r.written;
    }
    return r;
}

std::string aiAddStatus(const AiAddResult& r, const std::string& game) {
    return "Added " + std::to_string(r.written) + " file(s) to " + (fs::u8path(game) / "modules").u8string() +
           " (old versions kept as .old). Build and Run (F6) to try it.";
}

// An empty result means that no failure was recorded, so callers can test it directly.
std::string aiAddError(const AiAddResult& r) {
    if (r.failures.empty()) return std::string();
    std::string e = "Some files were not added to the game:";
    for (const std::string& f : r.failures) e += "\n" + f;
    return e;
}

bool aiSaveRequest(const std::string& game, const std::string& relName, const std::string& text, std::string& path,
                   std::string& error) {
    // Set before anything can fail, because both the error text and the caller need it.
    path = (fs::u8path(game) / fs::u8path(relName)).u8string();
    GameDir dir;
    std::string why;
    if (!openGameDir(game, dir, why) || !writeGameFile(dir, relName, text, &why)) {
        error = "Couldn't write " + path;
        return false;
    }
    return true;
}

}  // namespace nes
