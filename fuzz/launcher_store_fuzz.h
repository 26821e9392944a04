// Shared harness of the binding-store fuzz targets: the input becomes the store's file, the store
// loads it and makes one edit; loading the result and making the same edit again twice must give
// the same bytes both times (write, read, write is stable).
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace fuzzstore {

// In memory when the system has it: every store write is forced to disk.
inline std::string folder(const char* tag) {
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = base + "/fuzz_" + tag + "_XXXXXX";
  char* d = mkdtemp(&tmpl[0]);
  if (!d) abort();
  return d;
}

inline std::string slurp(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  fclose(f);
  return out;
}

inline void put(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);
}

// `edit` loads the file afresh and changes one thing.
template <typename Edit>
void check_stable(const std::string& path, const uint8_t* data, size_t size, Edit edit) {
  put(path, data, size);
  edit();
  edit();
  std::string second = slurp(path);
  edit();
  if (slurp(path) != second) __builtin_trap();
}

}  // namespace fuzzstore
