; 16 KiB bank 4 (4 KiB banks $10-$13): a call chain through every 1 KiB block of $8000-$9FFF,
; $AC00 and $B000, the slot-0 hook routines, two instructions that straddle a 4 KiB page
; ($8FFF, $AFFF) and a switch of the running slot to bank 5 and back ($9800 block).
.include "common.inc"
.include "vectors.inc"
.include "slotswitch.inc"
.include "scene.inc"
.include "cheats.inc"
.export b4_entry

.segment "B4"
  .org $8000
b4_entry:
  jmp b4_8000
  at $804A
  HOOK_TOBBLE $4A            ; tobble
b4_8000:
  BLOCK $40, $8000
  vecs_8
  jmp b4_8400
  at $82B8
  .byte $01                  ; cheat compare bytes (speed)
  at $82CE
  .byte $FF
  at $82EA
cull16_scene:
  jmp sc_cull16
  at $82EF
  lda scene_on               ; the level scene's own culling
  bne cull16_scene
  HOOKR $EF                  ; cull16
cull64_scene:
  jmp sc_cull64
  at $8306
  lda scene_on
  bne cull64_scene
  HOOKR $06                  ; cull64

  at $8400
b4_8400:
  BLOCK $41, $8400
  jmp b4_8400b
  at $8502
  HOOK_HIT $02, enemy_hits   ; enemies
b4_8400b:
  jmp b4_8400c
  at $8555
  .byte $04, $04, $04        ; cheat compare bytes (jump)
b4_8400c:
  vecs_9
  jsr b4_8800
  jsr b4_8C00
  cmp #$3C                   ; loaded by the instruction at $8FFF
  beq :+
  FAIL F_STRADDLE
: lda #$99
  jsr $9000                  ; entered at the operand bytes of that instruction
  cmp #$99
  beq :+
  FAIL F_STRADDLE
: jmp b4_9003
  at $879A
  HOOK_DAMAGE $9A            ; invincible

  at $8800
b4_8800:
  BLOCK $42, $8800
  vecs_10
  ; branch web: forward and backward, across a page boundary both ways
  ldx #0
  jmp web_a
  at $8AE0
web_f:
  inx                        ; 4
  cpx #4
  bne web_bad
  beq web_e                  ; forward into page $8B again
  at $8AF0
web_b:
  inx                        ; 2
  sec
  bcs web_c                  ; $8AF2 -> $8B12 (crosses into page $8B)
web_a:
  inx                        ; 1
  clc
  bcc web_b                  ; backward
  at $8B12
web_c:
  inx                        ; 3
  cpx #3
  bne web_bad
  ldy #2
web_d:
  dey
  bne web_d
  beq web_f                  ; backward into page $8A
web_bad:
  FAIL F_BRANCH
web_e:
  rts

  at $8C00
b4_8C00:
  BLOCK $43, $8C00
  jmp b4_8C00b
  at $8D22
  HOOK_HIT $22, guardian_hits ; guardian-hit / guardians
b4_8C00b:
  vecs_11
  lda #$3C
  sta acell
  lda #0
  jmp straddle1
  at $8FFF
straddle1:
  lda acell                  ; AD 80 04: $9000 = $80 $04, a two-byte NOP when entered there
  rts

b4_9003:
  BLOCK $44, $9000
  vecs_12
  jmp b4_9400

  at $9400
b4_9400:
  BLOCK $45, $9400
  jmp b4_9400b
  at $94C6
  .byte $0C                  ; cheat compare bytes (energy)
  at $9532
  .byte $0C
  at $954A
  .byte $00                  ; (starting round)
b4_9400b:
  vecs_13
  jsr b4_9800
  jmp b4_9C00

  at $9800
b4_9800:
  BLOCK $46, $9800
  vecs_14
  lda #0
  sta rs_mark
  jsr slot_switch
  lda rs_mark
  cmp #$55                   ; written by bank 5's copy of the middle part
  beq :+
  FAIL F_SLOTSW
: rts
  at $9B00
slot_switch:
  SLOTSWITCH $44

  at $9C00
b4_9C00:
  BLOCK $47, $9C00
  vecs_15
  jsr b4_AC00
  cmp #$EA
  beq :+
  FAIL F_STRADDLE
: lda #$11
  jsr $B000
  cmp #$11
  beq :+
  FAIL F_STRADDLE
: jsr b4_B002
  rts

  at $AC00
b4_AC00:
  BLOCK $48, $AC00
  vecs_16
  lda #0
  jmp straddle2
  at $AFFF
straddle2:
  lda #$EA                   ; A9 EA: $B000 = $EA, a NOP when entered there
  rts
b4_B002:
  BLOCK $49, $B000
  vecs_17
  rts

.segment "T4"
  TOPBLOCK 4
