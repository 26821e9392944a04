// Window entry points the command line calls; the window defines them, the weak definition in
// pending_machine.cpp stands in until then.
#pragma once

void cyc_sdl_option(const char* name, const char* value);
