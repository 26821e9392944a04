; Stand-in cartridge, fixed bank (16 KiB bank 7 = 4 KiB banks $1C-$1F at $C000-$FFFF).
;
; Layout of the whole image (MMC1, PRG mode 3: 16 KiB at $8000 switched, last 16 KiB fixed):
;   bank 0, 1, 3, 6   only their top 1 KiB: reset stub, bank probe, vectors (banks.s)
;   bank 2            top 1 KiB, and a position-independent check block at $9400 (banks.s)
;   bank 4            call chain through $8000-$9FFF, $AC00, $B000; slot-0 hook routines;
;                     straddling instructions at $8FFF and $AFFF; running-slot switch (bank4.s)
;   bank 5            call chain through $8000-$AFFF and $B000; the same hook routines; a JSR
;                     straddling $9FFF; position-independent block at $8800 (bank5.s)
;   bank 7 (fixed)    start-up, check driver, one check block per 1 KiB of $C000-$DFFF,
;                     hook routines at $C20D, $C699, $C728, $DB4B, interrupt handlers, picture
;                     and tone, code copied to $0300 and $6000, top block with the vectors
; Every top 1 KiB begins with the same reset stub, so any bank found at $C000 after power-on
; resets the mapper and reaches reset_main in the fixed bank.
;
; Results go to PRG RAM: $6000 status ($80 running, 0 passed, else a failure code), $6001-$6003
; DE B0 61, $6004 a zero-terminated text. The code copied to $6000 runs before the area is
; claimed.
.include "common.inc"
.include "vectors.inc"
.include "scene.inc"
.import b4_entry, b5_entry, cheat_frame
.import __RAMC_LOAD__, __RAMC_RUN__, __RAMC_SIZE__
.import __WRAMC_LOAD__, __WRAMC_RUN__, __WRAMC_SIZE__
; (check, fail_with, farcall, reset_main, straddle_target: global in common.inc)
.export nmi_handler, irq_handler

; five serial writes of A to one MMC1 register
.macro MMC1W addr
  sta addr
  lsr a
  sta addr
  lsr a
  sta addr
  lsr a
  sta addr
  lsr a
  sta addr
.endmacro

.macro EXPECT_A val, code, op
  cmp #val
  beq :+
  lda #op
  sta fail_op
  FAIL code
:
.endmacro

; a branch taken or not for a given P: X ends 0 when taken
.macro TB opc, pin, taken
  ldx #0
  lda #pin
  pha
  plp
  .byte opc, 1
  inx
  .if taken
  cpx #0
  .else
  cpx #1
  .endif
  beq :+
  lda #opc
  sta fail_op
  FAIL F_BRANCH
:
.endmacro

.segment "FIXED"
  .org $C000
reset_main:
  sei
  cld
  ldx #$FF
  txs
  lda #$40
  sta $4017                  ; no frame IRQ until a check asks for one
  lda #0
  sta PPUCTRL
  sta PPUMASK
  sta $4010
  sta $4015
  bit PPUSTATUS
: bit PPUSTATUS              ; first vertical blank
  bpl :-
  lda #0
  tax
: sta $00,x
  sta $0100,x
  sta $0200,x
  sta $0300,x
  sta $0400,x
  sta $0500,x
  sta $0600,x
  sta $0700,x
  inx
  bne :-
: bit PPUSTATUS              ; second: the picture unit is warmed up
  bpl :-
  lda PPUSTATUS              ; the read above cleared the flag
  sta vbl_again
  lda #$80
  sta $8000
  lda #$0E                   ; vertical mirroring, PRG mode 3, 8 KiB CHR
  jsr set_ctrl
  lda #0
  jsr set_chr0
  lda #4
  jsr set_prg                ; PRG bit 4 clear: PRG RAM enabled
  lda #$80
  sta wrap_lo
  lda #$04
  sta wrap_hi
  lda #<acell
  sta ptr_f0
  lda #>acell
  sta ptr_f0+1
  lda #$F0
  sta ptr_f2
  lda #$03
  sta ptr_f2+1
  lda #$5A
  sta oam_shadow
  ldx #0
