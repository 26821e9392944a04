// Shared widgets of the launcher's pages.
#include <imgui.h>
#include <imgui_internal.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_services.h"

// Immediate-mode drawing helpers built on Dear ImGui: buttons, labels, images, modals and
// self-sizing containers, each called anew every frame. Colours come from a theme passed in or
// from g_th with a built-in fallback, and pass through lng_col, so they follow ImGui's current
// style alpha. Shapes go straight to the window's draw list, which does not move the layout
// cursor, so such helpers also submit a Dummy or an invisible button to claim their space. State
// that outlives a call is small: this flag, which switches settings rows to a narrow two-column
// layout, and the remembered container heights.
bool g_psx_compact_settings = false;

// Returns the longest byte count up to limit that does not split a UTF-8 character. Reading limit
// + 1 bytes tells a text that fits from one that goes on, and makes text[limit] valid to inspect.
size_t lng_utf8_cut(const char* text, size_t limit) {
  if (!text) return 0;
  size_t n = strnlen(text, limit + 1);
  if (n <= limit) return n;
  // Steps back while the first dropped byte is a continuation byte. For bytes 61 C3 A9 and limit
  // 2, text[2] is A9, so n becomes 1 and the two-byte character is dropped whole.
  n = limit;
  while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
  return n;
}

// Copies with truncation at a whole character and, for a nonzero size, always terminates. A null
// text gives an empty string; memmove lets text point into out itself.
void lng_set_text(char* out, size_t size, const char* text) {
  if (!out || !size) return;
  const char* s = text ? text : "";
  size_t n = lng_utf8_cut(s, size - 1);
  memmove(out, s, n);
  out[n] = 0;
}

// GetColorU32 also multiplies in the style's alpha, so a colour computed between BeginDisabled and
// EndDisabled comes out dimmed.
uint32_t lng_col(const LngColor& c, float alpha_scale) {
  return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

static const LauncherTheme& theme_or_default() {
  // Built once, on first use, while g_th is checked on each call, so a theme set later takes
  // effect at once.
  static LauncherTheme fallback = [] {
    LauncherTheme t;
    launcher_theme_for_game(&t, nullptr);
    return t;
  }();
  return g_th ? *g_th : fallback;
}

// Keeps a popup in step with the caller's flag. On true the caller submits the contents and must
// call ImGui::EndPopup; on false it must not. Popup names are hashed with the current ID stack, so
// call it from the same ID scope each frame, including after the flag drops, or the popup is never
// closed.
bool lng_flag_modal(const char* name, bool flag, float width) {
  if (flag && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
  if (!ImGui::IsPopupOpen(name)) return false;
  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0));
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
  // CloseCurrentPopup works only between begin and end, so a cleared flag still enters the popup
  // once to shut it.
  if (!flag) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return false;
  }
  return true;
}

