; engine_flow.s - the game's flow: power-on, the title, a new game, lives, the main loop's frame,
; game over and the ending, the pad, the clock, sounds and songs, and putting a screen (a level's
; start, a world screen, a still screen) on show with rendering off.
;
; The scratch bytes that the routines the engine calls but doesn't hold may change (a check of
; the sources reads these lines): a module's hooks, as MODULES.txt allows them; the FamiStudio
; sound engine, whose scratch is a zero page of its own.
; scratch: modules_init, modules_frame, modules_object may write tmp..tmp5, ptr, ptr2
; scratch: modules_touch, modules_sound may write tmp..tmp5, ptr, ptr2
; scratch: famistudio_init, famistudio_sfx_init, famistudio_update may write nothing
; scratch: famistudio_sfx_play, famistudio_music_play, famistudio_music_stop may write nothing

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
.if MAPPER = 4
  lda #$80                          ; the cartridge's RAM on and writable (at power-on the MMC3's
  sta $A001                         ; $A001 is undefined), then cleared as the console's is
  ldx #>(__WRAM_SIZE__ + 255)       ; (whole pages from $6000: those the WRAM segment takes)
  beq @wram_done
  lda #>__WRAM_RUN__
  sta ptr+1
  lda #0
  tay
@wram:
  sta (ptr), y
  iny
  bne @wram
  inc ptr+1
  dex
  bne @wram
  sty ptr+1
@wram_done:
  lda #STILL_BANK                   ; the game's tables (RODATA), stored in the still screens'
  jsr map_bank                      ; bank, into the cartridge's RAM where they run: they take no
  jsr tables_copy                   ; room in the fixed 16 KB, and every routine reads them
.endif                              ; whatever bank is mapped at $8000 (nes_mmc3.cfg)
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
.if MAPPER = 4
  sta prg_before                    ; no bank for sound_unlock to put back
.endif
  jsr modules_init
.if MUSIC_ON
  jsr sound_lock
  ldx #<MUSIC_DATA
  ldy #>MUSIC_DATA
  lda #1                            ; NTSC
  jsr famistudio_init
.if HAS_FS_SFX
  ldx #<SFX_DATA
  ldy #>SFX_DATA
  jsr famistudio_sfx_init
.endif
  jsr sound_unlock
.endif
.if IRQ_ON
  cli                               ; the MMC3's IRQ is the only one on ($4017 and $4010 keep theirs off)
.endif
  cold_next title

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
  fixed_next play_screen

; The screen on show put up (its bank mapped), then play.
play_screen:
  jsr show_screen

main_loop:
  jsr wait_frame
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
  cold_jmp next_level
: cold_jmp game_won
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
.if SMOOTH_V
  jsr row_stream
.endif
.if SPAWNS_BANKED
  lda #SPAWN_BANK                   ; MMC3: world_spawns' bank while the spawn walk reads it
  jsr map_bank
.endif
  lda #SPAWN_STEP
  jsr spawn_edges
.if SMOOTH_V
  jsr spawn_rows                    ; (and the watch: spawn_watch)
.endif
  jsr late_look                     ; (entries passed over in view, as a slot frees)
.if SPAWNS_BANKED
  lda level_bank                    ; and the screens' again, which the moves read
  jsr map_bank
.endif
.endif
@drawn:
  jsr frame_show
  jmp main_loop

; A frame's end, in play and while a lost life shows: the HUD's fields, the scroll the next
; vertical blank takes, the OAM page, the modules' frame hook; then frame_end marks the frame's
; work done.
frame_show:
  jsr hud_update
.if !WORLD_LAYOUT
  jsr publish_scroll
.endif
  jsr draw_sprites
  jsr modules_frame
  sta frame_end
  rts

; A life is lost: it shows (die_show), then the next one restarts, the last one ends the game.
lose_life:
  jsr die_show
.if MAPPER = 4
  jsr cold_bank                     ; the flow goes on in the cold code (cold_jmp)
  dec lives
  bne :+
  jmp game_over
: jmp start_life
.else
  dec lives
  beq game_over
  jmp start_life
.endif

