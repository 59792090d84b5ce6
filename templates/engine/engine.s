; engine.s - the engine both shipped Game Types share. Pixaroon copies it beside main.s into the
; game folder; main.s sets TOPDOWN (0 = platformer, side view with gravity; 1 = top-down) and
; includes it. It reads the generated game_data.inc and game_data.s (see README.txt for the list).
;
; The game: the title screen (when the project has one) waits for Start; play starts at the
; level's or the world's start with LIVES lives; the player and every object run the states of
; the object tables (movement, speeds in 8.8 fixed point, animations, transitions); the spawn
; lists bring objects in when their screen shows (a level's a little ahead of the view, so they
; slide in from its edges; with smooth up / down also from its top and bottom); touches hurt, stomp, collect and carry; a lost life shows for a second
; (the player's Die action, else its Hurt action, else a blink) before the restart; the HUD's
; numbers and meters show live values; the game over and ending screens close the game. Each game
; event (jump, hurt, stomp, pickup, die, level end, shot) plays its sound: the modules' sound hook
; may take it over, else modules/sfx plays a short effect of its own. Each song the game starts
; (the screens', the title's, game over's, the ending's) goes through the same hook first.
; The NMI does the PPU's work first (on NROM with a top HUD also the sprite-0 split under it),
; then steps the sound engines: once a vertical blank, lag frames too, so the songs keep their
; tempo and the split lands on its line whatever a song's update costs.
; With MMC3 the songs and effects sit in a 16 KB bank of their own (MUSIC_BANK), which the NMI and
; sound_lock map at $8000-$BFFF while a sound engine reads them and then put back what the
; interrupted code had mapped; that costs the NMI 34 cycles (58 when the FamiStudio engine's code,
; which starts that bank, the songs and effects take more than 8 KB), which the MMC3 figures below
; include.
; The frame's budget (the speed test checks it; bench/bench_crowd prints it): with a crowd as
; users make them - 8 objects of 2x2 sprites (6 walkers, 2 fliers) chasing a 16x24 player in
; view at 3 pixels a frame, the camera following, a top HUD, and a sound engine update of 3600
; cycles (a real FamiStudio song's peak), coins past the crowd waiting for a slot - every frame
; of play ends by 28800 cycles after the NMI (the next comes 29780 after it) and no frame lags,
; standing, walking, and in play as a player plays (random play: jumps, hurts, stomps, coins,
; their FamiStudio effects over the song, lives lost and new games):
; - NROM, the HUD split by sprite 0: 25800 walking, 26500 in play (the NMI waits for sprite 0's
;   hit, about HUD_ROWS * 8 + 20 lines from its start, and splits the HUD off before the sound
;   update; a hit on line 44 or lower comes after the busiest update, which then goes first);
; - MMC3 with parallax, main and a 60-line wavy band from line 180: 26600 walking, 28500 in play
;   (the band's IRQs wait for each 2-line step's horizontal blank, about 75 cycles a wavy line:
;   60 lines are about 4500, which a frame whose work goes on past the band's first line pays;
;   a step whose X repeats the one before gets no IRQ; the build notes wavy bands of more than
;   60 lines). That holds for the crowd above, 38 sprites with the player's: past the band's
;   first line its IRQs take 2 of every 3 cycles, so there each cycle of a frame's work ends it
;   about 3 later, and each sprite more costs about 80 cycles (8 objects up to 24x16, 46
;   sprites: 28000 walking, and in play with a real FamiStudio engine's song and effects up to
;   29545). The build notes a level whose 8 biggest objects and the player take more than 38
;   sprites beside a wavy band;
; - MMC3 with those bands, a 15-screen level, an 8-field HUD and 8 objects, standing and walking
;   without coins: 27600. Not so with the coins: 28500 walking (walking back, past coins that
;   wait for a slot), and in play 29700 (no lag in 11000 frames, with under 200 cycles to spare
;   on a frame that jumps as the crowd walks): a level like it needs fewer objects in view, a
;   shorter wavy band or fewer HUD fields.
; The busiest frames are those where every object crosses into a new tile column, steps its
; animation and the camera crosses a column on the same frame (objects spawned together walk in
; step): an object then costs about 1100 cycles, a sprite piece about 80, the player about
; 1900, a camera column about 600 (column_fill) and 450 in the next NMI (column_write); a moving
; camera with split bands about 900 more (band positions, the wave table in the NMI); an 8-field
; HUD about 330 a frame (its look), and a changed field in its place at most about 700 on the
; frame its digits are worked out (150 a step of one; a value of 1000 or more takes two such
; frames) and 480 on the one it is drawn (hud_update; a number of more than 5 cells about 20 a
; cell more, up to 10). What
; keeps it there: each object's frame (o_fend, o_fptr), its state's table lookups (o_akey2,
; o_stkey), its tile rows and feet line (o_ry, o_gy) are kept while they hold; a state's rules and
; ground looks are looked at only when they can matter (state_looks); a wall is looked for only
; as the leading edge enters a new column; an object well inside the screen is drawn without a
; check per piece (META_REACH), one whose pieces may reach over the status bar with a check of
; each piece's y (draw_bar: about 8 cycles a piece more); one near the screen's edge goes piece
; by piece (about 130 a piece that shows), one wholly left or right of it not at all. With smooth
; up / down the camera with a column takes about 1800 (column_fill_v) and a tile row the camera
; crosses about 1700 more (row_fill), 650 in the NMI (row_write) and about 90 an object, whose y
; and kept tile lookups move 8 lines together (shift_kept): walls and ground are looked up a
; column or a line at a time there too (line_at, line_x), and a leading edge that stays in its
; column looks at nothing new. With MMC3 a spawn list in a bank of its own (SPAWN_BANK) about 100
; a frame, mapped for the spawn walk and back; the sprites' frames in a bank of their own
; (SPRITE_BANK, only for tables too many for the cartridge's RAM) about 100 a frame, mapped for
; draw_sprites and back, and about 20 more an animation step (its end read in draw_object);
; beside a wavy band about 900 on the busiest frames (past the band's first line each cycle costs
; about 3): the bands' crowd above with its frames so is 28300 walking, 28800 in play, the
; 15-screen level 28600 walking, 29300 in play. So the smooth up / down worlds bench_crowd plays,
; walking right and falling a row a screen (the camera crossing a tile row and a column at once)
; and in random play (the speed test's 2500 frames and bench_crowd's 11000), with the sound
; update of 3600, no lag frame:
; - MMC3, 15x8 screens of 15 designs, 2 walkers and 2 coins a screen (its spawn list in a bank of
;   its own), a status bar of 8 fields: 26000 walking, 28100 in play (objects an edge passed in
;   view come in late, so more of them live in view as the walk falls through the rows);
; - every slot taken on the view's lines (6 walkers and 2 coins a screen on a shelf under that
;   status bar): 29100 walking, 29300 in play (likewise: a slot that frees takes an object in
;   view at once);
; - NROM with HUD sprites of 3 fields, 4 walkers and 2 coins a screen: 27500 walking, 28800 in
;   play.
; A crowd's turns on full lines cost draw_sprites about 10 cycles an object (where each one's
; sprites end); oam_turns counts the finished page, about 60 cycles a sprite (HUD sprites on a full
; line about 90 up to the first without room, and about 430 to leave out the bands they fill), in
; the time the frame waits for the NMI, not in the frame's work.
; A game with ladder or hazard tiles (TILE_KINDS) adds about 500 for the player. Modules' hooks share the
; rest. Spawning looks at SPAWN_STEP entries a frame at most at the spawn band's edges (with
; smooth up / down ROWS_STEP more at its top and bottom, only as the camera moves up or down:
; spawn_rows, about 150 cycles an entry passed, and one spawn a frame), each one's place against
; the view about 60 cycles (view_entry; 90 with smooth up / down); a frame the camera crosses a
; column (with smooth up / down or a tile row), the crowd steps its animation or a pickup frees a
; slot spawns nothing and walks no edge (never two frames running: spawn_edges; such a frame
; right after one walks the edges but looks for no slot); with every slot taken, an entry coming
; in looks once a frame over the slots for one out of the band on the side the camera leaves
; (about 45 cycles a slot in view, 150 out of it: slot_away; with smooth up / down, for an entry
; coming into the view's lines, also one frozen wholly over or under the view, about 70 a slot
; in view) and takes the first; with smooth up / down an entry whose object gave its slot so
; is watched (spawn_watch: 2 entries a frame the camera moves up or down with a slot free, about
; 300 cycles each). An entry an edge passed over as its place was in view already (it came late:
; every slot was taken) goes into the late list (a ring of LATE entries) and comes in as a slot
; frees, while its place stays in the band: on a frame that doesn't lean or run busy and spawned
; nothing, whose walk across took at most half its steps and whose HUD draws no field, the late
; look takes the oldest listed entry off the list with a slot free (late_look: about 250 cycles;
; where another entry of its count, late_n, is listed, 25 more for each entry listed behind it,
; which lets this one go if it is listed again) and it takes the slot unless its place left the
; band; so it costs no more than the walk across's own spawn. A full list takes no more entries
; (about 40 cycles a listed one).
; The rows' walk spawns only in the first half of its steps, and a spawn ends it; with every slot taken (a
; crowd live) it takes twice the steps the walk across left (half that on a busy frame). A level's
; start works out with rendering off what each object keeps (its animation tables, tile rows and
; feet's line), so the first frame of play costs no more than the others.
; The vertical blank's PPU work (the NMI's part before the sound update) ends before the
; pre-render line, where the picture starts: by 2260 cycles after the NMI's first instruction
; (VBLANK_CYCLES, engine_nmi.s). Its parts at their worst: a column 450 (column_write), the
; sprites' DMA 520, a new camera with split bands up to 700 (the bands' X, a wavy band's steps)
; and the split IRQ's arming 100, the CHR animation's banks 40, the top's scroll 30. vram_buf's
; runs (the HUD's changed fields, a top-down screen's rows) take what is left, whole runs at a
; time, the rest in order at the next blanks (flush_vram): a HUD in both nametables (NROM) about
; 34 tiles in a blank with a new camera and a column, 52 standing; with split bands about 20 and
; 96. So 8 meters of 10 cells that all change show whole within 4 blanks (NROM), or 8 while the
; camera moves and 2 standing (MMC3 with split bands).
; The HUD test's busiest blanks (8 such meters changing every frame as the camera crosses
; columns at 3 pixels a frame) end about 2010 cycles after the NMI on NROM and 2150 on MMC3
; (parallax, main and a 60-line wavy band, a CHR animation of both background banks); with 6
; bands, 3 of them wavy, under a 2-row HUD about 2200; smooth up / down's (a row, a column, the
; sprites; the HUD's tiles wait) about 1900.
; A level (level layout) scrolls left and right: the camera (cam_x) follows the player and the
; columns it brings into view stream into the nametables (see show_level and camera). The world
; layout (top-down) shows one screen at a time; its next screen comes in without a blank frame:
; it goes into the other nametable a few rows a vertical blank while the old one shows and play
; pauses, then one vertical blank switches to it (swap_screen). With MMC3 and the Scroll
; Preview's split bands (the split tables), the MMC3 scanline IRQ walks down the screen every
; frame and gives each band its own X scroll for the camera.
; Smooth up / down (the Game Option SCROLL_VERTICAL 2): the Map's rows are one tall world with
; one spawn list (world_spawns, by x, and world_rows, its entries by y), play starts on
; START_ROW, and the camera follows the player up and down through the rows as well as left and
; right (cam_y; tile rows stream in as columns do); the world's right end ends the game. With
; MMC3 the world's screens share one bank, and world_spawns (with world_rows) goes beside them
; when it fits, else in a bank of its own (SPAWN_BANK), which the
; main loop maps while the spawn walk reads it and then maps the screens' again. Its HUD (SMOOTH_HUD): none, the
; fields drawn with sprites at the OAM page's start (taking turns where a line holds more than
; 8), or with MMC3 the status bar in nametable 2 (four-screen VRAM, the iNES header's bit) split
; off by the MMC3's IRQ at its bottom, with no sprite over it.
;
; Edit freely: a build never overwrites a file you changed.
;
; Zero page (186 bytes; MMC3 3 more, the world layout 2 more, smooth up / down 22 more, the NROM
; HUD split 2 more):
;   frame_ready, nmi_count    set by the NMI at every vertical blank
;   frame_end                 written when a frame's work is done (an emulator can time it)
;   spr0_on, spr0_seen        NROM: a play screen shows, the NMI splits its HUD off (sprite 0);
;                             the last split saw its hit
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
;   nmi_tmp, col_direct       the blank's room left for vram_buf (flush_vram); column_fill writes
;                             the PPU itself (rendering off)
;   nt_shown, nt_hud          world layout: the nametable on show (PPUCTRL's bits) and the one the
;                             HUD's fields go to (PPU address bits): they differ while a screen
;                             change is on its way in
;   buttons, pressed, released  the pad now, new this frame, let go this frame
;   paused, snd_id            pause (modules/pause reads it), the sound the sound hook receives
;   song_now                  the song playing, $FF none
;   snd_event                 the game event of that sound (SND_JUMP .., SND_SONG for a song); $FF
;                             from a hook: taken over
;   ptr, ptr2, tmp..tmp5, tmp_x, tmp_y, tp_y, nx, nxf, ny, nyf   scratch. wait_frame changes
;                             tmp..tmp5, tmp_y and ptr2 (the pad: tmp..tmp3; chr_animate: tmp,
;                             tmp2, ptr2; oam_turns: tmp..tmp5, tmp_y, ptr2), so a count kept
;                             across it goes elsewhere: tmp_x (Game Over's frames, a screen
;                             change's rows), o_timer (a lost life's frames); the title, the
;                             Ending and pause keep none (pressed, paused). The NMI and the IRQ
;                             change none of them (theirs: nmi_tmp, tmp_irq, irq_sy; a sound
;                             engine its own)
;   def_ptr, st_ptr           the object being run: its definition and its current state
;   slot_i                    the object slot a loop is at
;   screen_ptr                the tiles of the screen on show (in its MMC3 bank)
;   lives, health, max_health, score, coins, time, time_tick, hiscore   the game's values (the
;                             HUD shows them through hud_vals)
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
;   vram_ready, vram_at       the NMI's buffer is full, and its first run not written yet
;   hud_force, oam_i, rng, still_chr   every HUD field drawn anew, drawing, chance, CHR
;   oam_ready, oam_order, oam_full   the OAM page is whole (the NMI sends only then), the order
;                             of this frame's sprites, the page has its 64
;   ppu_mask                  PPUMASK, which the NMI writes at each vertical blank
;   picture_on                the picture shows (0: the NMI writes PPUMASK 0, see rendering_off)
;   prg_map, bank_sel, prg_before   MMC3: the 16 KB bank at $8000 and the register $8000 last
;                             selected (both write-only: the NMI puts them back after it maps
;                             the music's bank), the bank sound_lock put the music's in place of
;   bar_on                    the status bar's IRQ runs (smooth up / down, MMC3)
;   split_on, irq_n, irq_x, irq_ctrl, irq_line, irq_latch, irq_left, irq_wave, irq_wctrl,
;   irq_after, irq_steps, irq_lo, irq_nx, irq_nctrl, irq_sy, irq_stride, tmp_irq
;                             MMC3 split bands: on while a play screen shows; the next band, the X,
;                             PPUCTRL, first line and count the next IRQ sets, a wavy band's steps
;                             to come, its wave index, PPUCTRL and count after its last step, the
;                             next band's steps, the IRQ's last PPUADDR byte and saved Y, the
;                             steps the next IRQ's count covers, split_ready's scratch
;   o_wtop, o_ry, o_crow, o_ccnt, o_gy, o_gline, o_glo, o_ghi, o_gkind (9 slots each)
;                             each slot's kept tile lookups: its y at its last move across, its
;                             body's tile rows and its feet's line, each with the y they are for
; RAM ($0300 on): 696 bytes (8x16 sprites 697) and the gone bits, 1 to 256 bytes as the level's
; (world's) spawn entries need (SPAWN_ENTRIES), so 697 to 952; the level layout's scrolling 114 + 2
; per screen + 30 - the HUDs' rows more; with split bands (MMC3: a top HUD alone too) 36 + 9 per
; band more (WALKS: the bands, the one above the first and the HUD; 108 at most); with HUD sprites
; 2 + 1 per sprite more (HUD_SPR_COUNT); smooth up / down 95 more, and its screens' tiles
; (scr_lo, scr_hi) 2 per screen of every Map row where the level layout's are 2 per screen of the
; level (LEVEL_SCREENS * LEVEL_COUNT * 2 in place of LEVEL_SCREENS * 2); MMC3 4 more; modules/sfx
; 10 more; modules/pause 2 more (pause_dimmed, pause_bits).
; With MMC3 everything from gone on (the gone bits, away, the level layout's scrolling, columns and
; spawn walk, smooth up / down's tables: 33 bytes and more) is in the cartridge's RAM at $6000
; instead (WRAM, 8 KB, which power_on turns on through the MMC3's $A001 and clears), with the
; FamiStudio engine's RAM (about 175 bytes), and after them the game's tables (game_data.s's
; RODATA: sprites, Game Objects, HUDs, palettes, the Map's tables), which power_on copies there from
; STILL_BANK, where nes_mmc3.cfg stores them: so the fixed 16 KB holds code, and every routine reads
; the tables as it did, whatever bank is at $8000. A game whose tables are too many for the room
; the build leaves them there (4 KB) has its sprites' frames (their pieces, most of a big cast's
; tables) in a switched bank of their own instead (SPRITE_BANK): draw_sprites maps it while it
; reads them and maps the bank before back after, and animate leaves a new frame's end for
; draw_object to read there (o_fend $FE); the animations and the rest stay in the RAM. The NMI reads there at every vertical blank: the
; column it writes (col_buf, col_attr, col_hi, col_lo, col_ahi, col_alo), the scroll published
; (pub_x, pub_ctrl; smooth up / down also pub_y and the row it writes, rw_* and ra_*) and, through
; the sound step, the FamiStudio engine's variables; so the cartridge's RAM stays on and writable
; ($A001 = $80) the whole game, and a module leaves $A001 alone. The console's RAM keeps the rest:
;   o_* (9 slots)             slot 0 the player, 1-8 objects: type (o_type: the object's index in
;                             Game Objects, $FF a free slot), state, place (o_x, o_xh: 16 bit
;                             across, the level's pixels), speed, spawn entry, ...; and what
;                             it keeps of its lookups while they hold: its animation tables of
;                             the last two facings (o_akey, o_akey2), the frame it shows (o_fptr,
;                             o_fend), its state's place (o_stkey) and looks (o_looks)
;   chr_anim_i, chr_anim_t    each bank-swap animation's frame and how long it has shown
;   chr_bank, chr_new         MMC3: the banks they show next, which the NMI writes (chr_write)
;   snd_map_at                MMC3: the lock count at which sound_lock mapped the music's bank
;   walk_x, walk_ctrl, walk_wave, walk_left, walk_latch, walk_after, walk_line   the split
;                             bands of the screen on show, top down (MMC3 with splits only)
;   next_x, next_ctrl, band_cam   each band's X for the camera the main loop published (the NMI
;                             copies it into walk_x / walk_ctrl), and that camera
;   wave_xr, wave_cr, has_wave   a wavy band's 16 steps round the camera: X and PPUCTRL (only
;                             worked out when a band is wavy); wave_ctrl: the PPUCTRL they all hold
;   scr_lo, scr_hi            level layout: each of the level's screens' tiles (its MMC3 bank;
;                             smooth up / down: every row's)
;   rw_*, ra_*, pub_y, vw_*   smooth up / down: the nametable row and its attribute bytes
;                             the NMI writes next (two runs each; rw_go: one waits),
;                             the Y scroll published, the spawn walk's top and bottom edges and
;                             its watch (vw_gave: entries of objects that gave their slot)
;   o_yh, ry_lo, ry_hi        smooth up / down: each slot's y's high byte (out of the view's
;                             lines: it waits), a spawn entry's y (row_y)
;   col_buf, col_attr, col_hi, col_lo, col_ahi, col_alo   the column of tiles and attribute
;                             bytes the NMI writes next, and where (col_hi 0: none)
;   cam_col, pub_x, pub_ctrl  the camera's column the nametables hold; the scroll published
;   spawn_l, spawn_ln, spawn_r, spawn_rn, spawn_cam   the spawn walk's two edges (the first
;                             entry at or right of the spawn band's left / right edge, and its
;                             number), and the camera it last looked from
;   band_l, spawn_side        the spawn band's left edge (the view and SPAWN_AHEAD either side);
;                             the side a slot for a spawn may come from
;   spawn_lean, anim_steps    the frame's spawns wait (bit 0, spawn_edges: the camera crossed
;                             a tile column or row, the crowd stepped its animation or a touch
;                             freed a slot, bit 6), one without a free slot looked over the
;                             slots or none may (bit 7), an entry spawned (bit 5, smooth up /
;                             down), an entry in view found no free slot (bit 1, smooth up /
;                             down); the frame's steps
;   late_list, late_r, late_w, late_c   the late look (late_look): the entries passed over
;                             in view, a ring: where the oldest is, where the next goes, and
;                             the entries listed
;   music_playing             1 while the music engine plays a song (not one a hook took over)
;   tl_lo, tl_hi, tl_kind, tp_row   line_at's line in a screen's tiles; tile_props_at's tile row
;   pl_left, pl_top           touches: the player's body's left and top
;   hud_var                   8 bytes a module fills for HUD fields of names the engine doesn't know
;   hud_vals                  the values HUD fields show, side by side (zero page's, then hud_var)
;   hud_last, hud_dig         the value each HUD field shows now, and a number's 5 digits
;   hud_at, hud_next, hud_pend, hud_rest   each field's value in hud_vals; the field the HUD's
;                             look starts from, the one it found (its digits next frame, drawn
;                             after) and the part of its value under the thousands still to do
;   hud_spr_t, hud_turn, hud_step   smooth up / down with HUD sprites: each one's tile
;                             (HUD_SPR_COUNT), the one that goes into OAM first, and how far the
;                             last whole count of the page moved it on (hud_turns)
;   vram_buf                  tiles the NMI writes at the next vertical blank
;   oam_room, oam_end, oam_first, oam_start, oam_stop, oam_step, oam_count   the crowd's turns:
;                             the room each 8-line band has left as oam_turns counts the page
;                             (in the time the frame leaves before the vertical blank), each
;                             object's end in it, the objects' first entry, the slot they start
;                             from, the first without room, the last count's move, a page to count
;   gone                      a bit per spawn entry of the level (the world): defeated or collected
;                             (GONE_BYTES: SPAWN_ENTRIES / 8, 256 at most)
;   away                      a bit per entry of the screen's list: gone from the view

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
; NROM in the level layout: sprite 0's hit on the top HUD's lowest sure pixel splits the HUD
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
.ifndef HUD_SPR_TURNS
HUD_SPR_TURNS = 0                   ; a line holds more than 8 HUD sprites: they take turns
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
.ifndef MUSIC_BANK
MUSIC_BANK = 14                     ; MMC3: the 16 KB bank the songs and effects are in
.endif
MUSIC_BANKED = MUSIC_ON && MAPPER = 4   ; the sound engine reads them there, at $8000-$BFFF
.ifdef SPAWN_BANK                    ; MMC3, smooth up / down: world_spawns in a bank of its own
SPAWNS_BANKED = SMOOTH_V && MAPPER = 4  ; (the screens' had no room), which the spawn walk maps
.else
SPAWNS_BANKED = 0
.endif
.ifdef SPRITE_BANK                   ; MMC3: the sprites' frames in a bank of their own (the tables
SPRITES_BANKED = MAPPER = 4         ; were too many for the cartridge's RAM), which draw_sprites maps
.else
SPRITES_BANKED = 0
.endif
.ifndef SPAWN_ENTRIES
SPAWN_ENTRIES = 256                 ; the most spawn entries a level (the world) numbers: 2048 at most
.endif
GONE_BYTES = (SPAWN_ENTRIES + 7) / 8 + (SPAWN_ENTRIES = 0)
.if GONE_BYTES > 256
.error "More than 2048 spawn entries: the gone bits don't fit"
.endif
SPAWN_STEP = 4                      ; the entries the spawn walk looks at in a frame of play
.ifndef TILE_KINDS
TILE_KINDS = $0F                    ; (unknown: every kind of tile looked for)
.endif
.ifndef META_REACH
META_REACH = 255                    ; (unknown: every object drawn piece by piece)
META_UP = 0
META_DOWN = 0
.endif
.ifndef DIE_STATE
DIE_STATE = $FF                     ; (a build of before: the player blinks at a lost life)
.endif
.ifndef ATTACK_STATE
ATTACK_STATE = $FF
ATTACK_REACH = 12
.endif
.ifndef OBJECT_KINDS                ; the Game Object kinds and transition triggers the project
OBJECT_KINDS = $FF                  ; uses (a bit each): the code of the others isn't assembled
OBJECT_TRIGGERS = $FFFF             ; (unknown: all of it)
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
OAM_BANDS = 31 + SPRITES_TALL       ; the 8-line bands a sprite's lines reach (oam_turns)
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

; tile_props bits (the Properties panel's)
TP_SOLID = 1
TP_PLATFORM = 2
TP_LADDER = 4
TP_HAZARD = 8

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
T_RANDOM = 14
T_NEAR = 15

.import __CHR_SIZE__
.if MAPPER = 4
.import __WRAM_RUN__, __WRAM_SIZE__ ; the cartridge's RAM the game uses (nes_mmc3.cfg)
.import __RODATA_LOAD__, __RODATA_RUN__, __RODATA_SIZE__ ; the game's tables: stored in STILL_BANK, run there
.endif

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
vram_at:     .res 1                 ; the buffer's first run not written yet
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
irq_stride:  .res 1                 ; the steps from the one the next IRQ writes to the one after
tmp_irq:     .res 1                 ; split_ready's scratch (it runs in the IRQ)
oam_ready:   .res 1                 ; 1 while the OAM page is whole: the NMI sends it only then
oam_order:   .res 1                 ; draw_sprites' order this frame (bit 0: backwards)
oam_full:    .res 1                 ; the OAM page has its 64 sprites
ppu_mask:    .res 1                 ; PPUMASK, which the NMI writes at each vertical blank
picture_on:  .res 1                 ; 0: rendering is off, or being turned off at the next NMI
frame_end:   .res 1                 ; written when a frame's work is done: an emulator can time it
.if SPR0_SPLIT
spr0_on:     .res 1                 ; a play screen shows: the NMI splits its HUD off (sprite 0)
spr0_seen:   .res 1                 ; the last split saw sprite 0's hit (0: it timed out)
.endif
.if MAPPER = 4
prg_map:     .res 1                 ; the 16 KB bank at $8000-$BFFF (map_bank)
bank_sel:    .res 1                 ; the value $8000 was last given (the register is write-only)
prg_before:  .res 1                 ; the bank sound_lock replaced with the music's ($FF: none)
.endif
; Each slot's kept tile lookups (zero page: RAM is the scarcer)
o_wtop:  .res SLOTS                 ; its y at its last move across ($FF: none yet)
o_ry:    .res SLOTS                 ; the y its body's tile rows were worked out for:
o_crow:  .res SLOTS                 ; the top line's row,
o_ccnt:  .res SLOTS                 ; the rows under it (bit 7: line by line; $FF: not known)
o_gy:    .res SLOTS                 ; the y its feet's line was worked out for:
o_gline: .res SLOTS                 ; that line ($FE: not known; $FF: the feet are mid-tile)
o_glo:   .res SLOTS                 ; and line_at's tl_lo, tl_hi and tl_kind for it
o_ghi:   .res SLOTS
o_gkind: .res SLOTS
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
nmi_tmp:     .res 1                 ; the NMI's room left for vram_buf's tiles (flush_vram)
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
vs_b:        .res 1                 ; (named by its use below)
vs_t:        .res 1
vs_s:        .res 1
vs_j:        .res 1
vs_k:        .res 1
vs_base:     .res 1
tp_line:     .res 1                 ; tile_props_at's tile row in its Map row (smooth up / down)
vs_top_was = vs_b                   ; camera_y: the view's top tile row before the camera moved
vs_cam_row = vs_b                   ; row_source, column_fill_v: the view's top tile row (cam_off/8)
vs_under = vs_b                     ; attr_mask, attr_mix, attr_row_ptrs: an attribute byte's bits
                                    ; that come from the Map row under the camera's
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
o_bxr:   .res SLOTS                 ; its body's right edge from the origin (o_bx + o_bw - 1)
o_dx:    .res SLOTS                 ; how far it moved across this frame (carrying)
o_akey:  .res SLOTS                 ; the facing its animation table was looked up for ($FF: anew)
o_aptr_lo: .res SLOTS               ; that table
o_aptr_hi: .res SLOTS
o_aflip: .res SLOTS                 ; and its flip
o_akey2: .res SLOTS                 ; the facing before (a turn back finds its table here)
o_aptr2_lo: .res SLOTS
o_aptr2_hi: .res SLOTS
o_aflip2: .res SLOTS
o_adur:  .res SLOTS                 ; the frames of its animation's step (0: look them up)
o_stkey: .res SLOTS                 ; the state st_ptr was worked out for ($FF: none)
o_stlo:  .res SLOTS                 ; and st_ptr then
o_sthi:  .res SLOTS
o_fptr_lo: .res SLOTS               ; the metasprite frame it shows now (draw_sprites' cache)
o_fptr_hi: .res SLOTS
o_fend:  .res SLOTS                 ; that frame's end, 4 bytes a piece ($FF: look it up again;
                                    ; $FE: read it at o_fptr, SPRITE_BANK mapped)
o_looks: .res SLOTS                 ; what its state looks at (LOOK_GROUND, LOOK_LEDGE, LOOK_DEAD,
o_rmask: .res SLOTS                 ; LOOK_RULES), and the flags its rules look at
chr_anim_i: .res 4                  ; each CHR animation's frame
chr_anim_t: .res 4                  ; and the frames it has shown it
.if MAPPER = 4
chr_bank:   .res 2                  ; the banks the animations show next: R0, R1
chr_new:    .res 1                  ; the registers the next NMI writes (bit 0 R0, bit 1 R1)
snd_map_at: .res 1                  ; the snd_lock count of the lock that mapped the music's bank
.endif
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
wave_ctrl:  .res 1                  ; the PPUCTRL every wave_cr holds ($FF: they differ)
.endif
music_playing: .res 1               ; 1 while the music engine plays a song
tl_lo:   .res 1                     ; line_at's line: its place in a screen's tiles (row_lo,
tl_hi:   .res 1                     ; row_hi), and $80, or what every tile of it is (a line
tl_kind: .res 1                     ; above the HUD's bottom or below the screen)
tp_row:  .res 1                     ; tile_props_at's tile row (a line / 8)
pl_left: .res 2                     ; touches: the player's body's left (16 bit)
pl_top:  .res 1                     ; and top
hud_vals: .res 10                   ; the HUD's values side by side: zero page's (see hud_update)
hud_var: .res 8                     ; right after them
hud_last: .res 16                   ; each field's value shown: low bytes, then high bytes
hud_at:  .res 8                     ; each field's value in hud_vals (its low byte)
hud_dig: .res 40                    ; each number field's 5 digits shown
hud_next: .res 1                    ; the field the HUD's look starts from
hud_pend: .res 1                    ; the field the look found, + 1 (0 none): $40 its digits'
                                    ; rest next, $80 its draw next
hud_rest: .res 2                    ; the part of its value under the thousands still to do
.if HUD_SPRITES
hud_spr_t: .res HUD_SPR_COUNT       ; the HUD sprites' tiles ($FF a space: not shown)
hud_turn: .res 1                    ; the HUD sprite that goes into OAM first (HUD_SPR_TURNS)
hud_step: .res 1                    ; the sprites the last whole count moved it on by (hud_turns)
.endif
vram_buf: .res 112
oam_room: .res OAM_BANDS            ; oam_turns: the sprites each 8-line band has room for still
oam_end: .res SLOTS                 ; the OAM entry after each object's sprites (draw_sprites)
oam_first: .res 1                   ; the entry of the objects' first sprite
oam_start: .res 1                   ; the slot the objects start from (0: 1)
oam_stop: .res 1                    ; the first the page had no room for (0: none)
oam_step: .res 1                    ; the objects oam_turns last moved the start on by
oam_count: .res 1                   ; 1: a page for oam_turns to count
.if MAPPER = 4
.segment "WRAM"                     ; MMC3: the rest in the cartridge's RAM at $6000 (power_on)
.endif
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
vw_t:    .res 2                     ; the spawn rows' walk (world_rows): the first entry at or
vw_b:    .res 2                     ; under the band's top, the first under its bottom
vw_cam:  .res 2                     ; the camera y it last walked from
vw_wait: .res 1                     ; it goes on next frame (an entry waits, or its step ran out)
vw_left: .res 1                     ; the entries it (and spawn_watch) may still look at this frame
vw_gave: .res 2 * 4                 ; the watch (WATCH): entries of objects that gave their place
vw_gn:   .res 1                     ; to a spawn ($FFFF: none), how many, and the one last
vw_wi:   .res 1                     ; looked at (its offset)
o_yh:    .res SLOTS                 ; y's high byte (o_y's, 16 bit signed): an object out of the
                                    ; view's lines (y outside 0-239) waits there (out_of_view)
ry_lo:   .res 1                     ; row_y's y for a spawn entry, 16 bit
ry_hi:   .res 1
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
spawn_l: .res 2                     ; the spawn walk at the band's left edge: the first entry right
spawn_ln: .res 2                    ; of it, and its number
spawn_r: .res 2                     ; at the band's right edge: the first entry right of it
spawn_rn: .res 2
spawn_cam: .res 2                   ; the camera spawn_edges last looked from
band_l:  .res 2                     ; the spawn band's left edge (cam_x - SPAWN_AHEAD, signed)
spawn_side: .res 1                  ; the side of the band a slot for a spawn may come from
spawn_lean: .res 1                  ; bit 0: the frame's spawns wait (see spawn_edges)
anim_steps: .res 1                  ; the animation steps of this frame (up to the spawns)
.if SMOOTH_V
late_list: .res 32                  ; the late look (late_look): entries passed over in view, a ring
.else                               ; (each its number; with a level's walk its place too), where
late_list: .res 64                  ; the oldest is, where the next goes and the entries listed
.endif
late_r:  .res 1
late_w:  .res 1
late_c:  .res 1
late_n:  .res 16                    ; the listed entries by their number's low 4 bits (a look behind
.endif                              ; is needed only where one more is listed)

.segment "CODE"

; The FamiStudio sound engine (the user's own copy, which the build puts in music/ when it is
; beside the music export) with the songs and effects; the song settings come from game_data.inc.
; With MMC3 the engine's code starts the songs' bank (MUSIC_BANK), which the NMI and sound_lock
; map whenever it runs, and its RAM is in the cartridge's (WRAM): neither takes room in the fixed
; 16 KB or the console's RAM.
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
.if MUSIC_BANKED
.define FAMISTUDIO_CA65_RAM_SEGMENT WRAM
.define FAMISTUDIO_CA65_CODE_SEGMENT .ident(.sprintf("BANK%d", MUSIC_BANK))
.segment .sprintf("BANK%d", MUSIC_BANK)   ; MMC3: a switched bank of their own (see sound_lock)
music_start:
.else
.define FAMISTUDIO_CA65_RAM_SEGMENT BSS
.define FAMISTUDIO_CA65_CODE_SEGMENT CODE
.endif
.include "music/famistudio_ca65.s"
.if MUSIC_BANKED
.segment .sprintf("BANK%d", MUSIC_BANK)
.else
.segment "RODATA"
music_start:
.endif
.include "music/song.s"
.if HAS_FS_SFX
.include "music/sfx.s"
.endif
music_end:
; MMC3: a sound engine, songs and effects past the bank's first 8 KB need its second 8 KB mapped
; too (the NMI's sound step maps only what they take; they start the bank, ahead of the still
; screens).
MUSIC_WIDE = music_end - music_start > $2000
.if MUSIC_BANKED
.assert MUSIC_WIDE || music_end <= $A000, lderror, "the sound engine and songs don't start their bank"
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
.ifndef MODULES_OBJECT_HOOKS
MODULES_OBJECT_HOOKS = 1            ; (a modules.s of an older build: the hook is called)
.endif

; The cold code: what runs once a screen change or less (power-on's copy of the tables, the
; title, Game Over, the Ending, a life's and a level's start, a still screen, the HUD's and the
; split bands' setup). With MMC3 it goes into the COLD segment, which nes_mmc3.cfg stores in bank
; 14 (COLD_BANK, with the still screens and the tables' load image) and which runs at
; $8000-$BFFF while that bank is mapped: the fixed 16 KB keeps the entry points, the bank
; switching and the code every frame runs with any bank mapped, and the room the user's own
; modules take. Fixed code goes into cold code only through cold_call (a routine that returns:
; the bank mapped before comes back after it) or cold_jmp and cold_next (the flow goes on there),
; which map bank 14 first; cold code calls and jumps into fixed code freely, as long as what it
; calls leaves bank 14 mapped (play_song, play_sound and the modules' hooks do), and goes on into
; what maps a bank of its own (show_screen) by a jmp (fixed_next). prg_map holds COLD_BANK while
; it runs, so the NMI's sound step and sound_unlock put it back as they put back a level's bank.
; NROM has no banks: the macros are plain jsr and jmp in CODE, and cost nothing.
COLD_BANK = STILL_BANK
.macro cold_code                    ; what follows is cold code
.if MAPPER = 4
.segment "COLD"
.endif
.endmacro
.macro fixed_code                   ; what follows is fixed code again
.if MAPPER = 4
.segment "CODE"
.endif
.endmacro
.macro cold_call routine            ; (MMC3: A and X come back changed; Y as the routine left it)
.if MAPPER = 4
  jsr cold_map
  jsr routine
  pla
  jsr map_bank
.else
  jsr routine
.endif
.endmacro
.macro cold_jmp routine
.if MAPPER = 4
  jsr cold_bank
.endif
  jmp routine
.endmacro
.macro cold_next routine            ; fixed code goes on into the cold routine after it
.if MAPPER = 4
  jsr cold_bank
  jmp routine
.endif
  cold_code
.endmacro
.macro fixed_next routine           ; cold code goes on into the fixed routine after it
.if MAPPER = 4
  jmp routine
.endif
  fixed_code
.endmacro

; The engine's code, by concern (each file opens with what it does for the game). The order is
; the code's order in the ROM; it matters only for the zero page, which is declared above.
;   engine_flow.s     power-on, title, new game, lives, the main loop's frame, game over, ending,
;                     pad, clock, sounds and songs, showing a screen with rendering off
;   engine_camera.s   smooth up / down camera and row streaming; the scrolling level's camera,
;                     columns and published scroll; the top-down world's screen change
;   engine_spawn.s    the spawn walk by x, spawn lists, gone bits, filling an object slot
;   engine_objects.s  16-bit x helpers; the player's and objects' states, movement and animation
;   engine_touches.s  the player against objects, shots and attacks, the touch hook
;   engine_draw.s     the OAM page: metasprites, flicker, the hidden page
;   engine_hud.s      the live HUD's fields (tiles or sprites)
;   engine_nmi.s      top scroll and sprite-0 split, the PPU buffer, MMC3 banks, split bands'
;                     IRQ tables, and reset / NMI / IRQ in the fixed last page
.include "engine_flow.s"
.include "engine_camera.s"
.include "engine_spawn.s"
.include "engine_objects.s"
.include "engine_touches.s"
.include "engine_draw.s"
.include "engine_hud.s"
.include "engine_nmi.s"
