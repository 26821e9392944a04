// Choosing the media file and deciding whether it is the image the game was built from.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "launcher/model/launcher_model.h"
#include "util/zeltra_digest.h"

namespace {

bool ends_with_ci(const char* s, const char* suffix) {
  size_t n = strlen(s), k = strlen(suffix);
  return n >= k && lps_streq_ci(s + n - k, suffix);
}

// Value 6 is never the accepted 1, so set_rom reports no medium to the media_changed callback
// afterwards.
void set_unreadable(LauncherModel* m, const char* text) {
  m->verification = 6;
  safe_copy(m->verification_text, sizeof m->verification_text, text);
}

// Each length test guards the bytes read after it. Null means that no known archive signature was
// found.
const char* archive_kind(const uint8_t* b, size_t n) {
  if (n >= 4 && b[0] == 0x50 && b[1] == 0x4B &&
      ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8)))
    return "ZIP";
  if (n > 5) {
    static const uint8_t k7z[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
    if (memcmp(b, k7z, 6) == 0) return "7-Zip";
    if (memcmp(b, "Rar!\x1A\x07", 6) == 0) return "RAR";
  }
  if (n >= 2 && b[0] == 0x1F && b[1] == 0x8B) return "gzip";
  return nullptr;
}

const char* noun(const LauncherModel* m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }
const char* title_or(const LauncherModel* m) { return m->title && *m->title ? m->title : "This game"; }

bool text_set(const char* s) { return s && *s; }

// The output needs 2 * n + 1 bytes, 65 for a SHA-256. Each step writes two digits and a terminator
// that the next step overwrites.
void hex(const uint8_t* bytes, size_t n, char* out) {
  for (size_t i = 0; i < n; ++i) snprintf(out + 2 * i, 3, "%02x", bytes[i]);
}

void size_text(LauncherModel* m, unsigned long long size) {
  // The Mbit figure is a whole-number division that rounds down: 1048576 bytes show as "1.00 MB (8
  // Mbit)".
  snprintf(m->media_size_text, sizeof m->media_size_text, "%.2f MB (%llu Mbit)", size / 1048576.0, size / 131072);
}

}  // namespace

// Supported dumps are joined with " or ". The expected digests are used only when there is no such
// dump, and the text stays empty when nothing at all is known.
void lm_rom_requirement(const LauncherModel* m, char out[640]) {
  out[0] = 0;
  bool any = false;
  for (int32_t i = 0; i < m->known_dump_count; ++i) {
    const LauncherKnownDump& d = m->known_dumps[i];
    if (!d.supported) continue;
    if (any) lm_appendf(out, 640, " or ");
    any = true;
    lm_appendf(out, 640, "%s", text_set(d.name) ? d.name : "the supported ROM");
    // One digest per dump is enough for the user, so the strongest one available is shown.
    if (text_set(d.sha256))
      lm_appendf(out, 640, " (SHA-256 %s)", d.sha256);
    else if (text_set(d.sha1))
      lm_appendf(out, 640, " (SHA-1 %s)", d.sha1);
    else if (text_set(d.crc32))
      lm_appendf(out, 640, " (CRC32 %s)", d.crc32);
  }
  if (any) return;
  if (m->expected_sha256_count) {
    char h[65];
    hex(m->expected_sha256[0], 32, h);
    lm_appendf(out, 640, "the ROM it was built from (SHA-256 %s)", h);
  } else if (m->accepted_sha1_count) {
    lm_appendf(out, 640, "the ROM it was built from (SHA-1 %s)", m->accepted_sha1[0] ? m->accepted_sha1[0] : "");
  } else if (m->has_expected_crc32) {
    lm_appendf(out, 640, "the ROM it was built from (CRC32 %08X)", m->expected_crc32);
  }
}

