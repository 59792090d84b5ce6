// The Game Objects window's rules: new objects and their names, directions, actions, triggers, the
// preview clock, and the Behavior tab's one undo step per frame.
#include "tests/app/shell_test_fixture.h"

TEST(GameObjRules, NewObjectNames) {
    std::vector<nes::GameObject> objects;
    for (int entry : {2, 2}) objects.push_back(gameobj::newObject(objects, entry));  // "Enemy: walker"
    for (int i = 0; i < 3; ++i) objects.push_back(gameobj::newObject(objects, -1));
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0].name, "Walker");
    EXPECT_EQ(objects[1].name, "Walker 2");
    EXPECT_EQ(objects[2].name, "Object");
    EXPECT_EQ(objects[3].name, "Object 2");
    EXPECT_EQ(objects[4].name, "Object 3");
    const nes::GameObject& empty = objects[2];
    EXPECT_EQ(empty.dirCount, 2);
    EXPECT_EQ(empty.kind, 1);
    ASSERT_EQ(empty.actions.size(), 2u);
    EXPECT_EQ(empty.actions[1].name, "Walk");
    ASSERT_EQ(empty.actions[1].dirs.size(), 2u);
    EXPECT_EQ(empty.actions[1].dirs[0].mirrored, 0);
    EXPECT_EQ(empty.actions[1].dirs[1].mirrored, 1);
}

TEST(GameObjRules, DirectionsActionsAndTriggers) {
    nes::GameObject o = gameobj::newObject({}, -1);
    o.actions[0].dirs[1].sprite = "hero";
    gameobj::setDirCount(o, 1);  // 2 -> 1 drops cell 1
    EXPECT_EQ(o.actions[0].dirs.size(), 1u);
    gameobj::setDirCount(o, 4);
    EXPECT_EQ(o.actions[1].dirs.size(), 4u);
    EXPECT_TRUE(o.actions[0].dirs[1].sprite.empty());
    gameobj::addAction(o);
    EXPECT_EQ(o.actions.back().name, "Action 3");
    EXPECT_EQ(o.actions.back().dirs.size(), 4u);
    struct Case {
        int param, trigger, expected;
    } cases[] = {{0, 4, 30}, {5, 4, 5}, {0, 14, 8}, {0, 15, 48}, {-2, 4, 30}, {30, 0, 30}, {0, 5, 0}};
    for (const Case& c : cases) {
        nes::ObjTransition t;
        t.param = c.param;
        gameobj::setTrigger(t, c.trigger);
        EXPECT_EQ(t.trigger, c.trigger);
        EXPECT_EQ(t.param, c.expected) << c.param << " " << c.trigger;
    }
    EXPECT_EQ(gameobj::newRule(1, 3).target, 2);
    EXPECT_EQ(gameobj::newRule(2, 3).target, 0);
    EXPECT_EQ(gameobj::dirEntry(3), 3);  // a count read from a project shows "8"
    EXPECT_EQ(gameobj::dirEntry(0), 0);
}

TEST(GameObjRules, PreviewClockStepsOncePerFrame) {
    int pos = 0;
    double time = 0;
    gameobj::previewStep(0.05, 6, 3, pos, time);  // 0.05 s of a 0.1 s frame
    EXPECT_EQ(pos, 0);
    gameobj::previewStep(0.5, 6, 3, pos, time);  // a long frame still moves one step
    EXPECT_EQ(pos, 1);
    pos = 2;
    time = 0;
    gameobj::previewStep(0.2, 6, 3, pos, time);
    EXPECT_EQ(pos, 0);  // wraps
    pos = 9;
    time = 0;
    gameobj::previewStep(0, 6, 3, pos, time);
    EXPECT_EQ(pos, 2);  // clamped
}

// Several edits in one frame make one step, and undoing it gives the object as the frame began.
TEST_F(ShellTest, BehaviorEditsMakeOneStepPerFrame) {
    ed->doc.state.gameObjects.push_back(gameobj::newObject({}, 2));
    ed->gameObjWin.curGameObject = 0;
    const nes::GameObject before = ed->doc.state.gameObjects[0];
    ed->objEditFrameStart();
    ed->doc.state.gameObjects[0].health = 9;  // a control changes, then asks for the step
    ed->beginObjEdit("Game object");
    ed->doc.state.gameObjects[0].damage = 7;
    ed->beginObjEdit("Transition");
    EXPECT_EQ(ed->doc.undoStack.size(), 1u);
    EXPECT_EQ(ed->doc.undoLabels.back(), "Game object \xC2\xB7 Sprite");
    EXPECT_EQ(ed->doc.state.gameObjects[0].health, 9);
    ed->objEditFrameStart();  // next frame
    ed->beginObjEdit("Object type");
    EXPECT_EQ(ed->doc.undoStack.size(), 2u);
    ed->undo();
    ed->undo();
    EXPECT_EQ(ed->doc.state.gameObjects[0].health, before.health);
    EXPECT_EQ(ed->doc.state.gameObjects[0].damage, before.damage);
}
