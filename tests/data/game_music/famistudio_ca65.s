; A stand-in for the FamiStudio sound engine with the same entry points and calling rules: it
; keeps in RAM what the game asked of it, for the tests to read. While a song plays, each update
; writes the first pulse and the noise channel as a song would, silently (volume 0) and with values
; of its own: the pulse's period high byte changes every 8 updates and, like the real engine, is
; written only when it differs from the one written last (famistudio_pulse1_prev).
;
; It takes the room and the time the real engine takes in a built game, so that the tests see the
; game a user builds: FS_CODE_BYTES (2,910) bytes in the code segment, FS_RAM_BYTES (175) of RAM
; and FS_ZP_BYTES (8) of zero page, and each update about FS_UPDATE_CYCLES (3,545) cycles, the
; most the real engine's updates took over 6,000 frames of a real song (their median is about
; 1,370): every update here takes that much, so what fits beside it fits beside the real one's
; worst. Of those, the stand-in's own work is a few hundred bytes and cycles; the rest is filler,
; named as such below: fs_work, straight-line code every update runs (reads of its own RAM that
; change nothing), a table the size of what is left, and fs_chan, RAM the size of the real
; engine's channel state (the stand-in leaves it alone).
;
.ifndef FAMISTUDIO_CFG_EXTERNAL
FAMISTUDIO_CFG_EXTERNAL = 0
.endif

; The user's configuration, used when the engine is not configured from outside.
.if !FAMISTUDIO_CFG_EXTERNAL

; 1) Segments
.define FAMISTUDIO_CA65_ZP_SEGMENT   ZEROPAGE
.define FAMISTUDIO_CA65_RAM_SEGMENT  BSS
.define FAMISTUDIO_CA65_CODE_SEGMENT CODE

; 2) Expansion audio
; FAMISTUDIO_EXP_VRC6 = 1

; 3) Global settings
; FAMISTUDIO_CFG_PAL_SUPPORT   = 1
FAMISTUDIO_CFG_NTSC_SUPPORT    = 1
; FAMISTUDIO_CFG_SFX_SUPPORT   = 1
; FAMISTUDIO_CFG_SFX_STREAMS   = 2
; FAMISTUDIO_CFG_DPCM_SUPPORT  = 1

; 4) The features the songs use
FAMISTUDIO_USE_RELEASE_NOTES   = 1
FAMISTUDIO_USE_VOLUME_TRACK    = 1
FAMISTUDIO_USE_PITCH_TRACK     = 1
FAMISTUDIO_USE_SLIDE_NOTES     = 1
FAMISTUDIO_USE_VIBRATO         = 1
FAMISTUDIO_USE_ARPEGGIO        = 1
; FAMISTUDIO_USE_DUTYCYCLE_EFFECT = 1

.endif

.ifndef FAMISTUDIO_USE_RELEASE_NOTES
FAMISTUDIO_USE_RELEASE_NOTES = 0
.endif
.ifndef FAMISTUDIO_USE_VOLUME_TRACK
FAMISTUDIO_USE_VOLUME_TRACK = 0
.endif
.ifndef FAMISTUDIO_USE_PITCH_TRACK
FAMISTUDIO_USE_PITCH_TRACK = 0
.endif
.ifndef FAMISTUDIO_USE_SLIDE_NOTES
FAMISTUDIO_USE_SLIDE_NOTES = 0
.endif
.ifndef FAMISTUDIO_USE_VIBRATO
FAMISTUDIO_USE_VIBRATO = 0
.endif
.ifndef FAMISTUDIO_USE_ARPEGGIO
FAMISTUDIO_USE_ARPEGGIO = 0
.endif

