// Feature resource checks, the committed owner-ROM paths, and validation of the selection:
// requirements (switched on as needed), target, exclusive groups and plugin claims.
#include <sys/stat.h>

#include <algorithm>

#include "mods/nes_runtime.h"

namespace NESZeltra {

namespace {

using Node = std::pair<std::string, std::string>;

// State of a depth-first walk over requirements. visiting holds the nodes on the current path and
// serves the cycle and depth tests, done holds finished nodes, and order lists each finished node
// after everything it requires.
struct Walk {
  std::set<Node> visiting;
  std::set<Node> done;
  std::vector<Node> order;
};

// Bounds the recursion: with 64 nodes already on the path, the next one is refused.
constexpr size_t kChainLimit = 64;

// If A requires B and B requires C, walking A gives the order C, B, A. origin is the feature the
// walk started from, and findings are filed under it even when the problem lies further down the
// chain.
bool requirement_order(Runtime& rt, const Node& node, const Node& origin, Walk& walk,
                       std::vector<Diagnostic>& findings) {
  // Tested first, so a requirement shared by two features is walked and listed once and is not
  // mistaken for a cycle.
  if (walk.done.count(node)) return true;
  const char* message = nullptr;
  const Package* p = selected_package(rt, node.first);
  const Feature* f = p ? find_feature(*p, node.second) : nullptr;
  // A found feature implies a found package, so the later tests may dereference p.
  if (!f || !target_matches(*p, rt) || rt.left_out_features.count(node))
    message = "Required mod is missing or does not support this game";
  else if (walk.visiting.count(node))
    message = "Mod dependency cycle";
  else if (walk.visiting.size() >= kChainLimit)
    message = "Mod dependency chain is too deep";
  if (message) {
    findings.push_back({origin.first, origin.second, node.first, node.second, "dependency",
                        std::string(message) + ": " + node.first + "/" + node.second});
    return false;
  }
  walk.visiting.insert(node);
  std::vector<std::string> parts;
  for (const std::string& r : f->requires_) {
    reference_parts(r, 2, parts);
    // A reference that does not split into exactly two parts fails the walk without adding a
    // finding, so a caller can see false with an empty list.
    if (parts.size() != 2 || !requirement_order(rt, {parts[0], parts[1]}, origin, walk, findings)) {
      // Also cleared on failure, because validate goes on to the next feature with the same Walk.
      // A node left behind would be reported there as a cycle.
      walk.visiting.erase(node);
      return false;
    }
  }
  walk.visiting.erase(node);
  walk.done.insert(node);
  walk.order.push_back(node);
  return true;
}

// Files the conflict under both features, each naming the other, so it can be found from either
// side.
void add_pair(std::vector<Diagnostic>& list, const Node& self, const Node& other, const std::string& code,
              const std::string& message) {
  list.push_back({self.first, self.second, other.first, other.second, code, message});
  list.push_back({other.first, other.second, self.first, self.second, code, message});
}

}  // namespace

// Starts with a fresh Walk and replaces order only on success. The node itself comes last, after
// all its requirements.
bool requirement_walk(Runtime& rt, const std::pair<std::string, std::string>& node,
                      std::vector<std::pair<std::string, std::string>>& order, std::vector<Diagnostic>& findings) {
  Walk walk;
  if (!requirement_order(rt, node, node, walk, findings)) return false;
  order = std::move(walk.order);
  return true;
}

// Goes on after a failure so that all problems of the feature are collected in one call.
// diagnostics may be null when only the result matters.
bool feature_resources_valid(Runtime& rt, const Package& package, const Feature& feature, bool force,
                             std::vector<Diagnostic>* diagnostics) {
  bool ok = true;
  auto add = [&](const std::string& code, const std::string& message) {
    ok = false;
    if (diagnostics) diagnostics->push_back({package.id, feature.id, "", "", code, message});
  };
  for (const HdPack& h : package.hd_packs) {
    if (h.feature != feature.id) continue;
    // This kind of pack is judged by its source check alone; the others need a regular hires.txt
    // file in their directory.
    if (h.source == "mesen") {
      const CheckResult r = verify_hd_source(rt, package, h, force);
      if (!r.verified) add("hd-pack:source", h.label + ": " + r.status);
      continue;
    }
    fs::path hires;
    std::string error;
    struct stat st;
    if (!hd_asset_path(package, h.directory + "/hires.txt", hires, error) || ::stat(hires.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
      add("hd-pack:assets", error.empty() ? "HD pack assets are unavailable." : error);
  }
  for (const ExternalRom& r : package.external_roms) {
    if (r.feature != feature.id) continue;
    // An optional ROM without a chosen path is skipped. Once a path is set it must pass the same
    // check as a required one.
    if (!r.required) {
      const PackageSelection& s = package_selection(rt, package);
      const auto it = s.paths.find(r.id);
      if (it == s.paths.end() || it->second.empty()) continue;
    }
    const CheckResult c = verify_external_rom(rt, package, r, force);
    if (!c.verified) add("external-rom:" + r.id, r.label + ": " + c.status);
  }
  return ok;
}

// Collects the paths in a local map and stores it only after every check has passed, so a failure
// leaves the earlier committed paths in place. Only features that own a resolved plugin are looked
// at.
bool snapshot_committed_external_rom_paths(Runtime& rt, const Validation& plan, std::string& error) {
  std::map<std::string, std::string> paths;
  std::set<Node> seen;
  for (const ResolvedPlugin& plugin : plan.plugins) {
    // One feature can own several plugins; its ROMs are checked once.
    if (!seen.insert({plugin.package_id, plugin.feature_id}).second) continue;
    const Package* p = selected_package(rt, plugin.package_id);
    if (!p) {
      error = "Committed plugin package is unavailable.";
      return false;
    }
    const Feature* f = find_feature(*p, plugin.feature_id);
    if (!f || !feature_enabled(rt, *p, *f)) {
      error = "Committed plugin feature is unavailable.";
      return false;
    }
    for (const ExternalRom& r : p->external_roms) {
      if (r.feature != f->id) continue;
      const PackageSelection& s = package_selection(rt, *p);
      const auto chosen = s.paths.find(r.id);
      const bool none = chosen == s.paths.end() || chosen->second.empty();
      if (!r.required && none) continue;
      // Passes force as true, where validate passes false.
      const CheckResult c = verify_external_rom(rt, *p, r, true);
      if (!c.verified) {
        error = r.label + ": " + c.status;
        return false;
      }
      // Reached only by a required ROM that passed the check with no chosen path. It is refused
      // because there is no path to record.
      if (none) {
        error = r.label + ": Not selected";
        return false;
      }
      paths.emplace(external_rom_key(p->id, f->id, r.id), chosen->second);
    }
  }
  rt.committed_rom_paths = std::move(paths);
  return true;
}

// Works in two stages: requirements of enabled features are switched on first, then each enabled
// feature is checked. It can therefore change rt.selection, and it leaves storing the result in
// rt.validation to the caller.
Validation validate(Runtime& rt) {
  Validation v;
  Walk walk;
  const std::vector<const Package*> catalog = catalog_packages(rt);
  if (catalog_has_requirements(rt)) {
    bool walked_ok = true, any_requires = false;
    for (const Package* p : catalog)
      for (const Feature& f : p->features) {
        if (!feature_enabled(rt, *p, f)) continue;
        any_requires = any_requires || !f.requires_.empty();
        const Node node{p->id, f.id};
        if (!requirement_order(rt, node, node, walk, v.diagnostics)) walked_ok = false;
      }
    if (!walked_ok) v.ok = false;
    // Applied only when every walk succeeded, so a broken requirement does not leave the selection
    // half extended.
    if (walked_ok)
      for (const Node& n : walk.order) {
        const Package* p = selected_package(rt, n.first);
        FeatureSelection& sel = package_selection(rt, *p).features[n.second];
        sel.enabled = true;
        sel.enabled_set = true;
      }
    // An empty order skips the plugin sort at the end, and the plugins stay in id order.
    if (!any_requires) walk.order.clear();
  }

  std::map<std::string, Node> groups;
  // Keyed by plugin id, so the plugins come out of this map in id order.
  std::map<std::string, ResolvedPlugin> claimed;
  const auto& registry = registered_plugins();
  for (const Package* p : catalog)
    for (const Feature& f : p->features) {
      if (!feature_enabled(rt, *p, f)) continue;
      const Node self{p->id, f.id};
      // A feature that fails here or at the target test takes no group and claims no plugin, so it
      // causes no further conflicts for other features.
      if (!feature_resources_valid(rt, *p, f, false, &v.diagnostics)) {
        v.ok = false;
        continue;
      }
      if (!target_matches(*p, rt)) {
        v.ok = false;
        v.diagnostics.push_back(
            {p->id, f.id, "", "", "target:" + rt.game_id, "This feature does not support the selected stock ROM."});
        continue;
      }
      // Merged into one set so that a group named in both fields does not make the feature
      // conflict with itself.
      std::set<std::string> names(f.exclusive_groups.begin(), f.exclusive_groups.end());
      if (!f.exclusive_group.empty()) names.insert(f.exclusive_group);
      for (const std::string& g : names) {
        const auto it = groups.find(g);
        // The first feature in catalog order holds the group and later ones are reported against
        // it. With A, B and C in one group the pairs are A-B and A-C, not B-C.
        if (it == groups.end()) {
          groups.emplace(g, self);
          continue;
        }
        v.ok = false;
        add_pair(v.diagnostics, self, it->second, "exclusive-group:" + g,
                 "Only one feature in this exclusive group may be enabled.");
      }
      for (const PluginRef& ref : f.plugins) {
        // A conditional plugin counts only while its option has the given value; otherwise the
        // reference is passed over without a diagnostic.
        if (!ref.when_option.empty()) {
          const Option* o = find_option(*p, f.id, ref.when_option);
          if (!o || option_value(rt, *p, f, *o) != ref.when_value) continue;
        }
        const auto reg = registry.find(ref.id);
        if (reg == registry.end() || !reg->second.callback) {
          v.ok = false;
          v.diagnostics.push_back(
              {p->id, f.id, "", "", "plugin:" + ref.id, "The executable does not provide this trusted plugin."});
          continue;
        }
        const auto it = claimed.find(ref.id);
        if (it != claimed.end()) {
          v.ok = false;
          add_pair(v.diagnostics, self, {it->second.package_id, it->second.feature_id}, "plugin:" + ref.id,
                   "Two enabled features claim the same trusted plugin.");
          continue;
        }
        claimed.emplace(ref.id, ResolvedPlugin{ref.id, p->id, f.id, reg->second.callback});
      }
    }
  for (auto& entry : claimed) v.plugins.push_back(std::move(entry.second));

  // Sorts plugins so that those of a required feature come first, walking again from plugin owners
  // only. Say plugin a belongs to X, b to Z and c to Y, and X requires Y: the walk gives Y, X, Z,
  // so the plugins end up as c, a, b.
  if (v.ok && !walk.order.empty()) {
    walk = Walk{};
    std::vector<Diagnostic> scratch;
    for (const ResolvedPlugin& r : v.plugins) {
      const Node node{r.package_id, r.feature_id};
      requirement_order(rt, node, node, walk, scratch);
    }
    std::map<Node, size_t> rank;
    for (size_t i = 0; i < walk.order.size(); ++i) rank.emplace(walk.order[i], i);
    // Plugins of one feature share a rank, and the stable sort keeps them in id order.
    std::stable_sort(v.plugins.begin(), v.plugins.end(), [&](const ResolvedPlugin& a, const ResolvedPlugin& b) {
      return rank[{a.package_id, a.feature_id}] < rank[{b.package_id, b.feature_id}];
    });
  }
  return v;
}

void refresh_validation() {
  Runtime& rt = state();
  rt.validation = validate(rt);
}

}  // namespace NESZeltra
