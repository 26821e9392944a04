/*
 * Shows desktop dialogs by running zenity or kdialog as a child process and reading the chosen
 * path from its standard output. The public try functions fill in defaults, pick or
 * launcher_try_pick_with_filters builds the helper's arguments, run_dialog runs it, and take
 * copies the answer out. Calls block until the dialog closes. The plain forms reduce the try
 * results to 1 for a pick and 0 for everything else. Both helper paths are shared globals, looked
 * up again on every call.
 */
#include "launcher/shell/launcher_pickers.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

std::string g_zenity = "/usr/bin/zenity";
std::string g_kdialog = "/usr/bin/kdialog";

// The regular-file test matters because a directory can also pass the X_OK check.
bool executable(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

enum Helper { kNone, kZenity, kKdialog };
// Zenity wins when both are present; kdialog is used only if zenity can't be run.
Helper helper() { return executable(g_zenity) ? kZenity : executable(g_kdialog) ? kKdialog : kNone; }

// Runs the helper and collects its standard output: 0 exit 0, 1 exit 1 (cancelled), -1 anything else,
// with a nonzero code for it in *failure when asked (the exit status, 128 + a signal, 127 not started).
int run_dialog(const std::vector<std::string>& args, std::string* output, int32_t* failure = nullptr) {
  // Start from "not started", so the early returns below need not set the code themselves.
  if (failure) *failure = 127;
  std::vector<char*> argv;
  // The pointers borrow from args, which must stay unchanged until the spawn has returned.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  // Close-on-exec keeps both original pipe ends out of the helper; only the copy made on
  // descriptor 1 survives there.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  // Standard input comes from /dev/null, so the helper can't consume input meant for the launcher.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so argv[0] has to be the helper's path.
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its write end, or the read loop would never see end of file after the
  // helper exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char buf[4096];
  ssize_t n;
  // Drains the pipe before waiting, since a helper blocked on a full pipe would never exit. Output
  // is read even when the caller passes no string, and an interrupted read is retried.
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0 && output) output->append(buf, (size_t)n);
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (!WIFEXITED(status)) {
    // A helper killed by signal 15 reports 128 + 15 = 143.
    if (failure) *failure = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 127;
    return -1;
  }
  // Exit 1 means cancelled, so it leaves the failure code at 0; exit 5 gives failure 5 and a
  // result of -1.
  if (failure) *failure = WEXITSTATUS(status) > 1 ? WEXITSTATUS(status) : 0;
  return WEXITSTATUS(status) == 0 ? 0 : WEXITSTATUS(status) == 1 ? 1 : -1;
}

bool is_any(const char* p) { return strcmp(p, "*") == 0 || strcmp(p, "*.*") == 0; }

// The patterns a helper filters by: every listed one, in order.
std::vector<std::string> filter_patterns(const char* const* patterns, int32_t count) {
  std::vector<std::string> out;
  // Null and empty entries are dropped, while wildcards such as "*" are kept for the helper.
  for (int32_t i = 0; patterns && i < count; i++)
    if (patterns[i] && *patterns[i]) out.push_back(patterns[i]);
  return out;
}

// Waits until the user dismisses the warning and ignores the outcome; without a helper nothing is
// shown. The zenity text is passed with --no-markup so that it appears literally.
void show_warning(const std::string& title, const std::string& text) {
  Helper h = helper();
  if (h == kZenity)
    run_dialog({g_zenity, "--warning", "--no-markup", "--title=" + title, "--text=" + text}, nullptr);
  else if (h == kKdialog)
    run_dialog({g_kdialog, "--title", title, "--sorry", text}, nullptr);
}

