; engine_nmi.s - the console's side of a frame: the scroll at the picture's top and the sprite-0
; split under an NROM HUD, the vertical blank's PPU buffer, the MMC3's banks, the split bands'
; IRQ tables, and the entry points (reset, NMI, IRQ) in the fixed last page.

; The scroll the picture starts with at its top: the camera's (view_x, view_ctrl), with split
; bands the first band's X, over a sprite-0 HUD 0, 0 (sprite0_split in the NMI then sets the camera's);
; with the status bar on, nametable 2 (the bar) from its row 0 (its IRQ then sets the camera's).
top_scroll:
.if STATUS_BAR
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #CTRL_ON
  ldx bar_on
  beq :+
  ora #2
: sta PPUCTRL
.elseif SPLITS
  ldx #0
  lda #CTRL_ON
  ldy split_on
  beq :+
  ldx walk_x
  lda walk_ctrl
: stx PPUSCROLL
  ldy #0
  sty PPUSCROLL
  sta PPUCTRL
.elseif SPR0_SPLIT
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #CTRL_ON                      ; (the PPU address writes changed the nametable bits)
  sta PPUCTRL
.else
  lda view_x
  sta PPUSCROLL
.if SMOOTH_V
  lda view_y
.else
  lda #0
.endif
  sta PPUSCROLL
  lda view_ctrl                     ; (the PPU address writes changed the nametable bits)
.if WORLD_LAYOUT
  ora nt_shown                      ; (a top-down screen change switches the nametable)
.endif
  sta PPUCTRL
.endif
  rts

; The vertical blank's PPU work ends before the pre-render line, where the picture starts (its
; fetches, and its copy of the scroll): 20 lines of 341 dots from the NMI, 2273 CPU cycles, less
; the interrupt's own 7 and up to 6 of the instruction it waits for: 2260 from the handler's first
; instruction (VBLANK_CYCLES). What the blank holds at most (MMC3 split bands' and a column's
; worst, the sprites' DMA, the CHR animation's banks, the scroll) leaves the rest to vram_buf's
; runs: flush_vram writes the whole runs that fit in the budget the NMI counts down (nmi_tmp, in
; tile writes: a HUD in both nametables pays two) and leaves the rest, in order, to the next
; vertical blanks. The costs below are each part's worst, in cycles; engine.s's header and the
; HUD test (every nametable and scroll write before VBLANK_CYCLES) keep them true.
VBLANK_CYCLES = 20 * 341 / 3 - 7 - 6
VRAM_BYTE = 15 + HUD_TWICE * 15     ; a tile's write (each nametable's)
VRAM_RUN = 4                        ; a run's own cost (its address, the budget's check), in tiles
; Always: the handler's entry and the budget, the buffer's end, PPUMASK, the top's scroll; the
; split IRQ armed (its first band's scroll) or the status bar's, the Y scroll (smooth up / down),
; the CHR animation's banks; and a margin.
NMI_BASE = 150 + SPLITS * 120 + STATUS_BAR * 40 + SMOOTH_V * 120 + (MAPPER = 4 && CHR_ANIM_COUNT > 0) * 60
; A new camera (scroll_all): the split bands' X, and a wavy band's 16 steps round it.
NMI_SCROLL = 60 + SPLITS * (WALKS * 22 + 480)
NMI_DMA = 540                       ; the OAM page's DMA (513 or 514) and its start
VRAM_FULL = (VBLANK_CYCLES - NMI_BASE) / VRAM_BYTE
VRAM_SCROLL = (NMI_SCROLL + VRAM_BYTE - 1) / VRAM_BYTE
VRAM_DMA = (NMI_DMA + VRAM_BYTE - 1) / VRAM_BYTE
.if !WORLD_LAYOUT
VRAM_COLUMN = (260 + COL_ROWS * 8 + VRAM_BYTE - 1) / VRAM_BYTE
.else
VRAM_COLUMN = 0
.endif
; A HUD field's run (10 tiles at most) fits in any blank without a new column (at the walk speeds
; the engine holds, at least every other blank), so the buffer always moves on.
.assert VRAM_FULL - VRAM_SCROLL - VRAM_DMA >= 10 + VRAM_RUN, error, "the vertical blank has no room for a HUD field"
.assert WORLD_LAYOUT = 0 || VRAM_FULL - VRAM_DMA >= 64 + VRAM_RUN, error, "no room for a screen's attribute bytes"
.assert VRAM_FULL < 256, error, "the buffer's budget is a byte"

; Writes vram_buf (runs of .byte high, low, length, tiles; 0 ends) into the PPU from vram_at on:
; the whole runs the budget in nmi_tmp holds (each its length + VRAM_RUN), the rest waiting at
; vram_at for the next call; vram_ready goes to 0 at the buffer's end.
flush_vram:
  ldx vram_at
