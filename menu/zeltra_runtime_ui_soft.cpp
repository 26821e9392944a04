// The runtime menu's dependency-free front end: drawn straight into 0xAARRGGBB pixels with a
// built-in 5 x 7 font in whole layout units, and pointer presses hit-tested on the same layout.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/shell/launcher_theme.h"
#include "menu/zeltra_runtime_ui.h"

namespace {

// Shape shared by the characters that have none of their own, both in the table and outside its
// range.
constexpr uint64_t kSub = 0x100420a2eull;
// Characters 32 to 95; row r of a glyph in bits 5r..5r+4, the leftmost pixel in the highest bit.
constexpr uint64_t kGlyphs[64] = {
    0x0,         0x100421084, kSub,        0x15f52bea,  kSub,        0x460821051, kSub,        0x884,
    0x88842082,  0x208210888, kSub,        0x84f9080,   0x10c600000, 0xf8000,     0x18c000000, 0x410820841,
    0x3a39ace2e, 0x388421184, 0x7d041062e, 0x78217043e, 0x85f928c2,  0x7821f421f, 0x3a31f420e, 0x21082083f,
    0x3a317462e, 0x38217c62e, 0x8401080,   kSub,        0x88882082,  0x1f07c00,   0x208208888, 0x10041062e,
    kSub,        0x4631fc62e, 0x7a31f463e, 0x3a308422e, 0x7a318c63e, 0x7e10f421f, 0x4210f421f, 0x3e31bc22e,
    0x4631fc631, 0x38842108e, 0x325210847, 0x4654c5251, 0x7e1084210, 0x4631ad771, 0x46319d731, 0x3a318c62e,
    0x4210f463e, 0x36558c62e, 0x4654f463e, 0x78217420f, 0x10842109f, 0x3a318c631, 0x11518c631, 0x2ab5ac631,
    0x462a22a31, 0x108422a31, 0x7e082083f, 0x39084210e, kSub,        0x38421084e, kSub,        0x7c0000000,
};

// Geometry of one frame in pixels, apart from the touch flag and the row counts. The u field is
// the pixel size of one layout unit. Drawing and hit-testing both take it from layout(), which
// keeps what is seen and what is hit in step.
struct Layout {
  int32_t u, touch, second;
  int32_t px, py, pw, ph;
  int32_t header, list_top, list_bottom, row_h, visible;
  int32_t button_w, button_h, button_y;
  int32_t count, first;
};

struct Canvas {
  uint32_t* pixels;
  int32_t w, h, stride;  // stride in pixels
};

// Packs to 0x00RRGGBB, cutting fractions: 0.5 becomes 127. The top byte stays zero because fill
// sets it.
uint32_t rgb(const LngColor& c) {
  const auto ch = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

// Clips to the canvas, so callers may pass boxes that hang over an edge or have no size. Alpha of
// 0 or less draws nothing, more than 255 counts as 255, and every written pixel ends up opaque.
void fill(const Canvas& cv, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color, int32_t alpha) {
  const int32_t x0 = std::max(0, x), y0 = std::max(0, y);
  const int32_t x1 = std::min(cv.w, x + w), y1 = std::min(cv.h, y + h);
  if (alpha <= 0 || x0 >= x1 || y0 >= y1) return;
  alpha = std::min(alpha, 255);
  for (int32_t yy = y0; yy < y1; ++yy) {
    uint32_t* row = cv.pixels + size_t(yy) * size_t(cv.stride);
    for (int32_t xx = x0; xx < x1; ++xx) {
      if (alpha == 255) {
        row[xx] = 0xFF000000u | color;
        continue;
      }
      const uint32_t p = row[xx];
      uint32_t out = 0xFF000000u;
      // Blends blue, green and red in turn. At alpha 128, 200 over 100 gives (200 * 128 + 100 *
      // 127) / 255 = 150.
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t c = (color >> shift) & 0xFF, d = (p >> shift) & 0xFF;
        out |= ((c * uint32_t(alpha) + d * uint32_t(255 - alpha)) / 255) << shift;
      }
      row[xx] = out;
    }
  }
}

// The frame lies inside the box. The side bars leave out the corners, which would otherwise be
// blended twice at a partial alpha.
void outline(const Canvas& cv, int32_t x, int32_t y, int32_t w, int32_t h, int32_t t, uint32_t color, int32_t a) {
  fill(cv, x, y, w, t, color, a);
  fill(cv, x, y + h - t, w, t, color, a);
  fill(cv, x, y + t, t, h - 2 * t, color, a);
  fill(cv, x + w - t, y + t, t, h - 2 * t, color, a);
}

// Lower case is drawn as capitals. The range test must come before the lookup, since the table has
// only 64 entries.
uint64_t glyph(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (c < 32 || c > 95) return kSub;
  return kGlyphs[c - 32];
}

// Characters drawn (bytes of 128 and above take no room).
int32_t text_chars(const char* s) {
  int32_t n = 0;
  for (; s && *s; ++s)
    if (static_cast<unsigned char>(*s) < 128) ++n;
  return n;
}

void text(const Canvas& cv, int32_t x, int32_t y, const char* s, uint32_t color, int32_t clip, int32_t u) {
  for (; s && *s; ++s) {
    const unsigned char c = static_cast<unsigned char>(*s);
    if (c >= 128) continue;
    // Stops before the first character that would cross the clip edge, so no glyph is cut in half.
    if (x + 5 * u > clip) return;
    const uint64_t g = glyph(c);
    // The bit for row 0, column 0 is bit 4. Each set bit becomes a square of u by u pixels.
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < 5; ++col)
        if ((g >> (5 * r + (4 - col))) & 1) fill(cv, x + col * u, y + r * u, u, u, color, 255);
    // Five units of glyph and one of gap; the width sums elsewhere rely on 6 units per character.
    x += 6 * u;
  }
}