: lda __WRAMC_LOAD__,x
  sta __WRAMC_RUN__,x
  inx
  cpx #<__WRAMC_SIZE__
  bne :-
  jsr wram_code
  sta wram_result
  lda #$DE
  sta $6001
  lda #$B0
  sta $6002
  lda #$61
  sta $6003
  lda #0
  sta $6004
  lda #$80
  sta $6000
  jmp driver

set_ctrl:
  MMC1W $8000
  rts
set_chr0:
  MMC1W $A000
  rts
set_prg:
  sta cur_bank
  MMC1W $E000
  rts

  at $C20D
oam_dma:                     ; hook site "dma"
  lda #0
  sta OAMADDR
  lda #>oam_shadow
  sta $4014
  rts

blk_C000:
  BLOCK $C0, $C000
  vecs_0
  rts

; JSR check / .byte opcode, A, X, Y, P, cell: compares with r_a r_x r_y r_p and A (the cell)
check:
  sta r_m
  pla
  sta ck_ptr
  pla
  sta ck_ptr+1
  ldy #2
  lda (ck_ptr),y
  cmp r_a
  bne @bad
  iny
  lda (ck_ptr),y
  cmp r_x
  bne @bad
  iny
  lda (ck_ptr),y
  cmp r_y
  bne @bad
  iny
  lda (ck_ptr),y
  cmp r_p
  bne @bad
  iny
  lda (ck_ptr),y
  cmp r_m
  beq @ok
@bad:
  ldy #1
  lda (ck_ptr),y
  sta fail_op
  lda #F_OPCODE
  jsr fail_with
@ok:
  clc
  lda ck_ptr
  adc #7
  sta ck_ptr
  bcc :+
  inc ck_ptr+1
: jmp (ck_ptr)

; A = failure code; the first failure is kept with the block and bank it happened in
fail_with:
  stx fw_x
  ldx fail_code
  bne @kept
  sta fail_code
  lda cur_blk
  sta fail_blk
  lda cur_blk+1
  sta fail_blk+1
  lda bank_note              ; bit 7: the bank the check was about, when not the one at $8000
  bmi :+
  lda cur_bank
: and #$7F
  sta fail_bank
@kept:
  ldx fw_x
  rts

  at $C400
blk_C400:
  BLOCK $C4, $C400
  vecs_1
  rts

; JSR farcall / .byte bank / .word target: runs target with that bank at $8000, then restores
farcall:
  pla
  sta fc_ptr
  pla
  sta fc_ptr+1
  ldy #3
  lda (fc_ptr),y
  sta fc_target+1
  dey
  lda (fc_ptr),y
  sta fc_target
  clc
  lda fc_ptr
  adc #3
  tax
  lda fc_ptr+1
  adc #0
  pha
  txa
  pha
  lda cur_bank
  pha
  dey
  lda (fc_ptr),y
  jsr set_prg
  jsr fc_jump
  pla
  jsr set_prg
  rts
fc_jump:
  jmp (fc_target)

  at $C5E5
chr_bank0:                   ; the game's routine: A = 4 KiB character bank shown at $0000
  pha
  lda #$1E                   ; 4 KiB character banks
  jsr set_ctrl
  pla
  jmp set_chr0

  at $C60D
prg_bank:                    ; the game's routine: A = 16 KiB program bank shown at $8000
  jmp set_prg

  at $C699
draw:                        ; hook site "draw": scroll, then the next note every 16 frames
  lda scene_on
  bne @scene
  lda scroll_x
  sta PPUSCROLL
  lda #0
  sta PPUSCROLL
  lda #$80
  sta PPUCTRL
  inc scroll_x
  lda frame
  and #$0F
  bne :+
  inc note
  lda note
  and #3
  tax
  lda notes,x
  sta $4002