@run:
  lda vram_buf, x
  beq @done
  lda nmi_tmp
  sec
  sbc vram_buf + 2, x
  bcc @later
  sbc #VRAM_RUN
  bcc @later
  sta nmi_tmp
.if HUD_TWICE
  txa                               ; a HUD in both nametables: $2400's rows too
  pha
  lda #$04
  jsr @copy
  pla
  tax
  lda #$00
  jsr @copy
  jmp @run
@copy:
  ora vram_buf, x
.else
  lda vram_buf, x
.endif
  sta PPUADDR
  lda vram_buf + 1, x
  sta PPUADDR
  ldy vram_buf + 2, x
: lda vram_buf + 3, x
  sta PPUDATA
  inx
  dey
  bne :-
  inx
  inx
  inx
.if HUD_TWICE
  rts
.else
  bne @run                          ; (X past a run: never 0)
.endif
@later:
  stx vram_at
  rts
@done:
  lda #0
  sta vram_ready
  sta vram_at
  rts

.if MAPPER = 4
; Puts the 16 KB bank in A at $8000-$BFFF (two 8 KB MMC3 banks). Every write to $8000 keeps
; bit 6 clear (PRG mode 0): $C000-$FFFF stay the last 16 KB, with the code, the vectors and the
; DPCM samples, whatever bank the screens switch in. The MMC3's registers can't be read, so the
; bank goes in prg_map and each $8000 value in bank_sel before the write: the NMI that maps the
; music's bank for the sound engines puts both back, also between a $8000 write and its $8001.
map_bank:
  sta prg_map
  asl a
  ldx #6
  stx bank_sel
  stx $8000
  sta $8001
  ora #1
  inx
  stx bank_sel
  stx $8000
  sta $8001
  rts

; Background tiles from the 1 KB bank A (two 2 KB banks), sprites from SPR_CHR (four 1 KB banks).
map_chr:
  ldx #0
  stx bank_sel
  stx $8000
  sta $8001
  inx
  clc
  adc #2
  stx bank_sel
  stx $8000
  sta $8001
  ldx #2
  lda #SPR_CHR
: stx bank_sel
  stx $8000
  sta $8001
  clc
  adc #1
  inx
  cpx #6
  bne :-
  rts

.if CHR_ANIM_COUNT > 0
; In the vertical blank: the CHR animation's banks chr_animate chose (chr_new: bit 0 R0, bit 1
; R1), then $8000 as the interrupted code left it (it may be between a $8000 write and its $8001:
; see map_bank).
chr_write:
  lsr chr_new
  bcc :+
  ldx #0
  stx $8000
  lda chr_bank
  sta $8001
: lsr chr_new
  bcc :+
  ldx #1
  stx $8000
  lda chr_bank + 1
  sta $8001
: lda bank_sel
  sta $8000
  rts
.endif
.endif

.if SPLITS
; The split bands of the screen on show (each screen change, rendering off): each band's X
; scroll from the split tables with the camera at this screen (screen * 256 in the level): a
; fixed band its own x; the main band (and a wavy one's middle) the camera's; a parallax band x +
; camera * speed / 16; the band above the first split camera * TOP_SPEED / 16. Of X only 9 bits
; count (two screens across). Then the MMC3 counts between the IRQs, one per band and one per
; 2-line step of a wavy band. Each IRQ comes at the end of the line two above its band and sets
; the band's whole scroll in the next line's horizontal blank (see irq), so the band shows its X
; from its first line on.
split_setup:
  lda #0
  sta has_wave
  lda #$FF                          ; (the wave steps' PPUCTRL not written yet: scroll_all)
  sta wave_ctrl
.if HUD_WALK
  lda #0                            ; the top HUD: still
  sta next_x
  sta walk_left
  lda #CTRL_ON
  sta next_ctrl
  lda #$FF
  sta walk_wave
.endif
  lda #0
  jsr band_scroll
  ldx #0                            ; the band (0 the top band); Y its entry
@band:
  txa
  clc
  adc #HUD_WALK
  tay
  lda split_line, x                 ; the band's first line (tmp4) and the next one's (tmp5)
.if HUD_WALK
  cpx #0
  bne :+
  lda #HUD_ROWS * 8
:
.endif
  sta tmp4
  sta walk_line, y
  lda #240
  cpx #SPLIT_COUNT
  bcs :+
  lda split_line + 1, x
: sta tmp5
  lda #$FF                          ; not wavy: one IRQ
  sta walk_wave, y
  lda #1
  sta tmp3
  lda band_mode, x
  cmp #3
  bne @count
  cpx #0
  beq @count
  sta has_wave                      ; (non-zero)
  lda tmp4                          ; wavy: its steps, and the wave index of its first line
  lsr a
  and #15
  sta walk_wave, y
  lda band_waves, x
  beq @count
  sta tmp3
@count:
  lda tmp3                          ; the count from its last IRQ to the next band's:
  asl a                             ; next line - its line - 2 * steps + 1
  sta tmp
  lda tmp5
  sec
  sbc tmp4
  sec
  sbc tmp
  clc
  adc #1
  sta walk_after, y
  lda tmp3
  sec
  sbc #1
  sta walk_left, y
  beq :+
  lda #1                            ; 2 lines a step
  bne :++
: lda walk_after, y
: sta walk_latch, y
  inx
  cpx #SPLIT_COUNT + 1
  beq :+
  jmp @band
: ; Entry 0's count, which the NMI sets: the first band's line - 1, as the PPU's pre-render line
  ; counts too (so this IRQ also comes two lines above its band).
.if HUD_WALK
  lda #HUD_ROWS * 8 - 1
.else
  lda split_line + 1
  sec
  sbc #1
.endif
  sta walk_latch
  lda #1
  sta split_on
  rts

; Each band's X scroll for the camera into next_x and next_ctrl (the NMI takes them with the
; frame's scroll): a fixed band its own x; the main band (and a wavy one's middle) the camera's;
; a parallax band x + camera * speed / 16; the band above the first split camera * TOP_SPEED / 16.
; Of X only 9 bits count (two screens across). A = 0: every band; else the fixed ones, which
; never move, keep theirs.
band_scroll:
  sta tmp4
  ldx #0                            ; the band (0 the top band)
