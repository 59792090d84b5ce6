; engine_objects.s - every object's frame: the 16-bit x helpers, the player's and the objects'
; states, transitions, movement in 8.8 fixed point, gravity, walls, floors, ceilings, ladders and
; ledges, animations, attacks and shots.

; Places across are 16 bit (o_x, o_xh): the level's pixels, 0 .. LEVEL_SCREENS * 256 - 1 (the
; world layout: the screen's, high byte 0).
.if WORLD_LAYOUT
X_SCREENS = 1
.else
X_SCREENS = LEVEL_SCREENS
.endif
; A level of one Map row (neither the world layout nor smooth up / down): a tile's place is its
; screen's tiles (scr_lo, scr_hi) + the line's row (row_lo, row_hi) + the column.
ROW_LEVEL = WORLD_LAYOUT = 0 && SMOOTH_V = 0

; tmp (low), tx_h (high) = slot X's x + A (A signed); A = the low byte, C set when that lies
; outside the level (the world layout: the screen). Y is kept.
x_add:
  cmp #$80
  bcs @neg
  adc o_x, x                        ; (C clear)
  sta tmp
  lda o_xh, x
  adc #0
  sta tx_h
  cmp #X_SCREENS
  lda tmp
  rts
@neg:
  clc
  adc o_x, x
  sta tmp
  lda o_xh, x
  sbc #0                            ; (a carry from the low byte: no borrow)
  sta tx_h
  cmp #X_SCREENS
  lda tmp
  rts

; tmp, tx_h += A (signed); A = tmp, C set when outside the level (scratch: returns tmp).
add_x:
  cmp #$80
  bcs @neg
  adc tmp                           ; (C clear)
  sta tmp
  lda tx_h
  adc #0
  sta tx_h
  cmp #X_SCREENS
  lda tmp
  rts
@neg:
  clc
  adc tmp
  sta tmp
  lda tx_h
  sbc #0
  sta tx_h
  cmp #X_SCREENS
  lda tmp
  rts

; A = tmp + A (A signed); C set when that lies outside 0 .. 255.
add_signed_tmp:
  cmp #$80
  bcs @neg
  clc
  adc tmp
  rts
@neg:
  clc
  adc tmp
  bcc @out
  clc
  rts
@out:
  sec
  rts


; ---------------------------------------------------------------------------------------------
; Objects: each frame

; The player: its state's transitions, then its movement from the pad, its attack or shot on B,
; its tiles (hazard, ladder) and the frame's blink.
update_player:
.if !WORLD_LAYOUT
  lda #0                            ; (the frame's animation steps: see spawn_edges)
  sta anim_steps
.endif
  ldx #0
  lda o_type
  cmp #$FF
  bne :+
  rts
: jsr load_def
.if !TOPDOWN
  ; Down + A on a platform drops through it instead of jumping.
  lda buttons
  and #BTN_DOWN
  beq :+
  lda pressed
  and #BTN_A
  beq :+
  lda o_flags
  and #F_GROUND
  beq :+
  jsr platform_below
  beq :+
  lda #12
  sta drop_timer
  lda pressed
  and #<~BTN_A
  sta pressed
:
.endif
  jsr run_transitions
  ; A jump from the ground when the state has a jump speed and no transition took the A press.
  lda pressed
  and #BTN_A
  beq @no_jump
.if !TOPDOWN
  lda o_flags
  and #F_GROUND | F_CLIMB
  beq @no_jump
  ldy #S_JUMP
  lda (st_ptr), y
  iny
  ora (st_ptr), y
  beq @no_jump
  lda o_timer
  beq @no_jump                      ; this frame's new state jumped already
  jsr jump_now
.endif
@no_jump:
  lda pressed
  and #BTN_B
  beq :+
  jsr player_attack
: ldy #S_MOVE
  lda (st_ptr), y
  cmp #M_PLAYER_LR
  beq @pad
  cmp #M_PLAYER_8WAY
  beq @pad
  jsr slow_down_x
.if TOPDOWN
  jsr slow_down_y
.endif
  jmp @moved
@pad:
  jsr pad_move
@moved:
  jsr physics
  lda drop_timer
  beq :+
  dec drop_timer
: lda blink
  beq :+
  dec blink
: jsr player_tiles
  jsr animate
  inc o_timer
  bne :+
  dec o_timer
: rts

; Across: accelerate toward the held direction up to the state's speed, slow down by friction
; when none is held. Top-down the same up and down; platformer: Up / Down climb a ladder.
pad_move:
  lda buttons
  and #BTN_RIGHT
  beq :+
  lda #0
  sta o_face
  sta o_dir
  jsr accel_right
  jmp @vertical
: lda buttons
  and #BTN_LEFT
  beq :+
  lda #1
  sta o_face
  sta o_dir
  jsr accel_left
  jmp @vertical
: jsr slow_down_x
@vertical:
.if TOPDOWN
  lda buttons
  and #BTN_DOWN
  beq :+
  lda #3
  sta o_dir
  jmp accel_down
: lda buttons
  and #BTN_UP
  beq :+
  lda #2
  sta o_dir
  jmp accel_up
: jmp slow_down_y
.elseif TILE_KINDS & TP_LADDER
  jsr ladder_here
  bne @on_ladder
  lda buttons                       ; Down on a ladder's top climbs down it
  and #BTN_DOWN
  beq @off_ladder
  jsr ladder_below
  beq @off_ladder
@on_ladder:
  lda buttons
  and #BTN_UP | BTN_DOWN
  beq @hold
  lda o_flags
  and #F_CLIMB
  bne :+
  jsr ladder_line_up                ; a climb starts: on the ladder's middle
  lda o_flags
  ora #F_CLIMB
  sta o_flags
: lda buttons
  and #BTN_UP
  beq @climb_down
  ldy #S_SPEED                      ; up the ladder at the state's speed
  lda #0
  sec
  sbc (st_ptr), y
  sta o_vyl
  iny
  lda #0
  sbc (st_ptr), y
  sta o_vyh
  rts
@climb_down:
  ldy #S_SPEED
  lda (st_ptr), y
  sta o_vyl
  iny
  lda (st_ptr), y
  sta o_vyh
  rts
@hold:
  lda o_flags
  and #F_CLIMB
  beq :+
  lda #0
  sta o_vyl
  sta o_vyh
: rts
@off_ladder:
  lda o_flags
  and #F_CLIMB
  beq :+
  eor o_flags
  sta o_flags
  lda o_vyh                         ; off a ladder's top: no hop over it, the top holds the feet
  bpl :+
  lda #0
  sta o_vyl
  sta o_vyh
: rts
.else
  rts                               ; (no tile is a ladder: nothing to climb)
.endif

; vx += accel up to +speed (slot X).
accel_right:
  ldy #S_ACCEL
  lda o_vxl, x
  clc
  adc (st_ptr), y
  sta o_vxl, x
  iny
  lda o_vxh, x
  adc (st_ptr), y
  sta o_vxh, x
  bmi @done
  ldy #S_SPEED                      ; vx - speed >= 0: vx = speed
  lda o_vxl, x
  cmp (st_ptr), y
  iny
  lda o_vxh, x
  sbc (st_ptr), y
  bcc @done
  lda (st_ptr), y
  sta o_vxh, x
  dey
  lda (st_ptr), y
  sta o_vxl, x
@done:
  rts