// Worked out afresh from the size and the menu state on each call, so a pointer event must come
// with the same width and height as the drawn frame to hit the same rows.
Layout layout(const ZeltraRuntimeUi* ui, int32_t W, int32_t H) {
  Layout L{};
  // A height of 720 gives 3 pixels per unit; small heights still get 1.
  L.u = std::max(1, H / 224);
  const int32_t u = L.u;
  L.touch = (ui->desc.touch_controls & 1) ? 1 : 0;
  L.pw = std::max(1, std::min(244 * u, W - 12 * u));
  L.px = (W - L.pw) / 2;
  L.py = 6 * u;
  L.ph = H - 12 * u;
  char page[256] = "";
  if (ui->folder[0]) zeltra_runtime_ui_page_title(ui, page, sizeof page);
  const char* title = ui->desc.title && ui->desc.title[0] ? ui->desc.title : "Settings";
  const char* side = ui->folder[0] ? page : ui->desc.subtitle ? ui->desc.subtitle : "";
  // Title and side text share a line if both fit with a 4-unit gap. At u = 1 and a panel 244 wide
  // there is room for 228, so 20 + 20 characters need 244 and the side text moves down 10 units,
  // along with the list.
  L.second = (text_chars(title) + text_chars(side)) * 6 * u + 4 * u > L.pw - 16 * u ? 10 * u : 0;
  L.header = L.second ? 48 * u : 38 * u;
  L.list_top = L.header;
  // Panel bottom minus the footer, which holds the buttons on touch layouts and the hint and
  // status lines otherwise.
  L.list_bottom = 6 * u + (H - 12 * u) - (L.touch ? 32 : 28) * u;
  L.row_h = (L.touch ? 26 : 15) * u;
  // At height 720 without touch the list runs from 114 to 618 with rows of 45, so 11 rows fit. At
  // least one row is kept even when the panel is too low.
  L.visible = std::max(1, (L.list_bottom - L.list_top) / L.row_h);
  // The four buttons share the inner width less three gaps of 4 units.
  L.button_w = (L.pw - 16 * u - 12 * u) / 4;
  L.button_h = 22 * u;
  L.button_y = L.list_bottom + u;
  L.count = int32_t(zeltra_runtime_ui_view_row_count(ui));
  const int32_t sel = zeltra_runtime_ui_view_selected_row(ui);
  // Scrolls just far enough to make the selected row the last visible one: with 11 visible and row
  // 15 selected, the list starts at row 5.
  L.first = sel < L.visible ? 0 : sel - L.visible + 1;
  return L;
}

// The kinds that get minus and plus boxes on touch layouts. Sections and folders pass null and get
// none.
bool adjustable(const ZeltraRuntimeUiItem* item) {
  return item && (item->kind == ZRUI_TOGGLE || item->kind == ZRUI_RANGE || item->kind == ZRUI_CHOICE);
}

