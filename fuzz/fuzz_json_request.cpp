// The control protocol's request and field readers over arbitrary lines: no crash, names and
// strings stay within their buffers, quoted texts stay within theirs and are closed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "window/json_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const size_t small = data[0] % 16 + 1;
  std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
  line = line.c_str();  // a line never holds a NUL byte
  std::string copy = line;
  char name[64];
  int32_t id = 0;
  if (zeltra_json_request(copy.data(), name, sizeof name, &id) && std::strlen(name) >= sizeof name) std::abort();
  char text[32];
  int32_t v;
  for (const char* key : {"cmd", "id", "path", "text", "", "a"}) {
    if (zeltra_json_str(line.c_str(), key, text, small) && std::strlen(text) >= small) std::abort();
    zeltra_json_long(line.c_str(), key, &v);
    if (zeltra_json_bool(line.c_str(), key, &v) && v != 0 && v != 1) std::abort();
    zeltra_json_value(line.c_str(), key);
  }
  char quoted[64];
  const size_t qsize = data[0] % 64 + 1;
  zeltra_json_quote(line.c_str(), quoted, qsize);
  const size_t qlen = std::strlen(quoted);
  if (qlen >= qsize || (qsize > 2 && (qlen < 2 || quoted[0] != '"' || quoted[qlen - 1] != '"'))) std::abort();
  char* err = zeltra_json_err(id, line.c_str());
  if (!err || std::strlen(err) > 599) std::abort();
  std::free(err);
  return 0;
}
