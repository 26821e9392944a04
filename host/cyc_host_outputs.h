// File formats of the headless outputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes the 44-byte 16-bit mono PCM header at the start of the file and returns to its end.
bool wav_header(FILE* file, uint32_t rate, uint32_t samples);

// "%.*s_%05ld%s": the path up to the '.' of its last component, the frame, and that extension
// (".png" when the last component has none).
std::string cyc_numbered_path(const std::string& path, long frame);
