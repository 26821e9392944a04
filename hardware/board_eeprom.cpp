// Serial EEPROMs of the Bandai boards: the X24C01 (128 bytes; the first byte carries the word
// address, bits travel least significant first as on that chip) and the 24C02 (256 bytes; a
// device byte $A0/$A1, then the word address, most significant bit first). Received bytes wait
// in a four-byte page buffer; a stop condition starts the write, which lands in the array
// kEepromWriteDelay cycles later. A start condition drops bytes that have not landed.
#include "hardware/board_asic.h"

namespace cart {

namespace {

inline bool is_x24c01(const eeprom_model& e) { return e.size == 128; }

// Drives the next bit of the byte being sent (in shift): the chip pulls the line low for a 0.
inline void drive_bit(eeprom_model& e) {
  const int bit = is_x24c01(e) ? (e.shift >> e.bits) & 1 : (e.shift >> (7 - e.bits)) & 1;
  e.out = bit ? 0 : 1;
}

void start_send(eeprom_model& e) {
  e.state = EE_SEND;
  e.bits = 0;
  e.shift = e.data[e.address % e.size];
  drive_bit(e);
}

void byte_received(eeprom_model& e) {
  const uint8_t b = e.shift;
  switch (e.state) {
    case EE_DEVICE:
      if (is_x24c01(e)) {
        e.address = b & 0x7F;
        e.next_state = (b & 0x80) ? EE_SEND : EE_DATA;
      } else {
        e.next_state = b == 0xA0 ? EE_WORD : b == 0xA1 ? EE_SEND : EE_IDLE;
      }
      break;
    case EE_WORD:
      e.address = b;
      e.next_state = EE_DATA;
      break;
    default: {
      const uint8_t slot = e.address & 3;
      e.pend[slot] = b;
      e.pend_mask = static_cast<uint8_t>(e.pend_mask | 1u << slot);
      e.pend_addr = e.address & 0xFC;
      e.address = static_cast<uint8_t>(((e.address + 1) & 3) | e.pend_addr);
      e.next_state = EE_DATA;
      break;
    }
  }
  e.state = EE_ACK;
  e.ack_step = 0;
}

}  // namespace

void eeprom_commit(eeprom_model& e, uint64_t now) {
  if (!e.completion || now < e.completion) return;
  if (e.size) {
    for (int k = 0; k < 4; ++k)
      if (e.pend_mask & (1u << k)) e.data[(e.pend_addr + k) % e.size] = e.pend[k];
  }
  e.pend_mask = 0;
  e.completion = 0;
}

void eeprom_lines(eeprom_model& e, uint8_t scl, uint8_t sda, uint64_t now) {
  scl &= 1;
  sda &= 1;
  if (!e.size) {
    e.scl = scl;
    e.sda = sda;
    return;
  }
  // A write whose cycle has come lands before anything on the lines can touch it.
  if (e.completion) eeprom_commit(e, now);
  if (e.scl && scl && e.sda != sda) {
    if (!sda) {
      // Start: data falls while the clock is high.
      e.state = EE_DEVICE;
      e.bits = 0;
      e.shift = 0;
      e.out = 0;
      e.pend_mask = 0;
      e.completion = 0;
    } else {
      // Stop: data rises while the clock is high; a received page starts its write.
      if (e.pend_mask && !e.completion) e.completion = now + kEepromWriteDelay;
      e.state = EE_IDLE;
      e.out = 0;
    }
  } else if (!e.scl && scl) {
    switch (e.state) {
      case EE_DEVICE:
      case EE_WORD:
      case EE_DATA:
        e.shift =
            is_x24c01(e) ? static_cast<uint8_t>(e.shift >> 1 | sda << 7) : static_cast<uint8_t>(e.shift << 1 | sda);
        if (++e.bits == 8) byte_received(e);
        break;
      case EE_ACK:
        if (e.ack_step == 1) e.ack_step = 2;
        break;
      case EE_SEND_ACK:
        // The master acknowledges (data low) to read on, or leaves the line high to stop.
        e.ack_step = sda ? 0 : 1;
        break;
      default:
        break;
    }
  } else if (e.scl && !scl) {
    switch (e.state) {
      case EE_ACK:
        if (e.ack_step == 0) {
          e.out = 1;
          e.ack_step = 1;
        } else if (e.ack_step == 2) {
          e.out = 0;
          e.bits = 0;
          e.shift = 0;
          if (e.next_state == EE_SEND)
            start_send(e);
          else
            e.state = e.next_state;
        }
        break;
      case EE_SEND:
        if (++e.bits == 8) {
          e.address = static_cast<uint8_t>((e.address + 1) % e.size);
          e.state = EE_SEND_ACK;
          e.ack_step = 0;
          e.out = 0;
        } else {
          drive_bit(e);
        }
        break;
      case EE_SEND_ACK:
        if (e.ack_step == 1)
          start_send(e);
        else
          e.state = EE_IDLE;
        break;
      default:
        break;
    }
  }
  e.scl = scl;
  e.sda = sda;
}

}  // namespace cart
