// ".zmod" installation, the content identity of the active mods, the state file and the commit.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "mods/state_file.h"
#include "mods/toml_subset.h"
#include "mods/zmod_runtime.h"
#include "util/atomic_file.h"
#include "util/zeltra_digest.h"
#include "util/zip_archive.h"

namespace ZeltraMod {

namespace {

bool fail_with(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// Opens the path itself and not what a link points to: O_NOFOLLOW makes the open fail on a link,
// and O_DIRECTORY makes it fail if a folder was expected and something else is there.
bool sync_path(const fs::path& path, bool folder) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return false;
  // fsync reports EINVAL for objects that do not support syncing; that is accepted, while real
  // write errors still fail.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

// Forces every extracted file and folder to disk, so the rename never publishes a version whose
// files a power loss could leave empty.
bool sync_tree(const fs::path& folder, std::string& error) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    // Entries that are neither files nor folders are passed over without being opened.
    if ((fs::is_regular_file(st) || fs::is_directory(st)) && !sync_path(it->path(), fs::is_directory(st))) {
      error = std::strerror(errno);
      return false;
    }
  }
  if (ec) {
    error = ec.message();
    return false;
  }
  // The iterator yields only what is below folder, so the folder's own list of names needs this
  // extra sync.
  if (!sync_path(folder, true)) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

// Checks the location again before the recursive delete, so nothing outside root is removed.
// Deletion errors are ignored, as the caller already has a failure to report.
void remove_staging(const fs::path& root, const fs::path& staging) {
  if (is_link(staging) || !inside(root, staging)) return;
  std::error_code ec;
  fs::remove_all(staging, ec);
}

}  // namespace

// Unpacks into a staging folder, checks the manifest there, then renames the whole folder into the
// catalog, so a half-extracted version never appears under packages. id and version are set only
// on success. The catalog map is not updated here; internal_mod_install_archive rescans for that.
bool install_archive(Runtime& rt, const fs::path& archive, std::string& id, std::string& version, std::string& error) {
  if (archive.filename().extension() != ".zmod")
    return fail_with(error, "Zeltra mod archives must use the .zmod extension");
  std::ifstream in(archive, std::ios::binary);
  if (!in) return fail_with(error, "cannot open " + path_to_utf8(archive));
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  // tellg gives -1 on failure, which the first test catches before the cast would turn it into a
  // huge unsigned number.
  if (length < 0 || static_cast<std::uint64_t>(length) > kContentLimit) return fail_with(error, "archive is too large");
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length))
    return fail_with(error, "cannot read " + path_to_utf8(archive));

  std::vector<zeltra::mods::ZipEntry> entries;
  if (!zeltra::mods::parse_zip(bytes, entries, &error)) return false;
  // Looks for the manifest in the entry list, so an unsuitable archive is refused before anything
  // is written to disk.
  const bool manifest = std::any_of(entries.begin(), entries.end(), [](const zeltra::mods::ZipEntry& e) {
    return e.name == "manifest.toml" && !e.directory;
  });
  if (!manifest) return fail_with(error, "archive has no root manifest.toml");

  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Placed under the root rather than the system's temporary folder, because rename cannot move a
  // folder across file systems. create_directory returns false for an existing name, so a clash is
  // refused and no old staging folder is reused.
  const fs::path staging =
      rt.root / (".staging-" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  std::error_code ec;
  if (!inside(rt.root, staging) || !fs::create_directory(staging, ec) || ec)
    return fail_with(error, "cannot create a private staging directory");

  // From here on each failure has to leave through this helper, or the staging folder would stay
  // behind.
  auto refuse = [&](std::string message) {
    remove_staging(rt.root, staging);
    return fail_with(error, std::move(message));
  };
  std::string message;
  if (!zeltra::mods::extract_zip(bytes, entries, staging, &message)) return refuse(message);
  bytes = {};
  Package package;
  if (!read_manifest(staging / "manifest.toml", package, &message)) return refuse(message);

  const fs::path catalog = rt.root / "packages";
  // The manifest decides where the package goes, not the archive's file name. As id and version
  // come from the archive, the resulting path is checked for containment below.
  const fs::path destination = catalog / package.id / package.version;
  if (is_link(catalog) || is_link(destination.parent_path()) || !inside(catalog, destination))
    return refuse("package destination escapes the catalog");
  const fs::file_status dst = fs::symlink_status(destination, ec);
  // A missing destination is the expected case; any other error means its state is unknown and
  // ends the install.
  if (ec && ec != std::errc::no_such_file_or_directory) return refuse(ec.message());
  if (fs::exists(dst)) return refuse(package.id + " " + package.version + " is already installed");

  ec.clear();
  // Creates only the package folder. The version folder itself comes into being through the
  // rename.
  fs::create_directories(destination.parent_path(), ec);
  if (ec) return refuse("cannot publish installed package: " + ec.message());
  if (!sync_tree(staging, message)) return refuse("cannot publish installed package: " + message);
  fs::rename(staging, destination, ec);
  if (ec) return refuse("cannot publish installed package: " + ec.message());
  // Makes the new name durable. The version is already in place, so a failed sync does not turn
  // the install into an error.
  sync_path(destination.parent_path(), true);
  id = package.id;
  version = package.version;
  return true;
}

