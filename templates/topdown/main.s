; A small engine for Pixaroon's generated game data (game_data.inc, game_data.s, modules.s and
; chr.bin, rewritten on every build). It shows the level's first screen with its palettes, puts the
; player on it, moves the player with the d-pad against solid tiles (tile_props bit 0), calls the
; module hooks and pauses on Start (modules/pause). Music stays off: see README.txt.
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
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
JOYPAD1   = $4016

BTN_RIGHT = $01
BTN_LEFT  = $02
BTN_DOWN  = $04
BTN_UP    = $08
BTN_START = $10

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
  lda #6                            ; R6: the first screens' bank at $8000
  sta $8000
  lda #0
  sta $8001
  lda #0                            ; R0/R1: 2 KB background banks, R2-R5: 1 KB sprite banks
  ldx #0
@chr:
  stx $8000
  lda chr_banks, x
  sta $8001
  inx
  cpx #6
  bne @chr
.endif

  ; The level's palettes (32 bytes).
  lda #$3F
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #0
@pal:
  lda level_palette, x
  sta PPUDATA
  inx
  cpx #32
  bne @pal

  ; The first screen: 960 tiles and 64 attribute bytes.
  lda #<first_screen
  sta ptr
  lda #>first_screen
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

  lda #120                          ; the player starts in the middle of the screen
  sta player_x
  lda #112
  sta player_y
  jsr modules_init

  lda #0
  sta PPUADDR
  sta PPUADDR
  lda #%10000000                    ; NMI on, background and sprites from table 0
  sta PPUCTRL
  lda #%00011110
  sta PPUMASK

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

; The d-pad moves the player by PLAYER_SPEED pixels; a move into a solid tile is refused.
move_player:
  lda player_x
  sta next_x
  lda player_y
  sta next_y
  lda buttons
  and #BTN_RIGHT
  beq :+
  lda next_x
  clc
  adc #PLAYER_SPEED
  bcs :+                            ; the screen's edge
  sta next_x
: lda buttons
  and #BTN_LEFT
  beq :+
  lda next_x
  sec
  sbc #PLAYER_SPEED
  bcc :+
  sta next_x
: lda buttons
  and #BTN_DOWN
  beq :+
  lda next_y
  clc
  adc #PLAYER_SPEED
  cmp #224
  bcs :+
  sta next_y
: lda buttons
  and #BTN_UP
  beq :+
  lda next_y
  sec
  sbc #PLAYER_SPEED
  bcc :+
  sta next_y
: jsr solid_at_next
  bne @blocked
  lda next_x
  sta player_x
  lda next_y
  sta player_y
@blocked:
  rts

; Z clear when the tile under the player's centre at (next_x + 4, next_y + 4) is solid.
solid_at_next:
  lda next_y
  clc
  adc #4
  and #$F8                          ; row * 32 = (y / 8) * 32 = (y & $F8) * 4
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
  lsr a
  lsr a
  lsr a
  clc
  adc ptr
  sta ptr
  lda ptr+1
  adc #>first_screen
  sta ptr+1
  lda ptr
  clc
  adc #<first_screen
  sta ptr
  bcc :+
  inc ptr+1
: ldy #0
  lda (ptr), y
  tax
  lda tile_props, x
  and #1
  rts

; One 8x8 sprite (tile 0 of the sprite table, palette 0) at the player's place.
draw_player:
  lda player_y
  sta oam
  lda #0
  sta oam+1
  sta oam+2
  lda player_x
  sta oam+3
  rts

nmi:
  pha
  lda #0
  sta OAMADDR
  lda #>oam
  sta OAMDMA
  lda #0
  sta PPUADDR
  sta PPUADDR
  lda #1
  sta frame_ready
  pla
irq:
  rti

.if MAPPER = 4
chr_banks: .byte 0, 2, 4, 5, 6, 7
first_screen = screen_data_0_0
.else
first_screen = screen_data_0
.endif

.segment "RODATA"
.include "game_data.s"

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .incbin "chr.bin"