void lm_identify_rom(LauncherModel* m, const uint8_t* bytes, size_t size) {
  const uint8_t* body = bytes;
  size_t body_size = size;
  // Files of 16 bytes or less are hashed whole, which also keeps the header test and the
  // subtraction below in bounds.
  bool whole = size <= 16 || (m->profile && strcmp(m->profile->id, "3ds") == 0);
  if (!whole) {
    // Dumps are compared without their header, so the same game matches with or without one. An
    // NES file loses its 16-byte header. Otherwise 512 extra bytes are cut: a file of 524800 bytes
    // is hashed as 524288.
    if (memcmp(bytes, "NES\x1A", 4) == 0) {
      body += 16, body_size -= 16;
    } else if (size % 1024 == 512) {
      body += 512, body_size -= 512;
    }
  }
  uint8_t sha256[32], sha1[20];
  uint32_t crc = zeltraui_crc32_compute(body, body_size);
  zeltraui_sha256_compute(body, body_size, sha256);
  zeltraui_sha1_compute(body, body_size, sha1);
  hex(sha256, 32, m->sha256_hex);
  snprintf(m->crc32_hex, sizeof m->crc32_hex, "%08X", crc);
  zeltraui_sha1_hex(sha1, m->sha1_hex);

  m->crc_matched = m->has_expected_crc32 && crc == m->expected_crc32;
  m->sha256_matched = 0;
  // One matching entry in the list is enough.
  for (uint64_t i = 0; i < m->expected_sha256_count; ++i)
    if (memcmp(m->expected_sha256[i], sha256, 32) == 0) m->sha256_matched = 1;
  m->sha1_matched = 0;
  for (uint64_t i = 0; i < m->accepted_sha1_count; ++i)
    if (text_set(m->accepted_sha1[i]) && lps_streq_ci(m->accepted_sha1[i], m->sha1_hex)) m->sha1_matched = 1;

  // Known dumps: every digest a record gives must match, and it must give one.
  const LauncherKnownDump* match = nullptr;
  bool some_supported = false;
  for (int32_t i = 0; i < m->known_dump_count; ++i) {
    const LauncherKnownDump& d = m->known_dumps[i];
    // Remembers that the game names a required dump, so that a file matching none is rejected
    // rather than left undecided.
    some_supported |= d.supported != 0;
    bool any = text_set(d.sha256) || text_set(d.sha1) || text_set(d.crc32);
    bool ok = any && (!text_set(d.sha256) || lps_streq_ci(d.sha256, m->sha256_hex)) &&
              (!text_set(d.sha1) || lps_streq_ci(d.sha1, m->sha1_hex)) &&
              (!text_set(d.crc32) || lps_streq_ci(d.crc32, m->crc32_hex));
    if (!ok) continue;
    // A supported record ends the search and replaces an unsupported one found earlier; among
    // unsupported records the first is kept.
    if (d.supported) {
      match = &d;
      break;
    }
    if (!match) match = &d;
  }
  if (match) safe_copy(m->matched_dump_name, sizeof m->matched_dump_name, match->name);

  bool has_sha256 = m->expected_sha256_count != 0, has_sha1 = m->accepted_sha1_count != 0;
  bool digests = m->has_expected_crc32 || has_sha256 || has_sha1;
  bool pass = false;
  // Each kind of digest that is configured must agree. If a CRC32 and a SHA-1 are both given, a
  // matching CRC32 with a wrong SHA-1 fails.
  if (m->has_expected_crc32)
    pass = m->crc_matched && (!has_sha256 || m->sha256_matched) && (!has_sha1 || m->sha1_matched);
  else if (has_sha256)
    pass = m->sha256_matched && (!has_sha1 || m->sha1_matched);
  else if (has_sha1)
    pass = m->sha1_matched;

  // The signature is read from the whole file, not from the body left after cutting a header.
  const char* archive = archive_kind(bytes, size);
  int32_t v;
  // The result is 1 for accepted, 2 when there is nothing to judge by, 3 for a known but
  // unsuitable dump, 4 for no match and 5 for an archive. An unsupported match with no expected
  // digests gives 3 if another record is supported, else 2.
  if (match) {
    if (digests && pass)
      v = 1;
    else if (match->supported)
      v = 1;
    else
      v = (digests && !pass) || some_supported ? 3 : 2;
  } else if (digests && pass) {
    v = 1;
  } else if ((digests && !pass) || some_supported) {
    // The archive signature counts only after matching has failed, so a file whose digests are
    // accepted is not turned away for its format.
    v = archive ? 5 : 4;
  } else {
    v = archive ? 5 : 2;
  }
  m->verification = v;
  m->verification_text[0] = 0;
  char need[640];
  if (v == 3 || v == 4) lm_rom_requirement(m, need);
  char* t = m->verification_text;
  const size_t ts = sizeof m->verification_text;
  // Value 3 is set only in the branch with a match, so match is not null here.
  if (v == 3) {
    lm_appendf(t, ts, "This is %s. %s needs %s.", text_set(match->name) ? match->name : "a different ROM", title_or(m),
               need);
    if (text_set(match->note)) lm_appendf(t, ts, " %s", match->note);
  } else if (v == 4) {
    char described[256] = "";
    // The buffer starts empty, so a callback that writes nothing leads to the general explanation
    // below.
    if (m->describe_unknown) m->describe_unknown(m->describe_unknown_user, bytes, size, described, sizeof described);
    described[sizeof described - 1] = 0;
    if (described[0])
      lm_appendf(t, ts, "This file matches no known dump. %s %s needs %s.", described, title_or(m), need);
    else
      lm_appendf(t, ts,
                 "This file matches no known dump: it may be another revision or region, a hack, a translation or "
                 "a bad dump. %s needs %s.",
                 title_or(m), need);
  } else if (v == 5) {
    lm_appendf(t, ts, "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.",
               archive, noun(m), noun(m));
  }
  if ((v == 3 || v == 4) && text_set(m->requirement_note)) lm_appendf(t, ts, " %s", m->requirement_note);
}