; vx -= accel down to -speed (slot X).
accel_left:
  ldy #S_ACCEL
  lda o_vxl, x
  sec
  sbc (st_ptr), y
  sta o_vxl, x
  iny
  lda o_vxh, x
  sbc (st_ptr), y
  sta o_vxh, x
  bpl @done
  ldy #S_SPEED                      ; vx + speed <= 0: vx = -speed
  lda o_vxl, x
  clc
  adc (st_ptr), y
  iny
  lda o_vxh, x
  adc (st_ptr), y
  bpl @done
  jsr neg_speed
  sta o_vxh, x
  lda tmp
  sta o_vxl, x
@done:
  rts

; A = high and tmp = low byte of -speed of the state.
neg_speed:
  ldy #S_SPEED
  lda #0
  sec
  sbc (st_ptr), y
  sta tmp
  iny
  lda #0
  sbc (st_ptr), y
  rts

.if TOPDOWN
accel_down:
  ldy #S_ACCEL
  lda o_vyl, x
  clc
  adc (st_ptr), y
  sta o_vyl, x
  iny
  lda o_vyh, x
  adc (st_ptr), y
  sta o_vyh, x
  bmi @done
  ldy #S_SPEED
  lda o_vyl, x
  cmp (st_ptr), y
  iny
  lda o_vyh, x
  sbc (st_ptr), y
  bcc @done
  lda (st_ptr), y
  sta o_vyh, x
  dey
  lda (st_ptr), y
  sta o_vyl, x
@done:
  rts

accel_up:
  ldy #S_ACCEL
  lda o_vyl, x
  sec
  sbc (st_ptr), y
  sta o_vyl, x
  iny
  lda o_vyh, x
  sbc (st_ptr), y
  sta o_vyh, x
  bpl @done
  ldy #S_SPEED
  lda o_vyl, x
  clc
  adc (st_ptr), y
  iny
  lda o_vyh, x
  adc (st_ptr), y
  bpl @done
  jsr neg_speed
  sta o_vyh, x
  lda tmp
  sta o_vyl, x
@done:
  rts

; vy toward 0 by the state's friction.
slow_down_y:
  lda o_vyh, x
  bmi @up
  ldy #S_FRIC
  lda o_vyl, x
  sec
  sbc (st_ptr), y
  sta o_vyl, x
  iny
  lda o_vyh, x
  sbc (st_ptr), y
  sta o_vyh, x
  bpl @done
@zero:
  lda #0
  sta o_vyl, x
  sta o_vyh, x
@done:
  rts
@up:
  ldy #S_FRIC
  lda o_vyl, x
  clc
  adc (st_ptr), y
  sta o_vyl, x
  iny
  lda o_vyh, x
  adc (st_ptr), y
  sta o_vyh, x
  bpl @zero
  rts
.endif

; vx toward 0 by the state's friction.
slow_down_x:
  lda o_vxh, x
  bmi @left
  ldy #S_FRIC
  lda o_vxl, x
  sec
  sbc (st_ptr), y
  sta o_vxl, x
  iny
  lda o_vxh, x
  sbc (st_ptr), y
  sta o_vxh, x
  bpl @done
@zero:
  lda #0
  sta o_vxl, x
  sta o_vxh, x
@done:
  rts
@left:
  ldy #S_FRIC
  lda o_vxl, x
  clc
  adc (st_ptr), y
  sta o_vxl, x
  iny
  lda o_vxh, x
  adc (st_ptr), y
  sta o_vxh, x
  bpl @zero
  rts

; B: the attack state (when the player has one), else a shot (SHOT_TYPE) from a free slot.
player_attack:
.if ATTACK_STATE <> $FF
  lda #ATTACK_STATE
  jmp set_state
.elseif SHOT_TYPE <> $FF
  ldx #1
: lda o_type, x
  cmp #$FF
  beq @free
  inx
  cpx #SLOTS
  bne :-
  ldx #0
  jmp load_def
@free:
  lda #SHOT_TYPE
  sta o_type, x
.if SMOOTH_V
  lda #0                            ; (in the view's lines, as the player)
  sta o_yh, x
.endif
  lda o_face
  sta o_face, x
  sta o_dir, x
  lda o_dir
  sta o_dir, x
  lda o_x
  sta o_x, x
  lda o_xh
  sta o_xh, x
  lda o_y                           ; from the middle of the player's body
  clc
  adc o_by
  sta tmp
  lda o_bh
  lsr a
  clc
  adc tmp
  sta o_y, x
  lda #$FF
  sta o_spawn, x
  sta o_spawn_hi, x
  jsr init_slot
  lda o_y, x                        ; the shot's own middle there
  sec
  sbc o_by, x
  sta tmp
  lda o_bh, x
  lsr a
  eor #$FF
  sec
  adc tmp
  sta o_y, x
  lda #SND_SHOOT
  jsr play_sound
  ldx #0
  jmp load_def
.else
  rts
.endif

; Tiles under the player: a hazard costs a life.
player_tiles:
.if TILE_KINDS & TP_HAZARD
  jsr body_middle
  jsr tile_props_at
  and #TP_HAZARD
  bne @hurt
  lda o_y
  clc
  adc o_by
  clc
  adc o_bh
  sec
  sbc #1
  sta tmp2
  jsr tile_props_at
  and #TP_HAZARD
  beq @done
@hurt:
  lda #1
  sta game_state
@done:
.endif                              ; (no tile is a hazard: none to look for)
  rts


; tmp = the middle of slot X's body across, tmp2 = its middle down.
body_middle:
  lda o_bw, x
  lsr a
  clc
  adc o_bx, x
  jsr x_add
  lda o_bh, x
  lsr a
  clc
  adc o_by, x
  clc
  adc o_y, x
  sta tmp2
  rts

.if !TOPDOWN
.if TILE_KINDS & TP_LADDER          ; (no tile is a ladder: none of this)
; Z clear when a ladder tile is at the player's middle or on its feet's line (a climb goes on
; until the feet are over the ladder's top); tmp, tmp2: where.
ladder_here:
  jsr body_middle
  jsr tile_props_at
  and #TP_LADDER
  bne @done
  lda #$FF                          ; the feet's line
  jsr feet_line
  and #TP_LADDER
@done:
  rts

; Z clear when a ladder tile is just under the player's feet (at its middle); tmp, tmp2: where.
ladder_below:
  jsr body_middle
  lda #0
; The tile properties on the line A + the player's feet's line below (tmp2), at x tmp.
feet_line:
  clc
  adc o_y
  clc
  adc o_by
  clc
  adc o_bh
  sta tmp2
  jmp tile_props_at

; A climb starts at (tmp, tmp2): the player's middle goes to the middle of the ladder there (its
; run of ladder tiles across that row), so a body wider than a tile fits the ladder's gap.
ladder_line_up:
  lda tmp
  and #$F8
  sta tmp
@left:                              ; the run's first column
  lda tmp
  ora tx_h
  beq @first
  lda #<-8
  jsr add_x
  jsr tile_props_at
  and #TP_LADDER
  bne @left
  lda #8
  jsr add_x
@first:
  lda tmp
  sta tmp3
  lda tx_h
  sta tmp4
