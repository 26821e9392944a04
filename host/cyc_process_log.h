// The process log: one text file per run in the diagnostics folder with a start banner, the run's
// console output (unless it already goes to a file, a pipe or a terminal), heartbeats, the launcher's
// mod changes, the exit code and, after a crash, a crash line and a text dump beside it (".dmp").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZeltraLauncherCModProvider;

void cyc_diagnostics_startup();
bool cyc_diagnostics_enable();
void cyc_diagnostics_disable();
void cyc_diagnostics_sync();
bool cyc_diagnostics_active();
void cyc_diagnostics_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void cyc_diagnostics_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void cyc_diagnostics_frame(uint64_t frame, uint64_t cycles, uint32_t pc);
void cyc_diagnostics_exit(int code);
// Logs the selection and returns a copy of the table whose feature-enable and commit slots log too.
ZeltraLauncherCModProvider* cyc_diagnostics_provider(ZeltraLauncherCModProvider* provider);
// The start banner's "display adapter=%s flags=%lu" texts for the DRM cards card0 to card7 under
// drm_folder (the system's is /sys/class/drm), up to the first card that does not exist. The
// text is the card's driver and PCI id; flags 1: a connector is connected, 4: the boot display.
std::vector<std::string> cyc_diagnostics_display_adapters(const std::string& drm_folder);
