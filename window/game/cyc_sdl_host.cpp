// The menu host record's callbacks, the game's own config.ini keys, the quick save-state slot and
// the window's notes.

#include "window/game/cyc_sdl_state.h"

namespace cyc_win {

// The game's own keys of config.ini go to its extension table.
void game_load(void*, const char* key, const char* value) {
  if (s_extras && s_extras->game_load) s_extras->game_load(s_extras->user_data, key, value);
}
void game_save(void*, FILE* out) {
  if (s_extras && s_extras->game_save) s_extras->game_save(s_extras->user_data, out);
}
const cyc_settings_game_hooks GAME_KEYS = {nullptr, game_load, game_save};

// The text up to and including the last separator of the default settings path, with name after it.
std::string beside_settings(const char* name) {
  const std::string base = cyc_settings_default_path();
  const size_t sep = base.find_last_of("/\\");
  return sep == std::string::npos ? std::string(name) : base.substr(0, sep + 1) + name;
}

void save_settings() {
  if (!s_set_path.empty() && !cyc_settings_save(&s_set, s_set_path.c_str(), &GAME_KEYS))
    std::fprintf(stderr, "cannot write the settings file %s\n", s_set_path.c_str());
}

// --- notes and the quick slot --------------------------------------------------------------------

void note(const char* title, const char* text) {
  std::snprintf(s_note_title, sizeof s_note_title, "%s", title);
  const char* sep = "";
  if (text) {
    std::snprintf(s_note_body, sizeof s_note_body, "%s", text);
    if (*text) sep = ": ";
  } else {
    s_note_body[0] = 0;
  }
  s_note_until = SDL_GetTicks64() + 2500;
  std::printf("[cyc state] f=%ld %s%s%s\n", s_frames_done, title, sep, text ? text : "");
  std::fflush(stdout);
}

std::string quick_slot_path() {
  std::string folder;
  if (char* base = SDL_GetBasePath()) {
    folder = std::string(base) + "saves";
    SDL_free(base);
  } else {
    folder = beside_settings("saves");
  }
  ::mkdir(folder.c_str(), 0777);
  // A folder beside the executable that cannot be written gives way to the user's data folder,
  // where the settings then live too.
  if (::access(folder.c_str(), W_OK) != 0) {
    folder = beside_settings("saves");
    ::mkdir(folder.c_str(), 0777);
  }
  return folder + "/" + cyc_quick_slot_file(s_image.c_str(), s_fds);
}

// After a state load the window's counter follows the machine and the sound restarts.
void state_loaded() {
  s_frames_done = long(cyc_ring_frame);
  cyc_session_state_loaded();
  cyc_state_ui_reset();
  audio_reset_if_fed();
}

bool save_state_slot() {
  char error[256] = "";
  const bool ok = cyc_state_save_file(s_quick_slot.c_str(), error, sizeof error);
  ok ? note("STATE SAVED", nullptr) : note("STATE NOT SAVED", error);
  return ok;
}

bool load_state_slot() {
  char error[256] = "";
  if (!cyc_state_load_file(s_quick_slot.c_str(), error, sizeof error)) {
    note("STATE NOT LOADED", error);
    return false;
  }
  state_loaded();
  note("STATE LOADED", nullptr);
  return true;
}

void request_quit() { s_running = false; }
long frames_done() { return s_frames_done; }
uint64_t now_ms() { return SDL_GetTicks64(); }
bool states_available() { return true; }
// The committed mod set as its identity text ("" with no catalog or nothing committed).
std::string committed_mods() {
  char identity[80] = "";
  if (cyc_session_mods_enabled()) nes_mod_runtime_committed_identity_c(identity, sizeof identity);
  return identity;
}

// True when the set now committed differs from the one the plugins were last activated for.
bool state_mods_changed() {
  cyc_state_ui_reset();
  cyc_session_mods_reapply();
  std::string now = committed_mods();
  const bool changed = now != s_applied_mods;
  s_applied_mods = std::move(now);
  return changed;
}
bool restore_state_blob(const uint8_t* bytes, size_t size, char* error, size_t error_size) {
  if (!cyc_state_load(bytes, size, error, error_size)) return false;
  s_frames_done = long(cyc_ring_frame);
  cyc_session_state_loaded();
  audio_reset_if_fed();
  return true;
}

}  // namespace cyc_win