// Copies a helper's answer (its first line) into the output; 1 picked, 0 empty, -1 longer than the
// output: a cut path names another file, so it is a failure and never a pick.
int32_t take(const std::string& answer, char* out, size_t size) {
  // Without a newline, find gives npos and substr takes the whole answer.
  std::string path = answer.substr(0, answer.find('\n'));
  if (path.empty()) return 0;
  // One byte is kept for the terminator, so a 10-character path needs a size of 11. Size must be
  // at least 1 or the subtraction wraps; the callers reject 0 first.
  if (path.size() > size - 1) {
    out[0] = 0;
    return -1;
  }
  memcpy(out, path.data(), path.size());
  out[path.size()] = 0;
  return 1;
}

enum Kind { kOpen, kSave, kFolder };

// Common route for the open, save and folder dialogs. A helper that is absent or fails gives
// LAUNCHER_PICK_NO_DIALOG, which keeps that case apart from the -1 that take returns for a path
// too long for the output.
int32_t pick(Kind kind, const std::string& title, const std::string& start, const std::string& description,
             const std::vector<std::string>& pats, char* out, size_t size) {
  Helper h = helper();
  if (h == kNone) return LAUNCHER_PICK_NO_DIALOG;
  std::vector<std::string> args;
  std::string joined;
  // Joins the patterns with spaces, as in "*.nes *.fds", the form both helpers expect inside one
  // filter.
  for (const std::string& p : pats) joined += (joined.empty() ? "" : " ") + p;
  if (h == kZenity) {
    args = {g_zenity, "--file-selection", "--title=" + title};
    if (kind == kSave) {
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
    }
    if (kind == kFolder) args.push_back("--directory");
    // The trailing slash makes zenity open the folder itself rather than treat its last part as a
    // file name to select.
    if (!start.empty()) args.push_back("--filename=" + start + "/");
    if (!joined.empty()) args.push_back("--file-filter=" + description + " | " + joined);
  } else {
    args = {g_kdialog, "--title", title};
    args.push_back(kind == kOpen   ? "--getopenfilename"
                   : kind == kSave ? "--getsavefilename"
                                   : "--getexistingdirectory");
    // kdialog takes the start folder by position, before the filter, so "." must fill the place
    // when there is none.
    args.push_back(start.empty() ? "." : start);
    if (kind != kFolder && !joined.empty()) args.push_back(description + " (" + joined + ")");
  }
  std::string answer;
  int r = run_dialog(args, &answer);
  if (r < 0) return LAUNCHER_PICK_NO_DIALOG;
  if (r == 1) return 0;
  return take(answer, out, size);
}

}  // namespace

// Replaces both paths at once: a null argument restores that helper's default, and does not keep
// the path set earlier.
void launcher_picker_set_helpers(const char* zenity, const char* kdialog) {
  g_zenity = zenity ? zenity : "/usr/bin/zenity";
  g_kdialog = kdialog ? kdialog : "/usr/bin/kdialog";
}

// Builds the readable extension list and returns whether a wildcard was among the patterns. For
// example "*.nes", "*.NES", "*.*" gives ".nes" and returns 1: the second is a duplicate ignoring
// case, the third only sets the flag.
int32_t launcher_picker_extension_list(const char* const* patterns, int32_t count, char* out, size_t size) {
  std::string list;
  std::vector<std::string> seen;
  int32_t any = 0;
  for (int32_t i = 0; patterns && i < count; i++) {
    const char* p = patterns[i];
    if (!p || !*p) continue;
    if (is_any(p)) {
      any = 1;
      continue;
    }
    bool dup = false;
    for (const std::string& s : seen) dup = dup || strcasecmp(s.c_str(), p) == 0;
    if (dup) continue;
    seen.push_back(p);
    if (!list.empty()) list += ", ";
    // Drops only the star of a "*.ext" pattern; other forms are listed as written.
    list += (p[0] == '*' && p[1] == '.') ? p + 1 : p;
  }
  if (out && size) {
    // A list that is too long is cut to fit and still terminated.
    size_t n = list.size() < size - 1 ? list.size() : size - 1;
    memcpy(out, list.data(), n);
    out[n] = 0;
  }
  return any;
}

