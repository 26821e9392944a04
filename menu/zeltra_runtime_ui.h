// A renderer-independent in-game settings menu: the host describes its rows once as a flat table
// with '/'-separated section paths; the model keeps sections, pages, nested folders, the
// selection and three transient texts (status line, two-press confirmation, toast), and reaches
// values only through the host's callbacks. It draws nothing and does no input or output itself.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : uint32_t {
  ZRUI_TOGGLE = 0,
  ZRUI_RANGE = 1,
  ZRUI_CHOICE = 2,
  ZRUI_ACTION = 3,
  ZRUI_TEXT = 4,
};

// Navigation input codes.
enum : int32_t {
  ZRUI_IN_MENU = 0,
  ZRUI_IN_BACK = 1,
  ZRUI_IN_UP = 2,
  ZRUI_IN_DOWN = 3,
  ZRUI_IN_LEFT = 4,
  ZRUI_IN_RIGHT = 5,
  ZRUI_IN_ACCEPT = 6,
};

struct ZeltraRuntimeUiItem {
  const char* id;
  const char* section;
  const char* label;
  const char* help;
  uint32_t kind;
  int32_t min, max, step;
  const char* const* choices;
  uint64_t choice_count;
  const int32_t* choice_values;
};

struct ZeltraRuntimeUiDesc {
  const char* title;
  const char* subtitle;
  const ZeltraRuntimeUiItem* items;
  uint64_t item_count;
  void* user;
  int (*get_value)(void* user, const ZeltraRuntimeUiItem* item, int32_t* out);
  int (*set_value)(void* user, const ZeltraRuntimeUiItem* item, int32_t value);
  int (*run_action)(void* user, const ZeltraRuntimeUiItem* item);
  int (*is_enabled)(void* user, const ZeltraRuntimeUiItem* item);
  void (*save)(void* user);
  void (*visibility)(void* user, int open);
  int (*get_text)(void* user, const ZeltraRuntimeUiItem* item, char* buffer, size_t size);
  int (*set_text)(void* user, const ZeltraRuntimeUiItem* item, const char* text);
  const char* theme_game_id;
  const char* accept_hint;
  const char* back_hint;
  uint32_t touch_controls;
  uint32_t skip_disabled;
};

struct ZeltraRuntimeUi {
  ZeltraRuntimeUiDesc desc;
  char** sections;
  size_t section_count;
  int32_t section;
  int32_t selected;
  int32_t open;
  int32_t in_page;
  int32_t pointer_pressed;
  int32_t pointer_code;
  int32_t pointer_row;
  char folder[192];
  int32_t depth;
  int32_t return_rows[8];
  uint32_t status_ttl;
  float status_carry;
  char status[48];
  ZeltraRuntimeUiItem* owned_items;
  char** owned_view_labels;
  int32_t* owned_view_values;
  const char** prompts;  // one per item of the table, or none
  const ZeltraRuntimeUiItem* pending;
  int32_t editing;
  char text[128];
  float dim;
  float opacity;
  char toast_title[96];
  char toast_body[320];
};

struct ZeltraRuntimeUiRow {
  const ZeltraRuntimeUiItem* item;
  char label[96];
  char value[96];
  int32_t enabled;
};

ZeltraRuntimeUi* zeltra_runtime_ui_create(const ZeltraRuntimeUiDesc* desc);
void zeltra_runtime_ui_destroy(ZeltraRuntimeUi* ui);
int zeltra_runtime_ui_is_open(const ZeltraRuntimeUi* ui);
void zeltra_runtime_ui_open(ZeltraRuntimeUi* ui);
void zeltra_runtime_ui_close(ZeltraRuntimeUi* ui);
int zeltra_runtime_ui_handle_input(ZeltraRuntimeUi* ui, int32_t input, int pressed, int repeat);
void zeltra_runtime_ui_adjust_current(ZeltraRuntimeUi* ui, int32_t delta, int activate, int repeat);
void zeltra_runtime_ui_enter_section(ZeltraRuntimeUi* ui, int32_t index);
int zeltra_runtime_ui_open_section(ZeltraRuntimeUi* ui, const char* name);
void zeltra_runtime_ui_leave_section(ZeltraRuntimeUi* ui);
int zeltra_runtime_ui_enter_folder(ZeltraRuntimeUi* ui, int32_t entry);
int zeltra_runtime_ui_leave_folder(ZeltraRuntimeUi* ui);
size_t zeltra_runtime_ui_page_entry_count(const ZeltraRuntimeUi* ui);
// The item of an item entry; none for a folder entry (its name then goes into the buffer).
const ZeltraRuntimeUiItem* zeltra_runtime_ui_page_entry(const ZeltraRuntimeUi* ui, size_t index, char* name,
                                                        size_t size);
void zeltra_runtime_ui_page_title(const ZeltraRuntimeUi* ui, char* out, size_t size);
size_t zeltra_runtime_ui_section_item_count(const ZeltraRuntimeUi* ui, size_t section);
const ZeltraRuntimeUiItem* zeltra_runtime_ui_section_item(const ZeltraRuntimeUi* ui, size_t section, size_t n);
int zeltra_runtime_ui_item_enabled(const ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item);
int zeltra_runtime_ui_current_value(const ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item, int32_t* out);
void zeltra_runtime_ui_current_text(const ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item, char* buffer,
                                    size_t size);
int zeltra_runtime_ui_commit_text(ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item, const char* text);
int zeltra_runtime_ui_wants_text_input(const ZeltraRuntimeUi* ui);
void zeltra_runtime_ui_set_backdrop(ZeltraRuntimeUi* ui, float dim, float opacity);
void zeltra_runtime_ui_set_status(ZeltraRuntimeUi* ui, const char* text);
int zeltra_runtime_ui_confirm(ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item, const char* prompt);
void zeltra_runtime_ui_set_toast(ZeltraRuntimeUi* ui, const char* title, const char* body);
int zeltra_runtime_ui_toast_visible(const ZeltraRuntimeUi* ui);
size_t zeltra_runtime_ui_view_row_count(const ZeltraRuntimeUi* ui);
int32_t zeltra_runtime_ui_view_selected_row(const ZeltraRuntimeUi* ui);
int zeltra_runtime_ui_view_row(const ZeltraRuntimeUi* ui, size_t index, ZeltraRuntimeUiRow* row);

// Dependency-free front end: draws into 0xAARRGGBB pixels with a built-in 5 x 7 font, and hit-tests
// pointer presses (phase 1), releases (0) and cancels (negative) against the same layout.
void zeltra_runtime_ui_render_argb8888(ZeltraRuntimeUi* ui, uint32_t* pixels, int32_t width, int32_t height,
                                       int32_t stride);
int zeltra_runtime_ui_handle_pointer(ZeltraRuntimeUi* ui, int32_t width, int32_t height, int32_t x, int32_t y,
                                     int32_t phase);

// The standard settings rows chosen by a bit mask, followed by the host's own rows.
struct ZeltraRuntimeUiStandard {
  ZeltraRuntimeUiDesc desc;
  uint64_t rows;
  uint32_t view_modes;
  const char* view_labels[3];
  int32_t window_scale_max;
  int32_t resolution_scale_max;
  const ZeltraRuntimeUiItem* extra;
  uint64_t extra_count;
  int32_t state_slot_max;
};

ZeltraRuntimeUi* zeltra_runtime_ui_create_standard(const ZeltraRuntimeUiStandard* config);

// Draws the menu (or only its toast while closed) inside the current ImGui frame.
void zeltra_runtime_ui_render_imgui(ZeltraRuntimeUi* ui);
