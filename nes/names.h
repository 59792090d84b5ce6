// Names of list entries the user makes: a new entry's name that no other entry has, and a copy's
// name that counts copies ("Screen 1 copy", "Screen 1 copy 2", ...) instead of piling up marks;
// and names listed in a sentence.
#pragma once
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace nes {

// Names in a sentence: "a", "a and b", "a, b and c".
inline std::string nameList(const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

// text cut to about `most` bytes for a message: its start and end with "..." between, never
// cutting a UTF-8 character.
inline std::string shortText(const std::string& text, size_t most = 80) {
    if (text.size() <= most) return text;
    auto cont = [&](size_t i) { return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    size_t head = most / 2, tail = text.size() - (most - most / 2);
    while (head > 0 && cont(head)) --head;
    while (cont(tail)) ++tail;
    return text.substr(0, head) + "..." + text.substr(tail);
}

// `base` when no element has it, else base + " n" for the first free n from 2. Exact comparison:
// case and spaces count.
template <class List>
std::string uniqueName(const List& list, const std::string& base) {
    auto taken = [&](const std::string& n) {
        return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.name == n; });
    };
    if (!taken(base)) return base;
    for (int n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
}

// The name a copy of an entry named `name` is counted from: the name without the copy mark it may
// already carry (" copy" or " copy n"), followed by " copy". A copy of a copy is one more copy of
// the first.
inline std::string copyBase(const std::string& name) {
    static const std::string kMark = " copy";
    size_t end = name.size();
    while (end > 0 && std::isdigit((unsigned char)name[end - 1])) --end;
    if (end < name.size() && end > 0 && name[end - 1] == ' ') --end;  // " copy 2": the number and its space
    else end = name.size();                                           // no number: the mark ends the name
    if (end > kMark.size() && name.compare(end - kMark.size(), kMark.size(), kMark) == 0)
        return name.substr(0, end);
    return name + kMark;
}

// The name of a copy of `name` added to `list`: copyBase, numbered from 2 when taken.
template <class List>
std::string copyName(const List& list, const std::string& name) {
    return uniqueName(list, copyBase(name));
}

}  // namespace nes
