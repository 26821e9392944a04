// Battery saves: a save file holds exactly the bytes of one save region.
#pragma once

#include <cstdint>
#include <string>

bool save_load(const char* path, uint32_t region);
bool save_write(const char* path, uint32_t region);

// Same file when the resolved full paths are equal without regard to case; a path that cannot
// be resolved at all counts as the same. A path that does not exist yet is resolved lexically.
bool save_paths_distinct(const char* first, const char* second);

// The default battery save path "<folder beside the executable>/saves/<image stem>.sav", with the
// user's data folder when the folder beside the executable cannot be made. Empty on failure.
std::string cyc_default_save_path(const std::string& image_path);

// The saves switch: off with "--no-save".
bool cyc_host_saves_enabled();
void cyc_host_set_saves_enabled(bool on);
