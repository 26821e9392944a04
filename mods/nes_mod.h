// C entry points of the NES mod runtime: catalog opening and commit, plugin registries and
// activation, owner-ROM paths and package files. Texts are UTF-8 and NUL-terminated; every
// call runs on the thread that drives the mod runtime (the main thread). Results of 1 and 0
// are success and refusal; the reason of a failed catalog or commit call is in
// nes_mod_runtime_last_error_c().
#ifndef NES_MOD_H
#define NES_MOD_H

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

// Package files of the committed plan; the buffer is released with nes_mod_runtime_free_blob_c.
int nes_mod_read_package_file(const char* package_id, const char* relative_path, uint8_t** out_data,
                              uint32_t* out_size);
void nes_mod_runtime_free_blob_c(uint8_t* data);

#ifdef __cplusplus
}
#endif

#endif
