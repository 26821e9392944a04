// Set texts for online play: the reader, whether this catalog can reproduce a host's set, adopting
// it for a session, and the identity that also covers every package file the set uses.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mods/nes_runtime.h"
#include "util/zeltra_digest.h"

namespace NESZeltra {

namespace {

constexpr const char* kUnreadable = "the host's mod set is not readable";
// Cached for a version whose files could not all be read: never a valid hex digest.
constexpr const char* kDigestFailed = "!";

// Plain comparisons, so the answer does not change with the C locale as std::isspace can.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// A host text that parses to no lines (empty, blank lines or "(none)") compares as "(none)\n", the
// same text the local side reports when no catalog is loaded. Any other host text is compared byte
// for byte, so line order and line endings count.
std::string expected_text(const std::string& host, const std::vector<SetLine>& lines) {
  return lines.empty() ? std::string("(none)\n") : host;
}

// The SHA-256 over path, size and bytes of every regular file; a link to a regular file counts
// as that file and a link to a folder is not followed. False when anything cannot be read.
bool content_digest(const fs::path& folder, std::string& out) {
  struct stat st;
  // The version folder itself may be a link: the scan lists linked versions.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::file_status s = it->symlink_status(ec);
    if (ec) return false;
    if (fs::is_symlink(s)) {
      const fs::file_status target = it->status(ec);
      if (!ec && fs::is_regular_file(target)) files.push_back(it->path());
      // An error from following a link is dropped here. Left in ec, it would end the loop and be
      // taken for a failed directory walk.
      ec.clear();
      continue;
    }
    if (fs::is_regular_file(s)) files.push_back(it->path());
  }
  if (ec) return false;
  // Directory iteration has no fixed order, so without the sort the same files could give
  // different digests on two machines.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  zmod_sha256_ctx ctx;
  zmod_sha256_init(&ctx);
  std::vector<uint8_t> block(65536);
  for (const fs::path& file : files) {
    // Relative paths with forward slashes keep the install location out of the digest.
    const std::string relative = file.lexically_relative(folder).generic_string();
    if (relative.empty()) return false;
    // Never waits: a link retargeted at a pipe meanwhile fails the open.
    struct stat fst;
    const int fd = open_regular_file(file, fst);
    // On success the stream owns the descriptor and fclose closes both; if fdopen fails, the
    // descriptor still has to be closed by hand.
    FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!f) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    // The path and size mark where each file begins. A file "a" of 3 bytes feeds "a\n3\n" and then
    // its bytes, so moving bytes from the end of one file to the start of the next changes the
    // digest.
    const std::string head = relative + "\n" + std::to_string(static_cast<uint64_t>(fst.st_size)) + "\n";
    zmod_sha256_update(&ctx, head.data(), head.size());
    uint64_t total = 0;
    size_t n = 0;
    while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) {
      zmod_sha256_update(&ctx, block.data(), n);
      total += n;
    }
    // The error flag has to be read before fclose, which ends the stream's life.
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    // A file that changed size while being read would hash a size it does not have.
    if (bad || total != static_cast<uint64_t>(fst.st_size)) return false;
  }
  uint8_t digest[32];
  zmod_sha256_final(&ctx, digest);
  out = hex32(digest);
  return true;
}

// Returns the full text length without the terminator, even when the buffer is absent or too
// small. A result of size or more therefore tells the caller that the copy was cut.
int write_text(char* buffer, unsigned size, const std::string& text) {
  if (buffer && size) std::snprintf(buffer, size, "%s", text.c_str());
  return static_cast<int>(text.size());
}

}  // namespace

bool parse_set(const std::string& text, std::vector<SetLine>& out) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // For a last line without a newline this steps past the end of the text, which ends the loop.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == "(none)") continue;
    const size_t at = line.find('@');
    if (at == std::string::npos || at == 0) return false;
    // The slash is looked for after the "@", so one inside the package id does not split the line.
    const size_t slash = line.find('/', at + 1);
    if (slash == std::string::npos) return false;
    SetLine s;
    s.package_id = line.substr(0, at);
    s.version = line.substr(at + 1, slash - at - 1);
    std::vector<std::string> pieces;
    std::string piece;
    // The index runs one past the last character so that the final piece is stored without a
    // trailing blank. Runs of blanks give empty pieces, which are dropped.
    for (size_t i = slash + 1; i <= line.size(); ++i) {
      if (i == line.size() || blank(line[i])) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
        piece.clear();
      } else {
        piece.push_back(line[i]);
      }
    }
    if (pieces.empty()) return false;
    s.feature_id = pieces[0];
    for (size_t i = 1; i < pieces.size(); ++i) {
      // Only the first "=" splits, so "k=a=b" gives the value "a=b" and "k=" gives an empty value.
      // A piece with no option id before the "=" makes the whole text unreadable.
      const size_t eq = pieces[i].find('=');
      if (eq == std::string::npos || eq == 0) return false;
      s.values.emplace_back(pieces[i].substr(0, eq), pieces[i].substr(eq + 1));
    }
    out.push_back(std::move(s));
  }
  return true;
}

