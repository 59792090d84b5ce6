; The pause module: while the game is paused (Start), the screen is dimmed.
pause_frame:
  lda paused
  beq @bright
  lda #%11111110                    ; all three colour emphasis bits: the darker paused look
  sta PPUMASK
  rts
@bright:
  lda #%00011110
  sta PPUMASK
  rts
