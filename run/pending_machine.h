// Native execution over a patched program image, which the run loop brackets
// translated runs with; until native intervals land these are weak placeholders.
#pragma once

void hw_native_begin_checked_rom();
void hw_native_end();
