// Entry points of the subsystems the window calls that are not in this build yet: the chat
// overlay, the session's event hand-off and the disk front. Weak stand-ins in cyc_sdl_pending.cpp
// do the least a run needs: the chat overlay passes the pad through.
#pragma once

#include <SDL.h>
#include <stddef.h>
#include <stdint.h>

#include "menu/cyc_ui.h"

uint8_t cyc_chat_frame(uint8_t pad);
void cyc_chat_draw(SDL_Renderer* renderer);
void cyc_chat_register_tcp();

void cyc_session_event(const SDL_Event* event, int player);
bool cyc_is_fds();
bool cyc_fds_image_file(const char* path);
