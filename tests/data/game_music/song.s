; songs
music_data_test:
  .byte "FS", 4
  .word song_level, song_title, song_level, song_level
song_title:
  .byte $81, $05, $30, $82, $0F, $31, $83, $02, $84, $10, $32, $85, $03, $86, $47, $33, $00
song_level:
  .byte $40, $86, $37, $41, $00
