// A mod provider over plain vectors: packages with versions, features that switch, a refusal to
// arm, and a record of every feature-enable call.
#pragma once

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "mods/zeltra_launcher_cmod.h"

namespace modpages {

// Stands in for a mod provider in the page tests: a page calls the function pointers in table, and
// the callbacks get back to these plain containers through user_data. A test fills them with the
// add_ methods, draws a page or calls its functions, then reads calls, option_sets, resource_sets
// and removes to see what the page asked for. packages and versions are parallel by index, so both
// must change together. Because table holds the address of its own object, that object must stay
// in place while a page uses it: the table of a copy would still lead to the first one.
struct FakeMods {
  std::vector<ZeltraLauncherCModPackage> packages;
  std::vector<std::vector<std::string>> versions;  // per package; the first is selected
  std::vector<ZeltraLauncherCModFeature> features;
  std::vector<std::string> calls;  // "pkg/id=0" for every feature-enable call
  std::string refuse_off;          // a "pkg/id" that refuses to switch off
  std::string error;
  int removes = 0;
  std::map<std::string, std::vector<ZeltraLauncherCModOption>> options;      // by "pkg/id"
  std::vector<std::string> option_sets;                                      // "pkg/id/option=value"
  // Compared with the option id alone, so the refusal applies to that option in every feature.
  // refuse_off, in contrast, names one feature.
  std::string refuse_option;                                                 // an option id that refuses a value
  std::map<std::string, std::vector<ZeltraLauncherCModResource>> resources;  // by "pkg/id"
  std::vector<std::string> resource_sets;                                    // "pkg/id/resource=path"
  ZeltraLauncherCModProvider table{};

  FakeMods() {
    table.user_data = this;
    table.package_count = [](void* u) { return (int)self(u).packages.size(); };
    table.package_get = [](void* u, int i, ZeltraLauncherCModPackage* out) {
      FakeMods& f = self(u);
      // An index outside the list answers 0 and leaves *out as it was.
      if (i < 0 || i >= (int)f.packages.size()) return 0;
      *out = f.packages[i];
      return 1;
    };
    table.version_count = [](void* u, const char* id) {
      FakeMods& f = self(u);
      for (size_t i = 0; i < f.packages.size(); i++)
        if (strcmp(f.packages[i].id, id) == 0) return (int)f.versions[i].size();
      return 0;
    };
    table.version_get = [](void* u, const char* id, int k, ZeltraLauncherCModVersion* out) {
      FakeMods& f = self(u);
      for (size_t i = 0; i < f.packages.size(); i++) {
        // A k past the end also ends in the final return 0, because continue only moves on to the
        // remaining packages.
        if (strcmp(f.packages[i].id, id) != 0 || k < 0 || k >= (int)f.versions[i].size()) continue;
        snprintf(out->version, sizeof out->version, "%s", f.versions[i][k].c_str());
        // The selected mark comes from comparing with the package's current version, not from the
        // position: with versions "1" and "2" and a package at "2", k = 1 is the one marked.
        out->selected = strcmp(out->version, f.packages[i].version) == 0;
        return 1;
      }
      return 0;
    };
    // Accepts any choice and changes nothing, so the package keeps its version after a successful
    // answer.
    table.select = [](void*, const char*, const char*) { return 1; };
    // The version argument is ignored: the package goes with its whole version list, and removes
    // counts only the calls that found it.
    table.remove = [](void* u, const char* id, const char*) {
      FakeMods& f = self(u);
      for (size_t i = 0; i < f.packages.size(); i++)
        if (strcmp(f.packages[i].id, id) == 0) {
          // Both lists lose the same index. Erasing from one alone would give each later package
          // its neighbour's versions.
          f.packages.erase(f.packages.begin() + i);
          f.versions.erase(f.versions.begin() + i);
          f.removes++;
          return 1;
        }
      return 0;
    };
    // The pointer leads into error and holds until that string next changes. A call that succeeds
    // does not clear an earlier message.
    table.error = [](void* u) { return self(u).error.c_str(); };
    table.feature_count = [](void* u) { return (int)self(u).features.size(); };
    table.feature_get = [](void* u, int i, ZeltraLauncherCModFeature* out) {
      FakeMods& f = self(u);
      if (i < 0 || i >= (int)f.features.size()) return 0;
      *out = f.features[i];
      return 1;
    };
    table.feature_enable = [](void* u, const char* pkg, const char* id, int on) {
      FakeMods& f = self(u);
      std::string key = std::string(pkg) + "/" + id;
      // Recorded before the refusal is decided, so a refused switch shows up in calls too.
      // Switching "one" of package "a" off adds "a/one=0".
      f.calls.push_back(key + "=" + std::to_string(on));
      // Only switching off can be refused. The feature keeps its enabled flag, so the same switch
      // can be tried again once refuse_off is cleared.
      if (!on && key == f.refuse_off) {
        f.error = "refused: " + key;
        return 0;
      }
      for (auto& r : f.features)
        if (strcmp(r.package_id, pkg) == 0 && strcmp(r.id, id) == 0) r.enabled = on;
      return 1;
    };
    table.feature_option_get = [](void* u, const char* pkg, const char* id, int k, ZeltraLauncherCModOption* out) {
      FakeMods& f = self(u);
      // find leaves the map alone when a feature has no options, where operator[] would add an
      // empty list for each key asked about.
      auto it = f.options.find(std::string(pkg) + "/" + id);
      if (it == f.options.end() || k < 0 || k >= (int)it->second.size()) return 0;
      *out = it->second[k];
      return 1;
    };
    table.feature_set_option = [](void* u, const char* pkg, const char* id, const char* option, const char* value) {
      FakeMods& f = self(u);
      // The value is recorded but not stored in options, so a page goes on reading the old one. A
      // test that needs a new value on screen writes it into options itself.
      f.option_sets.push_back(std::string(pkg) + "/" + id + "/" + option + "=" + value);
      if (f.refuse_option == option) {
        f.error = std::string("refused: ") + option;
        return 0;
      }
      return 1;
    };
    table.feature_resource_count = [](void* u, const char* pkg, const char* id) {
      FakeMods& f = self(u);
      auto it = f.resources.find(std::string(pkg) + "/" + id);
      return it == f.resources.end() ? 0 : (int)it->second.size();
    };
    table.feature_resource_get = [](void* u, const char* pkg, const char* id, int k, ZeltraLauncherCModResource* out) {
      FakeMods& f = self(u);
      auto it = f.resources.find(std::string(pkg) + "/" + id);
      if (it == f.resources.end() || k < 0 || k >= (int)it->second.size()) return 0;
      *out = it->second[k];
      return 1;
    };
    table.feature_resource_set_path = [](void* u, const char* pkg, const char* id, const char* resource,
                                         const char* path) {
      FakeMods& f = self(u);
      f.resource_sets.push_back(std::string(pkg) + "/" + id + "/" + resource + "=" + path);
      // A set path also marks the resource as present. An unknown resource id changes no entry,
      // yet the call is recorded and answers 1.
      for (auto& r : f.resources[std::string(pkg) + "/" + id])
        if (strcmp(r.id, resource) == 0) {
          snprintf(r.path, sizeof r.path, "%s", path);
          r.ok = 1;
        }
      return 1;
    };
    table.package_extension = ".nesmod";
    table.package_filter_label = "NESZeltra mod package (.nesmod)";
  }

