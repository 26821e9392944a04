// Test-only program: one launcher run for the NES game with the test netplay service handed over,
// driven by LNG_SCRIPT; prints the result, the session words the launch record received and the
// service's recorded calls as JSON. With "cards" the test card service is handed over too, over two
// new cards in FOLDER (one save on the first), and the memory-card manager opens in the first frame.
//   netplay_testhost FOLDER IMAGE [cards]
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "../../fakes/fake_cards.h"
#include "../../fakes/fake_netplay.h"
#include "../../support/standin_game_info.h"
#include "launcher/media/card_manager.h"
#include "launcher/model/launcher_records.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_entry.h"

namespace {

std::string json_text(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 32) out += c;
  }
  return out;
}

void open_manager(void*, LauncherModel* model, LauncherPlatform*, int32_t phase) {
  if (phase == 0 && !card_manager_ui::is_open()) card_manager_ui::open(model);
}

}  // namespace

extern "C" int32_t zeltraui_memcard_format_file(const char* path);

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: netplay_testhost FOLDER IMAGE\n");
    return 2;
  }
  std::string config = std::string(argv[1]) + "/settings.ini";
  fakes::FakeNetplay fake;
  fake.peer_joins_after = 20;  // a guest arrives a few frames after the room opens
  fake.guest_rtt = 80;
  fake.session[3] = 0x5EED;
  LauncherGameInfo info = standin_game_info();
  info.host_keeps_media = 1;
  info.config_path = config.c_str();
  info.netplay_offered = 1;
  info.netplay = &fake.cb;
  std::unique_ptr<LauncherSettings> settings(new LauncherSettings);
  memset(settings.get(), 0, sizeof *settings);
  fakes::FakeCards cards;
  if (argc > 3 && strcmp(argv[3], "cards") == 0) {
    for (int k = 0; k < 2; k++) {
      std::string path = std::string(argv[1]) + (k ? "/two.mcd" : "/one.mcd");
      zeltraui_memcard_format_file(path.c_str());
      if (k == 0) {
        // One save on the first card, so its list is drawn.
        std::vector<uint8_t> image(131072);
        FILE* f = fopen(path.c_str(), "r+b");
        if (f && fread(image.data(), 1, image.size(), f) == image.size()) {
          fakes::FakeCards::add_save(image, 1, "BASLUS-00001GRAVEN");
          fseek(f, 0, SEEK_SET);
          fwrite(image.data(), 1, image.size(), f);
        }
        if (f) fclose(f);
      }
      snprintf(settings->memcard_path[k], sizeof settings->memcard_path[k], "%s", path.c_str());
    }
    info.card_service = &cards.api;
    zeltra_launcher_set_host_frame_hook(open_manager, nullptr);
  }
  char out[1024] = "";
  int32_t result =
      zeltra_launcher_run_window("Netplay test host", settings.get(), &info, nullptr, argv[2], out, sizeof out);
  std::string calls;
  for (const std::string& c : fake.calls) calls += (calls.empty() ? "\"" : ", \"") + json_text(c) + "\"";
  printf("{\"result\": %d, \"out\": \"%s\", \"session0\": %llu, \"session3\": %llu, \"calls\": [%s]}\n", result,
         json_text(out).c_str(), static_cast<unsigned long long>(settings->netplay_launch[0]),
         static_cast<unsigned long long>(settings->netplay_launch[3]), calls.c_str());
  return 0;
}
