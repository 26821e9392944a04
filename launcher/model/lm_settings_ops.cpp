// The settings rows' operations: each changes one field of the working copy within what the game offers,
// and each label operation returns the row's text (formatted labels live in one static buffer per
// operation until it is called again).
#include <string.h>

#include <initializer_list>

#include "launcher/model/launcher_model.h"
#include "mods/zeltra_launcher_cmod.h"

namespace {

// Indexed by settings.fullscreen: 0 is Off, 1 Borderless, 2 Exclusive. The label operation clamps
// to 0..2, so the order here must match the stored values.
const char* const kNames[] = {"Off", "Borderless", "Exclusive"};
// Built-in aspect names, indexed by the same 0..2 kind that launcher_model_aspect_offered tests.
// They are used when the model brings no aspect labels of its own.
const char* const kLabels[] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
const char* const kScreenKindNames[] = {"Raw", "CRT", "Composite", "Trinitron"};
// The refresh class says how many leading entries can be reached, so the order matters as much as
// the values. Entry 0 is shown as "Display refresh".
const int32_t kInterpFpsTable[] = {0, 90, 120, 144, 165, 240, 360};
// The ring of rewind intervals that launcher_model_cycle_rewind_interval steps through; after 30
// it wraps to 1.
const int32_t opts[] = {1, 4, 8, 12, 15, 30};

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// (clamp(value, 0, n-1) + 1) mod n, with a negative value counting as 0.
int32_t next_index(int32_t value, int32_t n) { return (clamp(value, 0, n - 1) + 1) % n; }

const char* text_or_empty(const char* s) { return s ? s : ""; }

// Dereferences m without a check, so callers test for null first. A true result also guarantees
// that aspect_count - 1 is a valid clamp limit.
bool has_labels(const LauncherModel* m) { return m->aspect_labels && m->aspect_count > 0; }

// Gives a count above zero for every input, null included: the profile's own list when it has
// names, otherwise the four built-in ones. Callers rely on that for the modulo and for the n - 1
// upper limit.
int32_t screen_kind_n(const LauncherModel* m) {
  const LauncherSystemProfile* p = m ? m->profile : nullptr;
  return p && p->screen_kind_names && p->screen_kind_count > 0 ? p->screen_kind_count : 4;
}

bool texture_list(const LauncherModel* m) { return m->texture_filter_values && m->texture_filter_count > 0; }

// Accepts null and demands labels, values and a positive count together, so the internal
// resolution operations can index either array after this one test.
bool internal_res(const LauncherModel* m) {
  return m && m->internal_resolution_offered && m->internal_resolution_labels && m->internal_resolution_values &&
         m->internal_resolution_count > 0;
}

// Keeps the stored id in step with a renderer index. A missing list, an index out of range or a
// null entry clears the id rather than leaving the previous one behind.
void set_renderer_id_from(LauncherModel* m, int32_t i) {
  const char* id = m->renderer_ids && i >= 0 && i < m->renderer_count ? m->renderer_ids[i] : nullptr;
  safe_copy(m->settings.renderer_id, 64, id ? id : "");
}

bool in(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t x : set)
    if (v == x) return true;
  return false;
}

}  // namespace

// ---- Window and filters

void launcher_model_cycle_scale(LauncherModel* m) {
  // Window scale can be changed in windowed mode (fullscreen 0) and is left alone in both
  // fullscreen modes.
  if (!m || m->settings.fullscreen != 0) return;
  int32_t& s = m->settings.window_scale;
  // Steps 1 to 6 and wraps to 1. A stored value outside that range also restarts at 1.
  s = s <= 0 || s >= 6 ? 1 : s + 1;
}

void launcher_model_set_scale(LauncherModel* m, int32_t v) {
  if (m && m->settings.fullscreen == 0) m->settings.window_scale = clamp(v, 1, 6);
}

void launcher_model_cycle_window_size(LauncherModel* m) {
  if (!m) return;
  int32_t& w = m->settings.window_size;
  // The ring is 960, 1280, 1600, 1920. Any other value, including an unset 0 that the label shows
  // as 960, moves to 1280.
  w = w == 960 ? 1280 : w == 1280 ? 1600 : w == 1600 ? 1920 : w == 1920 ? 960 : 1280;
}

const char* launcher_model_window_size_label(const LauncherModel* m) {
  static char label[48];
  int32_t w = m ? m->settings.window_size : 0;
  if (w <= 0) w = 960;
  int32_t aspect = m ? m->settings.display_aspect : 0;
  // Height follows from the width with truncating integer division. A width of 960 gives 720 at
  // aspect 0, 540 at aspect 1 and 411 at aspect 2 or above (8640 / 21).
  int32_t h = aspect < 1 ? w * 3 / 4 : aspect == 1 ? w * 9 / 16 : w * 9 / 21;
  snprintf(label, sizeof label, "%d \xC3\x97 %d", w, h);
  return label;
}

