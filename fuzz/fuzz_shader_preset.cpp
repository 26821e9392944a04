// The shader preset parser over arbitrary texts: no crash, and an accepted preset names a
// shader file within its buffer, with a filter and wrap mode it knows.
#include <SDL_opengl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "window/cyc_shader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const size_t small = data[0] % 32 + 1;
  uint32_t filter = 7, wrap = 7;
  char shader0[33];
  std::memset(shader0, 'x', sizeof shader0);
  if (cyc_shader_parse_preset(reinterpret_cast<const char*>(data) + 1, size - 1, &filter, &wrap, shader0, small)) {
    if (std::strlen(shader0) >= small) std::abort();
    if (filter != 0 && filter != GL_LINEAR && filter != GL_NEAREST) std::abort();
    if (wrap != GL_CLAMP_TO_EDGE && wrap != GL_CLAMP_TO_BORDER) std::abort();
  }
  return 0;
}
