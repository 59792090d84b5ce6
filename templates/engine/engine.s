; engine.s - the engine both shipped Game Types share. Pixaroon copies it beside main.s into the
; game folder; main.s sets TOPDOWN (0 = platformer, side view with gravity; 1 = top-down) and
; includes it. It reads the generated game_data.inc and game_data.s (see README.txt for the list).
;
; The game: the title screen (when the project has one) waits for Start; play starts at the
; level's or the world's start with LIVES lives; the player and every object run the states of
; the object tables (movement, speeds in 8.8 fixed point, animations, transitions); the spawn
; lists bring objects in when their screen shows; touches hurt, stomp, collect and carry; the HUD's
; numbers and meters show live values; the game over and ending screens close the game. Each game
; event (jump, hurt, stomp, pickup, die, level end, shot) plays its sound: the modules' sound hook
; may take it over, else modules/sfx plays a short effect of its own. Each song the game starts
; (the screens', the title's, game over's, the ending's) goes through the same hook first.
; The NMI does the PPU's work first, then steps the sound engines: once a vertical blank, lag
; frames too, so the songs keep their tempo.
; The frame's budget: on the busiest screen the tests play (8 live objects, the HUD, a module,
; music and split bands with a 60-line wavy band, in a level of two screens the player walks
; across and back while the camera follows) the main loop ends on line 238 of 262 at most (29459
; cycles after the NMI, 99% of the frame, with the camera crossing a column; about 26600 standing
; still), and no frame lags: a wavy band's IRQs wait for each 2-line step's horizontal blank,
; which takes about half of its lines' time. A frame whose camera moves adds about 1500 cycles
; (band positions, spawn edges, the wave table in the NMI), one that crosses an 8-pixel column
; about 600 more (column_fill) and 500 in the next NMI (column_write); with smooth up / down a
; column takes about 2100 (column_fill_v) and a tile row the camera crosses about 1100 more
; (row_fill) and 650 in the NMI (row_write): the smooth up / down tests' worst frame ends about
; 14200 cycles after the NMI, and their vertical blanks' PPU work (a row, a column, the sprites)
; about 1900 (of 2273). Modules' hooks share the rest. Spawning looks at SPAWN_STEP entries a
; frame at most. With NROM and a split HUD the main loop first waits for sprite 0's hit under the
; HUD (about HUD_ROWS * 8 + 20 lines from the NMI).
; A level (level layout) scrolls left and right: the camera (cam_x) follows the player and the
; columns it brings into view stream into the nametables (see show_level and camera). The world
; layout (top-down) shows one screen at a time; its next screen comes in without a blank frame:
; it goes into the other nametable a few rows a vertical blank while the old one shows and play
; pauses, then one vertical blank switches to it (swap_screen). With MMC3 and the Scroll
; Preview's split bands (the split tables), the MMC3 scanline IRQ walks down the screen every
; frame and gives each band its own X scroll for the camera.
; Smooth up / down (the Game Option SCROLL_VERTICAL 2): the Map's rows are one tall world with
; one spawn list (world_spawns), play starts on START_ROW, and the camera follows the player up
; and down through the rows as well as left and right (cam_y; tile rows stream in as columns
; do); the world's right end ends the game. Its HUD (SMOOTH_HUD): none, the
; fields drawn with sprites at the OAM page's start, or with MMC3 the status bar in nametable 2
; (four-screen VRAM, the iNES header's bit) split off by the MMC3's IRQ at its bottom.
;
; Edit freely: a build never overwrites a file you changed.
;
; Zero page (101 bytes; the world layout 2 more, smooth up / down 22 more):
;   frame_ready, nmi_count    set by the NMI at every vertical blank
;   frame_end                 written when a frame's work is done (an emulator can time it)
;   cam_x                     the camera: the level pixel at the view's left edge, 16 bit
;   cam_y, cam_row, cam_off, cam_scr   smooth up / down: the world line at the view's top, its
;                             Map row and line there (the Y scroll), the row's first screen
;   view_y, vs_*, tp_line     the Y scroll the NMI writes; the up / down streaming's scratch
;   bar_y, bar_lo, bar_n, bar_en, bar_irq   the status bar's IRQ: the world's nametable line
;                             under the bar, and the second IRQ where the world's field wraps
;   nmi_row                   the NMI wrote a tile row: the HUD's tiles wait a vertical blank
;   tx_h, nxh                 the high bytes of the x that tile_props_at reads (with tmp) and of a
;                             move's new x (with nx)
;   scroll_new, view_x, view_ctrl   the main loop published its frame's scroll; the scroll the NMI
;                             writes (X's low byte; PPUCTRL with X's bit 8)
;   nmi_tmp, col_direct       the NMI's scratch; column_fill writes the PPU itself (rendering off)
;   nt_shown, nt_hud          world layout: the nametable on show (PPUCTRL's bits) and the one the
;                             HUD's fields go to (PPU address bits): they differ while a screen
;                             change is on its way in
;   buttons, pressed, released  the pad now, new this frame, let go this frame
;   paused, snd_id            pause (modules/pause reads it), the sound the sound hook receives
;   song_now                  the song playing, $FF none
;   snd_event                 the game event of that sound (SND_JUMP .., SND_SONG for a song); $FF
;                             from a hook: taken over
;   ptr, ptr2, tmp..tmp5, tmp_x, tmp_y, tp_y, nx, nxf, ny, nyf   scratch
;   def_ptr, st_ptr           the object being run: its definition and its current state
;   slot_i                    the object slot a loop is at
;   screen_ptr                the tiles of the screen on show (in its MMC3 bank)
;   lives, health, max_health, score, coins, time, time_tick, hiscore   the game's values (the
;                             HUD shows them through hud_source)
;   game_state, screen_mode   what ends the frame (a life lost, a level's end, the game won) and
;                             what shows (play, title, game over, ending)
;   blink, drop_timer         frames the player can't be hurt / falls through platforms
;   entry_x, entry_y          where the player came on to the screen (a top-down restart)
;   level, screen, level_bank the level (Map row), its screen on show and its MMC3 bank
;   wscreen                   the Map screen on show (world layout)
;   spawn_list, spawn_base    the screen's spawn list (a level: its spawn index), the number of
;                             the screen's first entry among the level's (the world's)
;   spawn_at, spawn_i, spawn_left, spawn_wait   the spawn walk: the entry it goes on from, its
;                             place in the screen's list, the entries it may look at this frame,
;                             and whether it goes on (an entry waits for a free slot)
;   snd_lock, snd_missed      the main code is in a sound engine; the NMI's updates left out meanwhile
;   pickups_left              top-down: the world's pickups not collected yet
;   vram_ready, hud_force, oam_i, rng, still_chr   the NMI's buffer, drawing, chance, CHR
;   oam_ready, oam_order, oam_full   the OAM page is whole (the NMI sends only then), the order
;                             of this frame's sprites, the page has its 64
;   ppu_mask                  PPUMASK, which the NMI writes at each vertical blank
;   bar_on                    the status bar's IRQ runs (smooth up / down, MMC3)
;   split_on, irq_n, irq_x, irq_ctrl, irq_line, irq_latch, irq_left, irq_wave, irq_wctrl,
;   irq_after, irq_steps, irq_lo, irq_nx, irq_nctrl, irq_sy
;                             MMC3 split bands: on while a play screen shows; the next band, the X,
;                             PPUCTRL, first line and count the next IRQ sets, a wavy band's steps
;                             to come, its wave index, PPUCTRL and count after its last step, the
;                             next band's steps, the IRQ's last PPUADDR byte and saved Y
; RAM ($0300 on): 461 bytes and the gone bits, 1 to 256 bytes as the level's (world's) spawn
; entries need (SPAWN_ENTRIES), so 462 to 717; the level layout's scrolling 26 + 2 per screen +
; 30 - the HUDs' rows more (88 at most); with split bands up to 107 more; with HUD sprites up to 32
; more; smooth up / down 104 more and 2 per screen of every row; modules/sfx 10 more:
;   o_* (9 slots)             slot 0 the player, 1-8 objects: type (o_type: the object's index in
;                             Game Objects, $FF a free slot), state, place (o_x, o_xh: 16 bit
;                             across, the level's pixels), speed, spawn entry, ...
;   chr_anim_i, chr_anim_t    each bank-swap animation's frame and how long it has shown
;   walk_x, walk_ctrl, walk_wave, walk_left, walk_latch, walk_after, walk_line   the split
;                             bands of the screen on show, top down (MMC3 with splits only)
;   next_x, next_ctrl, band_cam   each band's X for the camera the main loop published (the NMI
;                             copies it into walk_x / walk_ctrl), and that camera
;   wave_xr, wave_cr, has_wave   a wavy band's 16 steps round the camera: X and PPUCTRL (only
;                             worked out when a band is wavy)
;   scr_lo, scr_hi            level layout: each of the level's screens' tiles (its MMC3 bank;
;                             smooth up / down: every row's)
;   rw_*, ra_*, pub_y, vw_*   smooth up / down: the nametable row and its attribute bytes
;                             the NMI writes next (two runs each; rw_go: one waits),
;                             the Y scroll published, the spawn walk down the entries in view
;   col_buf, col_attr, col_hi, col_lo, col_ahi, col_alo   the column of tiles and attribute
;                             bytes the NMI writes next, and where (col_hi 0: none)
;   cam_col, pub_x, pub_ctrl  the camera's column the nametables hold; the scroll published
;   spawn_l, spawn_ln, spawn_r, spawn_rn, spawn_cam   the spawn walk's two edges (the first
;                             entry at or right of the view's left / right edge, and its number),
;                             and the camera it last looked from
;   music_playing             1 while the music engine plays a song (not one a hook took over)
;   hud_var                   8 bytes a module fills for HUD fields of names the engine doesn't know
;   hud_last                  the value each HUD field shows now
;   hud_spr_t                 smooth up / down with HUD sprites: each one's tile (HUD_SPR_COUNT)
;   vram_buf                  tiles the NMI writes at the next vertical blank
;   gone                      a bit per spawn entry of the level (the world): defeated or collected
;                             (GONE_BYTES: SPAWN_ENTRIES / 8, 256 at most)
;   away                      a bit per entry of the screen's list: gone from the view
;   digit_buf                 a HUD number's digits

.include "game_data.inc"

.ifndef MAPPER
MAPPER = 0
.endif
.ifndef LIVES
LIVES = 3
.endif
.ifndef HUD_BOTTOM_ROWS
HUD_BOTTOM_ROWS = 0
.endif
.ifndef WORLD_W
WORLD_LAYOUT = 0
.else
WORLD_LAYOUT = 1
.endif
.ifndef CHR_ANIM_COUNT
CHR_ANIM_COUNT = 0
.endif
.ifndef SPLIT_COUNT
SPLIT_COUNT = 0
.endif
.ifndef TOP_SPEED
TOP_SPEED = 16
.endif
.ifndef HUD_SPLIT
HUD_SPLIT = 0
.endif
; The split bands play with MMC3 in the level layout (the tables hold none otherwise); the IRQ's
; walk also keeps a top HUD still while the level scrolls.
SPLITS = MAPPER = 4 && (SPLIT_COUNT > 0 || HUD_ROWS > 0) && WORLD_LAYOUT = 0
; NROM in the level layout: sprite 0's hit under the top HUD's last solid pixel splits the HUD
; (scroll 0) from the scrolling level. Without it (HUD_SPLIT 0) the HUD scrolls with the level:
; its rows are in both nametables, so it wraps round whole.
SPR0_SPLIT = MAPPER = 0 && HUD_ROWS > 0 && HUD_SPLIT && WORLD_LAYOUT = 0
HUD_SCROLLS = MAPPER = 0 && HUD_ROWS > 0 && HUD_SPLIT = 0 && WORLD_LAYOUT = 0
HUD_TWICE = HUD_SCROLLS || SPR0_SPLIT ; the top HUD's rows in both nametables
; The IRQ's walk down the screen: with a top HUD, the HUD first (still), then the band above the
; first split from under it; then one entry per split band.
HUD_WALK = HUD_ROWS > 0
WALKS = SPLIT_COUNT + 1 + HUD_WALK
.ifndef SCROLL_VERTICAL
SCROLL_VERTICAL = 0
.endif
.ifndef HUD_NT2_ROWS
HUD_NT2_ROWS = 0
HUD_NT2_TILES = 0
HUD_NT2_ATTR = 0
HUD_SPR_COUNT = 0
.endif
; Smooth up / down (level layout, SCROLL_VERTICAL 2): the Map's rows are one tall world with one
; spawn list (world_spawns); the player goes from row to row (`level` is the row on show).
SMOOTH_V = SCROLL_VERTICAL = 2 && WORLD_LAYOUT = 0
; Its HUD: the fields drawn with sprites (hud_spr_*), or with MMC3 the status bar in nametable 2
; (four-screen VRAM), split off by the MMC3's IRQ two lines above BAR_LINE.
HUD_SPRITES = SMOOTH_V && HUD_SPR_COUNT > 0
STATUS_BAR = SMOOTH_V && MAPPER = 4 && HUD_NT2_ROWS > 0
BAR_LINE = (HUD_NT2_ROWS + 3) * 8   ; the first line of the world under the status bar
IRQ_ON = SPLITS || STATUS_BAR
.ifndef FS_ENGINE
FS_ENGINE = 0                       ; 1: music/famistudio_ca65.s, the user's FamiStudio sound engine
.endif
MUSIC_ON = HAS_MUSIC && FS_ENGINE
.ifndef SPAWN_ENTRIES
SPAWN_ENTRIES = 256                 ; the most spawn entries a level (the world) numbers: 2048 at most
.endif
GONE_BYTES = (SPAWN_ENTRIES + 7) / 8 + (SPAWN_ENTRIES = 0)
.if GONE_BYTES > 256
.error "More than 2048 spawn entries: the gone bits don't fit"
.endif
SPAWN_STEP = 4                      ; the entries the spawn walk looks at in a frame of play
.ifndef ATTACK_STATE
ATTACK_STATE = $FF
ATTACK_REACH = 12
.endif

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
JOYPAD1   = $4016

BTN_A      = $80
BTN_B      = $40
BTN_SELECT = $20
BTN_START  = $10
BTN_UP     = $08
BTN_DOWN   = $04
BTN_LEFT   = $02
BTN_RIGHT  = $01

.if SPRITES_TALL
CTRL_ON = %10101000
FALLBACK_TILE = 1
.else
CTRL_ON = %10001000
FALLBACK_TILE = 0
.endif
MASK_ON = %00011110

SLOTS    = 9                        ; the player and 8 objects
TOP_LINE = HUD_ROWS * 8             ; the first line under the top HUD

; The game events that make a sound (sfx_map order); play_sound takes one in A.
SND_JUMP   = 0
SND_HURT   = 1
SND_STOMP  = 2
SND_PICKUP = 3
SND_DIE    = 4
SND_LEVEL  = 5
SND_SHOOT  = 6
SND_SONG   = 7                      ; not an event: a song starts (or stops), its number in snd_id

; o_flags bits
F_GROUND  = $01                     ; standing on something
F_ANIMEND = $02                     ; the animation played to its end
F_WALL    = $04                     ; ran into a wall this frame
F_LEDGE   = $08                     ; at a ledge this frame
F_TOUCHED = $10                     ; touched the player (or an enemy, for the player) this frame
F_HURT    = $20                     ; got hurt this frame
F_DYING   = $40                     ; defeated: no more touches
F_CLIMB   = $80                     ; on a ladder (the player)

; Object definitions and states as the object tables lay them out.
D_KIND = 0
D_FLAGS = 1
D_HEALTH = 2
D_DAMAGE = 3
D_POINTS = 4
D_STATES = 7
D_BX = 8
D_STATE_PTR = 12
D_ACT_PTR = 14
D_DIRS = 16
S_MOVE = 0
S_FLAGS = 1
S_SPEED = 2
S_ACCEL = 4
S_FRIC = 6
S_GRAV = 8
S_JUMP = 10
S_MAXF = 12
S_TRANS = 14

; The object tables' constants (the same values game_data.s defines when the project has objects).
KIND_ENEMY = 1
KIND_PICKUP = 2
KIND_SOLID = 3
KIND_PROJECTILE = 4
SF_GRAVITY = $01
SF_LOOP = $04
SF_NO_TURN = $08
SF_REMOVE_AT_END = $10
SF_BEHIND = $20
M_PLAYER_LR = 1
M_PLAYER_8WAY = 2
M_PATROL = 3
M_PATROL_LEDGES = 4
M_CHASE = 5
M_KEEP_GOING = 6
M_FLY_TO_PLAYER = 7
T_DEAD = 13

.import __CHR_SIZE__

.segment "HEADER"
  .byte "NES", $1A
.if MAPPER = 4
  .byte 16
.else
  .byte 2
.endif
  .byte <(__CHR_SIZE__ / 8192)
  .byte <((MAPPER & $0F) << 4) | 1 | (STATUS_BAR << 3)  ; (bit 3: four-screen VRAM for the status bar)
  .byte MAPPER & $F0
  .res 8, 0

.segment "ZEROPAGE"
frame_ready: .res 1
nmi_count:   .res 1
buttons:     .res 1
pressed:     .res 1
released:    .res 1
paused:      .res 1
snd_id:      .res 1
song_now:    .res 1                 ; the song playing ($FF none)
snd_event:   .res 1                 ; the sound's event (SND_*, SND_SONG); $FF from a hook: taken over
ptr:         .res 2
ptr2:        .res 2
tmp:         .res 1
tmp2:        .res 1
tmp3:        .res 1
tmp4:        .res 1
tmp5:        .res 1
def_ptr:     .res 2
st_ptr:      .res 2
screen_ptr:  .res 2
lives:       .res 1
health:      .res 1
max_health:  .res 1
score:       .res 2
coins:       .res 1
time:        .res 2
time_tick:   .res 1
hiscore:     .res 2
level:       .res 1
screen:      .res 1
level_bank:  .res 1
wscreen:     .res 1
spawn_list:  .res 2
spawn_base:  .res 2                 ; the number of the screen's first entry among the level's / world's
spawn_at:    .res 2                 ; the entry the spawn walk goes on from
spawn_i:     .res 1                 ; its place in the screen's list (a screen has at most 255)
spawn_left:  .res 1                 ; the entries the walk may still look at this call
spawn_wait:  .res 1                 ; the walk hasn't reached the list's end: go on next frame
snd_lock:    .res 1                 ; the main code is in a sound engine: the NMI leaves it alone
snd_missed:  .res 1                 ; updates the NMI left out meanwhile
vram_ready:  .res 1
hud_force:   .res 1
blink:       .res 1                 ; the player can't be hurt while it counts down
drop_timer:  .res 1                 ; the player falls through platforms while it counts down
entry_x:     .res 1                 ; where the player came on to this screen (a restart's place)
entry_y:     .res 1
game_state:  .res 1                 ; 0 play, 1 lost a life, 2 level end, 3 game won
screen_mode: .res 1                 ; what shows: 0 play, 1 title, 2 game over, 3 ending
pickups_left: .res 2               ; top-down: the world's pickups not collected yet
rng:         .res 1
oam_i:       .res 1
slot_i:      .res 1                 ; the object slot a loop is at
nx:          .res 1                 ; a move's new place
nxf:         .res 1
ny:          .res 1
nyf:         .res 1
tp_y:        .res 1
still_chr:   .res 1
tmp_x:       .res 1
tmp_y:       .res 1
split_on:    .res 1                 ; the split IRQ runs (a play screen shows)
irq_n:       .res 1                 ; the band entry the next band-start IRQ sets
irq_x:       .res 1                 ; what the next IRQ writes: X scroll
irq_ctrl:    .res 1                 ; and PPUCTRL (its nametable bit is X's bit 8)
irq_left:    .res 1                 ; a wavy band's 2-line steps still to come
irq_wave:    .res 1                 ; the wave table index of its next step
irq_wctrl:   .res 1                 ; its PPUCTRL before the wave's sign
irq_after:   .res 1                 ; the count from its last step to the next band
irq_sy:      .res 1                 ; Y while the IRQ runs
irq_line:    .res 1                 ; the line the next IRQ's scroll starts on
irq_latch:   .res 1                 ; the count the next IRQ sets as it starts (to the one after)
irq_lo:      .res 1                 ; the IRQ's last PPUADDR write: coarse Y and X
irq_nx:      .res 1                 ; a wavy band's step after the next: its X
irq_nctrl:   .res 1                 ; and PPUCTRL
irq_steps:   .res 1                 ; the next band's wavy steps after its first
oam_ready:   .res 1                 ; 1 while the OAM page is whole: the NMI sends it only then
oam_order:   .res 1                 ; draw_sprites' order this frame (bit 0: backwards)
oam_full:    .res 1                 ; the OAM page has its 64 sprites
ppu_mask:    .res 1                 ; PPUMASK, which the NMI writes at each vertical blank
frame_end:   .res 1                 ; written when a frame's work is done: an emulator can time it
.if WORLD_LAYOUT
nt_shown:    .res 1                 ; the nametable on show (PPUCTRL's bits: 0 or 1)
nt_hud:      .res 1                 ; the one the HUD's fields go to (PPU address high byte: $00 or $04)
.endif
cam_x:       .res 2                 ; the camera: the level pixel at the view's left edge (16 bit)
tx_h:        .res 1                 ; the high byte (screen) of the x in tmp that tile_props_at reads
nxh:         .res 1                 ; a move's new place across: its high byte
scroll_new:  .res 1                 ; the main loop published a frame's scroll (and maybe a column)
view_x:      .res 1                 ; the scroll the NMI writes: X's low byte
view_ctrl:   .res 1                 ; and PPUCTRL, its nametable bit X's bit 8
nmi_tmp:     .res 1                 ; the NMI's own scratch
col_direct:  .res 1                 ; column_fill writes the nametable itself (rendering off)
bar_on:      .res 1                 ; the status bar's IRQ runs (a play screen shows)
.if SMOOTH_V
cam_y:       .res 2                 ; smooth up / down: the world line at the view's top (16 bit)
cam_row:     .res 1                 ; and that line's row (cam_y / 240)
cam_off:     .res 1                 ; and its line in the row (cam_y mod 240: the Y scroll)
cam_scr:     .res 1                 ; cam_row * LEVEL_SCREENS: its first screen in scr_lo / scr_hi
cam_org:     .res 1                 ; cam_off's tile row's top (cam_off & $F8): objects' y count
cam_fine:    .res 1                 ; from there (o_y), so they keep the tile grid; cam_off & 7
view_y:      .res 1                 ; the Y scroll the NMI writes
vs_a:        .res 1                 ; the up / down streaming's scratch
vs_b:        .res 1
vs_t:        .res 1
vs_s:        .res 1
vs_j:        .res 1
vs_k:        .res 1
vs_base:     .res 1
tp_line:     .res 1                 ; tile_props_at's line in its Map row (smooth up / down)
bar_y:       .res 1                 ; status bar: the world's nametable line at BAR_LINE
bar_lo:      .res 1                 ; and the last PPUADDR byte the IRQ writes for it
bar_n:       .res 1                 ; the count from its IRQ to the wrap's
bar_en:      .res 1                 ; 1: the wrap's IRQ comes
bar_irq:     .res 1                 ; the next IRQ is the wrap's
nmi_row:     .res 1                 ; this vertical blank wrote a row (the HUD's tiles wait)
.endif

.segment "OAM"
oam: .res 256

.segment "BSS"
o_type:  .res SLOTS                 ; $FF = a free slot
o_state: .res SLOTS
o_dir:   .res SLOTS                 ; 0 right, 1 left, 2 up, 3 down
o_face:  .res SLOTS                 ; 0 right, 1 left (the last way across)
o_x:     .res SLOTS
o_xh:    .res SLOTS                 ; x's high byte: the level's screen (0 in the world layout)
o_xf:    .res SLOTS
o_y:     .res SLOTS
o_yf:    .res SLOTS
o_vxl:   .res SLOTS                 ; speed across, 8.8 signed
o_vxh:   .res SLOTS
o_vyl:   .res SLOTS                 ; speed down
o_vyh:   .res SLOTS
o_timer: .res SLOTS                 ; frames in this state
o_anim:  .res SLOTS                 ; the animation step
o_atime: .res SLOTS                 ; frames shown of it
o_hp:    .res SLOTS
o_flags: .res SLOTS
o_blink: .res SLOTS
o_spawn: .res SLOTS                 ; its spawn entry's number, low byte
o_spawn_hi: .res SLOTS              ; and high byte ($FF: not from a spawn list)
o_kind:  .res SLOTS
o_bx:    .res SLOTS                 ; its body box from the origin
o_by:    .res SLOTS
o_bw:    .res SLOTS
o_bh:    .res SLOTS
o_dx:    .res SLOTS                 ; how far it moved across this frame (carrying)
o_akey:  .res SLOTS                 ; the facing its animation table was looked up for ($FF: anew)
o_aptr_lo: .res SLOTS               ; that table
o_aptr_hi: .res SLOTS
o_aflip: .res SLOTS                 ; and its flip
chr_anim_i: .res 4                  ; each CHR animation's frame
chr_anim_t: .res 4                  ; and the frames it has shown it
.if SPLITS
walk_x:     .res WALKS              ; each band's X scroll (low byte; wavy: from the wave table)
walk_ctrl:  .res WALKS              ; its PPUCTRL, with X's bit 8 as the nametable bit
walk_wave:  .res WALKS              ; wavy: the wave index of its first line; $FF for the others
walk_left:  .res WALKS              ; wavy: its steps after the first
walk_latch: .res WALKS              ; the IRQ count set at its start (entry 0: by the NMI)
walk_after: .res WALKS              ; wavy: the count set at its last step
walk_line:  .res WALKS              ; its first line
next_x:     .res WALKS              ; each band's X for the camera the main loop published
next_ctrl:  .res WALKS
wave_xr:    .res 16                 ; a wavy band's 2-line steps around the camera: X's low byte
wave_cr:    .res 16                 ; and PPUCTRL (X's bit 8)
band_cam:   .res 2                  ; the camera band_scroll last worked for
has_wave:   .res 1                  ; a band is wavy (wave_xr / wave_cr are needed)
.endif
music_playing: .res 1               ; 1 while the music engine plays a song
hud_var: .res 8
hud_last: .res 16
.if HUD_SPRITES
hud_spr_t: .res HUD_SPR_COUNT       ; the HUD sprites' tiles ($FF a space: not shown)
.endif
vram_buf: .res 112
gone:    .res GONE_BYTES            ; a bit per spawn entry of the level (world): defeated or collected
away:    .res 32                    ; a bit per entry of the screen's list: gone from the view
.if !WORLD_LAYOUT
.if SMOOTH_V
scr_lo:  .res LEVEL_SCREENS * LEVEL_COUNT  ; every row's screens' tiles, row by row
scr_hi:  .res LEVEL_SCREENS * LEVEL_COUNT
rw_b1:   .res 33                    ; a nametable row the NMI writes: two runs, each backwards
rw_b2:   .res 33                    ; from its count (index 1 on), and where
ra_b1:   .res 9                     ; and its attribute bytes likewise
ra_b2:   .res 9
rw_n2:   .res 1
ra_n2:   .res 1
rw_go:   .res 1                     ; a row waits for the NMI
rw_h1:   .res 1
rw_l1:   .res 1
rw_h2:   .res 1
rw_l2:   .res 1
rw_n1:   .res 1                     ; the first run's tiles
ra_h1:   .res 1
ra_l1:   .res 1
ra_h2:   .res 1
ra_l2:   .res 1
ra_n1:   .res 1
pub_y:   .res 1                     ; the Y scroll published
vw_at:   .res 2                     ; the spawn rows' walk: its entry and its number
vw_n:    .res 2
vw_cam:  .res 1                     ; the camera's 8-line step it started from
vw_left: .res 1
.else
scr_lo:  .res LEVEL_SCREENS         ; the tiles of each of the level's screens (in its MMC3 bank)
scr_hi:  .res LEVEL_SCREENS
.endif
col_buf: .res 30 - HUD_ROWS - HUD_BOTTOM_ROWS  ; a column of tiles the NMI writes down the nametable
col_attr: .res 8                    ; and its attribute column
col_hi:  .res 1                     ; the column's PPU address ($00: none waits)
col_lo:  .res 1
col_ahi: .res 1                     ; its attribute column's address: high byte, low byte of row 0
col_alo: .res 1
cam_col: .res 2                     ; the camera's 8-pixel column the nametable was last brought to
pub_x:   .res 1                     ; the scroll the main loop publishes for the next vertical blank
pub_ctrl: .res 1
spawn_l: .res 2                     ; the spawn walk at the view's left edge: the first entry right
spawn_ln: .res 2                    ; of it, and its number
spawn_r: .res 2                     ; at the view's right edge: the first entry right of it
spawn_rn: .res 2
spawn_cam: .res 2                   ; the camera spawn_edges last looked from
.endif

.segment "CODE"

; The FamiStudio sound engine (the user's own copy, which the build puts in music/ when it is
; beside the music export) with the songs and effects; the song settings come from game_data.inc.
.if MUSIC_ON
FAMISTUDIO_CFG_EXTERNAL = 1
FAMISTUDIO_CFG_NTSC_SUPPORT = 1
.if HAS_FS_SFX
FAMISTUDIO_CFG_SFX_SUPPORT = 1
FAMISTUDIO_CFG_SFX_STREAMS = 1
.endif
.if HAS_DPCM
.ifndef FAMISTUDIO_CFG_DPCM_SUPPORT
FAMISTUDIO_CFG_DPCM_SUPPORT = 1             ; the songs have samples: the DPCM channel plays them
.endif
.endif
.define FAMISTUDIO_CA65_ZP_SEGMENT ZEROPAGE
.define FAMISTUDIO_CA65_RAM_SEGMENT BSS
.define FAMISTUDIO_CA65_CODE_SEGMENT CODE
.include "music/famistudio_ca65.s"
.segment "RODATA"
.include "music/song.s"
.if HAS_FS_SFX
.include "music/sfx.s"
.endif
.segment "CODE"
.endif

; The song export's DPCM samples, at the address the build gave them (FAMISTUDIO_DPCM_OFF,
; the engine's setting): the build links with -D __DPCM_START__ at the same address, where the
; linker configuration's DPCM area starts, in PRG that stays mapped at $C000-$FFF9. The link fails
; when they'd land anywhere else or overlap the code.
.if HAS_DPCM
.segment "DPCM"
dpcm_samples:
  .incbin "music/song.dmc"
.assert dpcm_samples = FAMISTUDIO_DPCM_OFF, lderror, "DPCM samples not at FAMISTUDIO_DPCM_OFF"
.segment "CODE"
.endif

; After the music engine: a module (modules/sfx) can see its symbols.
.include "modules.s"

; ---------------------------------------------------------------------------------------------
; Start-up, game flow

; The start-up after reset (in the fixed last page), which has set the MMC3's bank mode first.
power_on:
  ldx #$FF
  txs
  inx
  stx PPUCTRL
  stx PPUMASK
  stx $4010
  lda #$40
  sta $4017
  bit PPUSTATUS
@vblank1:
  bit PPUSTATUS
  bpl @vblank1
  lda #0
  tax
@clear:
  sta $00, x
  sta $0300, x
  sta $0400, x
  sta $0500, x
  sta $0600, x
  sta $0700, x
  inx
  bne @clear
@vblank2:
  bit PPUSTATUS
  bpl @vblank2
.if MAPPER = 4
  lda #LEVEL_CHR
  jsr map_chr
  lda #0
  sta $A000                         ; vertical mirroring: the level's columns side by side
  sta $E000                         ; no scanline IRQ until a play screen shows
.endif
  lda #CTRL_ON
  sta view_ctrl
  lda #$5A
  sta rng
  lda #MASK_ON
  sta ppu_mask
  jsr hide_sprites
  lda #$FF
  sta song_now
  jsr modules_init
.if MUSIC_ON
  ldx #<MUSIC_DATA
  ldy #>MUSIC_DATA
  lda #1                            ; NTSC
  jsr famistudio_init
.if HAS_FS_SFX
  ldx #<SFX_DATA
  ldy #>SFX_DATA
  jsr famistudio_sfx_init
.endif
.endif
.if IRQ_ON
  cli                               ; the MMC3's IRQ is the only one on ($4017 and $4010 keep theirs off)
.endif

; The title screen waits for Start; without one the game starts at once.
title:
.if HAS_TITLE
  lda #1
  sta screen_mode
.if MAPPER = 4
  lda #TITLE_CHR
  sta still_chr
.endif
  lda #<title_data
  ldx #>title_data
  ldy #TITLE_PAL
  jsr show_still
  lda #TITLE_SONG
  jsr play_song
: jsr wait_frame
  lda pressed
  and #BTN_START
  beq :-
.endif

; A new game: LIVES lives, score 0, the start of the first level or of the world.
new_game:
  lda #LIVES
  sta lives
  lda #0
  sta score
  sta score+1
  sta coins
  sta paused
  jsr clear_gone
.if WORLD_LAYOUT
  lda #<WORLD_PICKUPS
  sta pickups_left
  lda #>WORLD_PICKUPS
  sta pickups_left+1
  lda #START_SCREEN
  sta wscreen
  lda #START_X
  sta entry_x
  lda #START_Y
  sta entry_y
.else
  lda #START_ROW
  sta level
.endif

; The level's start (level layout), or the place the player came on to this screen (world).
start_life:
  jsr reset_player
.if SMOOTH_V
  lda #START_ROW                    ; every life starts in the start's row
  sta level
.endif
.if !WORLD_LAYOUT
  jsr level_start
.endif
  jsr show_screen

main_loop:
  jsr wait_frame
.if SPR0_SPLIT
  jsr sprite0_split
.endif
  lda pressed
  and #BTN_START
  beq :+
  lda paused
  eor #1
  sta paused
: lda paused
  bne @drawn
  jsr update_player
  jsr update_objects
  jsr touches
  jsr tick_time
  lda game_state
  beq @playing
  cmp #1
  beq lose_life
  cmp #2
  bne :+
  jmp next_level
: jmp game_won
@playing:
.if WORLD_LAYOUT
  jsr edges
  lda #SPAWN_STEP
  jsr spawn_objects
.else
.if SMOOTH_V
  jsr camera_y
.endif
  jsr camera
  lda #SPAWN_STEP
  jsr spawn_edges
.if SMOOTH_V
  jsr row_stream
  jsr spawn_rows
.endif
.endif
@drawn:
  jsr hud_update
.if !WORLD_LAYOUT
  jsr publish_scroll
.endif
  jsr draw_sprites
  jsr modules_frame
  sta frame_end
  jmp main_loop

; A life is lost: the next one restarts, the last one ends the game.
lose_life:
  lda #SND_DIE
  jsr play_sound
  dec lives
  beq game_over
  jmp start_life

; The Game Over screen (when there is one) for about four seconds or until Start, then the title.
game_over:
  jsr keep_hiscore
.if HAS_GAMEOVER
  lda #2
  sta screen_mode
.if MAPPER = 4
  lda #GAMEOVER_CHR
  sta still_chr
.endif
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

; The game is won: the Ending screen (when there is one) until Start, then the title.
game_won:
  lda #3
  sta game_state
  jsr keep_hiscore
.if HAS_ENDING
  lda #3
  sta screen_mode
.if MAPPER = 4
  lda #ENDING_CHR
  sta still_chr
.endif
  lda #<ending_data
  ldx #>ending_data
  ldy #ENDING_PAL
  jsr show_still
  lda #ENDING_SONG
  jsr play_song
: jsr wait_frame
  lda pressed
  and #BTN_START
  beq :-
.endif
  jmp title

; The end of a level row: the next row, or the ending after the last one. Top-down, the world's
; end (its last pickup collected): the ending.
next_level:
  lda #SND_LEVEL
  jsr play_sound
.if SMOOTH_V
  jmp game_won                      ; one tall world: its right end is the game's
.elseif !WORLD_LAYOUT
  inc level
  lda level
  cmp #LEVEL_COUNT
  bcs game_won
  jsr clear_gone
  jmp start_life
.else
  jmp game_won
.endif

; No spawn entry defeated or collected yet. Bound: GONE_BYTES (256 at most; X wraps to 0 there).
clear_gone:
  ldx #0
  txa
: sta gone, x
  inx
  cpx #<GONE_BYTES
  bne :-
  rts

keep_hiscore:
  lda score+1
  cmp hiscore+1
  bcc @done
  bne @keep
  lda score
  cmp hiscore
  bcc @done
@keep:
  lda score
  sta hiscore
  lda score+1
  sta hiscore+1
@done:
  rts

; Waits for the next frame's vertical blank and reads the pad.
wait_frame:
  lda #0
  sta frame_ready
: lda frame_ready
  beq :-
  jsr chr_animate
  ; buttons = held now, pressed = held now and not before, released = held before and not now.
  ; A DMC sample fetch can corrupt a $4016 read (the DMA's extra read clocks the pad's shift
  ; register: a bit lost, a phantom press), so the pad is read until two reads agree.
  lda buttons
  sta tmp
  jsr read_pad
: sta tmp2
  jsr read_pad
  cmp tmp2
  bne :-
  sta buttons
  lda tmp
  eor #$FF
  and buttons
  sta pressed
  lda buttons
  eor #$FF
  and tmp
  sta released
  rts

; One read of the pad into A (bit 7 A .. bit 0 Right); the 1 in tmp3 comes out after 8 bits.
read_pad:
  lda #1
  sta JOYPAD1
  sta tmp3
  lsr a
  sta JOYPAD1
: lda JOYPAD1
  lsr a
  rol tmp3
  bcc :-
  lda tmp3
  rts

; The time counts down a second at a time when the HUD has a time field; at 0 a life is lost.
tick_time:
.if TIME_START > 0
  inc time_tick
  lda time_tick
  cmp #60
  bcc @done
  lda #0
  sta time_tick
  lda time
  ora time+1
  beq @done
  lda time
  sec
  sbc #1
  sta time
  bcs :+
  dec time+1
: lda time
  ora time+1
  bne @done
  lda #1
  sta game_state
@done:
.endif
  rts

; The sound of a game event (A = SND_JUMP .. SND_SHOOT): the modules' sound hook sees the effect
; the project maps to it in snd_id and the event in snd_event; unless a hook took the event over
; (snd_event = $FF), the sfx module plays its own effect for it.
play_sound:
  inc snd_lock
  sta snd_event
  tay
  lda sfx_map, y
  sta snd_id
  txa
  pha
  jsr modules_sound
  lda snd_event
  bmi @taken
.if MUSIC_ON && HAS_FS_SFX
  lda snd_id                        ; the project's FamiStudio effect, through the engine
  cmp #$FF
  beq @own
  ldx #FAMISTUDIO_SFX_CH0
  jsr famistudio_sfx_play
  jmp @taken
@own:
  lda snd_event
.endif
.ifdef sfx_play
  jsr sfx_play
.endif
@taken:
  jsr sound_unlock
  pla
  tax
  rts

; The NMI may update the sounds again; the updates it left out while the main code was in a sound
; engine happen now (checked after the unlock, so an NMI in between can't leave one behind).
sound_unlock:
  dec snd_lock
  lda snd_missed
  beq @done
  inc snd_lock
  dec snd_missed
  jsr sound_frame
  jmp sound_unlock
@done:
  rts

; Once a vertical blank, from the NMI on every screen (lag frames too, so the songs keep their
; tempo): the sounds' next step. Bounded work: an engine update each.
sound_frame:
  tya
  pha
.if MUSIC_ON
  jsr famistudio_update
.endif
.ifdef sfx_update
  jsr sfx_update                    ; after the songs: an effect sounds over the music on its channel
.endif
  pla
  tay
  rts

; The CHR animations of an MMC3 game, at the start of each frame of play (just after the vertical
; blank): each shows its frame's bank in the registers it names (R0, R1 or both: the background's
; 2 KB halves) for the frame's duration, then the next frame, round and round. NROM has one set.
chr_animate:
.if MAPPER = 4 && CHR_ANIM_COUNT > 0
  lda screen_mode
  bne @done
  ldx #0
@next:
  txa
  asl a
  asl a
  tay
  lda chr_anims + 2, y
  sta ptr2
  lda chr_anims + 3, y
  sta ptr2+1
  lda chr_anims, y
  sta tmp                           ; its registers: bit 0 R0, bit 1 R1
  lda chr_anims + 1, y
  sta tmp2                          ; its frame count
  lda chr_anim_i, x
  asl a
  tay
  lda (ptr2), y                     ; the frame's bank, in 1 KB units
  lsr tmp
  bcc :+
  ldy #0
  sty $8000
  sta $8001
  clc
  adc #2                            ; both: R1 shows the second half
: lsr tmp
  bcc :+
  ldy #1
  sty $8000
  sta $8001
: lda chr_anim_i, x
  asl a
  tay
  iny
  inc chr_anim_t, x
  lda chr_anim_t, x
  cmp (ptr2), y                     ; shown for its duration: the next frame
  bcc @kept
  lda #0
  sta chr_anim_t, x
  inc chr_anim_i, x
  lda chr_anim_i, x
  cmp tmp2
  bcc @kept
  lda #0
  sta chr_anim_i, x
@kept:
  inx
  cpx #CHR_ANIM_COUNT
  bne @next
@done:
.endif
  rts

; Song A ($FF: none, silence); the song playing goes on. A new one goes through the modules'
; sound hook first (snd_event = SND_SONG, snd_id = A): a hook that takes it over (snd_event = $FF)
; plays it its own way, and the music engine then stops.
play_song:
  cmp song_now
  beq @same
  inc snd_lock
  sta song_now
  sta snd_id
  lda #SND_SONG
  sta snd_event
  txa
  pha
  lda snd_id
  jsr modules_sound
.if MUSIC_ON
  lda snd_event
  bmi @stop
  lda song_now
  cmp #$FF
  beq @stop
  jsr famistudio_music_play
  lda #1
  bne @done
@stop:
  jsr famistudio_music_stop
  lda #0
@done:
  sta music_playing
.endif
  jsr sound_unlock
  pla
  tax
@same:
  rts

; The song of the screen on show: its Map screen's.
screen_song:
.if WORLD_LAYOUT
  ldy wscreen
  lda world_song, y
.else
  lda level
  asl a
  tay
  lda level_songs, y
  sta ptr2
  lda level_songs + 1, y
  sta ptr2+1
  ldy screen
  lda (ptr2), y
.endif
  jmp play_song

; ---------------------------------------------------------------------------------------------
; Screens

; The player with full health at its start place (the level's, or where it came on to the
; screen), no speed, in its first state.
reset_player:
  lda #0
  sta game_state
  sta screen_mode
  sta blink
  sta drop_timer
  lda #<TIME_START
  sta time
  lda #>TIME_START
  sta time+1
  ldx #0
  lda #PLAYER_TYPE
  sta o_type
  cmp #$FF                          ; no Player object: no player (and 1 health)
  beq @one
  jsr init_slot
  lda o_hp
  bne :+
@one:
  lda #1
: sta health
  sta max_health
.if WORLD_LAYOUT
  lda entry_x
  sta o_x
  lda entry_y
  sta o_y
.endif
  rts

.if !WORLD_LAYOUT
; The level's entry of level_table: its screens, spawns and the player's start.
level_start:
  lda level
  asl a
  asl a
  asl a
  tay
  lda level_table + 7, y
  sta level_bank
  lda level_table + 2, y
  sta spawn_list
  lda level_table + 3, y
  sta spawn_list+1
  lda level_table + 4, y
  sta o_x
  lda level_table + 5, y            ; the start's screen
  cmp #LEVEL_SCREENS
  bcc :+
  lda #0
: sta screen
  sta o_xh
  lda level_table + 6, y
  sta o_y
  rts

; ptr = level A's list of screens.
level_screens_of:
  asl a
  asl a
  asl a
  tay
  lda level_table, y
  sta ptr
  lda level_table + 1, y
  sta ptr+1
  rts
.endif

; Shows the screen on show (level: `screen` of `level`; world: `wscreen`) with the HUD over it,
; its objects, and the player where it is. Rendering is off meanwhile.
show_screen:
  jsr rendering_off
  jsr screen_song
.if MAPPER = 4
  lda #LEVEL_CHR
  jsr map_chr
.endif
  jsr leave_screen
.if WORLD_LAYOUT
  lda wscreen                       ; its palette set, bank and tiles
  jsr world_lookup
.else
.if MAPPER = 4
  lda level_bank
  jsr map_bank
.endif
  lda level
  asl a
  tay
  lda level_pals, y
  sta ptr2
  lda level_pals + 1, y
  sta ptr2+1
  ldy screen                        ; the palette set of the screen the level starts on
  lda (ptr2), y
.endif
  jsr load_palette
.if WORLD_LAYOUT
  lda screen_ptr
  sta ptr
  lda screen_ptr+1
  sta ptr+1
  jsr load_nametable
  jsr hud_draw
  lda spawn_list                    ; the walk starts at the screen's list
  sta spawn_at
  lda spawn_list+1
  sta spawn_at+1
  jsr spawn_all
.else
  jsr show_level
.endif
  jsr draw_sprites
.if SPLITS
  jsr split_setup
.endif
.if STATUS_BAR
  lda #1
  sta bar_on
.endif
.if SMOOTH_V
  jsr scroll_y
.endif
.if !WORLD_LAYOUT
  jsr scroll_all
.endif
  jmp rendering_on

; The objects of the screen before go, none is away yet; the player's place is its entry.
leave_screen:
  ldx #SLOTS - 1
: lda #$FF
  sta o_type, x
  dex
  bne :-
  ldx #31
  lda #0
: sta away, x
  dex
  bpl :-
  lda o_x
  sta entry_x
  lda o_y
  sta entry_y
  rts

; The spawn walk from spawn_at over the screen's whole list at once, as the screen is put up.
spawn_all:
  lda #0
  sta spawn_i
  lda #1
  sta spawn_wait
  lda #0
  jmp spawn_objects

.if SMOOTH_V
; ---------------------------------------------------------------------------------------------
; Smooth up / down: the camera also has a world line (cam_y = cam_row * 240 + cam_off) and
; follows the player up and down with a dead zone, held at the world's top and bottom. Objects'
; y (o_y) count from the top of the view's top tile row (cam_org; the picture is cam_fine lines
; further down), so the tile grid stays where the physics expect it: as that row changes, every
; object moves 8 lines the other way (one leaving the view is removed; its entry comes back as
; its place comes into view again).
; The nametables keep vertical mirroring: a world tile row goes into nametable row (its row in
; its Map row), i.e. world line mod 240, and the Y scroll is cam_off, so the field wraps round
; inside each nametable's 240 lines. Nametable row t holds the camera's Map row when its last
; line is at or under cam_off, else the row below (the view's bottom, wrapped round); an
; attribute half likewise. So the view's top is always whole, and its bottom's last tile row
; (up to 7 lines) and colour half (up to 15 lines) may show the wrong row while the camera is
; between tile rows. As the camera crosses a tile row, the one that changes row is written in
; the vertical blank (row_fill, row_write) with its attribute bytes.
.if STATUS_BAR
VIEW_TOP = BAR_LINE                 ; the world's first line on the screen
.else
VIEW_TOP = 0
.endif
CAMY_MID = (VIEW_TOP + 240) / 2
CAMY_TOP = CAMY_MID - 24            ; the dead zone: the player's y on the screen stays in it
CAMY_BOTTOM = CAMY_MID + 24
CAMY_MAX = (LEVEL_COUNT - 1) * 240

; The camera y for the player at world line level * 240 + o_y: the player at CAMY_MID, held at
; the world's ends; o_y becomes the player's line in the view.
cam_y_start:
  lda o_y
  sta cam_y
  lda #0
  sta cam_y+1
  ldx level
  beq @world
: lda cam_y
  clc
  adc #240
  sta cam_y
  bcc :+
  inc cam_y+1
: dex
  bne :--
@world:
  lda cam_y
  sec
  sbc #CAMY_MID
  sta cam_y
  bcs :+
  dec cam_y+1
: lda cam_y+1
  bpl :+
  lda #0
  sta cam_y
  sta cam_y+1
: lda cam_y
  cmp #<CAMY_MAX
  lda cam_y+1
  sbc #>CAMY_MAX
  bcc :+
  lda #<CAMY_MAX
  sta cam_y
  lda #>CAMY_MAX
  sta cam_y+1
: lda cam_y                         ; its row and line in the row
  sta cam_off
  lda cam_y+1
  sta vs_a
  ldx #0
@row:
  lda cam_off
  cmp #240
  lda vs_a
  sbc #0
  bcc :+
  lda cam_off
  sbc #240
  sta cam_off
  lda vs_a
  sbc #0
  sta vs_a
  inx
  bne @row
: stx cam_row
  jsr cam_parts
  lda o_y                           ; the player's y from the view's top tile row
  sec
  sbc cam_org
  ldx level
  cpx cam_row
  beq :+
  clc
  adc #240
: sta o_y
  lda #$FF
  sta vs_t                          ; no row to stream
  lda #1
  sta vw_cam                        ; the spawn rows' walk starts anew
; cam_scr = cam_row * LEVEL_SCREENS.
cam_scr_set:
  lda #0
  ldx cam_row
  beq :++
: clc
  adc #LEVEL_SCREENS
  dex
  bne :-
: sta cam_scr
  rts

; cam_org and cam_fine from cam_off.
cam_parts:
  lda cam_off
  and #$F8
  sta cam_org
  lda cam_off
  and #7
  sta cam_fine
  rts

; Each frame of play, before the camera across: the camera up or down by the player's distance
; out of the dead zone, 8 lines at most (at most one tile row changes), held at the world's ends;
; as the view's top tile row changes, every object's y moves 8 lines the other way (their y
; count from that row's top) and the tile row that changes Map row is to be streamed (vs_t);
; `level`, the player's row.
camera_y:
  lda o_type
  cmp #$FF
  bne :+
  rts
: lda o_y                           ; the player's line on the screen
  sec
  sbc cam_fine
  bcs :+
  lda #0
: cmp #CAMY_TOP
  bcs :+
  jmp @up
: cmp #CAMY_BOTTOM + 1
  bcs @down
  jmp @level
@down:
  sbc #CAMY_BOTTOM                  ; (C set) the lines out of the zone
  cmp #9
  bcc :+
  lda #8
: sta vs_a
  lda #<CAMY_MAX                    ; no further than the world's bottom
  sec
  sbc cam_y
  tax
  lda #>CAMY_MAX
  sbc cam_y+1
  bne :+
  cpx vs_a
  bcs :+
  stx vs_a
: lda vs_a
  bne :+
  jmp @level
: clc
  adc cam_y
  sta cam_y
  bcc :+
  inc cam_y+1
: lda cam_org
  lsr a
  lsr a
  lsr a
  sta vs_b                          ; the tile row at the view's top before
  lda cam_off
  clc
  adc vs_a
  cmp #240
  bcc :+
  sbc #240                          ; into the next row
  inc cam_row
  tax
  lda cam_scr
  clc
  adc #LEVEL_SCREENS
  sta cam_scr
  txa
: sta cam_off
  jsr cam_parts
  lda cam_org
  lsr a
  lsr a
  lsr a
  cmp vs_b
  bne :+
  jmp @level
: lda vs_b                          ; the row the view's top left: now the bottom's
  sta vs_t
  ldx #SLOTS - 1
@down_slot:
  lda o_type, x
  cmp #$FF
  beq @down_next
  lda o_y, x
  sec
  sbc #8
  sta o_y, x
  bcs @down_next
  txa                               ; off the view's top (the player never is)
  beq @down_next
  jsr remove_away
@down_next:
  dex
  bpl @down_slot
  jmp @level
@up:
  eor #$FF                          ; the lines out of the zone: CAMY_TOP - y
  sec
  adc #CAMY_TOP
  cmp #9
  bcc :+
  lda #8
: sta vs_a
  lda cam_y+1                       ; no further than the world's top
  bne :+
  lda cam_y
  cmp vs_a
  bcs :+
  sta vs_a
: lda vs_a
  beq @level
  lda cam_y
  sec
  sbc vs_a
  sta cam_y
  bcs :+
  dec cam_y+1
: lda cam_org
  sta vs_b                          ; the view's top tile row's top before
  lda cam_off
  sec
  sbc vs_a
  bcs :+
  adc #240                          ; into the row above
  dec cam_row
  tax
  lda cam_scr
  sec
  sbc #LEVEL_SCREENS
  sta cam_scr
  txa
: sta cam_off
  jsr cam_parts
  lda cam_org
  cmp vs_b
  beq @level
  lsr a
  lsr a
  lsr a
  sta vs_t                          ; the view's new top row
  ldx #SLOTS - 1
@up_slot:
  lda o_type, x
  cmp #$FF
  beq @up_next
  lda o_y, x
  clc
  adc #8
  sta o_y, x
  bcs :+
  cmp #240
  bcc @up_next
: txa                               ; off the view's bottom
  beq @up_next
  jsr remove_away
@up_next:
  dex
  bpl @up_slot
@level:
  lda o_y                           ; the player's row
  clc
  adc cam_org
  ldx cam_row
  bcs :+
  cmp #240
  bcc :++
: inx
: stx level
  rts

; After the camera across: the tile row camera_y left to stream (vs_t), for the next blank.
row_stream:
  lda vs_t
  cmp #$FF
  bne :+
  rts
: jsr row_fill
  lda #$FF
  sta vs_t
  rts

; Y = the first screen (in scr_lo / scr_hi) of the Map row nametable row vs_t holds: the
; camera's row when the row's last line is at or under cam_off, else the next.
row_source:
  lda cam_off
  lsr a
  lsr a
  lsr a
  sta vs_b
  lda vs_t
  cmp vs_b
  lda cam_scr
  bcs :+
  adc #LEVEL_SCREENS                ; (C clear)
: tay
  rts

; vs_b = the mask of the bits attribute byte row X takes from the row under the camera's: the
; halves whose last line is above cam_off ($0F the top half, $FF both).
attr_mask:
  txa
  asl a
  sta vs_b
  lda cam_off
  lsr a
  lsr a
  lsr a
  lsr a                             ; the half the view's top is in
  sec
  sbc vs_b
  beq @none
  bmi @none
  cmp #1
  beq @top
  lda #$FF
  sta vs_b
  rts
@top:
  lda #$0F
  sta vs_b
  rts
@none:
  lda #0
  sta vs_b
  rts

; A = the attribute byte at Y of ptr (the camera's row) with vs_b's bits from ptr2 (the row under).
attr_mix:
  lda vs_b
  beq :+
  lda (ptr2), y
  eor (ptr), y
  and vs_b
  eor (ptr), y
  rts
: lda (ptr), y
  rts

; ptr = screen Y's tiles (scr_lo, scr_hi) + A.
scr_ptr:
  clc
  adc scr_lo, y
  sta ptr
  lda scr_hi, y
  adc #0
  sta ptr+1
  rts

; column_fill's rows and attribute bytes (screen tmp5, its column tmp, nametable tmp2): each
; nametable row from the Map row it holds.
column_fill_v:
  lda tmp5
  clc
  adc cam_scr
  tay
  lda tmp
  jsr scr_ptr
  lda ptr                           ; ptr2: the same column of the row under
  sta ptr2
  lda ptr+1
  sta ptr2+1
  lda cam_off
  lsr a
  lsr a
  lsr a
  sta vs_b                          ; the nametable rows above it are the row under's
  beq :+
  tya
  clc
  adc #LEVEL_SCREENS
  tay
  lda tmp
  clc
  adc scr_lo, y
  sta ptr2
  lda scr_hi, y
  adc #0
  sta ptr2+1
: ldx #0
  ldy #0
@row:
  cpx vs_b
  bcs :+
  lda (ptr2), y
  bcc :++
: lda (ptr), y
: sta col_buf, x
  lda ptr
  clc
  adc #32
  sta ptr
  bcc :+
  inc ptr+1
: lda ptr2
  clc
  adc #32
  sta ptr2
  bcc :+
  inc ptr2+1
: inx
  cpx #30
  bne @row
  lda tmp                           ; the attribute column
  lsr a
  lsr a
  sta vs_j
  ora #$C0
  sta col_alo
  lda tmp2
  ora #$23
  sta col_ahi
  lda tmp5
  clc
  adc cam_scr
  sta vs_s
  ldx #0
@attr:
  stx vs_a
  ldy vs_s
  jsr attr_row_ptrs
  ldy vs_j
  jsr attr_mix
  ldx vs_a
  sta col_attr, x
  inx
  cpx #8
  bne @attr
  lda tmp2
  ora #$20
  sta col_hi
  lda col_direct
  beq :+
  jmp column_data                   ; rendering off: at once
: rts

; ptr = attribute byte row X of screen Y (in scr_lo / scr_hi), ptr2 = the same of the screen
; LEVEL_SCREENS on, the row under (only read when attr_mask's vs_b, set here, takes bits from it).
attr_row_ptrs:
  jsr attr_mask
  txa
  asl a
  asl a
  asl a
  ora #$C0                          ; 960 + row * 8
  sta vs_k
  clc
  adc scr_lo, y
  sta ptr
  lda scr_hi, y
  adc #>960
  sta ptr+1
  lda vs_b
  beq :+
  tya
  clc
  adc #LEVEL_SCREENS
  tay
  lda vs_k
  clc
  adc scr_lo, y
  sta ptr2
  lda scr_hi, y
  adc #>960
  sta ptr2+1
: rts

; Nametable row vs_t from the Map row it holds, over the columns the nametables hold for the
; view (cam_col .. cam_col + 32): 33 tiles in two runs (rw_b1: the camera's screen to its
; nametable's right end, rw_b2: the next screen from its left), its attribute bytes likewise
; (ra_b1, ra_b2); rw_go set last (the NMI writes it with the scroll it was made for).
row_fill:
  lda cam_col                       ; the camera's screen and its column there
  and #31
  sta vs_j
  lda cam_col
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  sta vs_s
  lda cam_col+1
  asl a
  asl a
  asl a
  ora vs_s
  sta vs_s
  lda vs_t                          ; the row's place in a screen's tiles: row * 32
  lsr a
  lsr a
  lsr a
  sta vs_k
  lda vs_t
  asl a
  asl a
  asl a
  asl a
  asl a
  sta vs_a
  jsr row_source
  sty vs_base
  tya
  clc
  adc vs_s
  tay
  lda vs_a
  ora vs_j
  sta rw_l1
  lda vs_a
  jsr scr_ptr
  lda ptr+1
  clc
  adc vs_k
  sta ptr+1
  lda vs_s
  and #1
  asl a
  asl a
  ora #$20
  ora vs_k
  sta rw_h1
  lda #32
  sec
  sbc vs_j
  sta rw_n1
  tax                               ; (each run backwards from its count: the NMI counts down)
  ldy vs_j
: lda (ptr), y
  sta rw_b1, x
  iny
  dex
  bne :-
  stx rw_n2                         ; (none yet)
  lda vs_s                          ; the next screen's columns up to the 33rd
  clc
  adc #1
  cmp #LEVEL_SCREENS
  bcs @one
  adc vs_base
  tay
  lda vs_a
  sta rw_l2
  jsr scr_ptr
  lda ptr+1
  clc
  adc vs_k
  sta ptr+1
  lda rw_h1
  eor #4
  sta rw_h2
  ldx vs_j
  inx
  stx rw_n2
  ldy #0
: lda (ptr), y
  sta rw_b2, x
  iny
  dex
  bne :-
@one:
  lda vs_t                          ; its attribute bytes: byte row t / 4
  lsr a
  lsr a
  tax
  asl a
  asl a
  asl a
  ora #$C0
  sta ra_l2
  lda vs_j
  lsr a
  lsr a
  sta vs_j
  ora ra_l2
  sta ra_l1
  lda rw_h1
  and #4
  ora #$23
  sta ra_h1
  eor #4
  sta ra_h2
  lda cam_scr
  clc
  adc vs_s
  tay
  jsr attr_row_ptrs
  lda #8
  sec
  sbc vs_j
  sta ra_n1
  tax
  ldy vs_j
: jsr attr_mix
  sta ra_b1, x
  iny
  dex
  bne :-
  stx ra_n2
  lda rw_n2
  beq @attr_done
  lda vs_t
  lsr a
  lsr a
  tax
  lda cam_scr
  sec                               ; (+ 1: the next screen)
  adc vs_s
  tay
  jsr attr_row_ptrs
  ldx vs_j
  inx
  stx ra_n2
  ldy #0
: jsr attr_mix
  sta ra_b2, x
  iny
  dex
  bne :-
@attr_done:
  inc rw_go
  rts

; The row in rw_b1 / rw_b2 and its attribute bytes into the nametables (+1 a write); in the
; vertical blank of the scroll it was made for. About 700 cycles.
row_write:
  lda rw_h1
  sta PPUADDR
  lda rw_l1
  sta PPUADDR
  ldx rw_n1
: lda rw_b1, x
  sta PPUDATA
  dex
  bne :-
  ldx rw_n2
  beq :++
  lda rw_h2
  sta PPUADDR
  lda rw_l2
  sta PPUADDR
: lda rw_b2, x
  sta PPUDATA
  dex
  bne :-
: lda ra_h1
  sta PPUADDR
  lda ra_l1
  sta PPUADDR
  ldx ra_n1
: lda ra_b1, x
  sta PPUDATA
  dex
  bne :-
  ldx ra_n2
  beq :++
  lda ra_h2
  sta PPUADDR
  lda ra_l2
  sta PPUADDR
: lda ra_b2, x
  sta PPUDATA
  dex
  bne :-
: stx rw_go                         ; (0)
  rts

; A = the y (from the view's top tile row) of the world_spawns entry at spawn_at, C clear; C set
; when it lies outside the view (above or under). Y is changed.
row_y:
  ldy #5
  lda (spawn_at), y                 ; the world y's high byte
  pha
  ldy #2
  lda (spawn_at), y
  sec
  sbc cam_y
  tay
  pla
  sbc cam_y+1
  bne @out
  tya
  cmp #240
  bcs @out
  adc cam_fine                      ; (C clear) from the view's top tile row
  rts
@out:
  sec
  rts

; After the spawn walk across: as the camera moves 8 lines up or down, the entries in view
; across (spawn_l up to spawn_r) are looked at again, SPAWN_STEP a frame, so that those whose
; place comes into view spawn.
spawn_rows:
  lda cam_y
  and #$F8
  cmp vw_cam
  beq :+
  sta vw_cam
  jsr vw_at_l
: lda vw_n                          ; never left of the view
  cmp spawn_ln
  lda vw_n+1
  sbc spawn_ln+1
  bcs :+
  jsr vw_at_l
: lda #SPAWN_STEP
  sta vw_left
@next:
  lda vw_n                          ; up to spawn_r
  cmp spawn_rn
  lda vw_n+1
  sbc spawn_rn+1
  bcs @done
  lda vw_at
  sta spawn_at
  lda vw_at+1
  sta spawn_at+1
  lda vw_n
  sta tmp3
  lda vw_n+1
  sta tmp4
  jsr spawn_entry
  bcs @done                         ; no free slot: again next frame
  lda vw_at
  clc
  adc #SPAWN_SIZE
  sta vw_at
  bcc :+
  inc vw_at+1
: inc vw_n
  bne :+
  inc vw_n+1
: dec vw_left
  bne @next
@done:
  rts

; The published Y scroll becomes the one the NMI writes; under a status bar, the world's line
; at BAR_LINE (bar_y) and the status bar IRQ's last PPUADDR byte for it, and when the world's
; nametable line 239 shows above the screen's bottom, the count to the second IRQ, which goes on
; from nametable line 0 there (four-screen VRAM: the PPU's wrap would go on into the status
; bar's nametable).
scroll_y:
  lda pub_y
  sta view_y
.if STATUS_BAR
  clc
  adc #BAR_LINE
  bcs :+
  cmp #240
  bcc :++
  sbc #240
  bcs :++
: adc #15                           ; (C set: + 16)
: sta bar_y
  and #$F8
  asl a
  asl a
  sta bar_lo
  lda pub_x
  lsr a
  lsr a
  lsr a
  ora bar_lo
  sta bar_lo
  ldx #0                            ; the wrap: at line BAR_LINE + 240 - bar_y, when in view
  lda #239
  sec
  sbc bar_y
  beq :+                            ; (bar_y 239: its one line is left out)
  ldy bar_y
  cpy #BAR_LINE + 1
  bcc :+
  inx
: sta bar_n
  stx bar_en
  txa
  bne :+
  lda #0                            ; (bar_y 239: the world from line 0 there, a line late)
  ldy bar_y
  cpy #239
  bne :+
  sta bar_y
  lda bar_lo
  and #$1F
  sta bar_lo
:
.endif
  rts

vw_at_l:
  lda spawn_l
  sta vw_at
  lda spawn_l+1
  sta vw_at+1
  lda spawn_ln
  sta vw_n
  lda spawn_ln+1
  sta vw_n+1
  rts
.endif

.if WORLD_LAYOUT
; Map screen A (0-255): screen_ptr, its bank mapped (MMC3), its spawn list and the number of its
; first spawn entry among the world's; A = its palette set.
world_lookup:
  sta tmp
  lda #<screen_spawns
  ldx #>screen_spawns
  jsr screen_word
  sta spawn_list
  stx spawn_list+1
  lda #<screen_spawn_num
  ldx #>screen_spawn_num
  jsr screen_word
  sta spawn_base
  stx spawn_base+1
  lda #<world_screens
  ldx #>world_screens
  jsr screen_word
  sta screen_ptr
  stx screen_ptr+1
  ldy tmp
.if MAPPER = 4
  lda world_bank, y
  jsr map_bank
  ldy tmp
.endif
  lda world_pal, y
  rts

; A (low), X (high) = entry tmp (a Map screen, 0-255) of the .word table at A (low), X (high).
; Screen * 2 takes nine bits: the ninth goes into the pointer, as an index register can't hold it.
screen_word:
  sta ptr
  stx ptr+1
  lda tmp
  asl a
  bcc :+
  inc ptr+1
: tay
  lda (ptr), y
  pha
  iny
  lda (ptr), y
  tax
  pla
  rts
.endif

; The 32 colours of palette set A.
load_palette:
  jsr palette_ptr
  bit PPUSTATUS
  lda #$3F
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldy #0
: lda (ptr), y
  sta PPUDATA
  iny
  cpy #32
  bne :-
  rts

; ptr = palette set A's 32 colours in palette_sets.
palette_ptr:
  sta ptr
  lda #0
  ldx #5
: asl ptr
  rol a
  dex
  bne :-
  sta ptr+1
  lda ptr
  clc
  adc #<palette_sets
  sta ptr
  lda ptr+1
  adc #>palette_sets
  sta ptr+1
  rts

; The 1024 bytes at ptr (960 tiles, 64 attribute bytes) into nametable 0.
load_nametable:
  lda #$20
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #4
  ldy #0
: lda (ptr), y
  sta PPUDATA
  iny
  bne :-
  inc ptr+1
  dex
  bne :-
  rts

; The top HUD over the screen on show: its tile rows, and of its attribute bytes only the bits of
; the HUD's own rows (a 16x16 area belongs to the HUD when its top row is a HUD row), so the level
; rows that share a byte keep the screen's palettes. Then every live field.
hud_draw:
.if HUD_ROWS > 0
  lda #$20
  jsr hud_rows
.if HUD_TWICE
  lda #$24                          ; in both nametables (see HUD_TWICE)
  jsr hud_rows
.endif
.if WORLD_LAYOUT                    ; (a level's columns bring the HUD's attribute bits)
  lda #$23
  sta PPUADDR
  lda #$C0
  sta PPUADDR
  ldx #0
@attr:
  lda hud_attr_mask, x
  sta tmp2
  lda screen_ptr                    ; the screen's own byte
  clc
  adc #<960
  sta ptr2
  lda screen_ptr+1
  adc #>960
  sta ptr2+1
  txa
  tay
  lda (ptr2), y
  eor hud_attr, x
  and tmp2
  eor (ptr2), y
  sta PPUDATA
  inx
  cpx #(HUD_ROWS + 3) / 4 * 8
  bne @attr
.endif
.endif
.if HUD_BOTTOM_ROWS > 0
  ; The bottom HUD (MMC3 level layout) the same way: its rows (in both nametables: it scrolls
  ; with the level) and its areas' attribute bits (a level's columns bring them).
  lda #>($2000 + HUDB_ROW * 32)
  jsr hudb_rows
.if !WORLD_LAYOUT
  lda #>($2400 + HUDB_ROW * 32)
  jsr hudb_rows
.else
  lda #$23
  sta PPUADDR
  lda #<($C0 + HUDB_A * 8)
  sta PPUADDR
  lda screen_ptr
  clc
  adc #<(960 + HUDB_A * 8)
  sta ptr2
  lda screen_ptr+1
  adc #>(960 + HUDB_A * 8)
  sta ptr2+1
  ldy #0
: lda (ptr2), y
  eor hudb_attr, y
  and hudb_attr_mask, y
  eor (ptr2), y
  sta PPUDATA
  iny
  cpy #(8 - HUDB_A) * 8
  bne :-
.endif
.endif
.if STATUS_BAR
  ; The status bar (smooth up / down, MMC3): its rows and attribute bytes into nametable 2, which
  ; four-screen VRAM keeps apart from the world's.
  lda #$28
  sta PPUADDR
  lda #$00
  sta PPUADDR
  lda #<hud_tiles
  ldx #>hud_tiles
  ldy #<(HUD_NT2_TILES - (HUD_NT2_TILES > 256) * (HUD_NT2_TILES - 256))
  jsr ppu_copy
.if HUD_NT2_TILES > 256
  lda #<(hud_tiles + 256)
  ldx #>(hud_tiles + 256)
  ldy #<(HUD_NT2_TILES - 256)
  jsr ppu_copy
.endif
  lda #$2B
  sta PPUADDR
  lda #$C0
  sta PPUADDR
  lda #<hud_attr
  ldx #>hud_attr
  ldy #HUD_NT2_ATTR
  jsr ppu_copy
.endif
  lda #0
  sta vram_ready
  lda #1
  sta hud_force
  jsr hud_update
  jmp flush_vram

.if STATUS_BAR
; Y bytes (0: 256) from A/X (low, high) to PPUDATA, at the PPU address set before.
ppu_copy:
  sta ptr2
  stx ptr2+1
  sty tmp
  ldy #0
: lda (ptr2), y
  sta PPUDATA
  iny
  cpy tmp
  bne :-
  rts
.endif

.if HUD_ROWS > 0
; The top HUD's tile rows into the nametable whose address high byte is in A.
hud_rows:
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #0
: lda hud_tiles, x                  ; (4 a turn: a level's show has little time to spare)
  sta PPUDATA
  lda hud_tiles + 1, x
  sta PPUDATA
  lda hud_tiles + 2, x
  sta PPUDATA
  lda hud_tiles + 3, x
  sta PPUDATA
  inx
  inx
  inx
  inx
  cpx #<(HUD_ROWS * 32)
  bne :-
  rts

; Per attribute byte under the HUD: the bits that are the HUD's (per byte row k, the top areas
; when row 4k is a HUD row, the bottom ones when row 4k + 2 is).
HUD_MASK0 = $0F * (HUD_ROWS > 0) | $F0 * (HUD_ROWS > 2)
HUD_MASK1 = $0F * (HUD_ROWS > 4) | $F0 * (HUD_ROWS > 6)
hud_attr_mask:
  .res 8, HUD_MASK0
  .res 8, HUD_MASK1
.endif

.if HUD_BOTTOM_ROWS > 0
; The bottom HUD's tile rows at its first row of the nametable whose high byte is in A.
hudb_rows:
  sta PPUADDR
  lda #<($2000 + HUDB_ROW * 32)
  sta PPUADDR
  ldx #0
: lda hudb_tiles, x
  sta PPUDATA
  inx
  cpx #<(HUD_BOTTOM_ROWS * 32)
  bne :-
  rts

; The bottom HUD's first row and attribute byte row; an area is the HUD's when its lower tile
; row is a HUD row.
HUDB_ROW = 30 - HUD_BOTTOM_ROWS
HUDB_A = HUDB_ROW / 4
hudb_attr_mask:
.repeat 8 - HUDB_A, k
  .res 8, $0F * ((HUDB_A + k) * 4 + 1 >= HUDB_ROW) | $F0 * ((HUDB_A + k) * 4 + 3 >= HUDB_ROW)
.endrepeat
.endif

.if !WORLD_LAYOUT
; ---------------------------------------------------------------------------------------------
; The level layout scrolls: a camera (cam_x, the level pixel at the view's left edge) follows the
; player with a dead zone around the screen's middle and is held at the level's two ends. The
; nametables lie side by side (vertical mirroring: $2000 the even screens' columns, $2400 the odd
; ones'): as the camera crosses an 8-pixel column, the column that comes next outside the view
; (and its attribute bits) goes into col_buf, which the NMI writes down the nametable in its
; vertical blank, before the scroll that shows it. The top HUD's rows are never written by a
; column: the MMC3's IRQ (or, NROM, sprite 0's hit) shows them from $2000 at scroll 0.

CAM_LEFT = 104                      ; the dead zone: the player's x on the screen stays in 104-136
CAM_RIGHT = 136
CAM_START = 120                     ; a life starts with the player there (when the level allows)
CAM_MAX = (LEVEL_SCREENS - 1) * 256
COL_TOP = HUD_ROWS                  ; the rows a column writes: under the top HUD, above the bottom one
COL_ROWS = 30 - HUD_ROWS - HUD_BOTTOM_ROWS
.if SPLITS
FIELD_COLUMNS = 64                  ; the columns a level's show draws (see show_level)
.else
FIELD_COLUMNS = 33
.endif

; The level on show from the player's place: the screens' tile pointers, the camera, the whole
; nametable field around it, the HUD, the objects in view. Rendering is off meanwhile.
show_level:
.if SMOOTH_V
  lda #LEVEL_COUNT                  ; every row's screens, row by row
  sta tmp5
  lda #0
.else
  lda #1                            ; the level's screens (the level's bank is mapped)
  sta tmp5
  lda level
.endif
  ldx #0
@rows:
  sta tmp4
  jsr level_screens_of
  ldy #0
: lda (ptr), y
  sta scr_lo, x
  iny
  lda (ptr), y
  sta scr_hi, x
  iny
  inx
  cpy #LEVEL_SCREENS * 2
  bne :-
  lda tmp4
  clc
  adc #1
  dec tmp5
  bne @rows
.if SMOOTH_V
  jsr cam_y_start
.endif
  lda o_xh
  sta screen
  lda o_x                           ; the camera: the player at CAM_START, held at the ends
  sec
  sbc #CAM_START
  sta cam_x
  lda o_xh
  sbc #0
  sta cam_x+1
  jsr cam_clamp
  jsr cam_column
  sta cam_col
  stx cam_col+1
  sec                               ; the view's columns (with split bands the whole field: 64
  sbc #FIELD_COLUMNS - 33           ; from 31 left of the camera's, so that every column of the
  sta tmp3                          ; nametables holds the level's: a parallax band shows any),
  txa                               ; kept inside the level
  sbc #0
  sta tmp4
  bpl :+
  lda #0
  sta tmp3
  sta tmp4
:
.if LEVEL_SCREENS * 32 >= FIELD_COLUMNS
  lda tmp3
  cmp #<(LEVEL_SCREENS * 32 - FIELD_COLUMNS)
  lda tmp4
  sbc #>(LEVEL_SCREENS * 32 - FIELD_COLUMNS)
  bcc :+
  lda #<(LEVEL_SCREENS * 32 - FIELD_COLUMNS)
  sta tmp3
  lda #>(LEVEL_SCREENS * 32 - FIELD_COLUMNS)
  sta tmp4
:
.endif
.if HUD_ROWS > 0
  lda #$23                          ; the HUD's attribute bits over the columns not drawn yet
  sta PPUADDR
  lda #$C0
  sta PPUADDR
  ldx #0
: lda hud_attr, x
  and hud_attr_mask, x
  sta PPUDATA
  inx
  cpx #16
  bne :-
.endif
  lda #FIELD_COLUMNS
  sta tmp_y
  lda #4                            ; +32 a write, the NMI still off
  sta PPUCTRL
  lda #1
  sta col_direct
@column:
  jsr column_fill
  inc tmp3
  bne :+
  inc tmp4
: dec tmp_y
  bne @column
  lda #0
  sta PPUCTRL
  sta col_direct
  jsr hud_draw
  jsr spawn_start
  jmp publish_scroll

; cam_x held within 0 .. CAM_MAX.
cam_clamp:
  lda cam_x+1
  bpl :+
  lda #0
  sta cam_x
  sta cam_x+1
  rts
: cmp #>CAM_MAX
  bcc :+
  lda #>CAM_MAX
  sta cam_x+1
  lda #0
  sta cam_x
: rts

; A (low), X (high) = the camera's 8-pixel column (cam_x / 8).
cam_column:
  lda cam_x+1
  sta tmp
  lda cam_x
  lsr tmp
  ror a
  lsr tmp
  ror a
  lsr tmp
  ror a
  ldx tmp
  rts

; Each frame of play: the camera follows the player (at most 8 pixels a frame, so that at most
; one column comes in), the column it brings in goes into col_buf, the player's screen's song
; plays, and a player whose body reaches the level's right end ends the level.
camera:
  lda o_type
  cmp #$FF
  bne :+
  rts
: lda o_x                           ; the player's x on the screen
  sec
  sbc cam_x
  sta tmp
  lda o_xh
  sbc cam_x+1
  bmi @left
  bne @right
  lda tmp
  cmp #CAM_LEFT
  bcc @left
  cmp #CAM_RIGHT + 1
  bcs @right
@held:
  jmp @stream_done
@right:
  lda cam_x+1                       ; held at the level's right end already
  cmp #>CAM_MAX
  bcs @held
  lda #CAM_RIGHT
  bne :+
@left:
  lda cam_x                         ; held at the level's start already
  ora cam_x+1
  beq @held
  lda #CAM_LEFT
: sta tmp
  lda o_x                           ; the camera that puts the player at the dead zone's edge
  sec
  sbc tmp
  sta tmp
  lda o_xh
  sbc #0
  sta tmp2
  bpl :+
  lda #0
  sta tmp
  sta tmp2
: cmp #>CAM_MAX
  bcc :+
  lda #>CAM_MAX
  sta tmp2
  lda #0
  sta tmp
: lda tmp                           ; the step: 8 pixels at most
  sec
  sbc cam_x
  sta tmp3
  lda tmp2
  sbc cam_x+1
  bmi @back
  bne @fwd8
  lda tmp3
  cmp #9
  bcc @set
@fwd8:
  lda #8
  bne @add
@back:
  cmp #$FF
  bne @back8
  lda tmp3
  cmp #<-8
  bcs @set
@back8:
  lda #<-8
@add:
  tay
  lda cam_x
  sta tmp
  lda cam_x+1
  sta tx_h
  tya
  jsr add_x
  sta cam_x
  lda tx_h
  sta cam_x+1
  jmp @new
@set:
  lda tmp
  cmp cam_x
  bne :+
  lda tmp2
  cmp cam_x+1
  beq @stream_done                  ; held at an end: no change
: lda tmp
  sta cam_x
  lda tmp2
  sta cam_x+1
@new:
  jsr cam_column                    ; a new column: the one that comes into the view next
  cmp cam_col
  bne :+
  cpx cam_col+1
  beq @stream_done
: sta tmp3
  stx tmp4
  cpx cam_col+1
  bne :+
  cmp cam_col
: sta cam_col
  stx cam_col+1
  bcc @fill                         ; left: the camera's own column
  lda tmp3                          ; right: 32 columns on
  clc
  adc #32
  sta tmp3
  bcc @fill
  inc tmp4
@fill:
  jsr column_fill
@stream_done:
  lda o_xh                          ; the player's screen: its song
  cmp screen
  beq :+
  sta screen
  jsr screen_song
: lda o_xh                          ; on the last screen, the body's right edge at the level's
  cmp #LEVEL_SCREENS - 1            ; end: the level ends
  bcc :+
  lda o_bx
  clc
  adc o_bw
  ldx #0
  jsr x_add
  bcc :+
  lda tx_h
  bmi :+
  lda #2
  sta game_state
: rts

; Level column tmp3 (low), tmp4 (high) into col_buf and col_attr with their PPU addresses in
; col_hi/col_lo and col_ahi/col_alo; col_hi = 0 (nothing to write) for a column outside the
; level. The attribute bytes of the HUDs' rows keep the HUDs' bits (hud_attr_mask). col_hi is
; set last: the NMI writes no half-filled column. With col_direct set (rendering off, PPUCTRL
; +32 a write) the column goes straight into the nametable, its attribute bytes only at the
; attribute column's first tile column (and at the first column, col_direct = 1).
column_fill:
  lda #0
  sta col_hi
  lda tmp4
  bmi @none
  lda tmp3                          ; the screen: column / 32
  sta tmp
  lda tmp4
  asl tmp
  rol a
  asl tmp
  rol a
  asl tmp
  rol a
  cmp #LEVEL_SCREENS
  bcc :+
@none:
  rts
: sta tmp5                          ; (the screen)
  and #1                            ; $2000 or $2400
  asl a
  asl a
  sta tmp2
  lda tmp3
  and #31
  sta tmp                           ; the column in the screen
  ora #<(COL_TOP * 32)
  sta col_lo
.if SMOOTH_V
  jmp column_fill_v                 ; each row from the Map row it holds
.endif
  ldy tmp5
  lda tmp
  clc
  adc scr_lo, y
  sta ptr2
  lda scr_hi, y
  adc #>(COL_TOP * 32)
  sta ptr2+1
  lda col_direct
  bne :+
  jmp @buffer
: lda tmp2
  ora #$20 | >(COL_TOP * 32)
  sta PPUADDR
  lda col_lo
  sta PPUADDR
.repeat COL_ROWS, k
.if k > 0 && (COL_TOP + k) .mod 8 = 0
  inc ptr2+1
.endif
  ldy #<((COL_TOP + k) * 32)
  lda (ptr2), y
  sta PPUDATA
.endrepeat
  lda tmp
  and #3
  beq :+
  lda col_direct
  lsr a
  bcs :+
  rts
: jmp @attr
@buffer:
.repeat COL_ROWS, k
.if k > 0 && (COL_TOP + k) .mod 8 = 0
  inc ptr2+1
.endif
  ldy #<((COL_TOP + k) * 32)
  lda (ptr2), y
  sta col_buf + k
.endrepeat
@attr:
  ldy tmp5
  lda tmp                           ; its attribute column
  lsr a
  lsr a
  tax
  clc
  adc #<960
  adc scr_lo, y
  sta ptr2
  lda scr_hi, y
  adc #>960
  sta ptr2+1
  txa
  ora #$C0
  sta col_alo
  lda tmp2
  ora #$23
  sta col_ahi
.repeat 8, r
  ldy #r * 8
  lda (ptr2), y
.if HUD_ROWS > 0 && r < 2
  eor hud_attr + r * 8, x
  and hud_attr_mask + r * 8, x
  eor (ptr2), y
.endif
.if HUD_BOTTOM_ROWS > 0
.if r >= HUDB_A
  eor hudb_attr + (r - HUDB_A) * 8, x
  and hudb_attr_mask + (r - HUDB_A) * 8, x
  eor (ptr2), y
.endif
.endif
  sta col_attr + r
.endrepeat
  ldx #0
  lda col_direct
  beq :+
  stx col_direct                    ; (2: past the first column)
  inc col_direct
  inc col_direct
  jmp column_attr
: lda tmp2
  ora #$20 | >(COL_TOP * 32)
  sta col_hi
  rts

; The column in col_buf down the nametable (+32 a write), then its attribute bytes; PPU writes:
; in a vertical blank or with rendering off. Fixed time: about 500 cycles.
column_write:
  lda #CTRL_ON | 4
  sta PPUCTRL
  jsr column_data
  lda #CTRL_ON
  sta PPUCTRL
  rts

; column_write's PPU writes, PPUCTRL's increment already +32 (with rendering off and the NMI off:
; PPUCTRL 4).
column_data:
  lda col_hi
  sta PPUADDR
  lda col_lo
  sta PPUADDR
.repeat COL_ROWS, k
  lda col_buf + k
  sta PPUDATA
.endrepeat
  lda #0
  sta col_hi
; The attribute column in col_attr into the nametable.
column_attr:
  ldy col_ahi
.repeat 8, r
  sty PPUADDR
  lda col_alo
  ora #r * 8
  sta PPUADDR
  lda col_attr + r
  sta PPUDATA
.endrepeat
  rts

; The scroll of this frame for the next vertical blank: the camera (and the split bands' X for
; it); the NMI takes it with the sprites (draw_sprites sets scroll_new with oam_ready).
publish_scroll:
.if SMOOTH_V
  lda cam_off
  sta pub_y
.endif
  lda cam_x
  sta pub_x
  lda cam_x+1
  and #1
  ora #CTRL_ON
  sta pub_ctrl
.if SPLITS
  lda cam_x                         ; the bands move only with the camera
  cmp band_cam
  bne :+
  lda cam_x+1
  cmp band_cam+1
  beq :++
: lda cam_x
  sta band_cam
  lda cam_x+1
  sta band_cam+1
  lda #1                            ; (the fixed bands keep their X)
  jmp band_scroll
:
.endif
  rts

; The published scroll becomes the one the NMI writes (view_x, view_ctrl), with the split bands'
; X for it (walk_x, walk_ctrl) and a wavy band's steps around the camera (wave_xr, wave_cr).
scroll_take:
  lda #0
  sta scroll_new
.if SMOOTH_V
  jsr scroll_y
.endif
  lda pub_x                         ; the same camera: nothing new
  cmp view_x
  bne scroll_all
  lda pub_ctrl
  cmp view_ctrl
  bne scroll_all
  rts
scroll_all:
  lda pub_x
  sta view_x
  lda pub_ctrl
  sta view_ctrl
.if SPLITS
  ldy #WALKS - 1
: lda next_x, y
  sta walk_x, y
  lda next_ctrl, y
  sta walk_ctrl, y
  dey
  bpl :-
  lda has_wave
  beq @flat
  ldy #15                           ; X's bit 8 flips where the wave carries past the camera's
  clc                               ; (and C stays clear: PPUCTRL + 1 never carries)
: lda wave_x, y
  adc view_x
  sta wave_xr, y
  lda view_ctrl
  eor wave_flip, y
  adc #0
  sta wave_cr, y
  dey
  bpl :-
@flat:
.endif
  rts

; ---------------------------------------------------------------------------------------------
; The level's spawns as the camera moves: the list is sorted by x, so the entries in view lie
; between two places in it. spawn_r is the first entry at or right of the view's right edge
; (cam_x + 256), spawn_l the first at or right of its left edge; an entry the right edge passes
; going right, or the left edge going left, spawns (unless it is live or gone). An object the
; camera leaves a screen behind is removed (update_objects), and comes back when its entry comes
; into view again.

; The walk at the camera, and every entry in view spawned (rendering off).
spawn_start:
.if SMOOTH_V
  lda spawn_list                    ; world_spawns itself (no index): its first entry
  sta spawn_l
  lda spawn_list+1
  sta spawn_l+1
.else
  ldy #0                            ; the level's first entry (number 0)
  lda (spawn_list), y
  sta spawn_l
  iny
  lda (spawn_list), y
  sta spawn_l+1
.endif
  lda #0
  sta spawn_ln
  sta spawn_ln+1
: jsr at_l                          ; on to the first one at or right of the camera
  jsr entry_dx
  bpl :+
  jsr spawn_l_on
  jmp :-
: jsr spawn_r_at_l
  lda #$FF                          ; every entry in view (none waits: the slots are free)
  sta spawn_cam+1
  lda #0
  jmp spawn_edges

; The right edge starts again at the left edge's entry.
spawn_r_at_l:
  lda spawn_l
  sta spawn_r
  lda spawn_l+1
  sta spawn_r+1
  lda spawn_ln
  sta spawn_rn
  lda spawn_ln+1
  sta spawn_rn+1
  rts

; Each frame of play, after the camera: the edges' entries, A of them at most (0: 256). Nothing
; to do while the camera stays, unless an entry waits for a free slot (spawn_wait) and one is.
spawn_edges:
  sta spawn_left
  lda cam_x
  cmp spawn_cam
  bne @moved
  lda cam_x+1
  cmp spawn_cam+1
  bne @moved
  lda spawn_wait
  bne :+
  rts
: ldx #SLOTS - 1
: lda o_type, x
  cmp #$FF
  beq @moved
  dex
  bne :-
  rts
@moved:
  lda #1                            ; (cleared when the walk reaches both edges)
  sta spawn_wait
  lda cam_x
  sta spawn_cam
  lda cam_x+1
  cmp spawn_cam+1
  sta spawn_cam+1
.if !SMOOTH_V                       ; (world_spawns has no index: the edges walk it)
  bne :+
  jmp @r_at_l                       ; the same screen: the index has nothing new
: asl a                             ; the camera's screen in the spawn index: every entry before
  asl a                             ; its first one lies left of the view, so neither edge needs
  tay                               ; to walk them one by one (a crowd the camera passed)
  iny
  iny
  lda (spawn_list), y               ; that entry's number
  cmp spawn_ln
  iny
  lda (spawn_list), y
  sbc spawn_ln+1
  bcc @r_at_l                       ; spawn_l is past it already
  lda (spawn_list), y
  sta spawn_ln+1
  dey
  lda (spawn_list), y
  sta spawn_ln
  dey
  lda (spawn_list), y
  sta spawn_l+1
  dey
  lda (spawn_list), y
  sta spawn_l
.endif
@r_at_l:
  lda spawn_rn                      ; spawn_r never left of spawn_l
  cmp spawn_ln
  lda spawn_rn+1
  sbc spawn_ln+1
  bcs @right
  jsr spawn_r_at_l
@right:                             ; the right edge going right: spawn_r's entry spawns
  lda spawn_r
  sta spawn_at
  lda spawn_r+1
  sta spawn_at+1
  jsr entry_dx
  bmi @passed                       ; left of the view already (the camera passed it waiting)
  bne @right_back                   ; x - camera >= 256
  lda spawn_rn
  sta tmp3
  lda spawn_rn+1
  sta tmp4
  jsr spawn_entry
  bcc @passed
  inc spawn_wait                    ; no free slot: it waits
  bcs @left
@passed:
  lda spawn_r
  clc
  adc #SPAWN_SIZE
  sta spawn_r
  bcc :+
  inc spawn_r+1
: inc spawn_rn
  bne :+
  inc spawn_rn+1
: dec spawn_left
  bne @right
  rts
@right_back:                        ; the right edge going left: back past the entries right of it
  lda spawn_rn
  ora spawn_rn+1
  beq @left
  lda spawn_r
  sec
  sbc #SPAWN_SIZE
  sta spawn_at
  lda spawn_r+1
  sbc #0
  sta spawn_at+1
  jsr entry_dx
  beq @left
  bmi @left
  lda spawn_at
  sta spawn_r
  lda spawn_at+1
  sta spawn_r+1
  lda spawn_rn
  bne :+
  dec spawn_rn+1
: dec spawn_rn
  dec spawn_left
  bne @right_back
  rts
@left:                              ; the left edge going right: on past the entries left of it
  jsr at_l
  jsr entry_dx
  bpl @left_back
  jsr spawn_l_on
  dec spawn_left
  bne @left
  rts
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

at_l:
  lda spawn_l
  sta spawn_at
  lda spawn_l+1
  sta spawn_at+1
  rts

; A = the high byte of the x of the entry at spawn_at minus the camera, N and Z as A (the list's
; end, x $FFFF: far right).
entry_dx:
  ldy #1
  lda (spawn_at), y
  cmp #$FF
  beq @end
  dey
  lda (spawn_at), y
  cmp cam_x
  iny
  lda (spawn_at), y
  sbc cam_x+1
  rts
@end:
  lda #$7F
  rts

spawn_l_on:
  lda spawn_l
  clc
  adc #SPAWN_SIZE
  sta spawn_l
  bcc :+
  inc spawn_l+1
: inc spawn_ln
  bne :+
  inc spawn_ln+1
: rts

; The entry at spawn_at, number tmp3 (low), tmp4 (high), into a free slot unless it is live or
; gone; C set when it would spawn but no slot is free.
spawn_entry:
.if SMOOTH_V
  jsr row_y                         ; an entry of another row: passed over
  bcs @skip
.endif
  ldx #1                            ; a free slot first: without one the entry waits
: lda o_type, x
  cmp #$FF
  beq :+
  inx
  cpx #SLOTS
  bne :-
  sec
  rts
: stx slot_i
  jsr entry_taken                   ; gone, or live already
  bcs @skip
  ldx slot_i
  ldy #SPAWN_TYPE
  lda (spawn_at), y
  cmp #OBJECT_TYPE_COUNT
  bcs @skip
  sta o_type, x
  iny
  lda (spawn_at), y
  and #1
  sta o_face, x
  sta o_dir, x
  ldy #0
  lda (spawn_at), y
  sta o_x, x
  iny
  lda (spawn_at), y
  sta o_xh, x
.if SMOOTH_V
  jsr row_y
.else
  iny
  lda (spawn_at), y
.endif
  sta o_y, x
  lda tmp3
  sta o_spawn, x
  lda tmp4
  sta o_spawn_hi, x
  jsr init_slot
@skip:
  clc
  rts

; Z clear when slot X is a screen or more left of the view or right of it (x - camera outside
; -256 .. 511) and its object doesn't stay when off-screen (its flag $08): the camera left it.
camera_left:
  lda o_x, x
  cmp cam_x
  lda o_xh, x
  sbc cam_x+1
  clc
  adc #1                            ; -1, 0, 1 -> 0, 1, 2
  cmp #3
  bcs @out
  lda #0
  rts
@out:
  ldy #D_FLAGS
  lda (def_ptr), y
  and #$08
  eor #$08
  rts
.endif

; A still screen (title, game over, ending): 1024 bytes at A/X (low, high) with palette set Y,
; no HUD and no sprites.
show_still:
  sta ptr
  stx ptr+1
  sty tmp5
  jsr rendering_off
  jsr hide_sprites
.if MAPPER = 4
  lda still_chr
  jsr map_chr
  lda #STILL_BANK
  jsr map_bank
.endif
  lda ptr
  pha
  lda ptr+1
  pha
  lda tmp5
  jsr load_palette
  pla
  sta ptr+1
  pla
  sta ptr
  jsr load_nametable
  lda #0
  sta vram_ready
  jmp rendering_on

rendering_off:
  lda #0
.if SPLITS
  sta split_on                      ; no split IRQ over a screen being drawn (none pending either)
  sta $E000
.endif
.if WORLD_LAYOUT
  sta nt_shown                      ; what is drawn now goes into nametable 0
  sta nt_hud
.endif
.if STATUS_BAR
  sta bar_on                        ; nor the status bar's
  sta $E000
.endif
  sta PPUCTRL
  sta PPUMASK
  rts

; Waits for the next vertical blank, then turns NMI and rendering on with the top of the screen's
; scroll (0, 0 but for split bands) and, on a play screen with splits, the split IRQ armed.
rendering_on:
  bit PPUSTATUS
: bit PPUSTATUS
  bpl :-
.if SPLITS
  jsr split_arm
.endif
.if STATUS_BAR
  jsr bar_arm
.endif
  lda #>oam
  sta OAMDMA
  jsr top_scroll
  lda ppu_mask
  sta PPUMASK
  rts

; The scroll the picture starts with at its top: the camera's (view_x, view_ctrl), with split
; bands the first band's X, over a sprite-0 HUD 0, 0 (sprite0_split then sets the camera's);
; with the status bar on, nametable 2 (the bar) from its row 0 (its IRQ then sets the camera's).
top_scroll:
.if STATUS_BAR
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #CTRL_ON
  ldx bar_on
  beq :+
  ora #2
: sta PPUCTRL
.elseif SPLITS
  ldx #0
  lda #CTRL_ON
  ldy split_on
  beq :+
  ldx walk_x
  lda walk_ctrl
: stx PPUSCROLL
  ldy #0
  sty PPUSCROLL
  sta PPUCTRL
.elseif SPR0_SPLIT
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #CTRL_ON                      ; (the PPU address writes changed the nametable bits)
  sta PPUCTRL
.else
  lda view_x
  sta PPUSCROLL
.if SMOOTH_V
  lda view_y
.else
  lda #0
.endif
  sta PPUSCROLL
  lda view_ctrl                     ; (the PPU address writes changed the nametable bits)
.if WORLD_LAYOUT
  ora nt_shown                      ; (a top-down screen change switches the nametable)
.endif
  sta PPUCTRL
.endif
  rts

.if SPR0_SPLIT
; Just after the vertical blank (each frame of play): the camera's scroll for the lines under the
; HUD, set in the horizontal blank after the HUD's last line. A scroll write mid-picture changes
; the fine X at once but the coarse X only at the line's end, so, as the MMC3's IRQ does, the
; whole scroll goes in through PPUADDR: its first two writes (the nametable and the first level
; line's Y) only change the PPU's latch, which the lines take only the nametable from, and the
; HUD's rows are in both nametables; so they go in early, once the picture has started (after
; the pre-render line, which takes the latch's Y). The last two (X, then the low PPUADDR byte,
; which loads it all) wait for sprite 0's hit on the HUD's lowest solid pixel (HUD_SPR0_X / Y)
; and then a fixed delay to the HUD's last line's horizontal blank. The wait costs the lines down
; to the HUD's bottom; a timeout keeps a HUD whose pixel a field covered from hanging.
SPR0_LAST = HUD_ROWS * 8 - 1        ; the HUD's last line
; From the hit's read: the X write at dot 265-286 of the last line (its blank starts at dot 257;
; the next line's first tiles are fetched from dot 321).
SPR0_DELAY = (263 + (SPR0_LAST - HUD_SPR0_Y) * 341 - HUD_SPR0_X) / 3 - 7
sprite0_split:
: bit PPUSTATUS                     ; the last frame's hit clears on the pre-render line
  bvs :-
  ldx #22                           ; past that line's dot 304, where it takes the latch's Y
: dex
  bne :-
  lda view_ctrl                     ; the nametable, and the first level line's Y
  and #3
  asl a
  asl a
  sta PPUADDR
  lda #TOP_LINE
  sta PPUSCROLL
  lda view_x                        ; the last PPUADDR byte: coarse Y's low bits and coarse X
  lsr a
  lsr a
  lsr a
  ora #<((TOP_LINE & $F8) << 2)
  tay
  lda view_x
  ldx #0                            ; (about 120 lines at most)
: .repeat 8
  bit PPUSTATUS                     ; a read every 6 cycles (11 across the loop's end)
  bvs @hit
  .endrepeat
  dex
  bne :-
@hit:
.if SPR0_DELAY >= 6
  ldx #(SPR0_DELAY - 1) / 5
: dex
  bne :-
SPR0_REST = SPR0_DELAY - (((SPR0_DELAY - 1) / 5) * 5 + 1)
.else
SPR0_REST = SPR0_DELAY
.endif
.if SPR0_REST = 1 || SPR0_REST = 2
  nop
.elseif SPR0_REST = 3
  bit tmp
.elseif SPR0_REST = 4
  nop
  nop
.endif
  sta PPUSCROLL                     ; X: the fine part at once
  sty PPUADDR                       ; and the whole scroll, 4 cycles later
  rts
.endif

hide_sprites:
  ldx #0
  lda #$FF
: sta oam, x
  inx
  bne :-
  rts

.if WORLD_LAYOUT
; The player at a screen edge: the Map's neighbour comes in without a blank frame, the player at
; its other side. (A level scrolls instead: see camera.)
edges:
  lda o_type
  cmp #$FF
  bne :+
  rts
:
  ldx #0
  lda o_x
  sta tmp
  lda o_bx
  jsr add_signed_tmp                ; the body's left edge
  bcs @left                         ; left of the screen
  beq @left                         ; at its first column
  clc
  adc o_bw
  bcs @right                        ; its right edge reached 255
  jmp @vertical
@right:
  ldy wscreen
  lda screen_column, y
  cmp #WORLD_W - 1
  bcs @stop_right
  inc wscreen
  lda #1
  sec
  sbc o_bx
  sta o_x
  jmp swap_screen
@stop_right:
  lda #0
  sta o_vxl
  sta o_vxh
  lda #255
  sec
  sbc o_bw
  sec
  sbc o_bx
  sta o_x
  rts
@left:
  ldy wscreen
  lda screen_column, y
  beq @stop_left
  dec wscreen
  lda #255
  sec
  sbc o_bw
  sec
  sbc o_bx
  sta o_x
  jmp swap_screen
@stop_left:
  lda #0
  sta o_vxl
  sta o_vxh
  lda #1
  sec
  sbc o_bx
  sta o_x
  rts
@vertical:
  lda o_y
  sta tmp
  lda o_by
  jsr add_signed_tmp                ; the body's top
  bcs @at_top
  cmp #TOP_LINE + 2                 ; (move_y stops it on the line under the HUD's)
  bcs @down
@at_top:
  lda buttons
  and #BTN_UP
  beq @done
  lda wscreen
  cmp #WORLD_W
  bcc @done
  sec
  sbc #WORLD_W
  sta wscreen
  lda #239
  sec
  sbc o_by
  sec
  sbc o_bh
  sta o_y
  jmp swap_screen
@down:
  clc
  adc o_bh
  bcs :+
  cmp #240
  bcc @done
: lda buttons
  and #BTN_DOWN
  beq @done
  lda wscreen
  cmp #WORLD_W * (WORLD_H - 1)
  bcs @done
  clc
  adc #WORLD_W
  sta wscreen
  lda #TOP_LINE + 1
  sec
  sbc o_by
  sta o_y
  jmp swap_screen
@done:
  rts

screen_column:
.repeat WORLD_W * WORLD_H, i
  .byte i .mod WORLD_W
.endrepeat

SWAP_ROWS = 3                       ; tile rows a vertical blank: 3 runs of 3 + 32 bytes in vram_buf
.assert HUD_BOTTOM_ROWS = 0, error, "A world has no bottom HUD"

; The Map screen wscreen replaces the one on show without a blank frame (the player already at its
; entry place). Play pauses meanwhile; the NMI's sound steps go on as ever. The old screen, its HUD
; and its sprites as last drawn stay on show while the new one goes into the other nametable
; through vram_buf: SWAP_ROWS tile rows a vertical blank (the HUD's rows from the HUD), its
; attribute bytes (the HUD's areas from the HUD), the HUD's fields; then its objects spawn and its
; sprites are drawn, and one vertical blank switches the palette, the sprites and the nametable
; together. Meanwhile the NMI sends no OAM page: the rows take that time of the blank.
; Bound: 16 frames (30 / SWAP_ROWS of rows, then 6); a long spawn walk may run past its frame,
; which then shows the old screen once more.
swap_screen:
  lda #0
  sta oam_ready
  jsr screen_song
  jsr leave_screen
  lda wscreen
  jsr world_lookup
  pha                               ; the palette set, for the switch
  lda screen_ptr
  sta ptr
  lda screen_ptr+1
  sta ptr+1
  lda #0
  sta tmp4                          ; the row
@frame:
  jsr wait_frame
  ldx #0
@row:
  lda nt_shown                      ; the row's PPU address: the other nametable's + row * 32
  eor #1
  asl a
  asl a
  ora #$20
  sta tmp5
  lda tmp4
  lsr a
  lsr a
  lsr a
  ora tmp5
  sta vram_buf, x
  lda tmp4
  asl a
  asl a
  asl a
  asl a
  asl a
  sta vram_buf + 1, x
  lda #32
  sta vram_buf + 2, x
  lda ptr                           ; the row's tiles: the screen's, or a HUD row's
  sta ptr2
  lda ptr+1
  sta ptr2+1
.if HUD_ROWS > 0
  lda tmp4
  cmp #HUD_ROWS
  bcs :+
  lda vram_buf + 1, x               ; row * 32 (C clear)
  adc #<hud_tiles
  sta ptr2
  lda #0
  adc #>hud_tiles
  sta ptr2+1
:
.endif
  ldy #0
: lda (ptr2), y
  sta vram_buf + 3, x
  inx
  iny
  cpy #32
  bne :-
  inx                               ; the next run
  inx
  inx
  lda ptr
  clc
  adc #32
  sta ptr
  bcc :+
  inc ptr+1
: inc tmp4
  lda tmp4
  cmp #30
  beq :+
  cpx #SWAP_ROWS * 35
  bcc @row
: lda #0
  sta vram_buf, x
  lda #1
  sta vram_ready
  lda tmp4
  cmp #30
  bcc @frame
  ; The attribute bytes (ptr is at them now).
  jsr wait_frame
  lda ptr
  sta ptr2
  lda ptr+1
  sta ptr2+1
  lda tmp5
  ora #$03
  sta vram_buf
  lda #$C0
  sta vram_buf + 1
  lda #64
  sta vram_buf + 2
  ldy #0
: jsr attr_byte
  sta vram_buf + 3, y
  iny
  cpy #64
  bne :-
  lda #0
  sta vram_buf + 67
  lda tmp5                          ; from now on the HUD's fields go to the new nametable
  and #$04
  sta nt_hud
  lda #1
  sta vram_ready
  ; The HUD's fields, every one.
  jsr wait_frame
  lda #1
  sta hud_force
  jsr hud_update
  ; The screen's objects.
  jsr wait_frame
  lda spawn_list
  sta spawn_at
  lda spawn_list+1
  sta spawn_at+1
  jsr spawn_all
  ; Its sprites and its palette, held back for the switch.
  jsr wait_frame
  jsr draw_sprites
  lda #0
  sta oam_ready
  pla
  jsr palette_ptr
  lda #$3F
  sta vram_buf
  lda #$00
  sta vram_buf + 1
  lda #32
  sta vram_buf + 2
  ldy #0
: lda (ptr), y
  sta vram_buf + 3, y
  iny
  cpy #32
  bne :-
  lda #0
  sta vram_buf + 35
  ; The switch: at the start of a frame, long before its vertical blank, so that one blank takes
  ; the palette, the OAM page and the nametable bit.
  jsr wait_frame
  lda nt_hud
  lsr a
  lsr a
  sta nt_shown
  lda #1
  sta vram_ready
  sta oam_ready
  jmp wait_frame                    ; (play's draw_sprites would hold the page back before it)

; A = attribute byte Y (0-63) of the screen whose attribute bytes are at ptr2, with the HUD's
; areas from the HUD's own bytes (as hud_draw leaves them).
attr_byte:
  lda (ptr2), y
.if HUD_ROWS > 0
  cpy #(HUD_ROWS + 3) / 4 * 8
  bcs :+
  eor hud_attr, y
  and hud_attr_mask, y
  eor (ptr2), y
:
.endif
  rts
.endif

; Places across are 16 bit (o_x, o_xh): the level's pixels, 0 .. LEVEL_SCREENS * 256 - 1 (the
; world layout: the screen's, high byte 0).
.if WORLD_LAYOUT
X_SCREENS = 1
.else
X_SCREENS = LEVEL_SCREENS
.endif

; tmp (low), tx_h (high) = slot X's x + A (A signed); A = the low byte, C set when that lies
; outside the level (the world layout: the screen). Y is kept.
x_add:
  cmp #$80
  bcs @neg
  adc o_x, x                        ; (C clear)
  sta tmp
  lda o_xh, x
  adc #0
  sta tx_h
  cmp #X_SCREENS
  lda tmp
  rts
@neg:
  clc
  adc o_x, x
  sta tmp
  lda o_xh, x
  sbc #0                            ; (a carry from the low byte: no borrow)
  sta tx_h
  cmp #X_SCREENS
  lda tmp
  rts

; tmp, tx_h += A (signed); A = tmp, C set when outside the level.
add_x:
  cmp #$80
  bcs @neg
  adc tmp                           ; (C clear)
  sta tmp
  lda tx_h
  adc #0
  sta tx_h
  cmp #X_SCREENS
  lda tmp
  rts
@neg:
  clc
  adc tmp
  sta tmp
  lda tx_h
  sbc #0
  sta tx_h
  cmp #X_SCREENS
  lda tmp
  rts

; A = tmp + A (A signed); C set when that lies outside 0 .. 255.
add_signed_tmp:
  cmp #$80
  bcs @neg
  clc
  adc tmp
  rts
@neg:
  clc
  adc tmp
  bcc @out
  clc
  rts
@out:
  sec
  rts

; ---------------------------------------------------------------------------------------------
; Objects: spawning

.if WORLD_LAYOUT
SPAWN_SIZE = 4                      ; .byte x, y, type, flags; $FF ends
SPAWN_TYPE = 2
.elseif SMOOTH_V
SPAWN_SIZE = 6                      ; .word x, .byte y low, type, flags, y high (world y); $FFFF ends
SPAWN_TYPE = 3
.else
SPAWN_SIZE = 5                      ; .word x, .byte y, type, flags; $FFFF ends
SPAWN_TYPE = 3
.endif

; The screen's spawn entries from spawn_at (the spawn_i-th of its list) on: each one neither
; live, gone nor away gets a free slot, looking at A entries at most (0: 256) in this call. With
; no free slot the walk waits at its entry, and the next frames go on from there: a frame never
; walks the list again, so a crowded screen costs a few hundred cycles a frame at most.
; Bound: the list's end ($FF; a level's: the first entry of another screen, as the list is sorted
; by x) within 255 entries, as the build refuses a screen with more.
spawn_objects:
  ldx spawn_wait
  bne :+
  rts
: sta spawn_left
@entry:
  ldx #1                            ; a free slot first (the lowest): without one the entry waits
: lda o_type, x
  cmp #$FF
  beq @look
  inx
  cpx #SLOTS
  bne :-
  rts
@look:
  txa
  pha
  ldy #0
  lda (spawn_at), y
  sta tmp
  iny
  lda (spawn_at), y
.if WORLD_LAYOUT
  ldx tmp                           ; x = $FF: the end
  inx
  beq @end
.else
  cmp screen                        ; $FF (the end) or another screen's
  bne @end
  iny
  lda (spawn_at), y
.endif
  sta tmp2
  jsr spawn_taken                   ; C set: live, gone or away
  pla
  tax
  bcs @next
  ldy #SPAWN_TYPE
  lda (spawn_at), y
  cmp #OBJECT_TYPE_COUNT
  bcs @next
  sta o_type, x
  iny
  lda (spawn_at), y
  and #1
  sta o_face, x
  sta o_dir, x
  lda tmp
  sta o_x, x
  lda tmp2
  sta o_y, x
  lda tmp3
  sta o_spawn, x
  lda tmp4
  sta o_spawn_hi, x
  jsr init_slot
@next:
  inc spawn_i
  lda spawn_at
  clc
  adc #SPAWN_SIZE
  sta spawn_at
  bcc :+
  inc spawn_at+1
: dec spawn_left
  bne @entry
  rts
@end:
  pla
  lda #0
  sta spawn_wait
  rts

; tmp3, tmp4 = the number of the entry at spawn_i (spawn_base + spawn_i); C set when it is live,
; defeated or collected before, or gone from the view.
spawn_taken:
  lda spawn_base
  clc
  adc spawn_i
  sta tmp3
  lda spawn_base+1
  adc #0
  sta tmp4
  lda spawn_i
  jsr spawn_bit
  lda away, y
  and tmp5
  beq entry_taken
  sec
  rts

; C set when spawn entry tmp3 (low), tmp4 (high) was defeated or collected (gone) or is live in
; a slot. X changes.
entry_taken:
  jsr gone_bit
  lda gone, y
  and tmp5
  bne @taken
  ldx #SLOTS - 1
: lda o_type, x
  cmp #$FF
  beq :+
  lda o_spawn, x
  cmp tmp3
  bne :+
  lda o_spawn_hi, x
  cmp tmp4
  beq @taken
: dex
  bne :--
  clc
  rts
@taken:
  sec
  rts

; Y = byte and tmp5 = bit of entry A of the screen's list in away.
spawn_bit:
  pha
  and #7
  tay
  lda bit_masks, y
  sta tmp5
  pla
  lsr a
  lsr a
  lsr a
  tay
  rts
bit_masks: .byte $01, $02, $04, $08, $10, $20, $40, $80

; Y = byte and tmp5 = bit of spawn entry tmp3 (low), tmp4 (high) in gone: entry / 8 fits a byte,
; as a level (the world) has at most 2048 entries.
gone_bit:
  lda tmp4
  asl a
  asl a
  asl a
  asl a
  asl a
  sta tmp5
  lda tmp3
  lsr a
  lsr a
  lsr a
  ora tmp5
  pha
  lda tmp3
  and #7
  tay
  lda bit_masks, y
  sta tmp5
  pla
  tay
  rts

; Slot X's spawn entry, when it has one, is defeated or collected: it doesn't come back. Keeps
; tmp3 and tmp4 (shot_hits holds a slot and a damage there).
mark_gone:
  lda o_spawn_hi, x
  cmp #$FF
  beq @none
  lda tmp3
  pha
  lda tmp4
  pha
  lda o_spawn_hi, x
  sta tmp4
  lda o_spawn, x
  sta tmp3
  jsr gone_bit
  lda gone, y
  ora tmp5
  sta gone, y
  pla
  sta tmp4
  pla
  sta tmp3
@none:
  rts

; Frees slot X: its spawn entry stays gone (remove_gone) or comes back when the screen shows
; again (remove_away: its place in the screen's list marked in away).
remove_gone:
  jsr mark_gone
  jmp free_slot
remove_away:
.if WORLD_LAYOUT
  lda o_spawn_hi, x
  cmp #$FF
  beq free_slot
  lda o_spawn, x                    ; its place in the screen's list (< 256: the low byte is enough)
  sec
  sbc spawn_base
  jsr spawn_bit
  lda away, y
  ora tmp5
  sta away, y
.endif                              ; (a level's entry comes back as the camera brings it in)
free_slot:
  lda #$FF
  sta o_type, x
  rts

; Slot X's object (o_type set) in its first state with its health and body, no speed.
init_slot:
  jsr load_def
  ldy #D_KIND
  lda (def_ptr), y
  sta o_kind, x
  ldy #D_HEALTH
  lda (def_ptr), y
  sta o_hp, x
  ldy #D_BX
  lda (def_ptr), y
  sta o_bx, x
  iny
  lda (def_ptr), y
  sta o_by, x
  iny
  lda (def_ptr), y
  sta o_bw, x
  iny
  lda (def_ptr), y
  sta o_bh, x
  lda #0
  sta o_xf, x
  sta o_yf, x
  sta o_vxl, x
  sta o_vxh, x
  sta o_vyl, x
  sta o_vyh, x
  sta o_flags, x
  sta o_blink, x
  sta o_dx, x
  cpx #0
  bne :+
  sta o_face
  sta o_dir
  lda #$FF
  sta o_spawn
  sta o_spawn_hi
  lda #0
: jmp set_state

; def_ptr = slot X's definition, st_ptr = its current state.
load_def:
  lda o_type, x
  asl a
  tay
  bcs @high
  lda _object_types, y
  sta def_ptr
  lda _object_types + 1, y
  sta def_ptr+1
  jmp load_state
@high:
  lda _object_types + 256, y
  sta def_ptr
  lda _object_types + 257, y
  sta def_ptr+1
load_state:
  lda o_state, x                    ; the state's 16 bytes: state * 16 as its high and low
  lsr a                             ; nibbles
  lsr a
  lsr a
  lsr a
  sta st_ptr+1
  lda o_state, x
  asl a
  asl a
  asl a
  asl a
  ldy #D_STATE_PTR
  clc
  adc (def_ptr), y
  sta st_ptr
  iny
  lda st_ptr+1
  adc (def_ptr), y
  sta st_ptr+1
  rts

; Slot X enters state A (a state beyond the object's is passed over): its timer and animation
; start anew, and a state with a jump speed sends it up at once.
set_state:
  sta tmp
  ldy #D_STATES
  lda tmp
  cmp (def_ptr), y
  bcs @done
  sta o_state, x
  lda #$FF
  sta o_akey, x
  lda #0
  sta o_timer, x
  sta o_anim, x
  sta o_atime, x
  lda o_flags, x
  and #<~F_ANIMEND
  sta o_flags, x
  jsr load_state
  ldy #S_JUMP
  lda (st_ptr), y
  iny
  ora (st_ptr), y
  beq @done
  jsr jump_now
@done:
  rts

; Slot X leaves the ground at its state's jump speed.
jump_now:
  ldy #S_JUMP
  lda #0
  sec
  sbc (st_ptr), y
  sta o_vyl, x
  iny
  lda #0
  sbc (st_ptr), y
  sta o_vyh, x
  lda o_flags, x
  and #<~(F_GROUND | F_CLIMB)
  sta o_flags, x
  cpx #0
  bne :+
  lda #SND_JUMP
  jsr play_sound
: rts

; ---------------------------------------------------------------------------------------------
; Objects: each frame

; The player: its state's transitions, then its movement from the pad, its attack or shot on B,
; its tiles (hazard, ladder) and the frame's blink.
update_player:
  ldx #0
  lda o_type
  cmp #$FF
  bne :+
  rts
: jsr load_def
.if !TOPDOWN
  ; Down + A on a platform drops through it instead of jumping.
  lda buttons
  and #BTN_DOWN
  beq :+
  lda pressed
  and #BTN_A
  beq :+
  lda o_flags
  and #F_GROUND
  beq :+
  jsr platform_below
  beq :+
  lda #12
  sta drop_timer
  lda pressed
  and #<~BTN_A
  sta pressed
:
.endif
  jsr run_transitions
  ; A jump from the ground when the state has a jump speed and no transition took the A press.
  lda pressed
  and #BTN_A
  beq @no_jump
.if !TOPDOWN
  lda o_flags
  and #F_GROUND | F_CLIMB
  beq @no_jump
  ldy #S_JUMP
  lda (st_ptr), y
  iny
  ora (st_ptr), y
  beq @no_jump
  lda o_timer
  beq @no_jump                      ; this frame's new state jumped already
  jsr jump_now
.endif
@no_jump:
  lda pressed
  and #BTN_B
  beq :+
  jsr player_attack
: ldy #S_MOVE
  lda (st_ptr), y
  cmp #M_PLAYER_LR
  beq @pad
  cmp #M_PLAYER_8WAY
  beq @pad
  jsr slow_down_x
.if TOPDOWN
  jsr slow_down_y
.endif
  jmp @moved
@pad:
  jsr pad_move
@moved:
  jsr physics
  lda drop_timer
  beq :+
  dec drop_timer
: lda blink
  beq :+
  dec blink
: jsr player_tiles
  jsr animate
  inc o_timer
  bne :+
  dec o_timer
: rts

; Across: accelerate toward the held direction up to the state's speed, slow down by friction
; when none is held. Top-down the same up and down; platformer: Up / Down climb a ladder.
pad_move:
  lda buttons
  and #BTN_RIGHT
  beq :+
  lda #0
  sta o_face
  sta o_dir
  jsr accel_right
  jmp @vertical
: lda buttons
  and #BTN_LEFT
  beq :+
  lda #1
  sta o_face
  sta o_dir
  jsr accel_left
  jmp @vertical
: jsr slow_down_x
@vertical:
.if TOPDOWN
  lda buttons
  and #BTN_DOWN
  beq :+
  lda #3
  sta o_dir
  jmp accel_down
: lda buttons
  and #BTN_UP
  beq :+
  lda #2
  sta o_dir
  jmp accel_up
: jmp slow_down_y
.else
  jsr ladder_here
  bne @on_ladder
  lda buttons                       ; Down on a ladder's top climbs down it
  and #BTN_DOWN
  beq @off_ladder
  jsr ladder_below
  beq @off_ladder
@on_ladder:
  lda buttons
  and #BTN_UP | BTN_DOWN
  beq @hold
  lda o_flags
  and #F_CLIMB
  bne :+
  jsr ladder_line_up                ; a climb starts: on the ladder's middle
  lda o_flags
  ora #F_CLIMB
  sta o_flags
: lda buttons
  and #BTN_UP
  beq @climb_down
  ldy #S_SPEED                      ; up the ladder at the state's speed
  lda #0
  sec
  sbc (st_ptr), y
  sta o_vyl
  iny
  lda #0
  sbc (st_ptr), y
  sta o_vyh
  rts
@climb_down:
  ldy #S_SPEED
  lda (st_ptr), y
  sta o_vyl
  iny
  lda (st_ptr), y
  sta o_vyh
  rts
@hold:
  lda o_flags
  and #F_CLIMB
  beq :+
  lda #0
  sta o_vyl
  sta o_vyh
: rts
@off_ladder:
  lda o_flags
  and #F_CLIMB
  beq :+
  eor o_flags
  sta o_flags
  lda o_vyh                         ; off a ladder's top: no hop over it, the top holds the feet
  bpl :+
  lda #0
  sta o_vyl
  sta o_vyh
: rts
.endif

; vx += accel up to +speed (slot X).
accel_right:
  ldy #S_ACCEL
  lda o_vxl, x
  clc
  adc (st_ptr), y
  sta o_vxl, x
  iny
  lda o_vxh, x
  adc (st_ptr), y
  sta o_vxh, x
  bmi @done
  ldy #S_SPEED                      ; vx - speed >= 0: vx = speed
  lda o_vxl, x
  cmp (st_ptr), y
  iny
  lda o_vxh, x
  sbc (st_ptr), y
  bcc @done
  lda (st_ptr), y
  sta o_vxh, x
  dey
  lda (st_ptr), y
  sta o_vxl, x
@done:
  rts

; vx -= accel down to -speed (slot X).
accel_left:
  ldy #S_ACCEL
  lda o_vxl, x
  sec
  sbc (st_ptr), y
  sta o_vxl, x
  iny
  lda o_vxh, x
  sbc (st_ptr), y
  sta o_vxh, x
  bpl @done
  ldy #S_SPEED                      ; vx + speed <= 0: vx = -speed
  lda o_vxl, x
  clc
  adc (st_ptr), y
  iny
  lda o_vxh, x
  adc (st_ptr), y
  bpl @done
  jsr neg_speed
  sta o_vxh, x
  lda tmp
  sta o_vxl, x
@done:
  rts

; A = high and tmp = low byte of -speed of the state.
neg_speed:
  ldy #S_SPEED
  lda #0
  sec
  sbc (st_ptr), y
  sta tmp
  iny
  lda #0
  sbc (st_ptr), y
  rts

.if TOPDOWN
accel_down:
  ldy #S_ACCEL
  lda o_vyl, x
  clc
  adc (st_ptr), y
  sta o_vyl, x
  iny
  lda o_vyh, x
  adc (st_ptr), y
  sta o_vyh, x
  bmi @done
  ldy #S_SPEED
  lda o_vyl, x
  cmp (st_ptr), y
  iny
  lda o_vyh, x
  sbc (st_ptr), y
  bcc @done
  lda (st_ptr), y
  sta o_vyh, x
  dey
  lda (st_ptr), y
  sta o_vyl, x
@done:
  rts

accel_up:
  ldy #S_ACCEL
  lda o_vyl, x
  sec
  sbc (st_ptr), y
  sta o_vyl, x
  iny
  lda o_vyh, x
  sbc (st_ptr), y
  sta o_vyh, x
  bpl @done
  ldy #S_SPEED
  lda o_vyl, x
  clc
  adc (st_ptr), y
  iny
  lda o_vyh, x
  adc (st_ptr), y
  bpl @done
  jsr neg_speed
  sta o_vyh, x
  lda tmp
  sta o_vyl, x
@done:
  rts

; vy toward 0 by the state's friction.
slow_down_y:
  lda o_vyh, x
  bmi @up
  ldy #S_FRIC
  lda o_vyl, x
  sec
  sbc (st_ptr), y
  sta o_vyl, x
  iny
  lda o_vyh, x
  sbc (st_ptr), y
  sta o_vyh, x
  bpl @done
@zero:
  lda #0
  sta o_vyl, x
  sta o_vyh, x
@done:
  rts
@up:
  ldy #S_FRIC
  lda o_vyl, x
  clc
  adc (st_ptr), y
  sta o_vyl, x
  iny
  lda o_vyh, x
  adc (st_ptr), y
  sta o_vyh, x
  bpl @zero
  rts
.endif

; vx toward 0 by the state's friction.
slow_down_x:
  lda o_vxh, x
  bmi @left
  ldy #S_FRIC
  lda o_vxl, x
  sec
  sbc (st_ptr), y
  sta o_vxl, x
  iny
  lda o_vxh, x
  sbc (st_ptr), y
  sta o_vxh, x
  bpl @done
@zero:
  lda #0
  sta o_vxl, x
  sta o_vxh, x
@done:
  rts
@left:
  ldy #S_FRIC
  lda o_vxl, x
  clc
  adc (st_ptr), y
  sta o_vxl, x
  iny
  lda o_vxh, x
  adc (st_ptr), y
  sta o_vxh, x
  bpl @zero
  rts

; B: the attack state (when the player has one), else a shot (SHOT_TYPE) from a free slot.
player_attack:
.if ATTACK_STATE <> $FF
  lda #ATTACK_STATE
  jmp set_state
.elseif SHOT_TYPE <> $FF
  ldx #1
: lda o_type, x
  cmp #$FF
  beq @free
  inx
  cpx #SLOTS
  bne :-
  ldx #0
  jmp load_def
@free:
  lda #SHOT_TYPE
  sta o_type, x
  lda o_face
  sta o_face, x
  sta o_dir, x
  lda o_dir
  sta o_dir, x
  lda o_x
  sta o_x, x
  lda o_xh
  sta o_xh, x
  lda o_y                           ; from the middle of the player's body
  clc
  adc o_by
  sta tmp
  lda o_bh
  lsr a
  clc
  adc tmp
  sta o_y, x
  lda #$FF
  sta o_spawn, x
  sta o_spawn_hi, x
  jsr init_slot
  lda o_y, x                        ; the shot's own middle there
  sec
  sbc o_by, x
  sta tmp
  lda o_bh, x
  lsr a
  eor #$FF
  sec
  adc tmp
  sta o_y, x
  lda #SND_SHOOT
  jsr play_sound
  ldx #0
  jmp load_def
.else
  rts
.endif

; Tiles under the player: a hazard costs a life.
player_tiles:
  jsr body_middle
  jsr tile_props_at
  and #TP_HAZARD
  bne @hurt
  lda o_y
  clc
  adc o_by
  clc
  adc o_bh
  sec
  sbc #1
  sta tmp2
  jsr tile_props_at
  and #TP_HAZARD
  beq @done
@hurt:
  lda #1
  sta game_state
@done:
  rts

TP_SOLID = 1
TP_PLATFORM = 2
TP_LADDER = 4
TP_HAZARD = 8

; tmp = the middle of slot X's body across, tmp2 = its middle down.
body_middle:
  lda o_bw, x
  lsr a
  clc
  adc o_bx, x
  jsr x_add
  lda o_bh, x
  lsr a
  clc
  adc o_by, x
  clc
  adc o_y, x
  sta tmp2
  rts

.if !TOPDOWN
; Z clear when a ladder tile is at the player's middle or on its feet's line (a climb goes on
; until the feet are over the ladder's top); tmp, tmp2: where.
ladder_here:
  jsr body_middle
  jsr tile_props_at
  and #TP_LADDER
  bne @done
  lda #$FF                          ; the feet's line
  jsr feet_line
  and #TP_LADDER
@done:
  rts

; Z clear when a ladder tile is just under the player's feet (at its middle); tmp, tmp2: where.
ladder_below:
  jsr body_middle
  lda #0
; The tile properties on the line A + the player's feet's line below (tmp2), at x tmp.
feet_line:
  clc
  adc o_y
  clc
  adc o_by
  clc
  adc o_bh
  sta tmp2
  jmp tile_props_at

; A climb starts at (tmp, tmp2): the player's middle goes to the middle of the ladder there (its
; run of ladder tiles across that row), so a body wider than a tile fits the ladder's gap.
ladder_line_up:
  lda tmp
  and #$F8
  sta tmp
@left:                              ; the run's first column
  lda tmp
  ora tx_h
  beq @first
  lda #<-8
  jsr add_x
  jsr tile_props_at
  and #TP_LADDER
  bne @left
  lda #8
  jsr add_x
@first:
  lda tmp
  sta tmp3
  lda tx_h
  sta tmp4
@right:                             ; the first column past it (or the level's right end)
  lda #8
  jsr add_x
  bcs @past
  jsr tile_props_at
  and #TP_LADDER
  bne @right
@past:
  lda tmp
  sec
  sbc tmp3
  lsr a                             ; half the run
  sec
  sbc o_bx
  sta tmp5
  lda o_bw
  lsr a
  eor #$FF
  sec
  adc tmp5                          ; half - body x - body width / 2 from the run's start
  ldx tmp3
  stx tmp
  ldx tmp4
  stx tx_h
  ldx #0
  jsr add_x
  sta o_x
  lda tx_h
  sta o_xh
  lda #0                            ; and still across
  sta o_xf
  sta o_vxl
  sta o_vxh
  rts

; The properties of the tile at (tmp, tmp2) as ground: the top of a ladder (a ladder tile with no
; ladder above it) holds like a platform, so a climber can step off onto the ledge beside it;
; not under the player climbing down it.
ground_props:
  jsr tile_props_at
  bit bit_masks + 2                 ; TP_LADDER (A kept): most tiles aren't ladders
.assert TP_LADDER = 4, error, "ground_props tests the ladder bit as bit_masks + 2"
  bne :+
  rts
: sta tmp_x
  cpx #0
  bne :+
  lda o_flags
  and #F_CLIMB
  bne @done
: lda tmp2
  pha
  sec
  sbc #8
  sta tmp2
  jsr tile_props_at
  and #TP_LADDER
  bne :+
  lda tmp_x
  ora #TP_PLATFORM
  sta tmp_x
: pla
  sta tmp2
@done:
  lda tmp_x
  rts

; Z clear when a platform tile is under the player's feet.
platform_below:
  jsr body_middle
  lda o_y
  sta tmp2
  jsr tile_props_at
  and #TP_PLATFORM
  rts
.else
ground_props = tile_props_at        ; no ladders top-down
.endif

; The properties of the tile at level pixel (tmp + tx_h * 256, tmp2); lines above the HUD's
; bottom and places left or right of the level are solid, lines below the screen are free. Y
; changes (no caller keeps anything there). The busiest routine of all (most objects look at 8
; or more tiles a frame): keep it short.
tile_props_at:
  ldy tx_h
  cpy #X_SCREENS
  bcs @hud
.if WORLD_LAYOUT
  lda tmp2
  cmp #TOP_LINE
  bcc @hud
  cmp #240
  bcs @free
  and #$F8                          ; row * 32 = (y & $F8) * 4
  sta ptr2
  lda #0
  asl ptr2
  rol a
  asl ptr2
  rol a
  sta ptr2+1
  lda tmp
  lsr a
  lsr a
  lsr a
  ora ptr2
  clc
  adc screen_ptr
  sta ptr2
  lda ptr2+1
  adc screen_ptr+1
  sta ptr2+1
  ldy #0
.elseif SMOOTH_V
  lda tmp2                          ; the line in the view's top Map row or the one under
  cmp #240
  bcs @free
  adc cam_org
  bcs @under                        ; (past 255: sum - 256 + 16)
  cmp #240
  bcc @this
  sbc #240
  bcs @under_line
@under:
  adc #15                           ; (C set: + 16)
@under_line:
  sta tp_line
  tya
  clc
  adc cam_scr
  adc #LEVEL_SCREENS
  bcc @screen
@this:
  sta tp_line
  tya
  clc
  adc cam_scr
@screen:
  tay
  lda scr_lo, y
  sta ptr2
  lda scr_hi, y
  ldy tp_line
  clc
  adc row_hi, y
  sta ptr2+1
  lda tmp
  lsr a
  lsr a
  lsr a
  ora row_lo, y
  tay
.else
  lda scr_lo, y                     ; the screen's tiles
  sta ptr2
  lda scr_hi, y
  ldy tmp2
  cpy #TOP_LINE
  bcc @hud
  cpy #240
  bcs @free
  adc row_hi, y                     ; + the row's place (row * 32; C clear)
  sta ptr2+1
  lda tmp
  lsr a
  lsr a
  lsr a
  ora row_lo, y                     ; + the column
  tay
.endif
  lda (ptr2), y
  tay
  lda tile_props, y
  rts
@hud:
  lda #TP_SOLID
  rts
@free:
  lda #0
  rts

.if !WORLD_LAYOUT
; Per screen line: its tile row's place in a screen's tiles (row * 32), low and high byte.
row_lo:
.repeat 240, i
  .byte <((i & $F8) * 4)
.endrepeat
row_hi:
.repeat 240, i
  .byte >((i & $F8) * 4)
.endrepeat
.endif

; The objects (slots 1-8): each runs its state's transitions, movement and animation, and the
; modules' object hook with its slot in X. An object whose body leaves the screen is removed (it
; comes back when its screen shows again).
update_objects:
  ldx #1
@slot:
  lda o_type, x
  cmp #$FF
  beq @next
  jsr load_def
.if !WORLD_LAYOUT
  txa                               ; one slot a frame (each every 8 frames): out of the view by a
  eor nmi_count                     ; screen, it goes (unless it stays)
  and #7
  bne :+
  jsr camera_left
  beq :+
  jsr free_slot
  jmp @next
:
.endif
  jsr run_transitions
  lda o_type, x                     ; a state with "remove at the end" may have removed it
  cmp #$FF
  beq @next
  jsr object_move
  jsr physics
  lda o_type, x
  cmp #$FF
  beq @next
  jsr animate
  lda o_type, x
  cmp #$FF
  beq @next
  inc o_timer, x
  bne :+
  dec o_timer, x
: lda o_blink, x
  beq :+
  dec o_blink, x
: stx slot_i
  jsr modules_object
  ldx slot_i
@next:
  inx
  cpx #SLOTS
  bne @slot
  rts

; An object's speed from its state's movement.
object_move:
  ldy #S_MOVE
  lda (st_ptr), y
  cmp #M_PATROL
  beq @patrol
  cmp #M_PATROL_LEDGES
  beq @ledges
  cmp #M_KEEP_GOING
  beq @going
  cmp #M_CHASE
  beq @chase
  cmp #M_FLY_TO_PLAYER
  beq @fly
  lda #0                            ; stand still (and the player's own movements)
  sta o_vxl, x
  sta o_vxh, x
.if TOPDOWN
  sta o_vyl, x
  sta o_vyh, x
.endif
  rts
@ledges:
.if !TOPDOWN
  lda o_flags, x
  and #F_LEDGE
  beq @patrol
  jsr turn
  jmp @keep
.endif
@patrol:
  lda o_flags, x
  and #F_WALL
  beq @keep
  jsr turn
  jmp @keep
@going:
  lda o_flags, x                    ; a shot that hits a wall (and no state took it) goes
  and #F_WALL
  beq @keep
  jmp remove_away
@keep:
.if TOPDOWN
  lda o_dir, x
  cmp #2
  bcc @across
  jsr set_vx_zero
  lda o_dir, x
  cmp #2
  beq :+
  jmp speed_down
: jmp speed_up
@across:
.endif
  lda o_face, x
  beq :+
  jmp speed_left
: jmp speed_right
@chase:
  jsr face_player
.if TOPDOWN
  jmp toward_player_y
.else
  rts
.endif
@fly:
  jsr face_player
  jmp toward_player_y

; Turns slot X around (unless its state says not to).
turn:
  ldy #S_FLAGS
  lda (st_ptr), y
  and #SF_NO_TURN
  bne :+
  lda o_face, x
  eor #1
  sta o_face, x
  lda o_dir, x
  eor #1
  sta o_dir, x
: rts

; Faces slot X toward the player and moves it across at its speed.
face_player:
  lda o_x, x
  cmp o_x
  bne :+
  lda o_xh, x
  cmp o_xh
  beq set_vx_zero
: lda o_x, x                        ; C clear: left of the player
  cmp o_x
  lda o_xh, x
  sbc o_xh
  bcc :+
  lda #1
  sta o_face, x
  sta o_dir, x
  jmp speed_left
: lda #0
  sta o_face, x
  sta o_dir, x
  jmp speed_right
set_vx_zero:
  lda #0
  sta o_vxl, x
  sta o_vxh, x
  rts

toward_player_y:
  lda o_y, x
  cmp o_y
  beq @zero
  bcs speed_up
  jmp speed_down
@zero:
  lda #0
  sta o_vyl, x
  sta o_vyh, x
  rts

speed_right:
  ldy #S_SPEED
  lda (st_ptr), y
  sta o_vxl, x
  iny
  lda (st_ptr), y
  sta o_vxh, x
  rts
speed_left:
  jsr neg_speed
  sta o_vxh, x
  lda tmp
  sta o_vxl, x
  rts
speed_down:
  ldy #S_SPEED
  lda (st_ptr), y
  sta o_vyl, x
  iny
  lda (st_ptr), y
  sta o_vyh, x
  rts
speed_up:
  jsr neg_speed
  sta o_vyh, x
  lda tmp
  sta o_vyl, x
  rts

; Moves slot X by its speed against the tiles. Platformer: gravity (always for the player, for
; objects whose state has SF_GRAVITY) adds to the speed down, up to the maximum fall; solid
; tiles stop it from every side, platforms from above only; the ground under its feet is found.
; Top-down: solid tiles stop it. Off the screen an object is removed; the player falling below
; the screen loses a life.
physics:
  lda o_flags, x
  and #<~(F_WALL | F_LEDGE)
  sta o_flags, x
.if !TOPDOWN
  cpx #0
  bne :+
  lda o_flags
  and #F_CLIMB
  bne @moved_y0                     ; on a ladder: no gravity
  beq @gravity
: ldy #S_FLAGS
  lda (st_ptr), y
  and #SF_GRAVITY
  beq @moved_y0
@gravity:
  ldy #S_GRAV
  lda o_vyl, x
  clc
  adc (st_ptr), y
  sta o_vyl, x
  iny
  lda o_vyh, x
  adc (st_ptr), y
  sta o_vyh, x
  bmi @moved_y0
  ldy #S_MAXF                       ; vy - max fall >= 0: vy = max fall
  lda o_vyl, x
  cmp (st_ptr), y
  iny
  lda o_vyh, x
  sbc (st_ptr), y
  bcc @moved_y0
  lda (st_ptr), y
  sta o_vyh, x
  dey
  lda (st_ptr), y
  sta o_vyl, x
@moved_y0:
.endif
  jsr move_x
  lda o_type, x
  cmp #$FF
  bne :+
  rts
: jsr move_y
.if !TOPDOWN
  jsr ground_check
.endif
  rts

; Across: x += vx (16 bit), refused at a solid tile ahead (F_WALL; left of the level's start
; is a wall), and for a patrol that turns at ledges at the level's (the screen's) edge too.
; Another object whose origin leaves the level (the screen) is removed; the player stops at the
; edge (top-down the edges see to it; a level's right end ends the level: see camera).
move_x:
  ldy #0
  lda o_vxh, x
  bpl :+
  dey
: sty nxh
  lda o_xf, x
  clc
  adc o_vxl, x
  sta nxf
  lda o_x, x
  adc o_vxh, x
  sta nx
  lda o_xh, x
  adc nxh
  sta nxh
  cmp #X_SCREENS
  bcc @in
@off:
  cpx #0
  beq :+
  jmp remove_away
: lda o_vxh
  asl a                             ; C = moving left
  lda #255
  ldy #X_SCREENS - 1
  bcc :+
  lda #0
  tay
: sta o_x
  sty o_xh
  lda #0
  sta o_vxl
  sta o_vxh
  sta o_dx
  rts
@in:
  lda o_vxl, x
  ora o_vxh, x
  beq @go
  lda nx                            ; the body's leading edge at the new x
  sta tmp
  lda nxh
  sta tx_h
  lda o_vxh, x
  bmi @lead_left
  lda o_bx, x
  clc
  adc o_bw, x
  sec
  sbc #1
  jmp :+
@lead_left:
  lda o_bx, x
: jsr add_x
  bcs @edge
  jsr column_blocked
  beq @go
@blocked:
  lda o_flags, x
  ora #F_WALL
  sta o_flags, x
  lda #0
  sta o_vxl, x
  sta o_vxh, x
  sta o_dx, x
  rts
@edge:                              ; off the level: nothing to run into, but a patrol that
  cpx #0                            ; turns at ledges turns at the edge too
  bne :+
.if !WORLD_LAYOUT
  lda o_vxh                         ; the level's start is a wall; its end ends the level
  bmi @blocked
.endif
  jmp @go
:
  ldy #S_MOVE
  lda (st_ptr), y
  cmp #M_PATROL_LEDGES
  beq @blocked
@go:
  lda nx
  sec
  sbc o_x, x
  sta o_dx, x
  lda nx
  sta o_x, x
  lda nxh
  sta o_xh, x
  lda nxf
  sta o_xf, x
  rts

; Z clear when column A holds a solid tile anywhere along slot X's body (top, every 8 lines,
; bottom).
column_blocked:
  sta tmp
  lda o_bh, x
  sta tmp4
  lda o_by, x
  clc
  adc o_y, x
@row:
  sta tmp2
  jsr tile_props_at
  and #TP_SOLID
  bne @done
  lda tmp4
  cmp #9
  bcc @last
  sbc #8
  sta tmp4
  lda tmp2                          ; 8 lines on (C set: + 7 + 1)
  adc #7
  jmp @row
@last:
  lda tmp4
  sec
  sbc #1
  clc
  adc tmp2
  tay
  eor tmp2                          ; the bottom in the tile row just looked at (a body of 8
  and #$F8                          ; lines standing on a tile's top): the same tile, not solid
  beq @done
  sty tmp2
  jsr tile_props_at
  and #TP_SOLID
@done:
  rts

; Down: y += vy. Moving down, the feet stop on a solid tile, or on a platform they were above
; (unless the player drops through); moving up, the head stops under a solid tile and under the
; HUD. Below the screen the player loses a life (platformer) and an object is removed.
move_y:
  lda o_yf, x
  clc
  adc o_vyl, x
  sta nyf
  lda o_y, x
  adc o_vyh, x
  sta ny
  lda o_vyh, x
  bmi @up
  bcs @below                        ; past 255
  lda ny
  cmp o_y, x
  bne :+
  jmp @go                           ; within the same line: nothing new to run into
: lda ny
  sta tmp
  lda o_by, x                       ; the feet's line: y + body y + body h - 1
  clc
  adc o_bh, x
  sec
  sbc #1
  jsr add_signed_tmp
  bcc :+
  jmp @go                           ; (above the screen still)
: cmp #240
  bcs @below
  sta tmp4
  jsr feet_blocked
  bne :+
  jmp @go
: lda tmp4                          ; stand on the tile's top
  and #$F8
  sec
  sbc o_bh, x
  sec
  sbc o_by, x
  sta o_y, x
  lda #0
  sta o_yf, x
  sta o_vyl, x
  sta o_vyh, x
  lda o_flags, x
  ora #F_GROUND
  sta o_flags, x
  rts
@below:
  cpx #0
  beq :+
  jmp remove_away
:
.if TOPDOWN
  lda #240                          ; the player stops at the bottom (the edges see to it)
  sec
  sbc o_bh
  sec
  sbc o_by
  sta o_y
  jmp @stop
.else
  lda #1                            ; the player fell off the screen
  sta game_state
  rts
.endif
@up:
  bcc @above
  lda ny
  sta tmp
  lda o_by, x
  jsr add_signed_tmp
  bcs @above
  cmp #TOP_LINE + 1
  bcc @above
  sta tmp3                          ; the head's new line
  lda o_y, x                        ; a move of 8 lines or more passes whole tile rows: each one
  sta tmp                           ; from the head's line up, 8 lines at a time, before the new
  lda o_by, x                       ; line (a Jump of 10 moves 10 lines a frame). Bound: the
  jsr add_signed_tmp                ; lines moved / 8
  bcs @head
@row:
  sec
  sbc #8
  bcc @head
  cmp tmp3
  bcc @head
  beq @head
  sta tmp4
  jsr head_blocked
  bne @blocked
  lda tmp4
  jmp @row
@head:
  lda tmp3
  sta tmp4
  jsr head_blocked
  beq @go
@blocked:
  lda o_flags, x
  ora #F_WALL
  sta o_flags, x
@stop:
  lda #0
  sta o_vyl, x
  sta o_vyh, x
  rts
@above:
  cpx #0
  bne :+
  lda #TOP_LINE + 1                 ; the player's head stops under the HUD
  sec
  sbc o_by
  sta o_y
  lda #0
  sta o_yf
  jmp @stop
: jmp remove_away
@go:
  lda ny
  sta o_y, x
  lda nyf
  sta o_yf, x
  rts

; Z clear when line tmp4 holds, under slot X's body's left or right edge, a solid tile, or a
; platform whose top the feet were above before.
feet_blocked:
  lda tmp4
  sta tmp2
  lda o_bx, x
  jsr x_add
  jsr @point
  bne @done
  lda o_bw, x
  sec
  sbc #1
  jsr add_x
@point:
  jsr ground_props
  sta tmp5
  and #TP_SOLID
  bne @done
.if !TOPDOWN
  lda tmp5
  and #TP_PLATFORM
  beq @done
  cpx #0
  bne :+
  lda drop_timer
  bne @free
: lda o_y, x                        ; the feet's line before the move
  clc
  adc o_by, x
  clc
  adc o_bh, x
  sec
  sbc #1
  eor tmp4
  and #$F8                          ; in the platform's row already: it doesn't hold
  beq @done
  lda #1
  rts
@free:
  lda #0
.endif
@done:
  rts

; Z clear when line tmp4 holds a solid tile under the body's left or right edge.
head_blocked:
  lda tmp4
  sta tmp2
  lda o_bx, x
  jsr x_add
  jsr tile_props_at
  and #TP_SOLID
  bne @done
  lda o_bw, x
  sec
  sbc #1
  jsr add_x
  jsr tile_props_at
  and #TP_SOLID
@done:
  rts

.if !TOPDOWN
; F_GROUND when the line just under the feet holds ground (a solid tile, or a platform top) and
; it isn't moving up; F_LEDGE when it stands with no ground just ahead.
ground_check:
  lda o_flags, x
  and #<~F_GROUND
  sta o_flags, x
  lda o_vyh, x
  bmi @done
  lda o_by, x                       ; (add_signed_tmp in line: o_y + body y + body h)
  clc
  adc o_bh, x
  bmi :+
  clc
  adc o_y, x
  bcs @done
  bcc :++
: clc
  adc o_y, x
  bcc @done
: sta tmp4                          ; the line under the feet
  cmp #240
  bcs @done
  and #7
  bne @done                         ; feet mid-tile: not on a tile's top
  jsr ground_points
  beq @done
  lda o_flags, x
  ora #F_GROUND
  sta o_flags, x
  lda #0
  sta o_vyl, x
  sta o_vyh, x
  sta o_yf, x
  cpx #0
  beq @done
  ; a ledge: no ground one pixel past the leading edge
  lda o_face, x
  bne @left
  lda o_bx, x
  clc
  adc o_bw, x
  jmp @ahead
@left:
  lda o_bx, x
  sec
  sbc #1
@ahead:
  jsr x_add
  bcs @done
  lda tmp4
  sta tmp2
  jsr ground_props
  and #TP_SOLID | TP_PLATFORM
  bne @done
  lda o_flags, x
  ora #F_LEDGE
  sta o_flags, x
@done:
  rts

; Z clear when line tmp4 is ground under the body's left or right edge.
ground_points:
  lda tmp4
  sta tmp2
  lda o_bx, x
  jsr x_add
  jsr @point
  bne @done
  lda o_bw, x
  sec
  sbc #1
  jsr add_x
@point:
  jsr ground_props
  cpx #0
  bne :+
  ldy drop_timer
  beq :+
  and #TP_SOLID
  rts
: and #TP_SOLID | TP_PLATFORM
@done:
  rts
.endif

; The first transition of slot X's state whose trigger holds moves it to its target state. A
; rule on the pad's directions (Held, No direction) that holds yields to a later Pressed rule that
; holds too: a press made on the same frame as a direction is not lost (the ready-made Idle of
; older projects lists Held Left / Right before Pressed A, which took the jump away).
run_transitions:
  lda o_flags, x
  sta tmp4                          ; this frame's flags; the one-frame ones then clear
  and #<~(F_TOUCHED | F_HURT)
  sta o_flags, x
  ldy #S_TRANS
  lda (st_ptr), y
  sta ptr
  iny
  lda (st_ptr), y
  sta ptr+1
  lda #$FF
  sta tmp_y                         ; the direction rule put aside ($FF: none)
  ldy #0
@rule:
  lda (ptr), y
  cmp #$FF
  beq @done
  sty tmp3
  ldy tmp_y
  iny
  beq @test                         ; none put aside: every rule counts
  cmp #TR_PRESSED                   ; else only the Pressed ones
  bne @next
@test:
  jsr trigger_holds
  ldy tmp3
  bcc @next
  lda (ptr), y
  cmp #TR_HELD
  beq :+
  cmp #TR_NO_DIR
  bne @take
: sty tmp_y
@next:
  ldy tmp3
  iny
  iny
  iny
  bne @rule
@done:
  ldy tmp_y
  cpy #$FF
  bne @take
  rts
@take:
  iny
  iny
  lda (ptr), y
  jmp set_state

TR_PRESSED = 0                      ; the triggers on the pad
TR_HELD = 1
TR_NO_DIR = 3

; C set when trigger A (its parameter at (ptr), y + 1) holds for slot X.
trigger_holds:
  cmp #16
  bcc :+
  jmp never
: asl a
  tay
  lda trigger_jumps + 1, y
  pha
  lda trigger_jumps, y
  pha
  ldy tmp3
  iny
  lda (ptr), y                      ; the parameter
  rts
trigger_jumps:
  .word trig_pressed - 1, trig_held - 1, trig_released - 1, trig_no_dir - 1
  .word trig_timer - 1, trig_anim_end - 1, trig_landed - 1, trig_in_air - 1
  .word trig_wall - 1, trig_ledge - 1, trig_touched - 1, trig_touched - 1
  .word trig_hurt - 1, trig_dead - 1, trig_random - 1, trig_near - 1

; The pad's bit of button A (0 A, 1 B, 2 Select, 3 Start, 4 Up, 5 Down, 6 Left, 7 Right).
button_bit:
  and #7
  tay
  lda button_masks, y
  rts
button_masks: .byte BTN_A, BTN_B, BTN_SELECT, BTN_START, BTN_UP, BTN_DOWN, BTN_LEFT, BTN_RIGHT

trig_pressed:
  jsr button_bit
  and pressed
  jmp holds_if_nz
trig_held:
  jsr button_bit
  and buttons
  jmp holds_if_nz
trig_released:
  jsr button_bit
  and released
  jmp holds_if_nz
trig_no_dir:
  lda buttons
  and #BTN_UP | BTN_DOWN | BTN_LEFT | BTN_RIGHT
  jmp holds_if_z
trig_timer:
  cmp o_timer, x
  bcc :+
  beq :+
  jmp never
: sec
  rts
trig_anim_end:
  lda tmp4
  and #F_ANIMEND
  jmp holds_if_nz
trig_landed:
.if TOPDOWN
  jmp never
.else
  lda tmp4
  and #F_GROUND
  jmp holds_if_nz
.endif
trig_in_air:
.if TOPDOWN
  jmp never
.else
  lda tmp4
  and #F_GROUND | F_CLIMB
  jmp holds_if_z
.endif
trig_wall:
  lda tmp4
  and #F_WALL
  jmp holds_if_nz
trig_ledge:
  lda tmp4
  and #F_LEDGE
  jmp holds_if_nz
trig_touched:
  lda tmp4
  and #F_TOUCHED
  jmp holds_if_nz
trig_hurt:
  lda tmp4
  and #F_HURT
  jmp holds_if_nz
trig_dead:
  cpx #0
  bne :+
  lda health
  jmp holds_if_z
: lda o_hp, x
  jmp holds_if_z
trig_random:
  sta tmp5
  jsr random
  cmp tmp5
  bcc always
  jmp never
trig_near:
  sta tmp5
  lda o_x, x
  sec
  sbc o_x
  tay
  lda o_xh, x
  sbc o_xh
  beq :+                            ; 0-255 to the right
  cmp #$FF
  bne never                         ; a screen or more away
  tya
  beq never                         ; 256 to the left
  eor #$FF
  adc #1                            ; (C clear)
  tay
: tya
  cmp tmp5
  bcs never
  lda o_y, x
  sec
  sbc o_y
  bcs :+
  eor #$FF
  adc #1
: cmp tmp5
  bcs never
always:
  sec
  rts
holds_if_nz:
  bne always
never:
  clc
  rts
holds_if_z:
  beq always
  clc
  rts

random:
  lda rng
  asl a
  bcc :+
  eor #$1D
: sta rng
  rts

; The animation of slot X's state and facing moves on a step when its step has shown its
; frames; at its end it starts again (SF_LOOP), or stops on its last step (F_ANIMEND) and
; the object goes when the state says "remove at the end".
animate:
  jsr anim_table
  bne :+
  jmp @ended                        ; no animation: over at once
: lda o_anim, x
  sta tmp
  asl a
  adc tmp
  tay
  iny
  iny
  lda (ptr), y                      ; this step's frames
  sta tmp
  inc o_atime, x
  lda o_atime, x
  cmp tmp
  bcc @done
  lda #0
  sta o_atime, x
  inc o_anim, x
  iny                               ; the next step
  lda (ptr), y
  iny
  ora (ptr), y
  bne @done
  ldy #S_FLAGS
  lda (st_ptr), y
  and #SF_LOOP
  beq :+
  lda #0
  sta o_anim, x
  rts
: dec o_anim, x
@ended:
  lda o_flags, x
  ora #F_ANIMEND
  sta o_flags, x
  ldy #S_FLAGS
  lda (st_ptr), y
  and #SF_REMOVE_AT_END
  beq @done
  cpx #0
  beq @done
  jmp remove_gone
@done:
  rts

; ptr = the animation table of slot X's state and facing, tmp2 = its flip ($40 mirrored); Z set
; when there is none. The table is looked up again only when the state or the facing changed.
anim_table:
  lda o_dir, x
  asl a
  ora o_face, x
  cmp o_akey, x
  bne @look_up
  lda o_aflip, x
  sta tmp2
  lda o_aptr_lo, x
  sta ptr
  lda o_aptr_hi, x
  sta ptr+1
  ora ptr
  rts
@look_up:
  sta o_akey, x
  jsr load_def
  jsr find_anim_table
  bne :+
  lda #0                            ; none
  sta ptr
  sta ptr+1
: lda ptr
  sta o_aptr_lo, x
  lda ptr+1
  sta o_aptr_hi, x
  ldy #S_FLAGS                      ; the flip, and the priority of a state behind the background
  lda (st_ptr), y
  and #SF_BEHIND
  ora tmp2
  sta tmp2
  sta o_aflip, x
  lda ptr
  ora ptr+1
  rts

find_anim_table:
  ldy #D_DIRS
  lda (def_ptr), y
  sta tmp
  lda o_dir, x
  cmp tmp
  bcc :+
  lda o_face, x                     ; fewer directions: left or right
  cmp tmp
  bcc :+
  lda #0
: sta tmp2
  lda o_state, x                    ; (state * dirs + dir) * 3
  ldy tmp
  sta tmp
  lda #0
  sta ptr
  sta ptr+1
  cpy #0
  beq @dirs_done
@mul:
  lda ptr
  clc
  adc tmp
  sta ptr
  bcc :+
  inc ptr+1
: dey
  bne @mul
@dirs_done:
  lda ptr
  clc
  adc tmp2
  sta ptr
  bcc :+
  inc ptr+1
: lda ptr                           ; * 3
  sta tmp
  lda ptr+1
  sta tmp2
  asl ptr
  rol ptr+1
  lda ptr
  clc
  adc tmp
  sta ptr
  lda ptr+1
  adc tmp2
  sta ptr+1
  ldy #D_ACT_PTR
  lda (def_ptr), y
  clc
  adc ptr
  sta ptr2
  iny
  lda (def_ptr), y
  adc ptr+1
  sta ptr2+1
  ldy #2
  lda (ptr2), y
  sta tmp2
  ldy #0
  lda (ptr2), y
  sta ptr
  iny
  lda (ptr2), y
  sta ptr+1
  ora ptr
  beq @none
  dey                               ; a table whose first frame is 0 has no frames
  lda (ptr), y
  iny
  ora (ptr), y
@none:
  rts

; ---------------------------------------------------------------------------------------------
; Touches

; The player's body against every object's: Enemy, Pickup, Solid / platform, Projectile, each
; with the modules' touch hook (X = the object's slot). The player's shots and attack against
; enemies.
touches:
  ldx #1
@slot:
  stx slot_i
  lda o_type, x
  cmp #$FF
  beq @to_next
  lda o_flags, x
  and #F_DYING
  beq :+
@to_next:
  jmp @next
: lda o_type, x
  cmp #SHOT_TYPE
  bne :+
  jsr shot_hits
  jmp @next
: lda o_type
  cmp #$FF
  beq @next
  jsr attack_hits
  ldx slot_i
  lda o_type, x
  cmp #$FF
  beq @next
  lda o_flags, x
  and #F_DYING
  bne @next
  lda o_kind, x                     ; standing on a solid object touches it: one line more
  cmp #KIND_SOLID
  beq @solid
  ldy #0
  jsr overlap
  bcs @touched
  jmp @next
@solid:
  inc o_bh
  ldy #0
  jsr overlap
  dec o_bh                          ; (C kept)
  bcs @touched
  jmp @next
@touched:
  lda o_flags, x
  ora #F_TOUCHED
  sta o_flags, x
  lda o_flags
  ora #F_TOUCHED
  sta o_flags
  jsr modules_touch
  ldx slot_i
  jsr load_def
  lda o_kind, x
  cmp #KIND_ENEMY
  bne :+
  jsr touch_enemy
  jmp @next
: cmp #KIND_PICKUP
  bne :+
  jsr touch_pickup
  jmp @next
: cmp #KIND_SOLID
  bne :+
  jsr touch_solid
  jmp @next
: cmp #KIND_PROJECTILE
  bne @next
  jsr hurt_player
  ldx slot_i
  jsr remove_gone
@next:
  ldx slot_i
  inx
  cpx #SLOTS
  beq :+
  jmp @slot
: rts

; C set when the bodies of slots X and Y overlap.
overlap:
  lda o_x, x                        ; X's left - Y's left (16 bit, the bodies' x as signed
  sec                               ; bytes): below Y's width when X starts inside
  sbc o_x, y
  sta tmp
  lda o_xh, x
  sbc o_xh, y
  sta tmp2
  lda o_bx, x
  sec
  sbc o_bx, y
  bvs @no                           ; (bodies that far apart don't overlap)
  bpl :+
  dec tmp2
: clc
  adc tmp
  sta tmp
  bcc :+
  inc tmp2
: lda tmp2
  beq @x_second
  cmp #$FF
  bne @no                           ; 256 or more apart
  lda #0
  sec
  sbc tmp                           ; Y's left - X's left
  beq @no                           ; 256
  cmp o_bw, x
  bcs @no
  bcc @vertical
@x_second:
  lda tmp
  cmp o_bw, y
  bcs @no
@vertical:
  lda o_y, y
  clc
  adc o_by, y
  sta tmp
  lda o_y, x
  clc
  adc o_by, x
  sec
  sbc tmp
  bcc @y_first
  cmp o_bh, y
  bcs @no
  sec
  rts
@y_first:
  eor #$FF
  adc #1
  cmp o_bh, x
  bcs @no
  sec
  rts
@no:
  clc
  rts

; An enemy: landing on it from above defeats it (platformer) and bounces the player; otherwise
; it costs the player its damage.
touch_enemy:
.if !TOPDOWN
  lda o_vyh
  bmi @hurts
  ora o_vyl
  beq @hurts
  lda o_y                           ; the player's feet in the enemy's top 6 lines
  clc
  adc o_by
  clc
  adc o_bh
  sta tmp
  lda o_y, x
  clc
  adc o_by, x
  clc
  adc #6
  cmp tmp
  bcc @hurts
  lda #SND_STOMP
  jsr play_sound
  jsr defeat
  lda #<-$0300                      ; the bounce
  sta o_vyl
  lda #>-$0300
  sta o_vyh
  lda o_flags
  and #<~F_GROUND
  sta o_flags
  rts
@hurts:
.endif
  jmp hurt_player

; The player loses the damage of slot X's object (when it isn't blinking), then blinks; at health
; 0 a life is lost.
hurt_player:
  lda blink
  bne @done
  ldy #D_DAMAGE
  lda (def_ptr), y
  sta tmp
  lda health
  sec
  sbc tmp
  bcs :+
  lda #0
: sta health
  lda #60
  sta blink
  lda o_flags
  ora #F_HURT
  sta o_flags
  lda #SND_HURT
  jsr play_sound
  lda health
  bne @done
  lda #1
  sta game_state
@done:
  rts

; A pickup adds its points, a coin, and its health (up to the player's own), and goes; the
; world's last one ends it like a level's end (its sound), and the game is won.
touch_pickup:
  jsr add_points
  inc coins
  ldy #D_HEALTH
  lda (def_ptr), y
  clc
  adc health
  bcs :+
  cmp max_health
  bcc :++
: lda max_health
: sta health
  lda #SND_PICKUP
  jsr play_sound
  jsr remove_gone
.if WORLD_LAYOUT
  lda o_spawn_hi, x                 ; only the world's own pickups count (WORLD_PICKUPS)
  cmp #$FF
  beq :++
  lda pickups_left
  bne :+
  dec pickups_left+1
: dec pickups_left
  lda pickups_left
  ora pickups_left+1
  bne :+
  lda #2
  sta game_state
:
.endif
  rts

; A solid object carries the player standing on it: the player's feet go on its top and move
; with it.
touch_solid:
  lda o_vyh
  bmi @done
  lda o_y, x
  clc
  adc o_by, x
  sta tmp                           ; its top
  lda o_y
  clc
  adc o_by
  clc
  adc o_bh
  sec
  sbc tmp                           ; how far the feet are into it
  cmp #8
  bcs @done
  lda tmp
  sec
  sbc o_bh
  sec
  sbc o_by
  sta o_y
  lda #0
  sta o_vyl
  sta o_vyh
  sta o_yf
  lda o_flags
  ora #F_GROUND
  sta o_flags
  lda o_x                           ; carried along (16 bit)
  sta tmp
  lda o_xh
  sta tx_h
  lda o_dx, x
  jsr add_x
  sta o_x
  lda tx_h
  sta o_xh
@done:
  rts

; Slot X is defeated: its points count, it stays gone, and it plays its "Health is 0" state when
; it has one, else it goes at once.
defeat:
  jsr add_points
  lda #0
  sta o_hp, x
  lda o_flags, x
  ora #F_DYING | F_HURT
  sta o_flags, x
  jsr mark_gone                     ; gone for good, even while its last state plays
  ldy #S_TRANS
  lda (st_ptr), y
  sta ptr
  iny
  lda (st_ptr), y
  sta ptr+1
  ldy #0
@rule:
  lda (ptr), y
  cmp #$FF
  beq @remove
  cmp #T_DEAD
  beq @found
  iny
  iny
  iny
  bne @rule
@found:
  iny
  iny
  lda (ptr), y
  jmp set_state
@remove:
  jmp remove_gone

; The points of slot X's object on the score.
add_points:
  ldy #D_POINTS
  lda (def_ptr), y
  clc
  adc score
  sta score
  iny
  lda (def_ptr), y
  adc score+1
  sta score+1
  bcc :+
  lda #$FF                          ; the score stops at 65535
  sta score
  sta score+1
: rts

; A player's shot (slot X) against the enemies: it hurts the first it touches and goes.
shot_hits:
  ldy #1
@enemy:
  lda o_type, y
  cmp #$FF
  beq @next
  lda o_kind, y
  cmp #KIND_ENEMY
  bne @next
  lda o_flags, y
  and #F_DYING
  bne @next
  jsr overlap
  bcc @next
  sty tmp3
  jsr load_def                      ; the shot's damage
  ldy #D_DAMAGE
  lda (def_ptr), y
  sta tmp4
  jsr remove_gone
  ldy tmp3
  jmp damage_slot
@next:
  iny
  cpy #SLOTS
  bne @enemy
  rts

; While the player is in its attack state, an enemy (slot X) that the player's body, grown by
; ATTACK_REACH pixels toward its facing, overlaps takes the player's damage.
attack_hits:
.if ATTACK_STATE <> $FF
  lda o_kind, x
  cmp #KIND_ENEMY
  bne @done
  lda o_state
  cmp #ATTACK_STATE
  bne @done
  lda o_blink, x
  bne @done
  lda o_x
  pha
  lda o_xh
  pha
  lda o_bw
  pha
  clc
  adc #ATTACK_REACH
  sta o_bw
  lda o_face
  beq :+
  lda o_x
  sec
  sbc #ATTACK_REACH
  sta o_x
  bcs :+
  dec o_xh
: ldy #0
  jsr overlap
  pla
  sta o_bw
  pla
  sta o_xh
  pla
  sta o_x
  bcc @done
  lda o_type                        ; the player's damage
  asl a
  tay
  lda _object_types, y
  sta ptr2
  lda _object_types + 1, y
  sta ptr2+1
  ldy #D_DAMAGE
  lda (ptr2), y
  sta tmp4
  txa
  tay
  jmp damage_slot
@done:
.endif
  rts

; Slot Y loses tmp4 health; at 0 it is defeated.
damage_slot:
  lda o_hp, y
  sec
  sbc tmp4
  bcs :+
  lda #0
: sta o_hp, y
  tya
  tax
  lda o_flags, x
  ora #F_HURT
  sta o_flags, x
  lda #30
  sta o_blink, x
  jsr load_def
  lda o_hp, x
  bne :+
  jsr defeat
: rts

; ---------------------------------------------------------------------------------------------
; Drawing

; OAM: the player (blinking while it can't be hurt) and every object, each as its state's
; animation frame (a metasprite), mirrored when its action says so; an object without one as a
; single tile at its body's top left. The PPU shows 8 sprites a line, the first in OAM, and OAM
; holds 64: every other frame the slots go in the other order, so on a crowded line (or with
; more than 64 sprites) each object shows at least every other frame, flickering as NES games
; do, instead of the last ones never showing. While the page is written oam_ready is 0: the NMI
; sends no half-written page.
draw_sprites:
  lda #0
  sta oam_ready
  sta oam_full
.if SPR0_SPLIT
  lda #HUD_SPR0_Y - 1               ; sprite 0 stays on the HUD's pixel (behind it: unseen)
  sta oam
  lda #$FF
  sta oam + 1
  lda #$20
  sta oam + 2
  lda #HUD_SPR0_X
  sta oam + 3
  lda #4
.endif
  sta oam_i
.if HUD_SPRITES
  jsr hud_sprites
.endif
  lda oam_order
  eor #1
  sta oam_order
  bne @backward
  ldx #0
: jsr draw_slot
  inx
  cpx #SLOTS
  bne :-
  beq @rest
@backward:
  ldx #SLOTS - 1
: jsr draw_slot
  dex
  bpl :-
@rest:
  lda oam_full
  beq :+
  jmp oam_ready_now
: lda oam_i                         ; the rest off the screen: into the unrolled stores at the
  lsr a                             ; first free entry (oam_i / 4 * 3 bytes on; a loop over the
  lsr a                             ; free entries would cost 4 times the cycles)
  sta tmp
  asl a
  adc tmp                           ; (C clear: oam_i / 2 < 128)
  adc #<oam_hide_from
  sta ptr
  lda #>oam_hide_from
  adc #0
  sta ptr+1
  lda #$FF
  jmp (ptr)
oam_hide_from:
.repeat 64, i
  sta oam + i * 4
.endrepeat
oam_ready_now:
  lda #1
  sta oam_ready
  sta scroll_new                    ; with the scroll publish_scroll left (level layout)
  rts

; Slot X's sprites, unless it is free, the page is full or it is the blinking player's turn off.
draw_slot:
  lda oam_full
  bne @none
  lda o_type, x
  cmp #$FF
  beq @none
  cpx #0
  bne draw_object
  lda blink
  and #4
  beq draw_object
@none:
  rts

; A = the screen x of nx, nxh + tmp (signed); Z set when it is on the screen (Y changes). A
; macro, not a routine: the sprite loop runs it for every sprite, where a call's 12 cycles count.
.macro screen_x_of_nx
  ldy nxh
  lda tmp
  bpl :+
  dey
: clc
  adc nx
  bcc :+
  iny
: cpy #0
.endmacro

draw_object:
  lda o_x, x                        ; its place on the screen: x - the camera (16 bit)
  sec
  sbc cam_x
  sta nx
  lda o_xh, x
  sbc cam_x+1
  sta nxh
  jsr anim_table
  bne @frame
  lda o_bx, x                       ; no animation: one tile, when on the screen
  sta tmp
  screen_x_of_nx
  bne @none
  sta tmp_x
  lda o_y, x
  clc
  adc o_by, x
  sec
  sbc #1
.if SMOOTH_V
  sec
  sbc cam_fine
.endif
  ldy oam_i
  sta oam, y
  lda #FALLBACK_TILE
  sta oam + 1, y
  lda #0
  sta oam + 2, y
  lda tmp_x
  sta oam + 3, y
  jmp next_oam
@none:
  rts
@frame:
  lda o_anim, x
  sta tmp
  asl a
  adc tmp
  tay
  lda (ptr), y
  sta ptr2
  iny
  lda (ptr), y
  sta ptr2+1
  ldy #0
  lda oam_order                     ; backwards: from the frame's last sprite to its first (so
  lsr a                             ; that this frame's OAM order is last frame's reversed); a
  bcc @forward                      ; frame of one sprite is the same either way
  ldy #4
  lda (ptr2), y
  cmp #$80
  bne @scan
  sty ptr                           ; (the list's end, as below)
@forward:
  ldy #0
  jmp @sprite
@scan:
  ldy #0
: lda (ptr2), y
  cmp #$80
  beq :+
  iny
  iny
  iny
  iny
  bne :-
: sty ptr                           ; the list's end, where the first sprite leads on to
  tya
  bne :+
  rts                               ; no sprites
: sbc #4                            ; (C set)
  tay
@sprite:
  lda (ptr2), y
  cmp #$80
  bne :+
  rts
: sta tmp                           ; dx
  iny
  lda (ptr2), y                     ; dy
  sta tmp3
  iny
  lda (ptr2), y
  sta tmp4                          ; tile
  iny
  lda (ptr2), y
  eor tmp2
  sta tmp5                          ; attribute
  iny
  sty tmp_y                         ; the next sprite: the one after, or backwards the one before
  lda oam_order
  lsr a
  bcc @onward
  tya
  sbc #8                            ; (C set)
  bcs :+
  lda ptr
: sta tmp_y
@onward:
  ; x = the screen x + dx (mirrored: - dx - 8); off the screen: left out
  lda tmp2
  and #$40
  beq @plain
  lda #<-8
  sec
  sbc tmp
  sta tmp
@plain:
  screen_x_of_nx                    ; the screen x + dx: on the screen when the high byte is 0
  bne @skip
  sta tmp_x
  lda tmp3
  bmi @neg_y
  clc
  adc o_y, x
  bcs @skip
  bcc @y_ok
@neg_y:
  clc
  adc o_y, x
  bcc @skip
@y_ok:
.if SMOOTH_V
  sec                               ; (y counts from the view's top tile row)
  sbc cam_fine
  bcc @skip
.endif
  cmp #240
  bcs @skip
  ldy oam_i
  sec
  sbc #1
  sta oam, y
  lda tmp4
  sta oam + 1, y
  lda tmp5
  sta oam + 2, y
  lda tmp_x
  sta oam + 3, y
  tya                               ; the next OAM entry (next_oam, in line: the busiest loop
  clc                               ; of the drawing)
  adc #4
  sta oam_i
  bne @skip
  inc oam_full                      ; 64 sprites used
  rts
@skip:
  ldy tmp_y
  jmp @sprite
@done:
  rts

; The next OAM entry; Z set (A = 0) when the page has its 64 sprites.
next_oam:
  lda oam_i
  clc
  adc #4
  sta oam_i
  bne :+
  inc oam_full
  lda #0
: rts


; ---------------------------------------------------------------------------------------------
; The live HUD

; Every HUD field whose value changed (all of them after a screen change) is drawn into
; vram_buf, which the NMI writes at the next vertical blank.
hud_update:
.if HUD_FIELDS > 0
  lda vram_ready
  bne @done                         ; the last frame's tiles aren't written yet
  ldx #0                            ; the field
  stx tmp5                          ; the buffer's end
  lda #<hud_fields
  sta ptr
  lda #>hud_fields
  sta ptr+1
@field:
.if HUD_SPRITES
  cpx #HUD_FIELDS                   ; (the first field's address, sprite 0, reads as the end's $0000)
  beq @end
.else
  ldy #0
  lda (ptr), y
  iny
  ora (ptr), y
  beq @end
.endif
  ldy #7
  lda (ptr), y                      ; the source
  jsr hud_source                    ; tmp3 / tmp4 = its value
  txa
  asl a
  tay
  lda hud_force
  bne @draw
  lda tmp3
  cmp hud_last, y
  bne @draw
  lda tmp4
  cmp hud_last + 1, y
  beq @skip
@draw:
  lda tmp3
  sta hud_last, y
  lda tmp4
  sta hud_last + 1, y
  jsr hud_field
.if HUD_SPRITES
  jsr hud_sprite_tiles
.endif
@skip:
  lda ptr
  clc
  adc #9
  sta ptr
  bcc :+
  inc ptr+1
: inx
  cpx #8
  bne @field
@end:
  lda #0
  sta hud_force
  ldy tmp5
  sta vram_buf, y
  tya
  beq @done
  lda #1
  sta vram_ready
@done:
.endif
  rts

.if HUD_SPRITES
; The field hud_field just put at vram_buf's start into its HUD sprites' tiles (its address is
; its first sprite's index), and the buffer emptied again: no tile goes to the nametable.
hud_sprite_tiles:
  txa
  pha
  ldy vram_buf + 1
  ldx #0
: lda vram_buf + 3, x
  sta hud_spr_t, y
  iny
  inx
  cpx vram_buf + 2
  bne :-
  lda #0
  sta tmp5
  pla
  tax
  rts

; The HUD sprites from oam_i (the OAM page's start), where they show before every object (a
; space's tile, $FF, hidden); oam_i goes on after them.
hud_sprites:
  ldx #0
  ldy oam_i
@sprite:
  lda hud_spr_y, x
  sta oam, y
  lda hud_spr_t, x
  cmp #$FF
  bne :+
  sta oam, y
: sta oam + 1, y
  lda hud_spr_a, x
  sta oam + 2, y
  lda hud_spr_x, x
  sta oam + 3, y
  iny
  iny
  iny
  iny
  inx
  cpx #HUD_SPR_COUNT
  bne @sprite
  sty oam_i
  rts
.endif

; tmp3 / tmp4 = the value of HUD source A: 0 score, 1 health, 2 coins, 3 lives, 4 time, 13 high
; score, 5-12 the bytes hud_var + 0 .. 7.
hud_source:
  ldy #0
  sty tmp4
  cmp #0
  bne :+
  lda score
  ldy score+1
  jmp @word
: cmp #1
  bne :+
  lda health
  jmp @byte
: cmp #2
  bne :+
  lda coins
  jmp @byte
: cmp #3
  bne :+
  lda lives
  jmp @byte
: cmp #4
  bne :+
  lda time
  ldy time+1
  jmp @word
: cmp #13
  bne :+
  lda hiscore
  ldy hiscore+1
  jmp @word
: sec
  sbc #5
  and #7
  tay
  lda hud_var, y
@byte:
  ldy #0
@word:
  sta tmp3
  sty tmp4
  rts

; The field at ptr (.word ppu address; .byte kind, length, tile 0 / full, half, space / empty,
; source, zeros) showing tmp3 / tmp4, into vram_buf at tmp5.
hud_field:
  stx tmp2
  ldx tmp5
  ldy #1
  lda (ptr), y
.if WORLD_LAYOUT
  ora nt_hud                        ; the nametable on show, or the next screen's
.endif
  sta vram_buf, x
  dey
  lda (ptr), y
  sta vram_buf + 1, x
  ldy #3
  lda (ptr), y
  sta vram_buf + 2, x
  sta tmp                           ; the length
  txa
  clc
  adc #3
  tax
  ldy #2
  lda (ptr), y
  bne @meter
  ; A number: the lowest `length` of 5 digits, leading zeros as spaces unless `zeros`.
  jsr digits
  lda #5
  sec
  sbc tmp
  tay                               ; the first digit shown
  lda #0
  sta tmp_x                         ; a digit shown already
@digit:
  lda digit_buf, y
  ora tmp_x
  bne @show
  cpy #4
  beq @show                         ; the last digit always shows
  sty tmp_y
  ldy #8
  lda (ptr), y                      ; zeros
  bne @lead_zero
  ldy #6
  lda (ptr), y                      ; the space tile
  ldy tmp_y
  jmp @put
@lead_zero:
  ldy tmp_y
@show:
  lda #1
  sta tmp_x
  lda digit_buf, y
  sty tmp_y
  ldy #4
  clc
  adc (ptr), y                      ; tile 0 + the digit
  ldy tmp_y
@put:
  sta vram_buf, x
  inx
  iny
  cpy #5
  bne @digit
  jmp @done
@meter:
  ; A meter: cell i full when the value reaches 2i + 2 (i + 1 without a half tile), half at 2i + 1.
  ldy #5
  lda (ptr), y
  cmp #$FF
  beq :+
  lda #2
  bne :++
: lda #1
: sta tmp_y                         ; value per cell
  lda tmp4
  beq :+
  lda #$FF                          ; values past 255 fill every cell
  sta tmp3
: lda #0
  sta tmp_x                         ; the value the cell starts at
@cell:
  lda tmp3
  sec
  sbc tmp_x
  bcc @empty
  beq @empty
  cmp tmp_y
  bcs @full
  ldy #5
  lda (ptr), y
  jmp @cell_put
@full:
  ldy #4
  lda (ptr), y
  jmp @cell_put
@empty:
  ldy #6
  lda (ptr), y
@cell_put:
  sta vram_buf, x
  inx
  lda tmp_x
  clc
  adc tmp_y
  bcc :+
  lda #$FF
: sta tmp_x
  dec tmp
  bne @cell
@done:
  stx tmp5
  ldx tmp2
  rts

; digit_buf = the 5 decimal digits of tmp3 / tmp4.
digits:
  lda tmp3
  sta tmp_x
  lda tmp4
  sta tmp_y
  ldy #0
@place:
  lda #0
  sta digit_buf, y
@sub:
  lda tmp_x
  sec
  sbc tens_lo, y
  sta tmp4
  lda tmp_y
  sbc tens_hi, y
  bcc @next
  sta tmp_y
  lda tmp4
  sta tmp_x
  lda digit_buf, y
  adc #0                            ; (carry set: +1)
  sta digit_buf, y
  jmp @sub
@next:
  iny
  cpy #5
  bne @place
  rts
tens_lo: .byte <10000, <1000, <100, <10, <1
tens_hi: .byte >10000, >1000, >100, >10, >1

.segment "BSS"
digit_buf: .res 5
.segment "CODE"

; Writes vram_buf (runs of .byte high, low, length, tiles; 0 ends) into the PPU.
flush_vram:
.if HUD_TWICE
  lda #$00                          ; a HUD in both nametables: $2400's rows too
  jsr @pass
  lda #$04
@pass:
  sta nmi_tmp
.endif
  ldx #0
@run:
  lda vram_buf, x
  beq @done
.if HUD_TWICE
  ora nmi_tmp
.endif
  sta PPUADDR
  lda vram_buf + 1, x
  sta PPUADDR
  ldy vram_buf + 2, x
  inx
  inx
  inx
: lda vram_buf, x
  sta PPUDATA
  inx
  dey
  bne :-
  beq @run
@done:
  lda #0
  sta vram_ready
  rts

.if MAPPER = 4
; Puts the 16 KB bank in A at $8000-$BFFF (two 8 KB MMC3 banks). Every write to $8000 keeps
; bit 6 clear (PRG mode 0): $C000-$FFFF stay the last 16 KB, with the code, the vectors and the
; DPCM samples, whatever bank the screens switch in.
map_bank:
  asl a
  ldx #6
  stx $8000
  sta $8001
  ora #1
  ldx #7
  stx $8000
  sta $8001
  rts

; Background tiles from the 1 KB bank A (two 2 KB banks), sprites from SPR_CHR (four 1 KB banks).
map_chr:
  ldx #0
  stx $8000
  sta $8001
  inx
  clc
  adc #2
  stx $8000
  sta $8001
  ldx #2
  lda #SPR_CHR
: stx $8000
  sta $8001
  clc
  adc #1
  inx
  cpx #6
  bne :-
  rts
.endif

.if SPLITS
; The split bands of the screen on show (each screen change, rendering off): each band's X
; scroll from the split tables with the camera at this screen (screen * 256 in the level): a
; fixed band its own x; the main band (and a wavy one's middle) the camera's; a parallax band x +
; camera * speed / 16; the band above the first split camera * TOP_SPEED / 16. Of X only 9 bits
; count (two screens across). Then the MMC3 counts between the IRQs, one per band and one per
; 2-line step of a wavy band. Each IRQ comes at the end of the line two above its band and sets
; the band's whole scroll in the next line's horizontal blank (see irq), so the band shows its X
; from its first line on.
split_setup:
  lda #0
  sta has_wave
.if HUD_WALK
  lda #0                            ; the top HUD: still
  sta next_x
  sta walk_left
  lda #CTRL_ON
  sta next_ctrl
  lda #$FF
  sta walk_wave
.endif
  lda #0
  jsr band_scroll
  ldx #0                            ; the band (0 the top band); Y its entry
@band:
  txa
  clc
  adc #HUD_WALK
  tay
  lda split_line, x                 ; the band's first line (tmp4) and the next one's (tmp5)
.if HUD_WALK
  cpx #0
  bne :+
  lda #HUD_ROWS * 8
:
.endif
  sta tmp4
  sta walk_line, y
  lda #240
  cpx #SPLIT_COUNT
  bcs :+
  lda split_line + 1, x
: sta tmp5
  lda #$FF                          ; not wavy: one IRQ
  sta walk_wave, y
  lda #1
  sta tmp3
  lda band_mode, x
  cmp #3
  bne @count
  cpx #0
  beq @count
  sta has_wave                      ; (non-zero)
  lda tmp4                          ; wavy: its steps, and the wave index of its first line
  lsr a
  and #15
  sta walk_wave, y
  lda band_waves, x
  beq @count
  sta tmp3
@count:
  lda tmp3                          ; the count from its last IRQ to the next band's:
  asl a                             ; next line - its line - 2 * steps + 1
  sta tmp
  lda tmp5
  sec
  sbc tmp4
  sec
  sbc tmp
  clc
  adc #1
  sta walk_after, y
  lda tmp3
  sec
  sbc #1
  sta walk_left, y
  beq :+
  lda #1                            ; 2 lines a step
  bne :++
: lda walk_after, y
: sta walk_latch, y
  inx
  cpx #SPLIT_COUNT + 1
  beq :+
  jmp @band
: ; Entry 0's count, which the NMI sets: the first band's line - 1, as the PPU's pre-render line
  ; counts too (so this IRQ also comes two lines above its band).
.if HUD_WALK
  lda #HUD_ROWS * 8 - 1
.else
  lda split_line + 1
  sec
  sbc #1
.endif
  sta walk_latch
  lda #1
  sta split_on
  rts

; Each band's X scroll for the camera into next_x and next_ctrl (the NMI takes them with the
; frame's scroll): a fixed band its own x; the main band (and a wavy one's middle) the camera's;
; a parallax band x + camera * speed / 16; the band above the first split camera * TOP_SPEED / 16.
; Of X only 9 bits count (two screens across). A = 0: every band; else the fixed ones, which
; never move, keep theirs.
band_scroll:
  sta tmp4
  ldx #0                            ; the band (0 the top band)
@band:
  lda #0
  sta tmp
  sta tmp2
  lda band_mode, x
  cpx #0
  bne :+
.if SPLIT_COUNT > 0
  lda #2                            ; the top band moves at TOP_SPEED
.else
  lda #1                            ; (no splits: the one band is the main band)
.endif
: cmp #2
  beq @parallax
  cmp #0
  bne :+
  lda tmp4
  bne @next
  jmp @offset
: lda cam_x                         ; main and wavy: with the camera
  sta tmp
  lda cam_x+1
  sta tmp2
  jmp @x
@parallax:
  lda band_speed, x
  cpx #0
  bne :+
  lda #TOP_SPEED
: ldy #4                            ; camera * speed / 16 (speed 0-32): of X only 9 bits count,
  cmp #0                            ; so the product's low 16 bits are enough. The speed's
  beq @offset                       ; factors of 2 take the place of the division's shifts
@even:                              ; (speed 16: the camera itself, no shift and one add)
  lsr a
  bcs @odd
  dey
  bne @even
  beq @times_a                      ; (speed 16 or 32: 1 or 2, no shift)
@odd:
  rol a                             ; the bit shifted out back in
@times_a:
  sta tmp5
  sty tmp3                          ; the shifts right still to do
  lda cam_x
  sta ptr2
  lda cam_x+1
  sta ptr2+1
@times:
  lsr tmp5
  bcc :+
  lda tmp
  clc
  adc ptr2
  sta tmp
  lda tmp2
  adc ptr2+1
  sta tmp2
: asl ptr2
  rol ptr2+1
  lda tmp5
  bne @times
  ldy tmp3
  beq @offset
: lsr tmp2
  ror tmp
  dey
  bne :-
@offset:
  lda tmp
  clc
  adc band_offl, x
  sta tmp
  lda tmp2
  adc band_offh, x
  sta tmp2
@x:
  txa
  clc
  adc #HUD_WALK
  tay
  lda tmp
  sta next_x, y
  lda tmp2
  and #1
  ora #CTRL_ON
  sta next_ctrl, y
@next:
  inx
  cpx #SPLIT_COUNT + 1
  beq :+
  jmp @band
: rts

; At each vertical blank: the counter loaded for the first IRQ (its reload on the pre-render
; line) and the first band's scroll ready for it; nothing while no play screen shows.
split_arm:
  lda split_on
  bne :+
  sta $E000
  rts
: lda walk_latch
  sta $C000
  sta $C001                         ; reloaded on the pre-render line
  lda #0
  sta irq_left
  lda walk_latch + 1                ; the count the first IRQ sets (its band's)
  sta irq_latch
  ldy #1
  sty irq_n
  ; (falls into split_ready)

; Y = the band entry the next band-start IRQ sets: its X and PPUCTRL into irq_x and irq_ctrl (a
; wavy band's first step from the wave table: its first line's index, moving on every other
; frame), its first line, and its wavy steps, last count and PPUCTRL (ready, so that the IRQ
; starting it has little to do), and the IRQ on; after the last band the IRQ stays off until
; the next frame.
split_ready:
  cpy #WALKS
  bcs @off
  sta $E001
  lda walk_line, y
  sta irq_line
  lda walk_left, y
  sta irq_steps
  lda walk_after, y
  sta irq_after
  lda walk_ctrl, y
  sta irq_wctrl
  lda walk_wave, y
  bmi @plain
  sta irq_wave
  lda nmi_count
  lsr a
  clc
  adc irq_wave
  and #15
  sta irq_wave
  ldy irq_wave
  lda wave_cr, y
  sta irq_ctrl
  lda wave_xr, y
  sta irq_x
  rts
@plain:
  lda walk_x, y
  sta irq_x
  lda walk_ctrl, y
  sta irq_ctrl
  rts
@off:
  sta $E000
  rts

; The wave of a wavy band, in pixels per 2-line step (the Scroll Preview's): X's low byte, and
; whether it is below 0 (X's bit 8 then flips, as the camera's low byte is 0).
wave_x:
  .lobytes 0, 1, 2, 2, 3, 2, 2, 1, 0, -1, -2, -2, -3, -2, -2, -1
wave_flip:
  .byte 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1
.endif

.if STATUS_BAR
; At each vertical blank (and as a play screen's rendering starts): the counter loaded for the
; status bar's IRQ, which comes at the end of line BAR_LINE - 2 (the pre-render line counts too);
; nothing while no play screen shows.
bar_arm:
  ldx #0
  stx bar_irq
  lda bar_on
  beq :+
  lda #BAR_LINE - 1
  sta $C000
  sta $C001                         ; reloaded on the pre-render line
  sta $E001
  rts
: sta $E000
  rts
.endif

; ---------------------------------------------------------------------------------------------
; The entry points, in the fixed last page (the linker configurations' FIXED area, $FE00 on):
; at power-on the MMC3's bank registers and PRG mode are undefined and only $E000-$FFFF is
; mapped for sure, so reset, nmi and irq live there, and reset sets the bank mode before
; anything else runs from $8000-$DFFF.
.segment "FIXED"

reset:
  sei
  cld
.if MAPPER = 4
  lda #0                            ; PRG mode 0: $C000-$DFFF fixed too (the second-last bank)
  sta $8000
.endif
  jmp power_on

; At every vertical blank: the split IRQ armed for the next picture (first, so that it is in
; place before the PPU's first fetches whatever else the blank holds), the HUD's changed tiles,
; the sprites (only a page draw_sprites has finished), PPUMASK (a mid-picture write would change
; the picture part way down), the scroll of the picture's top.
nmi:
  pha
  txa
  pha
  tya
  pha
.if !WORLD_LAYOUT
  lda scroll_new                    ; a finished frame: its scroll (and bands) from now on
  beq :+
  jsr scroll_take
.if SMOOTH_V
  lda rw_go                         ; the row that frame's camera brought in
  beq :+
  jsr row_write
  lda #1
: sta nmi_row
.endif
:
.endif
.if SPLITS
  jsr split_arm
.endif
.if STATUS_BAR
  jsr bar_arm
.endif
  lda vram_ready
  beq :+
.if SMOOTH_V
  lda nmi_row                       ; a row's blank: the HUD's tiles wait for the next one
  bne :+
.endif
  jsr flush_vram
  bit PPUSTATUS
:
.if !WORLD_LAYOUT
  lda col_hi                        ; a column the camera brought in
  beq :+
  jsr column_write
:
.endif
  lda oam_ready
  beq :+
  lda #0
  sta OAMADDR
  lda #>oam
  sta OAMDMA
: lda ppu_mask
  sta PPUMASK
  jsr top_scroll
  lda #1
  sta frame_ready
  inc nmi_count
.if IRQ_ON
  cli                               ; the split IRQs come on time while the sounds update
.endif
  lda snd_lock                      ; after the PPU's writes: the sounds' step, unless the main
  bne :+                            ; code is inside a sound engine (it does the step on leaving)
  jsr sound_frame
  jmp :++
: inc snd_missed
: pla
  tay
  pla
  tax
  pla
  rti

; The MMC3's scanline IRQ, at the end of the line two above a band (or above a wavy band's next
; 2-line step). A PPUSCROLL write alone takes the X's fine part (0-7) at once and its coarse part
; only at the end of the next line, which shifts that line by up to 8 pixels; so the IRQ sets
; the whole scroll through PPUADDR: its first two writes (nametable, Y) change only the PPU's
; latch, then it waits for the next line's horizontal blank (the line above the band) and there
; writes X and the last PPUADDR byte, which loads the scroll at once, 12 dots apart. The
; hardware's window is dots 257-320 (the next line's first tiles are fetched from dot 321): from
; the counter's clock (dot 260) the handler starts 8-18 cycles later (the interrupted
; instruction, a DMC fetch) and the X write comes 108-110 cycles after its start, on dots
; 267-303. The handler takes most of a wavy band's 2-line steps, so the wait for the blank works
; out the step after (fixed-length work in place of a delay loop): keep what follows the writes short.
; The count to the next IRQ goes in first, before the next line's clock reloads the counter.
; Then the next IRQ's scroll, line and count. A and Y are kept; X is never touched.
irq:
.if SPLITS
  pha                               ; cycle 3 of the handler
  sty irq_sy                        ; 6
  lda irq_latch
  sta $C000                         ; 13: the count from this IRQ to the next
  sta $E000                         ; acknowledged
  sta $E001                         ; 21: and on for the next (off again after the last band)
  bit PPUSTATUS                     ; 25: the PPUADDR's first write comes next
  lda irq_ctrl                      ; the nametable: X's bit 8
  and #3
  asl a
  asl a
  sta PPUADDR                       ; 38
  lda irq_line
  sta PPUSCROLL                     ; 45: Y = the band's first line
  and #$F8                          ; coarse Y's low bits and coarse X: the last PPUADDR byte
  asl a
  asl a
  sta irq_lo
  lda irq_x
  lsr a
  lsr a
  lsr a
  ora irq_lo
  sta irq_lo                        ; 69
  inc irq_wave                      ; the wait for the blank does a wavy step's work: the next
  lda irq_wave                      ; step's X and PPUCTRL (a band's start sets the wave anew,
  and #15                           ; so only a wavy band's next step reads them)
  tay
  lda wave_xr, y                    ; (a table crossing a page costs a cycle here and below)
  sta irq_nx
  lda wave_cr, y
  nop                               ; (the X write's place: see above)
  sta irq_nctrl                     ; 98-100
  lda irq_x
  ldy irq_lo                        ; 104-106
  sta PPUSCROLL                     ; written on cycle 108-110: fine X at once
  sty PPUADDR                       ; and the rest, 4 cycles later
  dec irq_left
  bpl @step
@band:
  inc irq_n                         ; a band starts: its steps after the first when wavy
  lda irq_steps
  sta irq_left
  beq @last
  bne @wave
@step:
  beq @last
@wave:
  inc irq_line                      ; the next 2-line step of a wavy band
  inc irq_line
  lda irq_nx
  sta irq_x
  lda irq_nctrl
  sta irq_ctrl
  lda #1                            ; the count the next IRQ sets: 2 lines a step, or after the
  ldy irq_left                      ; band's last step the count to the next band
  cpy #1
  bne @latch
  lda irq_after
  jmp @latch
@last:
  ldy irq_n                         ; the next band: its scroll, and its count
  jsr split_ready
  ldy irq_n
  lda walk_latch, y
@latch:
  sta irq_latch
  ldy irq_sy
  pla
.endif
.if STATUS_BAR
  ; The status bar's bottom: the world from line BAR_LINE on, at the camera (view_x, view_ctrl)
  ; and its nametable line bar_y, through PPUADDR as a band's IRQ does: nametable and Y first,
  ; then X and the last PPUADDR byte in the next line's horizontal blank (the X write on cycle
  ; 109 of the handler, see above). When the world's nametable line 239 shows above the screen's
  ; bottom, a second IRQ (bar_irq) the line before goes on from nametable line 0 of the world's
  ; nametable the same way (four-screen VRAM: the PPU's own wrap would go into the bar's).
  pha                               ; 3
  txa
  pha                               ; 8
  lda bar_irq                       ; 11
  bne @wrap                         ; 13
  sta $E000                         ; 17: acknowledged
  lda bar_n
  sta $C000                         ; 24: the count to the wrap's IRQ
  ldx bar_en
  sta $E000, x                      ; 32: on for it ($E001), or off until the next frame
  stx bar_irq                       ; 35
  bit PPUSTATUS                     ; 39
  lda view_ctrl                     ; the nametable: X's bit 8
  and #3
  asl a
  asl a
  sta PPUADDR                       ; 52
  lda bar_y
  sta PPUSCROLL                     ; 59
  ldx bar_lo                        ; 62
  lda #5                            ; 64
: sec
  sbc #1
  bne :-                            ; 98
  nop
  nop                               ; 102
  lda view_x                        ; 105
  sta PPUSCROLL                     ; written on cycle 109: fine X at once
  stx PPUADDR                       ; and the rest, 4 cycles later
  pla
  tax
  pla
  rti
@wrap:                              ; 14
  sta $E000                         ; 18: acknowledged, and off until the next frame
  lda #0
  sta bar_irq                       ; 23
  bit PPUSTATUS                     ; 27
  lda view_ctrl
  and #3
  asl a
  asl a
  sta PPUADDR                       ; 40
  lda #0
  sta PPUSCROLL                     ; 46: nametable line 0
  lda view_x
  lsr a
  lsr a
  lsr a
  tax                               ; 57
  lda #6                            ; 59
: sec
  sbc #1
  bne :-                            ; 100
  nop                               ; 102
  lda view_x                        ; 105
  sta PPUSCROLL                     ; written on cycle 109
  stx PPUADDR                       ; and the rest, 4 cycles later
  pla
  tax
  pla
.endif
  rti

.segment "RODATA"
.include "game_data.s"

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .incbin "chr.bin"
