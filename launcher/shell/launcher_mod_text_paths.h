// Text options that a mod provider declares as file paths (with a browse button), and the rules that
// decide which mod features and packages the launcher lists.
#ifndef LAUNCHER_MOD_TEXT_PATHS_H
#define LAUNCHER_MOD_TEXT_PATHS_H

#include <stdint.h>

#include "mods/zeltra_launcher_cmod.h"

// A label and up to eight patterns, held in fixed arrays, so a declaration owns no memory and
// copies by plain assignment. One goes in through the register call and comes back through the get
// call, both addressed by the same four keys: provider, package, feature and option.
struct ZeltraLauncherModTextPath {
  char label[128];
  int32_t pattern_count;  // 0..8
  // A row has room for 63 characters and a terminator; rows from pattern_count on hold no declared
  // pattern.
  char patterns[8][64];
};

int32_t zeltra_launcher_register_mod_text_path_v1(const ZeltraLauncherCModProvider* provider, const char* package_id,
                                                  const char* feature_id, const char* option_id,
                                                  const ZeltraLauncherModTextPath* declaration);
int32_t zeltra_launcher_get_mod_text_path_v1(const ZeltraLauncherCModProvider* provider, const char* package_id,
                                             const char* feature_id, const char* option_id,
                                             ZeltraLauncherModTextPath* out);
// Takes the provider alone, where register and get also name the package, feature and option.
void zeltra_launcher_unregister_mod_text_paths(const ZeltraLauncherCModProvider* provider);
int32_t launcher_mod_text_path_set(const ZeltraLauncherCModProvider* provider, const char* package_id,
                                   const char* feature_id, const char* option_id, const char* value);
int32_t launcher_mod_feature_concealed(const ZeltraLauncherCModProvider* provider,
                                       const ZeltraLauncherCModFeature* feature);
int32_t launcher_mod_feature_listed(const ZeltraLauncherCModProvider* provider,
                                    const ZeltraLauncherCModFeature* feature);
int32_t launcher_mod_package_listed(const ZeltraLauncherCModProvider* provider, const char* package_id);
int32_t launcher_mod_listed_feature_count(const ZeltraLauncherCModProvider* provider);

#endif
