; engine_hud.s - the live HUD: each field's value (numbers, meters, a module's values) drawn into
; the vertical blank's buffer when it changes, and the HUD fields drawn as sprites.

; ---------------------------------------------------------------------------------------------
; The live HUD

; A HUD field whose value changed is drawn into vram_buf, which the NMI writes at the next
; vertical blank. A frame does one of three steps: the look finds a field whose value changed
; (going round the fields from the one after the last it found, hud_next down to 0 and then from
; the last down, so that a field that changes every frame keeps none of the others waiting), the
; next frame works out its digits and the one after draws it: the new value shows two vertical
; blanks after the change, and no frame pays for more than one step. The digits of a number one
; up or down from the value shown are counted up or down (a time, a count of coins or lives);
; only other changes convert the value anew (digits). After a screen change (hud_force) every
; field is drawn at once. The values are side by side (hud_vals: zero page's copied in beside
; hud_var) so that a field's look is an indexed read or two (hud_at: its value's low byte there,
; set when every field is drawn).
; (The build gives at most 8 fields; the RAM holds 8.)
.if HUD_FIELDS > 8
HUD_N = 8
.else
HUD_N = HUD_FIELDS
.endif
.assert hud_var = hud_vals + 10, lderror, "hud_var must follow hud_vals"
HUD_WORDS = 6                       ; hud_vals' first 6 bytes: the 16-bit values

hud_update:
.if HUD_FIELDS > 0
  lda vram_ready
  beq :+
  rts                               ; the last frame's tiles aren't written yet
: sta tmp5                          ; the buffer's end
  lda hud_force
  bne :+
  lda hud_pend
  beq :+
  bmi @draw
  cmp #$40
  bcs @rest
  tax
  ora #$80                          ; the field the last frame's look found: its digits now,
  sta hud_pend                      ; drawn next frame
  dex
  jsr hud_field_ptr
  jsr hud_value
  jsr field_count
  bcc @counted
  lda tmp3                          ; a value of 1000 or more: the digits under its thousands
  sta hud_rest                      ; next frame, and then the draw
  lda tmp4
  sta hud_rest + 1
  lda hud_pend
  eor #$C0
  sta hud_pend
@counted:
  rts
@rest:
  and #$3F
  tax
  ora #$80
  sta hud_pend
  dex
  lda hud_rest
  sta tmp3
  lda hud_rest + 1
  sta tmp4
  jsr dig_at
  jmp digits_rest
@draw:
  and #$7F
  tax
  dex
  lda #0
  sta hud_pend
  jsr hud_draw_field
  jmp @end
: lda score                         ; the values HUD fields show, side by side in hud_vals
  sta hud_vals
  lda score+1
  sta hud_vals + 1
  lda time
  sta hud_vals + 2
  lda time+1
  sta hud_vals + 3
  lda hiscore
  sta hud_vals + 4
  lda hiscore+1
  sta hud_vals + 5
  lda health
  sta hud_vals + 6
  lda coins
  sta hud_vals + 7
  lda lives
  sta hud_vals + 8
  lda hud_force
  bne @all
  lda #$FF
  sta tmp                           ; the first changed field above hud_next: none yet
  ldx #HUD_N - 1
@look:
  ldy hud_at, x
  lda hud_vals, y
  cmp hud_last, x
  bne @changed
  cpy #HUD_WORDS
  bcs @same                         ; a byte
  lda hud_vals + 1, y
  cmp hud_last + 8, x
  bne @changed
@same:
  dex
  bpl @look
  ldx tmp
  bpl @found
  rts                               ; none changed
@changed:
  cpx hud_next
  beq @found
  bcc @found                        ; at or below hud_next: the first of the round
  lda tmp
  bpl @same
  stx tmp                           ; above it: the round's last part, its first one
  jmp @same
@found:
  inx
  stx hud_pend
  dex
  txa                               ; the next look goes on from the field after this one
  bne :+
  lda #HUD_N
: sec
  sbc #1
  sta hud_next
  rts
@all:
  ldx #0
@every:
  jsr hud_field_ptr
  ldy #7
  lda (ptr), y                      ; the source
  cmp #14
  bcc :+
  sbc #5                            ; past the table: hud_var + (source - 5) & 7, as 5 .. 12
  and #7
  adc #5 - 1                        ; (carry set)
: tay
  lda src_at, y
  sta hud_at, x
  jsr hud_value
  jsr field_convert
  bcc :+
  jsr dig_at
  jsr digits_rest
: jsr hud_draw_field
  inx
  cpx #HUD_N
  bne @every
  lda #0
  sta hud_force
  sta hud_next
  sta hud_pend
@end:
  ldy tmp5
  lda #0
  sta vram_buf, y
  tya
  beq @done
  lda #1
  sta vram_ready
@done:
.endif
  rts