// The old result is wiped first. The host's disc_verify is asked before the profile's own
// verifier, which runs only if the host gave no result.
void run_verify(LauncherModel* m) {
  memset(&m->disc_verification, 0, sizeof m->disc_verification);
  if (m->disc_verify && m->media_chosen) {
    LauncherDiscVerifyResult r;
    memset(&r, 0, sizeof r);
    if (m->disc_verify(m->media_path, &r)) {
      // Besides asking to quit, this sets a pending action, which also keeps launch_due from
      // starting the game. The rest of the result is still stored.
      if (r.quit) {
        m->quit_requested = 1;
        m->pending_action = 2;
      }
      LauncherDiscVerification& d = m->disc_verification;
      safe_copy(d.serial, sizeof d.serial, r.serial);
      safe_copy(d.region, sizeof d.region, r.region);
      d.verified = r.verified;
      d.state = r.state;
      safe_copy(d.hash, sizeof d.hash, r.hash);
      safe_copy(d.note, sizeof d.note, r.note);
      d.numbers[0] = r.numbers[0];
      d.numbers[1] = r.numbers[1];
      return;
    }
  }
  if (m->profile && m->profile->disc_verifier && m->profile->disc_verifier(m)) return;
  if (m->media_chosen) {
    LauncherDiscVerification& d = m->disc_verification;
    safe_copy(d.serial, sizeof d.serial, "SLUS-00000");
    safe_copy(d.region, sizeof d.region, m->region && *m->region ? m->region : "NTSC-U");
    d.verified = 1;
    d.state = 1;
  }
}

