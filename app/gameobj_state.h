// The Game Objects window's state (not part of the document, not undone) and the rules its
// controls apply to an object, kept apart from drawing so they are tested headless.
#pragma once
#include <string>
#include <vector>

#include "nes/gameobj.h"

struct GameObjState {
    int curGameObject = -1;  // index into the document's game objects; -1 none; checked before use
    int curObjAction = 0;    // also the current state of the Behavior tab
    int curObjDir = 0;       // direction of the previewed cell
    int objPreviewPos = 0;   // position in the previewed sprite's play order
    double objPreviewTime = 0;
    int objRenameRow = -1;   // list row whose name is being edited; -1 none
    char objRenameBuf[64] = {};

    // The Behavior tab's undo step: the object as the frame began, and whether the frame took it.
    nes::GameObject frameStart;
    int frameStartIndex = -1;
    bool stepTaken = false;

    std::vector<float> graphNodes;  // screen x, y of each state node as last drawn
};

namespace gameobj {

inline constexpr int kDirs[4] = {1, 2, 4, 8};

// A new object for the "+" menu: `entry` -1 is "Empty", 0-9 a ready-made one; its name made unique
// among `objects` with a space and the first free number from 2.
nes::GameObject newObject(const std::vector<nes::GameObject>& objects, int entry);
// The direction combo's entry for a count: 1 below 2, 2, 4, and 8 for anything else.
int dirEntry(int dirCount);
// Sets the direction count and gives every action that many cells (new ones empty, unmirrored).
void setDirCount(nes::GameObject& o, int dirCount);
// Appends "Action n" with one empty cell per direction.
void addAction(nes::GameObject& o);
// Picks a rule's trigger: Timer, Random chance and Player is near start from a useful parameter
// when theirs is below 1.
void setTrigger(nes::ObjTransition& t, int trigger);
// The rule "+ When..." adds: a 30-frame timer to the next state, or state 0 after the last.
nes::ObjTransition newRule(int state, int stateCount);
// One preview step: adds dt to `time` and moves `pos` one step along a play order of `count`
// entries once the frame's ticks have passed; at most one step per call.
void previewStep(double dt, int durationTicks, int count, int& pos, double& time);

}  // namespace gameobj
