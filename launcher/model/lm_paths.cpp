// Remembered-path files ("rom.cfg", "disc.cfg", "bios.cfg") and the model's small text, path and file
// helpers. Paths are UTF-8 bytes; a backslash counts as a separator in the text rules only.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "launcher/model/launcher_model.h"
#include "util/atomic_file.h"

namespace {

// Returns a pointer into the given path, not a copy. Whichever separator comes last counts, and a
// path ending in one gives an empty string.
const char* file_part(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* back = strrchr(path, '\\');
  const char* sep = back && (!slash || back > slash) ? back : slash;
  return sep ? sep + 1 : path;
}

// Folds ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Decodes one UTF-8 sequence; -1 when it is malformed, overlong or a surrogate.
long next_code_point(const unsigned char*& p) {
  unsigned c = *p++;
  if (c < 0x80) return c;
  // Lead bytes C2 to DF take one more byte, E0 to EF two and F0 to F4 three. Bytes from F5 up also
  // land in the two-byte case here, which is why the next line tests the upper bound again.
  int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
  if (extra < 0 || c > 0xF4) return -1;
  // Keeps the payload bits of the lead byte. For E2 82 AC the start value is 2, then 0x82, and at
  // last 0x20AC.
  long v = c & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    // The string's terminator is no continuation byte, so a sequence cut off at the end fails here
    // and nothing past the end is read.
    if ((*p & 0xC0) != 0x80) return -1;
    v = (v << 6) | (*p++ & 0x3F);
  }
  // The smallest value each length may carry, indexed by the number of extra bytes: E0 80 80
  // decodes to 0, below 0x800, and is refused.
  static const long kMin[] = {0, 0x80, 0x800, 0x10000};
  if (v < kMin[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return -1;
  return v;
}

bool valid_utf8(const char* s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p)
    if (next_code_point(p) < 0) return false;
  return true;
}

// Reads a remembered path from the first line of a file. It succeeds only if that path itself
// opens as a regular file, so a stale entry counts as nothing remembered.
bool read_first_line(const char* file, char out[1024]) {
  size_t n = strlen(file);
  if (n == 0 || n > 1023) return false;
  FILE* f = lm_open_regular_utf8(file);
  if (!f) return false;
  char line[1024];
  bool got = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  if (!got) return false;
  size_t len = strlen(line);
  while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
  if (!len || !lm_opens_for_reading(line)) return false;
  // out is written only here, on success. The line holds at most 1023 bytes, so the terminator
  // fits too.
  memcpy(out, line, len + 1);
  return true;
}

}  // namespace

FILE* lm_open_regular_utf8(const char* path) {
  if (!path || !*path || !valid_utf8(path)) {
    errno = EINVAL;
    return nullptr;
  }
  return zeltra_input_open_regular(path, "rb");
}

// Tells only whether the file opens at this moment; a caller that needs the content must still
// handle a failed open.
bool lm_opens_for_reading(const char* path) {
  FILE* f = lm_open_regular_utf8(path);
  if (!f) return false;
  fclose(f);
  return true;
}

// Looks the folder up on the first call and returns the same static buffer afterwards. The text
// ends in "/", or is empty when the lookup failed, so callers must test for empty before cutting
// the last character.
const char* lm_executable_folder() {
  static char folder[PATH_MAX + 2];
  static bool done = false;
  if (!done) {
    done = true;
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the zero stored below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      exe[n] = 0;
      char* slash = strrchr(exe, '/');
      if (slash) {
        // Ends the text just after the slash: "/opt/app/launcher" becomes "/opt/app/".
        slash[1] = 0;
        memcpy(folder, exe, strlen(exe) + 1);
      }
    }
  }
  return folder;
}

// Returns 1 for equal, unlike strcmp. Two nulls are equal, one null is not.
int lps_streq_ci(const char* a, const char* b) {
  if (!a || !b) return a == b;
  while (*a && lower(*a) == lower(*b)) ++a, ++b;
  // The loop stops at the first difference or at the end of a, so this one comparison settles
  // both: "ab" against "abc" stops at the terminator and "c" and gives 0.
  return lower(*a) == lower(*b);
}

