; Window test fixture: every NMI reads both controllers and keeps what they gave in RAM.
;   $0010  controller 1 byte, A in bit 7 .. Right in bit 0 (the window's pad byte order)
;   $0011  controller 2 byte
;   $0012  frame counter (NMIs seen), low byte; $0013 high byte
; A routine at $FF00 that nothing in the program calls keeps A, X and Y at $0020-$0022 and
; returns; the control server's isolated calls run it.
.segment "HEADER"
  .byte "NES", $1A, 1, 1, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta $2000
  sta $2001
  sta $10
  sta $11
  sta $12
  sta $13
wait1:
  bit $2002
  bpl wait1
wait2:
  bit $2002
  bpl wait2
  lda #$80
  sta $2000          ; NMI on
loop:
  jmp loop

nmi:
  pha
  txa
  pha
  lda #1
  sta $4016
  lda #0
  sta $4016
  ldx #8
read:
  lda $4016
  lsr a
  rol $10
  lda $4017
  lsr a
  rol $11
  dex
  bne read
  inc $12
  bne done
  inc $13
done:
  pla
  tax
  pla
irq:
  rti

.segment "CALLS"
keep_registers:
  sta $20
  stx $21
  sty $22
  rts

.segment "VECTORS"
  .word nmi, reset, irq