// Label "Games" with "*.nes" and "*" gives "Games (.nes (other filenames also shown))"; with no
// label and no patterns the text is "Any file".
void launcher_picker_filter_description(const char* const* patterns, int32_t count, const char* label, char* out,
                                        size_t size) {
  char list[512];
  int32_t any = launcher_picker_extension_list(patterns, count, list, sizeof list);
  std::string text = list[0] ? list : "Any file";
  if (list[0] && any) text += " (other filenames also shown)";
  char desc[768];
  if (label && *label)
    snprintf(desc, sizeof desc, "%s (%s)", label, text.c_str());
  else
    snprintf(desc, sizeof desc, "%s", text.c_str());
  if (out && size) snprintf(out, size, "%s", desc);
}

// Compares only the last extension, ignoring case: "game.v2.NES" passes "*.nes". A null or empty
// pattern list accepts every name, and a wildcard accepts any. Other patterns not shaped like
// "*.ext" match nothing here. The path must not be null.
int32_t launcher_picker_extension_accepted(const char* path, const char* const* patterns, int32_t count) {
  if (!patterns || count <= 0) return 1;
  const char* name = path;
  // Finds the part after the last separator, so a dot in a folder name is not taken for an
  // extension.
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  const char* ext = strrchr(name, '.');
  for (int32_t i = 0; i < count; i++) {
    const char* p = patterns[i];
    if (!p) continue;
    if (is_any(p)) return 1;
    if (ext && p[0] == '*' && p[1] == '.' && p[2] && strcasecmp(p + 1, ext) == 0) return 1;
  }
  return 0;
}

// Checks the picked name against the patterns again, whatever the helper let through. A refused
// file brings up a warning, clears the output and returns 0, so the caller sees the same result as
// a cancel.
int32_t launcher_try_pick_file(const char* title, const char* const* patterns, int32_t count, const char* filter_label,
                               char* out, size_t size) {
  if (!out || size == 0) return -1;
  out[0] = 0;
  char desc[768];
  launcher_picker_filter_description(patterns, count, filter_label, desc, sizeof desc);
  int32_t r = pick(kOpen, title ? title : "Select file", "", desc, filter_patterns(patterns, count), out, size);
  // Cancels and failures return before the extension check, which makes sense only for a real
  // pick.
  if (r != 1 || launcher_picker_extension_accepted(out, patterns, count)) return r;
  char list[512];
  launcher_picker_extension_list(patterns, count, list, sizeof list);
  show_warning(
      title && *title ? title : "Select file",
      std::string("This file type is not supported here.\nChoose a file with one of these extensions: ") + list);
  out[0] = 0;
  return 0;
}

int32_t launcher_pick_file(const char* title, const char* const* patterns, int32_t count, const char* filter_label,
                           char* out, size_t size) {
  return launcher_try_pick_file(title, patterns, count, filter_label, out, size) == 1 ? 1 : 0;
}

// Unlike the open dialog, the chosen name is not checked against the patterns afterwards.
int32_t launcher_try_pick_save_file(const char* title, const char* const* patterns, int32_t count,
                                    const char* filter_description, char* out, size_t size) {
  if (!out || size == 0) return -1;
  out[0] = 0;
  return pick(kSave, title ? title : "Save file", "", filter_description ? filter_description : "",
              filter_patterns(patterns, count), out, size);
}

int32_t launcher_pick_save_file(const char* title, const char* const* patterns, int32_t count,
                                const char* filter_description, char* out, size_t size) {
  return launcher_try_pick_save_file(title, patterns, count, filter_description, out, size) == 1 ? 1 : 0;
}

