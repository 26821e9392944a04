// Entry points of the subsystems the window calls that are not in this build yet: the in-game
// menu and launcher, the save-state browser, the chat overlay, the session's event hand-off and
// the disk front. Weak stand-ins in cyc_sdl_pending.cpp do the least a run needs: no menu, the
// launcher plays the image it was given, the chat overlay passes the pad through.
#pragma once

#include <SDL.h>
#include <stdint.h>

struct cyc_settings;

bool cyc_ui_menu_open();
bool cyc_ui_process_event(const SDL_Event* event);
void cyc_ui_render();
void cyc_ui_set_toast(const char* title, const char* body);
void cyc_ui_shutdown();
// 0 play the image in *image_path, 1 closed without play, 2 failure.
int cyc_ui_launcher(cyc_settings* settings, const char* settings_path, const char** image_path, bool fds,
                    const char* fds_bios);
void cyc_state_ui_reset();

uint8_t cyc_chat_frame(uint8_t pad);
void cyc_chat_draw(SDL_Renderer* renderer);
void cyc_chat_register_tcp();

void cyc_session_event(const SDL_Event* event, int player);
bool cyc_is_fds();
bool cyc_fds_image_file(const char* path);