// Only looks things up in the catalog and leaves the selection alone. The first problem in line
// order decides the result: 1 for a missing package, 2 for a missing version, 3 for a feature,
// option or value that does not fit. These codes go straight out through the check and adopt
// calls, and reason is filled only when the result is not 0.
int honourable(Runtime& rt, const std::vector<SetLine>& lines, std::string& reason) {
  for (const SetLine& l : lines) {
    const auto pkg = rt.packages.find(l.package_id);
    if (pkg == rt.packages.end() || pkg->second.empty()) {
      reason = "missing mod: " + l.package_id;
      return 1;
    }
    const auto v = pkg->second.find(l.version);
    if (v == pkg->second.end()) {
      reason = l.package_id + " needs version " + l.version;
      return 2;
    }
    if (!find_feature(v->second, l.feature_id)) {
      reason = l.package_id + " has no feature " + l.feature_id;
      return 3;
    }
    for (const auto& [option_id, value] : l.values) {
      const Option* o = find_option(v->second, l.feature_id, option_id);
      if (!o) {
        reason = l.package_id + " has no option " + option_id;
        return 3;
      }
      if (!validate_option_value(*o, value, nullptr)) {
        reason = option_id + "=" + value + " is not available here";
        return 3;
      }
    }
  }
  return 0;
}

bool set_identity(Runtime& rt, const std::string& set_text, std::string& identity) {
  std::string text = "nes-modset/1\n" + set_text;
  // The set removes repeats and fixes the order: "p@1/a" and "p@1/b" both give the key "p@1",
  // which is hashed once.
  std::set<std::string> named;
  size_t pos = 0;
  while (pos < set_text.size()) {
    size_t end = set_text.find('\n', pos);
    if (end == std::string::npos) end = set_text.size();
    const std::string line = set_text.substr(pos, end - pos);
    pos = end + 1;
    const size_t at = line.find('@');
    if (at == std::string::npos) continue;
    const size_t slash = line.find('/', at + 1);
    if (slash != std::string::npos) named.insert(line.substr(0, slash));
  }
  for (const std::string& key : named) {
    const size_t at = key.find('@');
    const std::string id = key.substr(0, at), version = key.substr(at + 1);
    std::string digest;
    const auto pkg = rt.packages.find(id);
    if (pkg != rt.packages.end()) {
      const auto v = pkg->second.find(version);
      if (v != pkg->second.end()) {
        const std::string cache_key = v->second.id + "@" + v->second.version;
        auto cached = rt.digest_cache.find(cache_key);
        if (cached == rt.digest_cache.end()) {
          // The failure mark goes in before the files are read, so a failed or interrupted read
          // stays recorded as failed. Once an entry exists, later calls use it without reading the
          // folder again.
          cached = rt.digest_cache.emplace(cache_key, kDigestFailed).first;
          std::string computed;
          if (content_digest(v->second.directory, computed)) cached->second = computed;
        }
        // An installed version whose files cannot all be read gives no identity at all, so two
        // different sets can never agree on one.
        if (cached->second == kDigestFailed) return false;
        digest = cached->second;
      }
    }
    text += key + "#" + digest + "\n";
  }
  uint8_t out[32];
  zmod_sha256_compute(text.data(), text.size(), out);
  identity = hex32(out);
  return true;
}

}  // namespace NESZeltra

using namespace NESZeltra;

