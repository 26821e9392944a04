/*
 * Keeps the state of a settings menu over the host's flat item table and turns navigation codes
 * into moves and value changes. Create collects the distinct first path parts as sections. From
 * then on the section, the folder and the table decide which rows a page has, and the page is
 * rebuilt from them at each call. Input runs through handle_input to step_row or adjust_current,
 * which reads a value through the host's callbacks, works out the next one, stores it and sets the
 * status line. Front ends read the result through the view functions, whose row indexes hold only
 * until the section or folder changes.
 */
#include "menu/zeltra_runtime_ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A row with a null or empty section gets the path "Settings", so create makes a section of that
// name for it.
const char* item_path(const ZeltraRuntimeUiItem& item) {
  return item.section && item.section[0] ? item.section : "Settings";
}

// "A" and "A/B" pass; "", "/A", "A/" and "A//B" fail. The length test comes first so that p[n - 1]
// exists. A row that fails appears in no section and on no page, and every path part that passes
// is non-empty.
bool path_valid(const char* p) {
  const size_t n = std::strlen(p);
  return n > 0 && p[0] != '/' && p[n - 1] != '/' && !std::strstr(p, "//");
}

// Cuts to size - 1 bytes and terminates; null text is stored as an empty string.
void copy_text(char* out, size_t size, const char* text) {
  if (!size) return;
  std::snprintf(out, size, "%s", text ? text : "");
}

// One row of a page. The item points into the host's table, so it outlives the vector that holds
// the entry.
struct Entry {
  const ZeltraRuntimeUiItem* item;  // none for a folder
  std::string folder;
};

// Guards each use of sections[section]: when no row has a valid path there are no sections, and
// section 0 is out of range too.
bool section_valid(const ZeltraRuntimeUi* ui) {
  return ui && ui->section >= 0 && size_t(ui->section) < ui->section_count;
}

// The caller must have checked section_valid. Section "Video" with folder "Filters/CRT" gives
// "Video/Filters/CRT".
std::string page_path(const ZeltraRuntimeUi* ui) {
  std::string path = ui->sections[ui->section];
  if (ui->folder[0]) path += "/" + std::string(ui->folder);
  if (path.size() > 255) path.resize(255);
  return path;
}

// Lists the page in table order, a folder standing where its first row appears. On page "A", rows
// with the paths "A", "A/B", "A/B/C" and "A/D" give one item, folder "B" and folder "D".
std::vector<Entry> page_entries(const ZeltraRuntimeUi* ui) {
  std::vector<Entry> out;
  if (!section_valid(ui)) return out;
  const std::string page = page_path(ui);
  std::vector<std::string> seen;
  for (uint64_t i = 0; i < ui->desc.item_count; ++i) {
    const ZeltraRuntimeUiItem& item = ui->desc.items[i];
    const char* p = item_path(item);
    if (!path_valid(p) || std::strncmp(p, page.c_str(), page.size()) != 0) continue;
    // The prefix test alone would let page "Audio" take a row of "AudioExtra". The character after
    // the prefix decides: the end means a row of this page, '/' a folder below it, and anything
    // else is dropped.
    const char* rest = p + page.size();
    if (*rest == 0) {
      out.push_back({&item, {}});
    } else if (*rest == '/') {
      // Only the next path part names the folder: on page "A", "A/B/C" yields "B", and "C" shows
      // up once "B" is entered.
      const char* end = std::strchr(rest + 1, '/');
      std::string name = end ? std::string(rest + 1, end) : std::string(rest + 1);
      bool dup = false;
      for (const auto& s : seen) dup = dup || s == name;
      if (dup) continue;
      seen.push_back(name);
      out.push_back({nullptr, name});
    }
  }
  return out;
}

bool entry_qualifies(const ZeltraRuntimeUi* ui, const Entry& e) {
  return !e.item || zeltra_runtime_ui_item_enabled(ui, e.item);
}

