; engine_camera.s - what the view shows as the player moves: the smooth up / down camera and its
; row and column streaming, the scrolling level's camera, its column streaming and the scroll the
; NMI writes, and the top-down world's screen change that swaps the next screen in without a blank
; frame.

.if SMOOTH_V
; ---------------------------------------------------------------------------------------------
; Smooth up / down: the camera also has a world line (cam_y = cam_row * 240 + cam_off) and
; follows the player up and down with a dead zone, held at the world's top and bottom. Objects'
; y (o_y, o_yh: 16 bit signed) count from the top of the view's top tile row (cam_org; the
; picture is cam_fine lines further down), so the tile grid stays where the physics expect it: as
; that row changes, every object moves 8 lines the other way. An entry spawns when its place is
; in the spawn band: the view and SPAWN_BELOW lines under it (the widest sprite's reach up from
; its origin and the 8 lines a frame the camera may move), SPAWN_ABOVE over it (its reach down,
; a piece's 8 lines and the camera's 8), so an object spawns wholly out of view and slides in
; from the top or bottom edge. An object whose y is outside the view's lines (0-239) waits,
; frozen (no movement, rules or touches: the tiles there are not looked at), drawn piece by
; piece, until the camera brings it in; out of the band it is removed, wholly out of view, and
; its entry comes back as its place comes into the band again. Wholly out of view inside the band,
; it gives its slot to an entry coming into the view's lines when every slot is taken (slot_away),
; and its entry is watched until its place comes back (spawn_watch).
SPAWN_BELOW = (META_UP + 8) * (META_UP < 248) + 255 * (META_UP >= 248)
SPAWN_ABOVE = (META_DOWN + 16) * (META_DOWN < 240) + 255 * (META_DOWN >= 240)
BAND_V = SPAWN_ABOVE + 240 + SPAWN_BELOW ; the band's lines
GONE_BELOW = 248 + SPAWN_BELOW      ; an object's y from there on is out of the band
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
; the world's ends; o_y becomes the player's line in the view. Cold code, with cam_scr_set
; (show_level's cold_call).
  cold_code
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
  lda #0
  sta o_yh
  lda #$FF
  sta vs_t                          ; no row to stream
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
  fixed_code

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
  sta vs_top_was                    ; the tile row at the view's top before
  ldy #0
  sty vs_k
  lda cam_off
  clc
  adc vs_a
  cmp #240
  bcc :+
  sbc #240                          ; into the next row
  inc cam_row
  ldy #$80                          ; (shift_kept: the view's top Map row changed)
  sty vs_k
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
  cmp vs_top_was
  bne :+
  jmp @level
: lda vs_top_was                    ; the row the view's top left: now the bottom's
  sta vs_t
  ldx #SLOTS - 1
@down_slot:
  lda o_type, x
  cmp #$FF
  beq @down_next
  lda #<-8
  jsr shift_kept
  lda o_y, x
  sec
  sbc #8
  sta o_y, x
  txa                               ; (the player is never over the view's top)
  beq @down_next
  bcs :+
  dec o_yh, x
: lda o_yh, x                       ; over the view: out of the band there, on any row the
  bpl @down_next                    ; camera crosses, it is removed
  cmp #$FF
  bne :+
  lda o_y, x
  cmp #<(256 - SPAWN_ABOVE)
  bcs @down_next
: jsr remove_away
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
  bne :+
  jmp @level
: lda cam_y
  sec
  sbc vs_a
  sta cam_y
  bcs :+
  dec cam_y+1
: lda cam_org
  sta vs_top_was                    ; the view's top tile row's top before
  ldy #0
  sty vs_k
  lda cam_off
  sec
  sbc vs_a
  bcs :+
  adc #240                          ; into the row above
  dec cam_row
  ldy #$80
  sty vs_k
  tax
  lda cam_scr
  sec
  sbc #LEVEL_SCREENS
  sta cam_scr
  txa
: sta cam_off
  jsr cam_parts
  lda cam_org
  cmp vs_top_was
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
  lda #8
  jsr shift_kept
  txa                               ; (the player's y stays in the view)
  beq :+
  lda o_y, x
  clc
  adc #8
  sta o_y, x
  bcc :++
  inc o_yh, x
  bne :++
  beq @up_next
: lda o_y
  adc #8                            ; (C clear)
  sta o_y
  jmp @up_next
: lda o_yh, x                       ; out of the band under the view: removed
  bmi @up_next
  lda o_y, x
  cmp #<GONE_BELOW
  lda o_yh, x
  sbc #>GONE_BELOW
  bcc @up_next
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
: cpx #LEVEL_COUNT - 1              ; (falling out of the world's bottom: still its last row,
  bcs :+                            ; so no table indexed by level is read past its end)
  inx
: stx level
  rts

; Slot X's kept tile lookups follow its y as a new tile row at the view's top moves it A lines (8
; or -8): the same tiles, 8 lines further down or up the view, so the frame after costs no more
; than the others. The feet's line is looked up again when it leaves the view's lines; its place
; counts from the view's top Map row (line_at), which vs_k's bit 7 says changed. Y changes.
shift_kept:
  sta vs_j                          ; the move
  ldy o_wtop, x                     ; the last move across (none yet stays none)
  iny
  beq :+
  clc
  adc o_wtop, x
  sta o_wtop, x
: lda o_ry, x                       ; the body's rows: the same ones, a row down or up the view
  clc
  adc vs_j
  sta o_ry, x
  lda vs_j
  asl a                             ; (C: up the view)
  lda o_crow, x
  bcs :+
  adc #1                            ; (C clear)
  bcc :++                           ; (always)
: sbc #1                            ; (C set)
: and #$1F                          ; (an 8-bit line's row)
  sta o_crow, x
  lda o_gy, x                       ; the feet's line
  clc
  adc vs_j
  sta o_gy, x
  lda o_gline, x
  cmp #$FE
  bcs @done                         ; not known, or mid-tile: still so
  adc vs_j                          ; (C clear)
  cmp #240
  bcs @forget                       ; out of the view's lines
  sta o_gline, x
  bit vs_k
  bpl @done
  lda o_ghi, x                      ; in the Map row under the view's top one, or now the top one
  eor #$80
  sta o_ghi, x
@done:
  rts
@forget:
  lda #$FE
  sta o_gline, x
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
  sta vs_cam_row
  lda vs_t
  cmp vs_cam_row
  lda cam_scr
  bcs :+
  adc #LEVEL_SCREENS                ; (C clear)
: tay
  rts

; vs_under = the mask of the bits attribute byte row X takes from the row under the camera's:
; the halves whose last line is above cam_off ($0F the top half, $FF both).
attr_mask:
  txa
  asl a
  sta vs_under
  lda cam_off
  lsr a
  lsr a
  lsr a
  lsr a                             ; the half the view's top is in
  sec
  sbc vs_under
  beq @none
  bmi @none
  cmp #1
  beq @top
  lda #$FF
  sta vs_under
  rts
@top:
  lda #$0F
  sta vs_under
  rts
@none:
  lda #0
  sta vs_under
  rts

; A = the attribute byte at Y of ptr (the camera's row) with vs_under's bits from ptr2 (the row
; under).
attr_mix:
  lda vs_under
  beq :+
  lda (ptr2), y
  eor (ptr), y
  and vs_under
  eor (ptr), y
  rts
: lda (ptr), y
  rts

; ptr = screen Y's tiles (scr_lo, scr_hi) + A (scratch: returns ptr).
scr_ptr:
  clc
  adc scr_lo, y
  sta ptr
  lda scr_hi, y
  adc #0
  sta ptr+1
  rts

; dest = the attribute byte at A ($C0 + its place among the 64; C clear) of screen Y's tiles (in
; scr_lo / scr_hi), 960 bytes on; ptr2 = the byte at `place` of the screen LEVEL_SCREENS on (Y
; becomes it), the Map row under. Macros: the columns' and rows' attribute bytes go through them.
.macro attr_ptr dest
  adc scr_lo, y
  sta dest
  lda scr_hi, y
  adc #>960
  sta dest+1
.endmacro

.macro attr_ptr_under place
  tya
  clc
  adc #LEVEL_SCREENS
  tay
  lda place
  clc
  attr_ptr ptr2
.endmacro

; column_fill's rows and attribute bytes (screen tmp5, its column tmp, nametable tmp2): each
; nametable row from the Map row it holds. The rows above the camera's line come from the row
; under (ptr2), the rest from the camera's (ptr), each run in a loop of its own, Y stepping a
; tile row (32) and the pointers' pages as it wraps: about 30 cycles a tile.
column_fill_v:
  lda tmp5
  clc
  adc cam_scr
  sta vs_s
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
  sta vs_cam_row                    ; the nametable rows above it are the row under's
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
  lda vs_cam_row
  beq @own
@under:
  lda (ptr2), y
  sta col_buf, x
  tya
  clc
  adc #32
  tay
  bcc :+
  inc ptr+1                         ; (both: the camera's row goes on from the same place)
  inc ptr2+1
: inx
  cpx vs_cam_row
  bne @under
@own:
  lda (ptr), y
  sta col_buf, x
  tya
  clc
  adc #32
  tay
  bcc :+
  inc ptr+1
: inx
  cpx #30
  bne @own
  lda tmp                           ; the attribute column: byte row r at 960 + r * 8 + column / 4
  lsr a
  lsr a
  sta vs_j
  ora #$C0
  sta col_alo
  lda tmp2
  ora #$23
  sta col_ahi
  ldy vs_s                          ; ptr: the camera's row's screen, ptr2: the row under's
  lda col_alo
  clc
  attr_ptr ptr
  lda cam_off                       ; the half the view's top is in: the byte rows above it
  lsr a                             ; take both halves from the row under, its own byte row
  lsr a                             ; the top half (see attr_mask)
  lsr a
  lsr a
  sta vs_a
  beq :+                            ; (none: the row under isn't read)
  attr_ptr_under col_alo
: ldx #0
  ldy #0
@attr:
  lda vs_a                          ; the half less the byte row's first: 2 or more under,
  beq @mine                         ; 1 the top half under, 0 or less the camera's row
  bmi @mine
  cmp #1
  beq @mixed
  lda (ptr2), y
  bcs @put                          ; (always: C set by cmp)
@mixed:
  lda (ptr2), y
  eor (ptr), y
  and #$0F
  eor (ptr), y
  jmp @put
@mine:
  lda (ptr), y
@put:
  sta col_attr, x
  dec vs_a
  dec vs_a
  tya
  clc
  adc #8
  tay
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
; LEVEL_SCREENS on, the row under (only read when attr_mask's vs_under, set here, takes bits
; from it) (scratch: returns ptr).
attr_row_ptrs:
  jsr attr_mask
  txa
  asl a
  asl a
  asl a
  ora #$C0                          ; 960 + row * 8
  sta vs_k
  clc
  attr_ptr ptr
  lda vs_under
  beq :+
  attr_ptr_under vs_k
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

; A = ry_lo, ry_hi = the y (from the view's top tile row, 16 bit) of the world_spawns entry at
; spawn_at, C clear; C set when it lies outside the spawn band (above or under). Y is changed.
row_y:
  ldy #2
  lda (spawn_at), y
  sec
  sbc cam_y
  sta ry_lo
  ldy #5                            ; the world y's high byte
  lda (spawn_at), y
  sbc cam_y+1
  sta ry_hi                         ; its line on the screen
  lda ry_lo
  clc
  adc #SPAWN_ABOVE                  ; in the band: 0 <= line + SPAWN_ABOVE < BAND_V
  tay
  lda ry_hi
  adc #0
  cpy #<BAND_V
  sbc #>BAND_V
  bcs @out
  lda ry_lo
  adc cam_fine                      ; (C clear) from the view's top tile row
  sta ry_lo
  bcc :+
  inc ry_hi
  clc
: rts
@out:
  rts

; The rows' walk, after the walk across: world_rows lists the world's entries by their world y,
; so those whose place is in the spawn band's lines lie between two places in it: vw_t, the
; first at or under the band's top, and vw_b, the first under its bottom (as spawn_l and spawn_r
; do across). As the camera moves down the bottom edge passes entries going down, and as it
; moves up the top edge passes entries going up; each one whose place is also in the band across
; (entry_dx) spawns as its edge passes it (spawn_entry: in the strip inside the edge, or into a
; free slot when the edge comes to it late, its place in view already). The edges
; pass the entries one by one, so none is skipped however fast the camera moves: ROWS_STEP a
; frame at most, going on the next frame (vw_wait), as an entry that waits (no slot found, one
; spawned this frame already, or a frame that leans) holds its edge until then. An entry may
; spawn only within the first half of ROWS_STEP (a spawn costs about as much as 4 entries
; passed), and a spawn ends the frame's walk. With every slot taken (a crowd live) the walk
; across and this one share a frame's steps: this one takes twice those the walk across left (a
; row's entry costs about twice one across), half of that on a busy frame (bit 7 of spawn_lean:
; a look over the slots, or a tile row or column right after a frame that leaned), so a crowd's
; frame never pays for both walks in full. A frame walks only the way the camera went, unless
; the frame before left work.
ROWS_STEP = 8
.assert ROWS_STEP = 2 * SPAWN_STEP, error, "spawn_rows' steps are twice the walk across's"
spawn_rows:
  lda spawn_lean                    ; a frame that leans walks nothing: the next walks from
  lsr a                             ; the camera the walk last saw
  bcc :+
  rts
: ldx #$C0                          ; both edges both ways (bit 7 up, bit 6 down), after a
  lda vw_wait                       ; frame that left them work
  bne @ways
  lda cam_y
  sec
  sbc vw_cam
  tay
  lda cam_y+1
  sbc vw_cam+1
  bmi @went_up
  bne @went_down
  tya
  bne @went_down
  rts                               ; (the camera stayed)
@went_up:
  ldx #$80
  bne @ways
@went_down:
  ldx #$40
@ways:
  stx vw_wait                       ; (the ways this frame walks, until it ends)
  lda cam_y
  sta vw_cam
  lda cam_y+1
  sta vw_cam+1
  lda spawn_left                    ; (the walk across took every step: the next frame goes on)
  beq @none
  ldx #SLOTS - 1                    ; a slot free: ROWS_STEP steps (its entries spawn in time)
: lda o_type, x
  cmp #$FF
  beq @free
  dex
  bne :-
  lda spawn_left                    ; else (a crowd live): twice the steps the walk
  asl a                             ; across left this frame (a row entry costs about twice one
  bit spawn_lean                    ; across), halved on a busy frame (bit 7: a look over the
  bpl :+                            ; slots, or a tile row or column right after one that leaned)
  lsr a
: cmp #1
  bcs @steps
@none:
  jmp @wait                         ; (none: the next frame goes on)
@free:
  lda #ROWS_STEP
@steps:
  sta vw_left
  bit vw_wait
  bvc @up
@down:                              ; the bottom edge going down: its entry comes into the band
  lda vw_b
  ldx vw_b+1
  jsr rows_entry
  bcs @up                           ; (the list's end)
  jsr row_side
  cmp #1
  beq @up                           ; still under the band
  cmp #0
  bne :+                            ; (above it already: passed)
  jsr rows_spawn
  bcs @wait_down
: lda vw_b
  clc
  adc #2
  sta vw_b
  bcc :+
  inc vw_b+1
: dec vw_left
  bne @down
@wait_down:
  jmp @wait
@up:                                ; the bottom edge going up: the entry before it leaves the band
  bit vw_wait
  bpl @top
  lda vw_b
  ldx vw_b+1
  jsr rows_before
  bcs @top
  jsr row_side
  cmp #1
  bne @top
  lda vw_b
  sec
  sbc #2
  sta vw_b
  bcs :+
  dec vw_b+1
: dec vw_left
  bne @up
  beq @wait
@top:                               ; the top edge going down: its entry leaves the band
  bit vw_wait
  bvc @top_up
  lda vw_t
  ldx vw_t+1
  jsr rows_entry
  bcs @top_up
  jsr row_side
  cmp #$FF
  bne @top_up
  lda vw_t
  clc
  adc #2
  sta vw_t
  bcc :+
  inc vw_t+1
: dec vw_left
  bne @top
  beq @wait
@top_up:                            ; the top edge going up: the entry before it comes into the band
  bit vw_wait
  bpl @done
  lda vw_t
  ldx vw_t+1
  jsr rows_before
  bcs @done
  jsr row_side
  cmp #$FF
  beq @done                         ; still above the band
  cmp #0
  bne :+                            ; (under it already: passed)
  jsr rows_spawn
  bcs @wait
: lda vw_t
  sec
  sbc #2
  sta vw_t
  bcs :+
  dec vw_t+1
: dec vw_left
  bne @top_up
@wait:
  lda #1
  bne @ended
@done:
  lda #0
@ended:
  ldx vw_wait                       ; (the ways this frame walked: the watch's too)
  sta vw_wait
  txa
; (spawn_watch, fallen into)

; The watch: the entries of objects that gave their place to a spawn (slot_away), up to WATCH.
; One frozen over or under the view gives it while its entry's place may lie in the band, which
; neither walk's edges pass again until it has left the band, so the watch brings it back as the
; rows' walk would at an edge: on a frame of play whose rows' walk ran (the camera went up or
; down, A: the ways, bit 7 up, bit 6 down), with a free slot, that isn't busy (bit 7 of
; spawn_lean) and spawned no entry already,
; WATCH_STEP watched entries in turn (about 300 cycles each, 20 a free place passed) look at
; their places: one in the band across and in a strip of it (entry_off: out of view) spawns when
; the camera went its way (over the view's middle line up, under it down), so that it slides in
; from the edge the view moves to, one a frame. An entry leaves the watch as it spawns or is
; found live or gone, or once the walk across has passed it (its number outside spawn_ln ..
; spawn_rn - 1: the band's edge brings it back as it returns). One whose place is out of the
; band's lines stays watched, so whichever way the camera comes back it spawns; a full watch
; only keeps frozen objects in their slots (slot_away).
WATCH = 4                           ; (a power of 2: vw_gave's size in engine.s)
WATCH_STEP = 2                      ; (at most 3: vw_left's bits 4-5)
.assert .sizeof(vw_gave) = 2 * WATCH, error, "vw_gave holds WATCH entries"
OUT_UNDER = 248 + META_UP + META_DOWN ; (slot_away: a line of 240 + META_UP, + META_DOWN + 8)
spawn_watch:
  and #$C0
  beq @none
  ora #WATCH_STEP * 16 + WATCH      ; (the ways, the entries to look at and the places left)
  sta vw_left
  lda vw_gn
  beq @none
  lda spawn_lean                    ; a frame that leans, a busy one (a tile row or column
  and #$A1                          ; right after one that leaned, or a look over the slots),
  bne @none                         ; or an entry spawned this frame
  ldx #SLOTS - 1
: lda o_type, x
  cmp #$FF
  beq @next
  dex
  bne :-
@none:
  rts
@next:
  lda vw_wi
  clc
  adc #2
  and #WATCH * 2 - 1
  sta vw_wi
  tay
  lda vw_gave+1, y
  cmp #$FF
  beq @place                        ; (free)
  lda vw_left
  sec
  sbc #16
  sta vw_left
  lda vw_gave, y                    ; the walk across passed it: no longer watched
  cmp spawn_ln
  lda vw_gave+1, y
  sbc spawn_ln+1
  bcc @drop
  lda vw_gave, y
  cmp spawn_rn
  lda vw_gave+1, y
  sbc spawn_rn+1
  bcs @drop
  tya
  clc
  adc #<vw_gave
  ldx #>vw_gave
  bcc :+
  inx
: jsr rows_entry                    ; (tmp3, tmp4, spawn_at)
  jsr entry_dx
  bne @on                           ; out of the band across
  jsr entry_off
  bcs @on                           ; out of its lines, or in view: later
  lda ry_hi                         ; (row_y's) over the view's middle line: the camera went up
  bmi @over
  bne @under
  lda ry_lo
  cmp #120
  bcc @over
@under:
  bit vw_left
  bvc @on
  bvs @spawn
@over:
  bit vw_left
  bpl @on
@spawn:
  lda #0
  jsr spawn_entry                   ; (a slot is free: it spawns, or it is live or gone)
  ldy vw_wi
@drop:
  lda #$FF
  sta vw_gave, y
  sta vw_gave+1, y
  dec vw_gn
  beq @done
  lda spawn_lean
  and #$20
  bne @done                         ; one spawn a frame
@on:
  lda vw_left
  and #$30
  beq @done                         ; (WATCH_STEP looked at)
@place:
  dec vw_left
  lda vw_left
  and #$0F
  beq @done
  jmp @next
@done:
  rts

; Slot X's object gives its place to a spawn: its entry, when it has one whose number is still
; between the walk across's edges (spawn_ln .. spawn_rn - 1; else that walk brings it back), into
; the watch at a free place or one whose entry that walk has passed (watch_spot). X is kept; A
; and Y change.
watch_give:
  lda o_type, x
  cmp #$FF
  beq @done                         ; (a free slot)
  lda o_spawn_hi, x
  cmp #$FF
  beq @done                         ; (no entry)
  lda o_spawn, x
  cmp spawn_ln
  lda o_spawn_hi, x
  sbc spawn_ln+1
  bcc @done
  lda o_spawn, x
  cmp spawn_rn
  lda o_spawn_hi, x
  sbc spawn_rn+1
  bcs @done
  jsr watch_spot
  bcs @done
  lda vw_gave+1, y
  cmp #$FF
  bne :+
  inc vw_gn                         ; (a free place; else one the walk across passed)
: lda o_spawn_hi, x
  sta vw_gave+1, y
  lda o_spawn, x
  sta vw_gave, y
@done:
  rts

; Y = a place in the watch for an entry, C clear: a free one, or one whose entry the walk across
; has passed (its number outside spawn_ln .. spawn_rn - 1), which needs no watching; C set when
; there is none. A changes.
watch_spot:
  ldy #WATCH * 2 - 2
@spot:
  lda vw_gave+1, y
  cmp #$FF
  beq @found
  lda vw_gave, y
  cmp spawn_ln
  lda vw_gave+1, y
  sbc spawn_ln+1
  bcc @found
  lda vw_gave, y
  cmp spawn_rn
  lda vw_gave+1, y
  sbc spawn_rn+1
  bcs @found
  dey
  dey
  bpl @spot
  sec
  rts
@found:
  clc
  rts

; The rows' edges at the camera (a level's start, rendering off): vw_t past the entries above
; the band, vw_b past those in it; the watch empty.
rows_at_camera:
  ldy #WATCH * 2 - 1
  lda #$FF
: sta vw_gave, y
  dey
  bpl :-
  iny
  sty vw_gn
  sty vw_wi
  lda #<world_rows
  sta vw_t
  lda #>world_rows
  sta vw_t+1
: lda vw_t
  ldx vw_t+1
  jsr rows_entry
  bcs :+
  jsr row_side
  cmp #$FF
  bne :+
  lda vw_t
  clc
  adc #2
  sta vw_t
  bcc :-
  inc vw_t+1
  bcs :-
: lda vw_t
  sta vw_b
  lda vw_t+1
  sta vw_b+1
: lda vw_b
  ldx vw_b+1
  jsr rows_entry
  bcs :+
  jsr row_side
  cmp #1
  beq :+
  lda vw_b
  clc
  adc #2
  sta vw_b
  bcc :-
  inc vw_b+1
  bcs :-
: lda cam_y
  sta vw_cam
  lda cam_y+1
  sta vw_cam+1
  lda #0
  sta vw_wait
  rts

; The entry of world_rows before the one at A (low), X (high), as rows_entry; C set at the
; list's start.
rows_before:
  cmp #<world_rows
  bne :+
  cpx #>world_rows
  bne :+
  sec
  rts
: sec
  sbc #2
  bcs rows_entry
  dex
; The entry of world_rows at A (low), X (high): tmp3, tmp4 = its number and spawn_at = its place
; in world_spawns (spawn_list + 6 * number), C clear; C set at the list's end ($FFFF).
rows_entry:
  sta ptr
  stx ptr+1
  ldy #1
  lda (ptr), y
  sta tmp4
  dey
  lda (ptr), y
  sta tmp3
  and tmp4
  cmp #$FF
  beq @end                          ; (C set)
  lda tmp3
  asl a
  sta spawn_at
  lda tmp4
  rol a
  sta spawn_at+1                    ; 2 * number
  lda spawn_at
  asl a
  tax
  lda spawn_at+1
  rol a
  tay                               ; and 4 * number
  txa
  clc
  adc spawn_at
  sta spawn_at
  tya
  adc spawn_at+1
  sta spawn_at+1
  lda spawn_at
  clc
  adc spawn_list
  sta spawn_at
  lda spawn_at+1
  adc spawn_list+1
  sta spawn_at+1
  clc
@end:
  rts

; A = where the entry at spawn_at lies from the spawn band's lines: $FF above them, 0 in them (as
; row_y says), 1 under them; N and Z as A. X and Y change.
row_side:
  ldy #2
  lda (spawn_at), y
  sec
  sbc cam_y
  tax
  ldy #5
  lda (spawn_at), y
  sbc cam_y+1
  tay                               ; its line on the screen
  txa
  clc
  adc #<SPAWN_ABOVE
  tax
  tya
  adc #>SPAWN_ABOVE
  bmi @above
  cpx #<BAND_V
  sbc #>BAND_V
  bcs @under
  lda #0
  rts
@above:
  lda #$FF
  rts
@under:
  lda #1
  rts

; The entry at spawn_at, number tmp3 (low), tmp4 (high), whose place is in the band's lines:
; it spawns when its place is in the band across too (spawn_entry, which says C), one a frame
; (bit 5 of spawn_lean: an entry spawned this frame, across or here, and it waits for the next),
; so that the rows' walk adds at most one object's start to a frame.
rows_spawn:
  jsr entry_dx
  bne @out
  lda spawn_lean
  and #$20
  bne @wait
  lda vw_left                       ; (an entry that may spawn costs about as much as 4
  cmp #ROWS_STEP / 2 + 1            ; passed: after the first half of the frame's steps it
  bcc @wait                         ; waits, and a spawn ends the frame's walk)
  lda #0                            ; a slot may come from an object out of the band either side
  jsr spawn_entry
  bcs @wait
  lda spawn_lean
  and #$20
  bne @wait
  rts
@wait:
  sec
  rts
@out:
  clc
  rts

; The published Y scroll becomes the one the NMI writes; under a status bar, the world's line
; at BAR_LINE (bar_y) and the status bar IRQ's last PPUADDR byte for it, and when the world's
; nametable line 239 shows above the screen's bottom, the count to the second IRQ, which goes on
; from nametable line 0 there (four-screen VRAM: the PPU's wrap would go on into the status
; bar's nametable); with line 239 at BAR_LINE itself (bar_n 0) the bar's IRQ does that too.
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
  beq :+                            ; (bar_y 239: the bar's IRQ itself goes on from line 0 a
  ldy bar_y                         ; line later, bar_n 0)
  cpy #BAR_LINE + 1
  bcc :+
  inx
: sta bar_n
  stx bar_en
.endif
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

; ptr = palette set A's 32 colours in palette_sets (scratch: returns ptr).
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
; rows that share a byte keep the screen's palettes. Then every live field. A level's is cold
; code (cold_call, with ppu_copy and hud_rows); the world's reads its screen's bank.
.if !WORLD_LAYOUT
  cold_code
.endif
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
  sta vram_at
  lda #1
  sta hud_force
  jsr hud_update
  lda #255                          ; (rendering off: the whole buffer)
  sta nmi_tmp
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
.endif
.if !WORLD_LAYOUT
  fixed_code
.endif
.if HUD_ROWS > 0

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
  cold_call cam_y_start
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
  cold_call hud_draw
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
.else                               ; (the rest: a level of one Map row)
  ldy tmp5
  lda tmp
  clc
  adc scr_lo, y
  sta ptr2
  lda scr_hi, y
  adc #>(COL_TOP * 32)
  sta ptr2+1
.repeat COL_ROWS, k
.if k > 0 && (COL_TOP + k) .mod 8 = 0
  inc ptr2+1
.endif
  ldy #<((COL_TOP + k) * 32)
  lda (ptr2), y
  sta col_buf + k
.endrepeat
  lda col_direct                    ; rendering off: the column into the nametable now
  beq @attr
  lda tmp2
  ora #$20 | >(COL_TOP * 32)
  sta PPUADDR
  lda col_lo
  sta PPUADDR
  ldx #0
: lda col_buf, x
  sta PPUDATA
  inx
  cpx #COL_ROWS
  bne :-
  lda tmp
  and #3
  beq @attr
  lda col_direct
  lsr a
  bcs @attr
  rts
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
.endif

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
  lda nmi_tmp                       ; (in the NMI: its cost off the buffer's budget)
  sec
  sbc #VRAM_SCROLL
  sta nmi_tmp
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
  lda view_x                        ; X's bit 8 flips where the wave (-3 to 3) carries past the
  cmp #3                            ; camera's: only with its X at 253-255 or 0-2; elsewhere
  bcc @carries                      ; every step's PPUCTRL is the camera's (written once)
  cmp #253
  bcs @carries
  lda view_ctrl
  cmp wave_ctrl
  beq @steps
  sta wave_ctrl
  ldy #15
: sta wave_cr, y
  dey
  bpl :-
@steps:
  ldy #15
: lda wave_x, y
  clc
  adc view_x
  sta wave_xr, y
  dey
  bpl :-
  rts
@carries:
  lda #$FF                          ; (the steps' PPUCTRL differ)
  sta wave_ctrl
  ldy #15                           ; (C stays clear: PPUCTRL + 1 never carries)
  clc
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
.endif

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
  sta tmp_x                         ; the row (kept across wait_frame, which changes tmp..tmp5)
@frame:
  jsr wait_vram
  ldx #0
@row:
  jsr other_nt                      ; the row's PPU address: the other nametable's + row * 32
  sta tmp5
  lda tmp_x
  lsr a
  lsr a
  lsr a
  ora tmp5
  sta vram_buf, x
  lda tmp_x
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
  lda tmp_x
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
: inc tmp_x
  lda tmp_x
  cmp #30
  beq :+
  cpx #SWAP_ROWS * 35
  bcc @row
: lda #0
  sta vram_buf, x
  lda #1
  sta vram_ready
  lda tmp_x
  cmp #30
  bcc @frame
  ; The attribute bytes (ptr is at them now).
  jsr wait_vram
  lda ptr
  sta ptr2
  lda ptr+1
  sta ptr2+1
  jsr other_nt
  sta tmp5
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
  jsr wait_vram
  lda #1
  sta hud_force
  jsr hud_update
  ; The screen's objects.
  jsr wait_vram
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

; A = the high byte of the nametable not on show ($20 or $24).
other_nt:
  lda nt_shown
  eor #1
  asl a
  asl a
  ora #$20
  rts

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