void launcher_model_toggle_filter(LauncherModel* m) {
  if (!m) return;
  m->settings.linear_filtering = !m->settings.linear_filtering;
  // Linear and sharp are alternatives, and the label tests sharp first. Without this reset,
  // switching linear on would still read "Sharp fractional".
  if (m->settings.linear_filtering && m->sharp_filter_offered) m->settings.sharp_filter = 0;
}

// Runs Nearest, Linear, Sharp, Nearest over two separate flags. Sharp is tested first, as in the
// label, so a state with both flags set counts as sharp and goes to Nearest.
void launcher_model_cycle_scaling_filter(LauncherModel* m) {
  if (!m || !m->sharp_filter_offered) return;
  LauncherSettings& s = m->settings;
  if (s.sharp_filter) {
    s.sharp_filter = 0, s.linear_filtering = 0;
  } else if (s.linear_filtering) {
    s.linear_filtering = 0, s.sharp_filter = 1;
  } else {
    s.linear_filtering = 1;
  }
}

const char* launcher_model_scaling_filter_label(const LauncherModel* m) {
  if (m && m->settings.sharp_filter) return "Sharp fractional";
  if (m && m->settings.linear_filtering) return "Linear";
  return "Nearest";
}

void launcher_model_toggle_affine_filter(LauncherModel* m) {
  if (m && m->affine_filter_offered) m->settings.affine_filter = !m->settings.affine_filter;
}

void launcher_model_toggle_frame_blend(LauncherModel* m) {
  if (m && m->frame_blend_offered) m->settings.frame_blend = !m->settings.frame_blend;
}

void launcher_model_set_run_ahead(LauncherModel* m, int32_t v) {
  if (m && m->run_ahead_offered) m->settings.run_ahead = clamp(v, 0, 4);
}

// ---- View mode, aspect and layout

void launcher_model_toggle_widescreen(LauncherModel* m) {
  if (m && m->widescreen_offered) m->settings.widescreen = !m->settings.widescreen;
}

void launcher_model_toggle_adaptive_view(LauncherModel* m) {
  if (m && m->adaptive_view_offered) m->settings.adaptive_view = !m->settings.adaptive_view;
}

// Kind 0 is offered even for a null model, which gives the cycles a fallback. Kinds 1 and 2 depend
// on bits 2 and 4 of aspect_modes, so a mask of 4 offers 21:9 but not 16:9.
bool launcher_model_aspect_offered(const LauncherModel* m, int32_t kind) {
  if (kind == 0) return true;
  if (!m) return false;
  if (kind == 1) return (m->aspect_modes & 2) != 0;
  if (kind == 2) return (m->aspect_modes & 4) != 0;
  return false;
}

// Walks one ring built from several fields. With an aspect list or mask, the ring is the offered
// aspects in rising order, then adaptive if offered, then aspect 0. Without them it is native,
// widescreen, adaptive, skipping what is not offered.
void launcher_model_cycle_view_mode(LauncherModel* m) {
  if (!m) return;
  LauncherSettings& s = m->settings;
  bool a = m->adaptive_view_offered;
  if (has_labels(m) || m->aspect_modes) {
    // Leaving adaptive must also reset the aspect, because entering it left display_aspect at the
    // last entry. Otherwise the next step would go straight back to adaptive.
    if (s.adaptive_view && a) {
      s.adaptive_view = 0;
      s.display_aspect = 0;
      return;
    }
    // -1 means no further aspect remains. With aspect_modes 4 and adaptive offered, the presses go
    // from 0 to 2 (kind 1 is skipped), then to adaptive, then back to 0.
    int32_t next = -1;
    if (has_labels(m)) {
      if (s.display_aspect + 1 < m->aspect_count) next = s.display_aspect + 1;
    } else {
      for (int32_t k = s.display_aspect + 1; k <= 2; ++k)
        if (launcher_model_aspect_offered(m, k)) {
          next = k;
          break;
        }
    }
    if (next >= 0)
      s.display_aspect = next;
    else if (a)
      s.adaptive_view = 1;
    else
      s.display_aspect = 0;
    return;
  }
  if (s.adaptive_view) {
    s.adaptive_view = 0, s.widescreen = 0;
  } else if (s.widescreen) {
    s.widescreen = 0;
    // Widescreen is cleared before adaptive is set, so in this branch the two flags are not left
    // on together.
    if (a) s.adaptive_view = 1;
  } else if (m->widescreen_offered) {
    s.widescreen = 1;
  } else if (a) {
    s.adaptive_view = 1;
  }
}

// Tests in the order of precedence used by the cycle: adaptive, the model's labels, the built-in
// aspect names, then the plain widescreen flag. A stored aspect out of range is clamped for
// display and stays unchanged in the settings.
const char* launcher_model_view_mode_label(const LauncherModel* m) {
  if (!m) return "Native";
  const LauncherSettings& s = m->settings;
  if (m->adaptive_view_offered && s.adaptive_view) return "Adaptive";
  if (has_labels(m)) return text_or_empty(m->aspect_labels[clamp(s.display_aspect, 0, m->aspect_count - 1)]);
  if (m->aspect_modes) return kLabels[clamp(s.display_aspect, 0, 2)];
  return s.widescreen ? "16:9 fixed" : "Native";
}

