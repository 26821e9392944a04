/*
 * Writes WAV headers and builds numbered file names for headless runs; each function works from
 * its arguments alone.
 */
#include "host/cyc_host_outputs.h"

#include <cstring>

namespace {
void le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void le32(uint8_t* p, uint32_t v) {
  le16(p, v);
  le16(p + 2, v >> 16);
}
}  // namespace

bool wav_header(FILE* file, uint32_t rate, uint32_t samples) {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // Counts the bytes after this field: 44 - 8 = 36 of header plus 2 per sample, so 100 samples
  // give 236.
  le32(h + 4, 36 + 2 * samples);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  le32(h + 16, 16);
  le16(h + 20, 1);  // PCM
  le16(h + 22, 1);  // mono
  le32(h + 24, rate);
  le32(h + 28, 2 * rate);
  le16(h + 32, 2);
  le16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  le32(h + 40, 2 * samples);
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  const bool ok = std::fwrite(h, 1, sizeof h, file) == sizeof h;
  return std::fseek(file, 0, SEEK_END) == 0 && ok;
}

std::string cyc_numbered_path(const std::string& path, long frame) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/shot" at frame 12 becomes
  // "a.b/shot_00012.png".
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = has_ext ? path.substr(0, dot) : path;
  const std::string ext = has_ext ? path.substr(dot) : ".png";
  char num[32];
  std::snprintf(num, sizeof num, "_%05ld", frame);
  return stem + num + ext;
}
