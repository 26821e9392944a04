// The memory-card manager: two card drafts edited through the host's card service, with the unsaved-
// changes guard and the confirmations that refuse a draft changed since they were asked for.
#ifndef LAUNCHER_CARD_MANAGER_H
#define LAUNCHER_CARD_MANAGER_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "launcher/media/card_service.h"
#include "launcher/shell/launcher_pickers.h"

struct LauncherModel;
struct LauncherTheme;

namespace cardview {

struct Save {
  std::string file_name, title, region, game_id, raw_title;
  uint64_t size_bytes = 0;
  std::vector<int> blocks;
  std::vector<std::vector<uint8_t>> icon_frames;
};

struct View {
  std::string path;
  bool read_only = true;
  std::vector<Save> saves;
  std::vector<std::string> errors, warnings;
  bool block_used[15] = {};
  int32_t free_blocks = 0;
  bool valid = false, editable = false;
  std::string unavailable;
  int32_t selected = -1;
  uint64_t revision = 0;
  bool loaded = false, dirty = false, writable = false;
};

}  // namespace cardview

namespace cardpicker {

enum Kind { kOpenCard = 0, kSaveCardAs = 1, kExportSave = 2, kImportSave = 3 };

struct Request {
  Kind kind;
  std::string start;
};

// What the dialog function is asked to show.
struct Dialog {
  const char* title;
  const char* filter_label;
  const char* filter_pattern;  // patterns joined by ";"
  const char* all_label;       // the second filter: every file
  const char* all_pattern;
  const char* default_extension;
  bool save;        // a save dialog (else open)
  bool must_exist;  // the chosen file must exist
  bool confirm_overwrite;
  std::string folder;     // the folder it starts in
  std::string file_name;  // the name it proposes
};

struct Result {
  std::string path, error;
};

// The dialog answers true with a chosen path; false and the error query's code (0: cancelled).
typedef bool (*DialogFn)(const Dialog& dialog, std::string* path);
typedef uint32_t (*ErrorFn)();

Dialog dialog_for(const Request& request);
Result choose(const Request& request, DialogFn open_dialog, DialogFn save_dialog, ErrorFn extended_error);

// The desktop's file dialog the card picker runs (launcher_try_pick_with_filters' shape: 1 picked,
// 0 cancelled, -1 with *failure 0 when no dialog can run, else the dialog's failure code). Tests replace
// it; null restores the desktop's.
typedef int32_t (*DesktopDialogFn)(int32_t save, const char* title, const LauncherPickFilter* filters,
                                   int32_t filter_count, const char* folder, const char* name, char* out, size_t size,
                                   int32_t* failure);
void set_desktop_dialog(DesktopDialogFn fn);

}  // namespace cardpicker

namespace card_manager_ui {

constexpr uint64_t kOwnRevision = ~0ull;

// Draws the manager while it is open (every launcher frame).
void draw(LauncherModel* model, const LauncherTheme* theme);

// Opens the manager over the model's card service (version 1 only): create, then open each configured
// card file. False when there is no usable service.
bool open(LauncherModel* model);
void shutdown();
bool is_open();
bool exit_ready();
const std::string& notice();
const cardview::View& card(int index);
void select(int card, int save);

// One service command followed by the two-card refresh; throws with the service's error text.
void command(int32_t op, int32_t card, uint64_t value, int32_t val, const std::string& path, int32_t flag,
             uint64_t revision);

// The flows; each reports to the notice.
void request_open(int card, const std::string& path);  // guard kind 1
void request_refresh(int card);                        // guard kind 2
void request_close();                                  // guard kind 3
void request_exit();                                   // guard kind 4
int guard_kind();
int guard_card();
void continue_guard();
void keep_editing();
void discard_and_continue();
bool save_now(int card, const std::string& target);
void copy_selected(int from);
// A save dragged from card `from` (its revision when the drag began) dropped on card `to`.
void drop_save(int from, int save, uint64_t revision, int to);
void export_save(int card, int save, const std::string& target, uint64_t revision_seen);
void import_file(int card, const std::string& path);
void ask_delete(int card);
void confirm_delete();
void ask_save(int card, const std::string& target);
void confirm_save();

// The pending confirmations as the windows show them.
struct Prompt {
  bool open = false;
  int card = 0, save = -1;
  uint64_t revision = 0;
  std::string target;            // Save As target (empty: the card's own file)
  std::string title, file_name;  // the save a deletion names
};
const Prompt& save_prompt();
const Prompt& delete_prompt();
void cancel_save();
void cancel_delete();

// "Save details" for the selected save of a card.
void show_details(int card);
void close_details();
bool details_open();
int details_slot();

// The opening guard with a follow-up run once the card opened.
void request_open_then(int card, const std::string& path, std::function<void()> then);

// Each button's flow: asks for a file where it needs one, else runs at once.
void press_open(int card);
void press_save_as(int card);
void press_export(int card);
void press_import(int card);
void press_copy(int card);
void press_save_as_and_continue();
// Code 8 (0) or 9 (1): the chosen folder becomes that backup folder.
void set_backup_folder(int which, const std::string& folder);
// The service's backup folder text, empty when it has none (shown as "Not configured").
std::string backup_folder(int which);

// At most one file request waits for the frame loop; a second one throws.
typedef std::function<void(const std::string&)> PickFn;
void pick(cardpicker::Kind kind, const std::string& start, PickFn then);
bool pick_pending();
bool take_pick(cardpicker::Request* request, PickFn* then);
void finish_pick(const cardpicker::Result& result, const PickFn& then);
// Takes the pending request and shows it with the given dialogs: a chosen path goes to the request's
// callback, a failure to the notice, a cancel changes nothing.
void run_pick(cardpicker::DialogFn open_dialog, cardpicker::DialogFn save_dialog, cardpicker::ErrorFn error);
// The same with this desktop's dialogs (the pick service's native ones; its built-in browser when none
// can run). Called by the frame loop after presenting.
void run_pending_pick(LauncherModel* model);

// The longest prefix that fits the width, never cutting a character, with "..." when cut.
std::string fit(const std::string& text, float width, float (*measure)(const std::string&));

}  // namespace card_manager_ui

#endif
