// Small pieces every writer of generated source and every export path shares: names from the
// user go into ca65 and C text only in forms that cannot break out of a comment or a label, and
// extensions are judged on the file name alone, never on a dotted folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nes {

// The part of a path after its last folder separator, either kind.
std::string fileNamePart(const std::string& path);

// The path with ".ext" appended when its file name holds no "." at all; otherwise unchanged.
// An empty path stays empty.
std::string withDefaultExtension(const std::string& path, const std::string& ext);

// The path with the extension of its file name cut off (the last "." of the file name, unless it
// is the name's first character); folders keep their dots.
std::string withoutExtension(const std::string& path);

// A user-given name as it may stand inside a ";" or "//" comment: control characters (and DEL)
// become spaces, so the name cannot end the line.
std::string commentText(const std::string& name);

// The same for a "/* */" comment: also breaks every "*/" into "* /".
std::string blockCommentText(const std::string& name);

// The value of a hexadecimal digit, either case; -1 for any other character.
int hexDigit(char c);

// ASCII letters in upper case; every other byte as it is.
std::string upperAscii(std::string text);

// Labels made unique in order: a label already given out gets "_2", "_3", ... (the first one not
// given out yet), so a generated source never defines a symbol twice. hero, hero, hero, hero_2
// give hero, hero_2, hero_3, hero_2_2.
std::vector<std::string> uniqueLabels(const std::vector<std::string>& labels);

// Appends `count` bytes as ca65 data lines: a tab, ".byte " and at most 16 values "$%02X" joined
// by ",", each line ended by a newline; nothing for no bytes.
void byteLines(std::string& out, const uint8_t* bytes, size_t count);

}  // namespace nes
