// Multi-disc sets (one path per disc, the selected disc as the medium, sibling discs found by their
// numbered names) and the transfer paks of controller ports.
#include <string.h>

#include <string>

#include "launcher/model/launcher_model.h"

namespace {

// The length test comes first, so s + n - k can never point before the start of s.
bool ends_with_ci(const char* s, const char* suffix) {
  size_t n = strlen(s), k = strlen(suffix);
  return n >= k && lps_streq_ci(s + n - k, suffix);
}

// Only A to Z change, so the bytes of a UTF-8 name pass through untouched and the locale has no
// say.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The anchor path with every "<word><sep><from>" not followed by a digit renumbered to `to`.
bool renumber(const std::string& anchor, const char* word, const char* sep, int from, int to, std::string* out) {
  std::string digits = std::to_string(from), target = std::to_string(to);
  size_t wl = strlen(word), sl = strlen(sep);
  out->clear();
  bool replaced = false;
  for (size_t i = 0; i < anchor.size();) {
    // The whole pattern must still fit, which keeps the index and compare calls below inside the
    // anchor. With "Game (Disc 1).cue", word "disc", separator " " and 1 to 2, the match is at
    // offset 6 and the result is "Game (Disc 2).cue".
    bool match = i + wl + sl + digits.size() <= anchor.size();
    // Only the anchor's side is lowered, so `word` has to be given in lower case.
    for (size_t k = 0; match && k < wl; ++k) match = lower(anchor[i + k]) == word[k];
    match = match && anchor.compare(i + wl, sl, sep) == 0 && anchor.compare(i + wl + sl, digits.size(), digits) == 0;
    size_t end = i + wl + sl + digits.size();
    // Without this test, looking for disc 1 would also hit "Disc 12" and turn it into "Disc 22".
    if (match && end < anchor.size() && anchor[end] >= '0' && anchor[end] <= '9') match = false;
    if (match) {
      // The word and separator are copied from the anchor, so their original case survives. The
      // scan goes on after the number, so a folder and a file name that both carry it are both
      // renumbered.
      out->append(anchor, i, wl + sl);
      *out += target;
      i = end;
      replaced = true;
    } else {
      *out += anchor[i++];
    }
  }
  // A name without the number, or a result too long for a 512-byte buffer with its terminator,
  // counts as no candidate.
  return replaced && out->size() < 512;
}

int32_t* g_pak_choices = nullptr;  // the host's pak kind per port (kind 1 is the transfer pak)
int32_t g_pak_options = 1;

// A port hidden by the current pak settings is refused just like one out of range, so the setters
// below leave it alone.
bool port_ok(const LauncherModel* m, int32_t port) { return m && port >= 0 && port < launcher_model_pak_ports(m); }

// One byte has to be read, so an empty file counts as unreadable, as does an empty path.
bool readable(const char* path) {
  if (!path || !*path) return false;
  FILE* f = lm_open_regular_utf8(path);
  if (!f) return false;
  bool got = fgetc(f) != EOF;
  fclose(f);
  return got;
}

void check_files(LauncherModel* m, int32_t port) {
  m->tpak_rom_readable[port] = readable(m->settings.tpak_rom[port]);
  m->tpak_save_readable[port] = readable(m->settings.tpak_save[port]);
}

// The old message is cleared first, so a false result never leaves a stale refusal on the port.
// With no inspector, no ROM or a failed inspection nothing is refused. A refused save counts only
// when a save was passed in.
bool lm_tpak_refused(LauncherModel* m, int32_t port, const char* rom, const char* save) {
  m->tpak_refusal[port][0] = 0;
  if (!m->tpak_inspect || !rom || !*rom) return false;
  LauncherTpakInfo info;
  memset(&info, 0, sizeof info);
  if (!m->tpak_inspect(rom, save && *save ? save : nullptr, &info)) return false;
  bool with_save = save && *save;
  if (!info.rom_refused && !(with_save && info.save_refused)) return false;
  // The callback filled this buffer, so it is terminated before it is read as a string.
  info.message[sizeof info.message - 1] = 0;
  safe_copy(m->tpak_refusal[port], sizeof m->tpak_refusal[port],
            info.message[0] ? info.message : "This file cannot be used here.");
  return true;
}

// Call this after each change of a port's ROM or save. The result goes through a local and is
// copied only on success, so after a failed inspection the port holds zeroed info marked as not
// valid.
void lm_inspect_tpak(LauncherModel* m, int32_t port) {
  memset(&m->tpak_info[port], 0, sizeof m->tpak_info[port]);
  m->tpak_info_valid[port] = 0;
  if (m->tpak_file_checks) check_files(m, port);
  const char* rom = m->settings.tpak_rom[port];
  const char* save = m->settings.tpak_save[port];
  if (!m->tpak_inspect || !rom[0]) return;
  LauncherTpakInfo info;
  memset(&info, 0, sizeof info);
  if (m->tpak_inspect(rom, save[0] ? save : nullptr, &info)) {
    m->tpak_info[port] = info;
    m->tpak_info_valid[port] = 1;
  }
}

}  // namespace

