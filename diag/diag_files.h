// File helpers of the diagnostics folder. Paths are UTF-8 (anything else is refused with EINVAL);
// only regular files are opened, never waiting on a pipe or a device, and files opened for writing
// never follow a symbolic link at the final name.
#pragma once

#include <cstdio>
#include <string>

namespace zeltra::diagnostics {

// Like fopen for the modes "rb", "wb" and "ab".
std::FILE* file_open(const std::string& path, const char* mode);
int file_remove(const std::string& path);

}  // namespace zeltra::diagnostics
