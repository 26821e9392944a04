// Command-line parsing: one pass, exact option names, the first bad option ends the run.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/cyc_disk_events.h"
#include "host/cyc_host.h"
#include "host/cyc_session.h"
#include "host/pending_machine.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"

// Set to 1 by --replay-exact along with the settings field of the same purpose. The parser does
// not set it back to 0, so a second parse in one process would still see an earlier 1.
uint8_t cyc_host_replay_exact = 0;

namespace {

// Every number of the command line goes through here: the ordinary decimal conversion (a suffix
// after the digits is ignored), but a text without leading digits or a value outside lo..hi is
// refused rather than read as 0 or wrapped. `stop` gets the first character after the digits.
bool read_number(const char* s, long long lo, long long hi, long long* out, const char** stop = nullptr) {
  if (!s) return false;
  // p only looks ahead past blanks and a sign; strtoll starts again from s and skips the same
  // characters itself.
  const char* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p == '+' || *p == '-') ++p;
  // strtoll returns 0 for a text such as "abc" or a lone "-", which could not be told from a real
  // 0, so a digit is demanded first. "12abc" passes and reads as 12.
  if (*p < '0' || *p > '9') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s, &end, 10);
  // On overflow strtoll returns the nearest limit of long long, which could pass a wide range, so
  // ERANGE is tested as well. A refused number leaves *out and *stop unwritten.
  if (errno == ERANGE || v < lo || v > hi) return false;
  *out = v;
  if (stop) *stop = end;
  return true;
}

// A whole decimal number that must reach `end` (or the text's end when end is null).
bool whole_number(const char* s, const char* end, long* out) {
  long long v;
  const char* stop;
  // The 32-bit limits keep the later cast to long exact even where long has 32 bits.
  if (!s || s == end || !read_number(s, INT32_MIN, INT32_MAX, &v, &stop)) return false;
  // This turns the lenient read into a strict one: "5x:9" fails, because reading stops at the 'x'
  // and not at the colon.
  if (end ? stop != end : *stop != '\0') return false;
  *out = long(v);
  return true;
}

// "FIRST:LAST": FIRST directly followed by ':', LAST reaching the end, 0 <= FIRST <= LAST.
bool parse_range(const char* text, int32_t* first, int32_t* last) {
  const char* colon = std::strchr(text, ':');
  long a, b;
  // For "10:20" the first number must stop exactly at the colon, giving 10, and the second must
  // use up the rest, giving 20. "10:" and ":20" fail for want of digits.
  if (!colon || !whole_number(text, colon, &a) || !whole_number(colon + 1, nullptr, &b)) return false;
  // Equal ends are allowed, so "5:5" is valid. Both outputs are written after this test, so a
  // refused range leaves the caller's values as they were.
  if (a < 0 || b < a) return false;
  *first = int32_t(a);
  *last = int32_t(b);
  return true;
}

// Declared ahead because --help needs it inside Parser; the body is in the second unnamed
// namespace below, which is the same namespace within one source file.
void usage_lines(const char* program, FILE* err);

// Walks argv with one shared cursor, i_, and writes each option into the settings as soon as it is
// read. A repeated option therefore normally replaces its earlier value, and an error leaves the
// options before it already applied. Its int results follow one rule: -1 means go on, and 0 or
// more is the exit status.
class Parser {
 public:
  Parser(int argc, char** argv, cyc_host_settings* s, FILE* err) : argc_(argc), argv_(argv), s_(s), err_(err) {}

  int run() {
    for (i_ = 1; i_ < argc_; ++i_) {
      const int rc = one(argv_[i_]);
      // The 0 from --help stops the pass too, so nothing after it on the line is looked at.
      if (rc >= 0) return rc;
    }
    // The alignment's range depends on the region, which may come later on the line; checked
    // here, before a window run could open, with the text the start-up check prints.
    const int max_align = s_->region == 1 ? 4 : 3;
    // "--align 4 --region pal" passes in either order, while "--align 4" alone is refused with
    // 0..3. An alignment that did not read as a number is reported here too, through align_read_.
    if (!align_read_ || s_->align < 0 || s_->align > max_align) {
      std::fprintf(err_, "--align: 0..%d for this region\n", max_align);
      return 2;
    }
    return -1;
  }

