// Placing boss parts: the sprite frame a part shows on a boss frame, its motion from eased keys,
// per-frame offsets and a sine sway, its pivot, its anchor through the parent chain and its
// rectangle on the screen; and the named animations, whose motions are swapped in and out of the
// parts' live fields. Nothing here fails: an index out of range gives a neutral result.
#pragma once
#include <string>
#include <vector>

#include "nes/boss.h"
#include "nes/sprite.h"

namespace nes {

// Frames of the live animation: the frame list's size, an empty list counting as one.
int bossFrameCount(const BossSetup& boss);
// The part has a sprite in `sprites`.
bool bossValidSprite(const BossPart& part, const std::vector<Sprite>& sprites);

int bossPartFrame(const BossPart& part, const Sprite& sprite, int frame);
const char* bossEaseName(int ease);
// False (and 0, 0) without keys.
bool bossKeyOffset(const std::vector<BossKey>& keys, int frame, int& x, int& y);
void bossPartOffset(const BossPart& part, int frame, int& x, int& y);
void bossSetKey(BossPart& part, int frame, int x, int y);
bool bossRemoveKey(BossPart& part, int frame);
void bossOffsetsToKeys(BossPart& part, int frames);
void bossKeysToOffsets(BossPart& part, int frames);
void bossPivot(const BossPart& part, const std::vector<Sprite>& sprites, int& x, int& y);
// A negative frame is the rest pose: no motion.
void bossAnchor(const BossSetup& boss, int part, int frame, int& x, int& y);
// x1, y1 exclusive; all 0 for a part without a sprite.
void bossPartRect(const BossSetup& boss, const std::vector<Sprite>& sprites, int part, int frame, int& x0, int& y0,
                  int& x1, int& y1);

// Animations. A boss without stored animations has one implicit "Idle".
int bossAnimCount(const BossSetup& boss);
std::string bossAnimName(const BossSetup& boss, int index);
int bossEnsureAnims(BossSetup& boss);
void bossStoreAnim(BossSetup& boss);
void bossSwitchAnim(BossSetup& boss, int anim);
void bossMoveAnim(BossSetup& boss, int anim, int step);
void bossDeleteAnim(BossSetup& boss, int anim);
int bossAddAnim(BossSetup& boss, const std::string& name, bool copy);
BossSetup bossAnimView(const BossSetup& boss, int anim);

// The frame strip. Inserting copies frame f's duration and offsets after it and moves later keys
// one frame on; deleting (never the only frame) drops frame f's entries and its key (unless it is
// the part's only key) and moves later keys back. Both return the frame to show next.
int bossInsertFrame(BossSetup& boss, int frame);
int bossDeleteFrame(BossSetup& boss, int frame);
// The frame playback shows `tick` 60 Hz ticks after it started; `ended` is set when an animation
// that does not loop has run past its last frame (it then stays on that frame).
int bossPlayFrame(const BossSetup& boss, int tick, bool& ended);

// Part list edits that keep every parent link on the part it named.
void bossSwapParts(BossSetup& boss, int a, int b);
void bossRemovePart(BossSetup& boss, int part);

}  // namespace nes
