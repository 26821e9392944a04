// host_main: the command line chooses the mode, then the start-up sequence brings the machine up
// and hands over to the headless loop or the window.
#include "host/cyc_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "hardware/hw_ppu.h"
#include "host/cyc_descriptor.h"
#include "host/cyc_disk_events.h"
#include "host/cyc_headless.h"
#include "host/cyc_identity.h"
#include "host/cyc_input.h"
#include "host/cyc_saves.h"
#include "host/cyc_session.h"
#include "host/pending_session.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/nes_cart_image.h"
#include "run/cyc_native.h"
#include "run/cyc_run.h"

namespace {

constexpr const char* kBoxTitle = "Cannot start game";

// Header, trainer and the largest program and character ROM the loader takes.
constexpr uint64_t kMaxImage = 16 + 512 + 2 * (uint64_t(64) << 20);

// Reads the image whole. Returns null, or why it could not be read in plain words. Only a
// regular file is read (a folder or a pipe has no size to trust), and no more than kMaxImage.
const char* read_image(const char* path, std::vector<uint8_t>* out) {
  // Non-blocking, so that a pipe without a writer cannot hold the start-up.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
        return "no such file";
      case EACCES:
      case EPERM:
        return "no permission to read the file";
      default:
        return "the file cannot be opened";
    }
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return "the file cannot be opened";
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (!S_ISREG(st.st_mode)) return "not a regular file (a pipe, device or socket)";
  if (st.st_size < 0 || uint64_t(st.st_size) > kMaxImage)
    return "larger than any cartridge image can be (over 128 MiB)";
  try {
    out->assign(size_t(st.st_size), 0);
  } catch (const std::bad_alloc&) {
    return "not enough memory to read the file";
  }
  size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = ::read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "the file cannot be read";
    if (n == 0) return "the file got shorter while it was read";
    done += size_t(n);
  }
  return nullptr;
}

// The image stays allocated for the whole run.
std::vector<uint8_t> g_image;
nes_cart_description g_cart;

}  // namespace

const std::vector<uint8_t>& cyc_host_image() { return g_image; }
const nes_cart_description& cyc_host_cart() { return g_cart; }

