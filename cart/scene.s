; The level scene: a level in the game's own data format (column map, column records, metatiles,
; attribute records in 16 KiB bank 6), drawn into the nametables column by column as the camera
; scrolls, with the game's RAM filled in the game's layout, objects drawn, spawned and culled by
; the game's routines at their hook sites. It starts when scene_req is set (1: terrain only,
; 2: with objects) and replaces the picture from then on.
.include "common.inc"
.include "scene.inc"

sc_dir      = $C1       ; camera direction: 1 right, $FF left
sc_p        = $C2       ; pointer
sc_q        = $C4       ; pointer / 16-bit value
sc_t        = $C6       ; tile column being decoded
sc_c        = $C7       ; column record number
sc_a        = $C8       ; attribute record number
sc_r        = $C9       ; tile row
sc_buf      = $CA       ; buffer offset
sc_tmp      = $CB       ; 2 bytes
sc_old16    = $CD
sc_i        = $CE
sc_moved    = $CF       ; the step the camera made this frame
sc_ctrl     = $D0       ; PPUCTRL bits kept while writing
sc_code     = $D1
sc_type     = $D2

; two column buffers: 24 tiles, 6 attribute bytes, the tile column, a valid flag
sc_bufs     = $0780

LEVEL_BANK  = 6
OAM_DMA     = $C20D
PRG_BANK    = $C60D

.segment "SCENE"

; From the NMI handler: carry set when the scene took this frame.
scene_poll:
  lda scene_on
  bne @run
  lda scene_req
  beq @no
  cmp #3
  bcs @no
  jsr scene_init
  sec
  rts
@run:
  jsr scene_frame
  sec
  rts
@no:
  clc
  rts

scene_init:
  lda #0
  sta PPUCTRL
  sta PPUMASK
  sta sc_ctrl
  lda #LEVEL_BANK
  jsr PRG_BANK
  bit PPUSTATUS
  lda #$3F
  sta PPUADDR
  lda #0
  sta PPUADDR
  ldx #0
: lda sc_palette,x
  sta PPUDATA
  inx
  cpx #32
  bne :-
  lda #0
  sta PPUADDR
  sta PPUADDR
  ldx #0
: lda sc_tiles,x
  sta PPUDATA
  inx
  cpx #128
  bne :-
  lda #$10
  sta PPUADDR
  lda #0
  sta PPUADDR
  ldx #0
: lda sc_sprite_tiles,x
  sta PPUDATA
  inx
  cpx #32
  bne :-
  lda #1
  sta g_gate1
  sta g_gate2
  sta g_chr_bg1
  sta g_chr_st1
  sta sc_dir
  lda #LEVEL_BANK
  sta g_prg_bank
  lda #0
  sta g_chr_bg0
  sta g_chr_st0
  sta g_area
  sta g_page_off
  sta g_scene1
  sta g_cam_lo
  sta g_cam_hi
  sta g_spawn_req
  sta g_spawn_side
  lda #3
  sta g_last_page
  lda #<lv_columns
  sta g_ptr1
  lda #>lv_columns
  sta g_ptr1+1
  lda #<lv_map
  sta g_ptr2
  lda #>lv_map
  sta g_ptr2+1
  lda #<lv_attrs
  sta g_ptr3
  lda #>lv_attrs
  sta g_ptr3+1
  lda #<lv_metatiles
  sta g_ptr4
  lda #>lv_metatiles
  sta g_ptr4+1
  lda #<sc_spawn_tab
  sta g_spawn_tab
  lda #>sc_spawn_tab
  sta g_spawn_tab+1
  ldx #10
  lda #0
: sta g_obj_flags,x
  sta g_obj_xlo,x
  sta g_obj_xhi,x
  sta g_obj_code,x
  dex
  bpl :-
  lda scene_req
  cmp #2
  bne @objects_done
  ldx #0
  lda #24
: sta g_obj_xlo,x
  pha
  lda #$80
  sta g_obj_flags,x
  pla
  clc
  adc #40
  inx
  cpx #6
  bne :-
