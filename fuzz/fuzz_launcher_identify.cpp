// The launcher's identification of a chosen file: any bytes, against digests and a known-dump list.
#include <string.h>

#include <memory>

#include "launcher/model/launcher_model.h"

namespace {

// The first input byte chooses which references the fixed game description offers, then the whole
// input, that byte included, is identified against them. The verdict must lie from 1 to 5 and its
// text be terminated.
const uint8_t kSha256[1][32] = {{1, 2, 3}};
const char* const kSha1[] = {"0123456789abcdef0123456789abcdef01234567"};
const LauncherKnownDump kDumps[] = {
    {"Good dump", "", "", "00000000", 1, "note"},
    {"Other dump", "", "0123456789ABCDEF0123456789ABCDEF01234567", "", 0, nullptr},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static std::unique_ptr<LauncherModel> model(new LauncherModel);
  LauncherGameInfo info;
  memset(&info, 0, sizeof info);
  info.title = "Fuzz";
  info.platform = "NES";
  info.expected_sha256 = kSha256;
  info.expected_sha256_count = 1;
  info.accepted_sha1 = kSha1;
  info.accepted_sha1_count = data[0] & 1;
  info.has_expected_crc32 = (data[0] >> 1) & 1;
  info.known_dumps = kDumps;
  // The remainder keeps the count within kDumps: a first byte of 0x0A offers no SHA-1, sets the
  // CRC-32 flag and gives both dumps.
  info.known_dump_count = (data[0] >> 2) % 3;
  info.requirement_note = "Check the dump.";
  // The model is reused between runs, so clearing it keeps one input's result out of the next.
  memset(model.get(), 0, sizeof *model);
  lm_copy_game_info(model.get(), &info);
  lm_identify_rom(model.get(), data, size);
  if (model->verification < 1 || model->verification > 5) __builtin_trap();
  if (strnlen(model->verification_text, sizeof model->verification_text) == sizeof model->verification_text)
    __builtin_trap();
  char report[4096];
  launcher_model_rom_report(model.get(), report, sizeof report);
  return 0;
}
