/*
 * Places boss parts on the screen and keeps animations, frames and parent links consistent through
 * edits. bossPartRect gets a part's position from bossAnchor, which climbs the parent chain and
 * adds each part's bossPartOffset on the way. Playback and frame edits work on the live animation:
 * the boss's durations and the motion fields of its parts. Stored animations are separate copies,
 * so live edits must go through bossStoreAnim before other data is loaded over them; the functions
 * that switch, move, delete or add animations do this first.
 */
#include "nes/boss_motion.h"

#include <algorithm>
#include <cmath>

namespace nes {

int bossFrameCount(const BossSetup& boss) { return std::max((int)boss.durations.size(), 1); }

bool bossValidSprite(const BossPart& part, const std::vector<Sprite>& sprites) {
    return part.sprite >= 0 && part.sprite < (int)sprites.size();
}

// Wraps in both directions: with 3 sprite frames and startFrame -1, boss frame 0 shows sprite
// frame 2. A sprite without frames gives 0, which is then not a valid index.
int bossPartFrame(const BossPart& part, const Sprite& sprite, int frame) {
    const int n = (int)sprite.frames.size();
    if (n <= 0) return 0;
    return ((frame + part.startFrame) % n + n) % n;
}

// The order of the names must match the ease cases in bossKeyOffset.
const char* bossEaseName(int ease) {
    static const char* const kNames[] = {"Linear", "Ease in", "Ease out", "Ease in-out", "Hold"};
    return kNames[std::clamp(ease, 0, 4)];
}

// Needs the keys sorted by frame, as bossSetKey leaves them. Before the first key and after the
// last, the offset holds at that key's value.
bool bossKeyOffset(const std::vector<BossKey>& keys, int frame, int& x, int& y) {
    x = y = 0;
    if (keys.empty()) return false;
    if (frame <= keys.front().frame) {
        x = keys.front().x;
        y = keys.front().y;
        return true;
    }
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const BossKey& k0 = keys[i];
        const BossKey& k1 = keys[i + 1];
        // An exact hit returns the key itself, so easing applies only strictly between two keys. A
        // hit on the last key falls through to the code after the loop.
        if (!(k0.frame < frame && frame < k1.frame)) {
            if (frame == k0.frame) {
                x = k0.x;
                y = k0.y;
                return true;
            }
            continue;
        }
        double d = double(frame - k0.frame) / double(std::max(k1.frame - k0.frame, 1));
        // The earlier key's ease shapes the whole stretch up to the next key. Halfway, at d = 0.5,
        // ease in gives 0.25, ease out 0.75 and ease in-out 0.5, while hold stays on the earlier
        // key until the next one is reached.
        switch (k0.ease) {
            case 1: d = d * d; break;
            case 2: d = 1.0 - (1.0 - d) * (1.0 - d); break;
            case 3: d = d * d * (3.0 - 2.0 * d); break;
            case 4: d = 0.0; break;
            default: break;
        }
        // Rounds to the nearest pixel, halves away from zero: from x 0 to x 10 at d = 0.25 is 2.5,
        // which becomes 3.
        x = (int)std::lround(k0.x + (k1.x - k0.x) * d);
        y = (int)std::lround(k0.y + (k1.y - k0.y) * d);
        return true;
    }
    x = keys.back().x;
    y = keys.back().y;
    return true;
}

// Keys outrank the offset lists; the two are never added together. A list too short for the frame
// counts as 0, and background parts don't move at all.
void bossPartOffset(const BossPart& part, int frame, int& x, int& y) {
    x = y = 0;
    if (part.background || frame < 0) return;
    if (!part.keys.empty()) {
        bossKeyOffset(part.keys, frame, x, y);
    } else {
        if (frame < (int)part.offX.size()) x = part.offX[(size_t)frame];
        if (frame < (int)part.offY.size()) y = part.offY[(size_t)frame];
    }
    if ((part.wobbleX || part.wobbleY) && part.period > 0) {
        // The period is in boss frames, not ticks, and start shifts the phase. With wobbleX 8,
        // period 60 and start 0, frame 15 adds 8 and frame 45 subtracts 8. Both axes share one
        // sine, so the part sways along a straight line.
        const double s = std::sin(2.0 * M_PI * double(frame + part.start) / double(part.period));
        x += (int)std::lround(part.wobbleX * s);
        y += (int)std::lround(part.wobbleY * s);
    }
}

