; 16 KiB banks 0, 1, 2, 3 and 6: their top 1 KiB (reset stub, bank probe, vectors), and in
; bank 2 a position-independent block at $9400 (4 KiB bank $09, also viewed at $F400).
.include "common.inc"
.include "vectors.inc"

.segment "B2"
  .org $8000
  at $9400
  BLOCK $20, $9400
  vecs_31
  ldy #3
: dey
  bpl :-
  rts

.segment "T0"
  TOPBLOCK 0
.segment "T1"
  TOPBLOCK 1
.segment "T2"
  TOPBLOCK 2
.segment "T3"
  TOPBLOCK 3
.segment "T6"
  TOPBLOCK 6
