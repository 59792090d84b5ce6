// The scratch check (engine_scratch.h) on small sources of its own, on copies of the two faults
// it was made for, and on the shipped engine and modules.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/nes/engine_scratch.h"
#include "tests/temp_dir.h"

namespace {

std::set<std::string> faultsOf(const scratch::Report& r) {
    std::set<std::string> out;
    for (const scratch::Fault& f : r.faults) out.insert(f.routine + ":" + f.byte);
    return out;
}

// The line (from 1) of the first line of `text` at or after line `from` that starts with `start`.
int lineOf(const std::string& text, const std::string& start, int from = 1) {
    int n = 1;
    for (size_t at = 0; at < text.size(); ++n) {
        const size_t end = text.find('\n', at);
        if (n >= from && text.compare(at, start.size(), start) == 0) return n;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return 0;
}

scratch::Report checkOne(const std::string& text, const std::vector<scratch::Config>& configs = {scratch::Config{}}) {
    return scratch::check({{"a.s", text}}, {"a.s"}, configs);
}

// The scratch bytes as an engine header lists them, and a routine that writes two of them.
const char* const kPrelude = R"(; The RAM:
;   ptr, tmp..tmp3, tmp_x   scratch
.segment "ZEROPAGE"
ptr:   .res 2
tmp:   .res 1
tmp2:  .res 1
tmp3:  .res 1
tmp_x: .res 1
.segment "CODE"
clobber:
  sta tmp
  sta ptr+1
  rts
)";

TEST(EngineScratch, FollowsBranchesJumpsPointersHooksAndNotes) {
    struct Case {
        const char* what;
        const char* code;
        std::set<std::string> faults;
        size_t problems;
    };
    const Case cases[] = {
        {"a read on one side of a branch", "r:\n  sta tmp\n  jsr clobber\n  beq :+\n  lda tmp\n: rts\n", {"r:tmp"}, 0},
        {"written again before the read", "r:\n  sta tmp\n  jsr clobber\n  sta tmp\n  lda tmp\n  rts\n", {}, 0},
        {"not written before the call (the callee's result)", "r:\n  jsr clobber\n  lda tmp\n  rts\n", {}, 0},
        {"read by the routine a tail jump goes on to", "r:\n  sta tmp\n  jsr clobber\n  jmp reader\nreader:\n  lda tmp\n  rts\n",
         {"r:tmp"}, 0},
        {"read by a routine called next, before it writes", "r:\n  sta tmp\n  jsr clobber\n  jsr reader\n  rts\nreader:\n  lda tmp\n  rts\n",
         {"r:tmp"}, 0},
        {"written by the routine a callee jumps to", "via:\n  jmp clobber\nr:\n  stx tmp\n  jsr via\n  ldx tmp\n  rts\n", {"r:tmp"}, 0},
        {"(zp),y reads both bytes of the pointer", "r:\n  sta ptr+1\n  jsr clobber\n  lda (ptr), y\n  rts\n", {"r:ptr+1"}, 0},
        {"a hook that can't be followed writes every byte", "r:\n  sta tmp_x\n  jsr modules_frame\n  lda tmp_x\n  rts\n", {"r:tmp_x"}, 0},
        {"unless the sources promise less",
         "; scratch: modules_frame may write tmp..tmp3, ptr\nr:\n  sta tmp_x\n  jsr modules_frame\n  lda tmp_x\n  rts\n", {}, 0},
        {"either branch of an .if that isn't known may be assembled",
         "maybe:\n.if SOME_OPTION\n  sta tmp2\n.endif\n  rts\nr:\n  sta tmp2\n  jsr maybe\n  lda tmp2\n  rts\n", {"r:tmp2"}, 0},
        {"a result the callee returns", "; (scratch: returns tmp)\ngive:\n  jmp clobber\nr:\n  sta tmp\n  jsr give\n  lda tmp\n  rts\n",
         {}, 0},
        {"a result written on one path only is none",
         "; (scratch: returns tmp)\ngive:\n  beq :+\n  sta tmp\n: rts\nr:\n  sta tmp\n  jsr give\n  lda tmp\n  rts\n", {"r:tmp"}, 1},
        {"nor one a later call may change",
         "; (scratch: returns tmp)\ngive:\n  sta tmp\n  jsr clobber\n  rts\nr:\n  sta tmp\n  jsr give\n  lda tmp\n  rts\n", {"r:tmp"}, 1},
        {"a result written on every path of an .if that isn't known",
         "; (scratch: returns tmp)\ngive:\n.if SOME_OPTION\n  sta tmp\n.else\n  stx tmp\n.endif\n  rts\n"
         "r:\n  sta tmp\n  jsr give\n  lda tmp\n  rts\n", {}, 0},
        {"a byte saved on the stack and put back is kept",
         "keep:\n  lda tmp\n  pha\n  jsr clobber\n  pla\n  sta tmp\n  rts\nr:\n  sta tmp\n  jsr keep\n  lda tmp\n  rts\n", {}, 0},
        {"an rts after pushes may go anywhere",
         "go:\n  lda #>(clobber - 1)\n  pha\n  lda #<(clobber - 1)\n  pha\n  rts\nr:\n  stx tmp3\n  jsr go\n  ldx tmp3\n  rts\n",
         {"r:tmp3"}, 0},
        {"or through the table its note names",
         "go:\n  lda #>(clobber - 1)\n  pha\n  lda #<(clobber - 1)\n  pha\n  rts ; (scratch: jumps through table)\n"
         "table: .word clobber - 1\nr:\n  stx tmp3\n  stx tmp\n  jsr go\n  ldx tmp3\n  ldx tmp\n  rts\n",
         {"r:tmp"}, 0},
        {"a note beside the call says why the read is right",
         "r:\n  sta tmp\n  ; (scratch: tmp holds clobber's A, which is what r reads)\n  jsr clobber\n  lda tmp\n  rts\n", {}, 0},
        {"a note that excuses nothing is reported", "r:\n  sta tmp3\n  jsr clobber ; (scratch: tmp3 kept)\n  lda tmp3\n  rts\n", {}, 1},
        {"an interrupt handler writes none",
         "nmi:\n  jsr clobber\n  rti\nreset:\n  rts\n.segment \"VECTORS\"\n  .word nmi, reset, reset\n", {}, 1},
    };
    for (const Case& c : cases) {
        const scratch::Report r = checkOne(std::string(kPrelude) + c.code);
        ASSERT_TRUE(r.error.empty()) << c.what << ": " << r.error;
        EXPECT_EQ(faultsOf(r), c.faults) << c.what;
        EXPECT_EQ(r.problems.size(), c.problems) << c.what << (r.problems.empty() ? "" : ": " + r.problems[0]);
    }
    // An .if whose condition a configuration gives assembles as ca65 would.
    const std::string maybe = std::string(kPrelude) +
                              "maybe:\n.if SOME_OPTION\n  sta tmp2\n.endif\n  rts\nr:\n  sta tmp2\n  jsr maybe\n  lda tmp2\n  rts\n";
    EXPECT_TRUE(checkOne(maybe, {{{"SOME_OPTION", 0}}}).faults.empty());
    EXPECT_EQ(faultsOf(checkOne(maybe, {{{"SOME_OPTION", 0}}, {{"SOME_OPTION", 1}}})), std::set<std::string>{"r:tmp2"});
    // The header's list is the scratch; the write set goes through calls and tail jumps.
    const scratch::Report r = checkOne(std::string(kPrelude) + "via:\n  jmp clobber\nboth:\n  jsr via\n  sta tmp3\n  rts\n");
    EXPECT_EQ(r.bytes, (std::vector<std::string>{"ptr", "ptr+1", "tmp", "tmp2", "tmp3", "tmp_x"}));
    EXPECT_EQ(r.writes.at("both"), (std::vector<std::string>{"ptr+1", "tmp", "tmp3"}));
}

// The left spawn walk keeps the entry's number in tmp3 / tmp4 across jsr spawn_entry, and
// spawn_entry > init_spawned > set_state > state_looks writes tmp3: the lines as the engine had
// them (the routines the walk reaches on the way that don't matter here are left out).
const char* const kSpawnWalk = R"(;   ptr, ptr2, tmp..tmp5   scratch
.segment "ZEROPAGE"
ptr:   .res 2
ptr2:  .res 2
tmp:   .res 1
tmp2:  .res 1
tmp3:  .res 1
tmp4:  .res 1
tmp5:  .res 1
.segment "CODE"
edges_walk:
@left_back:                         ; the left edge going left: the entry before spawns
  lda spawn_ln
  ora spawn_ln+1
  beq @done
  lda spawn_l
  sec
  sbc #SPAWN_SIZE
  sta spawn_at
  lda spawn_l+1
  sbc #0
  sta spawn_at+1
  jsr entry_dx
  bmi @done
  lda spawn_ln
  sec
  sbc #1
  sta tmp3
  lda spawn_ln+1
  sbc #0
  sta tmp4
  lda #1                            ; a slot may come from an object right of the band
  jsr spawn_entry
  bcc :+
  inc spawn_wait                    ; no free slot: it waits
  rts
:
  lda spawn_at
  sta spawn_l
  lda spawn_at+1
  sta spawn_l+1
  lda tmp3
  sta spawn_ln
  lda tmp4
  sta spawn_ln+1
  dec spawn_left
  bne @left_back
  rts
@done:
  dec spawn_wait                    ; both edges reached (unless an entry waits for a slot)
  rts

spawn_entry:
  sta spawn_side
  jsr entry_off
  bcs @pass
  ldx #1                            ; a free slot first
: lda o_type, x
  cmp #$FF
  beq @slot
  inx
  cpx #SLOTS
  bne :-
  sec
  rts
@slot:
  stx slot_i
  ldy #0
  lda (spawn_at), y
  sta o_x, x
  jsr init_spawned
@pass:
  clc
  rts

init_spawned:
  ldy #SPAWN_TYPE
  lda (spawn_at), y
  sta o_type, x
  lda tmp3
  sta o_spawn, x
  lda tmp4
  sta o_spawn_hi, x
  lda #0
  jmp set_state

set_state:
  sta tmp
  ldy #D_STATES
  lda tmp
  cmp (def_ptr), y
  bcs @done
  sta o_state, x
  jsr state_looks
@done:
  rts

state_rules:
  ldy #S_TRANS
  lda (st_ptr), y
  sta ptr
  iny
  lda (st_ptr), y
  sta ptr+1
  ldy #0
  rts

state_looks:
  lda #0
  sta tmp2                          ; the flags
  jsr state_rules
@rule:
  lda (ptr), y
  cmp #$FF
  beq @done
  cmp #16                           ; (a trigger the engine doesn't know never holds)
  bcs @next
  sty tmp3
  tay
  lda rule_flags, y
  ora tmp2
  sta tmp2
  ldy tmp3
@next:
  iny
  iny
  iny
  bne @rule
@done:
  lda tmp2
  sta o_rmask, x
  rts

entry_dx:
entry_off:
  clc
  rts
)";