 private:
  // Takes the next argument as a value when there is one.
  bool value(const char** out) {
    // Moves the cursor, so callers test the option's name first and call this second. With no
    // argument left it returns false, and the option falls through the rest of the chain to the
    // final branch. The next argument is taken even when it begins with '-'.
    if (i_ + 1 >= argc_) return false;
    *out = argv_[++i_];
    return true;
  }

  // Returns the error status so that a caller can print and leave in one statement.
  int fail(const char* line) {
    std::fputs(line, err_);
    return 2;
  }

  // Reads a numeric option's value into `field`; a value that does not read or lies outside
  // lo..hi prints "<option>: <what it takes>" (the range unless `what` is given).
  template <class T>
  bool number(const char* option, const char* v, long long lo, long long hi, T* field, const char* what = nullptr) {
    // The caller must choose lo..hi to fit T, because the cast into the field is unchecked; the
    // uint32_t seed, for instance, passes UINT32_MAX. On failure the field keeps its old value.
    long long n;
    if (!read_number(v, lo, hi, &n)) {
      if (what)
        std::fprintf(err_, "%s: %s\n", option, what);
      else
        std::fprintf(err_, "%s: %lld..%lld\n", option, lo, hi);
      return false;
    }
    *field = T(n);
    return true;
  }