.if HUD_FIELDS > 0
; tmp3 / tmp4 = field X's value in hud_vals.
hud_value:
  ldy hud_at, x
  lda hud_vals, y
  sta tmp3
  lda #0
  cpy #HUD_WORDS
  bcs :+
  lda hud_vals + 1, y
: sta tmp4
  rts

; Field X drawn into vram_buf with the value it shows (hud_last; a number with its digits in
; hud_dig), from tmp5 on, which ends past it (scratch: returns tmp5).
hud_draw_field:
  jsr hud_field_ptr
  lda hud_last, x
  sta tmp3
  lda hud_last + 8, x
  sta tmp4
  jsr hud_field
.if HUD_SPRITES
  jsr hud_sprite_tiles
.endif
  rts

; Field X (at ptr) shows tmp3 / tmp4 from now on (hud_last), a number with its digits in hud_dig:
; one up or down from the value it showed counts its digits, any other value (or a step past 0 or
; 65535) converts anew (field_convert: always). Carry set: a value of 1000 or more has only its
; ten thousands and thousands so far, the rest (under 1000) in tmp3 / tmp4 for digits_rest.
field_count:
  ldy #2
  lda (ptr), y
  bne field_convert                 ; a meter: no digits
  lda tmp3
  sec
  sbc hud_last, x
  tay                               ; the step's low byte
  lda tmp4
  sbc hud_last + 8, x
  beq @up
  cmp #$FF
  bne field_convert
  cpy #$FF
  bne field_convert
  lda tmp3
  and tmp4
  cmp #$FF
  beq field_convert                 ; 0 less one
  jsr @shows
@down:
  lda hud_dig, y
  bne :+
  lda #9
  sta hud_dig, y
  dey
  bpl @down                         ; (a value above 0 has a digit above 0)
: sec
  sbc #1
  sta hud_dig, y
  clc
  rts
@up:
  cpy #1
  bne field_convert
  lda tmp3
  ora tmp4
  beq field_convert                 ; 65535 and one
  jsr @shows
@up_digit:
  lda hud_dig, y
  cmp #9
  bcc :+
  lda #0
  sta hud_dig, y
  dey
  bpl @up_digit                     ; (a value below 65535 has a digit below 9)
: adc #1                            ; (carry clear)
  sta hud_dig, y
  rts
@shows:
  lda tmp3
  sta hud_last, x
  lda tmp4
  sta hud_last + 8, x
  jsr dig_at
  iny
  iny
  iny
  iny                               ; the ones
  rts
field_convert:
  lda tmp3
  sta hud_last, x
  lda tmp4
  sta hud_last + 8, x
  ldy #2
  lda (ptr), y
  bne @done                         ; a meter
  jsr dig_at
  jmp digits
@done:
  clc
  rts

; Each HUD source's value in hud_vals (its low byte; the words' high byte after it): 0 score,
; 1 health, 2 coins, 3 lives, 4 time, 5-12 hud_var + 0 .. 7, 13 high score.
src_at:  .byte 0, 6, 7, 8, 2, 10, 11, 12, 13, 14, 15, 16, 17, 4
.endif

; Y = field X's digits in hud_dig (5 a field).
dig_at:
  stx tmp_y
  txa
  asl a
  asl a
  adc tmp_y                         ; (carry clear: X < 8)
  tay
  rts

; ptr = field X's entry in hud_fields (9 bytes each).
hud_field_ptr:
  stx tmp
  txa
  asl a
  asl a
  asl a
  adc tmp                           ; (carry clear: X < 8)
  adc #<hud_fields
  sta ptr
  lda #>hud_fields
  adc #0
  sta ptr+1
  rts

