; MMC5 picture: extended attributes ($5104 = 1) give columns 0-23 four bands of palettes
; (eight columns each) and their 4 KiB pattern bank; a vertical split ($5200) shows
; columns 24-31 from ExRAM as a nametable, from the split bank, with ExRAM's attributes.

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $50, $00, 0, 0, 0, 0, 0, 0, 0, 0

.segment "CHR0"        ; 4 KiB bank 0, tile $C1: a checkerboard of colour 3
  .byte $AA, $55, $AA, $55, $AA, $55, $AA, $55
  .byte $AA, $55, $AA, $55, $AA, $55, $AA, $55

.segment "CHR1"        ; 4 KiB bank 1, tile 2: solid colour 1
  .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF
  .byte $00, $00, $00, $00, $00, $00, $00, $00

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta $2000
  sta $2001
: bit $2002
  bpl :-
: bit $2002
  bpl :-

  lda #$00
  sta $5105            ; every nametable from CIRAM page 0
  lda #2
  sta $5104            ; ExRAM as plain RAM while it is filled
  ldx #0               ; ExRAM byte for column c: palette c / 8, bank 1
fill_exram:
  txa
  and #$1F
  lsr
  lsr
  lsr
  tay
  lda bands, y
  sta $5C00, x
  sta $5D00, x
  sta $5E00, x
  cpx #$C0
  bcs :+
  sta $5F00, x
  jmp next
: lda #$AA             ; the split's attributes: palette 2
  sta $5F00, x
next:
  inx
  bne fill_exram
  lda #1
  sta $5104            ; extended attributes

  lda #$C0 | 24        ; split on, right side, from column 24
  sta $5200
  lda #0
  sta $5201
  sta $5202            ; split bank: 4 KiB bank 0

  lda #$3F             ; palettes: 0F 16 / 0F 1A / 0F 12 .. 30 / 0F 28
  sta $2006
  lda #$00
  sta $2006
  ldx #0
: lda palette, x
  sta $2007
  inx
  cpx #16
  bne :-

  lda #$20             ; nametable: tile 2 everywhere
  sta $2006
  lda #$00
  sta $2006
  ldy #4
  ldx #0
  lda #2
: sta $2007
  inx
  bne :-
  dey
  bne :-

  lda #0
  sta $2005
  sta $2005
  sta $2000
  lda #$0A             ; background on, left column too
  sta $2001
forever:
  jmp forever

palette:
  .byte $0F, $16, $00, $00, $0F, $1A, $00, $00, $0F, $12, $00, $30, $0F, $28, $00, $00

bands:
  .byte $01, $41, $81, $C1

nothing:
  rti

.segment "VECTORS"
  .word nothing, reset, nothing