// Shows the title, if there is one, and the body's lines, eight in all at most; further lines are
// dropped. The box is as wide as the longest line, up to 2 units less than the canvas.
void draw_toast(const ZeltraRuntimeUi* ui, const Canvas& cv, const LauncherTheme& t, int32_t u) {
  if (!zeltra_runtime_ui_toast_visible(ui)) return;
  char lines[8][320];
  int n = 0;
  if (ui->toast_title[0]) std::snprintf(lines[n++], sizeof lines[0], "%s", ui->toast_title);
  for (const char* p = ui->toast_body; *p && n < 8;) {
    const char* nl = std::strchr(p, '\n');
    const size_t len = nl ? size_t(nl - p) : std::strlen(p);
    if (len == 0) break;  // an empty line ends the list
    std::snprintf(lines[n++], sizeof lines[0], "%.*s", int(len), p);
    if (!nl) break;
    p = nl + 1;
  }
  if (n == 0) return;
  int32_t longest = 0;
  for (int i = 0; i < n; ++i) longest = std::max(longest, text_chars(lines[i]));
  const int32_t bw = std::min(6 * u * longest + 8 * u, cv.w - 2 * u);
  const int32_t bx = (cv.w - bw) / 2, by = 4 * u, bh = 9 * u * n + 6 * u;
  fill(cv, bx, by, bw, bh, rgb(t.panel), int32_t(230 * ui->opacity));
  outline(cv, bx, by, bw, bh, std::max(1, u / 2), rgb(t.accent2), 255);
  for (int i = 0; i < n; ++i) {
    const uint32_t color = i == 0 && ui->toast_title[0] ? rgb(t.accent2) : rgb(t.text);
    text(cv, bx + 4 * u, 8 * u + 9 * u * i, lines[i], color, bx + bw - 4 * u, u);
  }
}

}  // namespace

