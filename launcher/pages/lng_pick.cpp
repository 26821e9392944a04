// One way for every page to ask for a file or folder: the desktop's dialog first, the built-in
// browser when that cannot run.
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <system_error>

#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_pick.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_pickers.h"

// Turns each request for a path into one callback, which gets the chosen path, or null on a
// cancel. The small builders fill a PickRequest, and ui_pick sends it to the native operations or,
// when those are unavailable or fail, to the built-in browser. This flag is raised only when a
// native dialog was tried and gave neither a path nor a cancel. Callbacks hold the raw model
// pointer, so the model must outlive a pending pick.
bool g_native_picker_failed = false;

namespace {
// Shared by all native picks and overwritten by the next one, so a callback must copy the path if
// it needs it later.
char g_pick_buf[512];

int32_t desktop_available() { return launcher_native_file_picker_available(); }
const LngNativePickOps kDesktop = {desktop_available, launcher_try_pick_file, launcher_try_pick_save_file,
                                   launcher_try_pick_folder_in};
const LngNativePickOps* g_native = &kDesktop;

bool is_regular_file(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}
}  // namespace

// Only the pointer is kept, so a replacement table must stay alive until it is swapped out.
void lng_set_native_pick_ops(const LngNativePickOps* ops) { g_native = ops ? ops : &kDesktop; }
const LngNativePickOps* lng_native_pick_ops() { return g_native; }

void ui_pick(LauncherModel* model, PickRequest request) {
  if (g_native->available()) {
    std::vector<const char*> pats;
    // These pointers borrow the strings inside request, which therefore must not be moved or
    // changed until the native call has returned.
    for (const std::string& p : request.patterns) pats.push_back(p.c_str());
    // Empty title, label and pattern list go to the native call as null, meaning not given.
    const char* title = request.title.empty() ? nullptr : request.title.c_str();
    const char* const* pp = pats.empty() ? nullptr : pats.data();
    int32_t count = (int32_t)pats.size();
    const char* label = request.filter_label.empty() ? nullptr : request.filter_label.c_str();
    int32_t r = -1;
    g_pick_buf[0] = 0;
    switch (request.kind) {
      case 0:
        r = g_native->pick_file(title, pp, count, label, g_pick_buf, sizeof g_pick_buf);
        break;
      case 1:
        r = g_native->pick_save(title, pp, count, label, g_pick_buf, sizeof g_pick_buf);
        break;
      case 2:
        // Of the three native calls, only the folder one receives the start path; the built-in
        // browser gets the whole request.
        r = g_native->pick_folder(title, request.start_path.empty() ? nullptr : request.start_path.c_str(), g_pick_buf,
                                  sizeof g_pick_buf);
        break;
      default:
        r = -1;
        break;
    }
    // 1 is a chosen path and 0 a cancel, and both are final. Opening the built-in browser after a
    // cancel would ask the user twice. Anything else, including an unknown kind, falls through to
    // it.
    if (r == 1 || r == 0) {
      if (request.on_pick) request.on_pick(r == 1 ? g_pick_buf : nullptr);
      return;
    }
    g_native_picker_failed = true;
  }
  // The request is moved only here, after its last use above.
  open_builtin_picker(model, std::move(request));
}

// Null title or label becomes an empty string, since building a std::string from null is
// undefined.
static PickRequest simple_request(int32_t kind, const char* title, std::vector<std::string> patterns,
                                  const char* filter_label, std::function<void(const char*)> on_pick) {
  PickRequest r;
  r.kind = kind;
  r.title = title ? title : "";
  r.patterns = std::move(patterns);
  r.filter_label = filter_label ? filter_label : "";
  r.on_pick = std::move(on_pick);
  return r;
}

void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns, const char* filter_label,
                  std::function<void(const char*)> on_pick) {
  ui_pick(model, simple_request(0, title, std::move(patterns), filter_label, std::move(on_pick)));
}

void ui_pick_save_file(LauncherModel* model, const char* title, std::vector<std::string> patterns,
                       const char* filter_label, std::function<void(const char*)> on_pick) {
  ui_pick(model, simple_request(1, title, std::move(patterns), filter_label, std::move(on_pick)));
}

void ui_pick_folder(LauncherModel* model, const char* title, std::function<void(const char*)> on_pick) {
  ui_pick(model, simple_request(2, title, {}, nullptr, std::move(on_pick)));
}

// Builds the request without a callback, so the caller must set on_pick before the choice can have
// an effect. Null entries in patterns are skipped.
PickRequest rom_pick_request(LauncherModel* model, const char* title, const char* const* patterns, int32_t count,
                             const char* filter_label, bool embedded) {
  PickRequest r;
  r.kind = 0;
  r.title = title && *title ? title : "Select game file";
  if (patterns && count > 0)
    for (int32_t i = 0; i < count; i++)
      if (patterns[i]) r.patterns.push_back(patterns[i]);
  if (filter_label) r.filter_label = filter_label;
  const char* current = model ? launcher_model_rom_path(model) : nullptr;
  const char* hint = getenv("ZELTRA_DISC_HINT");
  // The current game comes first, then the environment hint, and each counts only if it is an
  // existing regular file. With neither, start_path stays empty.
  if (current && is_regular_file(current))
    r.start_path = current;
  else if (hint && is_regular_file(hint))
    r.start_path = hint;
  r.embedded = embedded ? 1 : 0;
  return r;
}

void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int32_t count,
                        const char* filter_label, bool embedded) {
  PickRequest r = rom_pick_request(model, title, patterns, count, filter_label, embedded);
  r.on_pick = [model](const char* path) {
    if (path) launcher_model_set_rom(model, path);
  };
  ui_pick(model, std::move(r));
}

PickRequest bios_pick_request(LauncherModel* model, const char* title, bool embedded) {
  PickRequest r;
  r.kind = 0;
  r.title = title && *title ? title : "Select BIOS file";
  // The profile's patterns and label are used together: patterns without a label get "BIOS image",
  // and a label without patterns is ignored in favour of the default pair.
  if (model && model->bios_patterns && model->bios_pattern_count > 0) {
    for (int32_t i = 0; i < model->bios_pattern_count; i++)
      if (model->bios_patterns[i]) r.patterns.push_back(model->bios_patterns[i]);
    r.filter_label = model->bios_label ? model->bios_label : "BIOS image";
  } else {
    r.patterns = {"*.bin", "*.rom"};
    r.filter_label = "BIOS image (.bin .rom)";
  }
  if (model && model->settings.bios_path[0]) r.start_path = model->settings.bios_path;
  r.embedded = embedded ? 1 : 0;
  return r;
}

void request_bios_picker(LauncherModel* model, const char* title, bool embedded) {
  PickRequest r = bios_pick_request(model, title, embedded);
  r.on_pick = [model](const char* path) {
    if (path) launcher_model_request_bios_path(model, path);
  };
  ui_pick(model, std::move(r));
}

std::function<void(const char*)> disc_slot_pick_callback(LauncherModel* model, int32_t slot) {
  // The slot is captured by value, so the callback stays valid after this function returns and
  // several slots can each have their own.
  return [model, slot](const char* path) {
    if (path) launcher_model_set_disc_path(model, slot, path);
  };
}