: inc frame
  rts
@scene:
  jmp sc_draw

  at $C728
oam_build:                   ; hook site "oam-build": eight moving sprites
  lda scene_on
  bne @scene
  ldx #0
  ldy #0
: jsr spawn
  inx
  inx
  inx
  inx
  iny
  cpy #8
  bne :-
  rts
@scene:
  jmp sc_oam_build

  at $C800
blk_C800:
  BLOCK $C8, $C800
  vecs_2
  rts

; text at $6004 and the status at $6000
report:
  ldx fail_code
  lda msg_lo,x
  sta txt_ptr
  lda msg_hi,x
  sta txt_ptr+1
  ldy #0
: lda (txt_ptr),y
  beq :+
  sta $6004,y
  iny
  bne :-
: lda fail_code
  beq @done
  cmp #F_OPCODE
  bne :+
  lda #<t_op
  ldx #>t_op
  jsr put_text
  lda fail_op
  jsr put_hex
: lda #<t_blk
  ldx #>t_blk
  jsr put_text
  lda fail_blk+1
  jsr put_hex
  lda fail_blk
  jsr put_hex
  lda #<t_bank
  ldx #>t_bank
  jsr put_text
  lda fail_bank
  jsr put_hex
@done:
  lda #0
  sta $6004,y
  lda fail_code
  sta $6000
  rts
put_text:                    ; A/X = text, Y = position after $6004
  sta txt_ptr
  stx txt_ptr+1
  sty tmp
  ldx #0
: ldy #0
  lda (txt_ptr),y
  beq :+
  ldy tmp
  sta $6004,y
  inc tmp
  inc txt_ptr
  bne :-
  inc txt_ptr+1
  bne :-
: ldy tmp
  rts
put_hex:
  pha
  lsr a
  lsr a
  lsr a
  lsr a
  tax
  lda hexdig,x
  sta $6004,y
  iny
  pla
  and #$0F
  tax
  lda hexdig,x
  sta $6004,y
  iny
  rts

  at $CC00
blk_CC00:
  BLOCK $CC, $CC00
  vecs_3
  rts

; SHX SHY SHA TAS LAS: the value stored is the register AND the base's high byte + 1; inputs
; keep X = $FF where the chips differ, so every 6502 agrees
misc_unofficial:
  lda #0
  sta acell
  ldx #$37
  ldy #$10
  .byte $9E, $70, $04        ; SHX $0470,Y
  lda acell
  EXPECT_A $05, F_OPCODE, $9E
  ldy #$FE
  ldx #$10
  .byte $9C, $70, $04        ; SHY $0470,X
  lda acell
  EXPECT_A $04, F_OPCODE, $9C
  lda #$F3
  ldx #$FF
  ldy #$10
  .byte $9F, $70, $04        ; SHA $0470,Y
  lda acell
  EXPECT_A $01, F_OPCODE, $9F
  lda #$F6
  ldx #$FF
  ldy #0
  .byte $93, ptr_f0          ; SHA ($F0),Y
  lda acell
  EXPECT_A $04, F_OPCODE, $93
  tsx
  stx tmp
  lda #$E7
  ldx #$FF
  ldy #$10
  .byte $9B, $70, $04        ; TAS $0470,Y
  tsx
  stx tmp2
  ldx tmp
  txs
  lda tmp2
  EXPECT_A $E7, F_OPCODE, $9B
  lda acell
  EXPECT_A $05, F_OPCODE, $9B
  tsx
  stx tmp
  lda #$7E
  sta acell
  ldx #$F7
  txs
  ldy #$10
  lda #0
  .byte $BB, $70, $04        ; LAS $0470,Y
  sta r_a
  stx r_x
  tsx
  stx r_y
  ldx tmp
  txs
  lda r_a
  EXPECT_A $76, F_OPCODE, $BB
  lda r_x
  EXPECT_A $76, F_OPCODE, $BB
  lda r_y
  EXPECT_A $76, F_OPCODE, $BB
  rts

  at $D000