void launcher_model_cycle_aspect(LauncherModel* m) {
  if (!m) return;
  LauncherSettings& s = m->settings;
  // While adaptive view is active in either fullscreen mode, the aspect row does nothing. In a
  // window it still steps, and the adaptive flag is not touched.
  if (m->adaptive_view_offered && s.adaptive_view && s.fullscreen != 0) return;
  if (has_labels(m)) {
    s.display_aspect = next_index(s.display_aspect, m->aspect_count);
  } else if (m->aspect_modes) {
    // next starts at 0, so when no higher offered kind is found the search wraps to 4:3, which is
    // always offered.
    int32_t cur = clamp(s.display_aspect, 0, 2), next = 0;
    for (int32_t k = cur + 1; k <= 2; ++k)
      if (launcher_model_aspect_offered(m, k)) {
        next = k;
        break;
      }
    s.display_aspect = next;
  }
}

const char* launcher_model_aspect_label(const LauncherModel* m) {
  int32_t v = m ? m->settings.display_aspect : 0;
  if (m && has_labels(m)) return text_or_empty(m->aspect_labels[clamp(v, 0, m->aspect_count - 1)]);
  return kLabels[clamp(v, 0, 2)];
}

void launcher_model_cycle_display_layout(LauncherModel* m) {
  // The count test also protects next_index, which would otherwise take a remainder by zero.
  if (!m || !m->display_layouts || m->display_layout_count <= 0) return;
  m->settings.display_layout = next_index(m->settings.display_layout, m->display_layout_count);
}

const char* launcher_model_display_layout_label(const LauncherModel* m) {
  if (!m || !m->display_layouts || m->display_layout_count <= 0) return "Default";
  return text_or_empty(m->display_layouts[clamp(m->settings.display_layout, 0, m->display_layout_count - 1)]);
}

// Returns the new cell count, or 0 when the profile does not offer the setting.
int32_t launcher_model_ws_cells_delta(LauncherModel* m, int32_t d) {
  if (!m || !m->profile || !m->profile->ws_cells_offered) return 0;
  // A stored 0 means unset and counts as 8, the same value the label shows. A delta of +1 on an
  // unset field therefore stores 9.
  int32_t cells = m->settings.ws_cells ? m->settings.ws_cells : 8;
  m->settings.ws_cells = clamp(cells + d, 1, 16);
  return m->settings.ws_cells;
}

const char* launcher_model_ws_cells_label(const LauncherModel* m) {
  static char label[24];
  int32_t cells = m && m->settings.ws_cells ? m->settings.ws_cells : 8;
  snprintf(label, sizeof label, "%d cells", clamp(cells, 1, 16));
  return label;
}

// ---- Renderer and quality

bool launcher_model_renderer_offered(const LauncherModel* m) {
  // An id list that is present but empty withdraws the row. Without an id list the row stays,
  // since labels or the built-in pair can fill it.
  return m && m->renderer_offered && (!m->renderer_ids || m->renderer_count > 0);
}

// An id list decides the count even when it is empty, giving 0. Otherwise labels decide, and with
// neither the count is the built-in pair, 2.
int32_t launcher_model_renderer_count(const LauncherModel* m) {
  if (!m) return 2;
  if (m->renderer_ids) return m->renderer_count > 0 ? m->renderer_count : 0;
  return m->renderer_labels && m->renderer_count > 0 ? m->renderer_count : 2;
}

// Looks for names in order: the model's id list, the model's labels, the profile's pair, then
// Software and OpenGL. The two lists return an empty text for an index out of range, while in the
// pairs any index other than 0 means the second name.
const char* launcher_model_renderer_label_at(const LauncherModel* m, int32_t i) {
  if (!m) return i == 0 ? "Software" : "OpenGL";
  if (m->renderer_ids) {
    if (i < 0 || i >= m->renderer_count) return "";
    // With an id list, a missing or blank label falls through to the id itself, so the entry still
    // has something to show.
    if (m->renderer_labels && m->renderer_labels[i] && m->renderer_labels[i][0]) return m->renderer_labels[i];
    return text_or_empty(m->renderer_ids[i]);
  }
  if (m->renderer_labels && m->renderer_count > 0)
    return i >= 0 && i < m->renderer_count ? text_or_empty(m->renderer_labels[i]) : "";
  if (m->profile && m->profile->renderer_labels[0])
    return i == 0 ? m->profile->renderer_labels[0] : text_or_empty(m->profile->renderer_labels[1]);
  return i == 0 ? "Software" : "OpenGL";
}

const char* launcher_model_renderer_label(const LauncherModel* m) {
  int32_t r = m ? m->settings.renderer : 0;
  // Clamping applies to a plain label list. With an id list the index is passed on unchanged, so a
  // stale one yields an empty text.
  if (m && !m->renderer_ids && m->renderer_labels && m->renderer_count > 0) r = clamp(r, 0, m->renderer_count - 1);
  return launcher_model_renderer_label_at(m, r);
}