bool neon_cta(const char* id, const char* label, const ImVec2& size, bool enabled, bool arrow) {
  const LauncherTheme& t = theme_or_default();
  const char* text = launcher_i18n_text(label);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Taken before InvisibleButton, which moves the cursor past the button.
  ImVec2 p0 = ImGui::GetCursorScreenPos();
  ImVec2 p1(p0.x + size.x, p0.y + size.y);
  float r = t.radius_sm;
  // Has to come before the colours are computed, because lng_col bakes the style alpha into them.
  if (!enabled) ImGui::BeginDisabled();
  bool pressed = ImGui::InvisibleButton(id, size);
  bool hovered = ImGui::IsItemHovered();
  bool focused = ImGui::IsItemFocused();
  uint32_t top, bottom, border, txt;
  if (!enabled) {
    top = lng_col(t.panel_hovered);
    bottom = lng_col(t.panel);
    border = lng_col(t.border);
    txt = lng_col(t.text_muted);
  } else {
    // Glow made of stacked rectangles, largest and faintest first: n = 6 reaches 12 px out at a
    // sixth of the strength, n = 1 reaches 2 px at full strength. The overlaps add up towards the
    // button's edge.
    for (int n = 6; n >= 1; n--) {
      float a = (7 - n) / 6.0f * (hovered ? 0.16f : 0.1f);
      dl->AddRectFilled(ImVec2(p0.x - 2 * n, p0.y - 2 * n), ImVec2(p1.x + 2 * n, p1.y + 2 * n), lng_col(t.accent, a),
                        r + 2 * n);
    }
    top = lng_col(t.accent);
    bottom = lng_col(t.accent_dim);
    border = lng_col(t.accent, hovered ? 0.9f : 0.5f);
    txt = lng_col(t.accent_text);
  }
  dl->AddRectFilled(p0, p1, bottom, r);
  dl->PushClipRect(p0, p1, true);
  dl->AddRectFilledMultiColor(p0, p1, top, top, bottom, bottom);
  dl->PopClipRect();
  dl->AddRect(p0, p1, border, r, 0, 1.0f);
  if (focused && enabled)
    dl->AddRect(ImVec2(p0.x - 2, p0.y - 2), ImVec2(p1.x + 2, p1.y + 2), lng_col(t.focus_ring), r + 2, 0,
                t.focus_ring_width);
  ImVec2 ts = ImGui::CalcTextSize(text, nullptr, true);
  // The arrow takes 11 px plus a 10 px gap, and arrow and text are centred as one block. With a
  // 200 px button and 79 px of text the block is 100, so the arrow starts at 50 and the text at
  // 71.
  float block = ts.x + (arrow ? 21.0f : 0.0f);
  float x = p0.x + (size.x - block) * 0.5f;
  float cy = p0.y + size.y * 0.5f;
  if (arrow) {
    dl->AddTriangleFilled(ImVec2(x, cy - 6.05f), ImVec2(x + 11, cy), ImVec2(x, cy + 6.05f), txt);
    x += 21.0f;
  }
  // Stops at the same point as the measurement above, which also hides anything after "##".
  dl->AddText(ImVec2(x, cy - ts.y * 0.5f), txt, text, ImGui::FindRenderedTextEnd(text));
  if (!enabled) ImGui::EndDisabled();  // the whole disabled button is drawn dimmed
  return enabled && pressed;
}

// Draws a tick or a cross in a square one text line high, with all points as fractions of that
// height so it scales with the font. The colour argument affects only the cross; null means the
// theme's warn colour.
void state_mark(bool ok, const LauncherTheme* theme, const LngColor* colour) {
  const LauncherTheme& t = theme ? *theme : theme_or_default();
  float h = ImGui::GetTextLineHeight();
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float c = p.y + h / 2;
  if (ok) {
    uint32_t col = lng_col(t.good);
    ImVec2 pts[3] = {ImVec2(p.x + 0.16f * h, c), ImVec2(p.x + 0.4f * h, c + 0.26f * h),
                     ImVec2(p.x + 0.84f * h, c - 0.26f * h)};
    dl->AddPolyline(pts, 3, col, 0, 2.0f);
  } else {
    uint32_t col = lng_col(colour ? *colour : t.warn);
    dl->AddLine(ImVec2(p.x + 0.22f * h, c - 0.24f * h), ImVec2(p.x + 0.78f * h, c + 0.24f * h), col, 2.0f);
    dl->AddLine(ImVec2(p.x + 0.78f * h, c - 0.24f * h), ImVec2(p.x + 0.22f * h, c + 0.24f * h), col, 2.0f);
  }
  ImGui::Dummy(ImVec2(h, h));
}

// Must be called inside an open table, laid out for three columns. The key is translated, the
// value is shown as given.
void kv_row(const char* key, const char* value, const LauncherTheme* theme, bool show_mark, bool ok,
            const LngColor* colour) {
  const LauncherTheme& t = theme ? *theme : theme_or_default();
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  const LngColor& m = t.text_muted;
  ImGui::TextColored(ImVec4(m.r, m.g, m.b, m.a), "%s", launcher_i18n_text(key));
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(value ? value : "");
  if (ImGui::TableNextColumn() && show_mark) state_mark(ok, &t, colour);
}

void eyebrow_tracked(const char* text) {
  const LauncherTheme& t = theme_or_default();
  const char* s = launcher_i18n_text(text);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 p = ImGui::GetCursorScreenPos();
  float h = ImGui::GetTextLineHeight();
  uint32_t col = lng_col(t.accent2);
  dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * h), ImVec2(p.x + 3, p.y + 0.9f * h), col, 1.5f);
  float x = p.x + 10;
  for (const char* c = s; *c; c++) {
    dl->AddText(ImVec2(x, p.y), col, c, c + 1);
    // The draw list has no letter spacing, so the pen moves by the measured width plus 2.2 px
    // after each piece.
    x += ImGui::CalcTextSize(c, c + 1).x + 2.2f;
  }
  ImGui::Dummy(ImVec2(x - p.x, h));
  ImGui::Spacing();
}

