// The ROM patch row: the patched image is built in memory, checked, and published into a cache folder
// under a name made of the source's and the patch's SHA-1, so the user's image is never changed. And the
// one-time MSU-1 patch that writes a patched copy beside the image.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "launcher/model/launcher_model.h"
#include "util/atomic_file.h"
#include "util/rom_patch.h"
#include "util/zeltra_digest.h"

namespace {

void status(LauncherModel* m, const char* text) { safe_copy(m->rom_patch_status, sizeof m->rom_patch_status, text); }

// The path and the digest describe one prepared image, so they are emptied together whenever the
// patch is chosen, cleared or toggled.
void clear_prepared(LauncherModel* m) {
  m->rom_patch_cache_path[0] = 0;
  m->rom_patch_result_sha1[0] = 0;
}

std::string sha1_hex(const uint8_t* data, size_t size) {
  // Twenty raw digest bytes become 40 hex digits, and the terminator makes 41.
  uint8_t digest[20];
  char hex[41];
  zeltraui_sha1_compute(data, size, digest);
  zeltraui_sha1_hex(digest, hex);
  return hex;
}

// The media file's own extension when it is short, else ".rom".
std::string cache_extension(const char* media) {
  const char* slash = strrchr(media, '/');
  const char* back = strrchr(media, '\\');
  const char* sep = back && (!slash || back > slash) ? back : slash;
  const char* dot = strrchr(media, '.');
  // The limit of 12 counts the dot. "game.sfc" gives ".sfc", while in "/roms.v1/game" the dot lies
  // before the last separator, so the answer is ".rom".
  if (dot && (!sep || dot > sep) && strlen(dot) <= 12) return dot;
  return ".rom";
}

// Owns one malloc'd block and frees it at the end of the scope, so the early returns below need no
// cleanup; freeing null does nothing. Keep instances local and uncopied, because two copies would
// free the same block.
struct Buffer {
  uint8_t* data = nullptr;
  size_t size = 0;
  ~Buffer() { free(data); }
};

}  // namespace

// Choosing a path also switches the patch on, and an empty path switches it off. The digests kept
// in the settings are left for the next prepare to rewrite.
void launcher_model_set_rom_patch(LauncherModel* m, const char* path) {
  if (!m || !m->rom_patch_offered) return;
  safe_copy(m->settings.rom_patch_path, sizeof m->settings.rom_patch_path, path);
  m->settings.rom_patch_enabled = m->settings.rom_patch_path[0] ? 1 : 0;
  clear_prepared(m);
  m->rom_patch_status[0] = 0;
}

// Unlike the setter and the toggle, this works even when no patch is offered, so stored patch
// settings can still be emptied.
void launcher_model_clear_rom_patch(LauncherModel* m) {
  if (!m) return;
  LauncherSettings& s = m->settings;
  s.rom_patch_enabled = 0;
  s.rom_patch_path[0] = s.rom_patch_source[0] = s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = 0;
  clear_prepared(m);
  m->rom_patch_status[0] = 0;
}

void launcher_model_toggle_rom_patch(LauncherModel* m) {
  if (!m || !m->rom_patch_offered) return;
  // Without a path the switch is forced off instead of flipped, and the status text tells the user
  // why.
  if (!m->settings.rom_patch_path[0]) {
    status(m, "Select a patch file first.");
    m->settings.rom_patch_enabled = 0;
    return;
  }
  m->settings.rom_patch_enabled = !m->settings.rom_patch_enabled;
  clear_prepared(m);
}