// The stride is given in bytes and must cover at least width pixels. While the menu is open each
// call also counts the status line down by one, so its lifetime is measured in drawn frames.
void zeltra_runtime_ui_render_argb8888(ZeltraRuntimeUi* ui, uint32_t* pixels, int32_t width, int32_t height,
                                       int32_t stride) {
  if (!ui || !pixels || width <= 0 || height <= 0 || stride < 4 * width) return;
  const Canvas cv{pixels, width, height, stride / 4};
  LauncherTheme t{};
  launcher_theme_for_game(&t, ui->desc.theme_game_id);
  if (!ui->open) {
    // No layout exists for a closed menu, so the unit is worked out here by the same formula.
    draw_toast(ui, cv, t, std::max(1, height / 224));
    return;
  }
  const Layout L = layout(ui, width, height);
  const int32_t u = L.u;
  // Scaled so that the default dim of 150/255 gives an alpha of about 130; a dim of 1 gives about
  // 221.
  fill(cv, 0, 0, width, height, 0, std::min(255, int32_t(130.0f * ui->dim / (150.0f / 255.0f))));
  fill(cv, L.px, L.py, L.pw, L.ph, rgb(t.panel), int32_t(238 * ui->opacity));
  outline(cv, L.px, L.py, L.pw, L.ph, u, rgb(t.accent2), 255);
  const int32_t left = L.px + 8 * u, clip = L.px + L.pw - 8 * u;
  const char* title = ui->desc.title && ui->desc.title[0] ? ui->desc.title : "Settings";
  text(cv, left, L.py + 8 * u, title, rgb(t.accent2), clip, u);
  char page[256] = "";
  if (ui->folder[0]) zeltra_runtime_ui_page_title(ui, page, sizeof page);
  const char* side = ui->folder[0] ? page : ui->desc.subtitle ? ui->desc.subtitle : "";
  if (side[0]) {
    // Right-aligned; the extra u takes back the gap after the last character. Text that is too
    // long starts at the left edge and is clipped on the right.
    const int32_t sx = std::max(left, clip - 6 * u * text_chars(side) + u);
    text(cv, sx, L.py + 8 * u + L.second, side, rgb(t.text_muted), clip, u);
  }
  fill(cv, left, L.py + 24 * u + L.second, L.pw - 16 * u, u, rgb(t.border), 255);

  const int32_t selected = zeltra_runtime_ui_view_selected_row(ui);
  for (int32_t i = 0; i < L.visible && L.first + i < L.count; ++i) {
    const int32_t index = L.first + i;
    ZeltraRuntimeUiRow row;
    if (!zeltra_runtime_ui_view_row(ui, size_t(index), &row)) continue;
    // The band starts 3 units above the text. The pointer code repeats this formula, so both must
    // change together.
    const int32_t top = L.list_top - 3 * u + i * L.row_h;
    const int32_t ty = top + 3 * u;
    const bool sel = index == selected;
    if (sel) fill(cv, L.px + 4 * u, top, L.pw - 8 * u, L.row_h, rgb(t.control_hovered), 255);
    if (!row.item) {  // a section or a folder
      text(cv, left, ty, row.label, sel ? rgb(t.text) : rgb(t.text_muted), clip - 6 * u, u);
      text(cv, clip - 5 * u, ty, ">", sel ? rgb(t.accent2) : rgb(t.text_muted), clip, u);
      continue;
    }
    // A disabled row can still show the selection band, but its text stays muted.
    const bool lit = sel && row.enabled;
    const int32_t vw = 6 * u * text_chars(row.value);
    if (L.touch && adjustable(row.item)) {
      const int32_t box = 22 * u, by = top + 2 * u;
      const int32_t plus_x = clip - box;
      // Places the boxes from the right: plus, the value with 4 units on each side, then minus.
      // With u = 1 and the value "10", minus_x is plus_x - 8 - 12 - 22. The pointer code does the
      // same sum, so the minus box moves with the value's length in both.
      const int32_t value_x = plus_x - 8 * u - vw;
      const int32_t minus_x = value_x - box;
      outline(cv, plus_x, by, box, box, u, rgb(t.border), 255);
      outline(cv, minus_x, by, box, box, u, rgb(t.border), 255);
      text(cv, plus_x + (box - 5 * u) / 2, by + (box - 7 * u) / 2, "+", rgb(t.text), plus_x + box, u);
      text(cv, minus_x + (box - 5 * u) / 2, by + (box - 7 * u) / 2, "-", rgb(t.text), minus_x + box, u);
      text(cv, value_x + 4 * u, ty, row.value, lit ? rgb(t.accent2) : rgb(t.text_muted), plus_x, u);
      text(cv, left, ty, row.label, lit ? rgb(t.text) : rgb(t.text_muted), minus_x - 8 * u, u);
    } else {
      text(cv, left, ty, row.label, lit ? rgb(t.text) : rgb(t.text_muted), clip - vw - 8 * u, u);
      text(cv, clip - vw, ty, row.value, lit ? rgb(t.accent2) : rgb(t.text_muted), clip, u);
    }
  }

  static const char* const kButtons[4] = {"BACK", "UP", "DOWN", "CLOSE"};
  if (L.touch) {
    for (int i = 0; i < 4; ++i) {
      const int32_t bx = L.px + 8 * u + i * (L.button_w + 4 * u);
      outline(cv, bx, L.button_y, L.button_w, L.button_h, u, rgb(t.border), 255);
      // Leaves out the gap after the last character for true centring: "UP" is 2 * 6 - 1 = 11
      // units wide.
      const int32_t tw = 6 * u * text_chars(kButtons[i]) - u;
      text(cv, bx + (L.button_w - tw) / 2, L.button_y + (L.button_h - 7 * u) / 2, kButtons[i], rgb(t.text),
           bx + L.button_w, u);
    }
  } else {
    const char* hint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
    if (ui->in_page && L.count > 0) {
      char name[8];
      // Only null or not matters here: a null item means a folder row, which gets its own hint.
      const ZeltraRuntimeUiItem* item = zeltra_runtime_ui_page_entry(ui, size_t(selected), name, sizeof name);
      if (!item)
        hint = "ENTER OPEN  ESC BACK";
      else if (item->help && item->help[0])
        hint = item->help;
    }
    text(cv, left, L.list_bottom + 4 * u, hint, rgb(t.text_muted), clip, u);
  }
  if (ui->status_ttl > 0) {
    text(cv, left, L.list_bottom + (L.touch ? -9 : 14) * u, ui->status, rgb(t.accent2), clip, u);
    // Reaching zero hides the text and also ends a waiting confirmation, which counts only while
    // this is above zero.
    --ui->status_ttl;
  }
  // Drawn last so that the toast lies over the menu.
  draw_toast(ui, cv, t, u);
}

