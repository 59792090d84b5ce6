; A stand-in for the FamiStudio sound engine with the same entry points and calling rules: it
; keeps in RAM what the game asked of it, for the tests to read. While a song plays, each update
; writes the first pulse and the noise channel as a song would, silently (volume 0) and with values
; of its own: the pulse's period high byte changes every 8 updates and, like the real engine, is
; written only when it differs from the one written last (famistudio_pulse1_prev).
FAMISTUDIO_SFX_CH0 = 0
FS_PULSE_VOL = $70                  ; duty 1, constant volume 0
FS_PULSE_LO = $AB
FS_NOISE_VOL = $10
FS_NOISE_MODE = $05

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

.segment .string(FAMISTUDIO_CA65_CODE_SEGMENT)
famistudio_init:
  inc fs_inits
  stx fs_data
  sty fs_data+1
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
  rts
famistudio_music_stop:
  inc fs_stops
  lda #0
  sta fs_playing
  rts
famistudio_sfx_init:
  stx fs_sfx_data
  sty fs_sfx_data+1
  rts
famistudio_sfx_play:
  sta fs_sfx
  inc fs_sfx_plays
  rts
famistudio_update:
  inc fs_updates
  bne :+
  inc fs_updates+1
: lda fs_playing
  beq @done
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