// Cuts silently to fit and terminates the result; a null source empties the destination. The cut
// is by bytes, so it can split a UTF-8 character, and the two ranges must not overlap because of
// memcpy.
void safe_copy(char* destination, size_t size, const char* source) {
  if (!destination || size == 0) return;
  size_t n = source ? strnlen(source, size - 1) : 0;
  if (n) memcpy(destination, source, n);
  destination[n] = 0;
}

int lm_appendf(char* buffer, size_t size, const char* format, ...) {
  if (!buffer || size == 0) return 0;
  size_t used = strnlen(buffer, size);
  // A full buffer, or one without a terminator within its size, is left as it is.
  if (used >= size - 1) return static_cast<int>(used);
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer + used, size - used, format, args);
  va_end(args);
  return n < 0 ? static_cast<int>(used) : n;
}

// Compares only the last path component: "/a/ROM.cfg" matches "b\rom.cfg". A path that ends in a
// separator has no name and matches nothing.
int lm_same_cache_name(const char* a, const char* b) {
  if (!a || !b) return 0;
  const char* fa = file_part(a);
  const char* fb = file_part(b);
  if (!*fa || !*fb) return 0;
  return lps_streq_ci(fa, fb);
}

int lm_cache_candidate_path(const char* folder, const char* name, char* buffer, size_t size) {
  if (!name || !*name || !buffer || size == 0) return 0;
  // A name that brings its own folder or a drive prefix such as "C:x" is used as given, and the
  // folder argument is ignored.
  bool has_folder = strchr(name, '/') || strchr(name, '\\') || (strlen(name) > 2 && name[1] == ':');
  int n = has_folder || !folder || !*folder ? snprintf(buffer, size, "%s", name)
                                            : snprintf(buffer, size, "%s/%s", folder, name);
  // On overflow the buffer holds a cut path, so callers must not use it when this returns 0.
  return n >= 0 && static_cast<size_t>(n) < size;
}

// Empty or null text deletes the file instead of writing an empty one. There is no return value: a
// path that is too long or a file that cannot be opened is passed over silently.
void lm_write_sidecar_in_dir(const char* folder, const char* name, const char* text) {
  if (!name || !*name) return;
  std::string path;
  if (folder && *folder) {
    path = folder;
    char last = path.back();
    // Callers pass folders both with and without a trailing separator, so one is added only where
    // it is missing.
    if (last != '/' && last != '\\') path += '/';
  }
  path += name;
  if (path.size() >= 1100) return;
  if (!text || !*text) {
    lm_remove_utf8(path.c_str());
    return;
  }
  FILE* f = lm_fopen_utf8(path.c_str(), "wb");
  if (!f) return;
  // read_first_line strips this newline again.
  fprintf(f, "%s\n", text);
  fclose(f);
}

// On success the caller owns the block and must free it; on a failure past the first check the
// outputs are null and 0.
int lm_read_whole_file(const char* path, uint8_t** out_bytes, size_t* out_size) {
  if (!out_bytes || !out_size) return 0;
  *out_bytes = nullptr;
  *out_size = 0;
  // A pipe would hold the launcher at the open and has no size; a device or a folder has none either.
  FILE* f = lm_open_regular_utf8(path);
  if (!f) return 0;
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return 0;
  }
  // An empty file is a success with size 0. One byte is allocated for it because malloc(0) may
  // return null, which would look like a lack of memory.
  uint8_t* bytes = static_cast<uint8_t*>(malloc(size ? static_cast<size_t>(size) : 1));
  if (!bytes) {
    fclose(f);
    return 0;
  }
  size_t got = size ? fread(bytes, 1, static_cast<size_t>(size), f) : 0;
  fclose(f);
  // A file that shrank after it was measured, or a read error, counts as failure; no partial
  // content is handed out.
  if (got != static_cast<size_t>(size)) {
    free(bytes);
    return 0;
  }
  *out_bytes = bytes;
  *out_size = static_cast<size_t>(size);
  return 1;
}

