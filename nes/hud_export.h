// The HUD export: every HUD's tile rows, attribute bytes and live fields as a ca65 source, and the
// matching C header for cc65 code.
#pragma once
#include <string>

#include "nes/document.h"

namespace nes {

std::string hudsAsm(const DocState& state);
std::string hudsHeader(const DocState& state);

}  // namespace nes
