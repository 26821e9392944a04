// Window and game-option entry points the command line calls; the window and the session
// services define them, the weak definitions in pending_machine.cpp stand in until then.
#pragma once

#include <cstdint>
#include <cstdio>

void cyc_sdl_option(const char* name, const char* value);
bool cyc_session_take_option(int argc, char** argv, int* index, int* missing_value);
void cyc_session_print_options(FILE* stream);
