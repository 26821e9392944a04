// C entry points of the NES mod runtime: catalog opening and commit, plugin registries and
// activation, owner-ROM paths and package files. Texts are UTF-8 and NUL-terminated; every
// call runs on the thread that drives the mod runtime (the main thread). Results of 1 and 0
// are success and refusal; the reason of a failed catalog or commit call is in
// nes_mod_runtime_last_error_c().
#ifndef NES_MOD_H
#define NES_MOD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*nes_mod_callback)(void);

// An artwork provider for imported high-definition packs; the registrant keeps the record alive.
typedef struct NESModHdArtworkProvider {
  const char* id;          // valid id
  const char* game_id;     // valid id
  const char* rom_crc32;   // 8 lower-case hexadecimal digits
  const char* hires_sha1;  // 40 lower-case hexadecimal digits
} NESModHdArtworkProvider;

// The committed high-definition pack; the runtime owns every pointer until the next commit.
typedef struct NESModHdPack {
  const char* directory;
  uint8_t identity[20];
  const NESModHdArtworkProvider* provider;
  const uint8_t* patched_image;
  const uint8_t* unpatched_image;
  uint32_t image_size;
} NESModHdPack;

// Catalog and commit.
int nes_mod_runtime_initialize_c(const char* root, const char* game_id, const char* rom_crc32);
// Points the open catalog at another image (8 lower-case hex digits), keeping the selection as it
// is in memory; packages are checked again against the new target.
int nes_mod_runtime_set_target_c(const char* rom_crc32);
const char* nes_mod_runtime_last_error_c(void);
int nes_mod_runtime_commit_c(const char* image_path);
int nes_mod_runtime_commit_netplay_c(const char* image_path);
const char* nes_mod_runtime_left_out_c(void);

// Registries, activation, locks.
int nes_mod_register_activation_plugin(const char* plugin_id, nes_mod_callback callback);
int nes_mod_register_reset_callback(nes_mod_callback callback);
int nes_mod_register_local_only_plugin(const char* plugin_id, const char* reason);
void nes_mod_set_local_only(const char* feature_id, int flag);
const char* nes_mod_local_only_reason(void);
int nes_mod_register_hd_artwork_provider(const NESModHdArtworkProvider* provider);
void nes_mod_lock_feature(const char* package_id, const char* feature_id);
void nes_mod_lock_hd_pack(void);
int nes_mod_feature_requires_restart(const char* package_id, const char* feature_id);
const NESModHdPack* nes_mod_hd_pack(void);
void nes_mod_runtime_activate_plugins_c(void);

// Owner ROMs.
const char* nes_mod_external_rom_path(const char* package_id, const char* feature_id, const char* resource_id);
const char* nes_mod_netplay_external_rom_path(const char* package_id, const char* feature_id, const char* resource_id);
int32_t nes_mod_runtime_missing_files_c(const char* package_id, char* buffer, uint32_t capacity);

// Launcher table: null until the catalog is initialized.
struct ZeltraLauncherCModProvider;
const struct ZeltraLauncherCModProvider* nes_mod_runtime_launcher_provider_c(void);

// Queries of the current selection (the selected version of each package).
int nes_mod_feature_present(const char* package_id, const char* feature_id);
int nes_mod_feature_selected(const char* package_id, const char* feature_id);
// 1 when the value and its terminator fit; the buffer is emptied otherwise.
int nes_mod_option_value(const char* package_id, const char* feature_id, const char* option_id, char* buffer,
                         unsigned size);
int nes_mod_get_option_int(const char* package_id, const char* feature_id, const char* option_id, int fallback);

// One package row for online play: 384 bytes, zero-filled.
typedef struct NESModPackageRow {
  char id[96];
  char version[32];
  char name[64];
  char features[192];
} NESModPackageRow;
int nes_mod_runtime_installed_rows_c(NESModPackageRow* rows, int capacity);
int nes_mod_runtime_plan_rows_c(NESModPackageRow* rows, int capacity);
// 1 installed (any version when none is given), 0 not at that version, -1 unknown id.
int nes_mod_runtime_have_package_c(const char* package_id, const char* version, char* name, uint32_t size);
int nes_mod_runtime_retarget_c(const char* image_path);

// Package archives exchanged with a peer; the exported buffer is released with nes_mod_runtime_free_blob_c.
int nes_mod_runtime_install_blob_c(const uint8_t* data, uint32_t size, const char* expected_sha256, char* id,
                                   uint32_t id_size, char* version, uint32_t version_size, char* error,
                                   uint32_t error_size);
int nes_mod_runtime_export_package_c(const char* package_id, const char* version, void** out_data, uint32_t* out_size,
                                     char* digest, uint32_t digest_size, char* error, uint32_t error_size);

// Set texts and identities for online play. Buffers are filled like snprintf; the results are
// the full text lengths (identities: 64, or 0 when there is none), or 0 for a matching or
// adopted set and 1, 2 or 3 with a message otherwise.
int nes_mod_runtime_effective_set_c(char* buffer, unsigned size);
int nes_mod_runtime_check_set_c(const char* host_set, char* message, unsigned size);
int nes_mod_runtime_adopt_set_c(const char* host_set, char* message, unsigned size);
void nes_mod_runtime_end_temporary_c(void);
int nes_mod_runtime_committed_identity_c(char* buffer, unsigned size);
int nes_mod_runtime_offer_identity_c(char* buffer, unsigned size);

// Package files of the committed plan; the buffer is released with nes_mod_runtime_free_blob_c.
int nes_mod_read_package_file(const char* package_id, const char* relative_path, uint8_t** out_data,
                              uint32_t* out_size);
void nes_mod_runtime_free_blob_c(uint8_t* data);

#ifdef __cplusplus
}
#endif

#endif