; The death's moment, for DIE_FRAMES frames while the rest of the play stands still: the die
; sound at once (its first APU write in this frame, or the NMI's update at the next vertical
; blank), and the player in its Die action (else Hurt: the build's DIE_STATE) as it animates, or,
; with neither, blinking. The music plays on, the HUD and the scroll are kept as every frame.
; Whatever ended the life (an enemy's hit, a hazard tile, a fall), a hurt's blink stops here: it
; would hide the Die action (draw_slot), and nothing counts it down meanwhile.
DIE_FRAMES = 60
die_show:
  ldx #0
  stx o_timer                       ; the frames shown (set_state starts it at 0 too)
  stx blink
.if DIE_STATE <> $FF
  lda o_type
  cmp #$FF
  beq :+                            ; no player
  jsr load_def
  lda #DIE_STATE
  jsr set_state                     ; (a jump speed's jump sound is cut by the die sound)
:
.endif
  lda #SND_DIE
  jsr play_sound
@frame:
  jsr wait_frame                    ; (the NMI splits the HUD off, as in play)
  ldx #0
  lda o_type
  cmp #$FF
  beq :+
.if DIE_STATE <> $FF
  jsr load_def
  jsr animate
.else
  lda o_timer                       ; draw_slot hides it 4 frames in 8
  sta blink
.endif
: inc o_timer
  jsr frame_show
  lda o_timer
  cmp #DIE_FRAMES
  bcc @frame
  rts

; The Game Over screen (when there is one) for about four seconds or until Start, then the title.
; From here to keep_hiscore cold code, as from the title to a life's start.
GAMEOVER_FRAMES = 240
  cold_code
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
  lda #GAMEOVER_FRAMES              ; (counted in tmp_x: wait_frame changes tmp..tmp5)
  sta tmp_x
: jsr wait_frame
  lda pressed
  and #BTN_START
  bne :+
  dec tmp_x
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

; The game's tables into the cartridge's RAM (see power_on), bank 14 mapped.
.if MAPPER = 4
tables_copy:
  lda #<__RODATA_LOAD__
  sta ptr
  lda #>__RODATA_LOAD__
  sta ptr+1
  lda #<__RODATA_RUN__              ; (screen_ptr: where they go, as no screen
  sta screen_ptr                    ; shows yet)
  lda #>__RODATA_RUN__
  sta screen_ptr+1
  ldy #0
  ldx #>__RODATA_SIZE__             ; whole pages first
  beq @rest
@page:
  lda (ptr), y
  sta (screen_ptr), y
  iny
  bne @page
  inc ptr+1
  inc screen_ptr+1
  dex
  bne @page
@rest:                              ; then the bytes left and none past them (after the
  cpy #<__RODATA_SIZE__             ; cartridge's RAM come the MMC3's registers)
  beq @tables_done
  lda (ptr), y
  sta (screen_ptr), y
  iny
  bne @rest                         ; (always)
@tables_done:
  rts
.endif
  fixed_code

; Waits for the next frame's vertical blank and reads the pad. It changes A, X, Y and the scratch
; bytes tmp..tmp5, tmp_y and ptr2 (oam_turns, chr_animate, read_pad): a loop that counts across it
; keeps its count elsewhere (tmp_x, o_timer).
wait_frame:
  lda #0
  sta frame_ready
  jsr oam_turns                     ; the crowd's next turn, in the time left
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

.if WORLD_LAYOUT
; Waits for vertical blanks until the NMI has written the whole of vram_buf (see flush_vram).
wait_vram:
  jsr wait_frame
  lda vram_ready
  bne wait_vram
  rts
.endif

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
  jsr sound_lock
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

; The main code goes into the sound engines (famistudio_*, sfx_*): the NMI leaves them alone
; until sound_unlock. With MMC3 the songs' and effects' bank (MUSIC_BANK) is mapped at
; $8000-$BFFF meanwhile, where the music engine reads them, whatever the lock count (a module's
; own inc snd_lock maps nothing); the bank mapped there before comes back at the sound_unlock
; that matches the lock that mapped it. A, X and Y are kept.
sound_lock:
  inc snd_lock
.if MUSIC_BANKED
  pha
  lda prg_map
  cmp #MUSIC_BANK
  beq @held                         ; an outer lock has mapped it
  sta prg_before
  lda snd_lock
  sta snd_map_at
  txa
  pha
  lda #MUSIC_BANK
  jsr map_bank
  pla
  tax
@held:
  pla
.endif
  rts

; The NMI may update the sounds again; the updates it left out while the main code was in a sound
; engine happen now (checked after the unlock, so an NMI in between can't leave one behind), with
; the music's bank still mapped; then, leaving the lock that mapped it, the bank sound_lock
; replaced comes back. Y is kept.
sound_unlock:
  dec snd_lock
  lda snd_missed
  beq @done
  inc snd_lock
  dec snd_missed
  jsr sound_frame
  jmp sound_unlock
@done:
.if MUSIC_BANKED
  lda prg_before
  bmi @held                         ; none mapped by sound_lock
  lda snd_lock
  cmp snd_map_at
  bcs @held                         ; the lock that mapped it still reads the music
  lda prg_before
  jsr map_bank
  lda #$FF
  sta prg_before
@held:
.endif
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
; 2 KB halves) for the frame's duration, then the next frame, round and round. The banks go into
; chr_bank and chr_new, and the next vertical blank's NMI writes them (chr_write): a bank switched
; here could land after the picture has started. NROM has one set.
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
  ora chr_new
  sta chr_new
  lda chr_anims + 1, y
  sta tmp2                          ; its frame count
  lda chr_anim_i, x
  asl a
  tay
  lda (ptr2), y                     ; the frame's bank, in 1 KB units
  lsr tmp
  bcc :+
  sta chr_bank
  clc
  adc #2                            ; both: R1 shows the second half
: lsr tmp
  bcc :+
  sta chr_bank + 1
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
  jsr sound_lock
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
; screen), no speed, in its first state. Cold code, as level_start: a life's start.
  cold_code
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
.endif
  fixed_code
.if !WORLD_LAYOUT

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
  cold_call split_setup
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
.if SPR0_SPLIT
  jsr rendering_on
  jsr sprite0_first                 ; this first frame's split (the NMIs split the next ones)
  lda #1
  sta spr0_on
  rts
.else
  jmp rendering_on
.endif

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


; A still screen (title, game over, ending): 1024 bytes at A/X (low, high) with palette set Y,
; no HUD and no sprites. Cold code, as the still screens' bank is the cold code's.
  cold_code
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
  sta vram_at
  jmp rendering_on
  fixed_code

; A picture that shows is turned off in a vertical blank: the NMI writes PPUMASK 0 once
; picture_on is 0. Turned off mid-frame, the picture tears, and on a real console rendering
; stopped part way down a frame can corrupt OAM.
rendering_off:
  lda picture_on
  beq :++
  lda #0
  sta picture_on
  sta frame_ready
.if SPR0_SPLIT
  sta spr0_on                       ; no HUD split from this vertical blank on
.endif
: lda frame_ready
  beq :-
: lda #0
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
  lda #1
  sta picture_on
  rts