void bossSetKey(BossPart& part, int frame, int x, int y) {
    for (BossKey& k : part.keys)
        if (k.frame == frame) {
            k.x = x;
            k.y = y;
            return;
        }
    // A new key takes the ease of the key before it, so splitting a stretch keeps its kind of
    // easing. Moving an existing key, above, leaves its ease alone.
    int ease = 0;
    for (const BossKey& k : part.keys)
        if (k.frame < frame) ease = k.ease;
    part.keys.push_back({frame, x, y, ease});
    std::stable_sort(part.keys.begin(), part.keys.end(), [](const BossKey& a, const BossKey& b) { return a.frame < b.frame; });
}

bool bossRemoveKey(BossPart& part, int frame) {
    for (size_t i = 0; i < part.keys.size(); ++i)
        if (part.keys[i].frame == frame) {
            part.keys.erase(part.keys.begin() + (long)i);
            return true;
        }
    return false;
}

static int entry(const std::vector<int>& v, int i) { return i < (int)v.size() ? v[(size_t)i] : 0; }

void bossOffsetsToKeys(BossPart& part, int frames) {
    part.keys.clear();
    int px = 0, py = 0;
    for (int i = 0; i < std::max(frames, 1); ++i) {
        const int dx = entry(part.offX, i), dy = entry(part.offY, i);
        // Frame 0 gets a key even when its offset is 0, so the list is never empty and the part is
        // driven by keys from here on.
        if (i == 0 || dx != px || dy != py) part.keys.push_back({i, dx, dy, 0});
        px = dx;
        py = dy;
    }
}

// Samples the eased curve once per frame, so the easing is baked into the lists. The sway is not
// included, since bossPartOffset still adds it. A part without keys keeps its lists.
void bossKeysToOffsets(BossPart& part, int frames) {
    if (part.keys.empty()) return;
    const int n = std::max(frames, 1);
    part.offX.assign((size_t)n, 0);
    part.offY.assign((size_t)n, 0);
    for (int i = 0; i < n; ++i) bossKeyOffset(part.keys, i, part.offX[(size_t)i], part.offY[(size_t)i]);
    // The keys must go, or they would still take precedence over the lists just written.
    part.keys.clear();
}

// A negative pivot means the sprite's own origin, decided for each axis separately. Without a
// valid sprite it becomes 0.
void bossPivot(const BossPart& part, const std::vector<Sprite>& sprites, int& x, int& y) {
    x = part.pivotX;
    y = part.pivotY;
    if (bossValidSprite(part, sprites)) {
        const Sprite& s = sprites[(size_t)part.sprite];
        if (x < 0) x = s.originX;
        if (y < 0) y = s.originY;
    }
    x = std::max(x, 0);
    y = std::max(y, 0);
}

// Adds up positions and offsets from the part to its root: a child at (4, -8) under a resting
// parent at (100, 120) is anchored at (104, 112). A parent's flip has no effect on its children.
void bossAnchor(const BossSetup& boss, int part, int frame, int& x, int& y) {
    x = y = 0;
    const int n = (int)boss.parts.size();
    if (part < 0 || part >= n) return;
    int i = part;
    // The cap ends the walk if parent links form a loop.
    for (int visits = 0; visits < 32; ++visits) {
        const BossPart& p = boss.parts[(size_t)i];
        x += p.x;
        y += p.y;
        if (frame >= 0) {
            int ox, oy;
            bossPartOffset(p, frame, ox, oy);
            x += ox;
            y += oy;
        }
        if (p.parent < 0 || p.parent >= n) break;
        i = p.parent;
    }
}

void bossPartRect(const BossSetup& boss, const std::vector<Sprite>& sprites, int part, int frame, int& x0, int& y0,
                  int& x1, int& y1) {
    x0 = y0 = x1 = y1 = 0;
    if (part < 0 || part >= (int)boss.parts.size()) return;
    const BossPart& p = boss.parts[(size_t)part];
    if (!bossValidSprite(p, sprites)) return;
    const Sprite& s = sprites[(size_t)p.sprite];
    int ax, ay, px, py;
    bossAnchor(boss, part, frame, ax, ay);
    bossPivot(p, sprites, px, py);
    // A flip mirrors the sprite about its pivot, which stays in place: with anchor 100, pivot 4
    // and width 24, the left edge is 96 unflipped and 80 flipped.
    x0 = p.flipH ? ax + px - s.width : ax - px;
    y0 = p.flipV ? ay + py - s.height : ay - py;
    if (p.background) {
        // Background tiles can only sit on the 8-pixel grid. Clearing the low bits rounds down for
        // negative values too: 13 becomes 8 and -3 becomes -8.
        x0 &= ~7;
        y0 &= ~7;
    }
    x1 = x0 + s.width;
    y1 = y0 + s.height;
}

