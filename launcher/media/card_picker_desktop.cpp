// The card file dialogs on this desktop: the desktop's dialog helper with the card picker's titles, its
// two filters, start folder and proposed name; the built-in browser only when no dialog can run.
#include <string>
#include <vector>

#include "launcher/media/card_manager.h"
#include "launcher/panels/lng_front.h"

namespace {

cardpicker::DesktopDialogFn s_dialog = launcher_try_pick_with_filters;
bool s_cannot_run = false;
uint32_t s_failure = 0;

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

std::string spaced(const char* joined) {
  std::string out;
  for (const std::string& p : split_patterns(joined)) out += (out.empty() ? "" : " ") + p;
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

bool desktop(const cardpicker::Dialog& d, std::string* path) {
  std::string cards = spaced(d.filter_pattern), all = spaced(d.all_pattern);
  const LauncherPickFilter filters[2] = {{d.filter_label, cards.c_str()}, {d.all_label, all.c_str()}};
  std::vector<char> buffer(32768, 0);
  int32_t failure = 0;
  int32_t r = s_dialog(d.save ? 1 : 0, d.title, filters, 2, d.folder.c_str(), d.file_name.c_str(), buffer.data(),
                       buffer.size(), &failure);
  if (r == 1) {
    buffer.back() = 0;
    *path = with_default_extension(buffer.data(), d);
    return true;
  }
  if (r < 0 && failure == 0) s_cannot_run = true;
  if (r < 0 && failure != 0) s_failure = static_cast<uint32_t>(failure);
  return false;
}

uint32_t failure_code() { return s_failure; }

}  // namespace

namespace cardpicker {

void set_desktop_dialog(DesktopDialogFn fn) { s_dialog = fn ? fn : launcher_try_pick_with_filters; }

}  // namespace cardpicker

namespace card_manager_ui {

void run_pending_pick(LauncherModel* model) {
  cardpicker::Request request{cardpicker::kOpenCard, ""};
  PickFn then;
  if (!take_pick(&request, &then)) return;
  s_cannot_run = false;
  s_failure = 0;
  cardpicker::Result r = cardpicker::choose(request, desktop, desktop, failure_code);
  if (!s_cannot_run) {
    finish_pick(r, then);
    return;
  }
  // No desktop dialog at all: the built-in browser, which offers every file as the second filter does.
  cardpicker::Dialog d = cardpicker::dialog_for(request);
  PickRequest browse;
  browse.kind = d.save ? 1 : 0;
  browse.title = d.title;
  browse.patterns = split_patterns(d.filter_pattern);
  browse.patterns.push_back(d.all_pattern);
  browse.filter_label = d.filter_label;
  browse.start_path = request.start;
  browse.on_pick = [then, d](const char* path) {
    if (path && *path && then) then(with_default_extension(path, d));
  };
  open_builtin_picker(model, std::move(browse));
}

}  // namespace card_manager_ui
