/*
 * Draws fifteen squares in a row, coloured by mask bits 0 to 14, then reserves their space in the
 * layout.
 */
#include "launcher/media/memcard_block_strip.h"

#include <imgui.h>

#include <algorithm>

#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_theme.h"

void memcard_block_strip(const LauncherTheme* t, uint16_t used_mask) {
  const float gap = 4;
  // The 56 is 14 gaps of 4: a width of 326 gives 18, and less shrinks the squares.
  const float size = std::min(18.0f, (ImGui::GetContentRegionAvail().x - 56) / 15);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 at = ImGui::GetCursorScreenPos();
  for (int i = 0; i < 15; i++) {
    ImVec2 a(at.x + i * (size + gap), at.y), b(a.x + size, a.y + size);
    dl->AddRectFilled(a, b, lng_col((used_mask >> i) & 1 ? t->accent : t->control), 3);
    dl->AddRect(a, b, lng_col(t->border), 3, 0, 1);
  }
  ImGui::Dummy(ImVec2(15 * size + 56, size));
}
