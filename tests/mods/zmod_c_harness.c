/* A host and a plugin of the generic mod runtime written in C against its header only: the whole
 * calling order from create to destroy, with the plugin's queries made inside its callback. */
#include <stdio.h>
#include <string.h>

#include "mods/zmod.h"

static zmod_context g_host;
static zmod_context g_other;
/* Counted from static zero and not reset by the harness, so its check that g_calls is 0 before the
   commit presumes the first run in the process. */
static int g_calls;
static int g_frames;
/* The plugin queries answer only while the plugin is being called, so the callback copies their
   results into these buffers and the harness checks them after zmod_activate returns. */
static char g_option[64];
static char g_option_via_handle[64];
static char g_resource[512];
static char g_asset[1024];
static int g_asset_missing;
static int g_nested_count_ok;
static int g_after_nested;

static void on_frame(void) { ++g_frames; }

/* Runs inside zmod_activate(g_host). It only records what it sees: CHECK needs the failure buffer
   and the done label of zmod_c_harness, so it cannot be used here. A failed query leaves an empty
   string, which the later comparisons reject. */
static void on_activate(void) {
  char buf[64];
  ++g_calls;
  if (!internal_mod_option("speed", g_option, sizeof g_option)) g_option[0] = '\0';
  if (!zmod_option_get(g_host, "speed", g_option_via_handle, sizeof g_option_via_handle)) g_option_via_handle[0] = 0;
  if (!internal_mod_resource("disc", g_resource, sizeof g_resource)) g_resource[0] = '\0';
  if (!internal_mod_asset("data/level.bin", g_asset, sizeof g_asset)) g_asset[0] = '\0';
  g_asset_missing = internal_mod_asset("data/none.bin", buf, sizeof buf);
  /* A call on another handle makes that one active, then gives this one back. */
  g_nested_count_ok = zmod_feature_count(g_other) == 0;
  /* The same query as at the top, repeated after the nested call. It matches only if g_host and
     its plugin are active again, and the && keeps buf from being compared when the query failed. */
  g_after_nested = internal_mod_option("speed", buf, sizeof buf) && strcmp(buf, g_option) == 0;
  internal_mod_register_frame_callback(&on_frame);
}

/* Usable only in a function with failure, failure_size and a done label. The first failed
   condition writes its text and the host's last error, then jumps to the cleanup. */
#define CHECK(cond)                                                                     \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      snprintf(failure, failure_size, "line %d: %s (%s)", __LINE__, #cond, zmod_error(g_host)); \
      goto done;                                                                        \
    }                                                                                   \
  } while (0)

/* Returns 1 when every check held and 0 otherwise. The failure buffer is written only by a failed
   CHECK, so it says nothing after a success. */
int zmod_c_harness(const char* root, const char* rom_path, const char* rom_sha256, const char* disc_path,
                   char* failure, size_t failure_size) {
  int ok = 0;
  uint8_t identity[32];
  uint8_t zero[32];
  char buf[64];
  size_t i;
  zmod_feature_info info;

  memset(zero, 0, sizeof zero);
  g_host = zmod_create();
  g_other = zmod_create();
  CHECK(g_host && g_other);
  CHECK(zmod_register_plugin(g_host, "demo.plugin", NULL, &on_activate) == 1);
  CHECK(zmod_initialize(g_host, root, "test-game", rom_sha256) == 1);
  CHECK(zmod_feature_count(g_host) == 1);
  CHECK(zmod_feature_at(g_host, 0, &info) == 1);
  CHECK(strcmp(info.package_id, "demo") == 0 && strcmp(info.feature_id, "core") == 0 && info.enabled == 0);
  CHECK(zmod_feature_at(g_host, 1, &info) == 0);
  CHECK(zmod_enable(g_host, "demo", "core", 1) == 1);
  CHECK(zmod_option_set(g_host, "demo", "core", "speed", "7") == 1);
  CHECK(zmod_resource_set(g_host, "demo", "core", "disc", disc_path) == 1);
  CHECK(zmod_diagnostic_count(g_host) == 0);
  CHECK(zmod_activate(g_host) == 0); /* nothing committed yet */
  CHECK(g_calls == 0);
  CHECK(zmod_commit(g_host, rom_path) == 1);
  zmod_identity(g_host, identity);
  CHECK(memcmp(identity, zero, 32) != 0);
  CHECK(zmod_activate(g_host) == 1);
  CHECK(g_calls == 1);
  CHECK(strcmp(g_option, "7") == 0);
  CHECK(strcmp(g_option_via_handle, "7") == 0);
  CHECK(strcmp(g_resource, disc_path) == 0);
  /* Only the tail of the path is compared, as the harness is not told the package folder. */
  CHECK(strlen(g_asset) > 0 && strstr(g_asset, "/data/level.bin") != NULL);
  CHECK(g_asset_missing == 0);
  CHECK(g_nested_count_ok && g_after_nested);
  /* Outside a call: no active runtime, no active plugin. */
  CHECK(internal_mod_option("speed", buf, sizeof buf) == 0);
  CHECK(internal_mod_resource("disc", buf, sizeof buf) == 0);
  CHECK(internal_mod_asset("data/level.bin", buf, sizeof buf) == 0);
  CHECK(internal_mod_register_frame_callback(&on_frame) == 0);
  CHECK(internal_mod_runtime_last_error_c() == NULL);
  /* Naming the handle is not enough: the same call gave "7" inside the callback, but here no
     plugin is active. */
  CHECK(zmod_option_get(g_host, "speed", buf, sizeof buf) == 0);
  internal_mod_runtime_frame_tick_c(); /* no active runtime: nothing runs */
  CHECK(g_frames == 0);
  CHECK(zmod_error(NULL) != NULL && strcmp(zmod_error(NULL), "Null mod context") == 0);
  /* Clears the committed digest, so the comparison below shows that a null handle yields no digest
     bytes. */
  for (i = 0; i < 32; ++i) identity[i] = 0;
  zmod_identity(NULL, identity);
  CHECK(memcmp(identity, zero, 32) == 0);
  ok = 1;
/* Reached by success and by every failed CHECK, with ok still 0 in the latter case. */
done:
  zmod_destroy(g_host);
  zmod_destroy(g_other);
  g_host = g_other = NULL;
  return ok;
}