const char* launcher_model_renderer_id(const LauncherModel* m) { return m ? m->settings.renderer_id : ""; }

const char* launcher_model_renderer_note(const LauncherModel* m) { return m ? m->renderer_note : nullptr; }

void launcher_model_toggle_renderer(LauncherModel* m) {
  if (!m) return;
  int32_t& r = m->settings.renderer;
  if (m->renderer_ids) {
    if (m->renderer_count > 0) {
      r = (r + 1) % m->renderer_count;
      // In C++ the remainder keeps the sign of the dividend: r = -5 with three renderers gives -4
      // % 3 = -1, which is brought back to 0.
      if (r < 0) r = 0;
      // The id must be rewritten whenever the index changes, because
      // launcher_model_apply_renderer_settings lets a stored id override the index.
      set_renderer_id_from(m, r);
    }
  } else if (m->renderer_labels && m->renderer_count > 0) {
    r = (r + 1) % m->renderer_count;
    if (r < 0) r = 0;
  } else {
    r = r ? 0 : 1;
  }
}

void launcher_model_set_renderer(LauncherModel* m, int32_t i) {
  if (!m || !m->renderer_offered) return;
  int32_t& r = m->settings.renderer;
  if (m->renderer_ids) {
    if (m->renderer_count > 0) {
      // Out-of-range requests go to the nearest end of the list rather than being ignored.
      r = i < 0 ? 0 : i < m->renderer_count - 1 ? i : m->renderer_count - 1;
      set_renderer_id_from(m, r);
    }
  } else if (m->renderer_labels && m->renderer_count > 0) {
    r = i < 0 ? 0 : i < m->renderer_count - 1 ? i : m->renderer_count - 1;
  } else {
    r = i < 0 ? 0 : i > 0 ? 1 : 0;
  }
}

// Selects by exact, case-sensitive id. An unknown, empty or null id leaves both the index and the
// stored id unchanged.
void launcher_model_set_renderer_id(LauncherModel* m, const char* id) {
  if (!m || !m->renderer_offered || !m->renderer_ids || !id || !*id) return;
  for (int32_t i = 0; i < m->renderer_count; ++i) {
    if (m->renderer_ids[i] && strcmp(m->renderer_ids[i], id) == 0) {
      m->settings.renderer = i;
      set_renderer_id_from(m, i);
      return;
    }
  }
}

// Reconciles the stored index and id with the renderers the model now has. Afterwards the index is
// valid for the list in use and, when there are ids, the stored id belongs to that index.
void launcher_model_apply_renderer_settings(LauncherModel* m) {
  if (!m || !m->renderer_offered) return;
  int32_t& r = m->settings.renderer;
  if (m->renderer_ids) {
    if (m->renderer_count <= 0) {
      r = 0;
      m->settings.renderer_id[0] = 0;
      return;
    }
    if (m->settings.renderer_id[0]) {
      // A stored id outranks the stored index. Resetting to 0 before the search means an id that
      // is no longer listed selects the first renderer, not whatever the old index points at.
      r = 0;
      for (int32_t i = 0; i < m->renderer_count; ++i)
        if (m->renderer_ids[i] && strcmp(m->renderer_ids[i], m->settings.renderer_id) == 0) {
          r = i;
          break;
        }
    }
    if (r < 0 || r >= m->renderer_count) r = 0;
    // Written even when nothing moved, so an empty id is filled in from a valid index.
    set_renderer_id_from(m, r);
    return;
  }
  if (!m->renderer_labels || m->renderer_count <= 0) {
    // With the built-in pair, any nonzero index becomes 1, for example 7 or -1.
    if (r) r = 1;
    return;
  }
  // An index that fits is kept. Otherwise the first label containing "OpenGL" is chosen, or entry
  // 0 if there is none.
  if (r < 0 || r >= m->renderer_count) {
    r = 0;
    for (int32_t i = 0; i < m->renderer_count; ++i)
      if (m->renderer_labels[i] && strstr(m->renderer_labels[i], "OpenGL")) {
        r = i;
        break;
      }
  }
}

void launcher_model_cycle_supersampling(LauncherModel* m) {
  if (!m) return;
  int32_t& s = m->settings.supersampling;
  // A value of 0 or below is displayed as 1x, so its next step is 2. The ring is 1, 2, 3, 4, then
  // 1 again.
  s = s <= 0 ? 2 : s >= 4 ? 1 : s + 1;
}

const char* launcher_model_supersampling_label(const LauncherModel* m) {
  static char label[8];
  int32_t s = m ? m->settings.supersampling : 1;
  if (s <= 1) return "1x";
  snprintf(label, sizeof label, "%dx", s < 4 ? s : 4);
  return label;
}

void launcher_model_cycle_aa(LauncherModel* m) {
  if (!m) return;
  int32_t& a = m->settings.antialiasing;
  // The ring is 0, 2, 4, 8. An unlisted value, which the label shows as "On", goes to 0.
  a = a == 0 ? 2 : a == 2 ? 4 : a == 4 ? 8 : 0;
}