TEST(EngineScratch, FindsTheLeftSpawnWalksLostEntryNumber) {
    const scratch::Report r = checkOne(kSpawnWalk);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.unfollowed.empty());
    ASSERT_EQ(faultsOf(r), std::set<std::string>{"edges_walk:tmp3"});
    const scratch::Fault& f = r.faults[0];
    EXPECT_EQ(f.callee, "spawn_entry");
    EXPECT_EQ(f.line, lineOf(kSpawnWalk, "  jsr spawn_entry"));
    EXPECT_EQ(f.readLine, lineOf(kSpawnWalk, "  lda tmp3", f.line));  // on its way into spawn_ln
    EXPECT_EQ(r.writes.at("spawn_entry"), (std::vector<std::string>{"ptr", "ptr+1", "tmp", "tmp2", "tmp3"}));
}

// An earlier engine's Game Over: its frames counted in tmp5 across jsr wait_frame, whose oam_turns
// came to write tmp5 (the old lines; the routines they call that don't touch the scratch are stubs).
const char* const kGameOver = R"(;   ptr, ptr2, tmp..tmp5, tmp_x, tmp_y   scratch
.segment "ZEROPAGE"
ptr:   .res 2
ptr2:  .res 2
tmp:   .res 1
tmp2:  .res 1
tmp3:  .res 1
tmp4:  .res 1
tmp5:  .res 1
tmp_x: .res 1
tmp_y: .res 1
.segment "CODE"
; The Game Over screen (when there is one) for about four seconds or until Start, then the title.
game_over:
  jsr keep_hiscore
