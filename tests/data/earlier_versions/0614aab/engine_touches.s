; engine_touches.s - what happens when bodies meet: the player against enemies, pickups, solids
; and projectiles (hurt, stomp, collect, carry), the player's shots and attack against enemies, and
; the modules' touch hook.

; ---------------------------------------------------------------------------------------------
; Touches

; The player's body against every object's: Enemy, Pickup, Solid / platform, Projectile, each
; with the modules' touch hook (X = the object's slot). The player's shots and attack against
; enemies.
touches:
  lda o_type                        ; the player's body: its left (16 bit) and top, once
  cmp #$FF
  bne :+
  jmp shots_alone
: ldy #0
  lda o_bx
  bpl :+
  dey
: clc
  adc o_x
  sta pl_left
  tya
  adc o_xh
  sta pl_left+1
  lda o_y
  clc
  adc o_by
  sta pl_top
  ldx #1
@slot:
.if SMOOTH_V
  jsr out_of_view                   ; one waiting out of view touches nothing
  bcs @next
.endif
  lda o_type, x
  cmp #$FF
  beq @next
  cmp #SHOT_TYPE                    ; (a shot is never defeated)
  bne :+
  stx slot_i
  jsr shot_hits
  jmp @next_i
: lda o_flags, x
  and #F_DYING
  bne @next
.if ATTACK_STATE <> $FF
  stx slot_i
  jsr attack_hits
  ldx slot_i
  lda o_type, x
  cmp #$FF
  beq @next
  lda o_flags, x
  and #F_DYING
  bne @next
.endif
  jsr touch_test                    ; (standing on a solid object touches it: one line more)
  bcs @touched
@next:
  inx
  cpx #SLOTS
  bne @slot
  rts
@next_i:
  ldx slot_i
  jmp @next
@touched:
  stx slot_i
  lda o_flags, x
  ora #F_TOUCHED
  sta o_flags, x
  lda o_flags
  ora #F_TOUCHED
  sta o_flags
  jsr modules_touch
  ldx slot_i
  jsr load_def
  lda o_kind, x
  cmp #KIND_ENEMY
  bne :+
  jsr touch_enemy
  jmp @next_i
: cmp #KIND_PICKUP
  bne :+
  jsr touch_pickup
  jmp @next_i
: cmp #KIND_SOLID
  bne :+
  jsr touch_solid
  jmp @next_i
: cmp #KIND_PROJECTILE
  bne @next_i
  jsr hurt_player
  ldx slot_i
  jsr remove_gone
  jmp @next_i

; No player: only the shots against the enemies.
shots_alone:
.if SHOT_TYPE <> $FF
  ldx #1
@slot:
  lda o_type, x
  cmp #SHOT_TYPE
  bne @next
  stx slot_i
  jsr shot_hits
  ldx slot_i
@next:
  inx
  cpx #SLOTS
  bne @slot
.endif
  rts