blk_D000:
  BLOCK $D0, $D000
  vecs_4
  rts

  at $D200
  .byte >jind_ok             ; high byte read by JMP ($D2FF)
jind_rom:
  .byte $6C, $FF, $D2        ; JMP ($D2FF)
jind_ram:
  .byte $6C, $FF, $05        ; JMP ($05FF)
jind_ok:
  inc jmark
  rts
jind_bad:
  FAIL F_JMPIND
  rts
jmpind_tests:
  lda #0
  sta jmark
  jsr jind_rom
  lda #<jind_ok
  sta $05FF
  lda #>jind_ok
  sta $0500
  lda #>jind_bad
  sta $0600
  jsr jind_ram
  lda jmark
  EXPECT_A 2, F_JMPIND, $6C
  rts
  at $D2FF
  .byte <jind_ok
  .byte >jind_bad            ; what a fetch without the page wrap would take

  at $D400
blk_D400:
  BLOCK $D4, $D400
  jmp blk_D400b
  at $D480
straddle_target:             ; called by the JSR that straddles bank 5's $9FFF
  lda #$77
  rts
blk_D400b:
  vecs_5
  rts

  at $D800
blk_D800:
  BLOCK $D8, $D800
  vecs_6
  rts

  at $DB4B
spawn:                       ; hook site "spawn": sprite Y of slot X from its index Y
  lda scene_on
  bne @scene
  tya
  asl a
  asl a
  asl a
  asl a
  clc
  adc #72
  sta oam_shadow,x
  lda #2
  sta oam_shadow+1,x
  tya
  and #3
  sta oam_shadow+2,x
  tya
  asl a
  asl a
  asl a
  asl a
  asl a
  clc
  adc frame
  sta oam_shadow+3,x
  rts
@scene:
  jmp sc_spawn

  at $DC00
blk_DC00:
  BLOCK $DC, $DC00
  vecs_7
  rts

; The frame's own code (the idle loop and both interrupt handlers) lives in translated blocks.
forever:
  jmp forever                ; everything else happens in the NMI handler

; the interrupt handlers leave a JMP-to-self idle loop when asked to: return after it
.macro ESCAPE ptr, flag
  lda $0105,x
  sta ptr
  lda $0106,x
  sta ptr+1
  ldy #0
  lda (ptr),y
  cmp #$4C
  bne :+
  iny
  lda (ptr),y
  cmp ptr
  bne :+
  iny
  lda (ptr),y
  cmp ptr+1
  bne :+
  clc
  lda ptr
  adc #3
  sta $0105,x
  lda ptr+1
  adc #0
  sta $0106,x
  lda #0
  sta flag
:
.endmacro

nmi_handler:
  pha
  txa
  pha
  tya
  pha
  lda scene_on               ; the level scene, when asked for, takes the frame
  ora scene_req
  beq @picture
  jsr scene_poll
  bcs nmi_pull
@picture:
  inc nmi_count
  jsr oam_dma
  lda OAMDATA
  sta oam_probe
  lda show
  beq :+
  jsr draw
  jsr oam_build
  FARCALL 4, cheat_frame     ; the game routines the cheats hook (cheats.s)
: lda nmi_escape
  beq :+
  tsx
  ESCAPE neptr, nmi_escape
nmi_pull:
  pla
  tay
  pla
  tax
  pla
  rti

irq_handler:
  pha
  txa
  pha
  tya
  pha
  tsx
  lda $0104,x
  and #$10
  bne @brk
  inc irq_count
  lda $0104,x
  sta irq_p
  lda $0102,x
  sta irq_x
  lda $4015                  ; also acknowledges the frame IRQ
  sta irq_status
  bpl :+
  lda #0
  sta $4010                  ; acknowledges the DMC IRQ