// Appends the size as 8 little-endian bytes, then the text. The prefix keeps the sequence
// unambiguous: "ab", "c" gives 2ab1c and "a", "bc" gives 1a2bc, with the digits standing for the
// prefixes, where plain joining would give abc twice.
void identity_text(std::vector<std::uint8_t>& data, std::string_view text) {
  std::uint64_t n = text.size();
  for (int i = 0; i < 8; ++i) data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  data.insert(data.end(), text.begin(), text.end());
}

// Adds a file as its digest, or a folder as the sorted list of relative names and digests. The
// chosen path itself is not added, so moving the same file elsewhere keeps the identity. On
// failure data may already hold some fields and has to be dropped.
bool identity_content(const fs::path& path, std::vector<std::uint8_t>& data, std::string* error) {
  auto refuse = [&] {
    if (error) *error = "Active mod contents are linked, unsupported, unreadable or exceed package limits";
    return false;
  };
  if (path.empty() || is_link(path)) return refuse();
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec) return refuse();
  if (fs::is_regular_file(st)) {
    std::string digest;
    if (!sha256_file(path, digest, error)) return false;
    identity_text(data, "file");
    identity_text(data, digest);
    return true;
  }
  if (!fs::is_directory(st)) return refuse();
  // Refuses a file system root, which would otherwise be walked as if it were mod content.
  // Normalising first also catches spellings such as "/a/..".
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (ec || absolute == absolute.root_path()) return refuse();

  std::vector<std::pair<std::string, fs::path>> files;
  std::uint64_t total = 0;
  std::size_t visited = 0;
  fs::recursive_directory_iterator it(path, fs::directory_options::none, ec), end;
  if (ec) return refuse();
  for (; it != end; it.increment(ec)) {
    if (ec) return refuse();
    // Folders count towards the entry limit too, so a tree of empty folders cannot keep the walk
    // going.
    if (++visited > kFolderEntryLimit || it.depth() > kFolderDepthLimit) return refuse();
    const fs::file_status est = it->symlink_status(ec);
    if (ec || fs::is_symlink(est) || !inside(path, it->path())) return refuse();
    // Folders add nothing of their own; an empty one does not change the identity.
    if (fs::is_directory(est)) continue;
    if (!fs::is_regular_file(est)) return refuse();
    const std::uintmax_t size = it->file_size(ec);
    // total never exceeds the limit, so the subtraction cannot wrap. With 10 bytes left, a file of
    // 11 is refused.
    if (ec || size > kContentLimit - total) return refuse();
    total += size;
    files.emplace_back(it->path().lexically_relative(path).generic_string(), it->path());
  }
  if (ec) return refuse();
  // A directory listing has no fixed order; without sorting, the same contents could give
  // different identities on two machines.
  std::sort(files.begin(), files.end());
  identity_text(data, "directory");
  // The count marks where the list of files ends and the fields after it begin.
  identity_text(data, std::to_string(files.size()));
  for (const auto& [rel, file] : files) {
    std::string digest;
    if (!sha256_file(file, digest, error)) return false;
    identity_text(data, rel);
    identity_text(data, digest);
  }
  return true;
}

