// The mod pages' texts from installed packages: the search match, the author line's runs, and
// which link schemes may be opened. No drawing here, so the fuzz target needs nothing else.
#include <string.h>

#include <string>
#include <vector>

#include "launcher/pages/lng_mods.h"

namespace {
// Matches user text against package text and decides which author names and URLs become links,
// working only on strings. Both the search and the scheme check fold case through one ASCII
// helper, so the result does not depend on the locale. Package fields are read with a length
// bound, since a provider's fixed array may lack a terminator.
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
}  // namespace

bool mod_search_contains(const char* haystack, const char* search) {
  if (!search || !*search) return true;
  if (!haystack) return false;
  size_t n = strlen(search), h = strlen(haystack);
  if (n > h) return false;
  // With search length 2 and haystack length 3, starts 0 and 1 are tried; the early n > h return
  // covers a search longer than the haystack.
  for (size_t i = 0; i + n <= h; i++) {
    size_t k = 0;
    while (k < n && lower(haystack[i + k]) == lower(search[k])) k++;
    if (k == n) return true;
  }
  return false;
}

bool mod_text_matches(const char* search, const ZeltraLauncherCModPackage& p) {
  if (!search || !*search) return true;
  std::string hay;
  hay.reserve(sizeof p);
  // The spaces keep neighbouring fields from fusing into one word.
  hay.append(p.name, strnlen(p.name, sizeof p.name)).append(" ");
  hay.append(p.id, strnlen(p.id, sizeof p.id)).append(" ");
  hay.append(p.author, strnlen(p.author, sizeof p.author)).append(" ");
  hay.append(p.description, strnlen(p.description, sizeof p.description));
  return mod_search_contains(hay.c_str(), search);
}

std::vector<ModAuthorRun> mod_author_runs(const char* author, const ZeltraLauncherCModAuthorLink* links, int count) {
  std::vector<ModAuthorRun> runs;
  if (!author || !*author) return runs;
  std::string text(author);
  if (count > 8) count = 8;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t best = std::string::npos;
    int which = -1;
    for (int i = 0; links && i < count; i++) {
      const ZeltraLauncherCModAuthorLink& l = links[i];
      size_t nlen = strnlen(l.name, sizeof l.name), ulen = strnlen(l.url, sizeof l.url);
      if (!nlen || !ulen) continue;
      size_t at = text.find(std::string(l.name, nlen), pos);
      // Strict less-than gives a tie to the earlier link: with "Ab" listed before "Abc", the text
      // "Abc" links "Ab" and leaves "c" plain.
      if (at != std::string::npos && at < best) {
        best = at;
        which = i;
      }
    }
    if (which < 0) {
      runs.push_back({text.substr(pos), ""});
      break;
    }
    const ZeltraLauncherCModAuthorLink& l = links[which];
    if (best > pos) runs.push_back({text.substr(pos, best - pos), ""});
    size_t nlen = strnlen(l.name, sizeof l.name);
    runs.push_back({std::string(l.name, nlen), std::string(l.url, strnlen(l.url, sizeof l.url))});
    // Names of length zero were skipped above, so pos advances here and the loop ends.
    pos = best + nlen;
  }
  return runs;
}

bool lng_url_openable(const char* url) {
  if (!url) return false;
  auto prefix = [url](const char* p) {
    size_t i = 0;
    for (; p[i]; i++)
      if (lower(url[i]) != p[i]) return false;
    return url[i] != 0;
  };
  return prefix("http://") || prefix("https://");
}
