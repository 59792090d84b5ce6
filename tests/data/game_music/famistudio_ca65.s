; A stand-in for the FamiStudio sound engine with the same entry points and calling rules: it
; keeps in RAM what the game asked of it, for the tests to read. While a song plays, each update
; writes the first pulse and the noise channel as a song would, silently (volume 0) and with values
; of its own: the pulse's period high byte changes every 8 updates and, like the real engine, is
; written only when it differs from the one written last (famistudio_pulse1_prev).
;
; Like the real engine it is configured here, in a config section that a game skips by setting
; FAMISTUDIO_CFG_EXTERNAL = 1 (then the game sets everything), and it reads its songs by the
; features turned on: each update reads one note of the song's stream (fs_note, fs_rows), after
; the feature commands before it (fs_feats), each with one parameter byte. A command of a feature
; that is off is data it can't read: it loses its place and never returns from the update, which
; freezes the game as the real engine does when its features don't match the songs.
;
; The music data: the mark "FS", the number of songs with a stream, then their addresses (song 0
; first). A stream: notes $01-$7F, feature commands $81-$86 (release notes, volume track, pitch
; track, slide notes, vibrato, arpeggio) and $00: back to the start. A song past the streams plays
; no notes. The effects data starts with the mark "FX". The engine reads both through their
; addresses whenever it is called (init, play, each update of a song, an effect's play), so a
; game that keeps them in a switched bank must have that bank mapped then: with another one there
; the marks are wrong, and the stand-in loses its place for good (fs_lost = 1), as the real engine
; goes astray reading other data as songs.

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

; A test can make each update take about FS_BUSY cycles in all (a line before this file's own),
; as long as the real engine's busiest updates take (a real song measured a median of 1,370, a
; peak of 3,562); the stand-in's own reading takes about 150 of them.
.ifndef FS_BUSY
FS_BUSY = 0
.endif
FS_BUSY_STEPS = (FS_BUSY - 160) / 5 ; 5-cycle turns of the busy loop

FAMISTUDIO_SFX_CH0 = 0
FS_PULSE_VOL = $70                  ; duty 1, constant volume 0
FS_PULSE_LO = $AB
FS_NOISE_VOL = $10
FS_NOISE_MODE = $05

.segment .string(FAMISTUDIO_CA65_ZP_SEGMENT)
fs_ptr:      .res 2                 ; where the song's stream is read
fs_head:     .res 2                 ; the music or effects data whose mark is read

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

.segment .string(FAMISTUDIO_CA65_CODE_SEGMENT)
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
.if FS_BUSY >= 200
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