// With bit 0 of skip_disabled set, picks the first folder or enabled item; if there is none the
// selection stays on row 0. Section and folder must be set before the call, since they decide the
// entries.
void select_first(ZeltraRuntimeUi* ui) {
  ui->selected = 0;
  if (!(ui->desc.skip_disabled & 1)) return;
  const auto entries = page_entries(ui);
  for (size_t i = 0; i < entries.size(); ++i)
    if (entry_qualifies(ui, entries[i])) {
      ui->selected = int32_t(i);
      return;
    }
}

// Replaces the status line and drops a waiting confirmation, so code that arms one must set
// pending after this call, not before.
void status_for(ZeltraRuntimeUi* ui, const char* text, uint32_t ttl) {
  copy_text(ui->status, sizeof ui->status, text);
  ui->status_ttl = ttl;
  ui->status_carry = 0;
  ui->pending = nullptr;
}

// Wipes the status only when it belongs to a waiting confirmation; a message such as "Saved" is
// left to run out.
void clear_pending_status(ZeltraRuntimeUi* ui) {
  if (!ui->pending) return;
  ui->status[0] = 0;
  ui->status_ttl = 0;
  ui->status_carry = 0;
  ui->pending = nullptr;
}

// Editing and a waiting confirmation end even if the menu is already closed, but the host's
// visibility callback runs only on a real change from open to closed.
void close_menu(ZeltraRuntimeUi* ui) {
  ui->editing = 0;
  clear_pending_status(ui);
  if (!ui->open) return;
  ui->folder[0] = 0;
  ui->pointer_pressed = 0;
  ui->open = 0;
  ui->in_page = 0;
  ui->depth = 0;
  if (ui->desc.visibility) ui->desc.visibility(ui->desc.user, 0);
}

// Goes back to the section list. The section index is kept, so the list still marks the section
// just left. Folder and depth are cleared together because depth counts the return rows saved for
// that folder path.
void reset_page(ZeltraRuntimeUi* ui) {
  ui->in_page = 0;
  ui->selected = 0;
  ui->folder[0] = 0;
  ui->depth = 0;
}

// Compares the id text, not the pointers. A null item matches nothing, while a null id counts as
// an empty one.
bool same_id(const ZeltraRuntimeUiItem* a, const ZeltraRuntimeUiItem* b) {
  return a && b && std::strcmp(a->id ? a->id : "", b->id ? b->id : "") == 0;
}

// The prompt array runs parallel to the item table, so the item's offset in the table is the
// index. An item from outside the table has no such offset and gets no prompt.
const char* prompt_of(const ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item) {
  if (!ui->prompts || item < ui->desc.items || item >= ui->desc.items + ui->desc.item_count) return nullptr;
  return ui->prompts[item - ui->desc.items];
}

void step_row(ZeltraRuntimeUi* ui, int dir) {
  const auto entries = page_entries(ui);
  const int32_t n = int32_t(entries.size());
  if (n == 0) return;
  int32_t row = ui->selected;
  if (!(ui->desc.skip_disabled & 1)) {
    // In C++ the remainder of a negative number is negative, hence the added n: with 5 rows, going
    // up from row 0 gives (-1 % 5 + 5) % 5 = 4.
    ui->selected = ((row + dir) % n + n) % n;
    return;
  }
  // Tries each other row once, wrapping round, and stops at the first that qualifies. If none
  // does, the selection stays put.
  for (int32_t k = 1; k < n; ++k) {
    const int32_t r = ((row + dir * k) % n + n) % n;
    if (entry_qualifies(ui, entries[r])) {
      ui->selected = r;
      return;
    }
  }
}

}  // namespace

