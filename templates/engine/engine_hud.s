; engine_hud.s - the live HUD: each field's value (numbers, meters, a module's values) drawn into
; the vertical blank's buffer when it changes, and the HUD fields drawn as sprites.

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
; space's tile, $FF, hidden); oam_i goes on after them. The PPU shows the first 8 sprites OAM
; has on a line: when a line holds more of the HUD's (HUD_SPR_TURNS, the build counts them),
; they go in from one further on each frame, round the list, so each one takes its turn out
; (flickering) instead of the last ones never showing. Objects come after them, so on such a
; line no object shows.
hud_sprites:
.if HUD_SPR_TURNS
  ldx hud_turn
  inx
  cpx #HUD_SPR_COUNT
  bcc :+
  ldx #0
: stx hud_turn
.else
  ldx #0
.endif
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
.if HUD_SPR_TURNS
  cpx #HUD_SPR_COUNT
  bcc :+
  ldx #0
: cpy #HUD_SPR_COUNT * 4            ; (from the page's start)
.else
  cpx #HUD_SPR_COUNT
.endif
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
