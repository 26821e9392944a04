// Two cards made by the launcher's own empty-card writer (the first with saves) behind the test card
// service, configured in a launcher model.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../fakes/fake_cards.h"
#include "../launcher/launcher_fixture.h"
#include "launcher/media/card_manager.h"

// Builds two freshly formatted card images on disk and points a launcher model's two card slots at
// them, with the fake service answering for the card hardware. Saves are added by editing the
// first image in memory and writing it back whole, before the model learns the paths.
extern "C" int32_t zeltraui_memcard_format_file(const char* path);

namespace cardtest {

struct Cards {
  testutil::ScratchDir dir;
  fakes::FakeCards fake;
  LauncherGameInfo info = lmtest::blank_info();
  lmtest::Model m{&info};
  std::string card[2] = {dir.file("one.mcd"), dir.file("two.mcd")};
  explicit Cards(int saves_on_first = 2) {
    for (int k = 0; k < 2; k++) EXPECT_EQ(zeltraui_memcard_format_file(card[k].c_str()), 0);
    if (saves_on_first) {
      std::vector<uint8_t> image(131072);
      std::ifstream(card[0], std::ios::binary).read(reinterpret_cast<char*>(image.data()), 131072);
      for (int i = 0; i < saves_on_first; i++)
        fakes::FakeCards::add_save(image, 1 + i, i == 0 ? "BASLUS-00001ALPHA" : "BASLUS-00002BETA");
      std::ofstream(card[0], std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 131072);
    }
    m->card_service = &fake.api;
    for (int k = 0; k < 2; k++) snprintf(m->settings.memcard_path[k], 512, "%s", card[k].c_str());
  }
  // Runs before the members are destroyed, so the card manager stops while the fake service, the
  // model and the card files still exist.
  ~Cards() { card_manager_ui::shutdown(); }
};

}  // namespace cardtest
