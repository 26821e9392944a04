// Read-mostly model operations: what media is chosen and how it was identified, the disc list, the
// launcher's views and the start-from list.
#include <string.h>

#include "launcher/model/launcher_model.h"

namespace {

// A null or empty media_noun falls back to "ROM", so the headline has a word to print for either.
const char* noun(const LauncherModel* m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }

// Shared guard of the per-disc getters. It covers a null model and a missing disc table, so a
// caller that passes it may index discs[i] directly.
bool disc_in_range(const LauncherModel* m, int32_t i) { return m && m->discs && i >= 0 && i < m->disc_count; }

// The mismatch sentence of a disc whose serial is not the one the build needs; empty when none.
void serial_sentence(const LauncherModel* m, char* out, size_t size) {
  // The empty string is the "no mismatch" answer that the callers test for, so it has to be set
  // before the early return.
  out[0] = 0;
  if (!m->media_chosen || m->disc_serial_state != 2) return;
  bool have = m->disc_serial[0] != 0, need = m->disc_serial_needed[0] != 0;
  if (have && need)
    snprintf(out, size, "This disc is %s. This build needs %s.", m->disc_serial, m->disc_serial_needed);
  else if (have)
    snprintf(out, size, "This disc is %s. This build is made for another disc.", m->disc_serial);
  else if (need)
    snprintf(out, size, "No serial was found on this disc. This build needs %s.", m->disc_serial_needed);
}

// The views that count as netplay for the activity callback in launcher_model_set_view.
bool netplay_view(int32_t v) { return v == 3 || v == 7 || v == 8 || v == 9; }

}  // namespace

int launcher_model_rom_headline(const LauncherModel* m, char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  // A null model is reported as "No ROM loaded": verification reads as 0 and the default case
  // finds no chosen media.
  const char* n = m ? noun(m) : "ROM";
  int32_t v = m ? m->verification : 0;
  int len;
  switch (v) {
    case 1:
      len = snprintf(buffer, size, "%s verified", n);
      break;
    case 2:
      len = snprintf(buffer, size, "%s not verified", n);
      break;
    case 3:
      len = snprintf(buffer, size, "Wrong %s", n);
      break;
    case 4:
      len = snprintf(buffer, size, "%s not recognized", n);
      break;
    case 5:
      len = snprintf(buffer, size, "Archive, not a %s", n);
      break;
    case 6:
      len = snprintf(buffer, size, "%s unreadable", n);
      break;
    default:
      len = m && m->media_chosen ? snprintf(buffer, size, "%s not recognized", n)
                                 : snprintf(buffer, size, "No %s loaded", n);
  }
  // What was written, not what snprintf would have needed.
  if (len < 0) return 0;
  // With size 8, "ROM verified" needs 12 characters, snprintf stores "ROM ver" and the result is
  // 7. The cast is sound because negative lengths have already returned.
  return static_cast<size_t>(len) < size ? len : static_cast<int>(size - 1);
}

int launcher_model_rom_report(const LauncherModel* m, char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  // Terminated before the model check, so a null model leaves an empty string with the 0 result.
  buffer[0] = 0;
  if (!m) return 0;
  char headline[64];
  launcher_model_rom_headline(m, headline, sizeof headline);
  lm_appendf(buffer, size, "%s: %s\n", m->title ? m->title : "", headline);
  lm_appendf(buffer, size, "File: %s\n", m->media_chosen ? m->media_path : "(none)");
  // The SHA-256 text stands for the whole set: when it is empty, the SHA-1 and CRC32 lines are
  // left out too.
  if (m->sha256_hex[0]) {
    lm_appendf(buffer, size, "SHA-256: %s\n", m->sha256_hex);
    lm_appendf(buffer, size, "SHA-1: %s\n", m->sha1_hex);
    lm_appendf(buffer, size, "CRC32: %s\n", m->crc32_hex);
  }
  if (m->matched_dump_name[0]) lm_appendf(buffer, size, "Identified as: %s\n", m->matched_dump_name);
  char need[640];
  lm_rom_requirement(m, need);
  if (need[0]) lm_appendf(buffer, size, "Required: %s\n", need);
  if (m->verification_text[0]) lm_appendf(buffer, size, "%s\n", m->verification_text);
  return static_cast<int>(strlen(buffer));
}

// True when there is something to compare a file against: an expected CRC32, a SHA-256 or SHA-1
// list, or at least one known dump marked supported. Unsupported dumps alone do not count.
bool launcher_model_rom_has_fingerprint(const LauncherModel* m) {
  if (!m) return false;
  if (m->has_expected_crc32 || m->expected_sha256_count || m->accepted_sha1_count) return true;
  for (int32_t i = 0; i < m->known_dump_count; ++i)
    if (m->known_dumps[i].supported) return true;
  return false;
}

const char* launcher_model_rom_path(const LauncherModel* m) { return m ? m->media_path : ""; }

const char* launcher_model_effective_rom_path(const LauncherModel* m) {
  if (!m) return "";
  // A patched copy in the cache takes precedence over the chosen file. launcher_model_rom_path
  // keeps returning the file the user chose.
  return m->rom_patch_cache_path[0] ? m->rom_patch_cache_path : m->media_path;
}

