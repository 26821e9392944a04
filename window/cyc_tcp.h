// The window's control layer: starts, polls and stops the loopback control server and answers
// requests through the command table. Main thread only; handlers run inside cyc_tcp_poll.
#pragma once

#include <stdint.h>

#include "window/json_command.h"

int cyc_tcp_start(int port);
void cyc_tcp_poll();
// Stops taking requests, drains queued replies for about two seconds at most, then closes.
void cyc_tcp_stop();
int cyc_tcp_port();
int cyc_tcp_register(const char* name, const char* summary, zeltra_json_handler handler);
void cyc_tcp_ok(int32_t id, const char* fields);
void cyc_tcp_err(int32_t id, const char* message);
void cyc_tcp_reply_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