extern "C" {

int nes_mod_runtime_effective_set_c(char* buffer, unsigned size) {
  try {
    Runtime& rt = state();
    return write_text(buffer, size, rt.loaded ? effective_set_text(rt) : std::string("(none)\n"));
  } catch (...) {
    return write_text(buffer, size, "");
  }
}

// Compares without changing the selection. Equal texts return 0 with an empty message before any
// catalog lookup; otherwise the code from honourable is returned, or 3 when every line could be
// met here but the current selection is different.
int nes_mod_runtime_check_set_c(const char* host_set, char* message, unsigned size) {
  try {
    std::vector<SetLine> lines;
    // The comma operator fills the message first and then returns the code; the length from
    // write_text is dropped.
    if (!host_set || !parse_set(host_set, lines)) return write_text(message, size, kUnreadable), 3;
    Runtime& rt = state();
    const std::string local = rt.loaded ? effective_set_text(rt) : std::string("(none)\n");
    if (expected_text(host_set, lines) == local) return write_text(message, size, ""), 0;
    std::string reason;
    const int code = honourable(rt, lines, reason);
    if (code) return write_text(message, size, reason), code;
    return write_text(message, size, "your mod selection differs from the host's"), 3;
  } catch (...) {
    return write_text(message, size, kUnreadable), 3;
  }
}

// Tries the host's set on the live selection, because validate and effective_set_text both work
// from rt. Success returns 0 and keeps the change as a temporary one; a set that is refused after
// the trial puts the old selection back.
int nes_mod_runtime_adopt_set_c(const char* host_set, char* message, unsigned size) {
  try {
    Runtime& rt = state();
    if (!rt.loaded) return write_text(message, size, "the mod catalog is not loaded"), 1;
    std::vector<SetLine> lines;
    if (!host_set || !parse_set(host_set, lines)) return write_text(message, size, kUnreadable), 3;
    std::string reason;
    if (const int code = honourable(rt, lines, reason)) return write_text(message, size, reason), code;
    // Has to be taken before the first change: it serves as the rollback, as the "before" side of
    // the locked feature test and as the selection saved for the end of the session.
    Selection copy = rt.selection;
    // Everything is switched off explicitly first, so a local choice the host's lines do not
    // mention cannot stay on.
    for (const Package* p : catalog_packages(rt)) {
      PackageSelection& s = package_selection(rt, *p);
      for (const Feature& f : p->features) {
        s.features[f.id].enabled = false;
        s.features[f.id].enabled_set = true;
      }
    }
    for (const SetLine& l : lines) {
      PackageSelection& s = rt.selection[l.package_id];
      s.version = l.version;
      FeatureSelection& f = s.features[l.feature_id];
      f.enabled = true;
      f.enabled_set = true;
      // Options the line does not name keep their local values. The text comparison after
      // validation decides whether the result still equals the host's set.
      for (const auto& [option_id, value] : l.values) f.values[option_id] = value;
    }
    // Runs before the text comparison because it can switch on required features, which changes
    // the effective set.
    Validation v = validate(rt);
    std::string text;
    if (v.ok) {
      if (effective_set_text(rt) != expected_text(host_set, lines))
        text = "the host's mod set could not be reproduced here";
    } else if (v.diagnostics.empty()) {
      text = "the host's mod set does not validate here";
    } else {
      // Only the first diagnostic is shown. With package "P", feature "F" and code "dependency"
      // the text becomes "P / F needs dependency: " and the diagnostic's message; ids stand in for
      // empty names.
      const Diagnostic& d = v.diagnostics.front();
      const Package* p = selected_package(rt, d.package);
      text = p && !p->name.empty() ? p->name : d.package;
      if (const Feature* f = p ? find_feature(*p, d.feature) : nullptr)
        text += " / " + (f->name.empty() ? f->id : f->name);
      text += " needs ";
      if (!d.code.empty()) text += d.code + ": ";
      text += d.message;
    }
    // A locked feature must be on or off exactly as it was before the trial; a change in either
    // direction is refused with a request to restart. A feature with no entry in a selection
    // counts as off.
    if (text.empty())
      for (const auto& locked : rt.locked_features) {
        const std::string& pkg = locked.first;
        const std::string& feat = locked.second;
        const auto enabled_in = [&](const Selection& s) {
          const auto ps = s.find(pkg);
          if (ps == s.end()) return false;
          const auto fs_ = ps->second.features.find(feat);
          return fs_ != ps->second.features.end() && fs_->second.enabled;
        };
        if (enabled_in(copy) != enabled_in(rt.selection)) {
          text = "match the host's mods in the launcher, then restart the game";
          break;
        }
      }
    if (!text.empty()) {
      rt.selection = std::move(copy);
      // Validated again because v describes the host's set, not the selection just restored.
      rt.validation = validate(rt);
      return write_text(message, size, text), 3;
    }
    // Only the first adoption saves the player's selection. If a second host's set is adopted
    // while the first is active, copy holds the first host's set, and saving it would lose the
    // player's own choice.
    if (!rt.temporary) {
      rt.saved_selection = std::move(copy);
      rt.temporary = true;
    }
    rt.validation = std::move(v);
    return write_text(message, size, ""), 0;
  } catch (...) {
    return write_text(message, size, kUnreadable), 3;
  }
}

// Does nothing unless an adopted set is active, so it may be called more than once. Exceptions
// stop here because they must not pass into C callers.
void nes_mod_runtime_end_temporary_c(void) {
  try {
    Runtime& rt = state();
    if (rt.temporary) end_temporary(rt);
  } catch (...) {}
}

// Covers the set stored at commit time, not the present selection. An empty text and a result of 0
// mean there is no identity: no catalog, nothing committed, or package files that could not be
// read.
int nes_mod_runtime_committed_identity_c(char* buffer, unsigned size) {
  try {
    Runtime& rt = state();
    std::string identity;
    if (!rt.loaded || !rt.committed || !set_identity(rt, rt.committed_set, identity)) identity.clear();
    return write_text(buffer, size, identity);
  } catch (...) {
    return write_text(buffer, size, "");
  }
}

// Covers the selection as it stands now and needs no commit, so it can differ from the committed
// identity after the selection changes.
int nes_mod_runtime_offer_identity_c(char* buffer, unsigned size) {
  try {
    Runtime& rt = state();
    std::string identity;
    if (!rt.loaded || !set_identity(rt, effective_set_text(rt), identity)) identity.clear();
    return write_text(buffer, size, identity);
  } catch (...) {
    return write_text(buffer, size, "");
  }
}

}  // extern "C"
