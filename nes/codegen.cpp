#include "nes/codegen.h"

#include <cstdio>
#include <set>

namespace nes {

std::string fileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withDefaultExtension(const std::string& path, const std::string& ext) {
    if (path.empty() || fileNamePart(path).find('.') != std::string::npos) return path;
    return path + "." + ext;
}

std::string withoutExtension(const std::string& path) {
    const size_t nameStart = path.size() - fileNamePart(path).size();
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) return path;
    return path.substr(0, dot);
}

std::string commentText(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if ((unsigned char)c < 0x20 || c == 0x7F) c = ' ';
    return out;
}

std::string blockCommentText(const std::string& name) {
    const std::string line = commentText(name);
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        out += line[i];
        if (line[i] == '*' && i + 1 < line.size() && line[i + 1] == '/') out += ' ';
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return text;
}

std::vector<std::string> uniqueLabels(const std::vector<std::string>& labels) {
    std::set<std::string> used;
    std::vector<std::string> out;
    out.reserve(labels.size());
    for (const std::string& label : labels) {
        if (used.insert(label).second) {
            out.push_back(label);
            continue;
        }
        for (int n = 2;; ++n) {
            const std::string candidate = label + "_" + std::to_string(n);
            if (used.count(candidate)) continue;
            used.insert(candidate);
            out.push_back(candidate);
            break;
        }
    }
    return out;
}

void byteLines(std::string& out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; i += 16) {
        out += "\t.byte ";
        for (size_t k = i; k < count && k < i + 16; ++k) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "$%02X", bytes[k]);
            if (k > i) out += ',';
            out += hex;
        }
        out += '\n';
    }
}

}  // namespace nes
