// The memory-card manager's state and flows over the host's card service.
#include "launcher/media/card_manager.h"

#include <string.h>
#include <sys/stat.h>

#include <stdexcept>

#include "launcher/model/launcher_model.h"

namespace card_manager_ui {
namespace {

// Mirrors the host's card service into one module-wide state that the screens read, and turns
// their presses into service commands. Changes to a card go through command(), which throws on
// failure and reloads both views on success; its callers turn the exception into the notice text.
// Opening, reloading, closing and exiting pass through a guard that waits while a draft has
// unsaved changes. File choices are only recorded by pick(); run_pick() later shows the dialog and
// hands the path to the stored callback. Save and delete prompts remember the card's revision and
// are refused if it has moved on. open() must succeed before the rest is of use.
struct Guard {
  // Kind 0 is no request, 1 opens path, 2 reloads the card's own path, 3 closes the manager, 4
  // closes it and reports ready to exit. For 3 and 4, card is the slot whose draft is in the way.
  int kind = 0, card = 0;
  std::string path;
  // Runs only after the open has succeeded.
  std::function<void()> then;
};

struct Picker {
  bool pending = false;
  cardpicker::Request request{cardpicker::kOpenCard, ""};
  PickFn then;
};

// shutdown() resets everything by assigning a fresh State, so a new field needs a default that
// means "not open".
struct State {
  const CardServiceApi* api = nullptr;
  void* service = nullptr;
  cardview::View cards[2];
  bool open = false, details = false, exit_ready = false;
  int details_slot = 0;
  std::string notice;
  Picker picker;
  Guard guard;
  Prompt save_prompt, delete_prompt;
};

State& st() {
  static State s;
  return s;
}

std::string text(const char* t) { return t ? t : ""; }

// Builds the view anew, so nothing stale survives; only the selection is carried over, by index.
void refresh_from(int k, const CardSnapshot& s) {
  cardview::View& v = st().cards[k];
  int32_t selected = v.selected;
  v = cardview::View();
  v.path = text(s.path);
  v.writable = s.writable != 0;
  v.read_only = !v.writable;
  if (s.error && *s.error) v.errors.push_back(s.error);
  // Bit i stands for block i: a mask of 0x5 marks blocks 0 and 2 as used.
  for (int i = 0; i < 15; i++) v.block_used[i] = (s.used_mask >> i) & 1;
  v.free_blocks = s.free_blocks;
  v.valid = s.valid != 0;
  v.editable = s.editable != 0;
  v.unavailable = text(s.unavailable);
  v.revision = s.revision;
  v.loaded = s.loaded != 0;
  v.dirty = s.dirty != 0;
  for (uint64_t i = 0; s.saves && i < s.save_count; i++) {
    const CardSnapshotSave& in = s.saves[i];
    cardview::Save out;
    out.file_name = text(in.file_name);
    out.title = text(in.title);
    out.region = text(in.region);
    out.game_id = text(in.game_id);
    out.raw_title = text(in.raw_title);
    out.size_bytes = in.size_bytes;
    // The entries are all zero; here only their number says anything.
    out.blocks.assign(in.blocks, 0);
    for (uint32_t f = 0; f < in.icon_frames && f < 3; f++)
      out.icon_frames.emplace_back(in.icons[f], in.icons[f] + 1024);
    v.saves.push_back(std::move(out));
  }
  // With three saves left, a selection of 3 becomes -1, meaning none.
  v.selected = selected >= 0 && static_cast<size_t>(selected) < v.saves.size() ? selected : -1;
}

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Records a file request; one already pending leaves the notice saying so.
void ask_file(cardpicker::Kind kind, const std::string& start, PickFn then) {
  try {
    pick(kind, start, std::move(then));
  } catch (const std::exception& e) {
    st().notice = e.what();
  }
}

// Reloads both cards because a copy issued on one changes the other. A null snapshot leaves that
// view as it was.
void refresh() {
  State& s = st();
  for (int k = 0; k < 2; k++) {
    const CardSnapshot* snap = s.api->card(s.service, k);
    if (snap) refresh_from(k, *snap);
  }
}

// Never lets a std::exception out: a failed open, or a failure inside then, ends up in the notice.
void open_into(int k, const std::string& path, const std::function<void()>& then) {
  State& s = st();
  try {
    command(kCardOpen, k, 0, 0, path, 0, kOwnRevision);
    // The refresh inside command() kept the old index, which would now point into a different
    // card.
    s.cards[k].selected = -1;
    if (then) then();
  } catch (const std::exception& e) {
    s.notice = e.what();
    // A card that is already loaded keeps its view; only an empty slot shows the failed path and
    // the reason.
    if (!s.cards[k].loaded) {
      s.cards[k].path = path;
      s.cards[k].unavailable = e.what();
    }
  }
}

}  // namespace

// Any earlier session is shut down first, drafts included. If create yields no service the manager
// still opens, and each command then fails with a notice. A remembered card that fails to open
// does not stop the other.
bool open(LauncherModel* m) {
  const CardServiceApi* api = m ? m->card_service : nullptr;
  if (!api || api->version != 1) return false;
  shutdown();
  State& s = st();
  s.api = api;
  s.service = api->create ? api->create() : nullptr;
  for (int k = 0; k < 2; k++)
    if (m->settings.memcard_path[k][0]) open_into(k, m->settings.memcard_path[k], nullptr);
  s.open = true;
  return true;
}

// Can be called twice or before open(), since the fresh State holds no service to destroy.
void shutdown() {
  State& s = st();
  if (s.api && s.service && s.api->destroy) s.api->destroy(s.service);
  s = State();
}

bool is_open() { return st().open; }
bool exit_ready() { return st().exit_ready; }
const std::string& notice() { return st().notice; }
const cardview::View& card(int index) { return st().cards[index & 1]; }
void select(int k, int save) { st().cards[k & 1].selected = save; }

// Value carries a save index for copy, export and delete; val carries the target slot for a copy.
// Throws std::runtime_error with the service's text.
void command(int32_t op, int32_t k, uint64_t value, int32_t val, const std::string& path, int32_t flag,
             uint64_t revision) {
  State& s = st();
  if (!s.service || !s.api || !s.api->execute) throw std::runtime_error("No card service");
  char error[1024];
  memset(error, 0, sizeof error);
  CardCommand c;
  c.op = op;
  c.card = k;
  c.val = val;
  c.flag = flag;
  c.value = value;
  // kOwnRevision stands for the view's current revision. Callers that acted on an earlier view
  // pass the revision they saw, because a save index means something only together with it.
  c.revision = revision == kOwnRevision ? s.cards[k & 1].revision : revision;
  // Borrowed from the caller's string, so it is valid only during the execute call.
  c.path = path.c_str();
  if (!s.api->execute(s.service, &c, error, static_cast<int32_t>(sizeof error))) {
    error[sizeof error - 1] = 0;  // the service's text is outside input: never read past the buffer
    throw std::runtime_error(error);
  }
  // Reached only on success; after a failure the views stay as they were.
  refresh();
}

void request_open(int k, const std::string& path) { request_open_then(k, path, nullptr); }

// Replaces any request still waiting. A card without unsaved changes is opened at once; otherwise
// the guard stays set until the user discards, saves elsewhere or keeps editing.
void request_open_then(int k, const std::string& path, std::function<void()> then) {
  Guard& g = st().guard;
  g = Guard();
  g.kind = 1;
  g.card = k;
  g.path = path;
  g.then = std::move(then);
  if (!st().cards[k].dirty) continue_guard();
}

void request_refresh(int k) {
  Guard& g = st().guard;
  g = Guard();
  g.kind = 2;
  g.card = k;
  g.path = st().cards[k].path;
  if (!st().cards[k].dirty) continue_guard();
}

void request_close() {
  st().guard = Guard();
  st().guard.kind = 3;
  continue_guard();
}

void request_exit() {
  st().guard = Guard();
  st().guard.kind = 4;
  continue_guard();
}

int guard_kind() { return st().guard.kind; }
int guard_card() { return st().guard.card; }

// For close and exit both cards must be free of changes. With two changed drafts the guard points
// at card 0 first and, once that is settled, at card 1. Kinds 1 and 2 do not look at dirty here,
// so callers settle the draft first.
void continue_guard() {
  State& s = st();
  Guard& g = s.guard;
  if (g.kind == 3 || g.kind == 4) {
    if (!s.cards[0].dirty && !s.cards[1].dirty) {
      s.open = false;
      s.details = false;
      s.exit_ready = g.kind == 4;
      g = Guard();
    } else {
      g.card = s.cards[0].dirty ? 0 : 1;
    }
    return;
  }
  if (g.kind == 1 || g.kind == 2) {
    // Copied and cleared before running, so a request started by the callback is not wiped
    // afterwards.
    Guard run = g;
    g = Guard();
    open_into(run.card, run.path, run.then);
  }
}

void keep_editing() { st().guard = Guard(); }

// If the discard fails the guard stays in place, so the question is still open.
void discard_and_continue() {
  State& s = st();
  try {
    command(kCardDiscard, s.guard.card, 0, 0, "", 1, kOwnRevision);
  } catch (const std::exception& e) {
    s.notice = e.what();
    return;
  }
  continue_guard();
}

// An empty target saves to the card's own file. The result tells a waiting guard whether it may go
// on.
bool save_now(int k, const std::string& target) {
  State& s = st();
  try {
    command(target.empty() ? kCardSave : kCardSaveAs, k, 0, 0, target, 1, kOwnRevision);
  } catch (const std::exception& e) {
    s.notice = e.what();
    return false;
  }
  s.notice = "Memory Card " + std::to_string(k + 1) + " saved. Backups verified.";
  return true;
}

void copy_selected(int from) {
  State& s = st();
  const cardview::View& v = s.cards[from];
  if (v.selected < 0) return;
  // Flips the slot: 0 gives 1 and 1 gives 0.
  int to = from ^ 1;
  int save = v.selected;
  uint64_t revision = v.revision;  // as it was when the save was picked
  // Captures by value because it may run only after a file has been picked, when the view may hold
  // something else.
  auto copy = [from, to, save, revision] {
    try {
      command(kCardCopy, from, static_cast<uint64_t>(save), to, "", 0, revision);
      st().notice = "Save copied to the other card draft. Use Save Card to write it.";
    } catch (const std::exception& e) {
      st().notice = e.what();
    }
  };
  if (s.cards[to].loaded) {
    copy();
    return;
  }
  // The other slot holds no draft: a card file is opened there first, the copy follows.
  std::string start = s.cards[to].path.empty() ? folder_of(v.path) : s.cards[to].path;
  ask_file(cardpicker::kOpenCard, start, [to, copy](const std::string& path) { request_open_then(to, path, copy); });
}

// Dropping a save on its own card does nothing, nor does a drop where either card is not loaded
// and editable.
void drop_save(int from, int save, uint64_t revision, int to) {
  State& s = st();
  from &= 1;
  to &= 1;
  if (from == to || !s.cards[to].loaded || !s.cards[to].editable || !s.cards[from].loaded || !s.cards[from].editable)
    return;
  try {
    command(kCardCopy, from, static_cast<uint64_t>(save), to, "", 0, revision);
    s.notice = "Save copied to the other card draft. Use Save Card to write it.";
  } catch (const std::exception& e) {
    s.notice = e.what();
  }
}

void export_save(int k, int save, const std::string& target, uint64_t revision_seen) {
  State& s = st();
  try {
    command(kCardExport, k, static_cast<uint64_t>(save), 0, target, 0, revision_seen);
    s.notice = "MCS exported. No card changed and no backup created.";
  } catch (const std::exception& e) {
    s.notice = e.what();
  }
}

void import_file(int k, const std::string& path) {
  State& s = st();
  try {
    command(kCardImport, k, 0, 0, path, 0, kOwnRevision);
    s.notice = "Save imported into the draft. Use Save Card to write changes.";
  } catch (const std::exception& e) {
    s.notice = e.what();
  }
}

// Only records what was selected; the draft changes in confirm_delete().
void ask_delete(int k) {
  State& s = st();
  const cardview::View& v = s.cards[k];
  if (v.selected < 0 || static_cast<size_t>(v.selected) >= v.saves.size()) return;
  const cardview::Save& save = v.saves[static_cast<size_t>(v.selected)];
  s.delete_prompt = {true, k, v.selected, v.revision, "", save.title, save.file_name};
}

void confirm_delete() {
  State& s = st();
  // Taken and cleared first, so a second confirmation finds no open prompt.
  Prompt p = s.delete_prompt;
  s.delete_prompt = Prompt();
  if (!p.open) return;
  try {
    // A changed revision means the stored index may name another save.
    if (p.revision != s.cards[p.card].revision) throw std::runtime_error("Save selection changed; select it again");
    command(kCardDelete, p.card, static_cast<uint64_t>(p.save), 0, "", 1, p.revision);
    s.notice = "Save removed from the draft. Use Save Card to write changes.";
  } catch (const std::exception& e) {
    s.notice = e.what();
  }
}

// The -1 marks a prompt about the whole card rather than one save.
void ask_save(int k, const std::string& target) {
  st().save_prompt = {true, k, -1, st().cards[k].revision, target, "", ""};
}

const Prompt& save_prompt() { return st().save_prompt; }
const Prompt& delete_prompt() { return st().delete_prompt; }
void cancel_save() { st().save_prompt = Prompt(); }
void cancel_delete() { st().delete_prompt = Prompt(); }

void show_details(int k) {
  st().details = true;
  st().details_slot = k & 1;
}
void close_details() { st().details = false; }
bool details_open() { return st().details; }
int details_slot() { return st().details_slot; }

void press_open(int k) {
  ask_file(cardpicker::kOpenCard, st().cards[k].path, [k](const std::string& path) { request_open(k, path); });
}

void press_save_as(int k) {
  ask_file(cardpicker::kSaveCardAs, st().cards[k].path, [k](const std::string& path) { ask_save(k, path); });
}

void press_export(int k) {
  const cardview::View& v = st().cards[k];
  if (v.selected < 0 || static_cast<size_t>(v.selected) >= v.saves.size()) return;
  int save = v.selected;
  uint64_t revision = v.revision;  // as it was when Export was pressed
  std::string folder = folder_of(v.path);
  std::string name = v.saves[static_cast<size_t>(save)].file_name + ".mcs";
  // Suggests a name beside the card: "cards/a.mcd" with a save file named "SAVE1" gives
  // "cards/SAVE1.mcs".
  ask_file(cardpicker::kExportSave, folder.empty() ? name : folder + "/" + name,
           [k, save, revision](const std::string& path) { export_save(k, save, path, revision); });
}

void press_import(int k) {
  ask_file(cardpicker::kImportSave, folder_of(st().cards[k].path),
           [k](const std::string& path) { import_file(k, path); });
}

void press_copy(int k) { copy_selected(k); }

void press_save_as_and_continue() {
  // The slot is read now, since the guard could change before a file is picked. The guarded
  // request goes on only if the save succeeded.
  int k = st().guard.card;
  ask_file(cardpicker::kSaveCardAs, st().cards[k].path, [k](const std::string& path) {
    if (save_now(k, path)) continue_guard();
  });
}

void set_backup_folder(int which, const std::string& folder) {
  State& s = st();
  try {
    command(which == 0 ? kCardBackupPrimary : kCardBackupSecondary, 0, 0, 0, folder, 0, kOwnRevision);
  } catch (const std::exception& e) {
    s.notice = e.what();
  }
}

std::string backup_folder(int which) {
  State& s = st();
  const char* t = s.api && s.service && s.api->backup_folder ? s.api->backup_folder(s.service, which) : nullptr;
  return t ? t : "";
}

// Holds one request at a time and throws on a second, which ask_file() turns into a notice.
void pick(cardpicker::Kind kind, const std::string& start, PickFn then) {
  Picker& p = st().picker;
  if (p.pending) throw std::runtime_error("A file selection is already pending");
  p.pending = true;
  p.request = {kind, start};
  p.then = std::move(then);
}

bool pick_pending() { return st().picker.pending; }

bool take_pick(cardpicker::Request* request, PickFn* then) {
  Picker& p = st().picker;
  if (!p.pending) return false;
  *request = p.request;
  *then = std::move(p.then);
  // Emptied before the dialog runs, so the callback is free to ask for another file.
  p = Picker();
  return true;
}

// An empty path with no error is a cancelled dialog and changes nothing.
void finish_pick(const cardpicker::Result& r, const PickFn& then) {
  if (!r.error.empty()) {
    st().notice = r.error;
  } else if (!r.path.empty() && then) {
    then(r.path);
  }
}

void run_pick(cardpicker::DialogFn open_dialog, cardpicker::DialogFn save_dialog, cardpicker::ErrorFn error) {
  cardpicker::Request request{cardpicker::kOpenCard, ""};
  PickFn then;
  if (!take_pick(&request, &then)) return;
  finish_pick(cardpicker::choose(request, open_dialog, save_dialog, error), then);
}

void confirm_save() {
  State& s = st();
  Prompt p = s.save_prompt;
  s.save_prompt = Prompt();
  if (!p.open) return;
  if (p.revision != s.cards[p.card].revision) {
    s.notice = "Draft changed after confirmation was opened; review and save again.";
    return;
  }
  save_now(p.card, p.target);
}

// Cuts whole characters off the end until the text plus "..." fits. If nothing fits, "..." comes
// back even when it is wider than width.
std::string fit(const std::string& t, float width, float (*measure)(const std::string&)) {
  if (measure(t) <= width) return t;
  size_t n = t.size();
  while (n > 0) {
    // Steps back over UTF-8 continuation bytes to a lead byte. For "aé", three bytes long, n goes
    // from 3 to 2 to 1, leaving "a...".
    do n--;
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80);
    std::string candidate = t.substr(0, n) + "...";
    if (measure(candidate) <= width) return candidate;
  }
  return "...";
}

}  // namespace card_manager_ui

