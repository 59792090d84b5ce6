; sound effects
sounds:
  .byte $00