@objects_done:
  lda #0
  sta sc_i
: lda sc_i
  ldx #0
  jsr sc_decode
  ldx #0
  jsr sc_blit
  inc sc_i
  lda sc_i
  cmp #64
  bne :-
  lda #$23
  jsr sc_status_rows
  lda #$27
  jsr sc_status_rows
  lda #$FF
  ldx #0
: sta $0200,x
  inx
  bne :-
  lda #0
  sta g_oam_index
  lda #1
  sta scene_on
  lda #$88
  sta sc_ctrl
  jsr sc_prepare
  bit PPUSTATUS
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #$88
  sta PPUCTRL
  lda #$1E
  sta PPUMASK
  rts

; A = $23 or $27: rows 24-29 of that nametable and their attribute rows
sc_status_rows:
  pha
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #0
: lda sc_status,x
  sta PPUDATA
  inx
  cpx #192
  bne :-
  pla
  sta PPUADDR
  lda #$F0
  sta PPUADDR
  ldx #0
: lda sc_status_attr,x
  sta PPUDATA
  inx
  cpx #16
  bne :-
  rts

scene_frame:
  jsr OAM_DMA
  ldx #0
  jsr sc_blit
  ldx #$20
  jsr sc_blit
  bit PPUSTATUS
  lda g_cam_hi
  and #1
  ora #$88
  sta PPUCTRL
  lda g_cam_lo
  sta PPUSCROLL
  lda #0
  sta PPUSCROLL
  ; fall through: the next frame's camera, columns, objects and sprites

scene_step:
  jsr sc_col16
  sta sc_old16
  lda sc_dir
  sta sc_moved
  bmi @left
  inc g_cam_lo
  bne :+
  inc g_cam_hi
: lda g_cam_hi
  cmp #3
  bne @moved
  lda g_cam_lo
  bne @moved
  lda #$FF
  sta sc_dir
  bne @moved
@left:
  lda g_cam_lo
  bne :+
  dec g_cam_hi
: dec g_cam_lo
  lda g_cam_lo
  ora g_cam_hi
  bne @moved
  lda #1
  sta sc_dir
@moved:
  ldx #0
@obj:
  lda g_obj_flags,x
  bpl @next
  lda sc_moved
  bmi @inc
  lda g_obj_xlo,x
  bne :+
  dec g_obj_xhi,x
: dec g_obj_xlo,x
  jmp @next
@inc:
  inc g_obj_xlo,x
  bne @next
  inc g_obj_xhi,x
@next:
  inx
  cpx #11
  bne @obj
  jsr sc_prepare
  lda scene_req
  cmp #2
  bne @oam
  jsr sc_col16
  cmp sc_old16
  beq @cull
  lda sc_moved
  bmi :+
  lda #1
  bne :++
: lda #0
: sta sc_tmp
  lda g_spawn_side
  and #$FE
  ora sc_tmp
  sta g_spawn_side
  lda g_spawn_req
  ora #$80
  sta g_spawn_req
  jsr $DB4B
@cull:
  lda #0
  sta sc_i
@c:
  ldx sc_i
  lda g_obj_flags,x
  bpl @cn
  stx g_cull_obj
  cpx #6
  bcc @c16
  cpx #9
  bcs @c16
  FARCALL 4, $8306
  jmp @cn
@c16:
  FARCALL 4, $82EF
@cn:
  inc sc_i
  lda sc_i
  cmp #11
  bne @c
@oam:
  jsr $C728
  ldy #0
@d:
  lda g_obj_flags,y
  bpl :+
  sty sc_i
  jsr $C699
  ldy sc_i
: iny
  cpy #11
  bne @d
  ldx g_oam_index
  lda #$FF
: sta $0200,x
  inx
  inx
  inx
  inx
  bne :-
  rts

; A = camera / 16 (low byte)
sc_col16:
  lda g_cam_lo
  lsr a
  lsr a
  lsr a
  lsr a
  sta sc_tmp
  lda g_cam_hi
  asl a
  asl a
  asl a
  asl a
  ora sc_tmp
  rts

