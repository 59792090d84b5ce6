#include "nes/metasprite.h"

namespace nes {

std::string cIdentifier(const std::string& name) {
    std::string id;
    for (unsigned char c : name) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum) id += (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        else if (!id.empty() && id.back() != '_') id += '_';
    }
    if (!id.empty() && id.back() == '_') id.pop_back();
    if (id.empty()) return "sprite";
    if (id[0] >= '0' && id[0] <= '9') id = "s_" + id;
    return id;
}

}  // namespace nes