// Copies the description struct but not the items, strings or user data it points to, so those
// must outlive the menu. Returns null without a table or when memory for the menu or its section
// list runs out.
ZeltraRuntimeUi* zeltra_runtime_ui_create(const ZeltraRuntimeUiDesc* desc) {
  if (!desc || !desc->items || !desc->item_count) return nullptr;
  // Zeroed memory means a closed menu with nothing pending, and null optional arrays that destroy
  // can pass to free.
  auto* ui = static_cast<ZeltraRuntimeUi*>(std::calloc(1, sizeof(ZeltraRuntimeUi)));
  if (!ui) return nullptr;
  ui->desc = *desc;
  ui->dim = 150.0f / 255.0f;
  ui->opacity = 1.0f;
  // One slot per row is enough, as each row adds at most one section.
  ui->sections = static_cast<char**>(std::calloc(desc->item_count, sizeof(char*)));
  if (!ui->sections) {
    std::free(ui);
    return nullptr;
  }
  for (uint64_t i = 0; i < desc->item_count; ++i) {
    const char* p = item_path(desc->items[i]);
    if (!path_valid(p)) continue;
    const char* slash = std::strchr(p, '/');
    const size_t len = slash ? size_t(slash - p) : std::strlen(p);
    bool dup = false;
    // The name at p may end at a slash rather than a terminator, so the lengths are compared
    // first; strncmp over 5 characters alone would take "Videos" for the "Video" of "Video/CRT".
    for (size_t s = 0; s < ui->section_count && !dup; ++s)
      dup = std::strlen(ui->sections[s]) == len && std::strncmp(ui->sections[s], p, len) == 0;
    if (dup) continue;
    char* name = static_cast<char*>(std::malloc(len + 1));
    if (!name) continue;
    std::memcpy(name, p, len);
    name[len] = 0;
    ui->sections[ui->section_count++] = name;
  }
  return ui;
}

// A menu destroyed while open is first reported as hidden, before anything is freed. Optional
// arrays that were never set are null, which free accepts.
void zeltra_runtime_ui_destroy(ZeltraRuntimeUi* ui) {
  if (!ui) return;
  if (ui->open && ui->desc.visibility) ui->desc.visibility(ui->desc.user, 0);
  for (size_t s = 0; s < ui->section_count; ++s) std::free(ui->sections[s]);
  std::free(ui->sections);
  std::free(ui->owned_items);
  std::free(ui->owned_view_labels);
  std::free(ui->owned_view_values);
  std::free(ui->prompts);
  std::free(ui);
}

int zeltra_runtime_ui_is_open(const ZeltraRuntimeUi* ui) { return ui && ui->open ? 1 : 0; }

// On a menu that is already open this only returns to the section list, without a second
// visibility call.
void zeltra_runtime_ui_open(ZeltraRuntimeUi* ui) {
  if (!ui) return;
  reset_page(ui);
  if (ui->open) return;
  ui->pointer_pressed = 0;
  ui->open = 1;
  if (ui->desc.visibility) ui->desc.visibility(ui->desc.user, 1);
}

void zeltra_runtime_ui_close(ZeltraRuntimeUi* ui) {
  if (ui) close_menu(ui);
}

// Also works as a reset to the top of the section: folder and depth are cleared before
// select_first reads them. An index out of range changes nothing.
void zeltra_runtime_ui_enter_section(ZeltraRuntimeUi* ui, int32_t index) {
  if (!ui || index < 0 || size_t(index) >= ui->section_count) return;
  ui->section = index;
  ui->in_page = 1;
  ui->folder[0] = 0;
  ui->depth = 0;
  select_first(ui);
}

int zeltra_runtime_ui_open_section(ZeltraRuntimeUi* ui, const char* name) {
  if (!ui || !name) return 0;
  for (size_t s = 0; s < ui->section_count; ++s) {
    if (std::strcmp(ui->sections[s], name) != 0) continue;
    // Opening must come first, because it resets the page and would throw the user back to the
    // section list.
    zeltra_runtime_ui_open(ui);
    zeltra_runtime_ui_enter_section(ui, int32_t(s));
    return 1;
  }
  return 0;
}

void zeltra_runtime_ui_leave_section(ZeltraRuntimeUi* ui) {
  if (ui) reset_page(ui);
}

