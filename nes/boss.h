// Boss records: a large object built from the document's sprites, as parts that hang from
// parent parts, move by per-frame offsets or eased keys with a sine sway, and have named
// animations. A boss frame is an index into BossSetup::durations, not a frame of a sprite.
#pragma once
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace nes {

// One motion key. `ease` governs the segment after the key: 0 Linear, 1 Ease in, 2 Ease out,
// 3 Ease in-out, 4 Hold.
struct BossKey {
    int frame = 0;
    int x = 0;
    int y = 0;
    int ease = 0;

    bool operator==(const BossKey& o) const { return std::tie(frame, x, y, ease) == std::tie(o.frame, o.x, o.y, o.ease); }
};

// A part's motion stored for one animation; the fields mean what the part's live fields mean.
struct BossMotion {
    int startFrame = 0;
    std::vector<int> offX, offY;
    std::vector<BossKey> keys;
    int wobbleX = 0, wobbleY = 0;
    int period = 16;
    int start = 0;

    bool operator==(const BossMotion& o) const {
        return std::tie(startFrame, offX, offY, keys, wobbleX, wobbleY, period, start) ==
               std::tie(o.startFrame, o.offX, o.offY, o.keys, o.wobbleX, o.wobbleY, o.period, o.start);
    }
};

// One named animation.
struct BossAnim {
    std::string name;
    std::vector<int> durations{8};  // 60 Hz ticks per boss frame
    uint8_t loop = 1;               // off: play once and hold the last frame

    bool operator==(const BossAnim& o) const { return std::tie(name, durations, loop) == std::tie(o.name, o.durations, o.loop); }
};

// One part. The defaults are those of a part the window adds.
struct BossPart {
    std::string name;
    int sprite = 0;        // index into DocState::sprites; out of range: no sprite, skipped
    int x = 0, y = 0;      // pivot position: from the screen, or from the parent's pivot
    int pivotX = -1;       // pivot in sprite pixels; negative: the sprite's origin
    int pivotY = -1;
    int parent = -1;       // index into BossSetup::parts, -1 none
    uint8_t flipH = 0, flipV = 0;
    uint8_t background = 0;  // drawn as nametable tiles, snapped to the 8x8 grid, no motion
    uint8_t behindBg = 0;    // hardware sprites get the priority bit
    int bgPalette = 0;       // 0-3, palette of a background part
    int startFrame = 0;      // sprite frame shown on boss frame 0
    std::vector<int> offX, offY;   // per boss frame; missing entries count as 0
    std::vector<BossKey> keys;     // sorted by frame; when present they replace offX/offY
    int wobbleX = 0, wobbleY = 0;  // sine sway amplitude in pixels
    int period = 16;               // boss frames per sway
    int start = 0;                 // sway phase in boss frames
    std::vector<BossMotion> motions;  // index-parallel to BossSetup::anims
    uint8_t visible = 1;

    bool operator==(const BossPart& o) const {
        return std::tie(name, sprite, x, y, pivotX, pivotY, parent, flipH, flipV, background, behindBg, bgPalette,
                        startFrame, offX, offY, keys, wobbleX, wobbleY, period, start, motions, visible) ==
               std::tie(o.name, o.sprite, o.x, o.y, o.pivotX, o.pivotY, o.parent, o.flipH, o.flipV, o.background,
                        o.behindBg, o.bgPalette, o.startFrame, o.offX, o.offY, o.keys, o.wobbleX, o.wobbleY, o.period,
                        o.start, o.motions, o.visible);
    }
};

// One boss plan.
struct BossSetup {
    std::string name;
    std::vector<BossPart> parts;  // drawing order: the first part is in front
    int reserve = 8;              // hardware sprites kept free for the rest of the game
    int flicker = 1;              // 0 None, 1 Rotate, 2 Alternate
    int originX = 128, originY = 200;
    std::vector<int> durations{8};  // frame list of the current animation; empty reads as one frame
    std::vector<BossAnim> anims;    // empty: one implicit "Idle" animation
    int curAnim = 0;

    bool operator==(const BossSetup& o) const {
        return std::tie(name, parts, reserve, flicker, originX, originY, durations, anims, curAnim) ==
               std::tie(o.name, o.parts, o.reserve, o.flicker, o.originX, o.originY, o.durations, o.anims, o.curAnim);
    }
    bool operator!=(const BossSetup& o) const { return !(*this == o); }
};

}  // namespace nes