// Acts on release, and only if press and release hit the same target. Target codes are 0 for
// nothing, 1 for a row, 2 for minus, 3 for plus and 4 to 7 for the buttons from left to right. An
// open menu takes every pointer event, including those beside the panel.
int zeltra_runtime_ui_handle_pointer(ZeltraRuntimeUi* ui, int32_t width, int32_t height, int32_t x, int32_t y,
                                     int32_t phase) {
  if (!ui) return 0;
  if (!ui->open || phase < 0 || width <= 0 || height <= 0) {
    // A cancel, a closed menu or an empty size forgets the held press, so a later release cannot
    // fire it.
    ui->pointer_pressed = 0;
    return ui->open ? 1 : 0;
  }
  const Layout L = layout(ui, width, height);
  const int32_t u = L.u;
  int32_t code = 0, row = 0;
  const bool in_panel = x >= L.px && x < L.px + L.pw && y >= L.py && y < L.py + L.ph;
  if (L.touch && in_panel && y >= L.button_y && y < L.button_y + L.button_h) {
    for (int i = 0; i < 4 && !code; ++i) {
      const int32_t bx = L.px + 8 * u + i * (L.button_w + 4 * u);
      if (x >= bx && x < bx + L.button_w) code = 4 + i;
    }
  }
  for (int32_t i = 0; !code && i < L.visible && L.first + i < L.count; ++i) {
    const int32_t top = L.list_top - 3 * u + i * L.row_h;
    if (y < top || y >= top + L.row_h || x < L.px + 4 * u || x >= L.px + L.pw - 4 * u) continue;
    const int32_t index = L.first + i;
    ZeltraRuntimeUiRow r;
    zeltra_runtime_ui_view_row(ui, size_t(index), &r);
    // A disabled row that navigation skips cannot be tapped either; the code stays 0 and the
    // release does nothing.
    if (ui->in_page && (ui->desc.skip_disabled & 1) && r.item && !r.enabled) break;
    code = 1;
    row = index;
    if (L.touch && ui->in_page && adjustable(r.item)) {
      const int32_t box = 22 * u, by = top + 2 * u;
      const int32_t plus_x = L.px + L.pw - 8 * u - box;
      const int32_t minus_x = plus_x - 8 * u - 6 * u * text_chars(r.value) - box;
      // Inside the row but outside both boxes the code stays 1, a plain tap on the row.
      if (y >= by && y < by + box) {
        if (x >= plus_x && x < plus_x + box)
          code = 3;
        else if (x >= minus_x && x < minus_x + box)
          code = 2;
      }
    }
  }
  if (phase == 1) {
    // A second press before the release is ignored; the first target stays the one to match.
    if (!ui->pointer_pressed) {
      ui->pointer_pressed = 1;
      ui->pointer_code = code;
      ui->pointer_row = row;
    }
    return 1;
  }
  // Sliding from row 2 to row 3, or from the minus box to the label beside it, makes the code or
  // row differ and drops the tap.
  const bool match = ui->pointer_pressed && ui->pointer_code == code && ui->pointer_row == row;
  ui->pointer_pressed = 0;
  if (!match || code == 0) return 1;
  switch (code) {
    case 4:
      // Sent as a fresh key press, so the button follows the same rules as the key.
      zeltra_runtime_ui_handle_input(ui, ZRUI_IN_BACK, 1, 0);
      break;
    case 5:
      zeltra_runtime_ui_handle_input(ui, ZRUI_IN_UP, 1, 0);
      break;
    case 6:
      zeltra_runtime_ui_handle_input(ui, ZRUI_IN_DOWN, 1, 0);
      break;
    case 7:
      zeltra_runtime_ui_close(ui);
      break;
    default:
      if (!ui->in_page) {
        zeltra_runtime_ui_enter_section(ui, row);
        break;
      }
      // The selection must move first, because adjust_current works on the selected row.
      ui->selected = row;
      {
        char name[8];
        const ZeltraRuntimeUiItem* item = zeltra_runtime_ui_page_entry(ui, size_t(row), name, sizeof name);
        if (!item) {
          zeltra_runtime_ui_enter_folder(ui, row);
        } else if (code == 2 || code == 3) {
          zeltra_runtime_ui_adjust_current(ui, code == 2 ? -1 : 1, 0, 0);
        } else if (item->kind == ZRUI_TOGGLE || item->kind == ZRUI_ACTION) {
          // A plain tap flips a toggle or runs an action. On a range, choice or text row it only
          // moves the selection.
          zeltra_runtime_ui_adjust_current(ui, 1, 1, 0);
        }
      }
      break;
  }
  return 1;
}
