; A stand-in for the FamiStudio sound engine with the same entry points and calling rules: it
; plays nothing and keeps in RAM what the game asked of it, for the tests to read.
FAMISTUDIO_SFX_CH0 = 0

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

.segment .string(FAMISTUDIO_CA65_CODE_SEGMENT)
famistudio_init:
  inc fs_inits
  stx fs_data
  sty fs_data+1
  lda #$FE
  sta fs_song
  rts
famistudio_music_play:
  sta fs_song
  inc fs_plays
  rts
famistudio_music_stop:
  inc fs_stops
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
: rts
