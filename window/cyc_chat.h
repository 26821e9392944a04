// The stream-chat overlay: chat lines, a banner, a vote poll, player-1 input effects and RAM
// effects, all arriving as control commands, and their drawing over the picture. Off until the
// mod runtime activates the feature "neszeltra.twitch-chat". Main thread only.
#pragma once

#include <SDL.h>
#include <stdint.h>

#include "window/json_command.h"

// Player 1's pad for the frame about to run, changed by the input effects; applies the RAM effects.
uint8_t cyc_chat_frame(uint8_t pad);
void cyc_chat_draw(SDL_Renderer* renderer);
// Registers the nine chat commands after the window's own; the result of the last registration.
int cyc_chat_register_tcp();

// The mod runtime's reset and activation callbacks of the feature.
void cyc_chat_reset();
void cyc_chat_activate();

struct cyc_chat_command {
  const char* name;
  const char* help;
  zeltra_json_handler handler;
};
// The nine commands in registration order.
const cyc_chat_command* cyc_chat_commands(int* count);

// Where the command handlers answer; null restores the control server's replies. text is the
// reply's fields (may be null) on success, the error message otherwise.
typedef void (*cyc_chat_reply_sink)(int32_t id, bool ok, const char* text);
void cyc_chat_set_reply_sink(cyc_chat_reply_sink sink);

// --- drawing ---

// Whether anything is live to draw at tick now (the feature on and some item live).
bool cyc_chat_visible(uint32_t now);
// The canvas for an output of out_w x out_h pixels: scale s and canvas size; false when the
// canvas would be narrower or lower than 64 pixels.
bool cyc_chat_canvas_size(int out_w, int out_h, int* scale, int* canvas_w, int* canvas_h);
// Clears the w x h ARGB canvas (straight alpha) and paints the overlay as at tick now.
void cyc_chat_paint(uint32_t* canvas, int w, int h, uint32_t now);
// Puts colour rgb (0xRRGGBB) with alpha a over one canvas pixel; outside the canvas is skipped.
void cyc_chat_blend(uint32_t* canvas, int w, int h, int x, int y, uint32_t rgb, int a);

// One row of the chat panel: the line's slot, the start and length in its rendered text, alpha.
struct cyc_chat_row {
  int slot, start, length, alpha;
};
// The panel rows at tick now for a canvas width, oldest first; the number of rows (at most 16).
int cyc_chat_panel_rows(uint32_t now, int canvas_w, cyc_chat_row* rows);
// The rendered text of the line in slot ("user: text" or the text), its length.
int cyc_chat_line_text(int slot, char* out, int size);
