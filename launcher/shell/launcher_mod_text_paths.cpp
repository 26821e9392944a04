/*
 * Keeps a list of text-path declarations for mod options and decides which mod features and
 * packages a provider shows. An entry is keyed by provider pointer, package, feature and option,
 * and registering, looking up and removing all go through the same list. No lock guards it, so
 * calls must not overlap. The listing functions do not use the list; they ask the provider's
 * callbacks afresh on each call.
 */
#include "launcher/shell/launcher_mod_text_paths.h"

#include <string.h>

#include <new>

namespace {

// Holds copies of the ids and the declaration, so the caller's may go away. An empty feature_id
// marks an option of the package itself.
struct Entry {
  Entry* next;
  const ZeltraLauncherCModProvider* provider;
  char package_id[96];
  char feature_id[96];
  char option_id[96];
  ZeltraLauncherModTextPath declaration;
};

Entry* g_entries = nullptr;
int g_entry_count = 0;

// Accepts at most 95 characters, so that the strcpy calls into the 96-byte fields of Entry fit.
// Null passes only where an empty key would.
bool key_ok(const char* k, bool may_be_empty) {
  if (!k) return may_be_empty;
  size_t n = strnlen(k, 96);
  return n < 96 && (may_be_empty || n > 0);
}

// The declaration is copied as raw bytes, so the label and each pattern in use must end within its
// own array. A count of 0 patterns is valid.
bool declaration_ok(const ZeltraLauncherModTextPath* d) {
  if (memchr(d->label, 0, sizeof d->label) == nullptr) return false;
  if (d->pattern_count < 0 || d->pattern_count > 8) return false;
  for (int i = 0; i < d->pattern_count; i++) {
    const char* p = d->patterns[i];
    if (!memchr(p, 0, sizeof d->patterns[i]) || !p[0]) return false;
  }
  return true;
}

// Answers the address of the link that leads to the entry, not the entry, so a caller can unhook
// the first entry like any other.
Entry** find(const ZeltraLauncherCModProvider* provider, const char* package_id, const char* feature_id,
             const char* option_id) {
  const char* f = feature_id ? feature_id : "";
  for (Entry** e = &g_entries; *e; e = &(*e)->next)
    if ((*e)->provider == provider && strcmp((*e)->package_id, package_id) == 0 && strcmp((*e)->feature_id, f) == 0 &&
        strcmp((*e)->option_id, option_id) == 0)
      return e;
  return nullptr;
}

// Cleared first, so fields the provider leaves unset read as zero or empty.
bool get_feature(const ZeltraLauncherCModProvider* p, int i, ZeltraLauncherCModFeature* f) {
  memset(f, 0, sizeof *f);
  return p->feature_get(p->user_data, i, f) != 0;
}

}  // namespace

// A null declaration removes the entry and succeeds even if there was none. A known key is
// replaced in place, which still works when the list holds its limit of 128; only new keys are
// then refused.
int32_t zeltra_launcher_register_mod_text_path_v1(const ZeltraLauncherCModProvider* provider, const char* package_id,
                                                  const char* feature_id, const char* option_id,
                                                  const ZeltraLauncherModTextPath* declaration) {
  if (!provider || !key_ok(package_id, false) || !key_ok(feature_id, true) || !key_ok(option_id, false)) return 0;
  Entry** found = find(provider, package_id, feature_id, option_id);
  if (!declaration) {
    if (found) {
      Entry* gone = *found;
      *found = gone->next;
      delete gone;
      g_entry_count--;
    }
    return 1;
  }
  if (!declaration_ok(declaration)) return 0;
  if (found) {
    (*found)->declaration = *declaration;
    return 1;
  }
  if (g_entry_count >= 128) return 0;
  Entry* e = new (std::nothrow) Entry;
  if (!e) return 0;
  memset(e, 0, sizeof *e);
  e->provider = provider;
  strcpy(e->package_id, package_id);
  strcpy(e->feature_id, feature_id ? feature_id : "");
  strcpy(e->option_id, option_id);
  e->declaration = *declaration;
  Entry** tail = &g_entries;
  while (*tail) tail = &(*tail)->next;
  *tail = e;
  g_entry_count++;
  return 1;
}