: lda irq_escape
  beq @out
  ESCAPE eptr, irq_escape
  jmp @out
@brk:
  inc brk_count
  sec
  lda $0105,x
  sbc #1
  sta eptr
  lda $0106,x
  sbc #0
  sta eptr+1
  ldy #0
  lda (eptr),y
  sta brk_sig
@out:
  pla
  tay
  pla
  tax
  pla
  rti


  at $E000
driver:
  lda #0
  sta trail_n
  jsr blk_C000
  jsr blk_C400
  jsr blk_C800
  jsr blk_CC00
  jsr blk_D000
  jsr blk_D400
  jsr blk_D800
  jsr blk_DC00
  FARCALL 4, b4_entry
  FARCALL 5, b5_entry
  lda #>driver
  sta cur_blk+1
  lda #<driver
  sta cur_blk
  lda #$87                   ; failures from here on are the fixed bank's
  sta bank_note
  lda trail_n
  cmp #trail_expect_end - trail_expect
  bne @webbad
  ldx #0
@web:
  lda trail,x
  cmp trail_expect,x
  bne @webbad
  inx
  cpx #trail_expect_end - trail_expect
  bne @web
  beq @webok
@webbad:
  FAIL F_WEB
@webok:
  jsr misc_unofficial
  jsr branch_tests
  jsr stack_tests
  jsr jmpind_tests
  jsr hook_tests
  jsr ram_tests
  jsr rmw_mapper_test
  lda vbl_again
  and #$80
  EXPECT_A 0, F_VBL, $02
  lda wram_result
  EXPECT_A 55, F_RAM6000, 0
  jsr nmi_test
  jsr frame_irq_test
  jsr irq_window_tests
  jsr dummy_read_test
  jsr dmc_test
  jsr report
  jmp picture

trail_expect:
  .byte $C0, $C4, $C8, $CC, $D0, $D4, $D8, $DC
  .byte $40, $41, $42, $43, $44, $45, $46, $47, $48, $49
  .byte $50, $51, $52, $53, $54, $55, $56, $57, $58, $59, $5A, $5B, $5C, $20
trail_expect_end:

branch_tests:
  TB $10, $24, 1             ; BPL, N clear
  TB $10, $A4, 0
  TB $30, $A4, 1             ; BMI
  TB $30, $24, 0
  TB $50, $24, 1             ; BVC
  TB $50, $64, 0
  TB $70, $64, 1             ; BVS
  TB $70, $24, 0
  TB $90, $24, 1             ; BCC
  TB $90, $25, 0
  TB $B0, $25, 1             ; BCS
  TB $B0, $24, 0
  TB $D0, $24, 1             ; BNE
  TB $D0, $26, 0
  TB $F0, $26, 1             ; BEQ
  TB $F0, $24, 0
  rts

stack_tests:
  tsx
  stx tmp
  lda #$8C
  pha
  lda #0
  pla                        ; N from the pulled value
  php
  sta r_a
  pla
  and #$82
  EXPECT_A $80, F_STACK, $68
  lda r_a
  EXPECT_A $8C, F_STACK, $68
  tsx
  cpx tmp
  beq :+
  lda #$9A
  sta fail_op
  FAIL F_STACK
: lda #$C3
  pha
  plp
  php
  pla
  EXPECT_A $F3, F_STACK, $28
  ldx #$80
  txs
  tsx
  php
  pla
  and #$82
  ldx tmp
  txs
  EXPECT_A $80, F_STACK, $BA
  lda #0
  sta brk_count
  brk
  .byte $42                  ; signature byte, skipped by the return
  lda brk_count
  EXPECT_A 1, F_STACK, $00
  lda brk_sig
  EXPECT_A $42, F_STACK, $00
  jsr rti_tramp
  php
  pla
  EXPECT_A $F7, F_STACK, $40
  sei
  rts

; RTI to the caller's next instruction with P = $C7
rti_tramp:
  lda #$C7
  bne rti_with