.if HUD_SPRITES
; The field hud_field just put at vram_buf's start into its HUD sprites' tiles (its address is
; its first sprite's index), and the buffer emptied again (tmp5 0): no tile goes to the nametable
; (scratch: returns tmp5).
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
; they go in from hud_turn round the list, which oam_turns sets to the first one that didn't show
; (hud_turns), so each one takes its turn out (flickering) as the crowd does, none out for more
; than a few frames running. Objects come after them, so on such a line no object shows.
hud_sprites:
.if HUD_SPR_TURNS
  ldx hud_turn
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

; The field at ptr (.word ppu address; .byte kind, length, tile 0 / full, half, space / empty,
; source, zeros) showing tmp3 / tmp4, into vram_buf at tmp5, which ends past it
; (scratch: returns tmp5).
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
  beq @number
  jmp @meter
@number:
  ; A number, right-aligned in its `length` cells: a field wider than its 5 digits (hud_dig)
  ; starts with zeros, or spaces unless `zeros`; a narrower one shows their lowest `length`.
  ; Leading zeros are spaces unless `zeros`.
  lda tmp2
  asl a
  asl a
  adc tmp2                          ; (carry clear: the field < 8)
  adc #4
  sta tmp3                          ; its ones in hud_dig
  adc #1
  sta tmp4                          ; and their end
  lda tmp
  sec
  sbc #5
  bcc @first
  beq @first
  sta tmp_x                         ; the cells left of the 5 digits
  ldy #8
  lda (ptr), y                      ; zeros
  beq :+
  ldy #4                            ; tile 0
  bne :++                           ; (always)
: ldy #6                            ; the space tile
: lda (ptr), y
@pad:
  sta vram_buf, x
  inx
  dec tmp_x
  bne @pad
  lda #5
  sta tmp                           ; then all 5 digits
@first:
  lda tmp4
  sec
  sbc tmp
  sta tmp_y                         ; the first digit shown
  ; A narrower field's zeros are digits when a digit left of it isn't 0 (1005 in 3 cells: 005).
  lda tmp3
  sbc #4                            ; (carry set: no borrow above) the ten thousands
  tay
  lda #0
@left:
  cpy tmp_y
  beq :+
  ora hud_dig, y
  iny
  bne @left                         ; (always)
: sta tmp_x                         ; a digit shown already
@digit:
  lda hud_dig, y
  ora tmp_x
  bne @show
  cpy tmp3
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
  lda hud_dig, y
  sty tmp_y
  ldy #4
  clc
  adc (ptr), y                      ; tile 0 + the digit
  ldy tmp_y
@put:
  sta vram_buf, x
  inx
  iny
  cpy tmp4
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

; hud_dig + Y .. Y + 4 = the 5 decimal digits of tmp3 / tmp4 (tmp3 / tmp4 change; X is kept).
; Each place by trial subtractions of 8, 4, 2 and 1 times its power of ten (4, 2, 1 for ten
; thousands), where taking ten thousands one at a time took up to 41. A value of 1000 or more
; gets its ten thousands and thousands (7 trials) and returns with carry set, what is left in
; tmp3 / tmp4: digits_rest does the rest (at most 8 trials) on its own, so that neither costs a
; frame more than about 500 cycles. Under 256 the trials start at the hundreds' 200.
digits:
  stx tmp_x
  tya
  tax                               ; the place's digit in hud_dig
  lda tmp4
  cmp #>1000
  bcc @small
  bne @big
  lda tmp3
  cmp #<1000
  bcs @big
@small:
  lda #0                            ; no ten thousands nor thousands
  sta hud_dig, x
  sta hud_dig + 1, x
  inx
  inx
  bne dig_rest                      ; (always)
@big:
  txa
  clc
  adc #2
  sta tmp                           ; up to the hundreds
  ldy #0                            ; the trial
  jsr dig_places
  ldx tmp_x
  sec
  rts
; hud_dig + Y + 2 .. Y + 4 = the hundreds, tens and ones of tmp3 / tmp4 (under 1000; X is kept).
digits_rest:
  stx tmp_x
  iny
  iny
  tya
  tax
dig_rest:
  txa
  clc
  adc #2
  sta tmp                           ; up to the ones
  ldy #TRIAL_800
  lda tmp4
  bne :+
  ldy #TRIAL_200
: jsr dig_places                    ; (scratch: tmp3 what the places left of the number)
  lda tmp3                          ; the ones: what is left
  sta hud_dig, x
  ldx tmp_x
  clc
  rts
; The places from hud_dig + X up to tmp, from trial Y; tmp3 / tmp4 end at what is left under
; the last place (a trial that doesn't fit leaves them as they were).
dig_places:
@place:
  lda #0
  sta tmp_y                         ; the place's digit
@trial:
  lda tmp4
  bne @wide
  lda trial_hi, y
  bne @next                         ; more than a byte
  lda tmp3
  cmp trial_lo, y
  bcc @next
  sbc trial_lo, y
  sta tmp3
  bcs @take                         ; (always)
@wide:
  lda tmp3
  cmp trial_lo, y                   ; the low bytes' borrow
  lda tmp4
  sbc trial_hi, y
  bcc @next
  sta tmp4
  lda tmp3
  sbc trial_lo, y                   ; (carry set)
  sta tmp3
@take:
  lda tmp_y
  ora trial_bit, y
  sta tmp_y
@next:
  lda trial_bit, y
  iny
  lsr a
  bcc @trial                        ; not the place's last trial (1)
  lda tmp_y
  sta hud_dig, x
  inx
  cpx tmp
  bne @place
  rts
trial_lo:  .byte <40000, <20000, <10000, <8000, <4000, <2000, <1000, <800, <400, <200, <100, 80, 40, 20, 10
trial_hi:  .byte >40000, >20000, >10000, >8000, >4000, >2000, >1000, >800, >400, >200, >100, 0, 0, 0, 0
trial_bit: .byte 4, 2, 1, 8, 4, 2, 1, 8, 4, 2, 1, 8, 4, 2, 1
TRIAL_800 = 7
TRIAL_200 = 9

