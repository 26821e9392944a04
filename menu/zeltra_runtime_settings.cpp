// The standard settings rows shared by the games that use the runtime menu, chosen by a bit mask.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "menu/zeltra_runtime_ui.h"

namespace {

// Builds a runtime menu from a table of standard rows, picked by the bits in the config, followed
// by the caller's extra rows. zeltra_runtime_ui_create_standard sizes and allocates the arrays,
// copies the chosen rows in table order, replaces the placeholder limits and view modes with the
// config's, and creates the model from the result. The arrays then pass to the model; on failure
// they are freed and null is returned.
const char* const kFullscreenChoices[] = {"Windowed", "Borderless", "Exclusive"};
const char* const kTextureFilterChoices[] = {"Nearest", "Linear"};
const char* const kFmvFilterChoices[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

struct Row {
  // Position in the config's rows mask. Rows may share a bit, as the two for bit 19 do, but the
  // capacity calculation must then count the additional row.
  int bit;
  const char* id;
  const char* section;
  const char* label;
  const char* help;
  uint32_t kind;
  int32_t min, max, step;  // max -1: window-scale maximum, -2: resolution-scale maximum, -3: slot maximum
  // A label is looked up by value minus min, so the count has to cover the whole range: 0 to 2
  // needs three labels.
  const char* const* choices;
  uint64_t choice_count;
  // Copied into a separate array under the item's index, not into the item itself.
  const char* prompt;
};

// Items keep this order, not the order of the bits: the state slot with bit 21 comes between bits
// 12 and 13. The view mode row has no labels here because they depend on the config.
const Row kRows[] = {
    {0, "display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.", ZRUI_CHOICE, 0, 2, 1,
     kFullscreenChoices, 3, nullptr},
    {1, "display.window_scale", "Display", "Window scale", "Resize the window in native-size steps.", ZRUI_RANGE, 1, -1,
     1, nullptr, 0, nullptr},
    {2, "display.view_mode", "Display", "View mode", "Native, fixed widescreen, or live window aspect.", ZRUI_CHOICE, 0,
     2, 1, nullptr, 0, nullptr},
    {3, "display.widescreen_hud", "Display", "Edge HUD", "Anchor status groups to widescreen edges.", ZRUI_TOGGLE, 0, 1,
     1, nullptr, 0, nullptr},
    {19, "display.menu_dim", "Display", "Game dimming", "How dark the game gets behind a menu.", ZRUI_RANGE, 0, 100, 10,
     nullptr, 0, nullptr},
    {19, "display.menu_opacity", "Display", "Menu opacity", "How solid the menus' backgrounds are.", ZRUI_RANGE, 0, 100,
     10, nullptr, 0, nullptr},
    {4, "graphics.integer_scale", "Graphics", "Integer scaling", "Snap output to whole native-pixel multiples.",
     ZRUI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {5, "graphics.linear_filter", "Graphics", "Linear filter", "Smooth the final game image.", ZRUI_TOGGLE, 0, 1, 1,
     nullptr, 0, nullptr},
    {6, "graphics.texture_filter", "Graphics", "Texture filtering", "Choose nearest or linear sampling.", ZRUI_CHOICE,
     0, 1, 1, kTextureFilterChoices, 2, nullptr},
    {16, "graphics.fmv_filter", "Graphics", "FMV filtering", "Choose how full-motion video is scaled up.", ZRUI_CHOICE,
     0, 3, 1, kFmvFilterChoices, 4, nullptr},
    {7, "graphics.resolution_scale", "Graphics", "Resolution scale", "Set the internal rendering resolution.",
     ZRUI_RANGE, 1, -2, 1, nullptr, 0, nullptr},
    {8, "graphics.color_correction", "Graphics", "Color correction", "Use display-aware handheld color correction.",
     ZRUI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {9, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", "Simulate the original LCD response.", ZRUI_TOGGLE, 0, 1,
     1, nullptr, 0, nullptr},
    {10, "audio.enabled", "Audio", "Audio", "Enable or mute game audio output.", ZRUI_TOGGLE, 0, 1, 1, nullptr, 0,
     nullptr},
    {11, "audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", ZRUI_RANGE, 0, 100, 5, nullptr, 0,
     nullptr},
    {12, "system.resume", "System", "Resume game", "Close settings and return to the game.", ZRUI_ACTION, 0, 0, 0,
     nullptr, 0, nullptr},
    {21, "system.state_slot", "System", "State slot", "The slot Save state and Load state use.", ZRUI_RANGE, 1, -3, 1,
     nullptr, 0, nullptr},
    {13, "system.save_state", "System", "Save state", "Save the current state.", ZRUI_ACTION, 0, 0, 0, nullptr, 0,
     nullptr},
    {14, "system.load_state", "System", "Load state", "Load the current state slot.", ZRUI_ACTION, 0, 0, 0, nullptr, 0,
     nullptr},
    {20, "system.pause_in_menu", "System", "Pause in menu", "Hold the game while a menu is open.", ZRUI_TOGGLE, 0, 1, 1,
     nullptr, 0, nullptr},
    {15, "system.reset", "System", "Reset game", "Reset the emulated machine.", ZRUI_ACTION, 0, 0, 0, nullptr, 0,
     nullptr},
    {17, "system.return_to_launcher", "System", "Return to launcher", "Close the game, open the launcher. Press twice.",
     ZRUI_ACTION, 0, 0, 0, nullptr, 0, "Press again for the launcher"},
    {18, "system.quit", "System", "Quit game", "Close the game. Press twice.", ZRUI_ACTION, 0, 0, 0, nullptr, 0,
     "Press again to quit"},
};

}  // namespace

// The strings are not copied: row labels, view labels and those inside extra items are kept as
// pointers, so the caller's strings must outlive the menu.
ZeltraRuntimeUi* zeltra_runtime_ui_create_standard(const ZeltraRuntimeUiStandard* config) {
  if (!config) return nullptr;
  const uint64_t flags = config->rows;
  // An upper bound: one per set bit, one more for the second row of bit 19, and the extras. Bits 0
  // and 19 alone give 2 + 1 = 3. A bit without a row merely leaves a spare entry, since the real
  // count is n.
  const uint64_t capacity =
      uint64_t(std::popcount(flags)) + ((flags >> 19) & 1) + (config->extra ? config->extra_count : 0);
  if (capacity == 0) return nullptr;
  // Zeroed memory matters, because the fill loop leaves some fields unset, such as choice_values
  // for rows other than the view mode.
  auto* items = static_cast<ZeltraRuntimeUiItem*>(std::calloc(capacity, sizeof(ZeltraRuntimeUiItem)));
  const char** prompts = nullptr;
  char** view_labels = nullptr;
  int32_t* view_values = nullptr;
  bool ok = items != nullptr;
  // This mask must cover the bit of each row that has a prompt, since the fill loop writes to
  // prompts without a null check.
  if (ok && (flags & ((1ull << 17) | (1ull << 18)))) {
    prompts = static_cast<const char**>(std::calloc(capacity, sizeof(char*)));
    ok = prompts != nullptr;
  }
  uint64_t view_count = 0;
  if (ok && (flags & (1ull << 2))) {
    // Native is counted regardless of the mask, and the loop below must select by the same rule. A
    // mask of 4 gives two entries: Native with value 0 and Adaptive with value 2.
    view_count = 1 + ((config->view_modes >> 1) & 1) + ((config->view_modes >> 2) & 1);
    view_labels = static_cast<char**>(std::calloc(view_count, sizeof(char*)));
    view_values = static_cast<int32_t*>(std::calloc(view_count, sizeof(int32_t)));
    ok = view_labels && view_values;
    if (ok) {
      static const char* const kNames[3] = {"Native", "16:9 fixed", "Adaptive"};
      uint64_t k = 0;
      for (int32_t mode = 0; mode < 3; ++mode) {
        if (mode > 0 && !((config->view_modes >> mode) & 1)) continue;
        const char* label = config->view_labels[mode] ? config->view_labels[mode] : kNames[mode];
        // The cast only fits the array's type; the text is not written to, and cleanup frees the
        // array but not the strings.
        view_labels[k] = const_cast<char*>(label);
        view_values[k++] = mode;
      }
    }
  }
  // One exit for all failed allocations; free accepts null, so it does not matter which of them
  // failed.
  if (!ok) {
    std::free(items);
    std::free(prompts);
    std::free(view_labels);
    std::free(view_values);
    return nullptr;
  }
  // Zero or a negative number in the config selects the default for each of these limits.
  const int32_t scale_max = config->window_scale_max > 0 ? config->window_scale_max : 8;
  const int32_t res_max = config->resolution_scale_max > 0 ? config->resolution_scale_max : 8;
  const int32_t slot_max = config->state_slot_max > 0 ? config->state_slot_max : 10;
  uint64_t n = 0;
  for (const Row& r : kRows) {
    if (!((flags >> r.bit) & 1)) continue;
    ZeltraRuntimeUiItem& it = items[n];
    it.id = r.id;
    it.section = r.section;
    it.label = r.label;
    it.help = r.help;
    it.kind = r.kind;
    it.min = r.min;
    // Negative maximums in the table are placeholders, so a row cannot use -1, -2 or -3 as a real
    // limit.
    it.max = r.max == -1 ? scale_max : r.max == -2 ? res_max : r.max == -3 ? slot_max : r.max;
    it.step = r.step;
    it.choices = r.choices;
    it.choice_count = r.choice_count;
    // The limits stay 0 to 2, because the setting holds the mode number and not the position in
    // the list; choice_values translates between them.
    if (r.bit == 2) {
      it.choices = view_labels;
      it.choice_count = view_count;
      it.choice_values = view_values;
    }
    // Uses the same n as the item, so it has to come before the increment.
    if (r.prompt) prompts[n] = r.prompt;
    ++n;
  }
  // Appended after the standard rows as shallow copies. A null extra pointer adds nothing,
  // matching the capacity calculation.
  for (uint64_t i = 0; config->extra && i < config->extra_count; ++i) items[n++] = config->extra[i];
  // A local copy leaves the config untouched; items or a count set in its desc are replaced.
  ZeltraRuntimeUiDesc desc = config->desc;
  desc.items = items;
  desc.item_count = n;
  ZeltraRuntimeUi* ui = zeltra_runtime_ui_create(&desc);
  if (!ui) {
    std::free(items);
    std::free(prompts);
    std::free(view_labels);
    std::free(view_values);
    return nullptr;
  }
  // Handed over only after creation succeeded, so the failure branch above remains the sole owner
  // until then and frees each array once.
  ui->owned_items = items;
  ui->owned_view_labels = view_labels;
  ui->owned_view_values = view_values;
  ui->prompts = prompts;
  return ui;
}