// The entry is a row index of the current page and must be a folder. Depth is limited by the 8
// return rows and the path by the 192-byte buffer with its terminator; every test comes before the
// first write, so a refused call changes nothing.
int zeltra_runtime_ui_enter_folder(ZeltraRuntimeUi* ui, int32_t entry) {
  if (!ui || entry < 0 || ui->depth >= 8) return 0;
  const auto entries = page_entries(ui);
  if (size_t(entry) >= entries.size() || entries[entry].item || entries[entry].folder.empty()) return 0;
  // The stored path is relative to the section: entering "CRT" inside "Filters" gives
  // "Filters/CRT", and page_path puts the section in front.
  std::string path = ui->folder[0] ? std::string(ui->folder) + "/" + entries[entry].folder : entries[entry].folder;
  if (path.size() > 191) return 0;
  ui->return_rows[ui->depth++] = entry;
  std::memcpy(ui->folder, path.c_str(), path.size() + 1);
  select_first(ui);
  return 1;
}

// Drops the last path part, so "Filters/CRT" becomes "Filters" and then "". Returns 0 on the
// section's top page.
int zeltra_runtime_ui_leave_folder(ZeltraRuntimeUi* ui) {
  if (!ui || !ui->folder[0]) return 0;
  char* slash = std::strrchr(ui->folder, '/');
  if (slash)
    *slash = 0;
  else
    ui->folder[0] = 0;
  // Puts the selection back on the folder row that was entered.
  ui->selected = ui->depth > 0 ? ui->return_rows[--ui->depth] : 0;
  return 1;
}

size_t zeltra_runtime_ui_page_entry_count(const ZeltraRuntimeUi* ui) { return page_entries(ui).size(); }

// An index past the end also gives null, but leaves the name empty, whereas a folder name is never
// empty.
const ZeltraRuntimeUiItem* zeltra_runtime_ui_page_entry(const ZeltraRuntimeUi* ui, size_t index, char* name,
                                                        size_t size) {
  if (name && size) name[0] = 0;
  const auto entries = page_entries(ui);
  if (index >= entries.size()) return nullptr;
  if (!entries[index].item && name) copy_text(name, size, entries[index].folder.c_str());
  return entries[index].item;
}

void zeltra_runtime_ui_page_title(const ZeltraRuntimeUi* ui, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  if (!section_valid(ui)) return;
  const std::string path = page_path(ui);
  size_t n = 0;
  for (char c : path) {
    // Keeps room for the three bytes of a separator and the terminator, so " > " is written whole
    // or not at all.
    if (size - n < 5) break;
    if (c == '/') {
      std::memcpy(out + n, " > ", 3);
      n += 3;
    } else {
      out[n++] = c;
    }
  }
  out[n] = 0;
}

// Compares the row's section field with the whole name, so rows in folders below the section are
// not counted.
size_t zeltra_runtime_ui_section_item_count(const ZeltraRuntimeUi* ui, size_t section) {
  if (!ui || section >= ui->section_count) return 0;
  size_t n = 0;
  for (uint64_t i = 0; i < ui->desc.item_count; ++i) {
    const char* p = ui->desc.items[i].section;
    if (p && std::strcmp(p, ui->sections[section]) == 0) ++n;
  }
  return n;
}

const ZeltraRuntimeUiItem* zeltra_runtime_ui_section_item(const ZeltraRuntimeUi* ui, size_t section, size_t n) {
  if (!ui || section >= ui->section_count) return nullptr;
  for (uint64_t i = 0; i < ui->desc.item_count; ++i) {
    const char* p = ui->desc.items[i].section;
    // The count falls only on matching rows, because the earlier tests short-circuit; n = 0
    // returns the first match.
    if (p && std::strcmp(p, ui->sections[section]) == 0 && n-- == 0) return &ui->desc.items[i];
  }
  return nullptr;
}

// The window scale row is disabled while the fullscreen row reads non-zero, whatever is_enabled
// would say. Otherwise the host decides, and without a callback every row is enabled.
int zeltra_runtime_ui_item_enabled(const ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item) {
  if (!ui || !item) return 0;
  if (item->id && std::strcmp(item->id, "display.window_scale") == 0 && ui->desc.get_value) {
    for (uint64_t i = 0; i < ui->desc.item_count; ++i) {
      const ZeltraRuntimeUiItem& f = ui->desc.items[i];
      if (!f.id || std::strcmp(f.id, "display.fullscreen") != 0) continue;
      int32_t v = 0;
      if (ui->desc.get_value(ui->desc.user, &f, &v) && v != 0) return 0;
      break;
    }
  }
  return ui->desc.is_enabled ? (ui->desc.is_enabled(ui->desc.user, item) != 0) : 1;
}