const char* launcher_model_aa_label(const LauncherModel* m) {
  int32_t a = m ? m->settings.antialiasing : 0;
  return a == 0 ? "Off" : a == 2 ? "2x" : a == 4 ? "4x" : a == 8 ? "8x" : "On";
}

void launcher_model_toggle_automatic_quality(LauncherModel* m) {
  if (m && m->automatic_quality_offered) m->settings.automatic_quality = !m->settings.automatic_quality;
}

bool launcher_model_render_pipeline_offered(const LauncherModel* m) {
  // The pipeline row exists while renderer index 1 is selected, so changing the renderer can hide
  // it without altering the stored pipeline.
  return m && m->render_pipeline_offered && m->settings.renderer == 1;
}

bool launcher_model_render_pipeline_children_enabled(const LauncherModel* m) {
  return launcher_model_render_pipeline_offered(m) && m->settings.render_pipeline[0] != 0;
}

bool launcher_model_internal_resolution_offered(const LauncherModel* m) { return internal_res(m); }

int32_t launcher_model_internal_resolution_count(const LauncherModel* m) {
  return internal_res(m) ? m->internal_resolution_count : 0;
}

const char* launcher_model_internal_resolution_label_at(const LauncherModel* m, int32_t i) {
  if (!internal_res(m) || i < 0 || i >= m->internal_resolution_count) return "";
  return text_or_empty(m->internal_resolution_labels[i]);
}

// The settings hold the resolution value, not its position, so the position is searched for each
// time. The result is -1 when the row is not offered or the stored value is not in the list.
int32_t launcher_model_internal_resolution_index(const LauncherModel* m) {
  if (!internal_res(m)) return -1;
  for (int32_t i = 0; i < m->internal_resolution_count; ++i)
    if (m->internal_resolution_values[i] == m->settings.internal_resolution) return i;
  return -1;
}

const char* launcher_model_internal_resolution_label(const LauncherModel* m) {
  int32_t i = launcher_model_internal_resolution_index(m);
  return i < 0 ? "" : launcher_model_internal_resolution_label_at(m, i);
}

void launcher_model_set_internal_resolution(LauncherModel* m, int32_t i) {
  if (internal_res(m) && i >= 0 && i < m->internal_resolution_count)
    m->settings.internal_resolution = m->internal_resolution_values[i];
}

const char* launcher_model_internal_resolution_note(const LauncherModel* m) {
  return internal_res(m) ? m->internal_resolution_note : nullptr;
}

void launcher_model_apply_internal_resolution_settings(LauncherModel* m) {
  // Replaces a stored value the list no longer contains with the first entry. A value that is
  // still listed survives even if its position has changed.
  if (internal_res(m) && launcher_model_internal_resolution_index(m) < 0)
    m->settings.internal_resolution = m->internal_resolution_values[0];
}

// ---- Textures, movies, shader, screen

int32_t launcher_model_normalize_texture_filter(const LauncherModel* m, int32_t value) {
  if (m && texture_list(m)) {
    for (int32_t i = 0; i < m->texture_filter_count; ++i)
      if (m->texture_filter_values[i] == value) return value;
    return m->texture_filter_values[0];
  }
  return value ? 1 : 0;
}

int32_t launcher_model_toggle_texture_filter(LauncherModel* m) {
  if (!m) return 0;
  int32_t& t = m->settings.texture_filter;
  if (texture_list(m)) {
    // An unlisted current value lands on the first entry. The last entry wraps there as well,
    // through the modulo below.
    int32_t next = m->texture_filter_values[0];
    for (int32_t i = 0; i < m->texture_filter_count; ++i)
      if (m->texture_filter_values[i] == t) {
        next = m->texture_filter_values[(i + 1) % m->texture_filter_count];
        break;
      }
    t = next;
  } else {
    t = t ? 0 : 1;
  }
  return t;
}

const char* launcher_model_texture_filter_label(const LauncherModel* m) {
  int32_t t = m ? m->settings.texture_filter : 0;
  if (m && m->texture_filter_labels && m->texture_filter_count > 0) {
    if (m->texture_filter_values) {
      for (int32_t i = 0; i < m->texture_filter_count; ++i)
        if (m->texture_filter_values[i] == t) return text_or_empty(m->texture_filter_labels[i]);
    }
    return text_or_empty(m->texture_filter_labels[0]);
  }
  return t ? "Bilinear" : "Nearest";
}

void launcher_model_cycle_fmv_filter(LauncherModel* m) {
  if (!m || !m->fmv_filter_offered) return;
  int32_t& f = m->settings.fmv_filter;
  // 1 to 3 step up and everything else goes to 1. An unset 0 thus behaves like 4, matching the
  // label, which shows both as "Bicubic".
  f = f >= 1 && f < 4 ? f + 1 : 1;
}

const char* launcher_model_fmv_filter_label(const LauncherModel* m) {
  int32_t f = m ? m->settings.fmv_filter : 0;
  return f == 1 ? "Nearest" : f == 2 ? "Bilinear" : f == 3 ? "Sharp" : "Bicubic";
}

