; engine_draw.s - the sprites: each object's metasprite into the OAM page the NMI sends, with
; flicker when a line holds too many, and the hidden page.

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


hide_sprites:
  ldx #0
  lda #$FF
: sta oam, x
  inx
  bne :-
  rts