void launcher_model_set_rom(LauncherModel* m, const char* path) {
  if (!m) return;
  // With a fixed ROM only the same path gets through, so it can be loaded again but not replaced
  // or cleared.
  if (m->rom_fixed && (!path || strcmp(path, m->media_path) != 0)) return;
  if (!path) path = "";
  if (ends_with_ci(path, ".sbi")) {
    m->setup_error[0] = 0;
    if (m->media_chosen && m->sbi_pair) {
      char paired[512] = "";
      // The paired path goes through this function again as a normal choice. If pairing fails, the
      // current medium stays and setup_error holds the callback's text.
      if (m->sbi_pair(m->media_path, path, paired, sizeof paired, m->setup_error, sizeof m->setup_error)) {
        paired[sizeof paired - 1] = 0;
        launcher_model_set_rom(m, paired);
      }
      return;
    }
    safe_copy(m->setup_error, sizeof m->setup_error,
              "Select a supported disc first, then select its matching SBI file.");
    return;
  }
  // This has to be worked out before media_path is overwritten below.
  bool same_kept = m->keep_verify && m->media_chosen && strcmp(path, m->media_path) == 0;
  m->setup_error[0] = 0;
  m->disc_note_revealed[0] = 0;
  m->disc_note_reveal_count = 0;
  if (*path) {
    m->media_chosen = 1;
    safe_copy(m->media_path, sizeof m->media_path, path);
  } else {
    m->media_chosen = 0;
    m->media_path[0] = 0;
  }
  m->rom_patch_cache_path[0] = 0;  // a prepared patch belongs to the previous image
  m->rom_patch_result_sha1[0] = 0;
  const char* slash = strrchr(m->media_path, '/');
  const char* back = strrchr(m->media_path, '\\');
  // The later of the two separators counts, so "C:\games/a.bin" gives "a.bin". Without a separator
  // the whole path is the name.
  const char* name = back && (!slash || back > slash) ? back + 1 : slash ? slash + 1 : m->media_path;
  safe_copy(m->media_file_name, sizeof m->media_file_name, m->media_chosen ? name : "(none)");
  // All results of the previous image are cleared before loading, so a file that cannot be read
  // never shows the old digests or match.
  m->sha1_hex[0] = m->sha256_hex[0] = m->crc32_hex[0] = 0;
  m->matched_dump_name[0] = m->verification_text[0] = 0;
  m->crc_matched = m->sha256_matched = m->sha1_matched = 0;
  m->verification = 0;
  m->media_size_text[0] = 0;

  const LauncherSystemProfile* p = m->profile;
  // The id "ps2" gets the disc treatment even if its profile does not set disc_based.
  bool disc = p && (p->disc_based || strcmp(p->id, "ps2") == 0);
  if (disc) {
    // Discs are only measured here, not read into memory. The "--" stays if the file cannot be
    // opened or measured, and can_launch then refuses.
    safe_copy(m->media_size_text, sizeof m->media_size_text, "--");
    if (m->media_chosen) {
      FILE* f = lm_open_regular_utf8(m->media_path);
      if (f) {
        long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
        if (size >= 0) size_text(m, static_cast<unsigned long long>(size));
        fclose(f);
      }
    }
  } else if (m->media_chosen && !m->media_read) {
    // Only a regular file is media: a folder or a pipe would read as garbage or block the launcher.
    struct stat st;
    bool regular = stat(m->media_path, &st) == 0 && S_ISREG(st.st_mode);
    FILE* f = regular ? lm_fopen_utf8(m->media_path, "rb") : nullptr;
    if (!f) {
      set_unreadable(m, "This file could not be opened. It may have been moved or deleted.");
    } else {
      long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
      // A failed seek gives -1 and shares this branch with a file of length 0, so malloc below
      // always gets a positive size.
      if (size <= 0 || fseek(f, 0, SEEK_SET) != 0) {
        set_unreadable(m, "This file is empty.");
      } else {
        size_text(m, static_cast<unsigned long long>(size));
        uint8_t* bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
        if (bytes && fread(bytes, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size))
          lm_identify_rom(m, bytes, static_cast<size_t>(size));
        else
          set_unreadable(m, "This file could not be read.");
        free(bytes);
      }
      fclose(f);
    }
  } else if (m->media_chosen) {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    char message[1024] = "";
    // The host's reader supplies the buffer and may supply its own error text, which is preferred
    // over the general one.
    int32_t ok = m->media_read(m->media_user, m->media_path, &bytes, &size, message, sizeof message);
    message[sizeof message - 1] = 0;
    if (ok && bytes && size) {
      snprintf(m->media_size_text, sizeof m->media_size_text, "%.2f MB (%zu Mbit)", size / 1048576.0, size / 131072);
      lm_identify_rom(m, bytes, size);
    } else {
      set_unreadable(m, message[0] ? message : "This file could not be read.");
    }
    // The buffer belongs to the host, so it goes back through media_release, also when the read
    // reported failure but still set a pointer.
    if (bytes && m->media_release) m->media_release(m->media_user, bytes);
  }

  if (!m->media_size_text[0]) safe_copy(m->media_size_text, sizeof m->media_size_text, "--");

  // Discs: follow the chosen file in the game's disc list.
  if (m->disc_count == 0) {
    m->selected_disc = -1;
  } else {
    if (m->selected_disc < 0 || m->selected_disc >= m->disc_count) m->selected_disc = 0;
    if (m->media_path[0]) {
      char key[512], stem[128], k[512], s[128];
      lm_path_key(m->media_path, key);
      lm_path_stem(m->media_path, stem);
      int32_t found = -1, stem_match = -1, stem_matches = 0;
      for (int32_t i = 0; i < m->disc_count; ++i) {
        const char* dp = launcher_model_disc_path(m, i);
        // An equal path key identifies the disc for certain, so it takes precedence over the stem
        // comparison.
        if (found < 0 && lm_path_key(dp, k) && strcmp(k, key) == 0) found = i;
        lm_path_stem(dp, s);
        if (s[0] && strcmp(s, stem) == 0) stem_match = i, ++stem_matches;
      }
      // A stem counts only if a single disc has it. Two discs called "game" in different folders
      // give two matches, and neither is chosen.
      if (found < 0 && stem_matches == 1) found = stem_match;
      if (found >= 0)
        m->selected_disc = found;
      else if (m->media_chosen)
        safe_copy(m->disc_override[m->selected_disc], sizeof m->disc_override[0], m->media_path);
    }
    m->settings.disc_number = launcher_model_disc_number(m, m->selected_disc);
  }
  if (disc) run_verify(m);
  // Needs the fresh state, so it must follow run_verify. Another path or a passing check ends the
  // retention.
  m->keep_verify = same_kept && m->disc_verification.state == 3;

  if (m->media_changed) {
    // The host gets the path only for verification 1 and null otherwise. If it rejects the path,
    // the result becomes 6 and a second call with null withdraws the medium.
    if (!m->media_chosen || m->verification != 1) {
      m->media_changed(nullptr);
    } else if (!m->media_changed(m->media_path)) {
      set_unreadable(m, "The selected file could not be read again.");
      m->media_changed(nullptr);
    }
  }
  // The patch waits on the CRC32 match itself, so an image accepted only through a known dump
  // record does not make it pending.
  m->msu1_patch_pending =
      m->msu1_offered && text_set(m->msu1_patch_path) && m->media_chosen && m->crc_matched && !m->msu1_patch_done;
  if (m->bios_offered && m->bios_verify) launcher_model_refresh_bios_status(m);
}
