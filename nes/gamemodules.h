// The game folder's modules: each sub-folder of "modules" with a "module.s" adds code to the game
// and opts into a hook by defining its label (ident + "_init", "_frame", "_object", "_touch",
// "_sound"); "modules.s" includes them all and dispatches every hook.
#pragma once
#include <string>
#include <vector>

namespace nes {

struct GameModule {
    std::string folder;  // folder name under "modules" (UTF-8)
    std::string ident;   // what its labels begin with
};

// The whole text of "modules.s" for the modules in the order given: their includes, then the
// dispatchers modules_init, modules_frame, modules_object, modules_touch and modules_sound, each
// calling every module routine the assembler finds defined (the sound one with snd_id loaded).
std::string modulesSource(const std::vector<GameModule>& modules);

}  // namespace nes
