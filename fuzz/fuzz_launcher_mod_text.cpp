// The mod pages' texts from installed packages: the author-line segmenter and the search match over
// any author text, link records and search text. The runs must join back to the author text, each
// link run must be one of the links' names with its URL, and the search must agree with a plain
// lowered substring search.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "launcher/pages/lng_mods.h"

namespace {

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Layout: NUL-ended texts: the author, the search, then up to eight (name, URL) pairs.
  std::string parts[18];
  size_t at = 0, n = 0;
  for (; n < 18 && at < size; n++) {
    while (at < size && data[at] != 0) parts[n].push_back(static_cast<char>(data[at++]));
    if (at < size) ++at;
  }
  ZeltraLauncherCModPackage p{};
  snprintf(p.author, sizeof p.author, "%s", parts[0].c_str());
  snprintf(p.name, sizeof p.name, "%s", "Trail Markers");
  const int count = n > 2 ? (int)(n - 2) / 2 : 0;
  for (int i = 0; i < count; i++) {
    snprintf(p.author_links[i].name, sizeof p.author_links[i].name, "%s", parts[2 + 2 * i].c_str());
    snprintf(p.author_links[i].url, sizeof p.author_links[i].url, "%s", parts[3 + 2 * i].c_str());
  }
  p.author_link_count = count;

  std::string joined;
  for (const ModAuthorRun& r : mod_author_runs(p.author, p.author_links, p.author_link_count)) {
    if (r.text.empty()) __builtin_trap();
    if (!r.url.empty()) {
      bool known = false;
      for (int i = 0; i < count; i++)
        known = known || (r.text == p.author_links[i].name && r.url == p.author_links[i].url);
      if (!known) __builtin_trap();
    }
    joined += r.text;
  }
  if (joined != p.author) __builtin_trap();

  // The search over the package's texts against a plain search of the joined haystack.
  const std::string search = parts[1].substr(0, 95);
  const std::string hay = std::string(p.name) + " " + p.id + " " + p.author + " " + p.description;
  const bool expected = search.empty() || lowered(hay).find(lowered(search)) != std::string::npos;
  if (mod_text_matches(search.c_str(), p) != expected) __builtin_trap();
  if (lng_url_openable(p.author_links[0].url) && lowered(std::string(p.author_links[0].url)).compare(0, 4, "http") != 0)
    __builtin_trap();
  return 0;
}
