// The single-chip boards outside the Nintendo and Konami families (Sunsoft, Namco, Jaleco,
// Taito, Irem, Tengen) and the Bandai boards with their serial EEPROMs and barcode reader:
// the layouts of their blocks inside hw_cart and their entry points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hardware/hw_mapper.h"

namespace cart {

// Views of the per-board blocks of hw_cart. Only one board is live, so a block may run past its
// slot into the next board's block (Namco into Jaleco, RAMBO into FME-7).
struct __attribute__((may_alias)) fme7_block {
  uint8_t command;  // 0-15
  uint8_t chr[8];
  uint8_t prg[4];  // $6000 register, $8000, $A000, $C000
  uint8_t mirror;
  uint8_t irq_ctrl;  // bit 0 IRQ enable, bit 7 counter enable
  uint8_t reserved0;
  uint16_t counter;
};
static_assert(sizeof(fme7_block) == 18 && offsetof(fme7_block, counter) == 16);

struct __attribute__((may_alias)) namco_block {
  uint8_t chr[8];
  uint8_t nt[4];
  uint8_t prg[3];  // $E000, $E800, $F000 values
  uint8_t ram_enable;
  uint16_t irq;  // bit 15 enable, bits 0-14 count
  uint8_t chr_is_ciram[8];
  uint8_t chr_ciram_mask;
  uint8_t reserved0;
};
static_assert(offsetof(namco_block, irq) == 16 && offsetof(namco_block, chr_ciram_mask) == 26);

struct __attribute__((may_alias)) jaleco_block {
  uint8_t prg[3];
  uint8_t chr[8];
  uint8_t ram_ctrl;
  uint8_t irq_ctrl;
  uint8_t mirror;
  uint16_t counter;
  uint16_t latch;  // reload value built from four nibble writes
  uint8_t reserved0[2];
};
static_assert(sizeof(jaleco_block) == 20 && offsetof(jaleco_block, counter) == 14);

struct __attribute__((may_alias)) rambo_block {
  uint8_t reg[16];  // R0-R15
  uint8_t cycle_mode;
  uint8_t prescaler;  // 2 bits
  uint8_t irq_delay;
  uint8_t chr_a17[8];  // bit 7 of each CHR window's bank
};
static_assert(sizeof(rambo_block) == 27);

// One serial EEPROM: its bytes first (what the battery keeps), then the line state machine.
struct __attribute__((may_alias)) eeprom_model {
  uint8_t data[256];
  uint64_t completion;  // CPU cycle at which the pending write lands; 0 = none scheduled
  uint16_t size;        // 128 X24C01, 256 24C02, 0 = no chip
  uint8_t scl;          // previous clock level
  uint8_t sda;          // previous data level from the board
  uint8_t out;          // 1 = the chip pulls the data line low
  uint8_t state;
  uint8_t next_state;  // the state after the acknowledge
  uint8_t ack_step;
  uint8_t bits;
  uint8_t shift;
  uint8_t address;
  uint8_t pend_addr;  // page base of the pending bytes
  uint8_t pend_mask;  // which of the four pending bytes are valid
  uint8_t pend[4];
  uint8_t reserved0[7];
};
static_assert(sizeof(eeprom_model) == 0x120 && offsetof(eeprom_model, completion) == 0x100);

enum : uint8_t {
  EE_IDLE = 0,
  EE_DEVICE = 1,   // receive the first byte
  EE_WORD = 2,     // receive the word address (24C02)
  EE_DATA = 3,     // receive data bytes
  EE_ACK = 4,      // acknowledge a received byte
  EE_SEND = 5,     // send data bits
  EE_SEND_ACK = 6  // wait for the master's acknowledge of a sent byte
};

inline uint8_t* cart_bytes(size_t offset) { return reinterpret_cast<uint8_t*>(&hw_cart) + offset; }
inline fme7_block& fme7() { return *reinterpret_cast<fme7_block*>(cart_bytes(offsetof(hw_cart_record, fme7))); }
inline namco_block& namco() { return *reinterpret_cast<namco_block*>(cart_bytes(offsetof(hw_cart_record, namco))); }
inline jaleco_block& jaleco() { return *reinterpret_cast<jaleco_block*>(cart_bytes(offsetof(hw_cart_record, jaleco))); }
inline rambo_block& rambo() { return *reinterpret_cast<rambo_block*>(cart_bytes(offsetof(hw_cart_record, rambo))); }
// Sunsoft-4: CPU cycles left of the licence (dual-cartridge board); the u64 at 0x207D8.
inline uint64_t& sunsoft4_licence() { return hw_cart.last_write_cycle; }
// Each write to $6000-$7FFF starts the licence again with this many CPU cycles.
constexpr uint64_t kSunsoft4LicenceCycles = 1024 * 105;
inline eeprom_model& eeprom(int i) {
  return *reinterpret_cast<eeprom_model*>(cart_bytes(offsetof(hw_cart_record, eeprom) + (i & 1) * 0x120));
}

// CPU cycles from the stop condition that starts an EEPROM's write to the cycle it lands.
constexpr uint64_t kEepromWriteDelay = 1;

// True for the boards of this family.
constexpr bool asic_board(int mapper) {
  switch (mapper) {
    case 16:
    case 18:
    case 19:
    case 32:
    case 33:
    case 48:
    case 64:
    case 65:
    case 67:
    case 68:
    case 69:
    case 80:
    case 82:
    case 153:
    case 157:
    case 158:
    case 159:
    case 207:
    case 210:
    case 552:
      return true;
    default:
      return false;
  }
}

void asic_reset();
// Writes below $8000 ($4020-$7FFF): 1 when the board took the write (the framework's PRG-RAM
// path then stays out of it).
int asic_write_low(uint16_t address, uint8_t value);
void asic_write(uint16_t address, uint8_t value);
// Reads at $4020-$7FFF: -1 when the board leaves the address to the framework's PRG-RAM path.
int asic_read(uint16_t address, uint8_t* value);
void asic_clock();
void asic_watch(uint16_t address);
uint32_t asic_nt_a10(uint16_t address);
int asic_nt_read(uint16_t address, uint8_t* out);
int asic_nt_write(uint16_t address, uint8_t value);
// Pattern fetch of a Namco 163 window that shows nametable RAM.
uint8_t namco163_ciram_read(uint16_t address);
uint32_t asic_native_deadline();
void asic_state_dump(FILE* f);

// Per-family entry points behind the asic_* dispatch.
void sunsoft_reset();
void sunsoft_write(uint16_t address, uint8_t value);
int sunsoft_read(uint16_t address, uint8_t* value);
void fme7_clock();
void sunsoft3_clock();
void sunsoft4_clock();
int sunsoft4_write_low(uint16_t address, uint8_t value);
int sunsoft4_nt_read(uint16_t address, uint8_t* out);
void namco_reset();
int namco_write_low(uint16_t address, uint8_t value);
void namco_write(uint16_t address, uint8_t value);
int namco_read(uint16_t address, uint8_t* value);
void namco_clock();
uint32_t namco_nt_a10(uint16_t address);
int namco_nt_read(uint16_t address, uint8_t* out);
void jaleco_reset();
void jaleco_write(uint16_t address, uint8_t value);
void jaleco_clock();
void taito_reset();
int taito_x1_write_low(uint16_t address, uint8_t value);
int taito_x1_read(uint16_t address, uint8_t* value);
void taito_write(uint16_t address, uint8_t value);
void tc0690_clock();
void taito_x1017_clock();
uint32_t taito_nt_a10(uint16_t address);
void irem_reset();
void irem_write(uint16_t address, uint8_t value);
void irem_h3001_clock();
void rambo_reset();
void rambo_write(uint16_t address, uint8_t value);
void rambo_clock();
void rambo_a12(uint16_t address, uint64_t stamp);
void bandai_reset();
void serial_lines_power_on();
int bandai_write_low(uint16_t address, uint8_t value);
void bandai_write(uint16_t address, uint8_t value);
int bandai_read(uint16_t address, uint8_t* value);
void bandai_clock();
void bandai_watch(uint16_t address);

// Rebuild each board's windows from its registers.
void fme7_apply();
void sunsoft3_apply();
void sunsoft4_apply();
void namco_apply();
void jaleco_apply();
void taito_apply();
void taito_x1_apply();
void irem_g101_apply();
void irem_h3001_apply();
void rambo_apply();
void bandai_apply();

// Sound ports the expansion-audio code answers: the 5B address latch ($C000-$DFFF) and data
// port ($E000-$FFFF), and the Namco 163 sound-disable bit ($E000 bit 6) beside its wave RAM.
void s5b_port_write(uint16_t address, uint8_t value);
// Namco 163 internal RAM (sound registers and wave RAM, 128 bytes) and the nibble the wave
// player reads at nibble address `nibble`: wrapped to the chip's 8-bit nibble address.
uint8_t* namco163_ram();
uint8_t namco163_wave_nibble(uint32_t nibble);

// Serial EEPROM lines (Bandai 16, 157, 159): the board drives the clock and data; the data
// line reads back low while any chip pulls it.
void eeprom_lines(eeprom_model& e, uint8_t scl, uint8_t sda, uint64_t now);
void eeprom_commit(eeprom_model& e, uint64_t now);
// The $6000-$7FFF read of a Bandai EEPROM board: bit 4 the data line, bit 3 the Datach barcode.
uint8_t datach_lines(uint64_t now);

}  // namespace cart