int host_main(int argc, char** argv) {
  cyc_host_settings s;
  cyc_sdl_launcher_options(&argc, argv);
  int rc = cyc_host_parse(argc, argv, &s, stderr);
  if (rc >= 0) return rc;

  cyc_host_set_saves_enabled(s.saves);
  if (s.shortcut) {
    std::fputs("This launcher build does not provide shortcut creation.\n", stderr);
    return 2;
  }
  // 2: no image named: the descriptor's disk image, if it has one.
  if (s.image_path.empty() && cyc_native_fds_image_path) s.image_path = cyc_native_fds_image_path;
  const bool window = !s.headless;
  if (s.headless && !s.mods_root.empty()) {
    cyc_session_mods_image(s.image_path.c_str());
    char message[512] = "";
    if (!cyc_session_mods_init(s.mods_root.c_str(), message, sizeof message)) {
      cyc_diagnostics_error("%s\n", message);
      return 2;
    }
  }
  if (window) {
    const char* path = s.image_path.empty() ? nullptr : s.image_path.c_str();
    int16_t fds_mode = -1;
    const char* fds_bios = nullptr;
    const int pre = cyc_sdl_prelaunch(&path, s.fds_bios.empty() ? nullptr : s.fds_bios.c_str(), &fds_mode, &fds_bios);
    if (pre == 1) return 0;
    if (pre != 0) return 2;
    s.image_path = path ? path : "";
  }
  if (s.image_path.empty()) {
    cyc_host_usage(argv[0], stderr);
    return 2;
  }

  // 1-2: read, normalise and load the image.
  auto refuse_image = [window](const char* reason) {
    cyc_diagnostics_error("cannot load selected ROM (invalid or unsupported cartridge)\n");
    // Beyond the fixed line, which scripts match: it tells a missing file from a damaged or unsupported one.
    if (reason) cyc_diagnostics_error("  reason: %s\n", reason);
    if (window)
      cyc_sdl_error_box(kBoxTitle,
                        "Cannot read the selected ROM, or its cartridge format is unsupported. Select the original "
                        "ROM again in the launcher.");
    return 2;
  };
  cyc_diagnostics_note("reading selected ROM");
  if (const char* why = read_image(s.image_path.c_str(), &g_image)) return refuse_image(why);
  nes_cart_description& desc = g_cart;
  const char* why = nullptr;
  if (!nes_cart_image_with(g_image.data(), g_image.size(), &desc, nes_known_dumps_table(), &why))
    return refuse_image(why);
  if (!cyc_load_ines(g_image.data(), g_image.size())) return refuse_image(cyc_load_refusal());

  // 3: the identity check (only a game build has a program name in its descriptor); the game
  // build's translated banks serve only the image they were made from.
  if (cyc_identity_check(desc, s.region == 1, window) != 0) return 2;
  cyc_native_active = cyc_native_game_tables;

  // 4-5: battery saves.
  if (cyc_host_saves_enabled()) {
    if (window && s.save_path.empty() && cyc_nvram_size(0) != 0) {
      s.save_path = cyc_default_save_path(s.image_path);
      if (s.save_path.empty()) {
        std::fputs("cannot create cartridge save path\n", stderr);
        return 2;
      }
    }
    const char* image = s.image_path.c_str();
    if ((!s.save_path.empty() && !save_paths_distinct(s.save_path.c_str(), image)) ||
        (!s.datach_save_path.empty() && !save_paths_distinct(s.datach_save_path.c_str(), image))) {
      std::fputs("save files must be different from the ROM image\n", stderr);
      return 2;
    }
    if (!s.save_path.empty() && !s.datach_save_path.empty() &&
        !save_paths_distinct(s.save_path.c_str(), s.datach_save_path.c_str())) {
      std::fputs("cartridge and Datach saves must use different files\n", stderr);
      return 2;
    }
  } else {
    s.save_path.clear();
    s.datach_save_path.clear();
  }
  if (!save_load(s.save_path.c_str(), 0) || !save_load(s.datach_save_path.c_str(), 1)) return 2;

  // 6: barcode.
  if (!s.barcode.empty() && (s.barcode_frame < 0 || !cyc_scan_barcode(s.barcode.c_str(), s.barcode_module_cycles))) {
    std::fputs("barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n", stderr);
    return 2;
  }

  // 7: mods.
  {
    char message[512] = "";
    if (!cyc_session_mods_start(s.image_path.c_str(), 0, message, sizeof message)) {
      cyc_diagnostics_error("%s\n", message);
      if (window) cyc_sdl_error_box("Mods", message);
      return 2;
    }
  }

  // 8-9: region, console, alignment.
  const int region = s.region < 0 ? 0 : s.region;
  cyc_set_console(s.console_given ? s.console : 0);
  if (!cyc_set_region(uint32_t(region))) {
    std::fputs("PAL timing is not supported for FDS\n", stderr);
    return 2;
  }
  const int max_align = region == 1 ? 4 : 3;
  if (s.align < 0 || s.align > max_align) {
    std::fprintf(stderr, "--align: 0..%d for this region\n", max_align);
    return 2;
  }

  // 10-11: power on.
  std::printf("ppu: implementation=%s (build-fixed)\n", cyc_ppu_implementation());
  cyc_power_on(uint32_t(s.align));
  if (s.zapper_port >= 0) cyc_zapper_attach(uint32_t(s.zapper_port));
  cyc_diagnostics_note("machine powered on mapper=%u native_prg_hash=%08X actual_prg_hash=%08X", unsigned(desc.mapper),
                       cyc_native_prg_hash, cyc_prg_hash());
  cyc_run_power_on();
  cyc_host_state_register();
  if (s.present_width > 0) cyc_video_window_resized(s.present_width, s.present_height);

  // 12-17: session services and presentation.
  if (!cyc_session_start()) return 2;
  if (s.extra_scanlines >= 0 && !cyc_set_extra_scanlines(uint32_t(s.extra_scanlines))) {
    std::fputs("--extra-scanlines requires an MMC1, UxROM or MMC3 cartridge\n", stderr);
    return 2;
  }
  cyc_diagnostics_note("initializing game presentation");
  if (s.replay_view >= 0 && (!s.replay_exact || !cyc_session_set_view_mode(s.replay_view))) {
    std::fputs("--replay-view: unavailable view mode\n", stderr);
    return 2;
  }
  if (s.replay_video_mode >= 0 &&
      (!s.replay_exact || !cyc_video_restore(s.replay_video_mode, s.replay_video_width, s.replay_drawable_width,
                                             s.replay_drawable_height))) {
    std::fputs("--replay-video: invalid geometry\n", stderr);
    return 2;
  }
  cyc_diagnostics_note("game presentation ready");
  cyc_path_report_print(stdout, "startup");
  std::fflush(stdout);

  // The logs that name the program are read back by the build: the descriptor's name, never a path.
  if (!window)
    return cyc_headless_run(
        s, cyc_native_program_name && *cyc_native_program_name ? cyc_native_program_name : "cyc_interp");

  // Window hand-over.
  if (!s.window_input_path.empty()) {
    if (!load_input(s.window_input_path.c_str())) return 2;
    cyc_host_window_input_active(true);
  }
  cyc_sdl_present_out(s.present_out.empty() ? nullptr : s.present_out.c_str(), s.present_every);
  cyc_sdl_image_path(s.image_path.c_str());
  const char* title = cyc_native_display_name && *cyc_native_display_name   ? cyc_native_display_name
                      : cyc_native_program_name && *cyc_native_program_name ? cyc_native_program_name
                                                                            : s.image_path.c_str();
  rc = cyc_sdl_main(title, s.scale);
  if (cyc_host_saves_enabled()) {
    if (!s.save_path.empty() && !save_write(s.save_path.c_str(), 0)) rc = 2;
    if (!s.datach_save_path.empty() && !save_write(s.datach_save_path.c_str(), 1)) rc = 2;
  }
  return rc;
}