; The columns just outside the 256-pixel view on both sides, for the next vertical blank.
sc_prepare:
  lda g_cam_lo
  lsr a
  lsr a
  lsr a
  sta sc_tmp
  lda g_cam_hi
  asl a
  asl a
  asl a
  asl a
  asl a
  ora sc_tmp
  sta sc_i
  beq @noleft
  sec
  sbc #1
  ldx #0
  jsr sc_decode
  jmp @right
@noleft:
  lda #0
  sta sc_bufs+31
@right:
  lda sc_i
  clc
  adc #32
  cmp #128
  bcs @noright
  ldx #$20
  jmp sc_decode
@noright:
  lda #0
  sta sc_bufs+$20+31
  rts

; v (16 bits, low byte first) shifted left n times
.macro SHL16 v, n
  .repeat n
  asl v
  rol v+1
  .endrepeat
.endmacro

; v (16 bits) times three, through t (16 bits)
.macro TIMES3_16 v, t
  lda v
  sta t
  lda v+1
  sta t+1
  SHL16 v, 1
  clc
  lda v
  adc t
  sta v
  lda v+1
  adc t+1
  sta v+1
.endmacro


; A = tile column (0-127), X = buffer: its 24 tiles and 6 attribute bytes from the level data
sc_decode:
  sta sc_t
  stx sc_buf
  sta sc_bufs+30,x
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  clc
  adc g_page_off
  sta sc_q
  lda #0
  rol a
  sta sc_q+1
  SHL16 sc_q, 3
  lda sc_t
  lsr a
  lsr a
  and #7
  ora sc_q
  sta sc_q
  lda sc_q+1
  and #7
  sta sc_q+1
  SHL16 sc_q, 1
  clc
  lda g_ptr2
  adc sc_q
  sta sc_p
  lda g_ptr2+1
  adc sc_q+1
  sta sc_p+1
  ldy #0
  lda (sc_p),y
  sta sc_c
  iny
  lda (sc_p),y
  sta sc_a
  ; column record: pointer1 + c x 24, +12 for the right 16 pixels
  lda sc_c
  sta sc_q
  lda #0
  sta sc_q+1
  SHL16 sc_q, 3
  TIMES3_16 sc_q, sc_tmp
  lda sc_t
  and #2
  beq :+
  lda #12
: clc
  adc sc_q
  sta sc_q
  lda sc_q+1
  adc #0
  sta sc_q+1
  clc
  lda g_ptr1
  adc sc_q
  sta sc_p
  lda g_ptr1+1
  adc sc_q+1
  sta sc_p+1
  lda #0
  sta sc_r
@row:
  lda sc_r
  lsr a
  tay
  lda (sc_p),y
  sta sc_q
  lda #0
  sta sc_q+1
  SHL16 sc_q, 2
  lda sc_r
  and #1
  asl a
  sta sc_tmp
  lda sc_t
  and #1
  ora sc_tmp
  clc
  adc sc_q
  sta sc_q
  lda sc_q+1
  adc #0
  sta sc_q+1
  clc
  lda g_ptr4
  adc sc_q
  sta sc_q
  lda g_ptr4+1
  adc sc_q+1
  sta sc_q+1
  ldy #0
  lda (sc_q),y
  pha
  lda sc_buf
  clc
  adc sc_r
  tax
  pla
  sta sc_bufs,x
  inc sc_r
  lda sc_r
  cmp #24
  bne @row
  ; attribute record: pointer3 + a x 6
  lda sc_a
  sta sc_q
  lda #0
  sta sc_q+1
  SHL16 sc_q, 1
  TIMES3_16 sc_q, sc_tmp
  clc
  lda g_ptr3
  adc sc_q
  sta sc_q
  lda g_ptr3+1
  adc sc_q+1
  sta sc_q+1
  ldy #0
  ldx sc_buf
: lda (sc_q),y
  sta sc_bufs+24,x
  inx
  iny
  cpy #6
  bne :-
  ldx sc_buf
  lda #1
  sta sc_bufs+31,x
  rts

