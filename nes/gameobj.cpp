/*
 * Builds ready-made game objects as small state machines and turns a list of objects into
 * assembler tables. A state is known by its place in its object's action list, and transition
 * targets, constants and table positions all use that number. objectsAsm writes the sprite tables
 * per action and direction, then appends the text of objectsBehaviorAsm, whose object records
 * point back at those tables through labels both take from objectIds. objectUse boils the same
 * kind of list down to bit masks of kinds and triggers. Nothing is remembered between calls.
 */
#include "nes/gameobj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "nes/codegen.h"
#include "nes/document.h"
#include "nes/metasprite.h"
#include "nes/sprite.h"

namespace nes {

// --- Ready-made objects.

namespace {

// Makes one cell per direction, a negative count giving none. The second cell starts out mirrored,
// so one drawing can serve both ways; an object with a single direction has no such cell.
ObjectAction state(const char* name, int directions, int move, int stateFlags) {
    ObjectAction a;
    a.name = name;
    a.move = move;
    a.stateFlags = stateFlags;
    a.dirs.resize((size_t)std::max(directions, 0));
    if (directions != 1 && a.dirs.size() > 1) a.dirs[1].mirrored = 1;
    return a;
}

// These numbers are written to the tables as they are, so each must equal its name's position in
// kTrigIds further down (Near = 15 is PLAYER_NEAR). The triggers the templates don't use, such as
// 9 and 11, have no name here.
enum Trigger { Pressed = 0, Held = 1, Released = 2, NoDir = 3, Timer = 4, AnimEnd = 5, Landed = 6, InAir = 7,
               Wall = 8, Hurt = 12, Dead = 13, Near = 15, TouchPlayer = 10 };
// The param of a Pressed, Held or Released rule; it goes out as the rule's second byte.
enum Button { A = 0, Up = 4, Down = 5, Left = 6, Right = 7 };

// The body box is measured from the origin: x -4 with w 8 is centred on it, and y -16 with h 16
// ends at it. dirCount has to be set here because add() sizes the cells of each state from it.
GameObject object(const char* name, int kind, int flags, int health, int points, int dirs, int x, int y, int w, int h) {
    GameObject o;
    o.name = name;
    o.kind = kind;
    o.flags = flags;
    o.health = health;
    o.damage = 1;
    o.points = points;
    o.dirCount = dirs;
    o.bodyX = x, o.bodyY = y, o.bodyW = w, o.bodyH = h;
    return o;
}

// The order of the add() calls numbers the states, so inserting one shifts the targets of every
// rule that points past it. The returned reference lasts only until the next add(), as push_back
// may move the actions.
ObjectAction& add(GameObject& o, const char* name, int move, int flags,
                  std::initializer_list<ObjTransition> rules = {}) {
    o.actions.push_back(state(name, o.dirCount, move, flags));
    o.actions.back().transitions = rules;
    return o.actions.back();
}

}  // namespace

// The case numbers are the callers' type values. 5 has no case of its own and gets the shot under
// default, like any unknown number.
GameObject objectTemplate(int type) {
    switch (type) {
        case 0: {
            GameObject o = object("Player", 0, 0, 3, 0, 2, -4, -16, 8, 16);
            // Pressed before Held: a jump pressed with a direction, from standing, jumps.
            add(o, "Idle", 1, 0x07, {{Pressed, A, 2}, {Held, Left, 1}, {Held, Right, 1}, {InAir, 0, 3}, {Hurt, 0, 4}, {Dead, 0, 5}});
            add(o, "Walk", 1, 0x07, {{NoDir, 0, 0}, {Pressed, A, 2}, {InAir, 0, 3}, {Hurt, 0, 4}, {Dead, 0, 5}});
            // The only state here with a jump speed: 4.0 is exported as $0400. Releasing A leads
            // to Fall (3), landing to Idle (0).
            add(o, "Jump", 1, 0x07, {{Released, A, 3}, {Landed, 0, 0}, {Hurt, 0, 4}, {Dead, 0, 5}}).jump = 4.0f;
            add(o, "Fall", 1, 0x07, {{Landed, 0, 0}, {Hurt, 0, 4}, {Dead, 0, 5}});
            // Flags 0x01 keep gravity but leave out STATE_HURTABLE; the one rule returns to Idle
            // when the timer reaches 30.
            add(o, "Hurt", 0, 0x01, {{Timer, 30, 0}});
            add(o, "Die", 0, 0x00);
            return o;
        }
        case 1: {
            GameObject o = object("Player", 0, 0, 3, 0, 4, -6, -12, 12, 12);
            add(o, "Idle", 2, 0x06,
                {{Pressed, A, 2}, {Held, Up, 1}, {Held, Down, 1}, {Held, Left, 1}, {Held, Right, 1}, {Hurt, 0, 3}, {Dead, 0, 4}});
            add(o, "Walk", 2, 0x06, {{NoDir, 0, 0}, {Pressed, A, 2}, {Hurt, 0, 3}, {Dead, 0, 4}});
            // STATE_LOOP is left out here, as the way back to Idle is the AnimEnd rule.
            add(o, "Attack", 0, 0x02, {{AnimEnd, 0, 0}, {Hurt, 0, 3}, {Dead, 0, 4}});
            add(o, "Hurt", 0, 0x00, {{Timer, 20, 0}});
            add(o, "Die", 0, 0x00);
            return o;
        }
        case 2: {
            GameObject o = object("Walker", 1, 0x01, 1, 100, 2, -4, -16, 8, 16);
            add(o, "Walk", 4, 0x07, {{Dead, 0, 1}}).speed = 0.5f;
            // 0x11 is STATE_REMOVE_AT_END with STATE_GRAVITY. No rule leaves this state.
            add(o, "Die", 0, 0x11);
            return o;
        }
        case 3: {
            GameObject o = object("Flyer", 1, 0x01, 1, 200, 2, -4, -16, 8, 16);
            // Hover and Swoop alternate: Near with 48 starts the swoop (move 7, FLY_TO_PLAYER),
            // and a timer of 90 ends it.
            add(o, "Hover", 0, 0x06, {{Near, 48, 1}, {Dead, 0, 2}});
            add(o, "Swoop", 7, 0x06, {{Timer, 90, 0}, {Dead, 0, 2}});
            add(o, "Die", 0, 0x11);
            return o;
        }
        case 4: {
            GameObject o = object("Coin", 2, 0x04, 1, 10, 1, -4, -8, 8, 8);
            add(o, "Spin", 0, 0x04);
            return o;
        }
        case 6: {
            GameObject o = object("Ship", 0, 0, 3, 0, 2, -6, -10, 12, 8);
            add(o, "Fly", 2, 0x06, {{Hurt, 0, 1}, {Dead, 0, 2}});
            add(o, "Hurt", 2, 0x04, {{Timer, 30, 0}, {Dead, 0, 2}});
            // Runs before Die is added, so only Fly and Hurt get these speeds and Die keeps the
            // defaults.
            for (ObjectAction& a : o.actions) a.speed = 1.5f, a.accel = 0.25f, a.friction = 0.25f;
            add(o, "Die", 0, 0x00);
            return o;
        }
        case 7: {
            // Flags 0 set this apart from the default shot, whose 0x01 is OBJ_FLAG_HURTS_PLAYER.
            GameObject o = object("Player shot", 4, 0, 1, 0, 2, -3, -5, 6, 3);
            add(o, "Fly", 6, 0x04, {{Wall, 0, 1}}).speed = 4.0f;
            add(o, "Pop", 0, 0x10);
            return o;
        }
        case 8: {
            GameObject o = object("Floater", 1, 0x01, 2, 100, 2, -4, -16, 8, 16);
            add(o, "Float", 0, 0x06, {{Dead, 0, 1}});
            add(o, "Die", 0, 0x10);
            return o;
        }
        case 9: {
            GameObject o = object("Patroller", 1, 0x01, 2, 150, 2, -4, -16, 8, 16);
            add(o, "Patrol", 4, 0x06, {{Dead, 0, 1}}).speed = 0.75f;
            add(o, "Die", 0, 0x10);
            return o;
        }
        default: {
            GameObject o = object("Shot", 4, 0x01, 1, 0, 2, -2, -4, 4, 4);
            // fly must be finished with before Pop is added, since that push_back can leave the
            // reference dangling.
            ObjectAction& fly = add(o, "Fly", 6, 0x04, {{Wall, 0, 1}, {TouchPlayer, 0, 1}});
            fly.speed = 2.0f, fly.accel = 2.0f;
            add(o, "Pop", 0, 0x10);
            return o;
        }
    }
}

// --- Exports.

uint16_t fixed88(float v) {
    // 0.5 gives 128, $0080; -1.0 gives -256, $FF00; 200 would be 51200 and stops at $7FFF. NaN
    // becomes 0, and the clamp comes before the cast because converting an out-of-range floating
    // value to an integer is undefined.
    const float scaled = v * 256.0f;
    const double rounded = std::isnan(scaled) ? 0.0 : std::round((double)scaled);
    const long clamped = (long)std::clamp(rounded, -32768.0, 32767.0);
    return (uint16_t)(clamped & 0xFFFF);
}

namespace {

// Object identifiers, unique across the list.
std::vector<std::string> objectIds(const std::vector<GameObject>& objects) {
    // Callers index the result by object number, so it has to keep the list's length and order.
    std::vector<std::string> ids;
    for (const GameObject& o : objects) ids.push_back(cIdentifier(o.name));
    return uniqueLabels(ids);
}

// Action constants of one object, unique within it and apart from its own DIRS constant.
std::vector<std::string> actionIds(const GameObject& o) {
    // DIRS is seeded first so that an action named "Dirs" collides with it here instead of
    // redefining the object's _DIRS constant. The seed is erased afterwards, which lines the names
    // up with the action indexes again.
    std::vector<std::string> ids{"DIRS"};
    for (const ObjectAction& a : o.actions) ids.push_back(upperAscii(cIdentifier(a.name)));
    ids = uniqueLabels(ids);
    ids.erase(ids.begin());
    return ids;
}

std::string hex(const char* fmt, unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// The first limit an object passes that a byte of its tables cannot hold.
bool checkLimits(const std::vector<GameObject>& objects, std::string& message) {
    // Stops at the first object over a limit, so message names just that one. Other out-of-range
    // values are no error: the export clamps, masks or skips them.
    for (size_t i = 0; i < objects.size(); ++i) {
        const GameObject& o = objects[i];
        const std::string who = "Could not export: the game object \"" + commentText(o.name) + "\" ";
        if (o.actions.size() > 255) {
            message = who + "has " + std::to_string(o.actions.size()) + " states; a game object can have 255.";
            return false;
        }
        // The drop byte's $FF means "none", so object 255 cannot be named there.
        if (o.drop >= 255 && o.drop < (int)objects.size()) {
            message = who + "drops object " + std::to_string(o.drop) + "; only the first 255 objects can be dropped.";
            return false;
        }
    }
    return true;
}

}  // namespace

// text is emptied first and filled only at the end, so a failure leaves it empty with the reason
// in message. An empty list succeeds with empty text. The result refers to _actions labels that it
// doesn't define; objectsAsm writes those.
bool objectsBehaviorAsm(const std::vector<GameObject>& objects, std::string& text, std::string& message) {
    text.clear();
    if (objects.empty()) return true;
    if (!checkLimits(objects, message)) return false;
    std::string s;
    s += "\n; ---- Game Object builder: behavior tables (read by the Pixaroon game template)\n";
    s += "; Object: .byte kind, flags, health, damage; .word points; .byte drop ($FF none), state count;\n";
    s += ";   .byte body x, body y (signed, from the origin), body w, body h; .word state table, actions table, dirs\n";
    s += "; State (16 bytes): .byte move, flags; .word speed, accel, friction, gravity, jump, max fall (8.8 fixed point,\n";
    s += ";   pixels per frame); .word transitions\n";
    s += "; Transition: .byte trigger, param, target state; the list ends with $FF\n";
    s += "OBJ_KIND_PLAYER = 0\nOBJ_KIND_ENEMY = 1\nOBJ_KIND_PICKUP = 2\nOBJ_KIND_SOLID = 3\nOBJ_KIND_PROJECTILE = 4\n"
         "OBJ_KIND_OTHER = 5\n";
    s += "OBJ_FLAG_HURTS_PLAYER = $01\nOBJ_FLAG_SOLID = $02\nOBJ_FLAG_COLLECT = $04\nOBJ_FLAG_STAY_ALIVE = $08\n";
    s += "STATE_GRAVITY = $01\nSTATE_HURTABLE = $02\nSTATE_LOOP = $04\nSTATE_NO_TURN = $08\nSTATE_REMOVE_AT_END = $10\n"
         "STATE_BEHIND = $20\n";
    // The position in each array is the exported number, so reordering the names would change what
    // existing objects mean. The sizes match the clamps below: moves 0 to 7, triggers 0 to 15.
    static const char* const kMoveIds[8] = {"STAND",  "PLAYER_LR", "PLAYER_8WAY", "PATROL",
                                            "PATROL_LEDGES", "CHASE", "KEEP_GOING", "FLY_TO_PLAYER"};
    static const char* const kTrigIds[16] = {"PRESSED", "HELD",  "RELEASED", "NO_DIR", "TIMER",        "ANIM_END",
                                             "LANDED",  "IN_AIR", "WALL",    "LEDGE",  "TOUCH_PLAYER", "TOUCH_ENEMY",
                                             "HURT",    "DEAD",   "RANDOM",  "PLAYER_NEAR"};
    for (int i = 0; i < 8; ++i) s += std::string("MOVE_") + kMoveIds[i] + " = " + std::to_string(i) + "\n";
    for (int i = 0; i < 16; ++i) s += std::string("TRIG_") + kTrigIds[i] + " = " + std::to_string(i) + "\n";
    s += "OBJECT_TYPE_COUNT = " + std::to_string(objects.size()) + "\n";
    const std::vector<std::string> ids = objectIds(objects);
    // An object's place in this pointer table is its number, the same one a drop byte holds.
    s += "_object_types:\n";
    for (const std::string& id : ids) s += "  .word _" + id + "_def\n";
    for (size_t i = 0; i < objects.size(); ++i) {
        const GameObject& o = objects[i];
        const std::string& id = ids[i];
        const int count = (int)o.actions.size();
        // The kind is clamped to 0..5 only to pick a name for the comment; the byte below keeps
        // values up to 255.
        s += "_" + id + "_def:  ; " + commentText(o.name) + " (" + kObjKindNames[std::clamp(o.kind, 0, 5)] + ")\n";
        // Numbers saturate while flags are masked: health 300 becomes 255, flags $104 become $04.
        s += "  .byte " + std::to_string(std::clamp(o.kind, 0, 255)) + ", " + std::to_string(o.flags & 0xFF) + ", " +
             std::to_string(std::clamp(o.health, 0, 255)) + ", " + std::to_string(std::clamp(o.damage, 0, 255)) + "\n";
        s += "  .word " + std::to_string(std::clamp(o.points, 0, 65535)) + "\n";
        // A negative drop, or one past the end of the list, is written as $FF, none.
        const bool drops = o.drop >= 0 && o.drop < (int)objects.size();
        s += "  .byte " + (drops ? std::to_string(o.drop) : std::string("$FF")) + ", " + std::to_string(count) + "\n";
        // "<" takes the low byte, which turns a negative offset into two's complement: -16 is
        // stored as $F0.
        s += "  .byte <" + std::to_string(o.bodyX) + ", <" + std::to_string(o.bodyY) + ", " +
             std::to_string(std::clamp(o.bodyW, 0, 255)) + ", " + std::to_string(std::clamp(o.bodyH, 0, 255)) + "\n";
        s += "  .word _" + id + "_states, _" + id + "_actions, " + std::to_string(o.dirCount) + "\n";
        s += "_" + id + "_states:\n";
        for (int k = 0; k < count; ++k) {
            const ObjectAction& a = o.actions[(size_t)k];
            s += "  .byte " + std::to_string(std::clamp(a.move, 0, 7)) + ", " + std::to_string(a.stateFlags & 0xFF) + "  ; " +
                 commentText(a.name) + "\n";
            s += "  .word ";
            // The order must follow the State line of the legend above, as the fields are told
            // apart by position alone.
            const float speeds[6] = {a.speed, a.accel, a.friction, a.gravity, a.jump, a.maxFall};
            for (int j = 0; j < 6; ++j) s += (j ? ", " : "") + hex("$%04X", fixed88(speeds[j]));
            s += "\n  .word _" + id + "_t" + std::to_string(k) + "\n";
        }
        // The transition lists get a loop of their own so the 16-byte state records stay in one
        // unbroken run and state k sits at k * 16.
        for (int k = 0; k < count; ++k) {
            s += "_" + id + "_t" + std::to_string(k) + ":\n";
            for (const ObjTransition& t : o.actions[(size_t)k].transitions) {
                // A rule to a state that doesn't exist is skipped; the others keep their order,
                // which matters where two could fire together. {Held, Left, 1} comes out as 1, 6,
                // 1.
                if (t.target < 0 || t.target >= count) continue;
                const int trigger = std::clamp(t.trigger, 0, 15);
                s += "  .byte " + std::to_string(trigger) + ", " + std::to_string(std::clamp(t.param, 0, 255)) + ", " +
                     std::to_string(t.target) + "  ; " + kObjTriggerNames[trigger] + " -> " +
                     commentText(o.actions[(size_t)t.target].name) + "\n";
            }
            // Triggers go no higher than 15, so $FF can't be mistaken for one. A state without
            // rules has just this byte.
            s += "  .byte $FF\n";
        }
    }
    text = s;
    return true;
}

// Applies the export's own clamps and target test, so a rule left out of the tables sets no bit. A
// lone Walker gives kinds $02 and triggers $2000 (bit 13, Dead). Kinds of 8 and up set none.
ObjectUse objectUse(const std::vector<GameObject>& objects) {
    ObjectUse use;
    for (const GameObject& o : objects) {
        const int kind = std::clamp(o.kind, 0, 255);
        if (kind < 8) use.kinds |= 1u << kind;
        const int count = static_cast<int>(o.actions.size());
        for (const ObjectAction& a : o.actions)
            for (const ObjTransition& t : a.transitions)
                if (t.target >= 0 && t.target < count) use.triggers |= 1u << std::clamp(t.trigger, 0, 15);
    }
    return use;
}

bool objectsAsm(const std::vector<GameObject>& objects, const MetaBuild& build, const std::vector<Sprite>& sprites,
                std::string& text, std::string& message) {
    text.clear();
    if (objects.empty()) return true;
    std::string behavior;
    if (!objectsBehaviorAsm(objects, behavior, message)) return false;
    // sprites and build.sprites are paired by index; the shorter one bounds the search. When names
    // repeat, the first match wins, and a name not found gives a 0 pointer.
    const size_t searchable = std::min(sprites.size(), build.sprites.size());
    auto animOf = [&](const std::string& name) -> std::string {
        if (name.empty()) return "0";  // an empty cell shows no sprite, whatever sprites are named
        for (size_t i = 0; i < searchable; ++i)
            if (sprites[i].name == name) return "_" + build.sprites[i].id + "_anim";
        return "0";
    };
    std::string s = "\n; ---- Game objects: per action, per direction: .word anim table, .byte flip ($40 = mirrored)\n";
    const std::vector<std::string> ids = objectIds(objects);
    for (size_t i = 0; i < objects.size(); ++i) {
        const GameObject& o = objects[i];
        const std::string ID = upperAscii(ids[i]);
        const std::vector<std::string> acts = actionIds(o);
        s += "\n" + ID + "_DIRS = " + std::to_string(o.dirCount) + "\n";
        for (size_t k = 0; k < o.actions.size(); ++k) s += ID + "_" + acts[k] + " = " + std::to_string(k) + "\n";
        // Each record is 3 bytes, a word and a flip byte. With 2 directions, action 3 in direction
        // 1 starts at (3 * 2 + 1) * 3 = 21.
        s += "_" + ids[i] + "_actions:  ; index = (action * " + std::to_string(o.dirCount) + " + direction) * 3\n";
        for (const ObjectAction& a : o.actions)
            for (int d = 0; d < o.dirCount; ++d) {
                // Missing cells are filled with a default one and surplus cells ignored, because
                // the index formula needs exactly dirCount records per action.
                const ObjectDir cell = d < (int)a.dirs.size() ? a.dirs[(size_t)d] : ObjectDir();
                s += "  .word " + animOf(cell.sprite) + "\n";
                s += std::string("  .byte ") + (cell.mirrored ? "$40" : "$00") + "  ; " + commentText(a.name) + ", " +
                     objectDirName(o.dirCount, d) + "\n";
            }
    }
    text = s + behavior;
    return true;
}

}  // namespace nes