// ---- animations

int bossAnimCount(const BossSetup& boss) { return std::max((int)boss.anims.size(), 1); }

std::string bossAnimName(const BossSetup& boss, int index) {
    if (index < 0 || index >= (int)boss.anims.size()) return "Idle";
    return boss.anims[(size_t)index].name;
}

// Turns the implicit animation into a stored one that takes the live durations, and brings curAnim
// into range. After this call boss.anims[curAnim] can be indexed.
int bossEnsureAnims(BossSetup& boss) {
    if (boss.anims.empty()) {
        BossAnim a;
        a.name = "Idle";
        a.durations = boss.durations;
        a.loop = 1;
        boss.anims.push_back(a);
    }
    boss.curAnim = std::clamp(boss.curAnim, 0, (int)boss.anims.size() - 1);
    return boss.curAnim;
}

// The motion fields, which a part (live) and a stored motion name alike.
template <class To, class From>
void copyMotion(To& to, const From& from) {
    to.startFrame = from.startFrame;
    to.offX = from.offX;
    to.offY = from.offY;
    to.keys = from.keys;
    to.wobbleX = from.wobbleX;
    to.wobbleY = from.wobbleY;
    to.period = from.period;
    to.start = from.start;
}

// Loads animation `a` (a valid index) into the live fields.
static void loadAnim(BossSetup& boss, int a, bool emptyGetsDefault) {
    boss.durations = boss.anims[(size_t)a].durations;
    if (emptyGetsDefault && boss.durations.empty()) boss.durations = {8};
    // A part with no stored motion for this animation gets a default one, so nothing of the
    // previous animation's movement is left in the live fields.
    for (BossPart& p : boss.parts) copyMotion(p, a < (int)p.motions.size() ? p.motions[(size_t)a] : BossMotion());
}

void bossStoreAnim(BossSetup& boss) {
    const int cur = bossEnsureAnims(boss);
    boss.anims[(size_t)cur].durations = boss.durations;
    for (BossPart& p : boss.parts) {
        // Parts may hold fewer motions than there are animations; growing the list first makes the
        // index below valid.
        if (p.motions.size() < boss.anims.size()) p.motions.resize(boss.anims.size());
        copyMotion(p.motions[(size_t)cur], p);
    }
}

void bossSwitchAnim(BossSetup& boss, int anim) {
    bossStoreAnim(boss);
    // Clamped only after storing, which guarantees at least one animation; on an empty list the
    // upper bound would be -1.
    const int a = std::clamp(anim, 0, (int)boss.anims.size() - 1);
    boss.curAnim = a;
    loadAnim(boss, a, true);
}

// Exchanges two entries instead of shifting those between: step 2 from 0 swaps 0 and 2 and leaves
// 1 in place. curAnim follows its animation, so the live fields stay right without a reload.
void bossMoveAnim(BossSetup& boss, int anim, int step) {
    bossStoreAnim(boss);
    const int i = anim, j = anim + step, n = (int)boss.anims.size();
    if (i < 0 || j < 0 || std::max(i, j) >= n) return;
    std::swap(boss.anims[(size_t)i], boss.anims[(size_t)j]);
    for (BossPart& p : boss.parts) {
        p.motions.resize((size_t)n);
        std::swap(p.motions[(size_t)i], p.motions[(size_t)j]);
    }
    if (boss.curAnim == i)
        boss.curAnim = j;
    else if (boss.curAnim == j)
        boss.curAnim = i;
}

void bossDeleteAnim(BossSetup& boss, int anim) {
    bossStoreAnim(boss);
    const int n = (int)boss.anims.size();
    if (n <= 1 || anim < 0 || anim >= n) return;
    boss.anims.erase(boss.anims.begin() + anim);
    for (BossPart& p : boss.parts)
        if (anim < (int)p.motions.size()) p.motions.erase(p.motions.begin() + anim);
    // The selection stays on the same animation where it can: with 2 current, deleting 0 makes it
    // 1. Deleting the current one selects its predecessor, or the new first one if it was at 0.
    int cur = boss.curAnim;
    if (anim < cur)
        --cur;
    else if (anim == cur)
        cur = std::max(cur - 1, 0);
    cur = std::min(cur, (int)boss.anims.size() - 1);
    boss.curAnim = cur;
    // An empty duration list stays empty here; bossFrameCount counts that as one frame.
    loadAnim(boss, cur, false);
}