// Collects everything that decides how the active mods behave: target, selected versions, package
// contents, enabled features, option values and resource contents. Packages without an enabled
// feature are left out. Tags, fields and their order are all hashed, so changing any of them
// changes the identity of an unchanged setup.
bool identity_data(Runtime& rt, std::vector<std::uint8_t>& data, std::string& error) {
  identity_text(data, "vb-active-mods-v1");
  identity_text(data, rt.game_id);
  identity_text(data, rt.rom_sha256);
  for (const auto& [package_id, versions] : rt.packages) {
    const Package* p = selected_package(rt, package_id);
    if (!p) continue;
    bool any = false;
    for (const Feature& f : p->features) any = any || feature_enabled(rt, *p, f);
    if (!any) continue;
    identity_text(data, "package");
    identity_text(data, p->id);
    identity_text(data, p->version);
    // Covers the whole package folder, including files that only a disabled feature would use.
    if (!identity_content(p->directory, data, &error)) return false;
    for (const Feature& f : p->features) {
      if (!feature_enabled(rt, *p, f)) continue;
      identity_text(data, "feature");
      identity_text(data, f.id);
      const FeatureSelection& fs = feature_selection(rt, *p, f);
      for (const Option& o : p->options) {
        if (o.feature != f.id) continue;
        const auto v = fs.values.find(o.id);
        identity_text(data, "option");
        identity_text(data, o.id);
        // An unset option is written with its default, so leaving it alone and choosing the
        // default by hand give the same identity.
        identity_text(data, v == fs.values.end() ? o.default_value : v->second);
      }
      for (const Resource& r : p->resources) {
        if (r.feature != f.id) continue;
        identity_text(data, "resource");
        identity_text(data, r.id);
        const std::string chosen = resource_path(rt, *p, f, r);
        // The marker keeps a resource without a file distinct from one with a file, and is no
        // error here.
        if (chosen.empty()) {
          identity_text(data, "unselected");
        } else if (!identity_content(path_from_utf8(chosen), data, &error)) {
          return false;
        }
      }
    }
  }
  return true;
}

// Writes the text that read_state_stream reads back. All package tables come before the feature
// tables, so the selected versions are known by the time features and resources are read. Within
// each table the ids precede the values that depend on them.
std::string state_text(const Runtime& rt) {
  using zeltra::mods::quote_toml;
  std::string out = "format_version = 1\n";
  for (const auto& [id, ps] : rt.selection)
    out += "\n[[package]]\nid = " + quote_toml(id) + "\nversion = " + quote_toml(ps.version) + "\n";
  for (const auto& [id, ps] : rt.selection)
    for (const auto& [fid, fs] : ps.features) {
      out += "\n[[feature]]\npackage_id = " + quote_toml(id) + "\nid = " + quote_toml(fid) +
             "\nenabled = " + (fs.enabled ? "true" : "false") + "\n";
      // Has to follow its [[feature]] table directly, because it carries no ids and the reader
      // applies it to the feature read last.
      if (!fs.values.empty()) {
        out += "\n[feature.values]\n";
        for (const auto& [key, value] : fs.values) out += key + " = " + quote_toml(value) + "\n";
      }
      for (const auto& [rid, path] : fs.resources) {
        // An empty path means nothing was chosen, so no table is written for it.
        if (path.empty()) continue;
        out += "\n[[resource]]\npackage_id = " + quote_toml(id) + "\nfeature_id = " + quote_toml(fid) +
               "\nid = " + quote_toml(rid) + "\npath = " + quote_toml(path) + "\n";
      }
    }
  return out;
}

// The one place the state file is written: a crash leaves the old file or the new one, whole.
// The generic runtime refuses links at its state paths; the publishing is the NES runtime's writer.
bool write_state_file(const fs::path& root, const std::string& text, std::string& error) {
  const fs::path target = root / "state.toml";
  if (is_link(root / "state.toml.tmp") || is_link(target)) return fail_with(error, "Mod state paths cannot be links");
  return zeltra::mods::write_state_file(target.string(), text, error);
}