; RTI to the caller's next instruction with P = $20 (I clear)
rti_clear_i:
  lda #$20
rti_with:
  sta tmp2
  pla
  clc
  adc #1
  sta tmp
  pla
  adc #0
  pha
  lda tmp
  pha
  lda tmp2
  pha
  rti

.macro HOOKT bank, addr, k, in
  lda #in
  sta hk_in
  lda #0
  sta hk_id
  FARCALL bank, addr
  lda #<addr
  sta cur_blk
  lda #>addr
  sta cur_blk+1
  lda #$80 | bank
  sta bank_note
  lda hk_out
  EXPECT_A <((in + k) ^ $A5), F_HOOK, >addr
  lda hk_id
  EXPECT_A k, F_HOOK, <addr
  lda #$87
  sta bank_note
  lda #<driver
  sta cur_blk
  lda #>driver
  sta cur_blk+1
.endmacro
hook_tests:
  HOOKT 4, $804A, $4A, $10
  HOOKT 4, $82EF, $EF, $21
  HOOKT 4, $8306, $06, $32
  HOOKT 4, $8502, $02, $43
  HOOKT 4, $879A, $9A, $54
  HOOKT 4, $8D22, $22, $65
  HOOKT 5, $804A, $4A, $76
  HOOKT 5, $82EF, $EF, $87
  HOOKT 5, $8306, $06, $98
  HOOKT 5, $8502, $02, $A9
  HOOKT 5, $879A, $9A, $BA
  HOOKT 5, $8D22, $22, $CB
  rts

; code copied to $0300: a patched operand, and the top 1 KiB of every bank run at $FC00
ram_tests:
  ldx #0
: lda __RAMC_LOAD__,x
  sta __RAMC_RUN__,x
  inx
  cpx #<__RAMC_SIZE__
  bne :-
  lda #$3C
  sta ram_smc+1
  jsr ram_smc
  EXPECT_A $C3, F_RAM300, $49
  jsr probe_all
  ldx #0
@next:
  txa
  asl a
  asl a
  asl a
  asl a
  stx tmp
  ora tmp                    ; n x $11
  cmp probe_res,x
  beq @ok
  lda #F_PROBE
  jsr fail_with
  lda fail_code
  cmp #F_PROBE
  bne @ok
  stx fail_bank
@ok:
  inx
  cpx #8
  bne @next
  rts

; INC on a ROM byte of $FF: its first write (the unchanged $FF) resets the MMC1 shift register
; and the second, on the next cycle, is ignored; two stray bits before it must not count
rmw_mapper_test:
  lda #1
  sta $E000
  sta $E000
  inc rmw_ff
  lda #5
  jsr set_prg
  lda $BC00 + (PTAB_ADDR - $FC00)   ; bank 5's probe table seen at $8000: 5 x $10
  pha
  lda #$80
  sta $8000                  ; whatever happened, put the mapper back in order
  lda #$0E
  jsr set_ctrl
  lda #4
  jsr set_prg
  pla
  EXPECT_A $50, F_RMW, $EE
  rts
rmw_ff:
  .byte $FF

nmi_test:
  lda #0
  sta nmi_count
  sta oam_probe
  lda #1
  sta nmi_escape
  lda #$80
  sta PPUCTRL
nmi_idle:
  jmp nmi_idle               ; left by the NMI handler
  lda #0
  sta PPUCTRL
  lda nmi_count
  bne :+
  FAIL F_NMI
: lda oam_probe
  EXPECT_A $5A, F_NMI, $14
  rts

frame_irq_test:
  sei
  lda #0
  sta irq_count
  sta irq_status
  lda $4015
  lda #$00
  sta $4017                  ; four-step sequence with its IRQ
  lda #1
  sta irq_escape
  cli
