/* The generic mod runtime's C interface. Host-side entries (zmod_*) take a handle and make it the
 * thread's active runtime for the call; plugin-side entries (internal_mod_*) act on the active
 * runtime of the calling thread. No entry lets an exception out: failures are 0, null or nothing,
 * with the reason in the handle's error text where there is a handle to hold it. */
#ifndef ZMOD_H
#define ZMOD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An opaque handle: the struct is only named here, so host code can pass the pointer around but
   cannot look inside or copy the runtime behind it. */
typedef struct zmod_context_s* zmod_context;
/* Takes no argument and no user pointer, so a callback reaches its settings through the
   internal_mod_* entries, which find the runtime by thread. */
typedef void (*zmod_callback)(void);

/* Holds pointers and not copies. This interface has no call that frees them, so the caller must
   not release them. */
typedef struct zmod_feature_info {
  const char* package_id;
  const char* feature_id;
  const char* name;
  const char* description;
  int32_t enabled;
} zmod_feature_info;

/* Names two sides, package with feature and other_package with other_feature, so one record can
   describe a conflict between two features. */
typedef struct zmod_diagnostic_info {
  const char* package;
  const char* feature;
  const char* other_package;
  const char* other_feature;
  const char* code;
  const char* message;
} zmod_diagnostic_info;

/* expected and replacement both span length bytes, so a patch overwrites in place and cannot grow
   or shrink a region. zmod_apply copies both arrays before it calls the engine. */
typedef struct zmod_patch {
  const char* region;
  uint64_t offset;
  const uint8_t* expected;
  const uint8_t* replacement;
  uint64_t length;
} zmod_patch;

/* The host's side of zmod_apply. Calls come in the order begin, read for every patch, write for
   every patch, claim_hook for every hook, then end. The game id and ROM digest must equal those of
   the runtime or the call is refused before begin. */
typedef struct zmod_engine {
  void* user;
  const char* game_id;
  const char* rom_sha256;
  /* Returning 0 refuses the transaction, and end is then not called. */
  int (*begin)(void* user);
  int (*read)(void* user, const char* region, uint64_t offset, uint8_t* destination, uint64_t length);
  int (*write)(void* user, const char* region, uint64_t offset, const uint8_t* source, uint64_t length);
  /* May be null when no hooks are passed. There is no matching release slot, so end with commit 0
     is where an engine learns that its claims are void. */
  int (*claim_hook)(void* user, const char* hook);
  /* Called once on each return path after a successful begin: commit is 1 when every patch and
     hook went in, otherwise 0. */
  void (*end)(void* user, int commit);
} zmod_engine;

/* Host side. */
zmod_context zmod_create(void);
void zmod_destroy(zmod_context context);
const char* zmod_error(zmod_context context);
/* Must succeed before zmod_install or zmod_commit, since both refuse a runtime whose catalog is
   not loaded. */
int zmod_initialize(zmod_context context, const char* root, const char* game_id, const char* rom_sha256);
void zmod_identity(zmod_context context, uint8_t out[32]);
uint64_t zmod_feature_count(zmod_context context);
int zmod_feature_at(zmod_context context, uint64_t index, zmod_feature_info* out);
uint64_t zmod_diagnostic_count(zmod_context context);
int zmod_diagnostic_at(zmod_context context, uint64_t index, zmod_diagnostic_info* out);
int zmod_enable(zmod_context context, const char* package_id, const char* feature_id, int enabled);
int zmod_option_set(zmod_context context, const char* package_id, const char* feature_id, const char* option_id,
                    const char* value);
int zmod_resource_set(zmod_context context, const char* package_id, const char* feature_id, const char* resource_id,
                      const char* path);
int zmod_install(zmod_context context, const char* archive_path);
/* The file at rom_path must hash to the rom_sha256 given to zmod_initialize. */
int zmod_commit(zmod_context context, const char* rom_path);
int zmod_bind_plan(zmod_context context, const char* game_id, const char* rom_sha256, const char* identity_hex);
int zmod_register_plugin(zmod_context context, const char* plugin_id, const char* exclusive, zmod_callback callback);
int zmod_activate(zmod_context context);
int zmod_option_get(zmod_context context, const char* option_id, char* buffer, uint32_t capacity);
int zmod_resource_get(zmod_context context, const char* resource_id, char* buffer, uint32_t capacity);
int zmod_asset_get(zmod_context context, const char* asset_name, char* buffer, uint32_t capacity);
/* Needs a bound plan, which zmod_commit provides. digest may be null; otherwise it is written only
   on success. */
int zmod_apply(zmod_context context, const zmod_patch* patches, uint64_t patch_count, const char* const* hooks,
               uint64_t hook_count, const zmod_engine* engine, uint8_t digest[32]);
int zmod_sha256_bytes(const void* data, uint64_t size, uint8_t out[32]);

/* Plugin side: the active runtime of the calling thread. */
int internal_mod_register_activation_plugin(const char* plugin_id, zmod_callback callback);
int internal_mod_register_exclusive_plugin(const char* plugin_id, const char* exclusive, zmod_callback callback);
int internal_mod_register_reset_callback(zmod_callback callback);
int internal_mod_register_frame_callback(zmod_callback callback);
int internal_mod_option(const char* option_id, char* buffer, uint32_t capacity);
int internal_mod_resource(const char* resource_id, char* buffer, uint32_t capacity);
int internal_mod_asset(const char* asset_name, char* buffer, uint32_t capacity);
void internal_mod_runtime_identity_c(uint8_t out[32]);
const char* internal_mod_runtime_last_error_c(void);
void internal_mod_runtime_activate_plugins_c(void);
void internal_mod_runtime_deactivate(void);
void internal_mod_runtime_frame_tick_c(void);
int internal_mod_runtime_initialize_c(const char* root, const char* game_id, const char* rom_sha256);
int internal_mod_runtime_commit_c(const char* rom_path);
int internal_mod_install_archive(const char* archive_path);
int internal_mod_enable(const char* package_id, const char* feature_id, int enabled);
int internal_mod_set_option(const char* package_id, const char* feature_id, const char* option_id, const char* value);

#ifdef __cplusplus
}
#endif

#endif
