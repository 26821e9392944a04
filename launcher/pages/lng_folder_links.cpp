// A folder as a "file:" link the desktop can open.
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/panels/lng_front.h"

std::string launcher_directory_path_url(const std::string& path) {
  std::string t = path;
  for (char& c : t)
    if (c == '\\') c = '/';
  if (t.empty()) return "file:///";
  std::string out;
  if (t.compare(0, 2, "//") == 0)
    out = "file:";
  else if (t[0] == '/')
    out = "file://";
  else
    out = "file:///";
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < t.size(); i++) {
    unsigned char c = (unsigned char)t[i];
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~' || c == '/';
    // Only a drive colon, second and followed by a slash, stays; others become %3A.
    if (c == ':' && i == 1 && i + 1 < t.size() && t[i + 1] == '/') keep = true;
    if (keep) {
      out += (char)c;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// On true only link is filled, on false only error. Both pointers must be valid.
bool launcher_directory_url(const char* folder, std::string* link, std::string* error) {
  link->clear();
  error->clear();
  if (!folder || !*folder) {
    *error = "No folder selected.";
    return false;
  }
  try {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(folder), ec);
    if (ec) {
      *error = ec.message();
      return false;
    }
    fs::file_status st = fs::status(abs, ec);
    if (!ec && fs::is_directory(st)) {
      *link = launcher_directory_path_url(abs.string());
      return true;
    }
    // A missing folder gets the plain message below instead of the system's text.
    if (ec && ec != std::errc::no_such_file_or_directory) {
      *error = ec.message();
      return false;
    }
    *error = "The selected folder does not exist.";
    return false;
  } catch (const std::exception& e) {
    link->clear();
    *error = std::string("Invalid folder path: ") + e.what();
    return false;
  }
}
