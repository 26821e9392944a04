// Publishing a committed-selection file: the text goes through crash-safe replacement, so a
// crash at any moment leaves the complete old file or the complete new one. Shared by the mod
// runtimes for their "state.toml".
#pragma once

#include <string>

namespace zeltra::mods {

// On failure returns false with "cannot write mod state" (no temporary file could be made),
// "cannot finish writing mod state" (a write or the close failed) or "cannot publish mod state: " and the
// system's message (forcing to disk or the rename failed); the old file is then untouched.
bool write_state_file(const std::string& path, const std::string& text, std::string& error);

}  // namespace zeltra::mods