int zeltra_runtime_ui_current_value(const ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item, int32_t* out) {
  if (!ui || !item || !out || !ui->desc.get_value) return 0;
  return ui->desc.get_value(ui->desc.user, item, out) ? 1 : 0;
}

void zeltra_runtime_ui_current_text(const ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item, char* buffer,
                                    size_t size) {
  if (!buffer || !size) return;
  buffer[0] = 0;
  if (!ui || !item || !ui->desc.get_text) return;
  if (!ui->desc.get_text(ui->desc.user, item, buffer, size)) buffer[0] = 0;
  // Ends the text even if the callback filled the whole buffer.
  buffer[size - 1] = 0;
}

// Saves only after the host has accepted the text, with null passed on as "". Editing mode is left
// as it is.
int zeltra_runtime_ui_commit_text(ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item, const char* text) {
  if (!ui || !item || !ui->desc.set_text || !ui->desc.set_text(ui->desc.user, item, text ? text : "")) return 0;
  status_for(ui, "Saved", 90);
  if (ui->desc.save) ui->desc.save(ui->desc.user);
  return 1;
}

int zeltra_runtime_ui_wants_text_input(const ZeltraRuntimeUi* ui) { return ui && ui->open && ui->editing ? 1 : 0; }

void zeltra_runtime_ui_set_backdrop(ZeltraRuntimeUi* ui, float dim, float opacity) {
  if (!ui) return;
  const auto clamp01 = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
  ui->dim = clamp01(dim);
  ui->opacity = clamp01(opacity);
}

void zeltra_runtime_ui_set_status(ZeltraRuntimeUi* ui, const char* text) {
  if (!ui) return;
  status_for(ui, text, text && text[0] ? 180 : 0);
}

// The first call shows the prompt and returns 0; a second call for the same id while the countdown
// runs returns 1. Any other status message in between cancels the wait.
int zeltra_runtime_ui_confirm(ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item, const char* prompt) {
  if (!ui) return 0;
  if (same_id(ui->pending, item) && ui->status_ttl > 0) {
    ui->pending = nullptr;
    return 1;
  }
  status_for(ui, prompt ? prompt : "Press again to confirm", 180);
  ui->pending = item;
  return 0;
}

// A toast has no countdown: it shows until both texts are set to null or empty.
void zeltra_runtime_ui_set_toast(ZeltraRuntimeUi* ui, const char* title, const char* body) {
  if (!ui) return;
  copy_text(ui->toast_title, sizeof ui->toast_title, title);
  copy_text(ui->toast_body, sizeof ui->toast_body, body);
}

int zeltra_runtime_ui_toast_visible(const ZeltraRuntimeUi* ui) {
  return ui && (ui->toast_title[0] || ui->toast_body[0]) ? 1 : 0;
}

size_t zeltra_runtime_ui_view_row_count(const ZeltraRuntimeUi* ui) {
  if (!ui) return 0;
  return ui->in_page ? zeltra_runtime_ui_page_entry_count(ui) : ui->section_count;
}

int32_t zeltra_runtime_ui_view_selected_row(const ZeltraRuntimeUi* ui) {
  if (!ui) return 0;
  return ui->in_page ? ui->selected : ui->section;
}