namespace cardpicker {

Dialog dialog_for(const Request& r) {
  bool single = r.kind == kExportSave || r.kind == kImportSave;
  bool save = r.kind == kSaveCardAs || r.kind == kExportSave;
  // Indexed by the request kind, so the order must match the enum.
  static const char* const kTitles[4] = {"Open Card", "Save Card As", "Export PS1 save", "Import PS1 save"};
  Dialog d;
  d.title = kTitles[r.kind];
  d.filter_label = single ? "PS1 single saves" : "PS1 memory cards";
  d.filter_pattern = single ? "*.mcs" : "*.mcd;*.mcr;*.mc;*.srm";
  d.all_label = "All files";
  d.all_pattern = "*.*";
  d.default_extension = single ? "mcs" : "mcd";
  d.save = save;
  d.must_exist = !save;
  d.confirm_overwrite = save;
  struct stat sb;
  // An existing directory becomes the folder with no file name. Anything else is split at the last
  // slash: "cards/a.mcd" gives folder "cards" and name "a.mcd".
  if (!r.start.empty() && stat(r.start.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) {
    d.folder = r.start;
  } else {
    size_t slash = r.start.find_last_of('/');
    d.folder = slash == std::string::npos ? std::string() : r.start.substr(0, slash);
    std::string name = slash == std::string::npos ? r.start : r.start.substr(slash + 1);
    if (name.size() < 32768) d.file_name = name;
  }
  return d;
}

Result choose(const Request& r, DialogFn open_dialog, DialogFn save_dialog, ErrorFn extended_error) {
  Dialog d = dialog_for(r);
  Result out;
  DialogFn fn = d.save ? save_dialog : open_dialog;
  std::string path;
  if (fn && fn(d, &path)) {
    out.path = path;
    return out;
  }
  // The dialog returns false for a cancel as well as a failure; a nonzero code marks the failure,
  // and zero leaves both path and error empty.
  uint32_t code = extended_error ? extended_error() : 0;
  if (code != 0) out.error = "The file dialog failed (code " + std::to_string(code) + "). No card was changed.";
  return out;
}

}  // namespace cardpicker
