// A match negotiated by another instance's lobby starts the game without the launcher window: the
// launch record named in the environment goes to the game's netplay service, and the outcome is written
// beside the record as a small JSON status file for the process that started the game.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "launcher/lobby/netplay_callbacks.h"
#include "launcher/model/launcher_model.h"
#include "mods/zeltra_launcher_cmod.h"
#include "util/atomic_file.h"

namespace {

// Takes a launch record whose path comes from the environment, hands its text to the game's
// netplay service and returns 0 when the match is settled or 1 when it is not. The steps run in a
// strict order: read the file, have the service accept it, fetch the session, commit the mods,
// then tell the service the launch is settled. Both outcomes leave through one closing lambda,
// which frees the record, logs a failure and writes the status file.
constexpr long kRecordLimit = 4194304;

// Escapes only what the status file needs: control characters become spaces, and a quote or
// backslash gains a backslash in front. Bytes from 128 up pass through, so UTF-8 text survives;
// the unsigned loop variable keeps them from comparing as below 32.
std::string json_reason(const std::string& reason) {
  std::string out;
  for (unsigned char c : reason) {
    if (c < 32)
      out += ' ';
    else if (c == '"' || c == '\\')
      out += '\\', out += static_cast<char>(c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

void write_status(const std::string& record_path, bool ok, const std::string& reason) {
  if (record_path.empty()) return;
  std::string path = record_path + ".status";
  // The caller's path buffer holds at most 1023 characters, so with the 7 of the suffix the path
  // reaches 1030 at most and passes this limit.
  if (path.size() > 1099) return;
  std::string text = ok ? "{\"ok\":true}\n" : "{\"ok\":false,\"why\":\"" + json_reason(reason) + "\"}\n";
  zeltra_atomic_file_store_keep(path.c_str(), text.data(), text.size());  // unwritable: skipped
}

}  // namespace

int32_t launcher_netplay_launch_handoff(const LauncherGameInfo* g, LauncherSettings* settings, const char* image_path,
                                        char* out_path, size_t out_size) {
  const char* value = getenv("ZELTRA_NETPLAY_LAUNCH");
  char record_path[1024];
  safe_copy(record_path, sizeof record_path, value);
  // Blanked as soon as the path is copied, so later code and child processes do not see the same
  // launch request again.
  setenv("ZELTRA_NETPLAY_LAUNCH", "", 1);
  std::string reason;
  const ZeltraLauncherCNetplayCallbacks* n = g ? g->netplay : nullptr;
  char* record = nullptr;
  uint64_t session[31];
  // Each return after this point goes through here. The record starts as null, so freeing it is
  // harmless on the paths that fail before the allocation.
  auto finish = [&](bool ok) {
    free(record);
    if (!ok) fprintf(stderr, "netplay handoff: %s\n", reason.c_str());
    write_status(record_path, ok, reason);
    return ok ? 0 : 1;
  };
  if (!n || !n->accept_launch_record || !n->session_info) {
    reason = "this build of the game cannot start a match it did not negotiate itself; update the game";
    return finish(false);
  }
  FILE* f = lm_fopen_utf8(record_path, "rb");
  if (!f) {
    reason = std::string("cannot read the launch record ") + record_path;
    return finish(false);
  }
  // A failed seek gives -1, which the next test rejects together with an empty file.
  long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  if (size <= 0 || size > kRecordLimit) {
    fclose(f);
    reason = std::string("the launch record ") + record_path + " is empty or too large";
    return finish(false);
  }
  record = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
  bool read = record && fseek(f, 0, SEEK_SET) == 0 &&
              fread(record, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  fclose(f);
  if (!read) {
    reason = std::string("cannot read the launch record ") + record_path;
    return finish(false);
  }
  // The service receives the record as a C string without a length, hence the extra byte allocated
  // above.
  record[size] = 0;
  char refusal[512] = "";
  if (n->accept_launch_record(n->user_data, record, refusal, sizeof refusal) != 0) {
    refusal[sizeof refusal - 1] = 0;
    reason = refusal[0] ? refusal : "the game refused the launch record";
    return finish(false);
  }
  memset(session, 0, sizeof session);
  // A session whose first 32 bits are zero counts as not settled, even when the call itself
  // reports success.
  if (!n->session_info(n->user_data, session) || static_cast<uint32_t>(session[0]) == 0) {
    const char* err = n->last_error ? n->last_error(n->user_data) : nullptr;
    reason = std::string("the game could not settle the match") + (err && *err ? ": " : "") + (err && *err ? err : "");
    return finish(false);
  }
  // No null test on g is needed here: n came from it and was checked at the top.
  const ZeltraLauncherCModProvider* p = g->mod_provider;
  if (p && p->commit_netplay && !p->commit_netplay(p->user_data, image_path ? image_path : "")) {
    reason = "the game's mods could not be cleared for the match";
    return finish(false);
  }
  // Told only after the mods were committed, so a refusal there never reports a settled launch.
  if (n->launch_settled) n->launch_settled(n->user_data);
  if (settings) memcpy(settings->netplay_launch, session, sizeof session);
  if (out_path && out_size) safe_copy(out_path, out_size, image_path ? image_path : "");
  const uint32_t* words = reinterpret_cast<const uint32_t*>(session);
  fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record_path, words[1], static_cast<int>(words[35]));
  return finish(true);
}