// ---- Discs

void launcher_model_select_disc(LauncherModel* m, int32_t index) {
  if (!m || index < 0 || index >= m->disc_count || index == m->selected_disc) return;
  m->selected_disc = index;
  int32_t s = m->start_selected;
  // A start entry of kind 1 with a disc number is tied to that disc. It is dropped when the new
  // disc has another number, or when there is no disc list to compare with.
  if (m->start_list_offered && s >= 0 && s < m->start_count && m->start_entries[s].kind == 1 &&
      m->start_entries[s].disc_number > 0) {
    if (!m->discs) {
      m->start_selected = -1;
      launcher_model_set_rom(m, "");
      return;
    }
    if (m->start_entries[s].disc_number != launcher_model_disc_number(m, index)) m->start_selected = -1;
  }
  launcher_model_set_rom(m, m->discs ? launcher_model_disc_path(m, index) : "");
}

// The index comes back unchanged even when it was not accepted; start_selected tells the outcome,
// with -1 for no selection.
int32_t launcher_model_select_start(LauncherModel* m, int32_t index) {
  if (!m) return index;
  if (m->start_list_offered && index >= 0 && index < m->start_count &&
      (m->start_entries[index].kind == 1 || m->start_entries[index].kind == 2)) {
    const LauncherStartEntry& e = m->start_entries[index];
    // The disc is switched before start_selected is set, because select_disc checks the previous
    // entry and may reset the selection to -1.
    if (e.kind == 1 && e.disc_number > 0)
      for (int32_t i = 0; i < m->disc_count; ++i)
        if (launcher_model_disc_number(m, i) == e.disc_number) launcher_model_select_disc(m, i);
    m->settings.start_sync = 0;
    m->start_selected = index;
  } else {
    m->start_selected = -1;
  }
  return index;
}

// An .sbi path is not stored itself: sbi_pair turns it and the disc's current path into the path
// that is. If pairing fails, the disc keeps its old path and setup_error holds what the callback
// wrote.
void launcher_model_set_disc_path(LauncherModel* m, int32_t index, const char* path) {
  if (!m || index < 0 || index >= m->disc_count) return;
  char paired[512] = "";
  if (path && ends_with_ci(path, ".sbi")) {
    const char* disc = launcher_model_disc_path(m, index);
    if (!m->discs || !*disc || !m->sbi_pair) {
      safe_copy(m->setup_error, sizeof m->setup_error,
                "Select a supported disc first, then select its matching SBI file.");
      return;
    }
    m->setup_error[0] = 0;
    if (!m->sbi_pair(disc, path, paired, sizeof paired, m->setup_error, sizeof m->setup_error)) return;
    paired[sizeof paired - 1] = 0;
    path = paired;
  }
  safe_copy(m->disc_override[index], sizeof m->disc_override[index], path);
  // Only the selected disc is the current medium, so a new path for another disc triggers no load
  // or check.
  if (index == m->selected_disc) launcher_model_set_rom(m, launcher_model_disc_path(m, index));
}