  // Handles the argument under the cursor, plus any values it takes. The order of the chain
  // matters at its end: named options come first, then the image path, and whatever remains is
  // offered to the session's own options.
  int one(const char* a) {
    cyc_host_settings& s = *s_;
    const char* v = nullptr;
    auto is = [a](const char* name) { return std::strcmp(a, name) == 0; };
    // Captures v by reference: it is still null here and is filled by value() in the condition of
    // the branch that calls this.
    auto headless_value = [&](std::string* field) {
      *field = v;
      s.headless = true;
    };

    if (is("--help")) {
      usage_lines(argv_[0], stdout);
      // Taken by the game window before this parse (the launcher's own options).
      std::fputs("       launcher: [--launcher] (shown even when set to skip) [--no-launcher | --skip-launcher]\n",
                 stdout);
      cyc_session_print_options(stdout);
      return 0;
    }
    // Both values must exist before either is read. For "prog --spam 3 5" argc_ is 4 and i_ is 1,
    // so 3 < 4 holds; with only one value the test fails and the final branch gets the option.
    if (is("--spam") && i_ + 2 < argc_) {
      // Both count from 0, as the cartridge's RAM holds them (the spam line shows the page from 1).
      const char* what = "PAGE ROW, a page and a row from 0";
      if (!number(a, argv_[i_ + 1], 0, INT32_MAX, &s.spam_page, what) ||
          !number(a, argv_[i_ + 2], 0, INT32_MAX, &s.spam_row, what))
        return 2;
      // The values were read by index and not through value(), so the cursor has to be moved past
      // them here.
      i_ += 2;
      s.headless = true;
    } else if (is("--spam-seed") && value(&v)) {
      if (!number(a, v, 0, UINT32_MAX, &s.spam_seed)) return 2;
    } else if (is("--spam-no-dpad")) {
      s.spam_dpad = false;
    } else if (is("--input") && value(&v)) {
      headless_value(&s.input_path);
    } else if (is("--window-input") && value(&v)) {
      // Unlike --input, this does not switch to a headless run.
      s.window_input_path = v;
    } else if (is("--datach-save-file") && value(&v)) {
      s.datach_save_path = v;
    } else if (is("--barcode") && value(&v)) {
      headless_value(&s.barcode);
    } else if (is("--barcode-frame") && value(&v)) {
      if (!number(a, v, 0, INT32_MAX, &s.barcode_frame)) return 2;
    } else if (is("--barcode-module-cycles") && value(&v)) {
      if (!number(a, v, 0, UINT32_MAX, &s.barcode_module_cycles)) return 2;
    } else if (is("--save-file") && value(&v)) {
      s.save_path = v;
    } else if (is("--align") && value(&v)) {
      long long n = 0;
      // A bad number is only remembered here, since the message needs the region's range; run()
      // reports it after the whole line is read. A later --align overwrites the result, so the
      // last one decides.
      align_read_ = read_number(v, INT32_MIN, INT32_MAX, &n);
      s.align = int32_t(n);
    } else if (is("--ram-init") && value(&v)) {
      // Goes straight into the machine's global and not into the settings, so it holds from this
      // moment even if a later option fails.
      if (!std::strcmp(v, "zeros"))
        cyc_ram_init = 1;
      else if (!std::strcmp(v, "ones"))
        cyc_ram_init = 2;
      else if (!std::strcmp(v, "pattern"))
        cyc_ram_init = 0;
      else
        return fail("--ram-init: zeros, ones or pattern\n");
    } else if (is("--scale") && value(&v)) {
      if (!number(a, v, 0, INT32_MAX, &s.scale)) return 2;
    } else if (is("--headless")) {
      s.headless = true;
    } else if (is("--frames") && value(&v)) {
      if (!number(a, v, 0, INT32_MAX, &s.frames)) return 2;
      // Lets later code tell an explicit "--frames 600" from the default of 600.
      s.frames_given = true;
      s.headless = true;
    } else if (is("--zapper-port") && value(&v)) {
      // The length test refuses "1x", which the ordinary number reader would take as 1.
      if (std::strlen(v) != 1 || v[0] < '0' || v[0] > '2') return fail("--zapper-port: 0, 1 or 2\n");
      s.zapper_port = v[0] - '0';
    } else if (is("--zapper-input") && value(&v)) {
      headless_value(&s.zapper_input_path);
    } else if (is("--region") && value(&v)) {
      if (!std::strcmp(v, "ntsc"))
        s.region = 0;
      else if (!std::strcmp(v, "pal"))
        s.region = 1;
      else
        return fail("--region: ntsc or pal\n");
    } else if (is("--extra-scanlines") && value(&v)) {
      long n;
      // Uses the strict reader, so "20x" is an error here although "--scale 20x" reads as 20.
      if (!whole_number(v, nullptr, &n) || n < 0 || n > 262) return fail("--extra-scanlines: 0..262\n");
      s.extra_scanlines = int32_t(n);
    } else if (is("--acccoin")) {
      s.acccoin = true;
      s.headless = true;
    } else if (is("--hash-out") && value(&v)) {
      headless_value(&s.hash_out);
    } else if (is("--trace-frame") && value(&v)) {
      if (!number(a, v, 0, INT32_MAX, &s.trace_frame)) return 2;
      s.headless = true;
    } else if (is("--trace-out") && value(&v)) {
      headless_value(&s.trace_out);
    } else if (is("--screenshot") && value(&v)) {
      headless_value(&s.screenshot);
    } else if (is("--shot-every") && value(&v)) {
      if (!number(a, v, 0, INT32_MAX, &s.shot_every)) return 2;
      s.headless = true;
    } else if (is("--state-frame") && value(&v)) {
      if (!number(a, v, 0, INT32_MAX, &s.state_frame)) return 2;
      s.headless = true;
    } else if (is("--state-out") && value(&v)) {
      headless_value(&s.state_out);
    } else if (is("--wav-out") && value(&v)) {
      headless_value(&s.wav_out);
    } else if (is("--console") && value(&v)) {
      if (!std::strcmp(v, "nes"))
        s.console = 1;
      else if (!std::strcmp(v, "famicom"))
        s.console = 2;
      else if (!std::strcmp(v, "default"))
        s.console = 0;
      else
        return fail("--console: nes, famicom or default\n");
      s.console_given = true;
    } else if (is("--mem-frame") && value(&v)) {
      if (!number(a, v, 0, INT32_MAX, &s.mem_frame)) return 2;
      s.headless = true;
    } else if (is("--mem-out") && value(&v)) {
      headless_value(&s.mem_out);
    } else if (is("--interp-only")) {
      // Clears the machine-wide switch directly; the identity check reads the same switch and then
      // has nothing to turn off for an accepted alternate image.
      cyc_run_native = 0;
    } else if (is("--ring-out") && value(&v)) {
      // The option is recognised only to give a clear reason; with a value present it ends the run
      // with status 2.
      return fail("--ring-out: this is a player build without the event ring; use a development build\n");
    } else if (is("--frame-log") && value(&v)) {
      headless_value(&s.frame_log);
    } else if (is("--frame-log-at") && value(&v)) {
      if (!std::strcmp(v, "vblank"))
        s.frame_log_mesen = false;
      else if (!std::strcmp(v, "mesen"))
        s.frame_log_mesen = true;
      else
        return fail("--frame-log-at: vblank or mesen\n");
    } else if ((is("--ring-frames") || is("--frame-log-frames")) && value(&v)) {
      const bool ring = is("--ring-frames");
      // Both options share one parser and differ only in the pair of fields they fill; the message
      // prints the argument itself, so it names the right one.
      if (!parse_range(v, ring ? &s.ring_first : &s.frame_log_first, ring ? &s.ring_last : &s.frame_log_last)) {
        std::fprintf(err_, "%s: expected FIRST:LAST\n", a);
        return 2;
      }
    } else if (is("--fds-bios") && value(&v)) {
      s.fds_bios = v;
    } else if (is("--fds-boot-disk") && value(&v)) {
      if (!std::strcmp(v, "none")) {
        s.disk.boot_side = -1;
      } else {
        // A negative result means the text names no side. "none" is compared beforehand because it
        // stores -1 itself, which is also the field's default.
        const int side = parse_side(v);
        if (side < 0) return fail("--fds-boot-disk: none or a side\n");
        s.disk.boot_side = side;
      }
    } else if (is("--fds-event") && value(&v)) {
      // Events go into the shared disk event list through add_disk_event and not into the
      // settings, so the option can be given several times.
      if (!fds_event(v)) return fail("--fds-event: FRAME:eject, FRAME:insert[=SIDE] or FRAME:select=SIDE\n");
    } else if (is("--fds-profile") && value(&v)) {
      if (!std::strcmp(v, "mesen"))
        s.disk.profile = 0;
      else if (!std::strcmp(v, "mesen2"))
        s.disk.profile = 1;
      else if (!std::strcmp(v, "hardware"))
        s.disk.profile = 2;
      else
        return fail("--fds-profile: mesen, mesen2 or hardware\n");
    } else if (is("--fds-crc") && value(&v)) {
      if (!std::strcmp(v, "computed"))
        s.disk.crc_kind = 0;
      else if (!std::strcmp(v, "mesen"))
        s.disk.crc_kind = 1;
      else
        return fail("--fds-crc: computed or mesen\n");
    } else if (is("--fds-crc-check")) {
      s.disk.crc_check = 1;
    } else if (is("--fds-write-protect")) {
      s.disk.write_protect = 1;
    } else if (is("--fds-write-at") && value(&v)) {
      if (!std::strcmp(v, "head"))
        s.disk.write_at = 0;
      else if (!std::strcmp(v, "mesen"))
        s.disk.write_at = 1;
      else
        return fail("--fds-write-at: head or mesen\n");
    } else if ((is("--fds-import-ips") || is("--fds-export-ips")) && value(&v)) {
      // taken and ignored: no disk system in this build
    } else if (is("--no-save")) {
      // Only noted here; cyc_host_parse turns it into the saves field once the line has been
      // accepted.
      s.no_save = true;
    } else if (is("--fds-hle") && value(&v)) {
      // taken and ignored
    } else if (is("--realtime")) {
      s.realtime = true;
      s.headless = true;
    } else if (is("--present-out") && value(&v)) {
      s.present_out = v;
    } else if (is("--present-every") && value(&v)) {
      if (!number(a, v, 0, INT32_MAX, &s.present_every)) return 2;
    } else if (is("--present-size") && value(&v)) {
      long long w = 0, h = 0;
      const char* x = nullptr;
      // For "640x480" the first read stops at the 'x' with w = 640, and the second starts right
      // after it. Both sizes must be at least 1. Text after the height is ignored, as with other
      // plain numbers.
      if (!read_number(v, 1, INT32_MAX, &w, &x) || *x != 'x' || !read_number(x + 1, 1, INT32_MAX, &h))
        return fail("--present-size: WxH\n");
      s.present_width = int32_t(w);
      s.present_height = int32_t(h);
    } else if (is("--replay-video") && value(&v)) {
      long long n[4];
      const char* at = v;
      for (int k = 0; k < 4; ++k) {
        // From the second number on, a comma must come first and is stepped over. "2,640,1280,960"
        // gives 2, 640, 1280 and 960, with `at` moving to the end of each number. Only MODE is
        // barred from being negative.
        if ((k && *at++ != ',') || !read_number(at, k ? INT32_MIN : 0, INT32_MAX, &n[k], &at))
          return fail("--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n");
      }
      // Refuses a fifth number or other trailing text. The four fields are stored after this, so
      // they change together or not at all.
      if (*at) return fail("--replay-video: MODE,WIDTH,DRAWABLE_W,DRAWABLE_H\n");
      s.replay_video_mode = int32_t(n[0]);
      s.replay_video_width = int32_t(n[1]);
      s.replay_drawable_width = int32_t(n[2]);
      s.replay_drawable_height = int32_t(n[3]);
    } else if (is("--replay-view") && value(&v)) {
      long long m;
      const char* end = nullptr;
      if (!read_number(v, 0, INT32_MAX, &m, &end) || *end) return fail("--replay-view: nonnegative view mode\n");
      s.replay_view = int32_t(m);
    } else if (is("--save-state") && value(&v)) {
      const char* colon = std::strchr(v, ':');
      long frame;
      // The first colon is the separator, so a file name may hold more of them: "120:out/a:b"
      // means frame 120 and file "out/a:b". An empty file name is refused.
      if (!colon || !whole_number(v, colon, &frame) || frame < 0 || !colon[1])
        return fail("--save-state: FRAME:FILE\n");
      // Each use adds an entry, kept in command-line order and not sorted by frame.
      s.save_states.push_back({int32_t(frame), colon + 1});
      s.headless = true;
    } else if (is("--load-state") && value(&v)) {
      headless_value(&s.load_state);
    } else if (is("--replay-exact")) {
      s.replay_exact = true;
      cyc_host_replay_exact = 1;
      s.headless = true;
    } else if (is("--mods-root") && value(&v)) {
      s.mods_root = v;
      // Kept in the settings and also handed on to the window layer under the option's own name.
      cyc_sdl_option(a, v);
    } else if ((is("--virtual-pad") || is("--exit-after") || is("--config") || is("--tcp")) && value(&v)) {
      // The value is passed on as text with no check here.
      cyc_sdl_option(a, v);
    } else if (is("--hidden") || is("--uncapped") || is("--pause-unfocused") || is("--paused")) {
      cyc_sdl_option(a, "");
    } else if (is("--miss-log") && value(&v)) {
      headless_value(&s.miss_log);
    } else if (is("--capture-log") && value(&v)) {
      headless_value(&s.capture_log);
    } else if (is("--ram-view-list") && value(&v)) {
      headless_value(&s.ram_view_list);
    } else if (a[0] != '-' && s.image_path.empty()) {
      // The first argument without a leading '-' is the image. Once that is set, a second one goes
      // to the final branch and is an error unless the session takes it.
      s.image_path = a;
    } else if (is("--desktop-shortcut")) {
      s.shortcut = 1;
    } else if (is("--steam-shortcut")) {
      s.shortcut = 2;
    } else {
      int missing = 0;
      // The session works on a copy of the cursor, so i_ moves only after the option was taken
      // with its value. run() adds 1 afterwards, so index has to come back on the last argument
      // used, not on the one after it.
      int index = i_;
      if (!cyc_session_take_option(argc_, argv_, &index, &missing)) {
        std::fprintf(err_, "unknown argument: %s\n", a);
        return 2;
      }
      if (missing) {
        std::fprintf(err_, "%s needs a value\n", a);
        return 2;
      }
      i_ = index;
    }
    return -1;
  }