int bossAddAnim(BossSetup& boss, const std::string& name, bool copy) {
    bossStoreAnim(boss);
    const int cur = boss.curAnim;
    BossAnim a;
    a.name = name;
    if (copy) {
        a.durations = boss.durations;
        a.loop = boss.anims[(size_t)cur].loop;
    }
    boss.anims.push_back(a);
    const int n = (int)boss.anims.size() - 1;
    for (BossPart& p : boss.parts) {
        p.motions.resize(boss.anims.size());
        // bossStoreAnim has just run, so the current entry already holds the latest live edits.
        if (copy) p.motions[(size_t)n] = p.motions[(size_t)cur];
    }
    bossSwitchAnim(boss, n);
    return n;
}

// Works on a copy, so the caller's selection is untouched. For the current animation the live
// fields are used as they stand, including edits not yet stored.
BossSetup bossAnimView(const BossSetup& boss, int anim) {
    BossSetup copy = boss;
    if (!copy.anims.empty() && anim != copy.curAnim) bossSwitchAnim(copy, anim);
    return copy;
}

// ---- frame strip

int bossInsertFrame(BossSetup& boss, int frame) {
    if (boss.durations.empty()) boss.durations = {8};
    const int n = (int)boss.durations.size();
    const int f = std::clamp(frame, 0, n - 1);
    boss.durations.insert(boss.durations.begin() + f + 1, boss.durations[(size_t)f]);
    for (BossPart& p : boss.parts) {
        for (std::vector<int>* v : {&p.offX, &p.offY}) {
            // Short lists are padded to the old frame count first, so the insert position exists
            // and later entries stay in step with their frames.
            if ((int)v->size() < n) v->resize((size_t)n, 0);
            v->insert(v->begin() + f + 1, (*v)[(size_t)f]);
        }
        for (BossKey& k : p.keys)
            if (k.frame > f) ++k.frame;
    }
    return f + 1;
}

int bossDeleteFrame(BossSetup& boss, int frame) {
    const int n = (int)boss.durations.size();
    if (n < 2 || frame < 0 || frame >= n) return std::clamp(frame, 0, std::max(n - 1, 0));
    boss.durations.erase(boss.durations.begin() + frame);
    for (BossPart& p : boss.parts) {
        for (std::vector<int>* v : {&p.offX, &p.offY})
            if (frame < (int)v->size()) v->erase(v->begin() + frame);
        // The key goes before the later ones move back: with keys on 2 and 3, deleting frame 2
        // would otherwise leave two keys on frame 2.
        if (p.keys.size() >= 2) bossRemoveKey(p, frame);
        for (BossKey& k : p.keys)
            if (k.frame > frame) --k.frame;
    }
    return std::max(frame - 1, 0);
}

// A duration below 1 counts as one tick. Durations 4, 0 and 6 make 11 ticks: tick 4 shows frame 1
// and tick 5 frame 2. Looping, tick 12 wraps to 1 and shows frame 0; without looping, tick 11 sets
// ended and stays on frame 2.
int bossPlayFrame(const BossSetup& boss, int tick, bool& ended) {
    ended = false;
    int total = 0;
    for (int d : boss.durations) total += std::max(d, 1);
    total = std::max(total, 1);
    const bool loops = boss.anims.empty() || boss.anims[(size_t)std::clamp(boss.curAnim, 0, (int)boss.anims.size() - 1)].loop;
    int t;
    if (loops) {
        t = ((tick % total) + total) % total;
    } else {
        ended = tick >= total;
        t = std::clamp(tick, 0, total - 1);
    }
    for (int f = 0; f < (int)boss.durations.size(); ++f) {
        t -= std::max(boss.durations[(size_t)f], 1);
        if (t < 0) return f;
    }
    return 0;
}

// ---- part list

void bossSwapParts(BossSetup& boss, int a, int b) {
    const int n = (int)boss.parts.size();
    if (a < 0 || b < 0 || a >= n || b >= n || a == b) return;
    std::swap(boss.parts[(size_t)a], boss.parts[(size_t)b]);
    for (BossPart& p : boss.parts) {
        // The else matters: two separate tests would turn a into b and straight back into a.
        if (p.parent == a)
            p.parent = b;
        else if (p.parent == b)
            p.parent = a;
    }
}

void bossRemovePart(BossSetup& boss, int part) {
    if (part < 0 || part >= (int)boss.parts.size()) return;
    boss.parts.erase(boss.parts.begin() + part);
    // The list closes up, so links past the gap drop by one: removing part 1 turns parent 3 into
    // 2. Its own children get -1, which makes them roots.
    for (BossPart& p : boss.parts) {
        if (p.parent == part)
            p.parent = -1;
        else if (p.parent > part)
            --p.parent;
    }
}

}  // namespace nes
