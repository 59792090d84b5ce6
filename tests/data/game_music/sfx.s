; sound effects
sounds:
  .byte "FX", $00
