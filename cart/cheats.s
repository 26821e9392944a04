; The game routines the cheat features act on, run once a frame from the NMI handler: Tobble's
; timer, a hit on each of the twelve objects, the player's damage when some is waiting, and the
; cheat compare bytes read into RAM (so read overrides show in memory dumps).
.include "common.inc"
.include "cheats.inc"
.export cheat_frame

; In bank 4, with the routines and the compare bytes (a far call from the NMI handler).
.segment "B4"
cheat_frame:
  lda $82B8                  ; speed
  sta cheat_copy
  lda $82CE
  sta cheat_copy+1
  lda $8555                  ; jump
  sta cheat_copy+2
  lda $8556
  sta cheat_copy+3
  lda $8557
  sta cheat_copy+4
  lda $94C6                  ; energy
  sta cheat_copy+5
  lda $9532
  sta cheat_copy+6
  lda $954A                  ; starting round
  sta cheat_copy+7
  jsr $804A
  lda #0
@object:
  sta obj_index
  jsr $8502
  jsr $8D22
  lda obj_index
  clc
  adc #1
  cmp #12
  bne @object
  lda damage
  beq @done
  jsr $879A
@done:
  rts
