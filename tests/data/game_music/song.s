; songs
music_data_test:
  .byte $00