; C set when slot X's body overlaps the player's (pl_left, pl_top as touches worked them out;
; a solid object's one line lower, so that standing on it touches it): overlap's test with the
; player's side done once a frame.
touch_test:
  lda o_y, x                        ; down: the object's top - the player's
  clc
  adc o_by, x
  sec
  sbc pl_top
  bcc @above
  ldy o_kind, x                     ; below the player's top: by less than its height
  cpy #KIND_SOLID
  bne :+
  sbc #1                            ; (C set)
  bcc @across
: cmp o_bh
  bcs @no
  bcc @across
@above:
  eor #$FF                          ; above it: by less than its own height
  adc #1
  cmp o_bh, x
  bcs @no
@across:
  body_left                         ; across: the object's left - the player's (16 bit)
  lda tmp
  sec
  sbc pl_left
  sta tmp
  lda tx_h
  sbc pl_left+1
  beq @right
  cmp #$FF
  bne @no                           ; 256 or more apart
  lda #0                            ; left of the player's left: by less than its own width
  sec
  sbc tmp
  beq @no                           ; 256
  cmp o_bw, x
  bcs @no
  sec
  rts
@right:
  lda tmp                           ; right of it: by less than the player's width
  cmp o_bw
  bcs @no
  sec
  rts
@no:
  clc
  rts

; C set when the bodies of slots X and Y overlap.
overlap:
  lda o_x, x                        ; X's left - Y's left (16 bit, the bodies' x as signed
  sec                               ; bytes): below Y's width when X starts inside
  sbc o_x, y
  sta tmp
  lda o_xh, x
  sbc o_xh, y
  sta tmp2
  lda o_bx, x
  sec
  sbc o_bx, y
  bvs @no                           ; (bodies that far apart don't overlap)
  bpl :+
  dec tmp2
: clc
  adc tmp
  sta tmp
  bcc :+
  inc tmp2
: lda tmp2
  beq @x_second
  cmp #$FF
  bne @no                           ; 256 or more apart
  lda #0
  sec
  sbc tmp                           ; Y's left - X's left
  beq @no                           ; 256
  cmp o_bw, x
  bcs @no
  bcc @vertical
@x_second:
  lda tmp
  cmp o_bw, y
  bcs @no
@vertical:
  lda o_y, y
  clc
  adc o_by, y
  sta tmp
  lda o_y, x
  clc
  adc o_by, x
  sec
  sbc tmp
  bcc @y_first
  cmp o_bh, y
  bcs @no
  sec
  rts
@y_first:
  eor #$FF
  adc #1
  cmp o_bh, x
  bcs @no
  sec
  rts
@no:
  clc
  rts

; An enemy: landing on it from above defeats it (platformer) and bounces the player; otherwise
; it costs the player its damage.
touch_enemy:
.if !TOPDOWN
  lda o_vyh
  bmi @hurts
  ora o_vyl
  beq @hurts
  lda o_y                           ; the player's feet in the enemy's top 6 lines
  clc
  adc o_by
  clc
  adc o_bh
  sta tmp
  lda o_y, x
  clc
  adc o_by, x
  clc
  adc #6
  cmp tmp
  bcc @hurts
  lda #SND_STOMP
  jsr play_sound
  jsr defeat
  lda #<-$0300                      ; the bounce
  sta o_vyl
  lda #>-$0300
  sta o_vyh
  lda o_flags
  and #<~F_GROUND
  sta o_flags
  rts
@hurts:
.endif
  jmp hurt_player

; The player loses the damage of slot X's object (when it isn't blinking), then blinks; at health
; 0 a life is lost.
hurt_player:
  lda blink
  bne @done
  ldy #D_DAMAGE
  lda (def_ptr), y
  sta tmp
  lda health
  sec
  sbc tmp
  bcs :+
  lda #0
: sta health
  lda #60
  sta blink
  lda o_flags
  ora #F_HURT
  sta o_flags
  lda #SND_HURT
  jsr play_sound
  lda health
  bne @done
  lda #1
  sta game_state
@done:
  rts

; A pickup adds its points, a coin, and its health (up to the player's own), and goes; the
; world's last one ends it like a level's end (its sound), and the game is won.
touch_pickup:
  jsr add_points
  inc coins
  ldy #D_HEALTH
  lda (def_ptr), y
  clc
  adc health
  bcs :+
  cmp max_health
  bcc :++
: lda max_health
: sta health
  lda #SND_PICKUP
  jsr play_sound
  jsr remove_gone
.if !WORLD_LAYOUT
  lda spawn_lean                    ; no spawn into its slot this frame (spawn_edges)
  ora #$40
  sta spawn_lean
.endif
.if WORLD_LAYOUT
  lda o_spawn_hi, x                 ; only the world's own pickups count (WORLD_PICKUPS)
  cmp #$FF
  beq :++
  lda pickups_left
  bne :+
  dec pickups_left+1
: dec pickups_left
  lda pickups_left
  ora pickups_left+1
  bne :+
  lda #2
  sta game_state
:
.endif
  rts

; A solid object carries the player standing on it: the player's feet go on its top and move
; with it.
touch_solid:
  lda o_vyh
  bmi @done
  lda o_y, x
  clc
  adc o_by, x
  sta tmp                           ; its top
  lda o_y
  clc
  adc o_by
  clc
  adc o_bh
  sec
  sbc tmp                           ; how far the feet are into it
  cmp #8
  bcs @done
  lda tmp
  sec
  sbc o_bh
  sec
  sbc o_by
  sta o_y
  lda #0
  sta o_vyl
  sta o_vyh
  sta o_yf
  lda o_flags
  ora #F_GROUND
  sta o_flags
  lda o_x                           ; carried along (16 bit)
  sta tmp
  lda o_xh
  sta tx_h
  lda o_dx, x
  jsr add_x
  sta o_x
  lda tx_h
  sta o_xh
@done:
  rts

; Slot X is defeated: its points count, it stays gone, and it plays its "Health is 0" state when
; it has one, else it goes at once.
defeat:
  jsr add_points
  lda #0
  sta o_hp, x
  lda o_flags, x
  ora #F_DYING | F_HURT
  sta o_flags, x
  jsr mark_gone                     ; gone for good, even while its last state plays
  jsr state_rules
@rule:
  lda (ptr), y
  cmp #$FF
  beq @remove
  cmp #T_DEAD
  beq @found
  iny
  iny
  iny
  bne @rule
@found:
  iny
  iny
  lda (ptr), y
  jmp set_state
@remove:
  jmp remove_gone

; The points of slot X's object on the score.
add_points:
  ldy #D_POINTS
  lda (def_ptr), y
  clc
  adc score
  sta score
  iny
  lda (def_ptr), y
  adc score+1
  sta score+1
  bcc :+
  lda #$FF                          ; the score stops at 65535
  sta score
  sta score+1
: rts

; A player's shot (slot X) against the enemies: it hurts the first it touches and goes.
shot_hits:
  ldy #1
@enemy:
  lda o_type, y
  cmp #$FF
  beq @next
  lda o_kind, y
  cmp #KIND_ENEMY
  bne @next
  lda o_flags, y
  and #F_DYING
  bne @next
.if SMOOTH_V
  lda o_yh, y                       ; one waiting out of view: not hit
  bne @next
  lda o_y, y
  cmp #240
  bcs @next
.endif
  jsr overlap
  bcc @next
  sty tmp3
  jsr load_def                      ; the shot's damage
  ldy #D_DAMAGE
  lda (def_ptr), y
  sta tmp4
  jsr remove_gone
  ldy tmp3
  jmp damage_slot
@next:
  iny
  cpy #SLOTS
  bne @enemy
  rts

; While the player is in its attack state, an enemy (slot X) that the player's body, grown by
; ATTACK_REACH pixels toward its facing, overlaps takes the player's damage.
attack_hits:
.if ATTACK_STATE <> $FF
  lda o_kind, x
  cmp #KIND_ENEMY
  bne @done
  lda o_state
  cmp #ATTACK_STATE
  bne @done
  lda o_blink, x
  bne @done
  lda o_x
  pha
  lda o_xh
  pha
  lda o_bw
  pha
  clc
  adc #ATTACK_REACH
  sta o_bw
  lda o_face
  beq :+
  lda o_x
  sec
  sbc #ATTACK_REACH
  sta o_x
  bcs :+
  dec o_xh
: ldy #0
  jsr overlap
  pla
  sta o_bw
  pla
  sta o_xh
  pla
  sta o_x
  bcc @done
  lda o_type                        ; the player's damage
  asl a
  tay
  lda _object_types, y
  sta ptr2
  lda _object_types + 1, y
  sta ptr2+1
  ldy #D_DAMAGE
  lda (ptr2), y
  sta tmp4
  txa
  tay
  jmp damage_slot
@done:
.endif
  rts

; Slot Y loses tmp4 health; at 0 it is defeated.
damage_slot:
  lda o_hp, y
  sec
  sbc tmp4
  bcs :+
  lda #0
: sta o_hp, y
  tya
  tax
  lda o_flags, x
  ora #F_HURT
  sta o_flags, x
  lda #30
  sta o_blink, x
  jsr load_def
  lda o_hp, x
  bne :+
  jsr defeat
: rts