int32_t zeltra_launcher_get_mod_text_path_v1(const ZeltraLauncherCModProvider* provider, const char* package_id,
                                             const char* feature_id, const char* option_id,
                                             ZeltraLauncherModTextPath* out) {
  if (out) memset(out, 0, sizeof *out);
  if (!provider || !key_ok(package_id, false) || !key_ok(feature_id, true) || !key_ok(option_id, false)) return 0;
  Entry** found = find(provider, package_id, feature_id, option_id);
  if (!found) return 0;
  if (out) *out = (*found)->declaration;
  return 1;
}

void zeltra_launcher_unregister_mod_text_paths(const ZeltraLauncherCModProvider* provider) {
  for (Entry** e = &g_entries; *e;) {
    // After a removal e stays put, because *e already leads to the next entry. Advancing as well
    // would skip the second of two neighbouring entries of the same provider.
    if ((*e)->provider == provider) {
      Entry* gone = *e;
      *e = gone->next;
      delete gone;
      g_entry_count--;
    } else {
      e = &(*e)->next;
    }
  }
}

// Passes the value straight to the provider without consulting the registered declarations. A
// missing callback counts as failure, and values are limited to 127 characters.
int32_t launcher_mod_text_path_set(const ZeltraLauncherCModProvider* provider, const char* package_id,
                                   const char* feature_id, const char* option_id, const char* value) {
  if (!provider || !package_id || !option_id || !value || strnlen(value, 128) >= 128) return 0;
  if (feature_id && *feature_id)
    return provider->feature_set_option &&
                   provider->feature_set_option(provider->user_data, package_id, feature_id, option_id, value)
               ? 1
               : 0;
  return provider->set_option && provider->set_option(provider->user_data, package_id, option_id, value) ? 1 : 0;
}

int32_t launcher_mod_feature_concealed(const ZeltraLauncherCModProvider* provider,
                                       const ZeltraLauncherCModFeature* feature) {
  return provider && feature && feature->hidden && provider->conceal_hidden_features ? 1 : 0;
}

// A hidden feature is still listed while it is enabled, unless the provider conceals hidden
// features; then it is never listed.
int32_t launcher_mod_feature_listed(const ZeltraLauncherCModProvider* provider,
                                    const ZeltraLauncherCModFeature* feature) {
  if (!feature || strcmp(feature->package_id, "psx.runtime.settings") == 0) return 0;
  if (!feature->hidden) return 1;
  if (provider && provider->conceal_hidden_features) return 0;
  return feature->enabled ? 1 : 0;
}

// Hides a package only if it has features and all those that could be read are hidden. With 2
// hidden of 3 it stays listed, as does a package without features; whether a feature is enabled
// plays no part here.
int32_t launcher_mod_package_listed(const ZeltraLauncherCModProvider* provider, const char* package_id) {
  if (!provider || !provider->feature_count || !provider->feature_get || !package_id ||
      !provider->conceal_hidden_features)
    return 1;
  int n = provider->feature_count(provider->user_data);
  int own = 0;
  for (int i = 0; i < n; i++) {
    ZeltraLauncherCModFeature f;
    if (!get_feature(provider, i, &f) || strcmp(f.package_id, package_id) != 0) continue;
    own++;
    if (!f.hidden) return 1;
  }
  return own > 0 ? 0 : 1;
}

int32_t launcher_mod_listed_feature_count(const ZeltraLauncherCModProvider* provider) {
  if (!provider || !provider->feature_count || !provider->feature_get) return 0;
  int n = provider->feature_count(provider->user_data);
  int32_t listed = 0;
  for (int i = 0; i < n; i++) {
    ZeltraLauncherCModFeature f;
    if (get_feature(provider, i, &f) && launcher_mod_feature_listed(provider, &f)) listed++;
  }
  return listed;
}
