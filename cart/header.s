; iNES header: mapper 1, 8 x 16 KiB PRG, CHR RAM (no CHR ROM), 8 KiB PRG RAM, no battery.
.segment "HEADER"
  .byte "NES", $1A
  .byte 8                    ; PRG ROM in 16 KiB units
  .byte 0                    ; CHR ROM in 8 KiB units: none, so 8 KiB CHR RAM
  .byte $10                  ; mapper 1 low nibble, horizontal flag (the board sets mirroring)
  .byte $00                  ; mapper high nibble
  .byte 1                    ; PRG RAM in 8 KiB units
  .byte 0, 0, 0, 0, 0, 0, 0