void launcher_model_set_shader_path(LauncherModel* m, const char* text) {
  if (!m || !m->shader_offered) return;
  safe_copy(m->settings.shader_path, sizeof m->settings.shader_path, text);
  // An empty path has been stored by now, but it must not force the output method and renderer
  // changes below.
  if (!m->settings.shader_path[0]) return;
  // Choosing a shader also sets output method 2 and renderer index 1. Clearing the path later does
  // not restore the earlier choices.
  m->settings.output_method = 2;
  m->settings.renderer = 1;
  bool two = m->renderer_ids && m->renderer_count >= 2;
  // The stored id must name the renderer at index 1, or applying the settings would follow the old
  // id. It is left empty when the list has no second entry.
  safe_copy(m->settings.renderer_id, 64, two && m->renderer_ids[1] ? m->renderer_ids[1] : "");
}

void launcher_model_clear_shader_path(LauncherModel* m) {
  if (m && m->shader_offered) m->settings.shader_path[0] = 0;
}

void launcher_model_cycle_screen_kind(LauncherModel* m) {
  if (m) m->settings.screen_kind = next_index(m->settings.screen_kind, screen_kind_n(m));
}

int32_t launcher_model_screen_kind_count(const LauncherModel* m) { return screen_kind_n(m); }

const char* launcher_model_screen_kind_name(const LauncherModel* m, int32_t i) {
  const LauncherSystemProfile* p = m ? m->profile : nullptr;
  // The same test as in screen_kind_n, so names and count come from the same source and the clamp
  // limit fits the array.
  if (p && p->screen_kind_names && p->screen_kind_count > 0)
    return text_or_empty(p->screen_kind_names[clamp(i, 0, p->screen_kind_count - 1)]);
  return kScreenKindNames[clamp(i, 0, 3)];
}

void launcher_model_set_screen_kind(LauncherModel* m, int32_t v) {
  if (m && m->screen_kind_offered) m->settings.screen_kind = clamp(v, 0, screen_kind_n(m) - 1);
}

const char* launcher_model_screen_kind_label(const LauncherModel* m) {
  return launcher_model_screen_kind_name(m, m ? m->settings.screen_kind : 0);
}

void launcher_model_toggle_scanlines(LauncherModel* m) {
  if (!m || !m->scanlines_offered) return;
  m->settings.scanlines = !m->settings.scanlines;
  // Switching scanlines on with strength 0 would have no valid strength, as the setter's range is
  // 1 to 100. A nonzero strength is kept across toggles.
  if (m->settings.scanlines && m->settings.scanline_strength_pct == 0) m->settings.scanline_strength_pct = 50;
}

void launcher_model_set_scanline_strength_pct(LauncherModel* m, int32_t v) {
  if (m && m->scanlines_offered) m->settings.scanline_strength_pct = clamp(v, 1, 100);
}

int32_t launcher_model_scanline_strength_pct(const LauncherModel* m) {
  int32_t v = m ? m->settings.scanline_strength_pct : 0;
  // Values outside 1..100 read as 50 without being corrected in the settings.
  return v >= 1 && v <= 100 ? v : 50;
}

// ---- Motion, sound, rewind, sync, screen mode, language, sticks

void launcher_model_toggle_frame_interp(LauncherModel* m) {
  if (m) m->settings.frame_interp = !m->settings.frame_interp;
}

void launcher_model_cycle_interp_fps(LauncherModel* m) {
  // Class 2 is the lowest that offers a choice: it reaches two entries, 0 and 90. This also keeps
  // the 90 fallback below within the reachable part.
  if (!m || m->refresh_class < 2) return;
  int32_t k = m->refresh_class > 7 ? 7 : m->refresh_class;
  int32_t& f = m->settings.interp_fps;
  for (int32_t i = 0; i < k; ++i)
    if (kInterpFpsTable[i] == f) {
      // Wraps at the class limit, not at the end of the table. Class 4 runs 0, 90, 120, 144 and
      // then 0, while classes above 7 use all seven entries.
      f = i + 1 < k ? kInterpFpsTable[i + 1] : 0;
      return;
    }
  // Reached when the stored rate is not among the reachable entries, for example 240 with class 3.
  f = 90;
}

const char* launcher_model_interp_fps_label(const LauncherModel* m) {
  static char label[16];
  int32_t f = m ? m->settings.interp_fps : 0;
  if (f == 0) return "Display refresh";
  snprintf(label, sizeof label, "%d fps", f);
  return label;
}

void launcher_model_toggle_spu_hq(LauncherModel* m) {
  if (m) m->settings.spu_hq = !m->settings.spu_hq;
}

void launcher_model_toggle_skip_fmv(LauncherModel* m) {
  if (m) m->settings.skip_fmv = !m->settings.skip_fmv;
}

int32_t launcher_model_toggle_turbo_loads(LauncherModel* m) {
  if (!m) return 0;
  return m->settings.turbo_loads = !m->settings.turbo_loads;
}

