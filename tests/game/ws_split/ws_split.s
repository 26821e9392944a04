; Widescreen split fixture: a level scene in the game's RAM layout whose status bar has a scroll
; of its own from line 193 on, set by a sprite-0 hit on line 192 and the four-write sequence
; ($2006, $2005, $2005, $2006) in that line's horizontal blank, as the game does it.
;   playfield: X = PF_X, Y = 0 from nametable 0 (camera $0050:$0025 = 2 x 256 + PF_X)
;   status bar: line 193 shows nametable Y = st_y (0-239) at X = st_x (9 bits), with the
;   nametable Y bit st_nty; a test may poke them ($07F0: X low, $07F1: X bit 8 | Y bit << 1,
;   $07F2: Y), they start as ST_X and ST_Y
; The level pointers name a block of zeros (tile 0, blank), so the margins' terrain is empty.
; The bank routines at $C5E5 and $C60D return at once: NROM has one bank of each.
PF_X = 99
ST_X = $13D
ST_Y = 37
SPRITE0_X = 128

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014

t_tile = $10
t_attr = $11
t_count = $12
t_w1 = $13                  ; the four writes of the split, made from the status scroll
t_w2 = $14
t_w3 = $15
t_w4 = $16
st_x = $07F0
st_nt = $07F1
st_y = $07F2

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0, 0, 0, 0, 0, 0, 0, 0

.segment "CHRBANK"
  rts
.segment "PRGBANK"
  rts

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta PPUCTRL
  sta PPUMASK
: bit PPUSTATUS
  bpl :-
: bit PPUSTATUS
  bpl :-
  ; the game's RAM: a scene-2 level of eight pages, camera at 2 x 256 + PF_X
  lda #0
  tax
: sta $00,x
  sta $0200,x
  sta $0300,x
  sta $0400,x
  inx
  bne :-
  lda #1
  sta $31
  sta $0449
  sta $3D
  lda #2
  sta $42
  lda #3
  sta $41
  lda #7
  sta $032E
  ldx #7
: lda #$80
  sta $60,x
  dex
  lda #$00
  sta $60,x
  dex
  bpl :-
  lda #PF_X
  sta $25
  lda #2
  sta $50
  ; palettes
  lda #$3F
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #0
: lda palette,x
  sta PPUDATA
  inx
  cpx #32
  bne :-
  ; both nametables: tiles 1-15 in turn, attributes from a small generator
  lda #$20
  sta PPUADDR
  lda #$00
  sta PPUADDR
  lda #1
  sta t_tile
  lda #$5A
  sta t_attr
  jsr fill_nametable
  lda #6
  sta t_tile
  jsr fill_nametable
  ; sprite 0 (behind the background, one opaque row) on line 192; the others off
  ldx #0
  lda #$FF
: sta $0200,x
  inx
  bne :-
  lda #191
  sta $0200
  lda #1
  sta $0201
  lda #$20
  sta $0202
  lda #SPRITE0_X
  sta $0203
  lda #<ST_X
  sta st_x
  lda #>ST_X
  sta st_nt
  lda #ST_Y
  sta st_y
  lda #$88
  sta PPUCTRL
: jmp :-

; 960 tiles and 64 attribute bytes at the current PPU address
fill_nametable:
  lda #0
  sta t_count
  ldy #4
@rows:
  ldx #240
@tile:
  lda t_tile
  sta PPUDATA
  inc t_tile
  lda t_tile
  cmp #16
  bne :+
  lda #1
  sta t_tile
: dex
  bne @tile
  dey
  bne @rows
  ldx #64
@attr:
  lda t_attr
  asl a
  asl a
  clc
  adc t_attr
  adc #$3B
  sta t_attr
  sta PPUDATA
  dex
  bne @attr
  rts

nmi:
  pha
  txa
  pha
  tya
  pha
  lda #0
  sta OAMADDR
  lda #2
  sta OAMDMA
  bit PPUSTATUS
  lda #$88 | ((PF_X >> 8) & 1)
  sta PPUCTRL
  lda #<PF_X
  sta PPUSCROLL
  lda #0
  sta PPUSCROLL
  lda #$1E
  sta PPUMASK
  ; wait for the flag to clear on the pre-render line
: bit PPUSTATUS
  bvs :-
  ; $2006: nametable bits and coarse Y bits 3-4; $2005: Y, then X; $2006: coarse Y bits 0-2, coarse X
  lda st_nt
  and #3
  asl a
  asl a
  sta t_w1
  lda st_y
  sta t_w2
  rol a
  rol a
  rol a
  and #3
  ora t_w1
  sta t_w1
  lda st_x
  sta t_w3
  lsr a
  lsr a
  lsr a
  sta t_w4
  lda st_y
  and #$38
  asl a
  asl a
  ora t_w4
  sta t_w4
  ldx t_w1
  ldy t_w2
  ; the hit on line 192
: bit PPUSTATUS
  bvc :-
  stx PPUADDR
  sty PPUSCROLL
  ; the fine X and the address land after dot 256 of line 192, before line 193's fetches
  .repeat 14
  nop
  .endrepeat
  lda t_w3
  sta PPUSCROLL
  lda t_w4
  sta PPUADDR
  pla
  tay
  pla
  tax
  pla
irq:
  rti

palette:
  .byte $0F, $16, $2A, $12, $0F, $27, $1A, $21, $0F, $30, $14, $06, $0F, $38, $19, $02
  .byte $0F, $05, $15, $25, $0F, $09, $19, $29, $0F, $03, $13, $23, $0F, $07, $17, $28

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  ; background tiles 0-15 at $0000: tile 0 blank, the others with an opaque first row
  .res 16, 0
  .repeat 15, T
    .byte $FF
    .repeat 7, R
      .byte ((T + 1) * 37 + (R + 1) * 23) ^ (((T + 1) << (R + 1)) & $FF) & $FF
    .endrepeat
    .repeat 8, R
      .byte ((T + 1) * 91 + R * 53 + 17) & $FF
    .endrepeat
  .endrepeat
  .res $1000 - 256, 0
  ; sprite tile 1 at $1000: one opaque row
  .res 16, 0
  .byte $FF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
