/* The mod runtime's function table for the launcher and the fixed-size records its query slots fill.
   Texts are NUL-terminated UTF-8 in fixed arrays; an empty slot means "not offered". */
#ifndef ZELTRA_LAUNCHER_CMOD_H
#define ZELTRA_LAUNCHER_CMOD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every capacity includes the terminating NUL, so name holds at most 63 bytes of UTF-8 and url
   255. A provider that shortens a text must cut between characters, not inside one. The record is
   embedded eight times in both the package and the feature record, so a change of size here moves
   every field behind author_links in those two. */
typedef struct ZeltraLauncherCModAuthorLink {
  char name[64];
  char url[256];
} ZeltraLauncherCModAuthorLink;

/* Filled in place by package_get, so the caller supplies the storage and nothing has to be freed.
   With the sizes below it takes about 4 KB, of which the eight links alone use 8 * 320 = 2560
   bytes. */
typedef struct ZeltraLauncherCModPackage {
  char id[96];
  char version[32];
  char name[128];
  char author[96];
  ZeltraLauncherCModAuthorLink author_links[8];
  /* Number of filled author_links entries; the array has room for 8, so a larger count would send
     a reader past its end. */
  int32_t author_link_count;
  char description[512];
  char license[64];
  char source_label[128];
  char source_url[256];
  char status[256];
  int32_t enabled;
  /* The provider table has no slot that counts a package's options, so this is the count to go by
     when calling option_get with an index. */
  int32_t option_count;
  int32_t removable;
  int32_t needs_attention;
} ZeltraLauncherCModPackage;

/* Carries its package's id, version and name along with its own id, because feature slots address
   a feature by the pair package_id and feature_id. A feature id alone does not select one. */
typedef struct ZeltraLauncherCModFeature {
  char id[96];
  char package_id[96];
  char package_version[32];
  char package_name[128];
  char name[128];
  char author[96];
  ZeltraLauncherCModAuthorLink author_links[8];
  int32_t author_link_count;
  char description[512];
  char source_label[128];
  char source_url[256];
  char group[96];
  char status[256];
  int32_t enabled;
  /* Plays the same part for feature_option_get as the package's option_count does for option_get:
     no separate count slot exists. */
  int32_t option_count;
  int32_t needs_attention;
  int32_t camera_controls;
  int32_t hidden;
  int32_t maturity;
  int32_t quick;
  int32_t reserved;
} ZeltraLauncherCModFeature;

/* One record serves package options and feature options alike. Current and default values are
   texts whatever the type is, in the same form set_option and feature_set_option take, so an
   integer option shows up here as its digits. */
typedef struct ZeltraLauncherCModOption {
  char id[96];
  char label[128];
  char description[512];
  char group[96];
  char value[128];
  char default_value[128];
  int32_t type; /* 0 boolean, 1 choice, 2 integer */
  /* The 64-bit fields need 8-byte alignment on common 64-bit ABIs, which puts 4 bytes of padding
     after type and again before display_scale. Both sides must therefore be built from the same
     field order. */
  int64_t min;
  int64_t max;
  int64_t step;
  /* Count for the index of choice_get and feature_choice_get, which have no count slot of their
     own. */
  int32_t choice_count;
  int32_t read_only;
  int32_t display_scaled;
  int64_t display_scale;
} ZeltraLauncherCModOption;

/* value is the text to store and label the text to show. Its capacity of 128 matches the option's
   value field, so a choice copied there fits whole. */
typedef struct ZeltraLauncherCModChoice {
  char value[128];
  char label[128];
} ZeltraLauncherCModChoice;

/* The version text is the key that select and remove take together with the package id, so it has
   to be handed back unchanged. */
typedef struct ZeltraLauncherCModVersion {
  char version[32];
  int32_t selected;
  int32_t removable;
} ZeltraLauncherCModVersion;

typedef struct ZeltraLauncherCModDiagnostic {
  int32_t severity;
  char code[192];
  char message[512];
  char package[96];
  char feature[96];
} ZeltraLauncherCModDiagnostic;

/* Addressed by package, feature and resource id together. The path here has the largest buffer of
   the header, 1024 bytes with its NUL. */
typedef struct ZeltraLauncherCModResource {
  char id[96];
  char label[128];
  char description[512];
  char path[1024];
  char status[256];
  char file_patterns[128];
  char file_type_label[128];
  int32_t required;
  int32_t ok;
  char kind[64];
  int32_t importable;
} ZeltraLauncherCModResource;