int32_t launcher_model_autofill_sibling_discs(LauncherModel* m) {
  if (!m || !m->discs || m->disc_count < 2) return 0;
  int32_t anchor = -1;
  // The first disc whose path opens becomes the pattern for the others.
  for (int32_t i = 0; i < m->disc_count && anchor < 0; ++i)
    if (lm_opens_for_reading(launcher_model_disc_path(m, i))) anchor = i;
  if (anchor < 0) return 0;
  std::string anchor_path = launcher_model_disc_path(m, anchor);
  int from = launcher_model_disc_number(m, anchor);
  int32_t filled = 0;
  static const char* const kWords[] = {"disc", "cd"};
  static const char* const kSeps[] = {" ", ""};
  for (int32_t i = 0; i < m->disc_count; ++i) {
    // A disc that already opens keeps its path, so a user's own choice is not replaced by a guess.
    if (i == anchor || lm_opens_for_reading(launcher_model_disc_path(m, i))) continue;
    int to = launcher_model_disc_number(m, i);
    if (to == from) continue;
    bool done = false;
    for (const char* word : kWords)
      for (const char* sep : kSeps) {
        std::string candidate;
        // A guess is taken only if the file opens, and the first hit wins. The patterns are tried
        // in the order "disc 2", "disc2", "cd 2", "cd2".
        if (done || !renumber(anchor_path, word, sep, from, to, &candidate) || !lm_opens_for_reading(candidate.c_str()))
          continue;
        launcher_model_set_disc_path(m, i, candidate.c_str());
        ++filled;
        done = true;
      }
  }
  return filled;
}

// launcher_model_set_rom never turns keep_verify on; it only keeps it when the same path is chosen
// again and the check still gives state 3.
bool launcher_model_disc_refused_by_setup(const LauncherModel* m) {
  return m && m->media_chosen && m->keep_verify && m->disc_verification.state == 3;
}

// ---- Transfer paks

extern "C" int32_t zeltra_launcher_set_n64_pak_options(int32_t count, int32_t* kinds) {
  // The pointer is kept, not the values, so the host's array must stay alive and cover each port
  // in use, up to four. Passing null hands the choice back to the settings.
  g_pak_choices = kinds;
  g_pak_options = kinds ? count : 1;
  return 1;
}

int32_t launcher_model_n64_pak_options() { return g_pak_options; }

int32_t launcher_model_pak_ports(const LauncherModel* m) {
  if (!m || !m->profile) return 0;
  // Profiles with controller_paks get one port per visible player or none at all; others are
  // capped by the limit. With two players and a limit of 1 that gives 2 ports and 1 port.
  int32_t players = launcher_model_visible_player_count(m), n;
  if (m->profile->controller_paks)
    n = (g_pak_choices && g_pak_options == 0) || (!g_pak_choices && m->pak_port_limit < 1) ? 0 : players;
  else
    n = players < m->pak_port_limit ? players : m->pak_port_limit;
  return n < 0 ? 0 : n > 4 ? 4 : n;
}

bool launcher_model_tpak_enabled(const LauncherModel* m, int32_t port) {
  if (!port_ok(m, port)) return false;
  if (g_pak_choices) return g_pak_choices[port] == 1;
  // The stored kind has three meanings: above 0 is on, below 0 is off, and 0 is undecided, which
  // counts as on once a ROM is set.
  int32_t kind = m->settings.n64_pak_kind[port];
  return kind > 0 || (kind == 0 && m->settings.tpak_rom[port][0]);
}

int32_t launcher_model_n64_pak_kind(const LauncherModel* m, int32_t port) {
  if (!port_ok(m, port)) return 0;
  if (g_pak_choices) return g_pak_choices[port];
  return launcher_model_tpak_enabled(m, port) ? 1 : 0;
}

void launcher_model_set_n64_pak_kind(LauncherModel* m, int32_t port, int32_t kind) {
  if (!port_ok(m, port)) return;
  bool changed = false;
  if (g_pak_choices) {
    changed = g_pak_choices[port] != kind;
    g_pak_choices[port] = kind;
  } else {
    int32_t& k = m->settings.n64_pak_kind[port];
    int32_t before = k;
    bool has_rom = m->settings.tpak_rom[port][0] != 0;
    // An undecided 0 stays 0 while the request agrees with what the ROM already implies. Without a
    // ROM, asking for 1 stores 1, and asking for 0 after that stores -1, not 0.
    if (k > 0)
      k = kind == 0 ? -1 : 1;
    else if (k < 0)
      k = kind == 0 ? k : 1;
    else if (!((kind == 1 && has_rom) || (kind == 0 && !has_rom)))
      k = kind == 0 ? -1 : 1;
    changed = k != before;
  }
  if (changed && kind == 1 && m->tpak_file_checks) check_files(m, port);
}