int32_t launcher_model_cycle_freq(LauncherModel* m) {
  if (!m) return 32000;
  int32_t& f = m->settings.audio_freq;
  // The order is 32000, 44100, 48000, 32040, and back to 32000. Any other rate restarts at 32000.
  f = f == 32000 ? 44100 : f == 44100 ? 48000 : f == 48000 ? 32040 : 32000;
  return f;
}

void launcher_model_volume_delta(LauncherModel* m, int32_t d) {
  if (m) m->settings.volume = clamp(m->settings.volume + d, 0, 100);
}

void launcher_model_toggle_rewind_enabled(LauncherModel* m) {
  if (m && m->rewind_offered) m->settings.rewind_enabled = !m->settings.rewind_enabled;
}

void launcher_model_cycle_rewind_depth(LauncherModel* m) {
  if (!m || !m->rewind_offered) return;
  int32_t& d = m->settings.rewind_depth;
  // An unlisted depth goes to 100, because the label shows it as 50 and the next step after 50 is
  // 100.
  d = d == 50 ? 100 : d == 100 ? 150 : d == 150 ? 200 : d == 200 ? 50 : 100;
}

const char* launcher_model_rewind_depth_label(const LauncherModel* m) {
  static char label[16];
  int32_t d = m ? m->settings.rewind_depth : 0;
  snprintf(label, sizeof label, "%d", in(d, {50, 100, 150, 200}) ? d : 50);
  return label;
}

void launcher_model_cycle_rewind_interval(LauncherModel* m) {
  if (!m || !m->rewind_offered) return;
  int32_t& v = m->settings.rewind_interval;
  for (size_t i = 0; i < sizeof opts / sizeof opts[0]; ++i)
    if (opts[i] == v) {
      v = opts[(i + 1) % (sizeof opts / sizeof opts[0])];
      return;
    }
  // The label shows an unlisted interval as 15, so the step from it is 30, the entry after 15 in
  // the ring.
  v = 30;
}

const char* launcher_model_rewind_interval_label(const LauncherModel* m) {
  static char label[16];
  int32_t v = m ? m->settings.rewind_interval : 0;
  snprintf(label, sizeof label, "%d", in(v, {1, 4, 8, 12, 30}) ? v : 15);
  return label;
}

void launcher_model_set_vsync(LauncherModel* m, int32_t v) {
  if (!m || !m->vsync_offered) return;
  // An unsupported value is ignored, not clamped, and mode 4 counts as unsupported unless variable
  // refresh is offered.
  if (v == 1 || v == 2 || v == 3 || (v == 4 && m->vsync_vrr_offered)) m->settings.vsync = v;
}

void launcher_model_cycle_vsync(LauncherModel* m) {
  if (!m || !m->vsync_offered) return;
  int32_t modes = m->vsync_vrr_offered ? 4 : 3;
  int32_t v = m->settings.vsync;
  // Modes are numbered from 1, so a value out of range is treated as 1 before stepping. A stored 4
  // without variable refresh becomes 1 and then moves to 2.
  if (v <= 0 || v > modes) v = 1;
  m->settings.vsync = v % modes + 1;
}

const char* launcher_model_vsync_label(const LauncherModel* m) {
  int32_t v = m ? m->settings.vsync : 1;
  return v == 2 ? "Off" : v == 3 ? "Adaptive" : v == 4 ? "VRR" : "On";
}

void launcher_model_toggle_vsync(LauncherModel* m) {
  // Each mode other than Off turns to Off, and Off returns to On. Adaptive or VRR is not
  // remembered across two presses.
  if (m && m->vsync_offered) m->settings.vsync = m->settings.vsync == 2 ? 1 : 2;
}

// Returns the name of the first enabled mod feature that turns vsync off, or nullptr if there is
// none. The text sits in a static buffer that the next successful search overwrites, so callers
// must copy it to keep it.
const char* launcher_model_vsync_forced_off_by(const LauncherModel* m) {
  static char name[128];
  const ZeltraLauncherCModProvider* p = m ? m->mod_provider : nullptr;
  if (!p || !p->feature_count || !p->feature_get) return nullptr;
  int n = p->feature_count(p->user_data);
  for (int i = 0; i < n; ++i) {
    ZeltraLauncherCModFeature f;
    memset(&f, 0, sizeof f);
    if (!p->feature_get(p->user_data, i, &f) || !f.enabled) continue;
    if (!zeltra_launcher_feature_turns_vsync_off(&f)) continue;
    // Terminates both arrays before they are read as strings, in case the provider filled them to
    // the last byte.
    f.name[sizeof f.name - 1] = 0;
    f.id[sizeof f.id - 1] = 0;
    // A feature without a name is reported by its id. Text beyond 127 characters is cut off.
    snprintf(name, sizeof name, "%s", f.name[0] ? f.name : f.id);
    return name;
  }
  return nullptr;
}

int32_t launcher_model_cycle_fullscreen(LauncherModel* m) {
  if (!m) return 0;
  int32_t& f = m->settings.fullscreen;
  // A negative value is shown as Off, so it steps to 1 like 0 does. From 2 upwards it wraps to 0.
  f = f < 0 ? 1 : f >= 2 ? 0 : f + 1;
  return f;
}