  static FakeMods& self(void* u) { return *static_cast<FakeMods*>(u); }

  // The key must be written as "pkg/id", the form the callbacks build from their two arguments;
  // under any other spelling the resource is never found.
  void add_resource(const std::string& key, const char* id, const char* label, bool required, bool ok) {
    ZeltraLauncherCModResource r{};
    snprintf(r.id, sizeof r.id, "%s", id);
    snprintf(r.label, sizeof r.label, "%s", label);
    snprintf(r.file_patterns, sizeof r.file_patterns, "%s", "*.nes");
    r.required = required;
    r.ok = ok;
    resources[key].push_back(r);
  }

  // The returned reference points into packages and may dangle after the next add_package, so use
  // it at once. An empty installed list becomes one holding just the given version, which keeps
  // versions as long as packages.
  ZeltraLauncherCModPackage& add_package(const std::string& id, const std::string& name, const std::string& version,
                                         std::vector<std::string> installed = {}) {
    ZeltraLauncherCModPackage p{};
    snprintf(p.id, sizeof p.id, "%s", id.c_str());
    snprintf(p.name, sizeof p.name, "%s", name.c_str());
    snprintf(p.version, sizeof p.version, "%s", version.c_str());
    p.removable = 1;
    packages.push_back(p);
    if (installed.empty()) installed.push_back(version);
    versions.push_back(installed);
    return packages.back();
  }

  // The reference is good until the next feature is added. It names the entry that feature_enable
  // changes, so a holder sees the new enabled state.
  ZeltraLauncherCModFeature& add_feature(const std::string& pkg, const std::string& id, const std::string& name,
                                         const std::string& group = "", bool enabled = false) {
    ZeltraLauncherCModFeature f{};
    snprintf(f.package_id, sizeof f.package_id, "%s", pkg.c_str());
    snprintf(f.package_name, sizeof f.package_name, "%s package", pkg.c_str());
    snprintf(f.id, sizeof f.id, "%s", id.c_str());
    snprintf(f.name, sizeof f.name, "%s", name.c_str());
    snprintf(f.group, sizeof f.group, "%s", group.c_str());
    f.enabled = enabled;
    features.push_back(f);
    return features.back();
  }

  // An option of a feature added before; the feature's option count follows.
  ZeltraLauncherCModOption& add_option(const std::string& pkg, const std::string& id, const std::string& option,
                                       int32_t type, const std::string& value) {
    ZeltraLauncherCModOption o{};
    snprintf(o.id, sizeof o.id, "%s", option.c_str());
    snprintf(o.label, sizeof o.label, "%s", option.c_str());
    snprintf(o.value, sizeof o.value, "%s", value.c_str());
    o.type = type;
    auto& list = options[pkg + "/" + id];
    list.push_back(o);
    // The count is written only to a feature already in the list: a second option for "a/one" sets
    // its option_count to 2, while a feature added afterwards would stay at 0.
    for (auto& r : features)
      if (pkg == r.package_id && id == r.id) r.option_count = (int32_t)list.size();
    return list.back();
  }
};

}  // namespace modpages