bool launcher_model_rom_verified(const LauncherModel* m) { return m && m->media_chosen && m->verification == 1; }

int32_t launcher_model_disc_count(const LauncherModel* m) { return m && m->discs ? m->disc_count : 0; }

// Clamps the stored index to the present list instead of trusting it: with 2 discs, a stored 5
// gives 1 and a stored -3 gives 0. Without discs the answer is -1.
int32_t launcher_model_disc_selected(const LauncherModel* m) {
  int32_t n = launcher_model_disc_count(m);
  if (n == 0) return -1;
  return m->selected_disc < 0 ? 0 : m->selected_disc >= n ? n - 1 : m->selected_disc;
}

int32_t launcher_model_disc_number(const LauncherModel* m, int32_t i) {
  if (!disc_in_range(m, i)) return 0;
  // Discs without a positive number of their own are numbered by position, from 1.
  return m->discs[i].number > 0 ? m->discs[i].number : i + 1;
}

// A generated label is written into the model's own slot for this disc, which is why the model is
// not const. The pointer stays usable after the call, and the next call for the same disc rewrites
// the text.
const char* launcher_model_disc_label(LauncherModel* m, int32_t i) {
  if (!disc_in_range(m, i)) return "";
  if (m->discs[i].label && m->discs[i].label[0]) return m->discs[i].label;
  snprintf(m->disc_label[i], sizeof m->disc_label[i], "Disc %d", launcher_model_disc_number(m, i));
  return m->disc_label[i];
}

const char* launcher_model_disc_path(const LauncherModel* m, int32_t i) {
  if (!disc_in_range(m, i)) return "";
  // A path set for this disc in the model wins over the one that came with the disc table.
  if (m->disc_override[i][0]) return m->disc_override[i];
  return m->discs[i].path ? m->discs[i].path : "";
}

const char* launcher_model_disc_suggested_name(const LauncherModel* m, int32_t i) {
  if (!disc_in_range(m, i) || !m->discs[i].path) return "";
  const char* p = m->discs[i].path;
  const char* slash = strrchr(p, '/');
  const char* back = strrchr(p, '\\');
  // Both separator styles are accepted and the later one wins, so "a\b/c.bin" gives "c.bin". A
  // path with no separator is returned whole.
  const char* sep = back && (!slash || back > slash) ? back : slash;
  return sep ? sep + 1 : p;
}

// The file is tested anew on each call and no result is kept, so launcher_model_discs_ready_count
// repeats the test for the whole list.
bool launcher_model_disc_ready(const LauncherModel* m, int32_t i) {
  const char* p = launcher_model_disc_path(m, i);
  return *p && lm_opens_for_reading(p);
}

int32_t launcher_model_discs_ready_count(const LauncherModel* m) {
  int32_t n = 0;
  for (int32_t i = 0; i < launcher_model_disc_count(m); ++i) n += launcher_model_disc_ready(m, i);
  return n;
}

// A disc without a serial is not ok here, yet it is not thereby refused:
// launcher_model_disc_serial_refused has its own conditions.
bool launcher_model_disc_serial_ok(const LauncherModel* m) {
  return m && m->disc_serial[0] && m->disc_serial_state != 2;
}

bool launcher_model_disc_serial_refused(const LauncherModel* m) {
  return m && m->media_chosen && m->disc_id_state == 3 && m->disc_serial_state == 2;
}

const char* launcher_model_disc_note(const LauncherModel* m, char* buffer, size_t size, bool* warning) {
  if (warning) *warning = false;
  if (!buffer || size == 0) return "";
  buffer[0] = 0;
  if (!m) return buffer;
  // The serial mismatch comes first and is what raises the warning flag. The netplay note is used
  // when there is no mismatch, and leaves the flag false.
  serial_sentence(m, buffer, size);
  if (buffer[0]) {
    if (warning) *warning = true;
  } else if (m->netplay_on && !m->disc_note_suppressed) {
    safe_copy(buffer, size, m->disc_note);
  }
  return buffer;
}

// Answers true for the first two calls with the same sentence, then false. A new sentence stores 1
// and returns true, the next call lowers it to 0 and returns true, and later calls find 0. Losing
// the mismatch clears the memory, so its return counts as new.
bool launcher_model_disc_note_reveal(LauncherModel* m) {
  if (!m) return false;
  char sentence[256];
  serial_sentence(m, sentence, sizeof sentence);
  if (!sentence[0]) {
    m->disc_note_revealed[0] = 0;
    m->disc_note_reveal_count = 0;
    return false;
  }
  if (strcmp(sentence, m->disc_note_revealed) != 0) {
    safe_copy(m->disc_note_revealed, sizeof m->disc_note_revealed, sentence);
    m->disc_note_reveal_count = 1;
    return true;
  }
  if (m->disc_note_reveal_count >= 1) {
    --m->disc_note_reveal_count;
    return true;
  }
  return false;
}

