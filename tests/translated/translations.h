// The test images translated by the build (tests/CMakeLists.txt), each under its own namespace.
#pragma once

#include <cstddef>

struct cyc_native_tables;

struct translated_image {
  const char* name;
  const char* path;
  const cyc_native_tables* tables;
};

extern const translated_image kTranslatedImages[];
extern const size_t kTranslatedImageCount;