@band:
  lda #0
  sta tmp
  sta tmp2
  lda band_mode, x
  cpx #0
  bne :+
.if SPLIT_COUNT > 0
  lda #2                            ; the top band moves at TOP_SPEED
.else
  lda #1                            ; (no splits: the one band is the main band)
.endif
: cmp #2
  beq @parallax
  cmp #0
  bne :+
  lda tmp4
  beq @offset
  jmp @next
: lda cam_x                         ; main and wavy: with the camera
  sta tmp
  lda cam_x+1
  sta tmp2
  jmp @x
@parallax:
  lda band_speed, x
  cpx #0
  bne :+
  lda #TOP_SPEED
: cmp #16                           ; the most usual speeds at once: 1 (the camera) and 0.5
  bne :+
  lda cam_x
  sta tmp
  lda cam_x+1
  sta tmp2
  jmp @offset
: cmp #8
  bne :+
  lda cam_x+1
  lsr a
  sta tmp2
  lda cam_x
  ror a
  sta tmp
  jmp @offset
: ldy #4                            ; camera * speed / 16 (speed 0-32): of X only 9 bits count,
  cmp #0                            ; so the product's low 16 bits are enough. The speed's
  beq @offset                       ; factors of 2 take the place of the division's shifts
@even:                              ; (speed 16: the camera itself, no shift and one add)
  lsr a
  bcs @odd
  dey
  bne @even
  beq @times_a                      ; (speed 16 or 32: 1 or 2, no shift)
@odd:
  rol a                             ; the bit shifted out back in
@times_a:
  sta tmp5
  sty tmp3                          ; the shifts right still to do
  lda cam_x
  sta ptr2
  lda cam_x+1
  sta ptr2+1
@times:
  lsr tmp5
  bcc :+
  lda tmp
  clc
  adc ptr2
  sta tmp
  lda tmp2
  adc ptr2+1
  sta tmp2
: asl ptr2
  rol ptr2+1
  lda tmp5
  bne @times
  ldy tmp3
  beq @offset
: lsr tmp2
  ror tmp
  dey
  bne :-
@offset:
  lda tmp
  clc
  adc band_offl, x
  sta tmp
  lda tmp2
  adc band_offh, x
  sta tmp2
@x:
  txa
  clc
  adc #HUD_WALK
  tay
  lda tmp
  sta next_x, y
  lda tmp2
  and #1
  ora #CTRL_ON
  sta next_ctrl, y
@next:
  inx
  cpx #SPLIT_COUNT + 1
  beq :+
  jmp @band
: rts

; At each vertical blank: the counter loaded for the first IRQ (its reload on the pre-render
; line) and the first band's scroll ready for it; nothing while no play screen shows.
split_arm:
  lda split_on
  bne :+
  sta $E000
  rts
: lda walk_latch
  sta $C000
  sta $C001                         ; reloaded on the pre-render line
  ldy #1
  sty irq_n
  ; (falls into split_ready)