.if HAS_GAMEOVER
  lda #2
  sta screen_mode
  lda #<gameover_data
  ldx #>gameover_data
  ldy #GAMEOVER_PAL
  jsr show_still
  lda #GAMEOVER_SONG
  jsr play_song
  lda #240
  sta tmp5
: jsr wait_frame
  lda pressed
  and #BTN_START
  bne :+
  dec tmp5
  bne :-
:
.endif
  jmp title

wait_frame:
  lda #0
  sta frame_ready
  jsr oam_turns                     ; the crowd's next turn, in the time left
: lda frame_ready
  beq :-
  lda buttons
  sta tmp
  jsr read_pad
: sta tmp2
  jsr read_pad
  cmp tmp2
  bne :-
  sta buttons
  rts

oam_turns:
  lda oam_count                     ; a page to count
  bne :+
  rts
: lda #0
  sta oam_count
  sta tmp5                          ; objects found whole
  lda oam_start
  sta tmp_y                         ; the page's first object
  rts

keep_hiscore:
show_still:
play_song:
read_pad:
title:
  rts
)";

TEST(EngineScratch, FindsTheGameOverCountLostInWaitFrame) {
    const scratch::Report r = checkOne(kGameOver);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.unfollowed.empty());
    ASSERT_EQ(faultsOf(r), std::set<std::string>{"game_over:tmp5"});
    EXPECT_EQ(r.faults[0].line, lineOf(kGameOver, ": jsr wait_frame"));
    EXPECT_EQ(r.faults[0].readLine, lineOf(kGameOver, "  dec tmp5"));
    EXPECT_EQ(r.writes.at("wait_frame"), (std::vector<std::string>{"tmp", "tmp2", "tmp5", "tmp_y"}));
}