/* Has no package id, so an entry can only be reached by its index in failed_package_get. */
typedef struct ZeltraLauncherCModFailedPackage {
  int32_t code;
  char title[192];
  char detail[700];
} ZeltraLauncherCModFailedPackage;

/* Progress of an asynchronous commit: 0 tells the provider to stop (the user cancelled). */
typedef int (*ZeltraLauncherCModProgress)(void* user, float fraction, const char* text);
/* Progress of a resource import, run by the launcher's job runner. */
typedef void (*ZeltraLauncherCModImportProgress)(void* user, float fraction, const char* text);

/* The slots are found by their position in the struct, so inserting or reordering one shifts all
   later ones for a side that was built earlier. Every function slot takes the opaque user pointer
   first. Test a slot for null before calling it. */
typedef struct ZeltraLauncherCModProvider {
  void* user_data;
  int (*package_count)(void* user);
  int (*package_get)(void* user, int index, ZeltraLauncherCModPackage* out);
  int (*option_get)(void* user, const char* package_id, int index, ZeltraLauncherCModOption* out);
  int (*choice_get)(void* user, const char* package_id, const char* option_id, int index,
                    ZeltraLauncherCModChoice* out);
  int (*version_count)(void* user, const char* package_id);
  int (*version_get)(void* user, const char* package_id, int index, ZeltraLauncherCModVersion* out);
  int (*install)(void* user, const char* archive_path);
  int (*remove)(void* user, const char* package_id, const char* version);
  int (*enable)(void* user, const char* package_id, int enable);
  int (*select)(void* user, const char* package_id, const char* version);
  int (*set_option)(void* user, const char* package_id, const char* option_id, const char* value);
  int (*commit)(void* user, const char* image_path);
  const char* (*error)(void* user);
  int (*feature_count)(void* user);
  int (*feature_get)(void* user, int index, ZeltraLauncherCModFeature* out);
  int (*feature_option_get)(void* user, const char* package_id, const char* feature_id, int index,
                            ZeltraLauncherCModOption* out);
  int (*feature_choice_get)(void* user, const char* package_id, const char* feature_id, const char* option_id,
                            int index, ZeltraLauncherCModChoice* out);
  int (*feature_enable)(void* user, const char* package_id, const char* feature_id, int enable);
  int (*feature_set_option)(void* user, const char* package_id, const char* feature_id, const char* option_id,
                            const char* value);
  int (*diagnostic_count)(void* user, const char* package_id, const char* feature_id);
  int (*diagnostic_get)(void* user, const char* package_id, const char* feature_id, int index,
                        ZeltraLauncherCModDiagnostic* out);
  /* Plain data sits between the function slots from here on; these two texts belong to the
     provider and are only pointed to. */
  const char* package_extension;
  const char* package_filter_label;
  int (*commit_netplay)(void* user, const char* image_path);
  int (*feature_resource_count)(void* user, const char* package_id, const char* feature_id);
  int (*feature_resource_get)(void* user, const char* package_id, const char* feature_id, int index,
                              ZeltraLauncherCModResource* out);
  int (*feature_resource_set_path)(void* user, const char* package_id, const char* feature_id, const char* resource_id,
                                   const char* path);
  int (*failed_package_count)(void* user);
  int (*failed_package_get)(void* user, int index, ZeltraLauncherCModFailedPackage* out);
  int32_t conceal_hidden_features;
  int32_t async_commit;
  int (*prepare)(void* user, const char* rom_path, const char* image_path, int launch);
  uint64_t (*revision)(void* user);
  int (*feature_set_quick)(void* user, const char* package_id, const char* feature_id, int shown);
  /* The commit variant that can be stopped: progress_user goes back as the first argument of
     progress, whose result the provider has to check after each report. */
  int (*commit_with_progress)(void* user, const char* image_path, ZeltraLauncherCModProgress progress,
                              void* progress_user);
  /* Writes its failure text into the caller's buffer of error_size bytes rather than leaving it
     for the error slot. Its progress callback returns nothing, so an import cannot be cancelled
     through it. */
  int (*feature_resource_import)(void* user, const char* package_id, const char* feature_id, const char* resource_id,
                                 const char* source_path, const char* image_path,
                                 ZeltraLauncherCModImportProgress progress, void* progress_user, char* error,
                                 int error_size);
} ZeltraLauncherCModProvider;

/* Whether a feature turns vertical sync off. The NES runtime's feature record carries no such mark,
   so no feature of this program ever does. */
static inline int zeltra_launcher_feature_turns_vsync_off(const ZeltraLauncherCModFeature* feature) {
  (void)feature;
  return 0;
}

#ifdef __cplusplus
}
#endif

#endif