// Value text of an item row, as the generic renderers show it.
static void value_text(const ZeltraRuntimeUi* ui, const ZeltraRuntimeUiItem* item, char* out, size_t size) {
  if (item->kind == ZRUI_ACTION) {
    copy_text(out, size, ">");
    return;
  }
  if (item->kind == ZRUI_TEXT) {
    zeltra_runtime_ui_current_text(ui, item, out, size);
    return;
  }
  int32_t v = 0;
  if (!zeltra_runtime_ui_current_value(ui, item, &v)) {
    copy_text(out, size, "?");
    return;
  }
  if (item->kind == ZRUI_TOGGLE) {
    copy_text(out, size, v ? "On" : "Off");
  } else if (item->kind == ZRUI_CHOICE && item->choices) {
    // Finds the label for the value. With choice_values {1, 2, 4}, value 4 has index 2; without
    // them the index is the distance from min, so min 1 and value 3 also give 2. A value with no
    // label shows "?".
    int64_t index = -1;
    if (item->choice_values) {
      for (uint64_t i = 0; i < item->choice_count && index < 0; ++i)
        if (item->choice_values[i] == v) index = int64_t(i);
    } else {
      index = int64_t(v) - item->min;
    }
    if (index < 0 || uint64_t(index) >= item->choice_count)
      copy_text(out, size, "?");
    else
      copy_text(out, size, item->choices[index]);
  } else {
    std::snprintf(out, size, "%d", v);
  }
}

// Fills a copy of what to draw. A null item marks a section or folder, which is always enabled and
// has no value text.
int zeltra_runtime_ui_view_row(const ZeltraRuntimeUi* ui, size_t index, ZeltraRuntimeUiRow* row) {
  if (!ui || !row || index >= zeltra_runtime_ui_view_row_count(ui)) return 0;
  std::memset(row, 0, sizeof *row);
  row->enabled = 1;
  if (!ui->in_page) {
    copy_text(row->label, sizeof row->label, ui->sections[index]);
    return 1;
  }
  const auto entries = page_entries(ui);
  const Entry& e = entries[index];
  if (!e.item) {
    copy_text(row->label, sizeof row->label, e.folder.c_str());
    return 1;
  }
  row->item = e.item;
  copy_text(row->label, sizeof row->label, e.item->label);
  row->enabled = zeltra_runtime_ui_item_enabled(ui, e.item);
  value_text(ui, e.item, row->value, sizeof row->value);
  return 1;
}

// Applies one step to the selected row. Only the sign of delta counts. Folders, actions and texts
// need a fresh accept press, toggles ignore key repeat, and choices and ranges keep stepping while
// a key is held.
void zeltra_runtime_ui_adjust_current(ZeltraRuntimeUi* ui, int32_t delta, int activate, int repeat) {
  if (!section_valid(ui)) return;
  const auto entries = page_entries(ui);
  if (ui->selected < 0 || size_t(ui->selected) >= entries.size()) return;
  const Entry& e = entries[ui->selected];
  if (!e.item) {
    if (activate && !repeat) zeltra_runtime_ui_enter_folder(ui, ui->selected);
    return;
  }
  const ZeltraRuntimeUiItem* item = e.item;
  if (!zeltra_runtime_ui_item_enabled(ui, item)) return;
  const ZeltraRuntimeUiDesc& d = ui->desc;
  if (item->kind == ZRUI_ACTION) {
    if (!activate || repeat || !d.run_action) return;
    if (const char* prompt = prompt_of(ui, item)) {
      if (same_id(ui->pending, item) && ui->status_ttl > 0) {
        // Disarmed before the action runs, so the next run needs two presses again.
        ui->pending = nullptr;
      } else {
        status_for(ui, prompt, prompt[0] ? 180 : 0);
        ui->pending = item;
        return;
      }
    }
    if (d.run_action(d.user, item)) status_for(ui, "Done", 90);
    return;
  }
  if (item->kind == ZRUI_TEXT) {
    if (!activate || repeat) return;
    // Loads the current text as the starting point for editing; storing it is left to commit_text.
    zeltra_runtime_ui_current_text(ui, item, ui->text, sizeof ui->text);
    ui->editing = 1;
    return;
  }
  if (!d.set_value || !d.get_value) return;
  int32_t v = 0;
  if (!d.get_value(d.user, item, &v)) return;
  int32_t next;
  const int d1 = delta < 0 ? -1 : 1;
  if (item->kind == ZRUI_TOGGLE) {
    if (repeat) return;
    next = v == 0 ? 1 : 0;
  } else if (item->kind == ZRUI_CHOICE) {
    // Without a choice count, the values min to max inclusive are the choices: 0 to 3 makes 4. The
    // 64-bit sum cannot overflow.
    const int64_t n = item->choice_count ? int64_t(item->choice_count) : int64_t(item->max) - item->min + 1;
    if (n < 1) return;
    if (item->choice_values) {
      // A current value missing from the list counts as index 0.
      int64_t i = 0;
      for (int64_t k = 0; k < n; ++k)
        if (item->choice_values[k] == v) {
          i = k;
          break;
        }
      next = item->choice_values[(i + d1 + n) % n];
    } else {
      // Wraps at both ends: with min 1, three choices and value 3, a step up gives (2 + 3 + 1) % 3
      // = 0, which is value 1.
      next = int32_t(item->min + ((int64_t(v) - item->min + n + d1) % n + n) % n);
    }
  } else {
    const int64_t step = item->step > 1 ? item->step : 1;
    // A range stops at its ends instead of wrapping: 95 plus a step of 10 with max 100 gives 100.
    // The 64-bit sum keeps values near the int32 limits from overflowing before the clamp.
    int64_t w = int64_t(v) + (delta < 0 ? -step : step);
    if (w < item->min) w = item->min;
    if (w > item->max) w = item->max;
    next = int32_t(w);
  }
  // At the end of a range nothing changes, so nothing is stored, saved or announced.
  if (next != v && d.set_value(d.user, item, next)) {
    status_for(ui, "Saved", 90);
    if (d.save) d.save(d.user);
  }
}

