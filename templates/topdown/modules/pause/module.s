; The pause module: while the game is paused (Start), the screen is dimmed. The engine's NMI
; writes ppu_mask to PPUMASK at the next vertical blank (a write mid-picture would change it part
; way down). ppu_mask is touched only as the game pauses and unpauses, and what it held before
; the pause comes back: other modules' PPUMASK (greyscale, hidden sprites, an emphasis of their
; own) stays theirs on every other frame.
.segment "BSS"
pause_dimmed: .res 1                ; nonzero while the dim look is on
pause_mask:   .res 1                ; ppu_mask as it was when the game paused

.segment "CODE"
pause_frame:
  lda paused
  beq @playing
  lda pause_dimmed
  bne @done                         ; dimmed already
  lda ppu_mask
  sta pause_mask
  ora #%11100000                    ; all three colour emphasis bits: the darker paused look
  sta ppu_mask
  lda #1
  sta pause_dimmed
  rts
@playing:
  lda pause_dimmed
  beq @done
  lda pause_mask
  sta ppu_mask
  lda #0
  sta pause_dimmed
@done:
  rts
