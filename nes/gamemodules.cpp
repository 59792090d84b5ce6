#include "nes/gamemodules.h"

namespace nes {

std::string modulesSource(const std::vector<GameModule>& modules) {
    static const char* const hooks[] = {"init", "frame", "object", "touch", "sound"};
    std::string out =
        "; modules.s - made by Pixaroon from the folders in modules/ (see MODULES.txt). Don't edit: it's rewritten\n"
        "; on every build. To leave a module out, move its folder away or start its name with \"_\".\n\n";
    for (const GameModule& m : modules) out += ".include \"modules/" + m.folder + "/module.s\"\n";
    // Whether any module has an object hook: the engine leaves the call out of each object's frame
    // when none does.
    out += "\nMODULES_OBJECT_HOOKS = 0";
    for (const GameModule& m : modules) out += " + .defined(" + m.ident + "_object)";
    out += "\n";
    for (const char* h : hooks) {
        out += std::string("\nmodules_") + h + ":\n";
        for (const GameModule& m : modules) {
            const std::string label = m.ident + "_" + h;
            out += ".ifdef " + label + "\n";
            if (std::string(h) == "sound") out += "  lda snd_id\n";
            out += "  jsr " + label + "\n.endif\n";
        }
        out += "  rts\n";
    }
    return out;
}

}  // namespace nes
