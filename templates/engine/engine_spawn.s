; engine_spawn.s - objects coming into play: the level's spawn walk by x as the camera moves,
; the world's and the screen's spawn lists, the gone bits that keep defeated and collected
; objects away, and filling a free object slot from a spawn entry.

.if !WORLD_LAYOUT

; ---------------------------------------------------------------------------------------------
; The level's spawns as the camera moves: the list is sorted by x, so the entries in the spawn
; band (the view and SPAWN_AHEAD pixels either side of it, from band_l) lie between two places in
; it. spawn_r is the first entry at or right of the band's right edge, spawn_l the first at or
; right of its left edge; an entry the right edge passes going right, or the left edge going left,
; spawns (unless it is live or gone). The band reaches past the view by the widest sprite's reach
; from its origin (META_REACH) and the 8 pixels a frame the camera may move, so an object spawns
; wholly outside the view and slides in from its edge. An object the camera leaves a screen
; behind is removed (update_objects), and comes back when its entry comes into the band again;
; with every slot taken, one out of the band behind the camera gives its slot to the entry coming
; in (slot_away; with smooth up / down also one frozen wholly over or under the view, whose entry
; the watch brings back: spawn_watch). While the picture shows, an entry spawns only in a strip inside the band's edges
; (SPAWN_STRIP): one whose place is in view already (its slot came late) comes in inside the view
; as a slot is free, while its place stays in view (late_look).
.if META_REACH > 119
SPAWN_AHEAD = 127                   ; (the band's width past 256 must fit a byte)
.else
SPAWN_AHEAD = META_REACH + 8
.endif
BAND_PAST = 2 * SPAWN_AHEAD         ; the band's width - 256
; The strip inside each edge of the band (across, and with smooth up / down up and down) where an
; entry may spawn while the picture shows: its widest frame wholly out of view at the camera's 8
; pixels a frame, or a frame late (spawn_edges' lean) at most 8 pixels of it at the edge. Inside the
; strips the entry's place is in view (view_entry); 0 where the band has no room past the widest
; frame's reach (every entry in the band spawns).
.if META_REACH > 119
SPAWN_STRIP = 0
.else
SPAWN_STRIP = SPAWN_AHEAD - META_REACH + 8
.endif
.if SMOOTH_V
VIEW_V = BAND_V - 2 * SPAWN_STRIP   ; the band's lines less its top and bottom strips
.endif

; The walk at the camera, and every entry in the band spawned (rendering off).
spawn_start:
.if SPAWNS_BANKED
  lda #SPAWN_BANK                   ; MMC3: world_spawns' bank for the walk (see main_loop)
  jsr map_bank
.endif
  jsr band_at_camera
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
.if SMOOTH_V
  jsr rows_at_camera                ; the rows' walk at the band's top and bottom too
.endif
  lda #$FF                          ; every entry in the band (the slots are free)
  sta spawn_cam+1
  lda #0                            ; (no late entry; no lean: see spawn_edges)
  sta late_c
  sta late_r
  sta late_w
  sta spawn_lean
  sta spawn_left
  ldx #LATE - 1
: sta late_n, x
  dex
  bpl :-
  jsr edges_walk
.if SPAWNS_BANKED
  lda level_bank                    ; the screens' bank again (feet_cache reads their tiles)
  jsr map_bank
.endif
  ldx #SLOTS - 1                    ; what each one keeps worked out now (the player too), not all
: lda o_type, x                     ; of it on the first frame of play: the animation tables of its
  cmp #$FF                          ; facing and of the other one, which a turn finds kept
  beq :+                            ; (anim_look_up), its body's tile rows (column_blocked, at its
  jsr turn_round                    ; origin's column) and its feet's line (ground_check)
  jsr anim_table
  jsr turn_round
  jsr anim_table
.if !TOPDOWN
  jsr feet_cache
.endif
.if !SMOOTH_V
  lda o_xh, x
  sta tx_h
  lda o_x, x
  jsr column_blocked
.endif
: dex
  bpl :--
  rts

; Slot X faces the other way (left, right).
turn_round:
  lda o_face, x
  eor #1
  sta o_face, x
  lda o_dir, x
  cmp #2
  bcs :+
  eor #1
  sta o_dir, x
: rts

; band_l = the spawn band's left edge for the camera (cam_x - SPAWN_AHEAD, 16 bit signed); A =
; its high byte, N as A.
band_at_camera:
  lda cam_x
  sec
  sbc #SPAWN_AHEAD
  sta band_l
  lda cam_x+1
  sbc #0
  sta band_l+1
  rts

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

; Each frame of play, after the camera: whether the frame's spawns lean (bit 0 of spawn_lean),
; as it is one of the busiest: the camera crossed a tile column (col_hi: the column's tiles, and
; the crowd walking with it crosses theirs; with smooth up / down also a tile row, rw_go: the
; row's tiles and every object's kept lookups), 4 objects or more stepped their animation
; (anim_steps, in step: see engine.s's frame budget) or a touch freed a slot (bit 6: a pickup, its
; points and sound); never two frames running, so an entry comes in a frame late at most, still
; at the edge (SPAWN_STRIP). Bit 7 (this frame's look for a slot, spawn_entry) starts anew, but
; is set at once on a busy frame right after one that leaned: it walks, and an entry without a
; free slot waits a frame rather than look over the slots. A
; frame that leans walks nothing (the edges go on next frame); else the edges' entries, A of them
; at most (0: 256). Nothing to do while the camera stays, unless an entry waits for a free slot
; (spawn_wait) and one is.
spawn_edges:
  sta spawn_left
  lda spawn_lean
  and #1                            ; (the frame before leaned)
  tax
  bit spawn_lean
  bvs @busy
  lda anim_steps
  cmp #4
  bcs @busy
  lda col_hi
.if SMOOTH_V
  ora rw_go
.endif
  beq @lean
@busy:
  lda #1
  dex
  bne @lean
  lda #$80                          ; busy after a frame that leaned: it walks, with no look
@lean:                              ; for a slot (bit 7)
  sta spawn_lean
  lsr a
  bcc edges_walk
  rts
edges_walk:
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
  sta spawn_cam+1
  ldx band_l+1
  jsr band_at_camera
.if !SMOOTH_V                       ; (world_spawns has no index: the edges walk it)
  bmi :+                            ; (left of the level's start: no screen to look up)
  cpx band_l+1
  bne :++
: jmp @r_at_l                       ; the same screen: the index has nothing new
: asl a                             ; the band's left edge's screen in the spawn index: every
  asl a                             ; entry before its first one lies left of the band, so neither
  tay                               ; edge needs to walk them one by one (a crowd the camera passed)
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
  bmi @passed                       ; left of the band already (the camera passed it waiting)
  bne @right_back                   ; right of the band
  lda spawn_rn
  sta tmp3
  lda spawn_rn+1
  sta tmp4
  lda #$FF                          ; a slot may come from an object left of the band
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
  lda #1                            ; a slot may come from an object right of the band
  jsr spawn_entry
  bcc :+
  inc spawn_wait                    ; no free slot: it waits
  rts
:
  lda spawn_at                      ; (spawn_entry's calls write tmp3: the number is spawn_ln's
  sta spawn_l                       ; less one again)
  lda spawn_at+1
  sta spawn_l+1
  lda spawn_ln
  bne :+
  dec spawn_ln+1
: dec spawn_ln
  dec spawn_left
  bne @left_back
  rts
@done:
  dec spawn_wait                    ; both edges reached (unless an entry waits for a slot)
  rts

; The late look, each frame of play after the spawn walks: an entry an edge passed over because
; its place was in view already (spawn_entry: it came late, most often as every slot was taken)
; comes in as a slot frees, for as long as its place stays in the band: no edge comes to it again
; until its place has left the band. spawn_entry puts such an entry at the back of the late list
; (late_list, a ring of LATE places from late_r, late_c of them listed; with smooth up / down each
; place its number, else its place and number; a full list takes no more, and an entry it could
; not take comes back as its place crosses an edge again). With a slot free the look takes the oldest listed entry off
; the list, whatever comes of it: one whose place has left the band (entry_dx; with smooth up /
; down its lines, row_y) is let go, as the edges bring it back; one live or gone is passed; else it
; takes the slot (spawn_into), inside the view or in a strip at the band's edge, unless it is
; listed again behind (its place left the band and came back, or the edges walked both ways over
; it, while it waited): then this listing is let go and the last one may spawn it. So an entry that
; spawned is listed no more: an object that falls into a pit or leaves by a side comes back only
; as an edge brings its place in again, as every other one does. A falling or walking view walks
; the edges on nearly every frame, so the look can't wait for frames whose walks do nothing; it
; takes the place of the walk across's spawn instead: it looks on a frame that neither leans nor
; runs busy (bits 0 and 7 of spawn_lean: one that leans is never followed by one that leans, and
; a view falling 4 lines a frame gives every other frame) and spawned nothing (bit 5), whose walk
; across took at most half its steps (SPAWN_STEP / 2 or more left in spawn_left) and whose HUD
; neither works out nor draws a field (hud_pend). Its entry (about 250 cycles, and a spawn's; 25
; more for each entry listed behind it when one of the same count is listed, late_n)
; costs no more than those steps and the spawn the walk across may make on a frame whose rows'
; walk and watch then take their steps as well. One entry a frame, so a line of entries comes in
; one a frame such as that as slots are free. It takes no other object's place: a crowd frozen
; out of view keeps its slots, so the view holds no more sprites.
LATE = 16                           ; (a power of 2: late_list's size in engine.s; late_n counts
                                    ; the listed entries by their number's low 4 bits)
.if SMOOTH_V
LATE_SIZE = 2                       ; (its number: rows_entry finds its place)
.else
LATE_SIZE = 4
.endif
.assert .sizeof(late_list) = LATE_SIZE * LATE, error, "late_list holds LATE entries"
late_look:
  lda late_c                        ; (none listed)
  beq @done
  lda spawn_lean                    ; (a frame that leans or runs busy, or that spawned)
  and #$A1
  bne @done
  lda spawn_left                    ; (the walk across took more than half its steps)
  cmp #SPAWN_STEP / 2
  bcc @done
.if HUD_FIELDS > 0
  lda hud_pend                      ; (the HUD works out or draws a changed field this frame)
  bne @done
.endif
  ldx #SLOTS - 1                    ; a free slot (none: nothing to do)
: lda o_type, x
  cmp #$FF
  beq :+
  dex
  bne :-
@done:
  rts
: stx slot_i
  dec late_c                        ; the oldest leaves the list
  lda late_r
  tay
  clc
  adc #LATE_SIZE
  and #LATE * LATE_SIZE - 1
  sta late_r
.if SMOOTH_V
  tya
  clc
  adc #<late_list
  ldx #>late_list
  bcc :+
  inx
: jsr rows_entry                    ; (tmp3, tmp4, spawn_at)
.else
  lda late_list, y
  sta tmp3
  lda late_list+1, y
  sta tmp4
  lda late_list+2, y
  sta spawn_at
  lda late_list+3, y
  sta spawn_at+1
.endif
  lda tmp3                          ; listed again behind: let go, so that only its last listing
  and #LATE - 1                     ; may spawn it (after it spawned none is left to bring back an
  tax                               ; object that fell into a pit or left by a side); the look
  dec late_n, x                     ; behind is needed only when another entry of its count is
  beq @alone                        ; listed, most often none (a line's numbers follow each other)
  ldx late_c
  ldy late_r
@same:
  lda late_list, y
  cmp tmp3
  bne :+
  lda late_list+1, y
  cmp tmp4
  beq @done
: tya
  clc
  adc #LATE_SIZE
  and #LATE * LATE_SIZE - 1
  tay
  dex
  bne @same
@alone:
  jsr entry_dx                      ; out of the band across: let go
  bne @done
.if SMOOTH_V
  jsr row_y                         ; (out of the band's lines: let go; else its y for the spawn)
  bcs @done
.endif
  ldx slot_i
  jmp spawn_into                    ; (it spawns, or it is live or gone)

; The entry at spawn_at, number tmp3 (low), tmp4 (high), into a slot unless its place says not
; now (entry_off) or it is live or gone (passed over, C clear); C set when it waits: on a frame
; whose spawns lean (spawn_edges), or without a free slot when this frame's look over the slots
; (once a frame: bit 7 of spawn_lean) finds none whose object may give its place (slot_away: out
; of the band on side A, $FF left, 1 right, 0 either), or the frame looked already, or an entry
; spawned this frame already (bit 5, with smooth up / down), which bounds a frame's spawns that
; take a slot from another object. One whose place is in view already (its edge came to it late:
; it waited for a slot, or the walk's steps and frames that lean held the edge back) is passed
; over and goes into the late list, whence the late look brings it in inside the view as a slot
; frees, for as long as its place stays in the band (late_look). With smooth up / down, one the rows' walk (side
; 0) finds in view came in while its edge waited (one spawn a frame, a frame that leans: a line of
; entries takes a frame or two each): it spawns into a free slot at once, and without one marks
; the frame (bit 1 of spawn_lean: the entries after it pass without looking at the slots again).
spawn_entry:
  sta spawn_side
  jsr entry_off
  bcc spawn_slot
.if SMOOTH_V
  tax                               ; (entry_off's A: 0 out of the band's lines, else in view)
  lda spawn_side
  beq :+
  txa                               ; (across)
  bne late_mark
  clc
  rts
: lda #2                            ; (a free slot or none: see spawn_slot; bit 1 of spawn_lean,
  bit spawn_lean                    ; none this frame: none frees before the next)
  bne late_mark
  sta spawn_side
  bcs spawn_slot                    ; (entry_off's C: always)
.endif
late_mark:                          ; (in view: passed over, into the late list: late_look; a full
  ldy late_c                        ; list takes no more, and the entry comes back as its place
  cpy #LATE                         ; crosses an edge again)
  bcs @full
  lda tmp3                          ; (its count)
  and #LATE - 1
  tax
  inc late_n, x
  ldx late_w
  lda tmp3
  sta late_list, x
  lda tmp4
  sta late_list+1, x
.if !SMOOTH_V
  lda spawn_at
  sta late_list+2, x
  lda spawn_at+1
  sta late_list+3, x
.endif
  txa
  clc
  adc #LATE_SIZE
  and #LATE * LATE_SIZE - 1
  sta late_w
  iny
  sty late_c
@full:
  clc
  rts

; The entry at spawn_at, number tmp3 (low), tmp4 (high), whose place says now (entry_off), into
; a free slot or one whose object may give its place (slot_away, side spawn_side), as
; spawn_entry says; with smooth up / down side 2 (in view) a free slot only, and without one
; bit 1 of spawn_lean and the late look's mark. C set when it waits.
spawn_slot:
  lda spawn_lean
  lsr a
  bcs @wait
  ldx #1                            ; a free slot first
: lda o_type, x
  cmp #$FF
  beq spawn_into
  inx
  cpx #SLOTS
  bne :-
.if SMOOTH_V
  lda spawn_side
  cmp #2
  bne :+
  ora spawn_lean                    ; (in view: no other object's place)
  sta spawn_lean
  bne late_mark
: lda spawn_lean                    ; (bit 7: this frame looked already; bit 5: an entry
  and #$A0                          ; spawned this frame)
  bne @wait
.else
  bit spawn_lean                    ; (bit 7: this frame looked already)
  bmi @wait
.endif
  lda #$80                          ; this frame's look, over every slot: the first whose object
  sta spawn_lean                    ; is out of the band on that side gives its place
  ldx #1
: jsr slot_away
  bcc spawn_into
  inx
  cpx #SLOTS
  bne :-
@wait:
  sec
  rts

; The entry at spawn_at, number tmp3 (low), tmp4 (high), into slot X (free, or its object gives
; its place to it), unless it is live or gone or of no type; C clear. With smooth up / down its y
; is row_y's (ry_lo, ry_hi).
spawn_into:
  stx slot_i
  jsr entry_taken                   ; gone, or live already
  bcs @pass
  ldy #SPAWN_TYPE
  lda (spawn_at), y
  cmp #OBJECT_TYPE_COUNT
  bcs @pass
  lda spawn_lean                    ; (an entry spawned: see spawn_rows, late_look)
  ora #$20
  sta spawn_lean
  ldx slot_i
.if SMOOTH_V
  jsr watch_give                    ; (the look's: its object gives its place, its entry watched)
.endif
  jsr free_slot
  ldy #0
  lda (spawn_at), y
  sta o_x, x
  iny
  lda (spawn_at), y
  sta o_xh, x
.if SMOOTH_V
  lda ry_hi                         ; (row_y's, in entry_off)
  sta o_yh, x
  lda ry_lo
.else
  iny
  lda (spawn_at), y
.endif
  sta o_y, x
  jsr init_spawned
@pass:
  clc
  rts

at_l:
  lda spawn_l
  sta spawn_at
  lda spawn_l+1
  sta spawn_at+1
  rts

; A = where the entry at spawn_at lies from the spawn band: $FF left of it, 0 in it, 1 right of
; it (the list's end, x $FFFF: right); N and Z as A. tmp2 changes.
entry_dx:
  ldy #1
  lda (spawn_at), y
  cmp #$FF
  beq band_right
  dey
  lda (spawn_at), y
  sec
  sbc band_l
  sta tmp2
  iny
  lda (spawn_at), y
  sbc band_l+1
; A (high), tmp2 (low) = a place - band_l: where it lies from the band, as entry_dx says.
band_side:
  bmi @left
  beq @in
  cmp #1
  bne band_right
  lda tmp2
  cmp #BAND_PAST
  bcs band_right
@in:
  lda #0
  rts
@left:
  lda #$FF
  rts
band_right:
  lda #1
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

; C set when the entry at spawn_at is not to spawn now for its place: with smooth up / down out
; of the band up or down (row_y, which leaves its y in ry_lo / ry_hi for the spawn); while the
; picture shows, in view (view_entry).
.if SMOOTH_V
entry_off:
  jsr row_y
  bcc view_entry
  lda #0                            ; (out of the band's lines: A 0; in view A is 1)
  rts
.else
entry_off = view_entry
.endif

; C set when the entry at spawn_at (in the band across) lies in view while the picture shows: its
; place SPAWN_STRIP pixels or more inside the band's left and right edges and (smooth up / down:
; row_y's ry) SPAWN_STRIP lines or more inside its top and bottom, where its widest frame reaches
; well into the view. Otherwise it lies in a strip an edge of the band crossed this frame or the
; frame before, or the picture is off (a screen put up spawns every entry in the band). So an
; object first shows at the edge its place crossed; one an edge came to late (in view already)
; comes in inside the view, as a slot is free (spawn_entry, late_look).
view_entry:
.if SPAWN_STRIP
  lda picture_on
  beq @out
  ldy #0
  lda (spawn_at), y
  sec
  sbc band_l
  tax
  iny
  lda (spawn_at), y
  sbc band_l+1
  beq @near_left                    ; x - band_l: 0 .. 255 + BAND_PAST in the band
  lsr a
  bne @out
  cpx #<(BAND_PAST - SPAWN_STRIP)
  bcs @out
  bcc @across
@near_left:
  cpx #SPAWN_STRIP
  bcc @out
@across:
.if SMOOTH_V
  lda ry_lo                         ; its line in the picture + SPAWN_ABOVE - SPAWN_STRIP: in view
  sec                               ; for 0 .. VIEW_V - 1
  sbc cam_fine
  tay
  lda ry_hi
  sbc #0
  tax
  tya
  clc
  adc #<(SPAWN_ABOVE - SPAWN_STRIP)
  tay
  txa
  adc #>(SPAWN_ABOVE - SPAWN_STRIP)
  bmi @out
  cpy #<VIEW_V
  sbc #>VIEW_V
  bcs @out
  lda #1                            ; (in view: entry_off tells it from out of the band's lines)
.endif
  sec
  rts
@out:
.endif
  clc
  rts

; C clear when slot X (1-8) may give its place to a spawn: its object is out of the band on side
; spawn_side ($FF left, 1 right, 0 either; the side the camera leaves, so an object ahead, which
; the band's edge passed already, is never lost), or with smooth up / down frozen wholly over or
; under the view while the watch has room (spawn_watch: its entry comes back as its place comes
; into a strip of the band again), when the spawn's place is in the view's lines (ry, entry_off's:
; it moves at once), and not one that stays when off-screen (its flag $08). Out of
; the band, its widest frame is wholly out of view. Its entry comes back as the band reaches it
; again; one defeated or collected is gone (its gone bit, set then), and stays away.
slot_away:
  lda o_x, x
  sec
  sbc band_l
  sta tmp2
  lda o_xh, x
  sbc band_l+1
  beq @in                           ; in the band's first 256 pixels (the crowd in view: at once)
  jsr band_side
  beq @in                           ; in the band
  ldy spawn_side
  beq @flag
  cmp spawn_side
  bne @stays
@flag:
  jsr load_def
  ldy #D_FLAGS
  lda (def_ptr), y
  and #$08
  bne @stays
  clc
  rts
@in:
.if SMOOTH_V
  lda ry_hi                         ; (the spawn's y, entry_off's) one that would wait frozen
  bne @stays                        ; itself takes no frozen one's place: they'd take turns
  lda ry_lo
  cmp #240
  bcs @stays
  lda o_yh, x                       ; in the view's lines (0-239 from its top tile row): it
  bne :+                            ; stays at once
  lda o_y, x
  cmp #240
  bcc @stays
: lda o_y, x                        ; its line on the screen + META_DOWN + 8 (16 bit): 0 or less,
  sec                               ; its lowest piece's last line is over the view; from
  sbc cam_fine                      ; OUT_UNDER on, its highest piece's top is under it
  sta tmp2
  lda o_yh, x
  sbc #0
  tay
  lda tmp2
  clc
  adc #<(META_DOWN + 8)
  sta tmp2
  tya
  adc #>(META_DOWN + 8)
  bmi @out
  tay
  ora tmp2
  beq @out
  lda tmp2
  cmp #<OUT_UNDER
  tya
  sbc #>OUT_UNDER
  bcc @stays
@out:
  jsr watch_spot                    ; room to watch its entry
  bcc @flag
.endif
@stays:
  sec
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
  lda tmp
  sta o_x, x
  lda tmp2
  sta o_y, x
  jsr init_spawned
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

; Slot X (its place set) takes the spawn entry at spawn_at, number tmp3 (low), tmp4 (high): its
; type and facing, then init_slot (below, fallen into).
init_spawned:
  ldy #SPAWN_TYPE
  lda (spawn_at), y
  sta o_type, x
  iny
  lda (spawn_at), y
  and #1
  sta o_face, x
  sta o_dir, x
  lda tmp3
  sta o_spawn, x
  lda tmp4
  sta o_spawn_hi, x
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
  lda o_bx, x                       ; the body's right edge from the origin
  clc
  adc o_bw, x
  sec
  sbc #1
  sta o_bxr, x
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
  lda #$FF                          ; no wall looked for yet (move_x), its rows and the feet's
  sta o_wtop, x                     ; line not known (column_blocked, ground_check)
  sta o_ccnt, x
  lda #$FE
  sta o_gline, x
  lda #0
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
  lda o_state, x                    ; worked out when the state changed (o_stkey)
  cmp o_stkey, x
  bne :+
  lda o_stlo, x
  sta st_ptr
  lda o_sthi, x
  sta st_ptr+1
  rts
: sta o_stkey, x
  lsr a                             ; the state's 16 bytes: state * 16 as its high and low
  lsr a                             ; nibbles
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
  sta o_stlo, x
  iny
  lda st_ptr+1
  adc (def_ptr), y
  sta st_ptr+1
  sta o_sthi, x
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
  sta o_akey, x                     ; its tables looked up anew
  sta o_akey2, x
  sta o_fend, x                     ; (its first frame, even of the same table)
  sta o_stkey, x
  lda #0
  sta o_timer, x
  sta o_anim, x
  sta o_atime, x
  sta o_adur, x
  lda o_flags, x
  and #<~F_ANIMEND
  sta o_flags, x
  jsr load_state
  jsr state_looks
  ldy #S_JUMP
  lda (st_ptr), y
  iny
  ora (st_ptr), y
  beq @done
  jsr jump_now
@done:
  rts

LOOK_GROUND = $01                   ; o_looks: the state needs F_GROUND (ground_check)
LOOK_LEDGE = $02                    ; and F_LEDGE
LOOK_DEAD = $04                     ; it has a "Health is 0" rule
LOOK_RULES = $80                    ; a rule that may hold on any frame (the pad, a timer, ...)

; ptr = the current state's rules (st_ptr's), Y = 0: the first rule's byte.
state_rules:
  ldy #S_TRANS
  lda (st_ptr), y
  sta ptr
  iny
  lda (st_ptr), y
  sta ptr+1
  ldy #0
  rts

; What slot X's new state looks at, into o_looks and o_rmask, so that an object's frame does
; only the work its state needs:
; - the ground under its feet with gravity, a ledge patrol or a Landed / Left the ground / At a
;   ledge rule; the ledge ahead with a ledge patrol or an At a ledge rule (the player always
;   looks at both);
; - its rules (run_transitions): those on the frame's flags (o_rmask: the flags that can make
;   one hold) and "Health is 0" hold only after an event; the others are looked at every frame.
; Bound: the state's rules, 255 bytes.
state_looks:
  ldy #S_FLAGS
  lda (st_ptr), y
  and #SF_GRAVITY                   ; (= LOOK_GROUND)
  sta tmp
  ldy #S_MOVE
  lda (st_ptr), y
  cmp #M_PATROL_LEDGES
  bne :+
  lda #LOOK_GROUND | LOOK_LEDGE
  sta tmp
: lda #0
  sta tmp2                          ; the flags
  jsr state_rules
@rule:
  lda (ptr), y
  cmp #$FF
  beq @done
  cmp #16                           ; (a trigger the engine doesn't know never holds)
  bcs @next
  sty tmp3
  tay
  lda rule_flags, y
  ora tmp2
  sta tmp2
  lda rule_looks, y
  ora tmp
  sta tmp
  ldy tmp3
@next:
  iny
  iny
  iny
  bne @rule
@done:
  lda tmp
  sta o_looks, x
  lda tmp2
  sta o_rmask, x
  rts
.assert SF_GRAVITY = LOOK_GROUND, error, "state_looks takes the gravity bit as LOOK_GROUND"

; Per trigger (the editor's order: pressed, held, released, no direction; timer, animation end,
; landed, in the air; wall, ledge, touched the player, touched an enemy; hurt, dead, random,
; near): the flag that can make it hold, and what else it needs.
rule_flags:
  .byte 0, 0, 0, 0
  .byte 0, F_ANIMEND, F_GROUND, 0
  .byte F_WALL, F_LEDGE, F_TOUCHED, F_TOUCHED
  .byte F_HURT, 0, 0, 0
rule_looks:
  .byte LOOK_RULES, LOOK_RULES, LOOK_RULES, LOOK_RULES
  .byte LOOK_RULES, 0, LOOK_GROUND, LOOK_RULES | LOOK_GROUND
  .byte 0, LOOK_GROUND | LOOK_LEDGE, 0, 0
  .byte 0, LOOK_DEAD, LOOK_RULES, LOOK_RULES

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
