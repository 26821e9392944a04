; 16 KiB bank 5 (4 KiB banks $14-$17): a call chain through every 1 KiB block of $8000-$AFFF
; and $B000, the slot-0 hook routines (same bytes as in bank 4), a JSR that straddles the
; 4 KiB page at $9FFF, a position-independent block at $8800 (its bytes also serve the view
; of this bank at $F800) and a nested far call to bank 2.
.include "common.inc"
.include "vectors.inc"
.include "slotswitch.inc"
.include "scene.inc"
.include "cheats.inc"
.export b5_entry

.segment "B5"
  .org $8000
b5_entry:
  jmp b5_8000
  at $804A
  HOOK_TOBBLE $4A            ; tobble
b5_8000:
  BLOCK $50, $8000
  vecs_18
  jmp b5_8400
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
b5_8400:
  BLOCK $51, $8400
  jmp b5_8400b
  at $8502
  HOOK_HIT $02, enemy_hits   ; enemies
b5_8400b:
  vecs_19
  jsr $8800
  jmp b5_8C00
  at $879A
  HOOK_DAMAGE $9A            ; invincible

  at $8800
  ; position-independent: only relative branches and absolute references outside this bank
  BLOCK $52, $8800
  vecs_20
  ldx #4
: dex
  bne :-
  rts

  at $8C00
b5_8C00:
  BLOCK $53, $8C00
  jmp b5_8C00b
  at $8D22
  HOOK_HIT $22, guardian_hits ; guardian-hit / guardians
b5_8C00b:
  vecs_21
  jmp b5_9000

  at $9000
b5_9000:
  BLOCK $54, $9000
  vecs_22
  jsr b5_9400
  jmp b5_9800

  at $9400
b5_9400:
  BLOCK $55, $9400
  vecs_23
  rts

  at $9800
b5_9800:
  BLOCK $56, $9800
  vecs_24
  jmp b5_9C00
  at $9B00
  SLOTSWITCH $55

  at $9C00
b5_9C00:
  BLOCK $57, $9C00
  vecs_25
  lda #0
  jsr straddle3
  cmp #$77                   ; set by the routine the straddling JSR calls
  beq :+
  FAIL F_STRADDLE
: lda #$22
  jsr $A000                  ; entered at the JSR's operand bytes
  cmp #$22
  beq :+
  FAIL F_STRADDLE
: jmp b5_A003
  at $9FFF
straddle3:
  jsr straddle_target        ; 20 80 D4: $A000 = $80 $D4, a two-byte NOP when entered there
  rts
b5_A003:
  BLOCK $58, $A000
  vecs_26
  jmp b5_A400

  at $A400
b5_A400:
  BLOCK $59, $A400
  vecs_27
  jmp b5_A800

  at $A800
b5_A800:
  BLOCK $5A, $A800
  vecs_28
  jmp b5_AC00

  at $AC00
b5_AC00:
  BLOCK $5B, $AC00
  vecs_29
  jmp b5_B000

  at $B000
b5_B000:
  BLOCK $5C, $B000
  vecs_30
  FARCALL 2, $9400           ; switches the running slot's bank and back
  rts

.segment "T5"
  TOPBLOCK 5
