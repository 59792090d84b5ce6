; The sfx module: the game's own sound effects, one short effect for each game event (jump, hurt,
; stomp, pickup, die, level end, shot) on the APU's first pulse channel and the noise channel.
; The engine starts one with sfx_play (A = SND_JUMP .. SND_SHOOT) when the project names no
; FamiStudio effect for the event, and calls sfx_update once a frame. A pulse effect and a noise
; effect can sound together; a new effect on a channel cuts the one before.
;
; Each effect slides its pitch by a fixed step a frame and fades out over its last 15 frames.
; Change the table to change a sound.
;
; While the FamiStudio engine plays a song (the engine's music_playing), an effect borrows its
; channel from the song: sfx_update runs after the engine's update each frame, so the effect's
; values are the ones the channel keeps for the effect's duration. Meanwhile the pulse effect
; writes its period's high byte every frame, as the engine may have written its own. At its end
; the effect leaves the channel to the song instead of silencing it, and has the engine write the
; high byte again at its next update (by clearing famistudio_pulse1_prev, the high byte it last
; wrote, when the engine keeps one under that name).

SFX_PULSE = 0
SFX_NOISE = 1

.segment "BSS"
sfx_p_left:  .res 1                 ; frames the pulse effect still sounds (0: silent)
sfx_p_duty:  .res 1
sfx_p_lo:    .res 1                 ; its period now
sfx_p_hi:    .res 1
sfx_p_step:  .res 1                 ; added to the period each frame (signed)
sfx_p_last:  .res 1                 ; the period's high byte last written ($FF: write it)
sfx_n_left:  .res 1
sfx_n_mode:  .res 1                 ; $80 the short, metallic noise
sfx_n_pitch: .res 1                 ; the noise period index 0-15
sfx_n_step:  .res 1
.segment "CODE"

; One row an event: channel, duty (pulse) or noise mode, period low (the noise: its index),
; period high, the step a frame, frames.
sfx_table:
  .byte SFX_PULSE, $80, $D0, $00, <-6,  10   ; jump: a quick rising chirp
  .byte SFX_PULSE, $40, $C0, $01, $14,  14   ; hurt: a falling buzz
  .byte SFX_NOISE, $00, 7,   0,   1,    8    ; stomp: a thud
  .byte SFX_PULSE, $00, $6A, $00, <-2,  12   ; pickup: a high, thin ping
  .byte SFX_PULSE, $80, $40, $01, $0C,  48   ; die: a long slide down
  .byte SFX_PULSE, $40, $00, $01, <-6,  30   ; level end: a slow rise
  .byte SFX_NOISE, $80, 2,   0,   1,    10   ; shot: a short hiss

sfx_init:
  lda #%00001001                    ; the pulse 1 and noise channels on
  sta $4015
  lda #$30
  sta $4000
  sta $400C
  lda #$08                          ; no sweep
  sta $4001
  rts

; Starts the effect of game event A.
sfx_play:
  cmp #7
  bcs @done
  sta sfx_p_last                    ; (scratch until the row is read)
  asl a
  adc sfx_p_last
  asl a                             ; A * 6
  tay
  lda sfx_table, y
  bne @noise
  lda sfx_table + 1, y
  sta sfx_p_duty
  lda sfx_table + 2, y
  sta sfx_p_lo
  lda sfx_table + 3, y
  sta sfx_p_hi
  lda sfx_table + 4, y
  sta sfx_p_step
  lda sfx_table + 5, y
  sta sfx_p_left
  lda #$FF
  sta sfx_p_last
  lda #$08
  sta $4001
  rts
@noise:
  lda sfx_table + 1, y
  sta sfx_n_mode
  lda sfx_table + 2, y
  sta sfx_n_pitch
  lda sfx_table + 4, y
  sta sfx_n_step
  lda sfx_table + 5, y
  sta sfx_n_left
  lda #$08                          ; loads the length counter, which the halt bit then keeps
  sta $400F
@done:
  rts

; Once a frame: the next step of each effect that sounds.
sfx_update:
  lda sfx_p_left
  beq @noise
  dec sfx_p_left
  beq @p_off
  cmp #16                           ; the volume: 15, then the frames left
  bcc :+
  lda #15
: ora sfx_p_duty
  ora #$30                          ; constant volume, no length count
  sta $4000
  lda sfx_p_lo
  sta $4002
  lda sfx_p_hi
.if MUSIC_ON
  ldx music_playing                 ; a song plays: the engine may have written its own
  bne @hi
.endif
  cmp sfx_p_last                    ; the high byte restarts the wave: only when it changes
  beq :+
@hi:
  sta $4003
  sta sfx_p_last
: lda sfx_p_step                    ; the period slides by the signed step
  bmi @down
  clc
  adc sfx_p_lo
  sta sfx_p_lo
  bcc @noise
  inc sfx_p_hi
  jmp @noise
@down:
  clc
  adc sfx_p_lo
  sta sfx_p_lo
  bcs @noise
  dec sfx_p_hi
  jmp @noise
@p_off:
.if MUSIC_ON
  ldx music_playing
  beq @p_mute                       ; no song: silence
.ifdef famistudio_pulse1_prev
  lda #$FF                          ; a high byte the engine never writes: it writes its own again
  sta famistudio_pulse1_prev
.endif
  jmp @noise                        ; the song has its channel back, as written this frame
@p_mute:
.endif
  lda #$30
  sta $4000
@noise:
  lda sfx_n_left
  beq @done
  dec sfx_n_left
  beq @n_off
  cmp #16
  bcc :+
  lda #15
: ora #$30
  sta $400C
  lda sfx_n_pitch
  and #$0F
  ora sfx_n_mode
  sta $400E
  lda sfx_n_pitch
  clc
  adc sfx_n_step
  sta sfx_n_pitch
  rts
@n_off:
.if MUSIC_ON
  ldx music_playing
  bne @done                         ; the song has its channel back
.endif
  lda #$30
  sta $400C
@done:
  rts
