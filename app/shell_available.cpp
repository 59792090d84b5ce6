// Which actions are built. A control of an action that is not built yet never answers a click with
// nothing: the menus draw its item disabled with a tooltip saying so, the tool buttons likewise,
// and its key shows the same sentence on the status line instead of doing nothing. Menus, the
// shortcut dispatch and the tool choice all ask actionAvailable, so building an action means
// deleting its row here and nothing else.
//
// Ids of actions with a key are the shortcut ids; the others are named the same way.
#include <cstring>
#include <vector>

#include "app/editor.h"

namespace {

struct Unbuilt {
    const char* action;
    const char* name;  // starts the sentence "... is not available yet."
};

// Every action is built today; an action added before its behaviour works gets a row here.
const std::vector<Unbuilt> kUnbuilt = {};

}  // namespace

bool Editor::actionAvailable(const char* action, std::string* why) const {
    for (const Unbuilt& u : kUnbuilt) {
        if (std::strcmp(u.action, action) != 0) continue;
        if (why) *why = std::string(u.name) + " is not available yet.";
        return false;
    }
    return true;
}
