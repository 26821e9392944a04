// The card file dialogs on this desktop: the pick service's native open and save dialogs with the card
// picker's titles and filters, and its built-in browser when no native dialog can run.
#include <string>
#include <vector>

#include "launcher/media/card_manager.h"
#include "launcher/panels/lng_front.h"

namespace {

bool s_cannot_run = false;

std::vector<std::string> split_patterns(const char* joined) {
  std::vector<std::string> out;
  std::string all = joined ? joined : "";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A save dialog's name without an extension gets the default one, as the system dialogs do.
std::string with_default_extension(const std::string& path, const cardpicker::Dialog& d) {
  if (!d.save || !d.default_extension || path.empty()) return path;
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name.find('.') != std::string::npos) return path;
  return path + "." + d.default_extension;
}

bool native(const cardpicker::Dialog& d, std::string* path) {
  const LngNativePickOps* ops = lng_native_pick_ops();
  if (!ops || !ops->available || !ops->available()) {
    s_cannot_run = true;
    return false;
  }
  std::vector<std::string> patterns = split_patterns(d.filter_pattern);
  std::vector<const char*> list;
  for (const std::string& p : patterns) list.push_back(p.c_str());
  std::vector<char> buffer(32768, 0);
  auto fn = d.save ? ops->pick_save : ops->pick_file;
  int32_t r =
      fn ? fn(d.title, list.data(), static_cast<int32_t>(list.size()), d.filter_label, buffer.data(), buffer.size())
         : -1;
  if (r == 1) {
    buffer.back() = 0;
    *path = with_default_extension(buffer.data(), d);
    return true;
  }
  if (r != 0) {
    s_cannot_run = true;
    g_native_picker_failed = true;
  }
  return false;
}

// A cancel and a native dialog that could not run both end without an error code here: the latter
// goes on in the built-in browser.
uint32_t no_error() { return 0; }

}  // namespace

namespace card_manager_ui {

void run_pending_pick(LauncherModel* model) {
  cardpicker::Request request{cardpicker::kOpenCard, ""};
  PickFn then;
  if (!take_pick(&request, &then)) return;
  s_cannot_run = false;
  cardpicker::Result r = cardpicker::choose(request, native, native, no_error);
  if (!s_cannot_run) {
    finish_pick(r, then);
    return;
  }
  cardpicker::Dialog d = cardpicker::dialog_for(request);
  PickRequest browse;
  browse.kind = d.save ? 1 : 0;
  browse.title = d.title;
  browse.patterns = split_patterns(d.filter_pattern);
  browse.filter_label = d.filter_label;
  browse.start_path = request.start;
  browse.on_pick = [then, d](const char* path) {
    if (path && *path && then) then(with_default_extension(path, d));
  };
  open_builtin_picker(model, std::move(browse));
}

}  // namespace card_manager_ui