// Returns 1 when the image is published or when there is nothing to patch, and 0 with a reason in
// the status text otherwise. After a 1, rom_patch_cache_path tells the two cases apart: it is
// empty when no patch applies.
int32_t launcher_model_prepare_rom_patch(LauncherModel* m) {
  if (!m) return 1;
  LauncherSettings& s = m->settings;
  if (!m->rom_patch_offered || !s.rom_patch_enabled) {
    clear_prepared(m);
    safe_copy(s.rom_patch_source, sizeof s.rom_patch_source, m->media_path);
    s.rom_patch_sha1[0] = s.rom_patch_crc32[0] = 0;
    return 1;
  }
  // The source digest becomes part of the cache name, so an unverified image is refused before any
  // file is read.
  if (!m->media_chosen || m->verification != 1 || !m->sha1_hex[0]) {
    status(m, "The source ROM must verify before applying a patch.");
    return 0;
  }
  if (!s.rom_patch_path[0] || !m->rom_patch_cache_dir || !*m->rom_patch_cache_dir) {
    status(m, "Patch file or cache directory is unavailable.");
    return 0;
  }
  Buffer image, patch, out;
  if (!lm_read_whole_file(m->media_path, &image.data, &image.size) ||
      !lm_read_whole_file(s.rom_patch_path, &patch.data, &patch.size)) {
    status(m, "Could not read the source ROM or patch file.");
    return 0;
  }
  if (!rom_patch_apply(image.data, image.size, patch.data, patch.size, &out.data, &out.size)) {
    status(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
    return 0;
  }
  std::string patch_sha1 = sha1_hex(patch.data, patch.size), result_sha1 = sha1_hex(out.data, out.size);
  // The expected digest is optional: null or empty skips the check. The comparison is exact text,
  // so its letter case must match what zeltraui_sha1_hex writes.
  if (m->rom_patch_expected_sha1 && *m->rom_patch_expected_sha1 && result_sha1 != m->rom_patch_expected_sha1) {
    status(m, "This executable was built for a different patch release.");
    return 0;
  }
  // Zero-padded to eight digits: 0x1a2b is stored as "00001a2b".
  snprintf(s.rom_patch_crc32, sizeof s.rom_patch_crc32, "%08x", zeltraui_crc32_compute(out.data, out.size));
  std::string dir = m->rom_patch_cache_dir;
  // back() needs a non-empty string, which the check of the cache directory above guarantees.
  char last = dir.back();
  // With the folder "/c", source digest S, patch digest P and media "game.sfc" this gives
  // "/c/S-P.sfc". Another source or another patch gets another name.
  std::string name =
      dir + (last == '/' || last == '\\' ? "" : "/") + m->sha1_hex + "-" + patch_sha1 + cache_extension(m->media_path);
  // A long name is refused here because safe_copy below would silently cut it to the path of some
  // other file.
  if (name.size() > 511) {
    status(m, "The patched-ROM cache path is too long.");
    return 0;
  }
  // One crash-safe publish replaces any earlier file of that name; an old file is never trusted. Writing
  // the bytes and publishing them fail with their own texts.
  zeltra_atomic_file* f = zeltra_atomic_file_begin_output(name.c_str(), out.size, 0);
  // The tests run in order and stop at the first failure, so f may be null in the branch; only an
  // open handle is aborted.
  if (!f || !zeltra_atomic_file_write(f, out.data, out.size) || !zeltra_atomic_file_flush(f)) {
    if (f) zeltra_atomic_file_abort(f);
    status(m, "Could not write the patched-ROM cache.");
    return 0;
  }
  // The commit ends the use of the handle whether it succeeds or not, so no abort follows a
  // failure.
  if (!zeltra_atomic_file_commit(f)) {
    status(m, "Could not publish the patched-ROM cache.");
    return 0;
  }
  // Filled in only after the commit, when the file they name is in place.
  safe_copy(m->rom_patch_cache_path, sizeof m->rom_patch_cache_path, name.c_str());
  safe_copy(m->rom_patch_result_sha1, sizeof m->rom_patch_result_sha1, result_sha1.c_str());
  safe_copy(s.rom_patch_sha1, sizeof s.rom_patch_sha1, result_sha1.c_str());
  safe_copy(s.rom_patch_source, sizeof s.rom_patch_source, m->media_path);
  status(m, "Patch prepared and checksum-verified.");
  return 1;
}

// Does nothing unless the patch is pending and media is chosen. A failure after that returns with
// msu1_patch_done and the media path unchanged, and the user's own image is only read.
void launcher_model_apply_msu1_patch(LauncherModel* m) {
  if (!m || !m->msu1_patch_pending || !m->media_chosen || !m->msu1_patch_path || !*m->msu1_patch_path) return;
  Buffer image, patch, out;
  if (!lm_read_whole_file(m->media_path, &image.data, &image.size) ||
      !lm_read_whole_file(m->msu1_patch_path, &patch.data, &patch.size))
    return;
  if (!ips_apply(image.data, image.size, patch.data, patch.size, &out.data, &out.size)) {
    fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_patch_path);
    return;
  }
  const char* path = m->media_path;
  const char* slash = strrchr(path, '/');
  const char* back = strrchr(path, '\\');
  const char* sep = back && (!slash || back > slash) ? back : slash;
  const char* name = sep ? sep + 1 : path;
  const char* dot = strrchr(name, '.');
  // The folder length includes its separator. For "/roms/game.sfc" the folder part is 6 bytes and
  // the stem 4, which gives "/roms/game.msu1.sfc"; a name without a dot just gains ".msu1".
  int dir_len = static_cast<int>(name - path);
  int stem_len = static_cast<int>(dot ? dot - name : static_cast<long>(strlen(name)));
  char target[600];
  snprintf(target, sizeof target, "%.*s%.*s.msu1%s", dir_len, path, stem_len, name, dot ? dot : "");
  // The image is read back as the new media, so only a regular file (or a link to one) is written.
  zeltra_atomic_file* f = zeltra_atomic_file_begin_output(target, out.size, 0);
  if (!f) {
    fprintf(stderr, "launcher: cannot write %s\n", target);
    return;
  }
  // Starts at 1 so that a failed write, which never reaches the commit, is reported as a short
  // write too.
  int short_write = 1;
  bool ok = false;
  if (zeltra_atomic_file_write(f, out.data, out.size))
    ok = zeltra_atomic_file_commit_report(f, &short_write);
  else
    zeltra_atomic_file_abort(f);
  if (!ok) {
    if (short_write)
      fprintf(stderr, "launcher: short write to %s\n", target);
    else
      fprintf(stderr, "launcher: cannot write %s\n", target);
    return;
  }
  fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", target);
  m->msu1_patch_done = 1;
  // The patched copy becomes the chosen media. Its path was built in a separate buffer because
  // path, name and dot all point into m->media_path.
  launcher_model_set_rom(m, target);
}

// Skipping also counts as done, but the media stays as it was.
void launcher_model_skip_msu1_patch(LauncherModel* m) {
  if (!m || !m->msu1_patch_pending) return;
  m->msu1_patch_pending = 0;
  m->msu1_patch_done = 1;
}