; Y = the band entry the next band-start IRQ sets: its X and PPUCTRL into irq_x and irq_ctrl (a
; wavy band's first step from the wave table: its first line's index, moving on every other
; frame), its first line, and its wavy steps, last count and PPUCTRL (ready, so that the IRQ
; starting it has little to do), and the IRQ on; after the last band the IRQ stays off until
; the next frame.
split_ready:
  cpy #WALKS
  bcs @off
  sta $E001
  lda #$FF                          ; (the IRQ that starts a band knows it by this)
  sta irq_left
  lda walk_latch, y                 ; the count that IRQ sets (to its band's next IRQ)
  sta irq_latch
  lda walk_line, y
  sta irq_line
  lda walk_left, y
  sta irq_steps
  lda walk_after, y
  sta irq_after
  lda walk_ctrl, y
  sta irq_wctrl
  lda walk_wave, y
  bmi @plain
  sta irq_wave
  lda walk_left, y
  sta tmp_irq
  lda nmi_count
  lsr a
  clc
  adc irq_wave
  and #15
  sta irq_wave
  tay
  lda wave_cr, y
  sta irq_ctrl
  lda wave_xr, y
  sta irq_x
  lda #1                            ; its second step repeats the first (and isn't its last):
  sta irq_stride                    ; no IRQ for it, the first's scroll goes on (split_step)
  lda tmp_irq
  cmp #2
  bcc :+
  lda wave_same, y
  beq :+
  inc irq_wave
  inc irq_stride
  lda #3
  sta irq_latch
: rts
@plain:
  lda walk_x, y
  sta irq_x
  lda walk_ctrl, y
  sta irq_ctrl
  rts
@off:
  sta $E000
  rts

; The wave of a wavy band, in pixels per 2-line step (the Scroll Preview's): X's low byte, and
; whether it is below 0 (X's bit 8 then flips, as the camera's low byte is 0).
wave_x:
  .lobytes 0, 1, 2, 2, 3, 2, 2, 1, 0, -1, -2, -2, -3, -2, -2, -1
wave_flip:
  .byte 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1
; 1 where the next step's X is the same (its IRQ is left out: the scroll goes on).
wave_same:
  .byte 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0
.endif

.if STATUS_BAR
; At each vertical blank (and as a play screen's rendering starts): the counter loaded for the
; status bar's IRQ, which comes at the end of line BAR_LINE - 2 (the pre-render line counts too);
; nothing while no play screen shows.
bar_arm:
  ldx #0
  stx bar_irq
  lda bar_on
  beq :+
  lda #BAR_LINE - 1
  sta $C000
  sta $C001                         ; reloaded on the pre-render line
  sta $E001
  rts
: sta $E000
  rts
.endif

; ---------------------------------------------------------------------------------------------
; The entry points, in the fixed last page (the linker configurations' FIXED area, $FE00 on):
; at power-on the MMC3's bank registers and PRG mode are undefined and only $E000-$FFFF is
; mapped for sure, so reset, nmi and irq live there, and reset sets the bank mode before
; anything else runs from $8000-$DFFF.
.segment "FIXED"

.if SPR0_SPLIT
; In the NMI after the vertical blank's PPU work, before the sounds' step (which can take
; thousands of cycles, past the hit; after it for a hit low enough: SPR0_AFTER_SOUND), on every
; frame of play, lag frames too: the camera's scroll for the lines under the HUD, set in the
; horizontal blank after the HUD's last line. A scroll write mid-picture changes the fine X at
; once but the coarse X only at the line's end, so, as the MMC3's IRQ does, the whole scroll goes
; in through PPUADDR: its first two writes (the nametable and the first level line's Y) only
; change the PPU's latch, which the lines take only the nametable from, and the HUD's rows are in
; both nametables; so they go in early, once the picture has started (after the pre-render line,
; which takes the latch's Y). The last two (X,
; then the low PPUADDR byte, which loads it all) wait for sprite 0's hit on the HUD's pixel that
; is solid whatever its fields show (HUD_SPR0_X / Y, the build's choice) and then a fixed delay to
; the HUD's last line's horizontal blank. The last frame's hit, which clears on the pre-render
; line, marks that line (found clear already, the line has started: the vertical blank's work or
; the sound update ran past it); without one (a missed hit) the early writes wait for this
; frame's hit, and a screen's first frame waits a fixed time instead (sprite0_first). A time-out
; a line past the hit's line bounds the wait, and the split then follows as after the hit, a
; line or two late. That needs the polls' start known: the pre-render line the last frame's hit
; marks, or without that hit (a module hides the sprites, or moves sprite 0 away) the vertical
; blank's work made as long every frame: its parts count their cycles off nmi_tmp's budget, and
; what the budget has left is spent here (30 cycles a tile: SPR0_PAD_READ). The code sits at the
; start of the fixed last page, so that no branch of its cycle-counted waits crosses a page (a
; cycle more each time).
SPR0_LAST = HUD_ROWS * 8 - 1        ; the HUD's last line
; From the hit's read: the X write at dot 265-286 of the last line (its blank starts at dot 257;
; the next line's first tiles are fetched from dot 321).
SPR0_DELAY = (263 + (SPR0_LAST - HUD_SPR0_Y) * 341 - HUD_SPR0_X) / 3 - 7
; The polls (8 reads, 53 cycles) from about 140 cycles into the pre-render line to a line past
; the hit's: a time-out then takes the hit's delay, and the split lands 1 to 1.4 lines late.
SPR0_POLLS = ((HUD_SPR0_Y + 2) * 341 / 3 - 140) / 53 + 1
; Without the last frame's hit: the pre-render line starts 20 lines after the vertical blank's,
; less the interrupt's 7 cycles and about 3 of the instruction it waits for; the first poll's read
; comes 725 cycles after the NMI's first instruction and the budget's tiles (30 cycles each), the
; middle of what the NMI's paths to it take (a column, vram_buf's runs, a camera that didn't
; move: about 60 cycles either side). The polls then end 30 cycles short of a line past the
; hit's line, so that a time-out's split lands at most 2 lines late.
SPR0_PRE = 20 * 341 / 3 - 7 - 3
SPR0_PAD_READ = 725 + VRAM_BYTE * (VRAM_FULL - VRAM_DMA)
SPR0_POLLS_PAD = (SPR0_PRE + (HUD_SPR0_Y + 2) * 341 / 3 - 30 - SPR0_PAD_READ) / 53 + 1
.assert VRAM_BYTE = 30, error, "spr0_unmarked spends the budget at 30 cycles a tile"
.assert SPR0_PAD_READ + 60 < SPR0_PRE + 113, error, "the polls would start after line 0's hit"
; A hit on line 44 or lower comes at least 7380 cycles into the blank, well after its PPU work
; (2300 at most) and the busiest sound update (3600): the NMI steps the sounds first, and the
; main loop starts as soon as the split is done. (A hit before the split's first look would pass
; for the last frame's, and the split would wait a whole frame.) Not so after a frame without
; the hit: its split needs the blank's budget, so it goes first.
SPR0_AFTER_SOUND = HUD_SPR0_Y >= 44

; Exactly n CPU cycles (n 1 takes 2; n 0 none), with X and nmi_tmp.
.macro spr0_wait n
  .local full, rest, k, left
  full .set 0
  .if n >= 1284 + 4 + 7
  full .set (n - 4 - 7) / 1284
  .endif
  rest .set n
  .if full > 0
  rest .set n - (full * 1284 + 4)
  ldx #full                         ; 1284 cycles a turn, 4 more in all
  stx nmi_tmp
: ldx #255
: dex
  bne :-
  dec nmi_tmp
  bne :--
  .endif
  .if rest > 1281                   ; (more than one 8-bit loop: two)
  ldx #128                          ; 641 cycles
: dex
  bne :-
  rest .set rest - 641
  .endif
  left .set rest
  .if rest >= 12
  k .set (rest - 1) / 5             ; 5k + 1 cycles
  left .set rest - (5 * k + 1)
  .if left = 1
  k .set k - 1
  left .set 6
  .endif
  ldx #<k
: dex
  bne :-
  .endif
  .if left & 1 && left > 1          ; the rest: a 3-cycle read and 2-cycle nops
  bit tmp
  left .set left - 3
  .endif
  .repeat (left + 1) / 2
  nop
  .endrepeat
.endmacro

; A screen's first frame (show_screen, just after rendering_on turned the picture on in the
; vertical blank, about 570 cycles into it): no hit marks the pre-render line, so a fixed wait
; takes the early writes past its dot 304 (2375 cycles into the blank), well before a hit on
; line 1 (2500).
sprite0_first:
  spr0_wait 1820
  jsr spr0_values
  jmp spr0_marked

sprite0_split:
  ldx nmi_tmp                       ; the budget left (spr0_values takes nmi_tmp)
  jsr spr0_values
  bit PPUSTATUS
  bvs :+
  lda spr0_seen                     ; the last frame's hit has cleared already: the pre-render
  bne spr0_past                     ; line has started
  beq spr0_unmarked                 ; (no hit last frame)
: bit PPUSTATUS                     ; the last frame's hit clears on the pre-render line
  bvs :-
spr0_past:
  ldx #22                           ; past that line's dot 304, where it takes the latch's Y
: dex
  bne :-
spr0_marked:
  lda nmi_tmp
  sta PPUADDR
  lda #TOP_LINE
  sta PPUSCROLL
  lda view_x
  ldx #SPR0_POLLS
  stx spr0_seen                     ; (0 again at a time-out)
: .repeat 8
  bit PPUSTATUS                     ; a read every 6 cycles (11 across the loop's end)
  bvs spr0_hit
  .endrepeat
  dex
  bne :-
  stx spr0_seen
spr0_hit:                           ; (and the time-out: the split a line or two late)
.if SPR0_DELAY >= 19
  ldx #3                            ; 19 cycles: as long as spr0_late's early writes and jump
: dex
  bne :-
  bit tmp
spr0_delay:
  spr0_wait SPR0_DELAY - 19
.else
  spr0_wait SPR0_DELAY
.endif
  sta PPUSCROLL                     ; X: the fine part at once
  sty PPUADDR                       ; and the whole scroll, 4 cycles later
  rts
spr0_unmarked:
  txa                               ; the budget's tiles left, 30 cycles each: the polls start
  beq :+++                          ; at the same cycle whatever the blank held
: ldy #4
: dey
  bne :-
  nop
  nop
  dex
  bne :--
: jsr spr0_values                   ; (the wait took Y)
  ldx #SPR0_POLLS_PAD
  stx spr0_seen
: .repeat 8
  bit PPUSTATUS
  bvs spr0_late
  .endrepeat
  dex
  bne :-
  stx spr0_seen
spr0_late:                          ; (and the time-out)
  lda nmi_tmp
  sta PPUADDR
  lda #TOP_LINE
  sta PPUSCROLL
  lda view_x
.if SPR0_DELAY >= 19
  jmp spr0_delay
.else
.if SPR0_DELAY > 16
  spr0_wait SPR0_DELAY - 16
.endif
  sta PPUSCROLL
  sty PPUADDR
  rts
.endif

; nmi_tmp = the PPUADDR byte of the nametable and the first level line's Y; Y = the last one:
; coarse Y's low bits and coarse X.
spr0_values:
  lda view_ctrl
  and #3
  asl a
  asl a
  sta nmi_tmp
  lda view_x
  lsr a
  lsr a
  lsr a
  ora #<((TOP_LINE & $F8) << 2)
  tay
  rts
sprite0_end:
.assert sprite0_end - sprite0_first <= 256, error, "sprite0_split leaves the fixed page's first 256 bytes"
.endif

reset:
  sei
  cld
.if MAPPER = 4
  lda #0                            ; PRG mode 0: $C000-$DFFF fixed too (the second-last bank)
  sta $8000
.endif
  jmp power_on

; At every vertical blank: the split IRQ armed for the next picture (first, so that it is in
; place before the PPU's first fetches whatever else the blank holds), the HUD's changed tiles,
; the sprites (only a page draw_sprites has finished), PPUMASK (a mid-picture write would change
; the picture part way down), the scroll of the picture's top.
nmi:
  pha
  txa
  pha
  tya
  pha
  lda #VRAM_FULL - VRAM_DMA         ; the buffer's budget, less each part's below that runs
  sta nmi_tmp                       ; (the sprites' DMA comes nearly every blank)
.if !WORLD_LAYOUT
  lda scroll_new                    ; a finished frame: its scroll (and bands) from now on
  beq :+
  jsr scroll_take
.if SMOOTH_V
  lda rw_go                         ; the row that frame's camera brought in
  beq :+
  jsr row_write
  lda #1
: sta nmi_row
.endif
:
.endif
.if SPLITS
  jsr split_arm
.endif
.if STATUS_BAR
  jsr bar_arm
.endif
.if MAPPER = 4 && CHR_ANIM_COUNT > 0
  lda chr_new                       ; the CHR animation's banks, before the picture starts
  beq :+
  jsr chr_write
:
.endif
.if !WORLD_LAYOUT
  lda col_hi                        ; a column the camera brought in
  beq :+
  jsr column_write
  lda nmi_tmp
  sec
  sbc #VRAM_COLUMN
  sta nmi_tmp
:
.endif
  lda oam_ready
  beq :+
  lda #0
  sta OAMADDR
  lda #>oam
  sta OAMDMA
  bne :++                           ; (always)
.if WORLD_LAYOUT
: lda #VRAM_FULL                    ; no DMA (a screen change's rows): its time is the buffer's
  sta nmi_tmp
.else
: lda nmi_tmp                       ; no DMA (a page half drawn): its time is the buffer's (the
  clc                               ; budget also times the sprite-0 split without a hit)
  adc #VRAM_DMA
  sta nmi_tmp
.endif
: lda vram_ready
  beq :+
.if SMOOTH_V
  lda nmi_row                       ; a row's blank: the HUD's tiles wait for the next one
  bne :+
.endif
  jsr flush_vram
  bit PPUSTATUS
: lda picture_on                    ; 0: rendering_off waits for this vertical blank
  beq :+
  lda ppu_mask
: sta PPUMASK
  jsr top_scroll
.if SPR0_SPLIT
.if SPR0_AFTER_SOUND = 0
  lda spr0_on                       ; a play screen shows: its HUD split, before the sounds
  beq :+
  jsr sprite0_split
:
.else
  lda spr0_on                       ; a hit that can't come (none last frame, the sprites hidden,
  beq @sounds_first                 ; sprite 0 away): the split times itself by the blank's
  lda spr0_seen                     ; budget or the pre-render line, so it goes before the sounds
  beq @split_first
  lda ppu_mask
  and #$10
  beq @split_first
  lda oam
  cmp #HUD_SPR0_Y - 1
  bne @split_first
  lda oam + 3
  cmp #HUD_SPR0_X
  beq @sounds_first
@split_first:
  jsr sprite0_split
  lda #1
  bne :+                            ; (always; on the stack: the split is done)
@sounds_first:
  lda #0
: pha
.endif
.endif
  lda #1
  sta frame_ready
  inc nmi_count
.if IRQ_ON
  cli                               ; the split IRQs come on time while the sounds update
.endif
  lda snd_lock                      ; after the PPU's writes: the sounds' step, unless the main
  bne :+                            ; code is inside a sound engine (it does the step on leaving)
.if MUSIC_BANKED
  lda #6                            ; the songs' and effects' bank for the sound engines (its
  sta $8000                         ; second 8 KB only when they take it), then the interrupted
  lda #MUSIC_BANK * 2               ; code's bank and $8000 value back (it may be between a
  sta $8001                         ; $8000 write and its $8001: see map_bank); the IRQ, which
.if MUSIC_WIDE                      ; may come meanwhile, touches neither
  lda #7
  sta $8000
  lda #MUSIC_BANK * 2 + 1
  sta $8001
.endif
  jsr sound_frame
  lda #6
  sta $8000
  lda prg_map
  asl a
  sta $8001
.if MUSIC_WIDE
  ora #1
  ldx #7
  stx $8000
  sta $8001
.endif
  lda bank_sel
  sta $8000
.else
  jsr sound_frame
.endif
  jmp :++
: inc snd_missed
:
.if SPR0_SPLIT
.if SPR0_AFTER_SOUND
  pla                               ; a play screen shows: its HUD split (the hit comes after
  bne :+                            ; the busiest sound update), unless it went first
  lda spr0_on
  beq :+
  jsr sprite0_split
:
.endif
.endif
  pla
  tay
  pla
  tax
  pla
  rti

; The MMC3's scanline IRQ, at the end of the line two above a band (or above a wavy band's next
; 2-line step). A PPUSCROLL write alone takes the X's fine part (0-7) at once and its coarse part
; only at the end of the next line, which shifts that line by up to 8 pixels; so the IRQ sets
; the whole scroll through PPUADDR: its first two writes (nametable, Y) change only the PPU's
; latch, then it waits for the next line's horizontal blank (the line above the band) and there
; writes X and the last PPUADDR byte, which loads the scroll at once, 12 dots apart. The
; hardware's window is dots 257-320 (the next line's first tiles are fetched from dot 321): from
; the counter's clock (dot 260) the handler starts 8-18 cycles later (the interrupted
; instruction, a DMC fetch) and the X write comes 108-110 cycles after its start, on dots
; 267-303. The handler takes most of a wavy band's 2-line steps, so the wait for the blank works
; out the step after (fixed-length work in place of a delay loop): keep what follows the writes short.
; The count to the next IRQ goes in first, before the next line's clock reloads the counter.
; Then the next IRQ's scroll, line and count. A and Y are kept; X is never touched.
irq:
.if SPLITS
  pha                               ; cycle 3 of the handler
  sty irq_sy                        ; 6
  lda irq_latch
  sta $C000                         ; 13: the count from this IRQ to the next
  sta $E000                         ; acknowledged
  sta $E001                         ; 21: and on for the next (off again after the last band)
  bit PPUSTATUS                     ; 25: the PPUADDR's first write comes next
  lda irq_ctrl                      ; the nametable: X's bit 8
  and #3
  asl a
  asl a
  sta PPUADDR                       ; 38
  lda irq_line
  sta PPUSCROLL                     ; 45: Y = the band's first line
  and #$F8                          ; coarse Y's low bits and coarse X: the last PPUADDR byte
  asl a
  asl a
  sta irq_lo
  lda irq_x
  lsr a
  lsr a
  lsr a
  ora irq_lo
  sta irq_lo                        ; 69
  inc irq_wave                      ; the wait for the blank does a wavy step's work: the next
  lda irq_wave                      ; step's X and PPUCTRL (a band's start sets the wave anew,
  and #15                           ; so only a wavy band's next step reads them)
  tay
  lda wave_xr, y                    ; (a table crossing a page costs a cycle here and below)
  sta irq_nx
  lda wave_cr, y
  nop                               ; (the X write's place: see above)
  sta irq_nctrl                     ; 98-100
  lda irq_x
  ldy irq_lo                        ; 104-106
  sta PPUSCROLL                     ; written on cycle 108-110: fine X at once
  sty PPUADDR                       ; and the rest, 4 cycles later
  lda irq_left                      ; the steps of the band after the one just written
  bpl @step
  inc irq_n                         ; ($FF: a band starts) its steps after the first when wavy
  lda irq_steps
  sta irq_left
  beq @last
  bne @wave
@step:
  beq @last
@wave:                              ; the next step written: irq_stride on (a step whose X
  lda irq_left                      ; repeats the one before gets no IRQ)
  sec
  sbc irq_stride
  sta irq_left                      ; the steps after it
  lda irq_stride
  asl a
  adc irq_line                      ; (C clear)
  sta irq_line
  lda irq_nx
  sta irq_x
  lda irq_nctrl
  sta irq_ctrl
  ldy irq_left                      ; the count its IRQ sets: to the next step written, or after
  beq @after                        ; the band's last step to the next band
  lda #1
  sta irq_stride
  cpy #2
  bcc @latch
  lda irq_wave
  and #15
  tay
  lda wave_same, y
  beq :+
  inc irq_wave                      ; (its IRQ looks up the step after the one it leaves out)
  inc irq_stride
  lda #3
  bne @latch
: lda #1
  bne @latch
@after:
  lda irq_after
  jmp @latch
@last:
  ldy irq_n                         ; the next band: its scroll, and its count
  jsr split_ready
  jmp @counted
@latch:
  sta irq_latch
@counted:
  ldy irq_sy
  pla
.endif
.if STATUS_BAR
  ; The status bar's bottom: the world from line BAR_LINE on, at the camera (view_x, view_ctrl)
  ; and its nametable line bar_y, through PPUADDR as a band's IRQ does: nametable and Y first,
  ; then X and the last PPUADDR byte in the next line's horizontal blank (the X write on cycle
  ; 109 of the handler, see above). When the world's nametable line 239 shows above the screen's
  ; bottom, a second IRQ (bar_irq) the line before goes on from nametable line 0 of the world's
  ; nametable the same way (four-screen VRAM: the PPU's own wrap would go into the bar's); when
  ; line 239 is BAR_LINE's own (bar_n 0), this IRQ does it a line later, too soon for a second.
  pha                               ; 3
  txa
  pha                               ; 8
  lda bar_irq                       ; 11
  bne @wrap                         ; 13
  sta $E000                         ; 17: acknowledged
  lda bar_n
  sta $C000                         ; 24: the count to the wrap's IRQ
  ldx bar_en
  sta $E000, x                      ; 32: on for it ($E001), or off until the next frame
  stx bar_irq                       ; 35
  bit PPUSTATUS                     ; 39
  lda view_ctrl                     ; the nametable: X's bit 8
  and #3
  asl a
  asl a
  sta PPUADDR                       ; 52
  lda bar_y
  sta PPUSCROLL                     ; 59
  ldx bar_lo                        ; 62
  lda #5                            ; 64
: sec
  sbc #1
  bne :-                            ; 98
  nop
  nop                               ; 102
  lda view_x                        ; 105
  sta PPUSCROLL                     ; written on cycle 109: fine X at once
  stx PPUADDR                       ; 113: and the rest, 4 cycles later
  lda bar_n                         ; 116
  beq @line0                        ; 119: nametable line 239 at BAR_LINE: line 0 goes on next
  pla
  tax
  pla
  rti
@line0:                             ; the next line's horizontal blank, 114 cycles on
  bit PPUSTATUS                     ; 123
  lda view_ctrl
  and #3
  asl a
  asl a
  sta PPUADDR                       ; 136
  lda #0
  sta PPUSCROLL                     ; 142: nametable line 0
  lda view_x
  lsr a
  lsr a
  lsr a
  tax                               ; 153
  lda #8                            ; 155
: sec
  sbc #1
  bne :-                            ; 210
  nop
  nop
  nop                               ; 216
  lda view_x                        ; 219
  sta PPUSCROLL                     ; written on cycle 223
  stx PPUADDR                       ; and the rest, 4 cycles later
  pla
  tax
  pla
  rti
@wrap:                              ; 14
  sta $E000                         ; 18: acknowledged, and off until the next frame
  lda #0
  sta bar_irq                       ; 23
  bit PPUSTATUS                     ; 27
  lda view_ctrl
  and #3
  asl a
  asl a
  sta PPUADDR                       ; 40
  lda #0
  sta PPUSCROLL                     ; 46: nametable line 0
  lda view_x
  lsr a
  lsr a
  lsr a
  tax                               ; 57
  lda #6                            ; 59
: sec
  sbc #1
  bne :-                            ; 100
  nop                               ; 102
  lda view_x                        ; 105
  sta PPUSCROLL                     ; written on cycle 109
  stx PPUADDR                       ; and the rest, 4 cycles later
  pla
  tax
  pla
.endif
  rti

.segment "RODATA"
.include "game_data.s"

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .incbin "chr.bin"