void launcher_model_set_fullscreen(LauncherModel* m, int32_t v) {
  if (m) m->settings.fullscreen = clamp(v, 0, 2);
}

int32_t launcher_model_toggle_fullscreen(LauncherModel* m) {
  if (!m) return 0;
  // Moves between Off and Borderless. Leaving Exclusive therefore comes back as Borderless on the
  // next press.
  return m->settings.fullscreen = m->settings.fullscreen == 0 ? 1 : 0;
}

const char* launcher_model_fullscreen_label(const LauncherModel* m) {
  return kNames[clamp(m ? m->settings.fullscreen : 0, 0, 2)];
}

void launcher_model_cycle_language(LauncherModel* m) {
  if (!m || m->language_count <= 0) return;
  int32_t l = m->settings.language;
  m->settings.language = ((l < 0 ? 0 : l) + 1) % m->language_count;
}

const char* launcher_model_language_label(const LauncherModel* m) {
  if (!m || !m->language_labels || m->language_count <= 0) return "";
  return text_or_empty(m->language_labels[clamp(m->settings.language, 0, m->language_count - 1)]);
}

int32_t launcher_model_cycle_deadzone_pct(LauncherModel* m) {
  if (!m) return 0;
  // Clamps, rounds down to a multiple of 5 and then adds 5: 12 becomes 15, while 50 becomes 55 and
  // the next line wraps it to 0.
  int32_t v = clamp(m->settings.player_deadzone[0], 0, 50) / 5 * 5 + 5;
  if (v > 50) v = 0;
  // Player 0's value is the source for the step, and both players receive the result, so any
  // difference between them is lost.
  m->settings.player_deadzone[0] = m->settings.player_deadzone[1] = v;
  return v;
}

const char* launcher_model_deadzone_pct_label(const LauncherModel* m) {
  static char label[8];
  snprintf(label, sizeof label, "%d%%", clamp(m ? m->settings.player_deadzone[0] : 0, 0, 50));
  return label;
}

// ---- Restore defaults

bool launcher_model_can_restore_defaults(const LauncherModel* m) { return m && m->has_defaults; }

// Marks the restore as pending and changes no setting. The actual work is in
// launcher_model_restore_defaults, which clears the mark, as cancelling does.
void launcher_model_request_restore_defaults(LauncherModel* m) {
  if (m && m->has_defaults) m->restore_pending = 1;
}

void launcher_model_cancel_restore_defaults(LauncherModel* m) {
  if (m) m->restore_pending = 0;
}

void launcher_model_restore_defaults(LauncherModel* m) {
  if (!m || !m->has_defaults) return;
  LauncherSettings& s = m->settings;
  // start_sync must be saved before the whole structure is overwritten, since it is the one field
  // carried over from the current settings.
  int32_t sync = s.start_sync;
  s = m->defaults;
  s.start_sync = sync;
  if (!in(s.rewind_depth, {50, 100, 150, 200})) s.rewind_depth = 50;
  if (!in(s.rewind_interval, {1, 4, 8, 12, 15})) s.rewind_interval = 15;
  s.run_ahead = clamp(s.run_ahead, 0, 4);
  if (m->profile && m->profile->card_kind == 3 && launcher_model_host_card_has_switch(m)) {
    for (int32_t& e : s.memcard_enabled) e = e < 0 ? 0 : 1;
  }
  // Comes after the defaults are copied and adjusted, so the refresh starts from the restored
  // settings and not the replaced ones.
  launcher_model_refresh_host_cards(m);
  m->restore_pending = 0;
}

// ---- Label enumeration

int32_t launcher_model_each_cycle_label(const LauncherModel* m, LauncherCycleOp cycle, LauncherLabelOp label,
                                        LauncherLabelVisitor visitor, void* user) {
  static LauncherModel s_cycle_probe;
  static char seen[64][64];
  if (!m || !cycle || !label || !visitor) return 0;
  // The copy keeps the real settings unchanged while cycling, but it is shallow: lists reached
  // through pointers are shared with m.
  s_cycle_probe = *m;
  int32_t count = 0;
  const char* text = label(&s_cycle_probe);
  while (count < 64) {
    char current[64];
    // The label operation may return its own static buffer, which its next call overwrites, so the
    // text is copied before going on.
    safe_copy(current, sizeof current, text ? text : "");
    bool repeat = false;
    // Checks against all earlier texts, not just the first, so a ring that never returns to its
    // start still ends. A cycle that does nothing gives one label. Texts equal in their first 63
    // characters count as the same.
    for (int32_t i = 0; i < count && !repeat; ++i) repeat = strncmp(seen[i], current, 63) == 0;
    if (repeat) break;
    memcpy(seen[count], current, sizeof current);
    // The visitor gets a pointer into the static table. It stays valid after the visit, until a
    // later enumeration overwrites it.
    visitor(user, seen[count]);
    ++count;
    cycle(&s_cycle_probe);
    text = label(&s_cycle_probe);
  }
  return count;
}