; X = buffer: its column and attribute bytes into the nametable
sc_blit:
  lda sc_bufs+31,x
  bne :+
  rts
: lda sc_bufs+30,x
  sta sc_t
  lda sc_ctrl
  ora #$04
  sta PPUCTRL
  lda sc_t
  lsr a
  lsr a
  lsr a
  and #$04
  ora #$20
  sta PPUADDR
  lda sc_t
  and #31
  sta PPUADDR
  ldy #24
: lda sc_bufs,x
  sta PPUDATA
  inx
  dey
  bne :-
  lda sc_ctrl
  sta PPUCTRL
  lda sc_t
  lsr a
  lsr a
  and #7
  sta sc_tmp
  ldy #0
@attr:
  lda sc_t
  lsr a
  lsr a
  lsr a
  and #$04
  ora #$23
  sta PPUADDR
  tya
  asl a
  asl a
  asl a
  ora #$C0
  ora sc_tmp
  sta PPUADDR
  lda sc_bufs,x
  sta PPUDATA
  inx
  iny
  cpy #6
  bne @attr
  rts

; The game's routines at the hook sites, as the scene runs them.
sc_oam_build:                ; start the sprite buffer
  lda #0
  sta g_oam_index
  rts

sc_draw:                     ; object Y: two sprites when it stands on the screen
  lda g_obj_xhi,y
  bne @off
  ldx g_oam_index
  tya
  asl a
  asl a
  sta sc_tmp
  asl a
  clc
  adc sc_tmp
  adc #40
  sta $0200,x
  sta $0204,x
  lda #1
  sta $0201,x
  sta $0205,x
  tya
  and #3
  sta $0202,x
  ora #$40
  sta $0206,x
  lda g_obj_xlo,y
  sta $0203,x
  clc
  adc #8
  bcs @one
  sta $0207,x
  txa
  clc
  adc #8
  sta g_oam_index
  rts
@one:
  txa
  clc
  adc #4
  sta g_oam_index
@off:
  rts

sc_spawn:                    ; the requested column's object into a free slot
  lda g_spawn_req
  bpl @out
  and #$7F
  sta g_spawn_req
  lda g_spawn_side
  and #1
  clc
  adc g_cam_hi
  clc
  adc g_page_off
  and #15
  asl a
  asl a
  asl a
  asl a
  sta sc_tmp
  lda g_cam_lo
  lsr a
  lsr a
  lsr a
  lsr a
  ora sc_tmp
  sta sc_code
  tay
  lda (g_spawn_tab),y
  beq @out
  sta sc_type
  ldx #0
@slot:
  lda g_obj_flags+6,x
  bpl @free
  inx
  cpx #3
  bne @slot
@out:
  rts
@free:
  lda sc_type
  ora #$80
  sta g_obj_flags+6,x
  lda sc_code
  sta g_obj_code+6,x
  lda g_cam_lo
  and #15
  sta sc_tmp
  lda #0
  sec
  sbc sc_tmp
  sta g_obj_xlo+6,x
  lda #0
  sbc #0
  sta sc_tmp
  lda g_spawn_side
  and #1
  clc
  adc sc_tmp
  sta g_obj_xhi+6,x
  rts

; object g_cull_obj is freed beyond 16 (cull16) or 64 (cull64) pixels off the screen
sc_cull16:
  ldx g_cull_obj
  lda g_obj_xhi,x
  bmi @neg
  cmp #1
  bcc @keep
  bne sc_free
  lda g_obj_xlo,x
  cmp #$10
  bcs sc_free
@keep:
  rts
@neg:
  cmp #$FF
  bne sc_free
  lda g_obj_xlo,x
  cmp #$F0
  bcc sc_free
  rts

sc_cull64:
  ldx g_cull_obj
  lda g_obj_xhi,x
  bmi @neg
  cmp #1
  bcc @keep
  bne sc_free
  lda g_obj_xlo,x
  cmp #$40
  bcs sc_free
@keep:
  rts