fi_idle:
  jmp fi_idle                ; left by the IRQ handler
  sei
  lda #$40
  sta $4017
  lda irq_count
  EXPECT_A 1, F_FRAMEIRQ, $40
  lda irq_status
  and #$40
  EXPECT_A $40, F_FRAMEIRQ, $15
  rts

; frame IRQ line asserted while I is set
arm_frame_irq:
  sei
  lda $4015
  lda #$00
  sta $4017
  ldy #30                    ; about 38,000 cycles, past the 29,830 of the sequence
  ldx #0
: dex
  bne :-
  dey
  bne :-
  rts

irq_window_tests:
  jsr arm_frame_irq          ; CLI: taken after the next instruction
  ldx #0
  cli
  ldx #1
  ldx #2
  sei
  lda irq_x
  EXPECT_A 1, F_IRQWIN, $58
  jsr arm_frame_irq          ; PLP clearing I: likewise
  lda #$00
  pha
  ldx #0
  plp
  ldx #1
  ldx #2
  sei
  lda irq_x
  EXPECT_A 1, F_IRQWIN, $28
  jsr arm_frame_irq          ; CLI then SEI: taken after SEI, with I set in the pushed P
  ldx #0
  cli
  sei
  ldx #3
  lda irq_x
  EXPECT_A 0, F_IRQWIN, $78
  lda irq_p
  and #$14
  EXPECT_A $04, F_IRQWIN, $78
  jsr arm_frame_irq          ; RTI clearing I: taken before the next instruction
  ldx #4
  jsr rti_clear_i
  ldx #5
  sei
  lda irq_x
  EXPECT_A 4, F_IRQWIN, $40
  lda #$40
  sta $4017
  lda $4015
  rts

; LDA $40F5,X with X = $20 crosses a page: its dummy read at $4015 acknowledges the frame IRQ
; before the real read at $4115
dummy_read_test:
  jsr arm_frame_irq
  ldx #$20
  lda $40F5,x
  lda $4015
  and #$40
  pha
  lda #$40
  sta $4017
  pla
  EXPECT_A 0, F_DUMMY, $BD
  rts

dmc_test:
  sei
  lda #0
  sta irq_count
  sta irq_status
  lda #$8F                   ; IRQ on, no loop, fastest rate
  sta $4010
  lda #0
  sta $4012                  ; sample at $C000
  sta $4013                  ; one byte
  lda #$10
  sta $4015
  lda #1
  sta irq_escape
  cli
dmc_idle:
  jmp dmc_idle               ; left by the IRQ handler
  sei
  lda #0
  sta $4015
  lda irq_status
  and #$80
  EXPECT_A $80, F_DMCIRQ, $10
  rts

picture:
  sei
  lda #0
  sta PPUCTRL
  sta PPUMASK
: bit PPUSTATUS
  bpl :-
  lda #$3F
  sta PPUADDR
  lda #0
  sta PPUADDR
  ldx #0
: lda palette,x
  sta PPUDATA
  inx
  cpx #32
  bne :-
  lda #0
  sta PPUADDR
  sta PPUADDR
  ldx #0
: lda tiles,x
  sta PPUDATA
  inx
  cpx #64
  bne :-
  lda #$20
  sta PPUADDR
  lda #0
  sta PPUADDR
  ldy #8                     ; both nametables: diagonal stripes
  ldx #0
: txa
  lsr a
  sta tmp
  txa
  rol a
  rol a
  rol a
  and #3
  clc
  adc tmp
  and #3
  sta PPUDATA
  inx
  bne :-
  dey
  bne :-
  lda #$01
  sta $4015
  lda #$BF                   ; duty 1/2, constant volume 15, length halted
  sta $4000
  lda #$08
  sta $4001
  lda notes
  sta $4002
  lda #$08
  sta $4003
  lda #1
  sta show
  bit PPUSTATUS
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #$80
  sta PPUCTRL
  lda #$1E
  sta PPUMASK
  jmp forever

