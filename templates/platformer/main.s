; A small engine for Pixaroon's generated game data (game_data.inc, game_data.s, modules.s and
; chr.bin, rewritten on every build). It shows the level's start screen with its palettes and the
; top HUD, puts the player where the level places it, moves the player with the d-pad against solid
; tiles (tile_props bit 0), walks on to the next screen of the level at the left and right edges,
; calls the module hooks and pauses on Start (modules/pause). Music stays off: see README.txt.
;
; Edit freely: a build never overwrites a file you changed.

.include "game_data.inc"

.ifndef PLAYER_SPEED
PLAYER_SPEED = 1
.endif
.ifndef MAPPER
MAPPER = 0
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

BTN_RIGHT = $01
BTN_LEFT  = $02
BTN_DOWN  = $04
BTN_UP    = $08
BTN_START = $10

; NMI on; sprites from the pattern table at $1000 (chr.bin's second half), 8x16 when the sprites
; are tall (their tiles then come from odd numbers: the $1000 table).
.if SPRITES_TALL
CTRL_ON = %10101000
PLAYER_TILE = 1
PLAYER_H = 16
.else
CTRL_ON = %10001000
PLAYER_TILE = 0
PLAYER_H = 8
.endif
MASK_ON = %00011110               ; background and sprites, the left 8 pixels too

TOP_Y    = HUD_ROWS * 8           ; the player stays below the top HUD
BOTTOM_Y = 232 - PLAYER_H         ; and above the last lines a TV shows
RIGHT_X  = 248                    ; the last place on a screen for an 8 pixel wide player

.import __CHR_SIZE__

.segment "HEADER"
  .byte "NES", $1A
.if MAPPER = 4
  .byte 16                          ; 16 x 16 KB of PRG (256 KB)
.else
  .byte 2                           ; 32 KB of PRG
.endif
  .byte <(__CHR_SIZE__ / 8192)      ; 8 KB CHR banks, from the size of chr.bin
  .byte <((MAPPER & $0F) << 4) | 1  ; mapper, vertical mirroring
  .byte MAPPER & $F0
  .res 8, 0

.segment "ZEROPAGE"
frame_ready: .res 1
buttons:     .res 1
pressed:     .res 1
player_x:    .res 1
player_y:    .res 1
next_x:      .res 1
next_y:      .res 1
paused:      .res 1
snd_id:      .res 1                 ; the sound the modules' sound hook receives
screen:      .res 1                 ; the level's screen on show, 0 .. LEVEL_SCREENS - 1
screens:     .res 2                 ; the level's list of screens (.word each)
pals:        .res 2                 ; the level's palette set of each screen (.byte each)
screen_ptr:  .res 2                 ; the tiles of the screen on show
level_bank:  .res 1                 ; MMC3: the 16 KB bank of the level's screens
ptr:         .res 2

.segment "OAM"
oam: .res 256

.segment "CODE"

.include "modules.s"

reset:
  sei
  cld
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
  lda #$FF                          ; every sprite off the screen
@hide:
  sta oam, x
  inx
  bne @hide
@vblank2:
  bit PPUSTATUS
  bpl @vblank2

.if MAPPER = 4
  ; Background from LEVEL_CHR (two 2 KB banks), sprites from SPR_CHR (four 1 KB banks).
  ldx #0
@chr:
  stx $8000
  lda chr_banks, x
  sta $8001
  inx
  cpx #6
  bne @chr
  lda #0
  sta $A000                         ; vertical mirroring
  sta $E000                         ; no scanline IRQ
.endif

  ; The level the game starts in: level_table holds per level .word screens, spawns, start x
  ; (its high byte is the screen) and .byte start y, bank.
  lda level_table + START_ROW * 8
  sta screens
  lda level_table + START_ROW * 8 + 1
  sta screens+1
  lda level_table + START_ROW * 8 + 4
  sta player_x
  lda level_table + START_ROW * 8 + 5
  sta screen
  lda level_table + START_ROW * 8 + 6
  sta player_y
  lda level_table + START_ROW * 8 + 7
  sta level_bank
  lda #<(world_pal + START_ROW * LEVEL_SCREENS)
  sta pals
  lda #>(world_pal + START_ROW * LEVEL_SCREENS)
  sta pals+1
  lda screen                        ; a start beyond the level's last screen goes to its first
  cmp #LEVEL_SCREENS
  bcc :+
  lda #0
  sta screen
: jsr keep_on_screen
.if MAPPER = 4
  lda level_bank
  jsr map_bank
.endif

  jsr load_screen
  jsr draw_player
  jsr modules_init
  jsr rendering_on

main_loop:
  lda #0
  sta frame_ready
@wait:
  lda frame_ready
  beq @wait
  jsr read_joypad
  lda pressed
  and #BTN_START
  beq @no_start
  lda paused
  eor #1
  sta paused
@no_start:
  lda paused
  bne @skip_move
  jsr move_player
  jsr change_screen
@skip_move:
  jsr draw_player
  jsr modules_frame
  jmp main_loop

; buttons = held now, pressed = held now and not last frame.
read_joypad:
  lda buttons
  pha
  lda #1
  sta JOYPAD1
  lda #0
  sta JOYPAD1
  ldx #8
@bit:
  lda JOYPAD1
  lsr a
  rol buttons
  dex
  bne @bit
  pla
  eor #$FF
  and buttons
  sta pressed
  rts

; The d-pad moves the player by PLAYER_SPEED pixels, across and then up or down, each step refused
; when it would put the player's centre on a solid tile (so the player slides along walls). A
; player placed inside a wall may walk out of it.
move_player:
  lda player_y
  sta next_y
  lda player_x
  sta next_x
  lda buttons
  and #BTN_RIGHT
  beq :+
  lda next_x
  clc
  adc #PLAYER_SPEED
  bcs :+                            ; past 255: the edge handles it
  sta next_x
: lda buttons
  and #BTN_LEFT
  beq :+
  lda next_x
  sec
  sbc #PLAYER_SPEED
  bcc :+
  sta next_x
: jsr try_step
  lda player_x
  sta next_x
  lda buttons
  and #BTN_DOWN
  beq :+
  lda next_y
  clc
  adc #PLAYER_SPEED
  cmp #BOTTOM_Y + 1
  bcs :+
  sta next_y
: lda buttons
  and #BTN_UP
  beq :+
  lda next_y
  sec
  sbc #PLAYER_SPEED
  bcc :+
  cmp #TOP_Y
  bcc :+
  sta next_y
: jmp try_step

; Moves the player to (next_x, next_y) unless that is solid and where it stands now is not.
try_step:
  jsr solid_at_next
  beq @go
  lda next_x
  pha
  lda next_y
  pha
  lda player_x
  sta next_x
  lda player_y
  sta next_y
  jsr solid_at_next
  pla
  sta next_y
  pla
  sta next_x
  cpx #0
  beq @stay
@go:
  lda next_x
  sta player_x
  lda next_y
  sta player_y
@stay:
  rts

; X and Z: the solid bit of the tile under the player's centre at (next_x + 4, next_y + 4); X = 0
; and Z set when it is free.
solid_at_next:
  lda next_y
  clc
  adc #PLAYER_H / 2
  cmp #240
  bcc :+
  lda #239
: and #$F8                          ; row * 32 = (y / 8) * 32 = (y & $F8) * 4
  sta ptr
  lda #0
  asl ptr
  rol a
  asl ptr
  rol a
  sta ptr+1
  lda next_x
  clc
  adc #4
  bcc :+
  lda #255
: lsr a
  lsr a
  lsr a
  clc
  adc ptr
  sta ptr
  lda ptr+1
  adc screen_ptr+1
  sta ptr+1
  lda ptr
  clc
  adc screen_ptr
  sta ptr
  bcc :+
  inc ptr+1
: ldy #0
  lda (ptr), y
  tax
  lda tile_props, x
  and #1
  tax
  rts

; Held against the right edge at the last place, or the left edge at 0, the player walks on to the
; level's next or previous screen and comes in at its other side.
change_screen:
  lda buttons
  and #BTN_RIGHT
  beq @left
  lda player_x
  cmp #RIGHT_X - PLAYER_SPEED + 1
  bcc @left
  ldx screen
  inx
  cpx #LEVEL_SCREENS
  bcs @clamp_right
  stx screen
  lda #0
  sta player_x
  jmp show_new_screen
@clamp_right:
  lda player_x                      ; the level's end: stop at the edge
  cmp #RIGHT_X
  bcc @left
  lda #RIGHT_X
  sta player_x
  rts
@left:
  lda buttons
  and #BTN_LEFT
  beq @done
  lda player_x
  cmp #PLAYER_SPEED
  bcs @done
  lda screen
  beq @done
  dec screen
  lda #RIGHT_X
  sta player_x
  jmp show_new_screen
@done:
  rts

; Draws the screen on show with rendering off (the whole nametable cannot be written during one
; vertical blank), then turns rendering back on at the next one.
show_new_screen:
  lda #0
  sta PPUCTRL
  sta PPUMASK
  jsr keep_on_screen
  jsr load_screen
  jsr draw_player
  jmp rendering_on

; The palettes of the screen on show (its palette set), its 960 tiles and 64 attribute bytes in
; nametable 0, then the top HUD's rows over it. Rendering must be off.
load_screen:
  ldy screen                        ; ptr = palette_sets + 32 * the screen's set
  lda (pals), y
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
  bit PPUSTATUS
  lda #$3F
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldy #0
@pal:
  lda (ptr), y
  sta PPUDATA
  iny
  cpy #32
  bne @pal

  lda screen                        ; screen_ptr = screens[screen]
  asl a
  tay
  lda (screens), y
  sta screen_ptr
  iny
  lda (screens), y
  sta screen_ptr+1
  lda screen_ptr
  sta ptr
  lda screen_ptr+1
  sta ptr+1
  lda #$20
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #4
  ldy #0
@screen:
  lda (ptr), y
  sta PPUDATA
  iny
  bne @screen
  inc ptr+1
  dex
  bne @screen

.if HUD_ROWS > 0
  lda #$20                          ; the HUD's tile rows from the top
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #0
@hud:
  lda hud_tiles, x
  sta PPUDATA
  inx
  cpx #<(HUD_ROWS * 32)              ; 8 rows are all 256 bytes: 0 ends the loop after them
  bne @hud
  lda #$23                          ; and its attribute rows (a shared row takes the HUD's)
  sta PPUADDR
  lda #$C0
  sta PPUADDR
  ldx #0
@hud_attr:
  lda hud_attr, x
  sta PPUDATA
  inx
  cpx #(HUD_ROWS + 3) / 4 * 8
  bne @hud_attr
.endif
  rts

; Waits for the next vertical blank, then turns NMI and rendering on with the scroll at 0, 0.
rendering_on:
  bit PPUSTATUS
: bit PPUSTATUS
  bpl :-
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #CTRL_ON
  sta PPUCTRL
  lda #MASK_ON
  sta PPUMASK
  rts

; The player stays below the top HUD and above the bottom.
keep_on_screen:
  lda player_y
  cmp #TOP_Y
  bcs :+
  lda #TOP_Y
: cmp #BOTTOM_Y + 1
  bcc :+
  lda #BOTTOM_Y
: sta player_y
  lda player_x
  cmp #RIGHT_X + 1
  bcc :+
  lda #RIGHT_X
  sta player_x
: rts

; One sprite (tile PLAYER_TILE of the sprite table, palette 0) at the player's place; a sprite
; shows one line below its Y.
draw_player:
  ldy player_y
  dey
  sty oam
  lda #PLAYER_TILE
  sta oam+1
  lda #0
  sta oam+2
  lda player_x
  sta oam+3
  rts

.if MAPPER = 4
; Puts the 16 KB bank in A at $8000-$BFFF (two 8 KB MMC3 banks).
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

chr_banks: .byte LEVEL_CHR, LEVEL_CHR + 2, SPR_CHR, SPR_CHR + 1, SPR_CHR + 2, SPR_CHR + 3
.endif

nmi:
  pha
  lda #0
  sta OAMADDR
  lda #>oam
  sta OAMDMA
  bit PPUSTATUS
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #1
  sta frame_ready
  pla
irq:
  rti

.segment "RODATA"
.include "game_data.s"

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .incbin "chr.bin"
