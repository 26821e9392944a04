; Mod call test fixture. Routines at fixed addresses for isolated calls:
;   $C000 RTS                 $C001 PLA PLA RTS       $C004 an endless loop
;   $C007 a jam opcode        $C008 STA $2000, RTS    $C00C INC $0300, RTS
;   $C010 INC $6000, RTS      $C014 JSR $C000 forever
; The game itself scrolls a background (sprites off, no left clip) and counts in RAM.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00, 1, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"
r_rts:
  rts
r_pull:
  pla
  pla
  rts
r_loop:
  jmp r_loop
r_jam:
  .byte $02
r_store_ppu:
  sta $2000
  rts
r_inc:
  inc $0300
  rts
r_inc_cart:
  inc $6000
  rts
r_call_loop:
  jsr r_rts
  jmp r_call_loop

reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta $2000
  sta $2001
wait1:
  bit $2002
  bpl wait1
wait2:
  bit $2002
  bpl wait2
  lda #$3F
  sta $2006
  lda #$00
  sta $2006
  ldx #0
palette:
  txa
  asl a
  adc #$11
  and #$3F
  sta $2007
  inx
  cpx #32
  bne palette
  lda #$20
  sta $2006
  lda #$00
  sta $2006
  ldy #8
  ldx #0
names:
  txa
  eor $10
  sta $2007
  inx
  bne names
  inc $10
  dey
  bne names
  lda #0
  sta $2005
  sta $2005
  lda #$80
  sta $2000
  lda #$0A
  sta $2001
main:
  jsr tick
  jmp main
tick:
  inc $0200
  rts

nmi:
  pha
  inc $0201
  lda $0201
  sta $2005
  lda #0
  sta $2005
  lda #$80
  sta $2000
  pla
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
.repeat 256, t
  .repeat 8, r
    .byte (t * 7 + r * 13) & $FF
  .endrepeat
  .repeat 8, r
    .byte (t * 3 + r * 29 + 5) & $FF
  .endrepeat
.endrepeat