// Leaves the cursor on the same line for the control that follows. Unlike kv_row, the theme must
// not be null.
void row_label(const char* label, const LauncherTheme* theme) {
  const LngColor& m = theme->text_muted;
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(ImVec4(m.r, m.g, m.b, m.a), "%s", launcher_i18n_text(label));
  ImGui::SameLine(0, theme->space_md);
}

// Looks up the untranslated label by exact, case-sensitive match, and returns null when there is
// no entry or the layout is compact. The result is static text, still to be translated by the
// caller.
const char* settings_label_tooltip(const char* label) {
  static const char* const kTips[][2] = {
      {"Volume", "Adjust output volume without changing game speed."},
      {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
      {"High-quality SPU", "Enhanced audio processing where supported; audible differences can be subtle."},
      {"VSync",
       "Synchronize presentation with the display to reduce tearing. This does not increase game simulation speed."},
      {"Renderer", "Choose the graphics backend. OpenGL is needed for external texture replacements."},
      {"Internal resolution", "Choose the resolution used to draw the game; higher settings require more GPU work."},
      {"Dynamic resolution", "Allow internal resolution to decrease when the GPU cannot keep up."},
      {"Lowest resolution", "Lowest resolution permitted by dynamic resolution."},
      {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
      {"FMV filtering", "Choose how original video frames are scaled. This does not add video detail."},
      {"Language", "Select the launcher interface language. The game's own language may be selected separately."},
  };
  if (!label || g_psx_compact_settings) return nullptr;
  for (auto& row : kTips)
    if (strcmp(row[0], label) == 0) return row[1];
  return nullptr;
}

// Places the label and leaves the cursor where the control goes. control_width is used only in the
// wide layout; settings_fit_w gives a width that matches either layout.
void row_label_right(const char* label, const LauncherTheme* theme, float control_width) {
  const LngColor& m = theme->text_muted;
  ImVec4 muted(m.r, m.g, m.b, m.a);
  const char* text = launcher_i18n_text(label);
  if (g_psx_compact_settings) {
    float avail = ImGui::GetContentRegionAvail().x;
    // Same column formula as in settings_fit_w; change both together. With 300 px available the
    // column is 144 px, with 500 px it stops at 190.
    float col = std::min(0.48f * avail, 190.0f);
    float x0 = ImGui::GetCursorPosX();
    float y0 = ImGui::GetCursorPosY();
    ImGui::PushTextWrapPos(x0 + col - theme->space_sm);
    ImGui::TextColored(muted, "%s", text);
    ImGui::PopTextWrapPos();
    // A wrapped label may span several lines, so y is reset to put the control beside the first
    // one.
    ImGui::SetCursorPos(ImVec2(x0 + col, y0));
    return;
  }
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(muted, "%s", text);
  const char* tip = settings_label_tooltip(label);
  if (tip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_i18n_text(tip));
  ImGui::SameLine(0, 0);
  float avail = ImGui::GetContentRegionAvail().x;
  // Pushes the control to the right edge: 400 px left and a 150 px control give a 250 px shift.
  // The shift never drops below space_md, so the control cannot touch the label.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(theme->space_md, avail - control_width));
}

// Keeps a running maximum in the float behind max_width, which the caller must initialise before
// the first label.
void settings_measure_label(void* max_width, const char* text) {
  float* w = static_cast<float*>(max_width);
  float tw = ImGui::CalcTextSize(text ? text : "").x;
  if (tw > *w) *w = tw;
}

// Call it before the label is drawn, since it measures the full row and subtracts the label
// itself.
float settings_fit_w(const char* label, const LauncherTheme* theme, float content_width, bool has_arrow) {
  float avail = ImGui::GetContentRegionAvail().x;
  if (g_psx_compact_settings) return std::min(avail - std::min(0.48f * avail, 190.0f), 230.0f);
  const ImGuiStyle& st = ImGui::GetStyle();
  float w = content_width + 2 * st.FramePadding.x + (has_arrow ? ImGui::GetFrameHeight() : 0.0f);
  w = std::max(w, 150.0f);
  float room = avail - ImGui::CalcTextSize(launcher_i18n_text(label)).x - theme->space_md;
  // A 300 px control in a 400 px row with a 120 px label and a 10 px gap shrinks to 270. The 150
  // px minimum holds even when the room is smaller.
  if (w > room) return room > 150.0f ? room : 150.0f;
  return w;
}

// Content-sized children keep last frame's height (this ImGui has no auto-resizing child).
namespace {
struct ChildHeight {
  ImGuiID id;
  float height;
};
std::vector<ChildHeight> g_child_heights;
std::vector<std::pair<ImGuiID, bool>> g_child_stack;

// The pointer leads into a vector that may reallocate when another id is added, so use it at once
// and don't store it. A new id starts at height 0.
float* child_height_slot(ImGuiID id) {
  for (auto& c : g_child_heights)
    if (c.id == id) return &c.height;
  g_child_heights.push_back({id, 0.0f});
  return &g_child_heights.back().height;
}
}  // namespace

bool begin_container(const char* id, const ImVec2& size, bool auto_height, int32_t window_flags) {
  ImVec2 s = size;
  // Hashed in the parent window and kept on the stack, because the same string would hash
  // differently inside the child.
  ImGuiID key = ImGui::GetID(id);
  if (auto_height) {
    float h = *child_height_slot(key);
    // BeginChild reads a height of 0 as "fill the remaining space", so a container not yet
    // measured starts at 1 px.
    s.y = h > 1.0f ? h : 1.0f;
    window_flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  }
  window_flags |= ImGuiWindowFlags_NavFlattened;  // the arrow keys reach its items from outside
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  bool open = ImGui::BeginChild(id, s, false, window_flags);
  ImGui::PopStyleColor();
  // Pushed even when BeginChild returns false: each begin_container needs its end_container
  // whatever the result. The stack lets containers nest.
  g_child_stack.push_back({auto_height ? key : 0, auto_height});
  return open;
}

void end_container() {
  if (!g_child_stack.empty()) {
    auto top = g_child_stack.back();
    g_child_stack.pop_back();
    if (top.second) {
      ImGuiWindow* w = ImGui::GetCurrentWindow();
      // Read before EndChild, while the child is still current. Items spanning 120 px with 8 px
      // padding give 136, which the next frame's begin_container uses.
      float content = w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y + w->WindowPadding.y * 2;
      *child_height_slot(top.first) = content;
    }
  }
  ImGui::EndChild();
}

// Drops characters from the front until the rest fits behind an ellipsis, so the end of the text
// stays visible. Like snprintf, it returns the full byte length of the chosen text, which can
// exceed what was stored: "…def" is 6 bytes, and with out_size 6 only "…de" is written while 6 is
// returned.
int elide_left(const char* text, float max_width, char* out, size_t out_size) {
  if (!out || !out_size) return 0;
  const char* s = text ? text : "";
  if (ImGui::CalcTextSize(s).x <= max_width) return snprintf(out, out_size, "%s", s);
  static const char kEllipsis[] = "\xE2\x80\xA6";
  size_t len = strlen(s);
  std::string candidate;
  for (size_t drop = 1; drop < len; drop++) {
    // Only whole characters: a candidate never starts inside one.
    if (((unsigned char)s[drop] & 0xC0) == 0x80) continue;
    // Measured whole, not cut to a scratch first: a cut candidate is the text's middle, not its end. Only
    // what is written (the caller's buffer, what gets drawn) is cut, at a whole character.
    candidate.assign(kEllipsis).append(s + drop);
    if (ImGui::CalcTextSize(candidate.c_str()).x > max_width) continue;
    size_t keep = lng_utf8_cut(candidate.c_str(), out_size - 1);
    memcpy(out, candidate.data(), keep);
    out[keep] = 0;
    return static_cast<int>(candidate.size());
  }
  // Reached when not even the last character fits beside the ellipsis.
  return snprintf(out, out_size, "%s", kEllipsis);
}

// Guards the divisions by width and height in the image helpers.
static bool texture_usable(const LauncherTexture& t) { return t.id != 0 && t.width > 0 && t.height > 0; }

void image_fit(const LauncherTexture& texture, float max_width, float max_height) {
  if (!texture_usable(texture)) {
    ImGui::Dummy(ImVec2(max_width, max_height));
    return;
  }
  // The smaller ratio keeps the aspect and fits both limits: 320x240 in 200x200 scales by 0.625 to
  // 200x150. Small images are enlarged too.
  float s = std::min(max_width / texture.width, max_height / texture.height);
  ImGui::Image((ImTextureID)(intptr_t)texture.id, ImVec2(texture.width * s, texture.height * s));
}

void image_fit_centered(const LauncherTexture& texture, float max_width, float max_height, float region_width) {
  float drawn = max_width;
  // Repeats image_fit's scaling to know the width in advance, so the two must stay the same. An
  // unusable texture is centred as its max_width placeholder.
  if (texture_usable(texture)) drawn = texture.width * std::min(max_width / texture.width, max_height / texture.height);
  float left = region_width - drawn;
  if (left > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + left * 0.5f);
  image_fit(texture, max_width, max_height);
}

void hero_boxart_centered(const LauncherTexture& texture, float height, float width) {
  const LauncherTheme& t = theme_or_default();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (texture_usable(texture)) {
    // Fits by height first, then by width if that is too wide: 600x800 at height 400 wants 300 px,
    // and with only 250 available becomes 250 by about 333.
    float w = height * texture.width / texture.height, h = height;
    if (width < w) {
      w = width;
      h = width * texture.height / texture.width;
    }
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - w) / 2);
    ImVec2 p = ImGui::GetCursorScreenPos();
    dl->AddImageRounded((ImTextureID)(intptr_t)texture.id, p, ImVec2(p.x + w, p.y + h), ImVec2(0, 0), ImVec2(1, 1),
                        IM_COL32_WHITE, 4.0f);
    dl->AddRect(p, ImVec2(p.x + w, p.y + h), lng_col(t.border), 4.0f, 0, 1.0f);
    ImGui::Dummy(ImVec2(w, h));
    return;
  }
  // Without a usable texture, a card with a simple drawn emblem takes the cover's place, so the
  // space is not left blank.
  float pw = std::min(width, 0.72f * height), ph = height;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - pw) / 2);
  ImVec2 p = ImGui::GetCursorScreenPos();
  dl->AddRectFilled(p, ImVec2(p.x + pw, p.y + ph), lng_col(t.panel_hovered), 6.0f);
  dl->AddRect(p, ImVec2(p.x + pw, p.y + ph), lng_col(t.border), 6.0f, 0, 1.0f);
  float s = 0.52f * pw;
  float bw = s, bh = 1.04f * s;
  ImVec2 b0(p.x + (pw - bw) / 2, p.y + (ph - bh) / 2);
  // The tabs are drawn before the body, which then covers their lower half and leaves only the
  // tops sticking out.
  for (float f : {0.2f, 0.44f, 0.68f}) {
    ImVec2 t0(b0.x + f * s, b0.y - 0.05f * bh);
    dl->AddRectFilled(t0, ImVec2(t0.x + 0.12f * bw, t0.y + 0.1f * bh), lng_col(t.accent), 0.03f * s);
  }
  dl->AddRectFilled(b0, ImVec2(b0.x + bw, b0.y + bh), lng_col(t.accent_dim), 0.1f * s);
  dl->AddRectFilled(ImVec2(b0.x + 0.16f * bw, b0.y + 0.3f * bh), ImVec2(b0.x + bw - 0.16f * bw, b0.y + bh - 0.16f * bh),
                    lng_col(t.panel), 0.04f * s);
  ImGui::Dummy(ImVec2(pw, ph));
}

// Draws a 10 px dot centred on the text line and stays on that line, so the next item lands 8 px
// to its right.
void draw_dot(bool filled, uint32_t fill_colour, uint32_t ring_colour) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  float h = ImGui::GetTextLineHeight();
  ImVec2 c(p.x + 5, p.y + h / 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (filled)
    dl->AddCircleFilled(c, 5.0f, fill_colour);
  else
    dl->AddCircle(c, 5.0f, ring_colour, 0, 1.5f);
  ImGui::Dummy(ImVec2(10, h));
  ImGui::SameLine(0, 8);
}
