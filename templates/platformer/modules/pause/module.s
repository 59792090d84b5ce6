; The pause module: while the game is paused (Start), the screen is dimmed. The engine's NMI
; writes ppu_mask to PPUMASK at the next vertical blank (a write mid-picture would change it part
; way down).
pause_frame:
  lda paused
  beq @bright
  lda #%11111110                    ; all three colour emphasis bits: the darker paused look
  sta ppu_mask
  rts
@bright:
  lda #%00011110
  sta ppu_mask
  rts
