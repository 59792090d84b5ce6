#include <gtest/gtest.h>

#include "nes/gamemodules.h"

namespace {

const std::string kHeader =
    "; modules.s - made by Pixaroon from the folders in modules/ (see MODULES.txt). Don't edit: it's rewritten\n"
    "; on every build. To leave a module out, move its folder away or start its name with \"_\".\n\n";

TEST(ModulesSource, NoModulesGivesFiveReturningDispatchers) {
    EXPECT_EQ(nes::modulesSource({}), kHeader + "\nMODULES_OBJECT_HOOKS = 0\n" +
                                          "\nmodules_init:\n  rts\n"
                                          "\nmodules_frame:\n  rts\n"
                                          "\nmodules_object:\n  rts\n"
                                          "\nmodules_touch:\n  rts\n"
                                          "\nmodules_sound:\n  rts\n");
}

TEST(ModulesSource, EachHookCallsTheModulesInOrder) {
    std::string expected = kHeader +
                           ".include \"modules/my mod-1/module.s\"\n"
                           ".include \"modules/pause/module.s\"\n"
                           "\nMODULES_OBJECT_HOOKS = 0 + .defined(my_mod_object) + .defined(pause_object)\n";
    for (const char* h : {"init", "frame", "object", "touch", "sound"}) {
        const std::string load = std::string(h) == "sound" ? "  lda snd_id\n" : "";
        expected += std::string("\nmodules_") + h + ":\n" + ".ifdef my_mod_" + h + "\n" + load + "  jsr my_mod_" + h +
                    "\n.endif\n" + ".ifdef pause_" + h + "\n" + load + "  jsr pause_" + h + "\n.endif\n  rts\n";
    }
    EXPECT_EQ(nes::modulesSource({{"my mod-1", "my_mod"}, {"pause", "pause"}}), expected);
}

}  // namespace
