// Ready-made game objects and the game-object tables of the sprites export.
#include <gtest/gtest.h>

#include "nes/document.h"
#include "nes/gameobj.h"
#include "nes/metasprite.h"
#include "nes/sprite.h"

using namespace nes;

TEST(GameObjects, ReadyMadeObjects) {
    const GameObject player = objectTemplate(0);
    EXPECT_EQ(player.name, "Player");
    EXPECT_EQ(player.kind, 0);
    EXPECT_EQ(player.health, 3);
    EXPECT_EQ(player.dirCount, 2);
    ASSERT_EQ(player.actions.size(), 6u);
    const ObjectAction& jump = player.actions[2];
    EXPECT_EQ(jump.name, "Jump");
    EXPECT_EQ(jump.jump, 4.0f);
    EXPECT_EQ(jump.speed, 1.0f);
    EXPECT_EQ(jump.accel, 0.125f);
    EXPECT_EQ(jump.friction, 0.125f);
    EXPECT_EQ(jump.gravity, 0.25f);
    EXPECT_EQ(jump.maxFall, 4.0f);
    ASSERT_EQ(player.actions[0].transitions.size(), 6u);
    // A first, so that a press made with a direction held is the jump's.
    const ObjTransition pressedA = player.actions[0].transitions[0];
    EXPECT_EQ(pressedA.trigger, 0);
    EXPECT_EQ(pressedA.param, 0);
    EXPECT_EQ(pressedA.target, 2);
    const ObjTransition heldLeft = player.actions[0].transitions[1];
    EXPECT_EQ(heldLeft.trigger, 1);
    EXPECT_EQ(heldLeft.param, 6);
    EXPECT_EQ(heldLeft.target, 1);
    EXPECT_EQ(player.actions[4].transitions[0].param, 30);
    for (const ObjectAction& a : player.actions) {
        ASSERT_EQ(a.dirs.size(), 2u);
        EXPECT_FALSE(a.dirs[0].mirrored);
        EXPECT_TRUE(a.dirs[1].mirrored);
    }

    const GameObject coin = objectTemplate(4);
    EXPECT_EQ(coin.name, "Coin");
    EXPECT_EQ(coin.flags, 0x04);
    EXPECT_EQ(coin.points, 10);
    EXPECT_EQ(coin.bodyY, -8);
    ASSERT_EQ(coin.actions.size(), 1u);
    ASSERT_EQ(coin.actions[0].dirs.size(), 1u);
    EXPECT_FALSE(coin.actions[0].dirs[0].mirrored);
    EXPECT_STREQ(objectDirName(coin.dirCount, 0), "Any");

    for (int type : {5, 10, -1}) {
        const GameObject shot = objectTemplate(type);
        EXPECT_EQ(shot.name, "Shot") << type;
        EXPECT_EQ(shot.kind, 4);
        EXPECT_EQ(shot.bodyW, 4);
        ASSERT_EQ(shot.actions.size(), 2u);
        EXPECT_EQ(shot.actions[0].speed, 2.0f);
        EXPECT_EQ(shot.actions[0].accel, 2.0f);
        EXPECT_EQ(shot.actions[0].transitions.size(), 2u);
        EXPECT_EQ(shot.drop, -1);
    }
    EXPECT_EQ(objectTemplate(6).actions[1].friction, 0.25f);
    EXPECT_EQ(objectTemplate(9).actions[0].speed, 0.75f);
}

TEST(GameObjects, FixedPointSpeeds) {
    const struct {
        float v;
        uint16_t word;
    } cases[] = {{1.0f, 0x0100}, {-0.5f, 0xFF80}, {0.01f, 0x0003}, {128.0f, 0x7FFF}, {-200.0f, 0x8000},
                 {0.125f, 0x0020}, {4.0f, 0x0400}, {0.0f, 0x0000}};
    for (const auto& c : cases) EXPECT_EQ(fixed88(c.v), c.word) << c.v;
}

TEST(GameObjects, ActionTableOfOnePlayer) {
    GameObject o;
    o.name = "Player";
    o.actions.push_back(ObjectAction());
    o.actions.push_back(ObjectAction());
    o.actions[0].name = "Idle";
    o.actions[1].name = "Walk";
    o.actions[0].dirs = {{"Hero", 0}, {"Hero", 1}};
    o.actions[1].dirs = {{"Ghost", 0}};  // a name no sprite carries; the second cell is missing
    Sprite hero = Sprite::make("Hero", 8, 8);
    const MetaBuild build = buildMetasprites({hero}, SpriteHwSettings());
    std::string text, message;
    ASSERT_TRUE(objectsAsm({o}, build, {hero}, text, message));
    const std::string head = "\n; ---- Game objects: per action, per direction: .word anim table, .byte flip ($40 = mirrored)\n"
                             "\nPLAYER_DIRS = 2\nPLAYER_IDLE = 0\nPLAYER_WALK = 1\n"
                             "_player_actions:  ; index = (action * 2 + direction) * 3\n"
                             "  .word _hero_anim\n  .byte $00  ; Idle, Right\n"
                             "  .word _hero_anim\n  .byte $40  ; Idle, Left\n"
                             "  .word 0\n  .byte $00  ; Walk, Right\n"
                             "  .word 0\n  .byte $00  ; Walk, Left\n";
    EXPECT_EQ(text.substr(0, head.size()), head);

    // A sprite that exists but lies past the build's list is not pointed at.
    EXPECT_TRUE(objectsAsm({o}, MetaBuild(), {hero}, text, message));
    EXPECT_EQ(text.find("_hero_anim"), std::string::npos);

    EXPECT_TRUE(objectsAsm({}, build, {hero}, text, message));
    EXPECT_EQ(text, "");
}