// Converts UTF-8 to a zero-terminated UTF-16 string that the caller must free. Failure gives null,
// with errno set to EINVAL for bad input or ENOMEM.
char16_t* lm_native_save_path_wide(const char* path) {
  if (!path || !valid_utf8(path)) {
    errno = EINVAL;
    return nullptr;
  }
  std::u16string wide;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
  while (*p) {
    // Cannot be -1 here, since the whole string was validated above.
    long c = next_code_point(p);
    if (c >= 0x10000) {
      // Values past 0xFFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper bits
      // 0x3D give D83D and its lower ten bits 0x200 give DE00.
      c -= 0x10000;
      wide += static_cast<char16_t>(0xD800 + (c >> 10));
      wide += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      wide += static_cast<char16_t>(c);
    }
  }
  char16_t* out = static_cast<char16_t*>(malloc((wide.size() + 1) * sizeof(char16_t)));
  if (!out) {
    errno = ENOMEM;
    return nullptr;
  }
  memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  return out;
}

// Linux opens the bytes as given; the UTF-8 check keeps the error behaviour of the wide-path hosts.
FILE* lm_fopen_utf8(const char* path, const char* mode) {
  if (!path || !mode || strlen(mode) > 3 || !valid_utf8(path)) {
    errno = EINVAL;
    return nullptr;
  }
  // A plain fopen, without the regular-file rule of lm_open_regular_utf8.
  return fopen(path, mode);
}

int lm_remove_utf8(const char* path) {
  if (!path || !valid_utf8(path)) {
    errno = EINVAL;
    return -1;
  }
  return remove(path);
}

// Takes over both files: they are closed on every path, even when one of them is null, so the
// caller must not touch them afterwards.
int lm_copy_open_files(FILE* source, FILE* destination) {
  if (!source || !destination) {
    if (source) fclose(source);
    if (destination) fclose(destination);
    return 0;
  }
  bool ok = true;
  char block[8192];
  for (;;) {
    size_t n = fread(block, 1, sizeof block, source);
    if (n && fwrite(block, 1, n, destination) != n) ok = false;
    // A short read means either the end or an error, and only ferror tells which.
    if (n < sizeof block) {
      if (ferror(source)) ok = false;
      break;
    }
    if (!ok) break;
  }
  if (fclose(source) != 0) ok = false;
  // Closing flushes what is still buffered, so a full disk may show up only here; the result
  // therefore counts.
  if (fclose(destination) != 0) ok = false;
  return ok;
}

size_t lm_path_stem(const char* path, char buffer[128]) {
  buffer[0] = 0;
  if (!path) return 0;
  const char* name = file_part(path);
  const char* dot = strrchr(name, '.');
  // A leading dot does not start an extension: ".hidden" stays whole, while "Game.v2.SFC" gives
  // "game.v2".
  size_t len = dot && dot != name ? static_cast<size_t>(dot - name) : strlen(name);
  if (len > 127) len = 127;
  for (size_t i = 0; i < len; ++i) buffer[i] = lower(name[i]);
  buffer[len] = 0;
  return len;
}

// Makes one lookup key of a whole path: "C:\Roms\Game.SFC" becomes "c:/roms/game". A path over 511
// bytes gives an empty key and 0 rather than a cut key that could match another file.
size_t lm_path_key(const char* path, char buffer[512]) {
  buffer[0] = 0;
  size_t n = path ? strlen(path) : 0;
  if (n == 0 || n > 511) return 0;
  const char* name = file_part(path);
  const char* dot = strrchr(name, '.');
  // Measured from the start of the path, not of the name, because the folder belongs to the key.
  size_t len = dot && dot != name ? static_cast<size_t>(dot - path) : n;
  for (size_t i = 0; i < len; ++i) buffer[i] = path[i] == '\\' ? '/' : lower(path[i]);
  buffer[len] = 0;
  return len;
}

// Tries the name as given first, which for a bare name means the current folder, and then beside
// the executable. out is filled only when 1 is returned.
int lm_try_cached_rom_name(const char* file_name, char out[1024]) {
  if (!file_name || !out) return 0;
  if (read_first_line(file_name, out)) return 1;
  const char* exe = lm_executable_folder();
  size_t exe_len = strlen(exe);
  if (exe_len == 0 || exe_len > 259) return 0;
  std::string folder(exe, exe_len - 1);  // without its trailing "/"
  char beside[1100];
  if (!lm_cache_candidate_path(folder.c_str(), file_name, beside, sizeof beside)) return 0;
  return read_first_line(beside, out) ? 1 : 0;
}

