; engine_draw.s - the sprites: each object's metasprite into the OAM page the NMI sends, with
; flicker when a line holds too many, and the hidden page.

; ---------------------------------------------------------------------------------------------
; Drawing

; OAM: the player (blinking while it can't be hurt) and every object, each as its state's
; animation frame (a metasprite), mirrored when its action says so; an object without one as a
; single tile at its body's top left. The PPU shows 8 sprites a line, the first in OAM, and OAM
; holds 64: the player goes first every frame (after the HUD's sprites), so its sprites always
; show; then the objects, from oam_start round the slots. On a crowded line (or with more than 64
; sprites) the first ones show and the rest don't, so the objects take turns, flickering as NES
; games do: oam_turns finds the first object of the page that didn't show whole and starts the
; next frame's objects with it (each object's end in the page: oam_end; the first the page had no
; room for: oam_stop). Within an object the pieces go in the other order every other frame (a
; wide object's turns). While the page is written oam_ready is 0: the NMI sends no half-written
; page.
; Slot X's object into the page (draw_sprites), its end in oam_end; with the page full, on to
; draw_sprites' @stop.
.macro draw_turn
  lda o_type, x
  cmp #$FF
  beq :+
  lda oam_full
  bne @stop
  jsr draw_object
  lda oam_i
  sta oam_end, x
:
.endmacro

draw_sprites:
.if SPRITES_BANKED
  lda prg_map                       ; MMC3: the frames' bank while their pieces are read, then the
  pha                               ; bank mapped before (the NMI puts prg_map back meanwhile)
  lda #SPRITE_BANK
  jsr map_bank
.endif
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
  ldx #0                            ; (the player: draw_slot, for its blink)
  jsr draw_slot
  lda oam_i
  sta oam_first
  ldx oam_start
  bne @from
  inx                               ; (0 at power-on: the first object's slot)
  stx oam_start
@from:
  draw_turn
  inx
  cpx #SLOTS
  bne @from
  ldx #1                            ; round to the slots before the first
@round:
  cpx oam_start
  beq @all
  draw_turn
  inx
  bne @round                        ; (always)
@all:
  ldx #0                            ; (every object had room in the page)
@stop:
  stx oam_stop
  lda #1
  sta oam_count
@rest:
  lda oam_full                      ; the rest off the screen: each free entry's y $FF, 4
  bne oam_ready_now                 ; entries a turn from a 16-byte boundary on
  ldx oam_i
@one:
  txa
  and #$0C
  beq @four
  lda #$FF
  sta oam, x
  inx
  inx
  inx
  inx
  bne @one
  beq oam_ready_now
@four:
  lda #$FF
  sta oam, x
  sta oam + 4, x
  sta oam + 8, x
  sta oam + 12, x
  txa
  clc
  adc #16
  tax
  bcc @four
oam_ready_now:
  lda #1
  sta oam_ready
  sta scroll_new                    ; with the scroll publish_scroll left (level layout)
.if SPRITES_BANKED
  pla
  jmp map_bank
.else
  rts
.endif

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

; The piece at ptr2 + Y's x into the entry at X: tmp_x + dx (mirrored: tmp_x - dx).
.macro piece_x mirrored
.if mirrored
  lda tmp_x
  sec
  sbc (ptr2), y
.else
  lda (ptr2), y                     ; dx
  clc
  adc tmp_x
.endif
  sta oam + 3, x
.endmacro

; The entry at X written: X on to the next (the page full: on to `full`); with `bar`, an entry
; over the status bar's lines stays where it is, taken again (on to `skip`).
.macro piece_kept bar, skip, full
.if bar
  lda oam, x
  cmp #SPR_TOP - 1
  bcc skip
.endif
  inx
  inx
  inx
  inx
  beq full
.endmacro

; The pieces from ptr2 + Y into the OAM page from X, with no checks (bar: but each one's y against
; the status bar's): forward (backward = 0, Y the first piece, tmp5 the end) or backward (from Y
; the last piece's last byte to the first); x = tmp_x + dx (mirrored: tmp_x - dx), OAM's y =
; tmp_y + dy, the attribute's flip from tmp2. Then oam_i, X = slot_i, and oam_full when the page
; filled up.
.macro draw_pieces backward, mirrored, bar
.local loop, full, next
loop:
.if backward
  lda (ptr2), y                     ; attribute
  eor tmp2
  sta oam + 2, x
  dey
  lda (ptr2), y                     ; tile
  sta oam + 1, x
  dey
  lda (ptr2), y                     ; dy
  clc
  adc tmp_y
  sta oam, x
  dey
  piece_x mirrored
  piece_kept bar, next, full
next:
  dey
  cpy #$FF
  bne loop
.else
  piece_x mirrored
  iny
  lda (ptr2), y                     ; dy
  clc
  adc tmp_y
  sta oam, x
  iny
  lda (ptr2), y                     ; tile
  sta oam + 1, x
  iny
  lda (ptr2), y                     ; attribute
  eor tmp2
  sta oam + 2, x
  iny
  piece_kept bar, next, full
next:
  cpy tmp5
  bne loop
.endif
  stx oam_i
  ldx slot_i
  rts
full:
  stx oam_i
  inc oam_full                      ; 64 sprites used
  ldx slot_i
  rts
.endmacro

; Under the status bar a sprite shows only when all its lines are under the bar's (SPR_TOP on):
; an object going up under the bar leaves a piece at a time, never drawn over the bar.
SPR_TOP = STATUS_BAR * BAR_LINE
WHOLE_TOP = (META_UP + SPR_TOP) * (META_UP + SPR_TOP < 256) + 255 * (META_UP + SPR_TOP > 255)

; Slot X's sprites. The metasprite frame its animation shows (anim_table, o_anim) is looked up
; only when it changed (frame_of keeps it in o_fptr and o_fend; animate moves it on, and looks the
; table up again when the facing changed, earlier in the frame). An object whose pieces all lie
; on the screen (its origin META_REACH inside across, META_UP / META_DOWN inside up and down: the
; build's reach of every sprite's pieces) goes in with no check per piece, 4 loops by the order
; and the mirroring; one whose pieces may reach over the status bar likewise with a check of each
; piece's y (draw_bar); one near an edge goes piece by piece (draw_clipped).
draw_object:
  ldy o_fend, x                     ; the frame animate left (a new state or table: $FF)
  beq @none                         ; no pieces
.if SPRITES_BANKED
  cpy #$FE                          ; (a list's end is 252 at most)
  bcc @cached
  bne @anew
  lda o_fptr_lo, x                  ; $FE: animate moved on to the frame at o_fptr, whose end
  sta ptr2                          ; it couldn't read with the frames' bank unmapped: the byte
  ldy o_fptr_hi, x                  ; before the frame, at the frame - 256 + 255
  dey
  sty ptr2+1
  ldy #$FF
  lda (ptr2), y
  sta o_fend, x
  tay
  bne @cached
  rts
.else
  cpy #$FF
  bne @cached
.endif
@anew:
  jsr frame_of
  bcc :+
  jmp draw_tile                     ; no animation: one tile
: tay
  bne @cached
@none:
  rts
@cached:
  sty tmp5                          ; the frame's end (4 bytes a piece)
  lda o_fptr_lo, x
  sta ptr2
  lda o_fptr_hi, x
  sta ptr2+1
  lda o_aflip, x
  sta tmp2
  lda o_x, x                        ; its place on the screen: x - the camera (16 bit)
  sec
  sbc cam_x
  sta nx
  lda o_xh, x
  sbc cam_x+1
  sta nxh
.if META_REACH <= 128
  bne @clip
.if SMOOTH_V
  lda o_yh, x                       ; out of the view's lines (waiting): piece by piece
  bne @clip
.endif
  lda o_y, x
.if SMOOTH_V
  sec                               ; (y counts from the view's top tile row)
  sbc cam_fine
  bcc @clip
.endif
.if SPR_TOP
  lsr tmp4                          ; (tmp4 bit 7: some pieces may reach over the status bar; Y
  cmp #WHOLE_TOP                    ; keeps the frame's end) every piece under the status bar:
  bcs :+                            ; no checks
  cmp #META_UP                      ; every piece on the screen's lines: a check of each one's y
  bcc @clip                         ; against the bar's (draw_bar)
  ror tmp4                          ; (C set)
:
.else
  cmp #WHOLE_TOP                    ; every piece on the screen: no checks
  bcc @clip
.endif
  cmp #240 - META_DOWN
  bcs @clip
  sbc #0                            ; (C clear: - 1) OAM's y is the line above
  sta tmp_y
  lda nx
  cmp #META_REACH
  bcc @clip
  cmp #<(257 - META_REACH)
  bcc draw_whole
.endif
@clip:
  jmp draw_clipped

.if META_REACH <= 128
; Slot X's frame (ptr2, its end in Y and tmp5, the flip in tmp2) at (A = nx, tmp_y + 1), every
; piece on the screen.
draw_whole:
  stx slot_i
  ldx oam_i
  bit tmp2
  bvc :+
  sec
  sbc #8                            ; mirrored: x - dx - 8
: sta tmp_x
.if SPR_TOP
  bit tmp4
  bpl :+
  jmp draw_bar
:
.endif
  lda oam_order
  lsr a
  bcc :+
  jmp draw_whole_back
: ldy #0
  bit tmp2
  bvs :+
  draw_pieces 0, 0, 0
: draw_pieces 0, 1, 0
draw_whole_back:
  dey                               ; from the last piece's last byte
  bit tmp2
  bvs :+
  draw_pieces 1, 0, 0
: draw_pieces 1, 1, 0

.if SPR_TOP
; draw_whole's loops for an object whose pieces may reach over the status bar (tmp4 bit 7): each
; piece's y checked, nothing else (they all lie on the screen's lines), about 8 cycles a piece
; more, where piece by piece costs about 200.
draw_bar:
  lda oam_order
  lsr a
  bcc :+
  jmp draw_bar_back
: ldy #0
  bit tmp2
  bvs :+
  draw_pieces 0, 0, 1
: draw_pieces 0, 1, 1
draw_bar_back:
  dey                               ; from the last piece's last byte
  bit tmp2
  bvs :+
  draw_pieces 1, 0, 1
: draw_pieces 1, 1, 1
.endif
.endif

; The metasprite frame slot X's animation shows now into its cache: o_fptr (and ptr2) the
; frame's pieces, A = o_fend their end, 4 bytes a piece; with anim_table's o_aflip (tmp2). C set
; when it has no animation (o_fend stays $FF: asked again next time).
frame_of:
  jsr anim_table
  bne :+
  lda #$FF
  sta o_fend, x
  sec
  rts
: lda o_anim, x
  sta tmp
  asl a
  adc tmp
  tay
  lda (ptr), y
  sta ptr2
  sta o_fptr_lo, x
  iny
  lda (ptr), y
  sta o_fptr_hi, x
  sta ptr2+1
  sec                               ; its list's end: the byte before it (the game build's),
  sbc #1                            ; at the frame - 256 + 255
  sta ptr+1
  lda ptr2
  sta ptr
  ldy #$FF
  lda (ptr), y
  sta o_fend, x
  clc
  rts

; An object without an animation: one tile at its body's top left, when on the screen.
draw_tile:
  lda o_bx, x
  sta tmp
  screen_x_of_nx
  bne @none
  sta tmp_x
.if SMOOTH_V
  lda o_yh, x                       ; out of the view's lines (waiting): left out
  bne @none
.endif
  lda o_y, x
  clc
  adc o_by, x
  sec
  sbc #1
.if SMOOTH_V
  sec
  sbc cam_fine
.endif
.if SPR_TOP
  cmp #SPR_TOP - 1                  ; over the status bar's lines: left out
  bcc @none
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

; Slot X's frame (ptr2, its end in tmp5, the flip in tmp2) piece by piece, each one left out
; when it lies off the screen (or over the status bar): an object near the screen's edge. Each
; piece goes straight into the page at oam_i and the entry is taken again when it doesn't show:
; about 130 cycles a piece that shows.
dc_x = nx                           ; the origin's screen x (16 bit; mirrored: 7 left of it)
dc_xh = nxh
dc_y = ny                           ; its OAM y: the screen line - 1 (16 bit)
dc_yh = nyf
dc_mirror = tmp                     ; $FF mirrored (dx becomes -dx - 1), else 0
dc_step = tmp3                      ; from one piece's attribute to the next piece: 1, or -7
dc_end = tmp4                       ; where the pieces end: the frame's end, or backwards -4
draw_clipped:
.if META_REACH < 120
  lda nxh                           ; wholly left or right of the screen (a piece's 8 pixels
  beq @across                       ; past the reach): out of view
  bmi @left
  cmp #1
  bne @away
  lda nx
  cmp #META_REACH + 8
  bcc @across
@away:
  rts
@left:
  cmp #$FF
  bne @away
  lda nx
  cmp #<(256 - META_REACH - 8)
  bcc @away
@across:
.endif
.if SMOOTH_V
  lda o_y, x                        ; its screen y, 16 bit: y counts from the view's top tile
  sec                               ; row, and one waiting out of view lies outside 0-239
  sbc cam_fine
  sta ny
  lda o_yh, x
  sbc #0
  sta nyf
  beq @lines                        ; (within the screen's 256 lines)
  bpl @under
  cmp #$FF                          ; over the screen: out of view when its lowest piece's
  bne @out                          ; last line (META_DOWN + 7 under its y) is too
.if META_DOWN + 7 < 256
  lda ny
  clc
  adc #META_DOWN + 7
  bcc @out
.endif
  bcs @lines
@under:                             ; under the screen: out of view when its highest piece's
  lda ny                            ; top (META_UP over its y) is
  cmp #<(240 + META_UP)
  lda nyf
  sbc #>(240 + META_UP)
  bcc @lines
@out:
  rts
@lines:
  lda ny                            ; OAM's y is the line above
  bne :+
  dec nyf
: dec ny
.else
  ldy o_y, x
  dey
  sty ny
  lda #0
  cpy #$FF
  bne :+
  lda #$FF
: sta nyf
.endif
  stx slot_i
  lda #0
  bit tmp2
  bvc :++
  lda nx                            ; mirrored: x - dx - 8 = x - 7 + (dx ^ $FF)
  sec
  sbc #7
  sta nx
  bcs :+
  dec nxh
: lda #$FF
: sta dc_mirror
  ldx oam_i
  lda oam_order                     ; backwards: from the frame's last piece to its first (so
  lsr a                             ; that this frame's order is the last one's reversed)
  bcs @back
  lda #1
  sta dc_step
  lda tmp5
  sta dc_end
  ldy #0
  beq @piece                        ; (always)
@back:
  lda #<-7
  sta dc_step
  lda #<-4
  sta dc_end
  lda tmp5
  sbc #4                            ; (C set)
  tay
@piece:
  lda (ptr2), y                     ; dx: the screen x + dx, on the screen when the high byte
  eor dc_mirror                     ; is 0
  clc
  bmi @x_left
  adc dc_x
  sta oam + 3, x
  lda dc_xh
  adc #0
  bne @skip3
  beq @y
@x_left:
  adc dc_x
  sta oam + 3, x
  lda dc_xh
  adc #$FF
  bne @skip3
@y:
  iny
  lda (ptr2), y                     ; dy: likewise
  clc
  bmi @y_up
  adc dc_y
  sta oam, x
  lda dc_yh
  adc #0
  bne @skip2
  beq @y_in
@y_up:
  adc dc_y
  sta oam, x
  lda dc_yh
  adc #$FF
  bne @skip2
@y_in:
  lda oam, x
.if SPR_TOP
  cmp #SPR_TOP - 1                  ; a piece over the status bar's lines: left out
  bcc @skip2
.endif
  cmp #239                          ; (lines 240 and on: under the screen)
  bcs @skip2
  iny
  lda (ptr2), y                     ; tile
  sta oam + 1, x
  iny
  lda (ptr2), y                     ; attribute
  eor tmp2
  sta oam + 2, x
  inx
  inx
  inx
  inx
  beq @full
@next:
  tya
  clc
  adc dc_step
  tay
  cpy dc_end
  bne @piece
  stx oam_i
  ldx slot_i
  rts
@skip3:
  iny
@skip2:
  iny
  iny
  bne @next                         ; (always: Y is at most the frame's end + 3)
@full:
  stx oam_i                         ; 64 sprites used
  inc oam_full
  ldx slot_i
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

; The crowd's next turn, worked out while the frame waits for the vertical blank (wait_frame):
; the page draw_sprites made, in its order, each sprite taking its lines' room (oam_room: 8 a
; line, kept for bands of 8 lines; a sprite on two bands takes from both, so a band's room is
; never more than any of its lines' has left). The first object with a sprite that found a line
; without room (or the first the page had no room for) goes first on the next frame, and those
; before it, which showed whole, go last; when it is the first one (the HUD's and the player's
; sprites fill the line), the one after it goes first. The vertical blank ends the count: the
; next frame then starts past the objects it found whole, or as far on as the last whole count
; moved it (oam_step), whichever is further. About 60 cycles a sprite (with HUD sprites about 430
; more: a band they fill gives no object a turn).
oam_turns:
  lda oam_count                     ; a page to count
  bne :+
  rts
: lda #0
  sta oam_count
  sta tmp5                          ; objects found whole
.if HUD_SPR_TURNS
  lda hud_turn                      ; the HUD's turn moves on as the last whole count moved it,
  sta ptr2                          ; unless this count ends (hud_turns; ptr2: the page's first)
  lda hud_step
  jsr hud_move
.endif
  lda oam_start
  sta tmp_y                         ; the page's first object
  lda oam_step                      ; the start moves on as far as the last whole count moved
  bne :+                            ; it (at least one), unless this count ends
  lda #1
: jsr turn_advance
  lda frame_ready
  bne @late
  lda #8
  ldx #OAM_BANDS - 1
: sta oam_room, x
  dex
  bpl :-
  ldy #0                            ; the HUD's and the player's sprites take their room first
.if HUD_SPR_TURNS
  jsr hud_turns
  bne @late
.endif
  lda oam_first
  jsr turn_sprites
  bne @late
.if HUD_SPRITES
  ldx #OAM_BANDS - 1                ; a band the HUD's sprites (and the player's) filled shows no
@filled:                            ; object whatever the order: no object's turn comes from it
  lda oam_room, x                   ; (else each one there would go first in turn, one step a
  beq :+                            ; frame, and the crowd under it would wait out every step)
  bpl :++
: lda #$7F
  sta oam_room, x
: dex
  bpl @filled
.endif
  ldx tmp_y
@object:
  stx tmp4
  cpx oam_stop
  beq @found                        ; the page had no room for it
  lda o_type, x
  cmp #$FF
  beq @next
  lda oam_end, x
  jsr turn_sprites                  ; (Y goes on from the last one's end)
  bne @late
  bit tmp3
  bmi @found
  inc tmp5
  ldx tmp4
@next:
  inx
  cpx #SLOTS
  bcc :+
  ldx #1
: cpx tmp_y
  bne @object
  lda tmp5                          ; every one whole: the same start
  sta oam_step
  lda tmp_y
  sta oam_start
  rts
@found:
  lda tmp5
  beq @first
  sta oam_step
  lda tmp4
  sta oam_start
  rts
@first:
  lda #1                            ; the first found no room: the one after it goes first
  sta oam_step
  lda tmp_y
  sta oam_start
  lda #1
  bne turn_advance                  ; (always)
@late:
  lda tmp5                          ; the count went further than the last one moved: from the
  cmp oam_step                      ; first it didn't find whole
  bcc :+
  beq :+
  lda tmp4
  sta oam_start
: rts

.if HUD_SPR_TURNS
; The HUD sprites' next turn, as the crowd's: from Y = 0 one sprite at a time off its lines' room,
; up to the first that found a line without room, which goes first on the next frame (hud_turn:
; the page's first, ptr2, on by its place, as those before it showed); every one shown, the same
; first. The vertical blank ends the count: hud_turn stays where oam_turns moved it first (as far
; on as the last whole count, hud_step). A = frame_ready (not 0: the count stopped), Y at the
; entry after the last sprite counted. About 90 cycles a sprite up to the first without room.
hud_turns:
@sprite:
  tya
  clc
  adc #4
  jsr turn_sprites
  bne @late
  bit tmp3
  bmi @found
  cpy #HUD_SPR_COUNT * 4
  bne @sprite
  lda #0                            ; every one showed
  beq @step                         ; (always)
@found:
  tya                               ; its place from the page's first: (Y - 4) / 4
  lsr a
  lsr a
  sbc #0                            ; (C clear from lsr of a multiple of 4: - 1)
  bne @step
  lda #1                            ; (the first: the next one goes first)
@step:
  sta hud_step
  ldx ptr2
  stx hud_turn
  jsr hud_move
  lda frame_ready
@late:
  rts

; hud_turn A on, round the HUD's sprites.
hud_move:
  clc
  adc hud_turn
  cmp #HUD_SPR_COUNT
  bcc :+
  sbc #HUD_SPR_COUNT                ; (C set)
: sta hud_turn
  rts
.endif

; oam_start A objects on in the slots' order (a free slot's turn goes to the next object); less
; when the vertical blank comes first. tmp5 ends at 0, oam_turns' count of objects found whole
; (scratch: returns tmp5).
turn_advance:
  sta tmp5
  ldx oam_start
  ldy #SLOTS * 2                    ; (a bound: no object live at all)
@step:
  lda frame_ready
  bne @done
  inx
  cpx #SLOTS
  bcc :+
  ldx #1
: dey
  beq @done
  lda o_type, x
  cmp #$FF
  beq @step
  dec tmp5
  bne @step
@done:
  stx oam_start
  lda #0
  sta tmp5
  rts

; The sprites from OAM entry Y to entry A (0: the page's end) off their lines' room; tmp3 bit 7
; set when one found a line without room. Y ends at A; A = frame_ready (not 0: the vertical
; blank came, the count stops part way).
turn_sprites:
  sta tmp
  lda #0
  sta tmp3
  cpy tmp
  beq @done
@sprite:
  lda frame_ready
  bne @done
  lda oam, y
  cmp #$EF
  bcs @next                         ; (hidden)
  adc #1                            ; its top line (C clear)
  sta tmp2
  lsr a
  lsr a
  lsr a
  tax
  dec oam_room, x
  bpl :+
  dec tmp3
:
.if SPRITES_TALL
  inx                               ; 16 lines: the next band too
  dec oam_room, x
  bpl :+
  dec tmp3
:
.endif
  lda tmp2
  and #7
  beq @next                         ; lines from a band's first: no band more
  dec oam_room + 1, x
  bpl @next
  dec tmp3
@next:
  iny
  iny
  iny
  iny
  cpy tmp
  bne @sprite
  lda frame_ready
@done:
  rts