palette:
  .byte $0F, $11, $21, $30, $0F, $16, $26, $36, $0F, $1A, $2A, $3A, $0F, $13, $23, $33
  .byte $0F, $16, $27, $38, $0F, $12, $22, $32, $0F, $19, $29, $39, $0F, $14, $24, $34
tiles:
  .res 16, 0                                           ; blank
  .byte $AA, $55, $AA, $55, $AA, $55, $AA, $55, 0, 0, 0, 0, 0, 0, 0, 0   ; checker
  .byte $FF, $81, $BD, $A5, $A5, $BD, $81, $FF, $00, $7E, $42, $5A, $5A, $42, $7E, $00 ; box
  .byte $01, $02, $04, $08, $10, $20, $40, $80, $80, $40, $20, $10, $08, $04, $02, $01 ; diagonal
notes:                       ; pulse periods of A4, C#5, E5, A5
  .byte 253, 200, 168, 126
hexdig:
  .byte "0123456789ABCDEF"
msg_lo:
  .byte <t_pass, <t_unk, <t_op0, <t_br, <t_sw, <t_st, <t_ji, <t_r3, <t_r6, <t_pr, <t_nmi
  .byte <t_fi, <t_dmc, <t_win, <t_hk, <t_stk, <t_web, <t_rmw, <t_vbl, <t_dum
msg_hi:
  .byte >t_pass, >t_unk, >t_op0, >t_br, >t_sw, >t_st, >t_ji, >t_r3, >t_r6, >t_pr, >t_nmi
  .byte >t_fi, >t_dmc, >t_win, >t_hk, >t_stk, >t_web, >t_rmw, >t_vbl, >t_dum
t_pass: .byte "stand-in self-checks passed", 0
t_unk:  .byte "failed", 0
t_op0:  .byte "instruction result wrong", 0
t_br:   .byte "branch wrong", 0
t_sw:   .byte "switch of the running slot failed", 0
t_st:   .byte "instruction across a 4 KiB page wrong", 0
t_ji:   .byte "JMP indirect wrong", 0
t_r3:   .byte "code at $0300 wrong", 0
t_r6:   .byte "code at $6000 wrong", 0
t_pr:   .byte "bank top block at $C000 wrong", 0
t_nmi:  .byte "NMI or OAM DMA failed", 0
t_fi:   .byte "APU frame IRQ failed", 0
t_dmc:  .byte "DMC IRQ failed", 0
t_win:  .byte "IRQ timing after CLI/SEI/PLP/RTI wrong", 0
t_hk:   .byte "hook-site routine wrong", 0
t_stk:  .byte "stack instruction wrong", 0
t_web:  .byte "call web through blocks and banks wrong", 0
t_rmw:  .byte "read-modify-write on the mapper wrong", 0
t_vbl:  .byte "reading $2002 did not clear the vertical blank flag", 0
t_dum:  .byte "dummy read of an indexed read crossing a page missing", 0
t_op:   .byte ", opcode $", 0
t_blk:  .byte ", block $", 0
t_bank: .byte ", bank $", 0

.segment "RAMC"
  .org $0300
ram_smc:
  lda #$00                   ; operand patched before the call
  eor #$FF
  rts
probe_all:
  lda #$80
  sta $8000
  lda #$0A                   ; PRG mode 2: bank 0 at $8000, the switched bank at $C000
  jsr r_ctrl
  ldx #0
: txa
  jsr r_prg
  jsr PROBE_ADDR
  sta probe_res,x
  inx
  cpx #8
  bne :-
  lda #$0E
  jsr r_ctrl
  lda cur_bank
  jsr r_prg
  rts
r_ctrl:
  MMC1W $8000
  rts
r_prg:
  MMC1W $E000
  rts

.segment "WRAMC"
  .org $6000
wram_code:
  lda #0
  ldx #10
: stx tmp
  clc
  adc tmp
  dex
  bne :-
  rts

.segment "T7"
  TOPBLOCK 7, nmi_handler, irq_handler