TEST(GameObjects, BehaviorRecordsClampAndSkip) {
    GameObject o;
    o.name = "Bat";
    o.kind = 9;
    o.health = 300;
    o.bodyX = -4;
    o.drop = 2;  // equal to the object count: nothing
    ObjectAction fly;
    fly.name = "Fly";
    fly.speed = -0.5f;
    fly.transitions = {{20, 300, 0}, {4, 10, 5}};
    o.actions.push_back(fly);
    GameObject empty;
    empty.name = "Empty";
    empty.dirCount = 0;
    std::string text, message;
    ASSERT_TRUE(objectsBehaviorAsm({o, empty}, text, message));
    const std::string bat = "_bat_def:  ; Bat (Other)\n"
                            "  .byte 9, 0, 255, 1\n"
                            "  .word 0\n"
                            "  .byte $FF, 1\n"
                            "  .byte <-4, <-16, 8, 16\n"
                            "  .word _bat_states, _bat_actions, 2\n"
                            "_bat_states:\n"
                            "  .byte 0, 6  ; Fly\n"
                            "  .word $FF80, $0020, $0020, $0040, $0000, $0400\n"
                            "  .word _bat_t0\n"
                            "_bat_t0:\n"
                            "  .byte 15, 255, 0  ; Player is near -> Fly\n"
                            "  .byte $FF\n";
    EXPECT_NE(text.find(bat), std::string::npos) << text;
    EXPECT_NE(text.find("_empty_def:  ; Empty (Enemy)\n  .byte 1, 0, 1, 1\n  .word 0\n  .byte $FF, 0\n"
                        "  .byte <-4, <-16, 8, 16\n  .word _empty_states, _empty_actions, 0\n_empty_states:\n"),
              std::string::npos);
    EXPECT_NE(text.find("OBJECT_TYPE_COUNT = 2\n_object_types:\n  .word _bat_def\n  .word _empty_def\n"), std::string::npos);
    // What the tables put to use, read as they are written: the clamped trigger's bit, none for the
    // rule to no state, and no kind bit for a kind the engine has no code for.
    const ObjectUse use = objectUse({o, empty});
    EXPECT_EQ(use.kinds, 1u << 1);
    EXPECT_EQ(use.triggers, 1u << 15);
}

TEST(GameObjects, IdsNeverRepeatAndLimitsStopTheExport) {
    GameObject a = objectTemplate(2), b = objectTemplate(2);
    b.actions[1].name = "Walk";  // two actions called Walk, and one called Dirs
    b.actions.push_back(b.actions[0]);
    b.actions[2].name = "Dirs";
    std::string text, message;
    ASSERT_TRUE(objectsAsm({a, b}, MetaBuild(), {}, text, message));
    EXPECT_NE(text.find("_walker_def"), std::string::npos);
    EXPECT_NE(text.find("_walker_2_def"), std::string::npos);
    EXPECT_NE(text.find("WALKER_2_WALK = 0\nWALKER_2_WALK_2 = 1\nWALKER_2_DIRS_2 = 2\n"), std::string::npos) << text;

    // A name cannot end its comment line and become code.
    a.name = "Bad\n.byte 1";
    ASSERT_TRUE(objectsAsm({a}, MetaBuild(), {}, text, message));
    EXPECT_EQ(text.find("\n.byte 1"), std::string::npos);

    GameObject big = objectTemplate(4);
    big.name = "Boss";
    big.actions.resize(256);
    EXPECT_FALSE(objectsAsm({big}, MetaBuild(), {}, text, message));
    EXPECT_EQ(message, "Could not export: the game object \"Boss\" has 256 states; a game object can have 255.");
    EXPECT_EQ(text, "");
    // The drop byte holds objects 0-254; $FF is "none", so object 255 is refused like those past it.
    std::vector<GameObject> many(300, objectTemplate(4));
    many[0].name = "Chest";
    for (int drop : {255, 299}) {
        many[0].drop = drop;
        EXPECT_FALSE(objectsBehaviorAsm(many, text, message));
        EXPECT_EQ(message, "Could not export: the game object \"Chest\" drops object " + std::to_string(drop) +
                               "; only the first 255 objects can be dropped.");
    }
    many[0].drop = 254;
    ASSERT_TRUE(objectsBehaviorAsm(many, text, message)) << message;
    EXPECT_NE(text.find("  .byte 254, "), std::string::npos);
}