void launcher_model_set_view(LauncherModel* m, int32_t view) {
  if (!m || view < 0 || view > 9) return;
  if (m->card_service && m->card_service_start && m->netplay_view_changed) {
    // A false answer from the service's view callback drops both pending lobby request values.
    if (!m->netplay_view_changed(m->netplay_user, view)) m->pending_lobby_request[0] = m->pending_lobby_request[1] = 0;
  }
  // The activity callback fires on the edges, not on each view change: going 3, 7, 0 calls it with
  // 1 at view 3, not at 7, and with 0 at view 0. Other views in between leave the flag as it is.
  if (netplay_view(view) && m->netplay_on && !m->netplay_view_active) {
    m->netplay_view_active = 1;
    if (m->netplay_view_activity) m->netplay_view_activity(1);
  }
  if (view == 0 && m->netplay_view_active) {
    m->netplay_view_active = 0;
    if (m->netplay_view_activity) m->netplay_view_activity(0);
  }
  // Must run before m->view is overwritten, since it needs the view being left. Setting view 3
  // while on 3 keeps the page state.
  if (m->view == 3 && view != 3) m->netplay_page_state = 0;
  m->view = view;
}

void launcher_model_open_config(LauncherModel* m, int32_t player) {
  if (!m) return;
  // Written directly, not through launcher_model_set_view, so the netplay callbacks do not run on
  // this path.
  m->view = 2;
  m->controller_player = player < 0 ? 0 : player > 7 ? 7 : player;
}

// Returns the scroll change, positive for down. With a view of 0 to 100 and margin 5, an item at
// 90 to 130 gives 35.
float launcher_model_scroll_into_view(float item_top, float item_bottom, float view_top, float view_bottom,
                                      float margin) {
  float top = item_top - margin, bottom = item_bottom + margin;
  if (bottom > view_bottom) {
    float down = bottom - view_bottom, room = top - view_top;
    // An item taller than the view scrolls until its top meets the view's top and no further: item
    // 20 to 200 in a view of 0 to 100 without margin moves 20, not 100.
    if (room > 0) return down < room ? down : room;
    return 0;
  }
  if (view_top > top) return top - view_top;
  return 0;
}

bool launcher_model_start_from_available(const LauncherModel* m) { return m && m->start_list_offered; }

// Replaces the whole list. Count is held to 0 to 48 before the copy, a null list counts as empty,
// and the selection is dropped because its index belonged to the old list.
void launcher_model_set_start_entries(LauncherModel* m, const LauncherStartEntry* entries, int32_t count,
                                      const uint64_t* context) {
  if (!m) return;
  if (!entries || count < 0) count = 0;
  if (count > 48) count = 48;
  if (count) memcpy(m->start_entries, entries, sizeof(LauncherStartEntry) * static_cast<size_t>(count));
  m->start_count = count;
  m->start_selected = -1;
  m->start_context[0] = context ? context[0] : 0;
  m->start_context[1] = context ? context[1] : 0;
}

// While the list is not offered the count reads as 0, which also makes launcher_model_start_entry
// and launcher_model_start_selected answer "none" without clearing what is stored.
int32_t launcher_model_start_count(const LauncherModel* m) { return m && m->start_list_offered ? m->start_count : 0; }

const LauncherStartEntry* launcher_model_start_entry(const LauncherModel* m, int32_t i) {
  if (i < 0 || i >= launcher_model_start_count(m)) return nullptr;
  return &m->start_entries[i];
}

int32_t launcher_model_start_selected(const LauncherModel* m) {
  int32_t n = launcher_model_start_count(m);
  return m && m->start_selected >= 0 && m->start_selected < n ? m->start_selected : -1;
}

// Called when the start_sync setting may be on: it and a chosen start entry exclude each other,
// and the setting wins.
void launcher_model_start_sync(LauncherModel* m) {
  if (m && m->settings.start_sync) m->start_selected = -1;
}

int32_t launcher_model_start_handover(const LauncherModel* m, int32_t* out_slot, const char** out_path) {
  // Both outputs are reset first, so a caller can read them whatever is returned: 1 fills the
  // slot, 2 fills the path, 0 fills neither.
  if (out_slot) *out_slot = -1;
  if (out_path) *out_path = nullptr;
  const LauncherStartEntry* e = launcher_model_start_entry(m, launcher_model_start_selected(m));
  if (!e) return 0;
  if (e->kind == 1 && e->slot >= 0) {
    if (out_slot) *out_slot = e->slot;
    return 1;
  }
  if (e->kind == 2 && e->path[0]) {
    // Hands out the stored entry's own path, not a copy.
    if (out_path) *out_path = e->path;
    return 2;
  }
  return 0;
}

bool launcher_model_record_replay_available(const LauncherModel* m) {
  return m && m->start_sync_offered && !m->host_owns_settings;
}

const char* launcher_model_record_replay_tooltip(const LauncherModel* m) {
  return m && m->start_sync_tooltip && *m->start_sync_tooltip ? m->start_sync_tooltip : nullptr;
}

void launcher_model_toggle_record_replay(LauncherModel* m) {
  if (launcher_model_record_replay_available(m)) m->settings.start_sync = !m->settings.start_sync;
}

const char* launcher_model_user_dir(const LauncherModel* m) { return m ? m->base_dir : ""; }