// Checks the ROM and the mods, computes the identity, writes the state file and only then binds
// the plan that zmod_apply asks for. Until the write has succeeded, plan, plan_bound and identity
// keep what an earlier commit stored.
bool mod_runtime_commit(const fs::path& image, std::string* error) {
  Runtime& rt = state();
  auto failed = [&](std::string message) {
    rt.last_error = std::move(message);
    if (error) *error = rt.last_error;
    return false;
  };
  if (!rt.loaded || image.empty()) return failed("A verified original ROM is required before activating mods.");
  std::string digest, message;
  if (!sha256_file(image, digest, &message)) return failed(message);
  // Compares the file's contents with the target set at initialisation, so a renamed copy of the
  // ROM passes and a different revision does not.
  if (digest != rt.rom_sha256) return failed("The selected ROM does not match this mod catalog target.");
  // Validates again, since the selection may have changed after the stored result was made.
  store_validation(rt, validate(rt));
  if (!rt.validation.ok) return failed("Resolve the highlighted mod conflicts before Play.");

  std::array<std::uint8_t, 32> identity{};
  // The collected data grows with the number of files and options, so running out of memory is
  // reported as an ordinary failure instead of leaving as an exception.
  try {
    std::vector<std::uint8_t> data;
    if (!identity_data(rt, data, message)) return failed(message);
    zmod_sha256_compute(data.data(), data.size(), identity.data());
  } catch (...) {
    return failed("Cannot allocate or inspect active mod identity");
  }
  std::error_code ec;
  // An error here is not examined, because a missing root makes the write below fail with a
  // message.
  fs::create_directories(rt.root, ec);
  if (!write_state_file(rt.root, state_text(rt), message)) return failed(message);
  rt.plan = rt.validation;
  rt.plan_bound = true;
  rt.identity = identity;
  rt.last_error.clear();
  return true;
}

}  // namespace ZeltraMod

using namespace ZeltraMod;

// The rescan comes before the selection so that validation can find the new version. Returns 1
// even if that validation reports conflicts; those are settled at commit, which is also what
// writes the new selection to disk.
extern "C" int internal_mod_install_archive(const char* archive_path) {
  return on_active(0, [&](Runtime& rt) {
    if (!rt.loaded || !archive_path) return 0;
    const fs::path path = path_from_utf8(archive_path);
    std::string id, version;
    if (!install_archive(rt, path, id, version, rt.last_error)) return 0;
    if (!scan(rt, rt.last_error)) return 0;
    rt.selection[id].version = version;
    store_validation(rt, validate(rt));
    rt.last_error.clear();
    return 1;
  });
}

extern "C" int internal_mod_runtime_commit_c(const char* rom_path) {
  return on_active(0, [&](Runtime&) {
    std::string discarded;
    // A null path becomes an empty one, which the commit refuses with its own message. The local
    // error text can be dropped because the same text is kept in rt.last_error.
    return mod_runtime_commit(rom_path ? path_from_utf8(rom_path) : fs::path(), &discarded) ? 1 : 0;
  });
}

extern "C" int zmod_install(zmod_context context, const char* archive_path) {
  // on_handle makes the handle's runtime the active one, and the inner entry then works on that;
  // host and plugin calls share one implementation this way.
  return on_handle(context, 0, [&](Runtime&) { return internal_mod_install_archive(archive_path); });
}

extern "C" int zmod_commit(zmod_context context, const char* rom_path) {
  return on_handle(context, 0, [&](Runtime&) { return internal_mod_runtime_commit_c(rom_path); });
}

extern "C" int zmod_sha256_bytes(const void* data, uint64_t size, uint8_t out[32]) {
  // Null data is accepted with size 0, which gives the digest of empty input.
  if (!out || (!data && size > 0)) return 0;
  zmod_sha256_compute(data, static_cast<std::size_t>(size), out);
  return 1;
}
