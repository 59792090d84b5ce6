// Nametable layer definitions and object types. Layers lie over the screens of a map: Bake
// layers (stamps and paths baked into real tiles) and Object layers (placed game objects exported
// as tables). The per-screen contents live in each Nametable (nametable.h), parallel to the
// definitions: element i of Nametable::layerContents is layer i's content on that screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/nametable.h"
#include "nes/sounds.h"

namespace nes {

// One layer definition; its position in the list is the layer id. Defaults are a new layer's
// (name and kind come from the caller).
struct NtLayerDef {
    std::string name;
    uint8_t kind = 1;           // 1 Bake, 2 Object
    uint8_t visible = 1;
    uint8_t locked = 0;
    float opacity = 0.8f;       // preview opacity on the Nametable
    uint8_t autoBake = 0;       // Bake layers re-bake after every edit
    uint8_t consumeOnBake = 0;  // a bake removes the baked items and can't be taken back
    uint8_t clashRule = 0;      // attribute clash: 0 the layer's palette wins, 1 the background's
};

// One object type of Object layers, one list for the whole document (NtObject::type indexes it).
struct NtObjType {
    std::string name;
    int sprite = -1;                 // sprite that shows the type, -1 none
    int gameObject = -1;             // game object that shows it when there is no sprite, -1 none
    uint8_t decoration = 0;          // decorations bake into tiles; others export as tables
    uint32_t color = 0xFF4FB4FFu;    // placeholder colour, red in the low byte, alpha high
    std::vector<std::string> propNames;
    std::vector<int> propDefaults;   // one per name; missing entries read as 0
    std::vector<SoundEvent> sounds;  // the sound of each event of the type
};

}  // namespace nes