void lm_persist_cart_rom(LauncherModel* m) {
  if (!m || m->host_keeps_media || m->prepare_offered || m->disc_count > 1) return;
  if (!m->profile || m->profile->disc_based || !m->media_path[0] || !lm_opens_for_reading(m->media_path)) return;
  bool digests = m->has_expected_crc32 || m->expected_sha256_count || m->accepted_sha1_count;
  bool supported_dump = false;
  for (int32_t i = 0; i < m->known_dump_count; ++i) supported_dump |= m->known_dumps[i].supported != 0;
  // A game that has digests or supported dumps to check against gets only a verified image
  // remembered; without them, a file that opens is enough.
  if ((digests || supported_dump) && !(m->media_chosen && m->verification == 1)) return;
  char absolute[1024];
  // The file may be read later from another working folder, so a relative path is made absolute
  // first.
  if (m->media_path[0] == '/') {
    safe_copy(absolute, sizeof absolute, m->media_path);
  } else {
    char cwd[1024];
    if (!getcwd(cwd, sizeof cwd)) return;
    int n = snprintf(absolute, sizeof absolute, "%s/%s", cwd, m->media_path);
    // A cut path would name the wrong file, so nothing is remembered in that case.
    if (n < 0 || n >= static_cast<int>(sizeof absolute)) return;
  }
  const char* name = m->rom_cache_path ? m->rom_cache_path : "rom.cfg";
  lm_write_sidecar_in_dir(nullptr, name, absolute);
  const char* exe = lm_executable_folder();
  if (!*exe) return;
  char beside[1100];
  // Drops the trailing slash, since lm_cache_candidate_path adds its own; the test for an empty
  // folder above keeps the length from going below zero.
  std::string folder(exe, strlen(exe) - 1);
  if (lm_cache_candidate_path(folder.c_str(), name, beside, sizeof beside))
    lm_write_sidecar_in_dir(nullptr, beside, absolute);
}

int32_t lm_persist_setup_sidecars(LauncherModel* m) {
  if (!m) return 0;
  // Null stands for "not set" from here on: the sidecar writer then removes the file, and the
  // callbacks get an empty string.
  const char* rom = m->media_path[0] ? m->media_path : nullptr;
  const char* bios = m->bios_offered && m->settings.bios_path[0] ? m->settings.bios_path : nullptr;
  std::string disc_text;
  const char* disc = rom;
  if (m->disc_count > 1) {
    bool any_opens = false;
    for (int32_t i = 0; i < m->disc_count; ++i) {
      const char* p = launcher_model_disc_path(m, i);
      // One line per disc. A disc without a path still keeps its empty line, so line numbers match
      // disc numbers.
      if (i) disc_text += '\n';
      disc_text += p;
      if (*p && lm_opens_for_reading(p)) any_opens = true;
    }
    // When the list is too long or none of its discs opens, the single media path is written
    // instead.
    disc = disc_text.size() > 4159 || !any_opens ? rom : disc_text.c_str();
  }
  if (!m->host_keeps_media) {
    auto write_three = [&](const char* folder) {
      lm_write_sidecar_in_dir(folder, "rom.cfg", rom);
      lm_write_sidecar_in_dir(folder, "disc.cfg", disc);
      lm_write_sidecar_in_dir(folder, "bios.cfg", bios);
    };
    // A null folder means names relative to the current folder. The same files then go beside this
    // executable and beside the one to relaunch, so a start from any of those folders finds them.
    write_three(nullptr);
    if (*lm_executable_folder()) write_three(lm_executable_folder());
    const char* sep = strrchr(m->relaunch_exe, '/');
    const char* back = strrchr(m->relaunch_exe, '\\');
    if (back && (!sep || back > sep)) sep = back;
    if (sep && sep - m->relaunch_exe <= 1023)
      write_three(std::string(m->relaunch_exe, static_cast<size_t>(sep - m->relaunch_exe)).c_str());
  }
  // The setup callbacks get no user pointer of their own: the game record carries none.
  if (m->disc_count > 1 && m->setup_discs_done) {
    const char* paths[8];
    for (int32_t i = 0; i < m->disc_count && i < 8; ++i) paths[i] = launcher_model_disc_path(m, i);
    return m->setup_discs_done(nullptr, paths, m->disc_count, bios ? bios : "", disc ? disc : "");
  }
  // Reached for a disc set only when it has no callback of its own. The callback's result is
  // passed on unchanged.
  if (m->setup_done) return m->setup_done(nullptr, rom ? rom : "", bios ? bios : "");
  return 0;
}