  // "FRAME:ACTION[=SIDE]", at most 63 characters read.
  static bool fds_event(const char* v) {
    // Works on a copy because the '=' is overwritten below and argv should stay as it was. strncpy
    // adds no terminator when the text fills the space, hence the explicit zero.
    char text[64];
    std::strncpy(text, v, 63);
    text[63] = '\0';
    char* colon = std::strchr(text, ':');
    long frame;
    if (!colon || !whole_number(text, colon, &frame) || frame < 0) return false;
    char* action = colon + 1;
    char* side = std::strchr(action, '=');
    // Splits the action from its side in place: "600:insert=1" gives frame 600, "insert" and "1".
    // Without '=' the side stays null.
    if (side) *side++ = '\0';
    return add_disk_event(int32_t(frame), action, side);
  }

  int argc_;
  char** argv_;
  // Index of the argument being handled; value(), --spam and the session's options move it past
  // what they consume.
  int i_ = 1;
  cyc_host_settings* s_;
  FILE* err_;
  // Starts true so that a line without --align passes the final check with the default of 0.
  bool align_read_ = true;
};

}  // namespace

int cyc_host_parse(int argc, char** argv, cyc_host_settings* settings, FILE* err) {
  const int rc = Parser(argc, argv, settings, err).run();
  // On an error or --help the saves field is left as the caller had it.
  if (rc >= 0) return rc;
  settings->saves = !settings->no_save;
  return -1;
}