// The engine and every shipped module, for both Game Types, every way the Game Options set the
// code that is assembled.
TEST(EngineScratch, TheShippedSourcesKeepTheirCallersScratchBytes) {
    for (const char* gameType : {"platformer", "topdown"}) {
        SCOPED_TRACE(gameType);
        const scratch::Report r = scratch::checkShipped(std::string(PIXAROON_TEST_DATA) + "/../../templates", gameType);
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_GE(r.bytes.size(), 9u);  // ptr, ptr2, tmp..tmp5 at least
        for (const scratch::Fault& f : r.faults) ADD_FAILURE() << f.text();
        for (const std::string& p : r.problems) ADD_FAILURE() << p;
        for (const std::string& u : r.unfollowed) ADD_FAILURE() << "can't follow " << u << ": add a note of what it may write";
        // The shipped modules' hooks, which keep to what MODULES.txt allows a hook (a problem
        // above where one doesn't): those its list names and those the engine calls itself.
        const std::set<std::string> hooks(r.hooks.begin(), r.hooks.end());
        EXPECT_EQ(hooks, (std::set<std::string>{"pause_frame", "sfx_init", "sfx_play", "sfx_update"}));
    }
}

// Copies of the shipped sources with faults planted, each of which the check must refuse; the
// shipped sources themselves pass (above).
TEST(EngineScratch, RefusesAHookThatWritesMoreAndAReturnsNoteItsRoutineDoesntWrite) {
    namespace fs = std::filesystem;
    const fs::path shipped = fs::path(PIXAROON_TEST_DATA) / "../../templates";
    const std::string propsNote =
        "; changes (no caller keeps anything there). The busiest routine of all (most objects look at 8\n"
        "; or more tiles a frame): keep it short.\ntile_props_at:\n";
    struct Plant {
        const char* what;
        const char* file;  // under templates/
        std::vector<std::pair<std::string, std::string>> edits;
        std::set<std::string> faults;
        std::vector<std::string> problems;  // the start of each problem the check reports
    };
    const Plant plants[] = {
        {"the engine's effect hook writes tmp_y, which no caller of play_sound keeps",
         "engine/modules/sfx/module.s",
         {{"sfx_play:\n", "sfx_play:\n  sty tmp_y\n"}},
         {},
         {"the hook sfx_play writes tmp_y"}},
        {"a hook MODULES.txt lists writes tmp_x",
         "platformer/modules/pause/module.s",
         {{"pause_frame:\n", "pause_frame:\n  stx tmp_x\n"}},
         {},
         {"the hook pause_frame writes tmp_x"}},
        {"a result its routine never writes", "engine/engine_objects.s",
         {{propsNote, "; changes (no caller keeps anything there) (scratch: returns tmp3).\ntile_props_at:\n"}}, {},
         {"engine_objects.s:"}},
        // tile_props_at calls a routine that uses tmp_x as its scratch and says it returns tmp_x:
        // ladder_top, which keeps tmp_x across it, loses it.
        {"a result only a callee's scratch holds hides its caller's loss",
         "engine/engine_objects.s",
         {{propsNote, "; changes (no caller keeps anything there) (scratch: returns tmp_x).\ntile_props_at:\n  jsr props_scratch\n"},
          {"; The properties of the tile at level pixel", "props_scratch:\n  stx tmp_x\n  rts\n\n; The properties of the tile at level pixel"}},
         {"ladder_top:tmp_x"},
         {"engine_objects.s:"}},
        // tile_props_at writes tmp_x on one path only and says it returns tmp_x: on the other, what
        // ladder_top kept there is still there, and ladder_top loses it wherever the write is made.
        {"a result written on one path only hides its caller's loss",
         "engine/engine_objects.s",
         {{propsNote, "; changes (no caller keeps anything there) (scratch: returns tmp_x).\ntile_props_at:\n"
                      "  cpy #3\n  bne @kept\n  sty tmp_x\n@kept:\n"}},
         {"ladder_top:tmp_x"},
         {"engine_objects.s:"}},
        {"the same write without the note", "engine/engine_objects.s",
         {{"tile_props_at:\n", "tile_props_at:\n  cpy #3\n  bne @kept\n  sty tmp_x\n@kept:\n"}}, {"ladder_top:tmp_x"}, {}},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        TempDir dir("engine_scratch");
        ASSERT_TRUE(dir.ok());
        std::error_code ec;
        fs::copy(shipped, dir.path, fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        std::string text = readAll(dir.path / plant.file);
        for (const auto& e : plant.edits) {
            const size_t at = text.find(e.first);
            ASSERT_NE(at, std::string::npos) << e.first;
            text.replace(at, e.first.size(), e.second);
        }
        dir.write(plant.file, text);
        const scratch::Report r = scratch::checkShipped(dir.str(), "platformer");
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_EQ(faultsOf(r), plant.faults);
        ASSERT_EQ(r.problems.size(), plant.problems.size()) << (r.problems.empty() ? "" : r.problems[0]);
        for (size_t k = 0; k < r.problems.size(); ++k) EXPECT_EQ(r.problems[k].rfind(plant.problems[k], 0), 0u) << r.problems[k];
    }
}

}  // namespace
