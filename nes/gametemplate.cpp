/*
 * Turns template folders into option records, and the values picked for those options into
 * assembler text. scanTemplates walks the folder, loads each settings text and hands it to
 * parseTemplateIni, which sorts the lines by section and tidies the options once the whole text is
 * read. templateValue then settles one value per option from the stored values or the default, and
 * templateOptionsInc prints the results as symbol assignments. The parser drops what it cannot use
 * instead of failing, so a missing text and an empty one give the same defaults.
 */
#include "nes/gametemplate.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "nes/codegen.h"
#include "nes/fileio.h"

namespace nes {

namespace {

// A template.ini is a few lines of text; anything bigger is not one and reads as none.
constexpr unsigned long long kTemplateIniLimit = 1024 * 1024;

// Changes ASCII letters alone and whatever the locale, so UTF-8 bytes pass through and the length
// stays the same.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

}  // namespace

// The end is trimmed first and bounds the second loop, so a line of blanks gives an empty string.
std::string trimLine(const std::string& s) {
    size_t end = s.size();
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r' || s[end - 1] == '\n')) --end;
    size_t begin = 0;
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
    return s.substr(begin, end - begin);
}

namespace {

// Gives -1 for a character that is no digit in the base, which is how number finds the end of the
// digits.
int digitValue(char c, int base) {
    const int d = base == 16 ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    return d;
}

// A number as template.ini writes it: decimal, "$FF" or "0xFF" (the last two set *hex), an
// optional sign, trailing text ignored; no digit or outside 32 bits reads as 0.
int number(const std::string& text, bool* hex) {
    const std::string t = trimLine(text);
    size_t i = 0;
    int base = 10;
    // The prefix is looked for before the sign: "$-10" reads as -16, while "-$10" finds no decimal
    // digit after the sign and reads as 0.
    if (!t.empty() && t[0] == '$') {
        // The flag is set here but never cleared, so one hexadecimal number among an option's min,
        // max, default and items is enough to mark it.
        if (hex) *hex = true;
        base = 16;
        i = 1;
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        if (hex) *hex = true;
        base = 16;
        i = 2;
    }
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    long long v = 0;
    bool any = false;
    for (; i < t.size(); ++i) {
        const int d = digitValue(t[i], base);
        if (d < 0) break;
        any = true;
        v = v * base + d;
        // Tested after every digit, so v cannot overflow however long the text is. 2147483648
        // itself must pass here because its negative is a valid int; the positive one is refused
        // below.
        if (v > 2147483648LL) return 0;
    }
    if (!any) return 0;
    if (negative) v = -v;
    if (v > 2147483647LL) return 0;
    return (int)v;
}

// The id is printed as the symbol of an assignment by templateOptionsInc, so it may hold just
// ASCII letters, digits and underscores and may not start with a digit.
bool validOptionId(const std::string& id) {
    if (id.empty() || (id[0] >= '0' && id[0] <= '9')) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// The game folder is made beside the project under this suffix: it must stay a plain name part.
bool safeFolderSuffix(const std::string& s) {
    // Two dots are refused anywhere, even in "a..b". An empty suffix passes, and parseTemplateIni
    // replaces it at the end.
    if (s.find('/') != std::string::npos || s.find('\\') != std::string::npos ||
        s.find("..") != std::string::npos || s.find(':') != std::string::npos)
        return false;
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
    // taken for control characters.
    for (char c : s)
        if ((unsigned char)c < 0x20 || c == 0x7F) return false;
    return true;
}

// Accepts relative paths without a drive or a "..". The empty test must come first, since p[0] is
// read after it.
bool safeUpdatePath(const std::string& p) {
    return !p.empty() && p.find("..") == std::string::npos && p[0] != '\\' && p[0] != '/' &&
           p.find(':') == std::string::npos;
}

// One hash piece of an [updates] line: leading hexadecimal digits, at most 64 bits.
bool updateHash(std::string piece, uint64_t& out) {
    if (piece.size() > 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X')) piece = piece.substr(2);
    uint64_t v = 0;
    size_t n = 0;
    for (; n < piece.size() && hexDigit(piece[n]) >= 0; ++n) {
        // Once the top four bits are in use, another digit would push them out. Sixteen
        // significant digits fit, a seventeenth is refused, and leading zeros do not count.
        if (v >> 60) return false;
        v = (v << 4) | (uint64_t)hexDigit(piece[n]);
    }
    if (n == 0) return false;
    out = v;
    return true;
}

// Empty parts are kept, so "a,,b" gives three parts and an empty text gives one. Callers skip the
// empty ones themselves.
std::vector<std::string> splitAt(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// Lets a repeated key build a text of several lines. An empty value before any text leaves no
// blank line.
void appendLine(std::string& to, const std::string& line) {
    if (!to.empty()) to += '\n';
    to += line;
}

// An entry without "=" gets its position as value, counting the entries that have their own: "Off,
// Fast=5, Slow" gives 0, 5 and 2. Empty pieces do not count, and a later items line replaces the
// earlier list.
void readItems(TemplateOption& o, const std::string& value) {
    o.items.clear();
    int index = 0;
    for (const std::string& raw : splitAt(value, ',')) {
        const std::string piece = trimLine(raw);
        if (piece.empty()) continue;
        const size_t eq = piece.find('=');
        if (eq == std::string::npos)
            o.items.emplace_back(piece, index);
        else
            o.items.emplace_back(trimLine(piece.substr(0, eq)), number(piece.substr(eq + 1), &o.hex));
        ++index;
    }
}

// Folders not named here share rank 3, which leaves their order to the name comparison in
// scanTemplates.
int rank(const std::string& folder) {
    if (folder == "platformer") return 0;
    if (folder == "topdown") return 1;
    if (folder == "sidescroller") return 2;
    return 3;
}

}  // namespace

GameTemplate parseTemplateIni(const std::string& text, const std::string& folder) {
    GameTemplate t;
    t.folder = folder;
    enum Kind { None, Template, Updates, Option } kind = None;
    int current = -1;  // index into t.options
    std::string group;
    // Section headers set kind and current, and the lines below are read by them. An unknown
    // section leaves kind at None, so its lines are dropped.
    for (const std::string& raw : splitAt(text, '\n')) {
        const std::string line = trimLine(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            const std::string title = trimLine(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            const std::string low = lower(title);
            kind = None;
            current = -1;
            if (low == "updates") {
                kind = Updates;
            } else if (low == "template") {
                kind = Template;
            } else if (low.compare(0, 7, "option ") == 0) {
                // Cut from title and not from low, because the symbol keeps its case. Both have
                // the same length, so the offset fits either.
                const std::string id = trimLine(title.substr(7));
                // Leaves kind at None, so the keys below a refused id do not land in the option
                // before it.
                if (!validOptionId(id)) continue;
                // A second section with the same id reopens the first option: most keys overwrite,
                // tip lines are added.
                for (size_t k = 0; k < t.options.size(); ++k)
                    if (t.options[k].id == id) current = (int)k;
                if (current < 0) {
                    TemplateOption o;
                    o.id = id;
                    o.label = id;
                    o.group = group;
                    t.options.push_back(std::move(o));
                    current = (int)t.options.size() - 1;
                }
                kind = Option;
            } else if (low.compare(0, 6, "group ") == 0) {
                // Stays in force for the new options that follow, until the next group header. An
                // option's own group key overrides it.
                group = trimLine(title.substr(6));
            }
            continue;
        }
        // Splits at the first "=", so the value may contain more of them, as the entries of an
        // items line do.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || kind == None) continue;
        const std::string value = trimLine(line.substr(eq + 1));
        if (kind == Updates) {
            const std::string path = trimLine(line.substr(0, eq));
            if (!safeUpdatePath(path)) continue;
            // Several hashes may follow one path; each readable one becomes its own pair: "a.s =
            // 1F, 2B" adds two entries for a.s.
            for (const std::string& piece : splitAt(value, ',')) {
                uint64_t h = 0;
                const std::string p = trimLine(piece);
                if (!p.empty() && updateHash(p, h)) t.updates.emplace_back(path, h);
            }
            continue;
        }
        const std::string key = lower(trimLine(line.substr(0, eq)));
        if (kind == Template) {
            if (key == "name") t.name = value;
            else if (key == "description") appendLine(t.description, value);
            else if (key == "data") t.dataKind = (lower(value) == "topdown" || lower(value) == "top-down") ? 1 : 0;
            else if (key == "gamefolder") {
                if (safeFolderSuffix(value)) t.gameFolderSuffix = value;
            } else if (key == "needsplayershot") t.needsPlayerShot = number(value, nullptr) != 0;
            continue;
        }
        // Only kind Option gets this far, and it is set after current has been given an index. The
        // reference is taken anew per line because adding options can move the vector.
        TemplateOption& o = t.options[(size_t)current];
        if (key == "label") o.label = value;
        else if (key == "tip") appendLine(o.tip, value);
        else if (key == "group") o.group = value;
        else if (key == "type") {
            const std::string v = lower(value);
            o.type = v == "slider" ? 1 : v == "list" ? 2 : v == "number" ? 3 : 0;
        } else if (key == "min") o.min = number(value, &o.hex);
        else if (key == "max") o.max = number(value, &o.hex);
        else if (key == "default") o.defaultValue = number(value, &o.hex);
        else if (key == "zerotext") o.zeroText = value;
        else if (key == "format") o.format = value;
        else if (key == "hex") o.hex = number(value, nullptr) != 0;
        else if (key == "items") readItems(o, value);
    }
    // Done after the last line because the keys of an option may come in any order.
    for (TemplateOption& o : t.options) {
        if (o.type == 0) {
            o.min = 0;
            o.max = 1;
            o.defaultValue = o.defaultValue != 0 ? 1 : 0;
            continue;
        }
        // templateValue clamps against min and then max, which needs them in order: min 10 and max
        // 2 become 2 to 10.
        if (o.min > o.max) std::swap(o.min, o.max);
        if (o.type == 2 && o.items.empty()) o.type = 3;
    }
    if (t.name.empty()) t.name = folder;
    if (t.gameFolderSuffix.empty()) t.gameFolderSuffix = "_" + folder;
    return t;
}

std::vector<GameTemplate> scanTemplates(const std::string& dir, std::vector<std::string>* problems) {
    namespace fs = std::filesystem;
    std::vector<GameTemplate> out;
    std::error_code ec;
    // With an error code the constructor does not throw; a folder that cannot be opened leaves ec
    // set and the loop is not entered.
    fs::directory_iterator it(fs::u8path(dir), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        const fs::path path = it->path();
        std::string name;
        // Converting a file name to UTF-8 can throw; such an entry is skipped and the scan goes
        // on.
        try {
            name = path.filename().u8string();
        } catch (...) {
            continue;
        }
        if (name.empty() || name[0] == '.' || name[0] == '_') continue;
        if (!fs::is_directory(path, e2)) continue;
        // Looks at the entry itself without following a link, so a main.s link whose target is
        // gone still counts.
        if (!fs::exists(fs::symlink_status(path / "main.s", e2))) continue;
        std::vector<unsigned char> bytes;
        std::string text;
        std::error_code e3;
        const fs::path ini = path / "template.ini";
        if (readFile(ini.u8string(), bytes, kTemplateIniLimit)) {
            // A missing file is normal and adds no problem line; text then stays empty.
            text.assign(bytes.begin(), bytes.end());
        } else if (problems && fs::is_regular_file(ini, e3)) {
            const auto size = fs::file_size(ini, e3);
            // On failure file_size returns the largest value, so e3 has to be tested before the
            // size means anything.
            if (!e3 && size > kTemplateIniLimit)
                problems->push_back("templates/" + name + "/template.ini is " + std::to_string(size) +
                                    " bytes; a template.ini may have at most 1 MiB (1048576 bytes), so it was not "
                                    "read and the Game Type has its defaults.");
        }
        out.push_back(parseTemplateIni(text, name));
    }
    std::sort(out.begin(), out.end(), [](const GameTemplate& a, const GameTemplate& b) {
        // Types with equal rank and equal lower-cased names may come out in either order, as
        // std::sort is not stable.
        const int ra = rank(a.folder), rb = rank(b.folder);
        if (ra != rb) return ra < rb;
        return lower(a.name) < lower(b.name);  // char_traits compares bytes as unsigned
    });
    return out;
}

uint64_t templateTextHashOn(uint64_t state, const char* begin, const char* end) {
    for (const char* c = begin; c != end; ++c) {
        if (*c == '\r') continue;
        // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits, which
        // would change the hash.
        state = (state ^ (unsigned char)*c) * 0x100000001b3ULL;
    }
    return state;
}

uint64_t templateTextHash(const std::string& text) {
    return templateTextHashOn(0xcbf29ce484222325ULL, text.data(), text.data() + text.size());
}

int templateValue(const TemplateOption& option, const std::map<std::string, int>* values) {
    int v = option.defaultValue;
    if (values) {
        const auto it = values->find(option.id);
        if (it != values->end()) v = it->second;
    }
    // Lists are matched by value and return before the clamp, so min and max have no effect on
    // them.
    if (option.type == 2) {
        for (const auto& item : option.items)
            if (item.second == v) return v;
        return option.defaultValue;
    }
    // The default is clamped too, not just a stored value: with 1 to 8, a 12 from either source
    // gives 8.
    if (v < option.min) v = option.min;
    if (v > option.max) v = option.max;
    return v;
}

std::string templateOptionsInc(const GameTemplate& t, const std::map<std::string, int>* values) {
    if (t.options.empty()) return std::string();
    std::string out = "; Game Options (" + commentText(t.name) + ", templates/" + commentText(t.folder) + "/template.ini)\n";
    for (const TemplateOption& o : t.options) {
        const int v = templateValue(o, values);
        char number[32];
        // Negative values are printed in decimal even for a hex option, since -1 would come out as
        // $FFFFFFFF.
        if (o.hex && v >= 0)
            std::snprintf(number, sizeof number, "$%02X", (unsigned)v);
        else
            std::snprintf(number, sizeof number, "%d", v);
        // No buffer: an id of any length stays whole with its line end.
        const std::string assignment = o.id + " = " + number;
        out += assignment;
        // Pads so the label comments line up: "SPEED = 3" has 9 characters and gets 15 spaces.
        // From 24 characters on, one space still separates the two.
        out.append(assignment.size() < 24 ? 24 - assignment.size() : 1, ' ');
        out += "; " + commentText(o.label) + "\n";
    }
    return out;
}

}  // namespace nes