@neg:
  cmp #$FF
  bne sc_free
  lda g_obj_xlo,x
  cmp #$C0
  bcc sc_free
  rts

sc_free:
  lda g_obj_flags,x
  and #$7F
  sta g_obj_flags,x
  rts

sc_palette:
  .byte $0F, $11, $21, $30, $0F, $16, $27, $38, $0F, $1A, $2A, $3A, $0F, $13, $24, $34
  .byte $0F, $06, $16, $26, $0F, $09, $19, $29, $0F, $02, $12, $22, $0F, $07, $17, $28
sc_tiles:                    ; background tiles 0-7 at $0000
  .res 16, 0
  .byte $FF, $81, $BD, $A5, $A5, $BD, $81, $FF, $00, $7E, $42, $5A, $5A, $42, $7E, $00
  .byte $AA, $55, $AA, $55, $AA, $55, $AA, $55, $00, $00, $FF, $FF, $00, $00, $FF, $FF
  .byte $01, $02, $04, $08, $10, $20, $40, $80, $80, $40, $20, $10, $08, $04, $02, $01
  .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $F0, $F0, $F0, $F0, $0F, $0F, $0F, $0F
  .byte $F0, $F0, $F0, $F0, $0F, $0F, $0F, $0F, $CC, $CC, $33, $33, $CC, $CC, $33, $33
  .byte $18, $3C, $7E, $FF, $FF, $7E, $3C, $18, $00, $18, $3C, $7E, $7E, $3C, $18, $00
  .byte $80, $00, $08, $00, $80, $00, $08, $00, $00, $22, $00, $22, $00, $22, $00, $22
sc_sprite_tiles:             ; sprite tiles 0-1 at $1000
  .res 16, 0
  .byte $3C, $7E, $FF, $FF, $FF, $FF, $7E, $3C, $00, $3C, $66, $42, $42, $66, $3C, $00
sc_status:                   ; nametable rows 24-29, the same in both nametables
  .repeat 192, I
    .byte ((I .mod 32) * 3 + (I / 32) * 5) & 7
  .endrepeat
sc_status_attr:              ; attribute rows 6 and 7
  .byte $1B, $E4, $39, $93, $C6, $6C, $27, $72, $A5, $5A, $0F, $F0, $CC, $33, $55, $AA
sc_spawn_tab:                ; one byte per column code: the object type spawned there
  .repeat 256, I
    .if (I .mod 5) = 3
      .byte (I & 3) + 1
    .else
      .byte 0
    .endif
  .endrepeat

.segment "LEVEL"
lv_metatiles:                ; four tiles each: top left, top right, bottom left, bottom right
  .byte 0, 0, 0, 0
  .byte 1, 1, 4, 4
  .byte 2, 3, 3, 2
  .byte 4, 5, 6, 4
  .byte 7, 7, 0, 7
  .byte 3, 2, 2, 3
lv_columns:                  ; 32 pixels wide: metatile rows 0-11 of the left, then the right half
  .byte 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1
  .byte 0, 0, 4, 0, 0, 0, 0, 0, 0, 2, 1, 1,  0, 0, 4, 0, 0, 0, 0, 0, 0, 2, 1, 1
  .byte 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 1, 1,  0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 1, 1
  .byte 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 1, 1,  0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 1, 1
  .byte 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
  .byte 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 1,  0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 1, 1
  .byte 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 1, 1,  0, 0, 0, 0, 0, 0, 5, 5, 0, 0, 1, 1
  .byte 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1
lv_attrs:                    ; attribute bytes of a 32-pixel column, rows 0-5
  .byte $00, $55, $AA, $FF, $E4, $1B
  .byte $1B, $E4, $FF, $AA, $55, $00
  .byte $39, $93, $C6, $6C, $27, $72
  .byte $F0, $0F, $CC, $33, $A5, $5A
lv_map:                      ; per page eight 32-pixel columns: column record, attribute record
  .repeat 32, I
    .byte (I * 5) & 7, (I * 3) & 3
  .endrepeat