void launcher_model_toggle_tpak(LauncherModel* m, int32_t port) {
  if (!port_ok(m, port)) return;
  m->settings.n64_pak_kind[port] = launcher_model_tpak_enabled(m, port) ? -1 : 1;
}

void launcher_model_set_tpak_rom(LauncherModel* m, int32_t port, const char* path) {
  if (!port_ok(m, port)) return;
  // The candidate is checked before anything changes, so a refused ROM leaves the port's current
  // files in place.
  if (path && *path && lm_tpak_refused(m, port, path, nullptr)) return;
  const char* old = m->settings.tpak_rom[port];
  // The save went with the old ROM, so another ROM drops it. This must come before the copy, since
  // `old` points into the buffer that is overwritten next.
  if (m->tpak_file_checks && old[0] && (!path || strcmp(old, path) != 0)) m->settings.tpak_save[port][0] = 0;
  safe_copy(m->settings.tpak_rom[port], sizeof m->settings.tpak_rom[port], path);
  if (path && *path) m->settings.n64_pak_kind[port] = 1;
  lm_inspect_tpak(m, port);
}

void launcher_model_set_tpak_save(LauncherModel* m, int32_t port, const char* path) {
  if (!port_ok(m, port)) return;
  if (!path || !*path) {
    m->tpak_refusal[port][0] = 0;
    m->settings.tpak_save[port][0] = 0;
  } else if (!lm_tpak_refused(m, port, m->settings.tpak_rom[port], path)) {
    safe_copy(m->settings.tpak_save[port], sizeof m->settings.tpak_save[port], path);
  }
  lm_inspect_tpak(m, port);
}

void launcher_model_clear_tpak(LauncherModel* m, int32_t port) {
  if (!port_ok(m, port)) return;
  m->tpak_refusal[port][0] = 0;
  m->settings.tpak_rom[port][0] = 0;
  m->settings.tpak_save[port][0] = 0;
  // Kind 0 rather than -1 makes the port undecided, so it reads as off now and is not marked as
  // switched off by the user.
  m->settings.n64_pak_kind[port] = 0;
  lm_inspect_tpak(m, port);
}

void launcher_model_refresh_tpak_files(LauncherModel* m) {
  if (!m || !m->tpak_file_checks || m->host_owns_settings) return;
  for (int32_t port = 0; port < launcher_model_pak_ports(m); ++port)
    if (launcher_model_tpak_enabled(m, port)) check_files(m, port);
}

void launcher_model_inspect_tpak_ports(LauncherModel* m) {
  // A null model needs no test here, because launcher_model_pak_ports returns 0 for it.
  for (int32_t port = 0; port < launcher_model_pak_ports(m); ++port) lm_inspect_tpak(m, port);
}

int32_t launcher_model_tpak_blocking_port(const LauncherModel* m) {
  if (!m || !m->tpak_file_checks || m->host_owns_settings) return -1;
  for (int32_t port = 0; port < launcher_model_pak_ports(m); ++port) {
    if (!launcher_model_tpak_enabled(m, port)) continue;
    // With a card service, an enabled port that has no ROM does not hold up the launch.
    if (m->card_service && !m->settings.tpak_rom[port][0]) continue;
    bool refused = m->tpak_info_valid[port] && (m->tpak_info[port].rom_refused || m->tpak_info[port].save_refused);
    // Both files must have been readable at the last check. An empty save path is recorded as
    // unreadable, so it blocks as well.
    if (!m->tpak_rom_readable[port] || !m->tpak_save_readable[port] || refused) return port;
  }
  return -1;
}

bool launcher_model_tpak_file_readable(const char* path) { return readable(path); }