// Separate from pick because it passes several filters, proposes a file name and reports the
// helper's failure code. A missing helper returns -1 with failure 0, while a helper that ran and
// failed returns -1 with a nonzero code.
int32_t launcher_try_pick_with_filters(int32_t save, const char* title, const LauncherPickFilter* filters,
                                       int32_t filter_count, const char* folder, const char* name, char* out,
                                       size_t size, int32_t* failure) {
  int32_t ignored = 0;
  // Pointing at a local lets the code below write the failure code without testing for null.
  if (!failure) failure = &ignored;
  *failure = 0;
  if (!out || size == 0) return -1;
  out[0] = 0;
  Helper h = helper();
  if (h == kNone) return -1;
  std::string start = folder ? folder : "";
  // Folder "/a" with name "b.txt" becomes "/a/b.txt"; a folder alone keeps its slash so that it is
  // opened, not selected.
  if (!start.empty() && start.back() != '/') start += "/";
  if (name && *name) start += name;
  std::string t = title ? title : "";
  std::vector<std::string> args;
  if (h == kZenity) {
    args = {g_zenity, "--file-selection", "--title=" + t};
    if (save) {
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
    }
    if (!start.empty()) args.push_back("--filename=" + start);
    // Zenity takes one option per filter, in order. Label and patterns go straight into string
    // building, so neither may be null.
    for (int32_t i = 0; filters && i < filter_count; i++)
      args.push_back(std::string("--file-filter=") + filters[i].label + " | " + filters[i].patterns);
  } else {
    args = {g_kdialog, "--title", t, save ? "--getsavefilename" : "--getopenfilename", start.empty() ? "." : start};
    std::string list;
    // kdialog instead takes all filters in one argument, one "label (patterns)" per line.
    for (int32_t i = 0; filters && i < filter_count; i++)
      list += std::string(list.empty() ? "" : "\n") + filters[i].label + " (" + filters[i].patterns + ")";
    if (!list.empty()) args.push_back(list);
  }
  std::string answer;
  int r = run_dialog(args, &answer, failure);
  if (r < 0) return -1;
  if (r == 1) return 0;
  return take(answer, out, size);
}

// An empty start leaves the first folder to zenity, and gives kdialog the current directory.
int32_t launcher_try_pick_folder_in(const char* title, const char* start_folder, char* out, size_t size) {
  if (!out || size == 0) return -1;
  out[0] = 0;
  return pick(kFolder, title ? title : "Select folder", start_folder ? start_folder : "", "", {}, out, size);
}

int32_t launcher_try_pick_folder(const char* title, char* out, size_t size) {
  return launcher_try_pick_folder_in(title, nullptr, out, size);
}

int32_t launcher_pick_folder(const char* title, char* out, size_t size) {
  return launcher_try_pick_folder(title, out, size) == 1 ? 1 : 0;
}

// With no patterns no filter is sent and any picked name passes the extension check.
int32_t launcher_pick_rom(char* out, size_t size) {
  return launcher_try_pick_file("Select game file", nullptr, 0, nullptr, out, size) == 1 ? 1 : 0;
}

int32_t launcher_native_file_picker_available() { return helper() != kNone ? 1 : 0; }

// Does nothing and returns 0 unless the variable is set to something other than "0" or "false".
// Otherwise it opens a real dialog, waits for it, prints the outcome and returns 1.
int32_t launcher_file_picker_selftest() {
  const char* v = getenv("ZELTRA_UI_PICKER_SELFTEST");
  if (!v || !*v || strcmp(v, "0") == 0 || strcmp(v, "false") == 0) return 0;
  printf("[picker-selftest] native_available=%d\n", 1);
  printf("[picker-selftest] helper_available=%d\n", launcher_native_file_picker_available());
  char path[4096];
  int32_t r = launcher_try_pick_file("Select game file", nullptr, 0, nullptr, path, sizeof path);
  printf("[picker-selftest] result=%d path=[%s]\n", r, path);
  printf("[picker-selftest] builtin_fallback=%s\n", "no");
  fflush(stdout);
  return 1;
}
