// The built-in browser marks the chosen file's row also when the choice is a relative path.
#include <gtest/gtest.h>
#include <unistd.h>

#include "front_harness.h"

namespace {
using fronttest::Headless;

struct InFolder {
  char previous[4096] = {};
  explicit InFolder(const std::string& path) {
    if (!getcwd(previous, sizeof previous)) previous[0] = 0;
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~InFolder() {
    if (previous[0] && chdir(previous) != 0) ADD_FAILURE() << "cannot return to " << previous;
  }
};

// Vertices in the selected-row colour over every window of the frame.
int selected_row_vertices() {
  ImU32 header = ImGui::GetColorU32(ImGuiCol_Header);
  int n = 0;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    for (const ImDrawVert& v : w->DrawList->VtxBuffer)
      if (v.col == header) n++;
  return n;
}

TEST(LauncherBrowserSelection, RelativeChoiceMarksItsRow) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("game.nes"), "x");
  testutil::write_file(dir.file("other.nes"), "x");
  InFolder here(dir.path());
  struct Case {
    const char* start;
    bool marked;
  } cases[] = {{"game.nes", true}, {"./game.nes", true}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start ? c.start : "(absolute folder)");
    Headless h;  // the name field keeps its text while it has the focus
    PickRequest r;
    r.kind = 0;
    r.patterns = {"*.nes"};
    r.start_path = c.start ? c.start : dir.path();
    open_builtin_picker(nullptr, std::move(r));
    int marked = 0;
    auto body = [&] { draw_builtin_rom_picker_contents(nullptr, &h.theme, false); };
    for (int i = 0; i < 3; i++) h.frame(body);
    marked = selected_row_vertices();
    EXPECT_EQ(marked > 0, c.marked) << g_picker.selected;
    builtin_picker_finish(nullptr);
  }
}

}  // namespace