namespace {

void usage_lines(const char* program, FILE* err) {
  // The whole text is one format string with a single %s, so a literal percent sign added to it
  // must be doubled.
  std::fprintf(err,
               "usage: %s <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]\n"
               "       [--save-file FILE] (raw battery RAM/EEPROM, loaded and atomically saved)\n"
               "       [--datach-save-file FILE] (shared internal EEPROM)\n"
               "       [--barcode DIGITS --barcode-frame N --barcode-module-cycles N]\n"
               "       headless: [--frames N] [--acccoin] [--hash-out FILE]\n"
               "       [--spam PAGE ROW] [--spam-seed N] [--spam-no-dpad] [--input FILE]\n"
               "       [--trace-frame N --trace-out FILE] [--state-frame N --state-out FILE]\n"
               "       [--miss-log FILE] [--capture-log FILE] [--ram-view-list FILE]\n"
               "       [--screenshot FILE [--shot-every N]] [--wav-out FILE]\n"
               "       [--console nes|famicom|default]\n"
               "       [--frame-log FILE [--frame-log-frames A:B]] [--ring-out FILE [--ring-frames A:B]]\n"
               "       FDS: [--fds-bios FILE] [--fds-boot-disk none|SIDE] [--fds-event F:ACTION]\n"
               "            [--fds-profile mesen|mesen2|hardware] [--fds-crc computed|mesen]\n"
               "            [--fds-crc-check] [--fds-write-protect] [--fds-write-at head|mesen]\n"
               "            [--save-file FILE | --no-save] [--fds-import-ips FILE] [--fds-export-ips FILE]\n"
               "            [--fds-hle auto-swap,fast-load|all|off] [--realtime]\n"
               "       [--save-state F:FILE] [--load-state FILE] [--mods-root DIR]\n"
               "       [--region ntsc|pal] (game default, or NES 2.0 header)\n"
               "       [--extra-scanlines N] MMC1/UxROM/MMC3 CPU budget enhancement, 0..262 (0: stock)\n"
               "       [--zapper-port N] [--zapper-input FILE] FRAME X Y TRIGGER schedule\n"
               "       window: [--pause-unfocused] [--tcp PORT] [--config FILE]\n"
               "       [--present-out FILE [--present-every N] [--present-size WxH]]\n",
               program);
}

}  // namespace

// Unlike --help, this leaves out the launcher line.
void cyc_host_usage(const char* program, FILE* err) {
  usage_lines(program, err);
  cyc_session_print_options(err);
}