FS_CODE_BYTES = 2910
FS_RAM_BYTES = 175
FS_ZP_BYTES = 8
FS_UPDATE_CYCLES = 3545
FS_OWN_CYCLES = 264                 ; the most an update's own work takes (a note read, the writes)
; A test can make each update take about FS_BUSY cycles in all, more than FS_UPDATE_CYCLES (a
; line before this file's own): a busy loop after the filler takes the rest.
.ifndef FS_BUSY
FS_BUSY = 0
.endif
FS_BUSY_STEPS = (FS_BUSY - FS_UPDATE_CYCLES - 20) / 5 ; 5-cycle turns of the busy loop

FAMISTUDIO_SFX_CH0 = 0
FS_PULSE_VOL = $70                  ; duty 1, constant volume 0
FS_PULSE_LO = $AB
FS_NOISE_VOL = $10
FS_NOISE_MODE = $05

.segment .string(FAMISTUDIO_CA65_ZP_SEGMENT)
fs_ptr:      .res 2                 ; where the song's stream is read
fs_head:     .res 2                 ; the music or effects data whose mark is read
fs_zp_rest:  .res FS_ZP_BYTES - 4   ; filler: the rest of the real engine's zero page

.segment .string(FAMISTUDIO_CA65_RAM_SEGMENT)
fs_inits:    .res 1                 ; famistudio_init calls
fs_data:     .res 2                 ; the music data it was given (X low, Y high)
fs_song:     .res 1                 ; the last song famistudio_music_play got ($FE: none yet)
fs_plays:    .res 1                 ; famistudio_music_play calls
fs_stops:    .res 1                 ; famistudio_music_stop calls
fs_sfx_data: .res 2                 ; famistudio_sfx_init's effects data
fs_sfx:      .res 1                 ; the last effect famistudio_sfx_play got
fs_sfx_plays: .res 1
fs_updates:  .res 2                 ; famistudio_update calls
fs_dpcm:     .res 2                 ; FAMISTUDIO_DPCM_OFF with DPCM support on, else 0
fs_playing:  .res 1                 ; a song plays
famistudio_pulse1_prev: .res 1      ; the pulse period high byte written last
fs_start:    .res 2                 ; the song's stream ($0000: none)
fs_note:     .res 1                 ; the note read last
fs_rows:     .res 1                 ; notes read
fs_feats:    .res 1                 ; feature commands read
fs_lost:     .res 1                 ; 1: read other data than its own (a wrong bank), 2: a feature it has off
fs_ram_own = * - fs_inits
fs_chan:     .res FS_RAM_BYTES - fs_ram_own  ; filler: the rest of the real engine's RAM (its channels)

.segment .string(FAMISTUDIO_CA65_CODE_SEGMENT)
fs_code:
fs_features:                        ; commands $81-$86: 1 when the engine reads them
  .byte FAMISTUDIO_USE_RELEASE_NOTES, FAMISTUDIO_USE_VOLUME_TRACK, FAMISTUDIO_USE_PITCH_TRACK
  .byte FAMISTUDIO_USE_SLIDE_NOTES, FAMISTUDIO_USE_VIBRATO, FAMISTUDIO_USE_ARPEGGIO

famistudio_init:
  inc fs_inits
  stx fs_data
  sty fs_data+1
  jsr fs_music_mark
  lda #$FE
  sta fs_song
  lda #0
  sta fs_playing
.ifdef FAMISTUDIO_CFG_DPCM_SUPPORT
  lda #<FAMISTUDIO_DPCM_OFF
  sta fs_dpcm
  lda #>FAMISTUDIO_DPCM_OFF
  sta fs_dpcm+1
.endif
  lda #$FF
  sta famistudio_pulse1_prev
  rts
famistudio_music_play:
  sta fs_song
  inc fs_plays
  lda #1
  sta fs_playing
  lda #0
  sta fs_start+1
  jsr fs_music_mark
  ldy #2
  lda fs_song
  cmp (fs_head), y
  bcs @none
  asl a                             ; its address after the mark and the count
  tay
  iny
  iny
  iny
  lda (fs_head), y
  sta fs_start
  iny
  lda (fs_head), y
  sta fs_start+1
  jsr fs_rewind
@none:
  rts
famistudio_music_stop:
  inc fs_stops
  lda #0
  sta fs_playing
  rts
famistudio_sfx_init:
  stx fs_sfx_data
  sty fs_sfx_data+1
  jmp fs_sfx_mark
famistudio_sfx_play:
  sta fs_sfx
  inc fs_sfx_plays
  jmp fs_sfx_mark
famistudio_update:
  jsr fs_work
.if FS_BUSY_STEPS > 0
  ldx #.hibyte(FS_BUSY_STEPS) + 1   ; a turn of the inner loop per step (256 when it wraps)
  ldy #.lobyte(FS_BUSY_STEPS)
  beq :++
: dey
  bne :-
: dex
  bne :--
.endif
  inc fs_updates
  bne :+
  inc fs_updates+1
: lda fs_playing
  beq @done
  jsr fs_music_mark
  jsr fs_read
  lda #FS_PULSE_VOL
  sta $4000
  lda #FS_PULSE_LO
  sta $4002
  lda fs_updates                    ; the high byte: 1 or 2, 8 updates each
  lsr a
  lsr a
  lsr a
  and #1
  clc
  adc #1
  cmp famistudio_pulse1_prev
  beq :+
  sta famistudio_pulse1_prev
  sta $4003
: lda #FS_NOISE_VOL
  sta $400C
  lda #FS_NOISE_MODE
  sta $400E
@done:
  rts

; The song's next note, after the feature commands before it.
fs_read:
  lda fs_start+1
  beq @done
@command:
  ldy #0
  lda (fs_ptr), y
  bne :+
  jsr fs_rewind
  jmp @command
: bmi @feature
  sta fs_note
  inc fs_rows
  jmp fs_step
@feature:
  and #$7F
  sec
  sbc #1
  cmp #6
  bcs @lost
  tax
  lda fs_features, x
  beq @lost
  inc fs_feats
  jsr fs_step                       ; the command and its parameter
  jsr fs_step
  jmp @command
@lost:
  lda #2
  jmp fs_lose
@done:
  rts

; fs_head = the music data, whose mark must be there.
fs_music_mark:
  lda fs_data
  sta fs_head
  lda fs_data+1
  sta fs_head+1
  ldy #0
  lda (fs_head), y
  cmp #'F'
  bne fs_wrong
  iny
  lda (fs_head), y
  cmp #'S'
  bne fs_wrong
  rts

fs_sfx_mark:
  lda fs_sfx_data
  sta fs_head
  lda fs_sfx_data+1
  sta fs_head+1
  ldy #0
  lda (fs_head), y
  cmp #'F'
  bne fs_wrong
  iny
  lda (fs_head), y
  cmp #'X'
  bne fs_wrong
  rts

fs_wrong:
  lda #1
fs_lose:
  sta fs_lost
: jmp :-

fs_rewind:
  lda fs_start
  sta fs_ptr
  lda fs_start+1
  sta fs_ptr+1
  rts

fs_step:
  inc fs_ptr
  bne :+
  inc fs_ptr+1
: rts

; Filler: the real engine's time and room that the stand-in's own work leaves. fs_work's reads
; take FS_UPDATE_CYCLES less the own work's cycles (the jsr and rts included); the table takes
; the bytes left of FS_CODE_BYTES.
FS_WORK_CYCLES = FS_UPDATE_CYCLES - FS_OWN_CYCLES - 12
fs_work:
  .repeat FS_WORK_CYCLES / 4
  bit fs_chan                       ; 4 cycles
  .endrepeat
  .if FS_WORK_CYCLES & 2
  nop
  .endif
  rts
fs_own_bytes = * - fs_code
.assert fs_own_bytes <= FS_CODE_BYTES, error, "the stand-in is bigger than the real engine"
fs_table:
  .res FS_CODE_BYTES - fs_own_bytes, $EA