// Returns 1 when the menu has taken the input. A closed menu takes only a fresh menu press; an
// open one takes everything, even releases and unknown codes, so they don't reach the host as
// unhandled.
int zeltra_runtime_ui_handle_input(ZeltraRuntimeUi* ui, int32_t input, int pressed, int repeat) {
  if (!ui) return 0;
  // Any navigation input cancels a pointer press still held, so its release does nothing.
  ui->pointer_pressed = 0;
  if (!ui->open) {
    if (input != ZRUI_IN_MENU || !pressed || repeat) return 0;
    zeltra_runtime_ui_open(ui);
    return 1;
  }
  if (!pressed || input < 0 || input > 6) return 1;
  if (!ui->in_page) {
    switch (input) {
      case ZRUI_IN_MENU:
      case ZRUI_IN_BACK:
        if (!repeat) close_menu(ui);
        break;
      case ZRUI_IN_UP:
        if (ui->section_count) ui->section = ui->section <= 0 ? int32_t(ui->section_count) - 1 : ui->section - 1;
        break;
      case ZRUI_IN_DOWN:
        if (ui->section_count) ui->section = size_t(ui->section + 1) >= ui->section_count ? 0 : ui->section + 1;
        break;
      case ZRUI_IN_ACCEPT:
        if (!repeat) zeltra_runtime_ui_enter_section(ui, ui->section);
        break;
      default:
        break;
    }
    return 1;
  }
  switch (input) {
    case ZRUI_IN_MENU:
      if (!repeat) close_menu(ui);
      break;
    case ZRUI_IN_BACK:
      if (repeat) break;
      // Back climbs one level at a time: out of each folder, then to the section list, where the
      // next press closes the menu.
      if (ui->folder[0])
        zeltra_runtime_ui_leave_folder(ui);
      else
        reset_page(ui);
      break;
    case ZRUI_IN_UP:
      step_row(ui, -1);
      break;
    case ZRUI_IN_DOWN:
      step_row(ui, 1);
      break;
    case ZRUI_IN_LEFT:
      zeltra_runtime_ui_adjust_current(ui, -1, 0, repeat);
      break;
    case ZRUI_IN_RIGHT:
      zeltra_runtime_ui_adjust_current(ui, 1, 0, repeat);
      break;
    case ZRUI_IN_ACCEPT:
      zeltra_runtime_ui_adjust_current(ui, 1, 1, repeat);
      break;
    default:
      break;
  }
  return 1;
}
