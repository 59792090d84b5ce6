; The pause module: while the game is paused (Start), the screen is dimmed. The engine's NMI
; writes ppu_mask to PPUMASK at the next vertical blank (a write mid-picture would change it part
; way down). ppu_mask is touched only as the game pauses and unpauses, and unpausing takes back
; only the emphasis bits pausing set: other modules' PPUMASK (greyscale, hidden sprites, an
; emphasis of their own) stays theirs, whether they change it before the pause or while paused
; (their frame hooks run paused or not).
.segment "BSS"
pause_dimmed: .res 1                ; nonzero while the dim look is on
pause_bits:   .res 1                ; the emphasis bits pausing set (ppu_mask didn't have them)

.segment "CODE"
pause_frame:
  lda paused
  beq @playing
  lda pause_dimmed
  bne @done                         ; dimmed already
  lda ppu_mask                      ; all three colour emphasis bits: the darker paused look;
  and #%11100000                    ; those not on already are the ones to take back
  eor #%11100000
  sta pause_bits
  ora ppu_mask
  sta ppu_mask
  lda #1
  sta pause_dimmed
  rts
@playing:
  lda pause_dimmed
  beq @done
  lda pause_bits
  eor #$FF
  and ppu_mask
  sta ppu_mask
  lda #0
  sta pause_dimmed
@done:
  rts
