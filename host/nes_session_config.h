// Session configuration for shared sessions: host parts register a key with functions that
// describe, apply and restore their setting; the text form is "nes-session/1" and one
// "key=value" line per key (on the wire, line feeds become ';').
#pragma once

#include <cstddef>

using nes_session_describe_fn = void (*)(char* buffer, size_t size);
using nes_session_apply_fn = int (*)(const char* value);
using nes_session_restore_fn = void (*)();
using nes_session_finalize_fn = void (*)();

constexpr int nes_netplay_session_capacity = 12;

int nes_netplay_session_register(const char* key, nes_session_describe_fn describe, nes_session_apply_fn apply,
                                 nes_session_restore_fn restore);
int nes_netplay_session_set_offer(const char* key, nes_session_describe_fn offer);
int nes_netplay_session_has(const char* key);
void nes_netplay_session_set_finalize(nes_session_finalize_fn finalize);
int nes_netplay_session_describe(char* buffer, size_t size);
int nes_netplay_session_describe_offer(char* buffer, size_t size);
int nes_netplay_session_apply(const char* text, char* message, size_t size);
void nes_netplay_session_restore();
void nes_netplay_session_to_wire(const char* text, char* buffer, int size);
void nes_netplay_session_from_wire(const char* text, char* buffer, int size);

// Tests only: forgets every key and the finalize function.
void nes_netplay_session_reset_for_tests();
