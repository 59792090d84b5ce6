// Game object records: characters and things of the game (player, enemies, pickups, shots).
// Each action is at once an animation (a sprite named per facing direction) and a behaviour
// state (movement, flags, speeds, transition rules). Sprites are referred to by name and other
// objects and actions by index; indices are never renumbered on delete, so readers range-check.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nes {

// Label tables; readers clamp an index into range before looking it up.
inline constexpr const char* kObjKindNames[6] = {
    "Player", "Enemy", "Pickup", "Solid / platform", "Projectile", "Other"};
inline constexpr const char* kObjMoveNames[8] = {
    "Stand still", "Player: left / right", "Player: 8 ways (top-down)", "Patrol (turn at walls)",
    "Patrol (turn at walls and ledges)", "Chase the player", "Keep going (projectile)",
    "Fly toward the player"};
inline constexpr const char* kObjTriggerNames[16] = {
    "Button pressed", "Button held", "Button released", "No direction held", "Timer",
    "Animation ended", "Landed", "Left the ground", "Hit a wall", "At a ledge",
    "Touching the player", "Touching an enemy", "Got hurt", "Health is 0", "Random chance",
    "Player is near"};
inline constexpr const char* kObjButtonNames[8] = {
    "A", "B", "Select", "Start", "Up", "Down", "Left", "Right"};
inline constexpr const char* kObjTemplateNames[10] = {
    "Player (platformer)", "Player (top-down)", "Enemy: walker", "Enemy: flyer", "Pickup",
    "Projectile (enemy shot)", "Ship (side scroller)", "Player shot", "Enemy: floater",
    "Enemy: patrol up / down"};

// One direction cell of an action.
struct ObjectDir {
    std::string sprite;    // a sprite's name; empty or unmatched: no sprite
    uint8_t mirrored = 0;  // drawn with the hardware horizontal flip
};

// One transition rule; the first rule that fits wins.
struct ObjTransition {
    int32_t trigger = 0;  // index into kObjTriggerNames
    int32_t param = 0;    // button, timer frames, chance out of 256 or distance, by trigger
    int32_t target = 0;   // index into the object's actions
};

// One action (state).
struct ObjectAction {
    std::string name;
    std::vector<ObjectDir> dirs;  // one cell per direction
    int move = 0;                 // index into kObjMoveNames
    int stateFlags = 6;           // $01 gravity, $02 can be hurt, $04 loop animation,
                                  // $08 don't turn around, $10 remove at the end, $20 behind bg
    float speed = 1.0f;           // pixels per frame
    float accel = 0.125f;
    float friction = 0.125f;
    float gravity = 0.25f;
    float jump = 0.0f;            // upward speed when the state starts; 0 none
    float maxFall = 4.0f;
    std::vector<ObjTransition> transitions;
};

// One game object.
struct GameObject {
    std::string name;
    int dirCount = 2;                 // 1, 2, 4 or 8
    std::vector<ObjectAction> actions;  // action 0 is the starting state
    int kind = 1;                     // index into kObjKindNames
    int flags = 0;                    // $01 hurts the player, $02 solid, $04 collected, $08 stays off-screen
    int health = 1;                   // 0-255
    int damage = 1;                   // 0-255
    int points = 0;                   // 0-65535
    int drop = -1;                    // object left behind on death, -1 none
    int bodyX = -4, bodyY = -16;      // collision box from the sprite's origin
    int bodyW = 8, bodyH = 16;
};

// A ready-made object: types 0-9 of kObjTemplateNames; any other type gives the enemy shot (5).
GameObject objectTemplate(int type);

struct MetaBuild;
struct Sprite;

// The game-object tables of a ca65 source: per object its action table (a sprite's animation
// table and a flip byte per action and direction) followed by the behaviour tables. Empty text for
// no objects. False with "Could not export: ..." naming the object, and no text, when an object
// has more states, or drops an object of a higher index, than a byte can hold.
bool objectsAsm(const std::vector<GameObject>& objects, const MetaBuild& build, const std::vector<Sprite>& sprites,
                std::string& text, std::string& message);
// The behaviour tables alone: constants, the type table, definitions, states and transitions.
bool objectsBehaviorAsm(const std::vector<GameObject>& objects, std::string& text, std::string& message);

// What the tables objectsBehaviorAsm writes put to use: a bit per kind some object has (kind k:
// bit k, for kinds 0-7) and per trigger some transition of a state tests (trigger t: bit t), read
// as the tables give them (clamped, transitions to no state left out). The game assembles the code
// of a kind or a trigger only when its bit is set.
struct ObjectUse {
    unsigned kinds = 0;
    unsigned triggers = 0;
};
ObjectUse objectUse(const std::vector<GameObject>& objects);

// A speed as an 8.8 fixed-point word: rounded half away from zero, clamped to a signed 16-bit value.
uint16_t fixed88(float v);

}  // namespace nes
