// The game's native save (import over it with a backup, clear it with a backup), the game's password
// record, the small switches of the game and settings panels, and the model's fixed labels.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "util/atomic_file.h"

namespace {

// The password record: tag, version 1, twelve digits 1..8, check byte.
constexpr char kPasswordTag[8] = "GRVPASS";
constexpr uint8_t kCheckSeed = 0x5A;
// An odd factor keeps every step reversible within one byte, so changing a single digit always
// changes the final check byte.
constexpr uint8_t kCheckFactor = 0x1D;
// 8 bytes of tag with its closing zero, 1 of version, 12 of digits and 1 of check. The digits
// therefore sit at offsets 9 to 20 and the check byte at 21, the positions used by both reading
// and writing below.
constexpr size_t kRecordSize = 22;

// Works on the values 1 to 8, not on their characters. The multiplication after each digit makes
// the order count too. With a first digit of 1, 0x5A ^ 1 is 0x5B, times 0x1D is 0xA4F, and the low
// byte 0x4F goes on to the next digit.
uint8_t check_byte(const uint8_t digits[12]) {
  uint8_t c = kCheckSeed;
  for (int i = 0; i < 12; ++i) c = static_cast<uint8_t>((c ^ digits[i]) * kCheckFactor);
  return c;
}

// Strips blanks and tabs from both ends and keeps those inside the text. Null gives an empty
// string. The size must be at least 1, because the closing zero is always written.
void trim_copy(char* out, size_t size, const char* text) {
  if (!text) {
    out[0] = 0;
    return;
  }
  while (*text == ' ' || *text == '\t') ++text;
  size_t n = strlen(text);
  while (n && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  // Shortened only after trimming, so blanks in front do not use up room: ten characters into a
  // buffer of 8 keep the first 7.
  if (n > size - 1) n = size - 1;
  memcpy(out, text, n);
  out[n] = 0;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Reads a whole regular file; false when it cannot be opened or read.
bool read_all(const char* path, std::vector<uint8_t>* out) {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!lm_read_whole_file(path, &bytes, &size)) return false;
  out->assign(bytes, bytes + size);
  // The reader hands over a heap buffer that belongs to this function; it is released once the
  // vector has its own copy.
  free(bytes);
  return true;
}

// A rename is a change to the folder, so it is the folder that must be synced for the new name to
// last through a power cut. "saves/a.sav" gives "saves", "a.sav" gives "." and "/a.sav" gives "/".
bool fsync_folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

// Gives -1 for a missing path, a file that does not open or a failed seek, and 0 for an empty
// file. Callers have to test the sign before using it as a size.
long launcher_native_save_size(const char* path) {
  if (!path || !*path) return -1;
  // A folder opens on Linux and seeks to no size: it is a file that does not open.
  FILE* f = lm_open_regular_utf8(path);
  if (!f) return -1;
  long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  fclose(f);
  return size;
}

// The callback comes first when there is one, because its answer depends on the loaded media. The
// result may be null or empty, which the callers below check.
const char* launcher_model_native_save_path(const LauncherModel* m) {
  if (!m) return nullptr;
  if (m->native_save_path_for) return m->native_save_path_for(m->native_save_user, m->media_path);
  return m->native_save_path;
}

// The new save is complete and on disk in a private temporary file before the old one is backed up and
// replaced in one rename. The temporary name is predictable, so a stale one is removed and the new one
// created exclusively, never through a planted link.
bool lm_import_file_atomic(const char* source, const char* target) {
  if (!source || !target) return false;
  std::string temp = std::string(target) + ".import.tmp", backup = std::string(target) + ".bak";
  // Both names are checked before anything is touched. The suffix ".import.tmp" has 11 characters,
  // so a target of up to 588 characters passes.
  if (temp.size() >= 600 || backup.size() >= 600) return false;
  // The save at the target is read back and renamed over: only a regular file (or a link to one) may
  // stand there. A pipe would wait for a writer for ever, and a rename would replace a pipe or device.
  struct stat there;
  // lstat looks at the link itself and stat at what it leads to. The link test must come before
  // stat, which overwrites the same structure. A target that does not exist yet passes, as on a
  // first import.
  if (lstat(target, &there) == 0 && !S_ISREG(there.st_mode) &&
      !(S_ISLNK(there.st_mode) && (stat(target, &there) != 0 || S_ISREG(there.st_mode))))
    return false;
  FILE* in = lm_fopen_utf8(source, "rb");
  if (!in) return false;
  unlink(temp.c_str());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  // Once fdopen succeeds the stream owns the descriptor and fclose closes it. If it fails, the
  // descriptor is still open here and has to be closed by hand, and the new empty file removed.
  if (!out) {
    if (fd >= 0) close(fd), unlink(temp.c_str());
    fclose(in);
    return false;
  }
  bool ok = true;
  char block[8192];
  for (;;) {
    size_t n = fread(block, 1, sizeof block, in);
    if (n && fwrite(block, 1, n, out) != n) {
      ok = false;
      break;
    }
    // A short block means the end or an error. A file of 20000 bytes comes as 8192, 8192 and 3616
    // and then stops; one of exactly 8192 needs a second read that returns 0.
    if (n < sizeof block) break;
  }
  // Tells the two reasons for a short block apart: only a source read to its real end counts as
  // complete.
  if (ferror(in) || !feof(in)) ok = false;
  // fflush passes the stream's buffer to the system and fsync then puts it on disk. The other way
  // round, the last bytes could miss the sync.
  if (fflush(out) != 0 || fsync(fileno(out)) != 0) ok = false;
  // Closed even after an earlier failure so that nothing leaks, and its result counts because
  // closing can still report a write error.
  if (fclose(out) != 0) ok = false;
  if (fclose(in) != 0) ok = false;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // The current save is read to its end, whatever size it gave before; only a save that stat finds
  // missing goes without a backup.
  bool backed_up = false;
  // From here the current save decides: if it opens, it must read without error and its backup
  // must be stored; if it does not open, only a missing file lets the import go on.
  if (FILE* cur = zeltra_input_open_regular(target, "rb")) {
    std::vector<uint8_t> current;
    for (size_t n; (n = fread(block, 1, sizeof block, cur)) > 0;) current.insert(current.end(), block, block + n);
    const bool read_ok = !ferror(cur);
    fclose(cur);
    backed_up = read_ok && zeltra_atomic_file_store(backup.c_str(), current.data(), current.size());
  } else {
    struct stat st;
    // Being refused access, for example, also makes stat fail, but with another errno. Then a save
    // may exist that could not be backed up, and the import stops.
    backed_up = stat(target, &st) != 0 && errno == ENOENT;
  }
  if (!backed_up) {
    unlink(temp.c_str());
    return false;
  }
  // The temporary file lies in the target's own folder, so the rename stays on one file system and
  // swaps the save in a single step. Until then the old save is untouched.
  if (rename(temp.c_str(), target) != 0) {
    unlink(temp.c_str());
    return false;
  }
  // The result is not passed on: the new save is already in place by now, and that is what the
  // returned true means.
  fsync_folder_of(target);
  return true;
}

// Without a path on either side nothing happens and no status is set. Otherwise save_status tells
// the player whether the file was imported, could not be imported or was rejected for its size.
void launcher_model_import_sram(LauncherModel* m, const char* source) {
  if (!m) return;
  const char* target = launcher_model_native_save_path(m);
  if (!target || !*target || !source || !*source) return;
  if (strcmp(source, target) == 0) {
    safe_copy(m->save_status, sizeof m->save_status, "That file is already the current save.");
    return;
  }
  long size = launcher_native_save_size(source);
  // An expected size of 0 accepts any file that is not empty; otherwise the size must match
  // exactly, so with 8192 expected a file of 8000 bytes is rejected. Testing for more than 0 first
  // keeps the -1 of an unreadable file from becoming a huge unsigned number.
  if (size > 0 && (m->native_save_size == 0 || static_cast<size_t>(size) == m->native_save_size)) {
    if (lm_import_file_atomic(source, target)) {
      snprintf(m->save_status, sizeof m->save_status, "Imported %ld native save bytes.", size);
      fprintf(stderr, "[launcher:save-import] imported source=\"%s\" target=\"%s\" bytes=%ld\n", source, target, size);
    } else {
      safe_copy(m->save_status, sizeof m->save_status, "Could not import the save; the existing save was kept.");
      fprintf(stderr, "[launcher:save-import] failed source=\"%s\" target=\"%s\"\n", source, target);
    }
    return;
  }
  // The plain message is left for a file that is empty or unreadable while no particular size is
  // expected; in the other cases the numbers are shown.
  if (size > 0 || m->native_save_size != 0)
    snprintf(m->save_status, sizeof m->save_status, "Save import rejected: %ld bytes; expected %zu native save bytes.",
             size, m->native_save_size);
  else
    safe_copy(m->save_status, sizeof m->save_status, "Save import rejected: the file is empty or unreadable.");
  fprintf(stderr, "[launcher:save-import] rejected source=\"%s\" target=\"%s\" bytes=%ld expected=%zu\n", source,
          target, size, m->native_save_size);
}

void launcher_model_clear_sram(LauncherModel* m) {
  const char* path = m ? launcher_model_native_save_path(m) : nullptr;
  if (!path || !*path) return;
  std::string backup = std::string(path) + ".bak";
  if (backup.size() >= 600) return;
  std::vector<uint8_t> save;
  // A save that cannot be read cannot be backed up, so it is left where it is.
  if (!read_all(path, &save)) return;
  // The save goes only once its backup is safely written.
  if (zeltra_atomic_file_store(backup.c_str(), save.data(), save.size())) lm_remove_utf8(path);
}

void launcher_model_toggle_msu1(LauncherModel* m) {
  if (m && m->msu1_offered) m->settings.msu1_enabled = !m->settings.msu1_enabled;
}

// The folder is stored whether or not the feature is offered; only the switch above depends on the
// offer. The HD pack pair further down works the same way.
void launcher_model_set_msu1_dir(LauncherModel* m, const char* folder) {
  if (m) safe_copy(m->settings.msu1_dir, sizeof m->settings.msu1_dir, folder);
}

void launcher_model_set_solar_zip(LauncherModel* m, const char* text) {
  if (m && m->solar_offered) trim_copy(m->settings.solar_zip, sizeof m->settings.solar_zip, text);
}

void launcher_model_set_solar_country(LauncherModel* m, const char* text) {
  if (m && m->solar_offered) trim_copy(m->settings.solar_country, sizeof m->settings.solar_country, text);
}

void launcher_model_set_solar_source(LauncherModel* m, int32_t v) {
  if (m && m->solar_offered) m->settings.solar_source = v ? 1 : 0;
}

// Values outside the range move to the nearest end: 12 becomes 8 and -1 becomes 0.
void launcher_model_set_solar_manual_step(LauncherModel* m, int32_t v) {
  if (m && m->solar_offered) m->settings.solar_manual_step = clamp(v, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel* m, int32_t v) {
  if (m && m->solar_offered) m->settings.solar_full_sun = clamp(v, 300, 1200);
}

void launcher_model_toggle_integer_scale(LauncherModel* m) {
  if (m && m->integer_scale_offered) m->settings.integer_scale = !m->settings.integer_scale;
}

void launcher_model_toggle_hdpack(LauncherModel* m) {
  if (m && m->hdpack_offered) m->settings.hdpack_enabled = !m->settings.hdpack_enabled;
}

void launcher_model_set_hdpack_dir(LauncherModel* m, const char* folder) {
  if (m) safe_copy(m->settings.hdpack_dir, sizeof m->settings.hdpack_dir, folder);
}

void launcher_model_set_audio_device(LauncherModel* m, const char* name) {
  if (m) safe_copy(m->settings.audio_device, sizeof m->settings.audio_device, name);
}

// An empty name stands for the system's own device. Otherwise the result points into the model's
// settings, so it changes with the next launcher_model_set_audio_device.
const char* launcher_model_audio_device_label(const LauncherModel* m) {
  return m && m->settings.audio_device[0] ? m->settings.audio_device : "(system default)";
}

// The text is cleared first, so any early return leaves the password empty and never shows an old
// one. If a record path is set, only the record is tried: a bad record does not fall back to the
// text file.
void launcher_model_password_reload(LauncherModel* m) {
  if (!m) return;
  m->password_text[0] = 0;
  if (m->password_record_path && *m->password_record_path) {
    FILE* f = lm_fopen_utf8(m->password_record_path, "rb");
    if (!f) return;
    uint8_t r[kRecordSize];
    bool ok = (m->password_record_offset <= 0 || fseek(f, m->password_record_offset, SEEK_SET) == 0) &&
              fread(r, 1, kRecordSize, f) == kRecordSize;
    fclose(f);
    // Tag, version, digit range and check byte must all be right before anything is shown, since
    // the record's place in a save file may hold other data.
    if (!ok || memcmp(r, kPasswordTag, 8) != 0 || r[8] != 1) return;
    for (int i = 0; i < 12; ++i)
      if (r[9 + i] < 1 || r[9 + i] > 8) return;
    if (check_byte(r + 9) != r[21]) return;
    // Three groups of four: the digits 1 to 8 followed by 1 to 4 appear as "1234-5678-1234".
    snprintf(m->password_text, sizeof m->password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", r[9], r[10], r[11], r[12], r[13],
             r[14], r[15], r[16], r[17], r[18], r[19], r[20]);
    return;
  }
  if (!m->password_text_path || !*m->password_text_path) return;
  FILE* f = lm_fopen_utf8(m->password_text_path, "rb");
  if (!f) return;
  char line[128];
  // Only the first line counts, and at most 127 characters of it. Both line-end characters are
  // stripped, so a file with CR LF endings gives the same text.
  if (fgets(line, sizeof line, f)) {
    size_t n = strlen(line);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    safe_copy(m->password_text, sizeof m->password_text, line);
  }
  fclose(f);
}

// The record goes into the game's own save file, so the changed file is published whole through the
// crash-safe replacement rather than patched in place.
void launcher_model_password_commit(LauncherModel* m, const char* text) {
  if (!m) return;
  if (!m->password_record_path || !*m->password_record_path) {
    if (!m->password_text_path || !*m->password_text_path) return;
    // Null text is stored as an empty line, which the reload then reads as no password.
    std::string line = std::string(text ? text : "") + "\n";
    if (zeltra_atomic_file_store(m->password_text_path, line.data(), line.size())) launcher_model_password_reload(m);
    return;
  }
  uint8_t digits[12];
  int count = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    char c = *p;
    // Separators are skipped, so the dashed form shown by the reload can be typed back in as it
    // stands.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '-') continue;
    // Any other character, or a thirteenth digit, gives up the whole entry before the file is
    // touched.
    if (c < '1' || c > '8' || count == 12) return;
    digits[count++] = static_cast<uint8_t>(c - '0');
  }
  if (count != 12) return;
  size_t offset = m->password_record_offset > 0 ? static_cast<size_t>(m->password_record_offset) : 0;
  size_t minimum = m->password_record_size > 0 ? static_cast<size_t>(m->password_record_size) : 2048;
  // The file must hold both the usual size and the complete record. With no size given and an
  // offset of 2040, the record ends at 2062, which exceeds 2048, so 2062 is needed.
  size_t need = minimum > offset + kRecordSize ? minimum : offset + kRecordSize;
  std::vector<uint8_t> file;
  // A file that exists but does not read whole is left alone: rewriting it would lose the rest of it.
  if (!read_all(m->password_record_path, &file)) {
    struct stat st;
    if (stat(m->password_record_path, &st) == 0 || errno != ENOENT) return;
    file.clear();
  }
  // The file only ever grows, and with zeros; a longer one keeps its length and everything outside
  // the 22 bytes of the record.
  if (file.size() < need) file.resize(need, 0);
  // Taken after the resize, which may move the vector's storage and leave an earlier pointer
  // dangling.
  uint8_t* r = file.data() + offset;
  memcpy(r, kPasswordTag, 8);
  r[8] = 1;
  memcpy(r + 9, digits, 12);
  r[21] = check_byte(digits);
  // The shown text is refreshed from the stored file, so it changes only if the write succeeded.
  if (zeltra_atomic_file_store(m->password_record_path, file.data(), file.size())) launcher_model_password_reload(m);
}

// ---- Labels and name tables

const char* launcher_model_scale_label(const LauncherModel* m) {
  // One buffer serves all calls, so a returned label lasts only until the next call. The frequency
  // label below has its own.
  static char label[16];
  int32_t s = m ? m->settings.window_scale : 1;
  snprintf(label, sizeof label, "%dx", s <= 0 ? 1 : s);
  return label;
}

const char* launcher_model_freq_label(const LauncherModel* m) {
  static char label[16];
  snprintf(label, sizeof label, "%d Hz", m ? m->settings.audio_freq : 0);
  return label;
}

const char* launcher_model_player_src_label(const LauncherModel* m, int32_t player) {
  if (!m) return "None";
  // A player number outside 0 to 7 is moved to the nearest seat, which keeps the array reads below
  // in range.
  player = clamp(player, 0, 7);
  int32_t src = m->settings.player_source[player];
  bool psx = m->profile && strcmp(m->profile->id, "psx") == 0;
  switch (src) {
    case 1:
      return player == 0 && m->mouse_offered && m->settings.mouse_enabled ? "Keyboard + Mouse" : "Keyboard";
    case 2: {
      const char* name = m->pad_display_name[player];
      // The generic name "Gamepad" says nothing about which pad it is, so the pad's stored GUID is
      // preferred when there is one.
      if (name[0] && strcmp(name, "Gamepad") != 0) return name;
      if (m->settings.player_pad_guid[player][0]) return m->settings.player_pad_guid[player];
      return "Gamepad";
    }
    case 3:
      return m->ps1_mouse_offered && psx ? "PS1 Mouse" : "None";
    default:
      // Sources of 4 and above are light guns, shown only for a PlayStation game that offers them;
      // 0 and negative values also land here and give "None".
      return src >= 4 && m->guncon_offered && psx ? "GunCon" : "None";
  }
}

// Follows the same order as kSnesButtons in the profiles, so both must change together. The limit
// 12 is written by hand, and other numbers give "?".
const char* launcher_button_name(int32_t i) {
  static const char* const kButtonNames[] = {"Up", "Down", "Left", "Right", "A",     "B",
                                             "X",  "Y",    "L",    "R",     "Start", "Select"};
  return i >= 0 && i < 12 ? kButtonNames[i] : "?";
}

// The position is the hotkey's number, so entries 0 to 10 are those covered by the PlayStation
// profiles' mask. A new name goes at the end, with the limit 21 raised to match.
const char* launcher_hotkey_name(int32_t i) {
  static const char* const kHotkeyNames[] = {"Fullscreen",
                                             "Reset",
                                             "Pause",
                                             "Pause (dimmed)",
                                             "Fast-forward",
                                             "Window bigger",
                                             "Window smaller",
                                             "Volume up",
                                             "Volume down",
                                             "FPS readout",
                                             "Toggle renderer",
                                             "Solar level up",
                                             "Solar level down",
                                             "Resume live solar",
                                             "Rewind",
                                             "Save states menu",
                                             "Open launcher",
                                             "Fast-forward toggle",
                                             "Quick save",
                                             "Quick load",
                                             "Screenshot"};
  return i >= 0 && i < 21 ? kHotkeyNames[i] : "?";
}

const char* launcher_view_name(int32_t i) {
  static const char* const kViewNames[] = {"Dashboard", "Settings",     "Controller", "Netplay",
                                           "Mods",      "Assist Tools", "Credits",    "Lobby"};
  return i >= 0 && i < 8 ? kViewNames[i] : "?";
}

// Gives null for an empty code and for one it does not know, so the caller needs its own text for
// those.
const char* launcher_model_relay_error_text(const char* code, int32_t no_endpoint_issue) {
  if (!code || !*code) return nullptr;
  if (strcmp(code, "ice_not_connected") == 0)
    return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
           "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by the host.";
  if (strcmp(code, "host_relay_unproven") == 0)
    return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
           "connected, then press Play again.";
  if (strcmp(code, "host_relay_spectators") == 0)
    return "A match carried by the host can't include spectators. Remove them and press Play again.";
  // The only code with two texts. Just the low byte of no_endpoint_issue is looked at: 1 picks the
  // first text, while 0 or 0x100 picks the one about ports.
  if (strcmp(code, "relay_unavailable") == 0)
    return (no_endpoint_issue & 0xFF)
               ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show "
                 "connected and remove any spectators."
               : "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. "
                 "Check port forwarding/UPnP and remove any spectators.";
  return nullptr;
}

// Switching the skip off takes effect at once, while switching it on only opens the question. The
// setting changes when launcher_model_skip_confirm is called, and launcher_model_skip_cancel
// closes the question without touching it.
void launcher_model_request_skip_toggle(LauncherModel* m) {
  if (!m) return;
  if (m->settings.skip_launcher)
    m->settings.skip_launcher = 0;
  else
    m->skip_confirm_open = 1;
}

void launcher_model_skip_confirm(LauncherModel* m) {
  if (!m) return;
  m->settings.skip_launcher = 1;
  m->skip_confirm_open = 0;
}

void launcher_model_skip_cancel(LauncherModel* m) {
  if (m) m->skip_confirm_open = 0;
}