@right:                             ; the first column past it (or the level's right end)
  lda #8
  jsr add_x
  bcs @past
  jsr tile_props_at
  and #TP_LADDER
  bne @right
@past:
  lda tmp
  sec
  sbc tmp3
  lsr a                             ; half the run
  sec
  sbc o_bx
  sta tmp5
  lda o_bw
  lsr a
  eor #$FF
  sec
  adc tmp5                          ; half - body x - body width / 2 from the run's start
  ldx tmp3
  stx tmp
  ldx tmp4
  stx tx_h
  ldx #0
  jsr add_x
  sta o_x
  lda tx_h
  sta o_xh
  lda #0                            ; and still across
  sta o_xf
  sta o_vxl
  sta o_vxh
  rts

; The properties of the tile at (tmp, tmp2) as ground: the top of a ladder (a ladder tile with no
; ladder above it) holds like a platform, so a climber can step off onto the ledge beside it;
; not under the player climbing down it.
ground_props:
  jsr tile_props_at
  bit bit_masks + 2                 ; TP_LADDER (A kept): most tiles aren't ladders
.assert TP_LADDER = 4, error, "ground_props tests the ladder bit as bit_masks + 2"
  bne ladder_top
  rts
; A = the properties of a ladder tile at (tmp, tx_h, tmp2) as ground.
ladder_top:
  sta tmp_x
  cpx #0
  bne :+
  lda o_flags
  and #F_CLIMB
  bne @done
: lda tmp2
  pha
  sec
  sbc #8
  sta tmp2
  jsr tile_props_at
  and #TP_LADDER
  bne :+
  lda tmp_x
  ora #TP_PLATFORM
  sta tmp_x
: pla
  sta tmp2
@done:
  lda tmp_x
  rts
.endif

; Z clear when a platform tile is under the player's feet.
platform_below:
  jsr body_middle
  lda o_y
  sta tmp2
  jsr tile_props_at
  and #TP_PLATFORM
  rts
.else
ground_props = tile_props_at        ; no ladders top-down
.endif

.if SMOOTH_V
; View line A (0-239, C clear) as a place in the world: A its line in its Map row, Y $80 when that
; is the Map row under the view's top one, else 0. A macro: the tile lookups' busiest code.
.macro world_line
  adc cam_org
  ldy #0
  bcs :+                            ; (past 255: sum - 256 + 16)
  cmp #240
  bcc :+++
  sbc #240
  bcs :++
: adc #15                           ; (C set: + 16)
: ldy #$80
:
.endmacro
.endif

; The properties of the tile at level pixel (tmp + tx_h * 256, tmp2); lines above the HUD's
; bottom and places left or right of the level are solid, lines below the screen are free. Y
; changes (no caller keeps anything there). The busiest routine of all (most objects look at 8
; or more tiles a frame): keep it short.
tile_props_at:
  ldy tx_h
  cpy #X_SCREENS
  bcs @hud
.if WORLD_LAYOUT
  lda tmp2
  cmp #TOP_LINE
  bcc @hud
  cmp #240
  bcs @free
  and #$F8                          ; row * 32 = (y & $F8) * 4
  sta ptr2
  lda #0
  asl ptr2
  rol a
  asl ptr2
  rol a
  sta ptr2+1
  lda tmp
  lsr a
  lsr a
  lsr a
  ora ptr2
  clc
  adc screen_ptr
  sta ptr2
  lda ptr2+1
  adc screen_ptr+1
  sta ptr2+1
  ldy #0
.elseif SMOOTH_V
  lda tmp2                          ; the line in the view's top Map row or the one under
  cmp #240
  bcs @free
  world_line
  lsr a
  lsr a
  lsr a
  sta tp_line
  tya                               ; the screen: x's from the view's top Map row's (+ a row)
  beq :+
  lda #LEVEL_SCREENS
: clc
  adc tx_h
  adc cam_scr                       ; (C clear)
  tay
  lda scr_lo, y
  sta ptr2
  lda scr_hi, y
  ldy tp_line
  clc
  adc row_hi, y
  sta ptr2+1
  lda tmp
  lsr a
  lsr a
  lsr a
  ora row_lo, y
  tay
.else
  lda tmp2
  cmp #TOP_LINE
  bcc @hud
  cmp #240
  bcs @free
  lsr a
  lsr a
  lsr a
  sta tp_row
  lda scr_lo, y                     ; the screen's tiles
  sta ptr2
  lda scr_hi, y
  ldy tp_row
  clc
  adc row_hi, y                     ; + the row's place (row * 32)
  sta ptr2+1
  lda tmp
  lsr a
  lsr a
  lsr a
  ora row_lo, y                     ; + the column
  tay
.endif
  lda (ptr2), y
  tay
  lda tile_props, y
  rts
@hud:
  lda #TP_SOLID
  rts
@free:
  lda #0
  rts

.if !WORLD_LAYOUT
; Per tile row (a line / 8): its place in a screen's tiles (row * 32), low and high byte.
row_lo:
.repeat 30, r
  .byte <(r * 32)
.endrepeat
row_hi:
.repeat 30, r
  .byte >(r * 32)
.endrepeat
.endif

; Looking along one line (a body's feet or head): line_at works out line A's place in a screen's
; tiles once (and tmp2 = the line), then line_x gives the properties of the tile at each x (tmp,
; tx_h) on it, as tile_props_at does. Y changes.
line_at:
  sta tmp2
.if ROW_LEVEL || SMOOTH_V
.if ROW_LEVEL
  cmp #TOP_LINE
  bcc @hud
  cmp #240
  bcs @free
.else
  cmp #240                          ; the line in the view's top Map row or the one under:
  bcs @free                         ; tl_hi's bit 7 the one under
  world_line
  sty tp_line
.endif
  lsr a
  lsr a
  lsr a
  tay
  lda row_lo, y
  sta tl_lo
  lda row_hi, y
.if SMOOTH_V
  ora tp_line
.endif
  sta tl_hi
  lda #$80
  sta tl_kind
  rts                               ; (smooth up / down: Y is the row in its Map row)
.if ROW_LEVEL
@hud:
  lda #TP_SOLID                     ; (every tile of the line)
  sta tl_kind
  rts
.endif
@free:
  lda #0                            ; (smooth up / down: under the screen, free)
  sta tl_kind
.endif
  rts

.if ROW_LEVEL || SMOOTH_V
; ptr2 and Y: the place of x (tmp; Y = tx_h, its screen, C clear) on line_at's line, in the
; screen's tiles. A macro: line_x runs it for every point of a body's feet and head.
.macro line_place
.if SMOOTH_V
  tya
  adc cam_scr
  bit tl_hi
  bpl :+
  adc #LEVEL_SCREENS                ; (C clear) in the Map row under the view's top one
: tay
  lda scr_lo, y
  sta ptr2
  lda tl_hi
  and #$7F
  adc scr_hi, y                     ; (C clear)
.else
  lda scr_lo, y
  sta ptr2
  lda scr_hi, y
  adc tl_hi                         ; (C clear)
.endif
  sta ptr2+1
  lda tmp
  lsr a
  lsr a
  lsr a
  ora tl_lo
  tay
.endmacro
.endif

line_x:
.if ROW_LEVEL || SMOOTH_V
  ldy tx_h
  cpy #X_SCREENS
  bcs @outside
  lda tl_kind
  bpl @done                         ; a line above the HUD's bottom, or below the screen
  line_place
  lda (ptr2), y
  tay
  lda tile_props, y
@done:
  rts
@outside:
  lda #TP_SOLID
  rts
.else
  jmp tile_props_at
.endif

; tmp, tx_h = slot X's body's left edge (16 bit): x + body x. A macro: the busiest edges' code.
.macro body_left
  ldy #0
  lda o_bx, x
  bpl :+
  dey
: clc
  adc o_x, x
  sta tmp
  tya
  adc o_xh, x
  sta tx_h
.endmacro

; tmp, tx_h += slot X's body width - 1: from its left edge to its right edge.
.macro body_right_of_left
  lda o_bw, x
  clc
  adc #$FF                          ; (- 1, C set unless the width is 0)
  clc
  adc tmp
  sta tmp
  bcc :+
  inc tx_h
:
.endmacro

; The objects (slots 1-8): each runs its state's transitions, movement and animation, and the
; modules' object hook with its slot in X. An object whose body leaves the screen is removed (it
; comes back when its screen shows again).
update_objects:
  ldx #1
@slot:
  lda o_type, x
  cmp #$FF
  bne :+
  jmp @next
: asl a                             ; (load_def in line)
  tay
  bcs @high
  lda _object_types, y
  sta def_ptr
  lda _object_types + 1, y
  sta def_ptr+1
  lda o_state, x                    ; (load_state in line when its state's pointer is kept)
  cmp o_stkey, x
  bne @state
  lda o_stlo, x
  sta st_ptr
  lda o_sthi, x
  sta st_ptr+1
@loaded:
.if !WORLD_LAYOUT
  txa                               ; one slot a frame (each every 8 frames): out of the view by a
  eor nmi_count                     ; screen, it goes (unless it stays)
  and #7
  bne :+
  jsr camera_left
  beq :+
  jsr free_slot
  jmp @next
:
.endif
.if SMOOTH_V
  jsr out_of_view                   ; out of the view's lines: it waits, frozen
  bcs @next
.endif
  jsr run_transitions
  lda o_type, x                     ; a state with "remove at the end" may have removed it
  cmp #$FF
  beq @next
  jsr object_move
  jsr physics
  lda o_type, x
  cmp #$FF
  beq @next
  jsr animate
  lda o_type, x
  cmp #$FF
  beq @next
  inc o_timer, x
  bne :+
  dec o_timer, x
: lda o_blink, x
  beq :+
  dec o_blink, x
:
.if MODULES_OBJECT_HOOKS
  stx slot_i
  jsr modules_object
  ldx slot_i
.endif
@next:
  inx
  cpx #SLOTS
  beq :+
  jmp @slot
: rts
@state:                             ; a state's pointer to work out, and a type past 127: out of
  jsr load_state                    ; the loop's way, so that the usual kept pointer falls
  jmp @loaded                       ; through to @loaded
@high:
  jsr load_def
  jmp @loaded

.if SMOOTH_V
; C set when slot X's y is outside the view's lines (0-239; 16 bit): the object waits out of view
; (no movement, rules or touches) until the camera brings it in.
out_of_view:
  lda o_yh, x
  bne :+
  lda o_y, x
  cmp #240
  rts
: sec
  rts
.endif

; An object's speed from its state's movement.
object_move:
  ldy #S_MOVE
  lda (st_ptr), y
  cmp #M_PATROL
  beq @patrol
  cmp #M_PATROL_LEDGES
  beq @ledges
  cmp #M_KEEP_GOING
  beq @going
  cmp #M_CHASE
  beq @chase
  cmp #M_FLY_TO_PLAYER
  beq @fly
  lda #0                            ; stand still (and the player's own movements)
  sta o_vxl, x
  sta o_vxh, x
.if TOPDOWN
  sta o_vyl, x
  sta o_vyh, x
.endif
  rts
@ledges:
.if !TOPDOWN
  lda o_flags, x
  and #F_LEDGE
  beq @patrol
  jsr turn
  jmp @keep
.endif
@patrol:
  lda o_flags, x
  and #F_WALL
  beq @keep
  jsr turn
  jmp @keep
@going:
  lda o_flags, x                    ; a shot that hits a wall (and no state took it) goes
  and #F_WALL
  beq @keep
  jmp remove_away
@keep:
.if TOPDOWN
  lda o_dir, x
  cmp #2
  bcc @across
  jsr set_vx_zero
  lda o_dir, x
  cmp #2
  beq :+
  jmp speed_down
: jmp speed_up
@across:
.endif
  lda o_face, x
  beq :+
  jmp speed_left
: jmp speed_right
@chase:
  jsr face_player
.if TOPDOWN
  jmp toward_player_y
.else
  rts
.endif
@fly:
  jsr face_player
  jmp toward_player_y

; Turns slot X around (unless its state says not to).
turn:
  ldy #S_FLAGS
  lda (st_ptr), y
  and #SF_NO_TURN
  bne :+
  lda o_face, x
  eor #1
  sta o_face, x
  lda o_dir, x
  eor #1
  sta o_dir, x
: rts

; Faces slot X toward the player and moves it across at its speed.
face_player:
  lda o_x, x                        ; its x - the player's (16 bit)
  sec
  sbc o_x
  sta tmp
  lda o_xh, x
  sbc o_xh
  bcc @right                        ; left of the player
  ora tmp
  beq set_vx_zero                   ; at the player's x
  lda #1
  sta o_face, x
  sta o_dir, x
  jmp speed_left
@right:
  lda #0
  sta o_face, x
  sta o_dir, x
  jmp speed_right
set_vx_zero:
  lda #0
  sta o_vxl, x
  sta o_vxh, x
  rts

toward_player_y:
  lda o_y, x
  cmp o_y
  beq @zero
  bcs speed_up
  jmp speed_down
@zero:
  lda #0
  sta o_vyl, x
  sta o_vyh, x
  rts

speed_right:
  ldy #S_SPEED
  lda (st_ptr), y
  sta o_vxl, x
  iny
  lda (st_ptr), y
  sta o_vxh, x
  rts
speed_left:
  ldy #S_SPEED                      ; (neg_speed in line)
  lda #0
  sec
  sbc (st_ptr), y
  sta o_vxl, x
  iny
  lda #0
  sbc (st_ptr), y
  sta o_vxh, x
  rts
speed_down:
  ldy #S_SPEED
  lda (st_ptr), y
  sta o_vyl, x
  iny
  lda (st_ptr), y
  sta o_vyh, x
  rts
speed_up:
  jsr neg_speed
  sta o_vyh, x
  lda tmp
  sta o_vyl, x
  rts

; Moves slot X by its speed against the tiles. Platformer: gravity (always for the player, for
; objects whose state has SF_GRAVITY) adds to the speed down, up to the maximum fall; solid
; tiles stop it from every side, platforms from above only; the ground under its feet is found.
; Top-down: solid tiles stop it. Off the screen an object is removed; the player falling below
; the screen loses a life.
physics:
  lda o_flags, x
  and #<~(F_WALL | F_LEDGE)
  sta o_flags, x
.if !TOPDOWN
  cpx #0
  bne :+
  and #F_CLIMB                      ; (the player's flags)
  bne @moved_y0                     ; on a ladder: no gravity
  beq @gravity
: ldy #S_FLAGS
  lda (st_ptr), y
  lsr a                             ; (SF_GRAVITY)
  bcc @moved_y0
  lda o_flags, x                    ; resting on the ground, gravity's pull would change nothing
  and #F_GROUND                     ; (the ground holds it up): an object that walks off a ledge
  beq @gravity                      ; falls from the next frame on
  lda o_vyl, x
  ora o_vyh, x
  beq @moved_y0
@gravity:
  ldy #S_GRAV
  lda o_vyl, x
  clc
  adc (st_ptr), y
  sta o_vyl, x
  iny
  lda o_vyh, x
  adc (st_ptr), y
  sta o_vyh, x
  bmi @moved_y0
  ldy #S_MAXF + 1                   ; vy - max fall >= 0: vy = max fall
  cmp (st_ptr), y
  bcc @moved_y0                     ; (the high bytes tell most times)
  dey
  lda o_vyl, x
  cmp (st_ptr), y
  iny
  lda o_vyh, x
  sbc (st_ptr), y
  bcc @moved_y0
  lda (st_ptr), y
  sta o_vyh, x
  dey
  lda (st_ptr), y
  sta o_vyl, x
@moved_y0:
.endif
  jsr move_x
  lda o_type, x
  cmp #$FF
  bne :+
  rts
: jsr move_y
.if !TOPDOWN
  jsr ground_check
.endif
  rts

; Across: x += vx (16 bit), refused at a solid tile ahead (F_WALL; left of the level's start
; is a wall), and for a patrol that turns at ledges at the level's (the screen's) edge too.
; Another object whose origin leaves the level (the screen) is removed; the player stops at the
; edge (top-down the edges see to it; a level's right end ends the level: see camera).
mx_lead = tmp4                      ; move_x: the leading edge's place from x
move_x:
  lda o_vxl, x
  ora o_vxh, x
  bne :+
  sta o_dx, x                       ; still: nothing to run into
  rts
: lda o_xf, x                       ; the step across: whole pixels (o_dx), and the fraction
  clc
  adc o_vxl, x
  sta nxf
  lda o_vxh, x
  adc #0
  sta o_dx, x                       ; (0 again when a wall stops it)
  ldy #0                            ; the new x (16 bit)
  cmp #$80
  bcc :+
  dey
: clc
  adc o_x, x
  sta nx
  tya
  adc o_xh, x
  sta nxh
  cmp #X_SCREENS
  bcc @in
@off:
  cpx #0
  beq :+
  jmp remove_away
: lda o_vxh
  asl a                             ; C = moving left
  lda #255
  ldy #X_SCREENS - 1
  bcc :+
  lda #0
  tay
: sta o_x
  sty o_xh
  lda #0
  sta o_vxl
  sta o_vxh
  sta o_dx
  rts
@in:
  ldy o_bx, x                       ; the body's leading edge: its place from x
  lda o_vxh, x
  bmi :+
  ldy o_bxr, x
: sty mx_lead
  ; An object whose leading edge stays in its column, its body on the same lines as at its last
  ; move, has nothing new to run into: the tiles don't change, and the column was inside its
  ; body or looked at as it came in. (Not the player: a solid object can carry it into a wall.)
  ; (With smooth up / down a new tile row at the view's top moves every y and these lines 8
  ; lines together: shift_kept.)
  cpx #0
  beq @lead
  lda o_y, x
  cmp o_wtop, x
  sta o_wtop, x
  bne @lead
  tya                               ; the edge's low byte after the step and before it
  clc
  adc nx
  sta tmp
  sec
  sbc o_dx, x
  eor tmp
  and #$F8
  beq @go
@lead:
  ldy #0                            ; the leading edge at the new x (add_x in line)
  lda mx_lead
  bpl :+
  dey
: clc
  adc nx
  sta tmp
  tya
  adc nxh
  sta tx_h
  cmp #X_SCREENS
  bcs @edge
  lda tmp
  jsr column_blocked
  beq @go
@blocked:
  lda o_flags, x
  ora #F_WALL
  sta o_flags, x
  lda #0
  sta o_vxl, x
  sta o_vxh, x
  sta o_dx, x
  rts
@edge:                              ; off the level: nothing to run into, but a patrol that
  cpx #0                            ; turns at ledges turns at the edge too
  bne :+
.if !WORLD_LAYOUT
  lda o_vxh                         ; the level's start is a wall; its end ends the level
  bmi @blocked
.endif
  jmp @go
:
  ldy #S_MOVE
  lda (st_ptr), y
  cmp #M_PATROL_LEDGES
  beq @blocked
@go:
  lda nx
  sta o_x, x
  lda nxh
  sta o_xh, x
  lda nxf
  sta o_xf, x
  rts

; Z clear (A = TP_SOLID, else 0) when column A (tmp; tx_h its screen, inside the level) holds a
; solid tile anywhere along slot X's body: each tile row from its top line's to its bottom's. The
; rows (o_crow, o_ccnt) are worked out again only when its y changed (o_ry).
cb_rows = tmp4                      ; column_blocked: the rows still to look at
cb_at = tmp3                        ; and the top row's line, then the tile's place in the screen
column_blocked:
  sta tmp
  lda o_y, x
  cmp o_ry, x
  bne @rows
  lda o_ccnt, x
  asl a                             ; (bit 6: not known yet; bit 7: line by line)
  bpl @known
@rows:
  lda o_y, x
  sta o_ry, x
  clc
  adc o_by, x
  sta tmp2                          ; the top line
  lsr a
  lsr a
  lsr a
  sta o_crow, x                     ; its row
  lda tmp2
  and #7
  clc
  adc o_bh, x
  sec
  sbc #1
  lsr a
  lsr a
  lsr a
  sta cb_rows                       ; the rows under it
.if ROW_LEVEL
  lda tmp2                          ; between the HUD's bottom and the screen's: down the
  cmp #TOP_LINE                     ; column in the screen's tiles
  bcc @by_lines
  and #$F8
  sta cb_at
  lda cb_rows
  asl a
  asl a
  asl a
  adc cb_at                         ; (C clear) the bottom row's line
  bcs @by_lines
  cmp #240
  bcs @by_lines
  lda cb_rows
  bpl :+                            ; (always)
@by_lines:
.endif
  lda cb_rows
  ora #$80
: sta o_ccnt, x
  asl a
@known:
  bcs @lines
.if ROW_LEVEL
  lsr a
  sta cb_rows
  ldy tx_h
  lda scr_lo, y
  sta ptr2
  lda scr_hi, y
  ldy o_crow, x
  clc
  adc row_hi, y
  sta ptr2+1
  lda tmp
  lsr a
  lsr a
  lsr a
  ora row_lo, y
  tay
.endif
.if ROW_LEVEL || SMOOTH_V
@down:                              ; 32 bytes a row down the column
  lda (ptr2), y
  sty cb_at
  tay
  lda tile_props, y
  and #TP_SOLID
  bne @down_done
  dec cb_rows
  bmi @down_free
.if SMOOTH_V
  lda tmp5                          ; lines past the view's are free
  clc
  adc #8
  bcs @down_free
  cmp #240
  bcs @down_free
  sta tmp5
  inc tp_line                       ; past a Map row's last row: the Map row under
  lda tp_line
  cmp #30
  beq @map_row
.endif
  lda cb_at
  clc
  adc #32
  tay
  bcc @down
  inc ptr2+1
  bcs @down
.if SMOOTH_V
@map_row:                           ; the first row of the Map row under (the top row was in
  lda tx_h                          ; the view's top Map row)
  adc cam_scr                       ; (C set: + 1)
  adc #LEVEL_SCREENS - 1
  tay
  lda scr_lo, y
  sta ptr2
  lda scr_hi, y
  sta ptr2+1
  lda tmp
  lsr a
  lsr a
  lsr a
  tay
  bpl @down                         ; (always)
.endif
@down_free:
  lda #0
@down_done:
  rts
.endif
@lines:
  lsr a                             ; line by line (above the HUD's bottom lines are solid, past
  and #$3F                          ; the screen's free)
  sta cb_rows
  lda o_crow, x
  asl a
  asl a
  asl a
.if SMOOTH_V
  ; Down the column in the world's tiles: the top row's place once (line_at), then @down, on
  ; into the Map row under past a Map row's last.
  sta tmp5                          ; the row's line in the view
  jsr line_at
  lda tl_kind
  bmi :+
  lda tmp5                          ; a top row over the view (or under it): line by line
  jmp @row
: sty tp_line                       ; the row in its Map row
  ldy tx_h
  clc
  line_place
  jmp @down
.endif
@row:
  sta tmp2
  jsr tile_props_at
  and #TP_SOLID
  bne @done
  dec cb_rows
  bmi @free
  lda tmp2
  clc
  adc #8
  jmp @row
@free:
  lda #0
@done:
  rts

; Down: y += vy. Moving down, the feet stop on a solid tile, or on a platform they were above
; (unless the player drops through); moving up, the head stops under a solid tile and under the
; HUD. Below the screen the player loses a life (platformer) and an object is removed.
move_y:
  lda o_yf, x
  clc
  adc o_vyl, x
  sta nyf
  ldy o_vyh, x                      ; under a line a frame, within the same line: only the
  bne :+                            ; fraction moves (an object standing on the ground, with
  bcs :+                            ; gravity's pull each frame)
  sta o_yf, x
  rts
: lda o_y, x
  adc o_vyh, x
  sta ny
  lda o_vyh, x
  bmi @up
  bcs @below                        ; past 255
  lda ny
  cmp o_y, x
  bne :+
  jmp @go                           ; within the same line: nothing new to run into
: lda ny
  sta tmp
  lda o_by, x                       ; the feet's line: y + body y + body h - 1
  clc
  adc o_bh, x
  sec
  sbc #1
  jsr add_signed_tmp
  bcc :+
  jmp @go                           ; (above the screen still)
: cmp #240
  bcs @below
  sta tmp4
  jsr feet_blocked
  bne :+
  jmp @go
: lda tmp4                          ; stand on the tile's top
  and #$F8
  sec
  sbc o_bh, x
  sec
  sbc o_by, x
  sta o_y, x
  lda #0
  sta o_yf, x
  sta o_vyl, x
  sta o_vyh, x
  lda o_flags, x
  ora #F_GROUND
  sta o_flags, x
  rts
@below:
  cpx #0
  beq :+
  jmp remove_away
:
.if TOPDOWN
  lda #240                          ; the player stops at the bottom (the edges see to it)
  sec
  sbc o_bh
  sec
  sbc o_by
  sta o_y
  jmp @stop
.else
  lda #1                            ; the player fell off the screen
  sta game_state
  rts
.endif
@up:
  bcc @above
  lda ny
  sta tmp
  lda o_by, x
  jsr add_signed_tmp
  bcs @above
  cmp #TOP_LINE + 1
  bcc @above
  sta tmp3                          ; the head's new line
  lda o_y, x                        ; a move of 8 lines or more passes whole tile rows: each one
  sta tmp                           ; from the head's line up, 8 lines at a time, before the new
  lda o_by, x                       ; line (a Jump of 10 moves 10 lines a frame). Bound: the
  jsr add_signed_tmp                ; lines moved / 8
  bcs @head
@row:
  sec
  sbc #8
  bcc @head
  cmp tmp3
  bcc @head
  beq @head
  sta tmp4
  jsr head_blocked
  bne @blocked
  lda tmp4
  jmp @row
@head:
  lda tmp3
  sta tmp4
  jsr head_blocked
  beq @go
@blocked:
  lda o_flags, x
  ora #F_WALL
  sta o_flags, x
@stop:
  lda #0
  sta o_vyl, x
  sta o_vyh, x
  rts
@above:
  cpx #0
  bne :+
  lda #TOP_LINE + 1                 ; the player's head stops under the HUD
  sec
  sbc o_by
  sta o_y
  lda #0
  sta o_yf
  jmp @stop
: jmp remove_away
@go:
  lda ny
  sta o_y, x
  lda nyf
  sta o_yf, x
  rts

; Z clear when line tmp4 holds, under slot X's body's left or right edge, a solid tile, or a
; platform whose top the feet were above before.
feet_blocked:
  lda tmp4
  jsr line_at
  body_left
  jsr @point
  bne @done
  body_right_of_left
@point:
  jsr line_x
.if TOPDOWN = 0 && (TILE_KINDS & TP_LADDER)
  bit bit_masks + 2                 ; (ground_props: a ladder's top holds like a platform)
  beq :+
  jsr ladder_top
:
.endif
  sta tmp5
  and #TP_SOLID
  bne @done
.if !TOPDOWN
  lda tmp5
  and #TP_PLATFORM
  beq @done
  cpx #0
  bne :+
  lda drop_timer
  bne @free
: lda o_y, x                        ; the feet's line before the move
  clc
  adc o_by, x
  clc
  adc o_bh, x
  sec
  sbc #1
  eor tmp4
  and #$F8                          ; in the platform's row already: it doesn't hold
  beq @done
  lda #1
  rts
@free:
  lda #0
.endif
@done:
  rts

; Z clear when line tmp4 holds a solid tile under the body's left or right edge.
head_blocked:
  lda tmp4
  jsr line_at
  body_left
  jsr line_x
  and #TP_SOLID
  bne @done
  body_right_of_left
  jsr line_x
  and #TP_SOLID
@done:
  rts

.if !TOPDOWN
; F_GROUND when the line just under the feet holds ground (a solid tile, or a platform top) and
; it isn't moving up; F_LEDGE when it stands with no ground just ahead.
ground_check:
  lda o_flags, x
  and #<~F_GROUND
  sta o_flags, x
  cpx #0
  beq :+
  lda o_looks, x                    ; an object whose state doesn't look at the ground
  lsr a                             ; (LOOK_GROUND)
  bcs :+
  rts
: lda o_vyh, x
  bpl :+
  rts
: lda o_y, x                        ; the feet's line and its place in the tiles: worked out
  cmp o_gy, x                       ; again only when y changed (standing or walking on the
  bne @line                         ; ground keeps them)
  lda o_gline, x
  cmp #$FE
  bcc @known
  beq @line                         ; ($FE: not known yet)
  rts                               ; ($FF: the feet aren't on a tile's top)
@line:
  jsr feet_cache
  bcc @points
  rts
@known:
  sta tmp2                          ; (ground_points reads the line's place from o_glo ..)
@points:
  jsr ground_points
  beq @done
  lda o_flags, x
  ora #F_GROUND
  sta o_flags, x
  lda #0
  sta o_vyl, x
  sta o_vyh, x
  sta o_yf, x
  cpx #0
  beq @done
  lda o_looks, x
  and #LOOK_LEDGE
  beq @done
  ; a ledge: no ground one pixel past the leading edge
  lda o_face, x
  bne @left
  lda o_bx, x
  clc
  adc o_bw, x
  jmp @ahead
@left:
  lda o_bx, x
  sec
  sbc #1
@ahead:
  jsr x_add
  bcs @done
  jsr ground_line
  jsr line_x
.if TILE_KINDS & TP_LADDER
  bit bit_masks + 2
  beq :+
  jsr ladder_top
:
.endif
  and #TP_SOLID | TP_PLATFORM
  bne @done
  lda o_flags, x
  ora #F_LEDGE
  sta o_flags, x
@done:
  rts

; Slot X's feet's line for its y (o_gy): the line in o_gline and tmp2, its place in the tiles in
; o_glo, o_ghi, o_gkind; C set when the feet are mid-tile or off the screen (o_gline $FF).
feet_cache:
  lda o_y, x
  sta o_gy, x
  lda o_by, x                       ; (add_signed_tmp in line: o_y + body y + body h)
  clc
  adc o_bh, x
  bmi :+
  clc
  adc o_y, x
  bcs @none
  bcc :++
: clc
  adc o_y, x
  bcc @none
: cmp #240                          ; the line under the feet
  bcs @none
  sta tmp4
  and #7
  bne @none                         ; feet mid-tile: not on a tile's top
  lda tmp4
  sta o_gline, x
  jsr line_at
  lda tl_lo
  sta o_glo, x
  lda tl_hi
  sta o_ghi, x
  lda tl_kind
  sta o_gkind, x
  clc
  rts
@none:
  lda #$FF
  sta o_gline, x
  sec
  rts

; Z clear when the feet's line (tmp2; its place in the tiles in o_glo, o_ghi, o_gkind) is ground
; under the body's left or right edge.
ground_points:
  body_left
.if ROW_LEVEL
  lda o_gkind, x                    ; (line_x in line for the left edge)
  bpl @left
  ldy tx_h
  cpy #X_SCREENS
  bcs @left
  lda scr_lo, y
  sta ptr2
  lda scr_hi, y
  adc o_ghi, x                      ; (C clear)
  sta ptr2+1
  lda tmp
  lsr a
  lsr a
  lsr a
  ora o_glo, x
  tay
  lda (ptr2), y
  tay
  lda tile_props, y
  bit bit_masks + 2                 ; (a ladder, or the player: the whole test)
  bne @test_left
  cpx #0
  beq @test_left
  and #TP_SOLID | TP_PLATFORM
  bne @done
  beq @right
@test_left:
  jsr @ground
  bne @done
  beq @right
@left:
.endif
  jsr ground_line
  jsr @point
  bne @done
@right:
  jsr ground_line
  body_right_of_left
@point:
  jsr line_x
@ground:
.if TILE_KINDS & TP_LADDER
  bit bit_masks + 2                 ; (ground_props: a ladder's top holds like a platform)
  beq :+
  jsr ladder_top
:
.endif
  cpx #0
  bne :+
  ldy drop_timer
  beq :+
  and #TP_SOLID
  rts
: and #TP_SOLID | TP_PLATFORM
@done:
  rts

; line_at's tl_lo, tl_hi and tl_kind for slot X's feet's line (ground_check keeps them).
ground_line:
  lda o_glo, x
  sta tl_lo
  lda o_ghi, x
  sta tl_hi
  lda o_gkind, x
  sta tl_kind
  rts
.endif

; The first transition of slot X's state whose trigger holds moves it to its target state. A
; rule on the pad's directions (Held, No direction) that holds yields to a later Pressed rule that
; holds too: a press made on the same frame as a direction is not lost (the ready-made Idle of
; older projects lists Held Left / Right before Pressed A, which took the jump away).
run_transitions:
  lda o_flags, x
  sta tmp4                          ; this frame's flags; the one-frame ones then clear
  and #<~(F_TOUCHED | F_HURT)
  sta o_flags, x
  lda o_looks, x                    ; none of the state's rules can hold (state_looks): none
  bmi @look                         ; is looked at
  and #LOOK_DEAD
  beq :+
  cpx #0
  bne @hp
  lda health
  beq @look
  bne :+
@hp:
  lda o_hp, x
  beq @look
: lda tmp4
  and o_rmask, x
  bne @look
  rts
@look:
  ldy #S_TRANS                      ; (state_rules in line: every object, every frame)
  lda (st_ptr), y
  sta ptr
  iny
  lda (st_ptr), y
  sta ptr+1
  lda #$FF
  sta tmp_y                         ; the direction rule put aside ($FF: none)
  ldy #0
  lda (ptr), y
@rule:                              ; (A: the rule's trigger, Y its place)
  cmp #$FF
  beq @done
  sty tmp3
  bit tmp_y
  bmi @test                         ; none put aside: every rule counts
  cmp #TR_PRESSED                   ; else only the Pressed ones
  bne @next
@test:
  jsr trigger_holds
  bcc @next
  ldy tmp3
  lda (ptr), y
  cmp #TR_HELD
  beq :+
  cmp #TR_NO_DIR
  bne @take
: sty tmp_y
@next:
  lda tmp3
  clc
  adc #3
  tay
  lda (ptr), y
  jmp @rule
@done:
  ldy tmp_y
  bpl @take
  rts
@take:
  iny
  iny
  lda (ptr), y
  jmp set_state

TR_PRESSED = 0                      ; the triggers on the pad
TR_HELD = 1
TR_NO_DIR = 3
TR_LANDED = 6                       ; on the flags ground_check sets
TR_IN_AIR = 7
TR_LEDGE = 9

; C set when trigger A (its parameter at (ptr), y + 1) holds for slot X.
trigger_holds:
  cmp #16
  bcc :+
  jmp never
: asl a
  tay
  lda trigger_jumps + 1, y
  pha
  lda trigger_jumps, y
  pha
  ldy tmp3
  iny
  lda (ptr), y                      ; the parameter
  rts                               ; (scratch: jumps through trigger_jumps)
trigger_jumps:
  .word trig_pressed - 1, trig_held - 1, trig_released - 1, trig_no_dir - 1
  .word trig_timer - 1, trig_anim_end - 1, trig_landed - 1, trig_in_air - 1
  .word trig_wall - 1, trig_ledge - 1, trig_touched - 1, trig_touched - 1
  .word trig_hurt - 1, trig_dead - 1, trig_random - 1, trig_near - 1

; The pad's bit of button A (0 A, 1 B, 2 Select, 3 Start, 4 Up, 5 Down, 6 Left, 7 Right).
button_bit:
  and #7
  tay
  lda button_masks, y
  rts
button_masks: .byte BTN_A, BTN_B, BTN_SELECT, BTN_START, BTN_UP, BTN_DOWN, BTN_LEFT, BTN_RIGHT

trig_pressed:
  jsr button_bit
  and pressed
  jmp holds_if_nz
trig_held:
  jsr button_bit
  and buttons
  jmp holds_if_nz
trig_released:
  jsr button_bit
  and released
  jmp holds_if_nz
trig_no_dir:
  lda buttons
  and #BTN_UP | BTN_DOWN | BTN_LEFT | BTN_RIGHT
  jmp holds_if_z
trig_timer:
  cmp o_timer, x
  bcc :+
  beq :+
  jmp never
: sec
  rts
trig_anim_end:
  lda tmp4
  and #F_ANIMEND
  jmp holds_if_nz
trig_landed:
.if TOPDOWN
  jmp never
.else
  lda tmp4
  and #F_GROUND
  jmp holds_if_nz
.endif
trig_in_air:
.if TOPDOWN
  jmp never
.else
  lda tmp4
  and #F_GROUND | F_CLIMB
  jmp holds_if_z
.endif
trig_wall:
  lda tmp4
  and #F_WALL
  jmp holds_if_nz
trig_ledge:
  lda tmp4
  and #F_LEDGE
  jmp holds_if_nz
trig_touched:
  lda tmp4
  and #F_TOUCHED
  jmp holds_if_nz
trig_hurt:
  lda tmp4
  and #F_HURT
  jmp holds_if_nz
trig_dead:
  cpx #0
  bne :+
  lda health
  beq always
  clc
  rts
: lda o_hp, x
  beq always
  clc
  rts
.if OBJECT_TRIGGERS & (1 << T_RANDOM)
trig_random:
  sta tmp5
  jsr random
  cmp tmp5
  bcc always
  jmp never
.else
trig_random = never                 ; (no state tests it)
.endif
.if OBJECT_TRIGGERS & (1 << T_NEAR)
trig_near:
  sta tmp5
  lda o_x, x
  sec
  sbc o_x
  tay
  lda o_xh, x
  sbc o_xh
  beq :+                            ; 0-255 to the right
  cmp #$FF
  bne never                         ; a screen or more away
  tya
  beq never                         ; 256 to the left
  eor #$FF
  adc #1                            ; (C clear)
  tay
: tya
  cmp tmp5
  bcs never
  lda o_y, x
  sec
  sbc o_y
  bcs :+
  eor #$FF
  adc #1
: cmp tmp5
  bcs never
.else
trig_near = never
.endif
always:
  sec
  rts
holds_if_nz:
  bne always
never:
  clc
  rts
holds_if_z:
  beq always
  clc
  rts

random:
  lda rng
  asl a
  bcc :+
  eor #$1D
: sta rng
  rts

; The animation of slot X's state and facing moves on a step when its step has shown its
; frames; at its end it starts again (SF_LOOP), or stops on its last step (F_ANIMEND) and
; the object goes when the state says "remove at the end".
animate:
  lda o_adur, x                     ; this step's frames known (o_adur), the facing kept and the
  beq animate_look                  ; step going on: one more frame of it
  lda o_dir, x
  asl a
  ora o_face, x
  cmp o_akey, x
  bne animate_look
  ldy o_atime, x
  iny
  tya
  cmp o_adur, x
  bcs :+
  sta o_atime, x
  rts
:
  lda o_aptr_lo, x                  ; the step has shown its frames (its table is the one kept)
  sta ptr
  lda o_aptr_hi, x
  sta ptr+1
  lda o_anim, x
  asl a
  adc o_anim, x                     ; (C clear: fewer than 86 steps)
  tay
  iny
  iny
  jmp animate_next
animate_look:
  jsr anim_table_own
  bne :+
  jmp animate_ended                 ; no animation: over at once
: lda o_anim, x
  sta tmp
  asl a
  adc tmp
  tay
  iny
  iny
  lda (ptr), y                      ; this step's frames
  sta o_adur, x
  sta tmp
  inc o_atime, x
  lda o_atime, x
  cmp tmp
  bcc animate_done
animate_next:
.if !WORLD_LAYOUT
  inc anim_steps
.endif
  lda #0
  sta o_atime, x
  inc o_anim, x
  iny                               ; the next step
  lda (ptr), y
  iny
  ora (ptr), y
  bne animate_frame_ptr
  ldy #S_FLAGS
  lda (st_ptr), y
  and #SF_LOOP
  beq :+
  lda #0                            ; round again: the first step
  sta o_anim, x
  tay
  iny
animate_frame_ptr:
  lda (ptr), y                      ; another frame to draw: its pieces and their end (the byte
  sta o_fptr_hi, x                  ; before them), for draw_sprites; and its frames
.if !SPRITES_BANKED
  sta ptr2+1
.endif
  iny
  lda (ptr), y
  sta o_adur, x
  dey
  dey
  lda (ptr), y
  sta o_fptr_lo, x
.if SPRITES_BANKED
  lda #$FE                          ; MMC3, the frames in their bank, unmapped here: draw_object
  sta o_fend, x                     ; reads the end with it mapped
  rts
.else
  sta ptr2
  dec ptr2+1
  ldy #$FF
  lda (ptr2), y
  sta o_fend, x
  rts
.endif
: dec o_anim, x
  lda #0                            ; (its frames: looked up again)
  sta o_adur, x
animate_ended:
  lda o_flags, x
  ora #F_ANIMEND
  sta o_flags, x
  ldy #S_FLAGS
  lda (st_ptr), y
  and #SF_REMOVE_AT_END
  beq animate_done
  cpx #0
  beq animate_done
  jmp remove_gone
animate_done:
  rts

; ptr = the animation table of slot X's state and facing, tmp2 = its flip ($40 mirrored); Z set
; when there is none. The table is looked up again only when the state or the facing changed
; (anim_table_own: def_ptr and st_ptr are slot X's already, as in the objects' frame); the frame
; drawn (o_fend) is looked up again only when the table changed with it.
anim_table:
  lda o_dir, x
  asl a
  ora o_face, x
  cmp o_akey, x
  beq anim_kept
  pha
  jsr load_def
  pla
  jmp anim_look_up
anim_table_own:
  lda o_dir, x
  asl a
  ora o_face, x
  cmp o_akey, x
  bne anim_look_up
anim_kept:
  lda o_aflip, x
  sta tmp2
  lda o_aptr_lo, x
  sta ptr
  lda o_aptr_hi, x
  sta ptr+1
  ora ptr
  rts
anim_look_up:
  cmp o_akey2, x                    ; the facing before last (a turn back): its table is kept
  bne @find
  ldy o_akey, x
  sta o_akey, x
  tya
  sta o_akey2, x
  ldy o_aflip, x
  lda o_aflip2, x
  sta o_aflip, x
  sta tmp2
  tya
  sta o_aflip2, x
  ldy o_aptr_lo, x
  lda o_aptr2_lo, x
  sta o_aptr_lo, x
  sta ptr
  tya
  sta o_aptr2_lo, x
  ldy o_aptr_hi, x
  lda o_aptr2_hi, x
  sta o_aptr_hi, x
  sta ptr+1
  tya
  sta o_aptr2_hi, x
  jmp @changed
@find:
  pha
  lda o_akey, x                     ; the table now becomes the one before
  sta o_akey2, x
  lda o_aptr_lo, x
  sta o_aptr2_lo, x
  lda o_aptr_hi, x
  sta o_aptr2_hi, x
  lda o_aflip, x
  sta o_aflip2, x
  pla
  sta o_akey, x
  jsr find_anim_table
  bne :+
  lda #0                            ; none
  sta ptr
  sta ptr+1
: lda ptr
  sta o_aptr_lo, x
  lda ptr+1
  sta o_aptr_hi, x
  ldy #S_FLAGS                      ; the flip, and the priority of a state behind the background
  lda (st_ptr), y
  and #SF_BEHIND
  ora tmp2
  sta tmp2
  sta o_aflip, x
@changed:
  lda ptr                           ; another table: another frame to draw (a mirrored facing
  cmp o_aptr2_lo, x                 ; that shows the same one keeps it)
  bne :+
  lda ptr+1
  cmp o_aptr2_hi, x
  beq :++
: lda #$FF
  sta o_fend, x
  lda #0
  sta o_adur, x
: lda ptr
  ora ptr+1
  rts

find_anim_table:
  ldy #D_DIRS
  lda (def_ptr), y
  sta tmp
  lda o_dir, x
  cmp tmp
  bcc :+
  lda o_face, x                     ; fewer directions: left or right
  cmp tmp
  bcc :+
  lda #0
: sta tmp2
  lda o_state, x                    ; (state * dirs + dir) * 3
  ldy tmp
  sta tmp
  lda #0
  sta ptr
  sta ptr+1
  cpy #0
  beq @dirs_done
@mul:
  lda ptr
  clc
  adc tmp
  sta ptr
  bcc :+
  inc ptr+1
: dey
  bne @mul
@dirs_done:
  lda ptr
  clc
  adc tmp2
  sta ptr
  bcc :+
  inc ptr+1
: lda ptr                           ; * 3
  sta tmp
  lda ptr+1
  sta tmp2
  asl ptr
  rol ptr+1
  lda ptr
  clc
  adc tmp
  sta ptr
  lda ptr+1
  adc tmp2
  sta ptr+1
  ldy #D_ACT_PTR
  lda (def_ptr), y
  clc
  adc ptr
  sta ptr2
  iny
  lda (def_ptr), y
  adc ptr+1
  sta ptr2+1
  ldy #2
  lda (ptr2), y
  sta tmp2
  ldy #0
  lda (ptr2), y
  sta ptr
  iny
  lda (ptr2), y
  sta ptr+1
  ora ptr
  beq @none
  dey                               ; a table whose first frame is 0 has no frames
  lda (ptr), y
  iny
  ora (ptr), y
@none:
  rts
