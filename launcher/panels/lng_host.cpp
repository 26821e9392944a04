// Host-supplied controls (player 1's input source, the host's systems and sound switch) and the
// card of a controller port fixed by the game.
#include "launcher/panels/lng_host.h"

#include <SDL.h>
#include <imgui.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "launcher/bindings/input_sources.h"
#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_services.h"

namespace {
// Borrowed from the host and not copied: the record has to stay alive until another one, or null,
// is set.
const LauncherHostControls* s_record = nullptr;

const char* tr(const char* s) { return launcher_i18n_text(s); }
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const char* sdl_pad_path(int32_t instance) {
  SDL_GameController* c = SDL_GameControllerFromInstanceID(instance);
  return c ? SDL_GameControllerPath(c) : nullptr;
}
// Goes through a pointer so lng_set_pad_path_lookup can replace the SDL lookup; passing null there
// restores this default.
LngPadPathFn s_pad_path = sdl_pad_path;

template <size_t N>
void copy_text(char (&out)[N], const char* text) {
  // Cuts text that is too long and still terminates it; null becomes an empty string.
  snprintf(out, N, "%s", text ? text : "");
}

// A pad the host can name: a path that fits its record, a full GUID and a name that fits.
bool nameable(const LauncherPadInfo& pad, const char** path) {
  const char* p = s_pad_path(pad.instance_id);
  // A path that is too long is refused rather than shortened, because the chosen pad is later
  // recognised by comparing its whole path.
  if (!p || !p[0] || strlen(p) > 1024) return false;
  // strnlen keeps the reads inside the arrays even when a text has no terminator. An SDL GUID
  // string is exactly 32 hex digits, so any other length is refused.
  if (strnlen(pad.guid, sizeof pad.guid) != 32 || strnlen(pad.name, sizeof pad.name) >= 256) return false;
  *path = p;
  return true;
}

// True when the host accepted the source. Callers change the model after that, which keeps the
// model from showing a choice the host refused.
bool offer(const LauncherHostSource& src) {
  const LauncherHostControls* h = lng_host_input_controls();
  return h && h->set_input(h->user, &src) != 0;
}

// Working state of the fixed-controller card.
struct FixedCard {
  // Identifies which record the values below belong to; card_for compares this pointer and starts
  // afresh when it differs.
  const LauncherFixedController* record = nullptr;
  int32_t device = 0;
  int32_t gain = 0;
  bool mic_test = false;
};
FixedCard s_card;

void tell(const LauncherFixedController* r, int32_t what, int32_t value) {
  if (!r->state) return;
  // The callback gets a zeroed scratch buffer of the fixed size. Whatever it writes there is
  // dropped when this function returns.
  uint8_t state[kFixedStateBytes];
  memset(state, 0, sizeof state);
  r->state(r->user, what, value, state);
}

FixedCard& card_for(const LauncherFixedController* r) {
  // Starting values are taken once per record, so later host changes to the current device or gain
  // are not picked up until the card is reset or the record changes. The gain is brought into the
  // slider's range: 45 becomes 30 and -3 becomes 0.
  if (s_card.record != r) {
    s_card = FixedCard{};
    s_card.record = r;
    s_card.device = r->current ? *r->current : 0;
    s_card.gain = std::clamp(r->gain_db, 0, 30);
  }
  return s_card;
}

void draw_handheld() {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 o = ImGui::GetCursorScreenPos();
  const ImU32 body = IM_COL32(40, 40, 48, 255), keys = IM_COL32(200, 200, 210, 255);
  dl->AddRectFilled(o, ImVec2(o.x + 120, o.y + 50), body, 18);
  dl->AddTriangleFilled(ImVec2(o.x + 96, o.y + 12), ImVec2(o.x + 90, o.y + 22), ImVec2(o.x + 102, o.y + 22), keys);
  dl->AddCircle(ImVec2(o.x + 106, o.y + 30), 4, keys);
  dl->AddRect(ImVec2(o.x + 82, o.y + 26), ImVec2(o.x + 90, o.y + 34), keys);
  dl->AddLine(ImVec2(o.x + 14, o.y + 25), ImVec2(o.x + 30, o.y + 25), keys, 2);
  dl->AddLine(ImVec2(o.x + 22, o.y + 17), ImVec2(o.x + 22, o.y + 33), keys, 2);
  // Draw-list shapes take no layout space, so this reserves the 120 by 50 area they cover and
  // keeps the next item below it.
  ImGui::Dummy(ImVec2(120, 50));
}
}  // namespace

void zeltra_launcher_set_host_controls(const void* record) {
  s_record = static_cast<const LauncherHostControls*>(record);
}

// The common gate for the host controls: a record offering no players is treated like no record at
// all.
const LauncherHostControls* lng_host_controls() { return s_record && s_record->players > 0 ? s_record : nullptr; }

// Reading and setting the input are needed together, so a host with just one of the two callbacks
// counts as having no input control.
const LauncherHostControls* lng_host_input_controls() {
  const LauncherHostControls* h = lng_host_controls();
  return h && h->get_input && h->set_input ? h : nullptr;
}

bool lng_host_lists_systems() {
  const LauncherHostControls* h = lng_host_controls();
  return h && h->system_count > 0 && h->system_names && h->choose_system_image;
}

void lng_set_pad_path_lookup(LngPadPathFn fn) { s_pad_path = fn ? fn : sdl_pad_path; }

// Returns a copy of the host's current source. It is not purely a read: an unset or unsupported
// kind may be replaced by the keyboard in the host as well.
LauncherHostSource host_input() {
  LauncherHostSource src;
  memset(&src, 0, sizeof src);
  const LauncherHostControls* h = lng_host_input_controls();
  if (!h || !h->get_input(h->user, &src)) {
    // Cleared again because a callback that failed may already have written part of the record.
    memset(&src, 0, sizeof src);
    return src;
  }
  // The host's texts are its own; never read past them.
  src.pad_guid[sizeof src.pad_guid - 1] = 0;
  src.device_path[sizeof src.device_path - 1] = 0;
  src.display_name[sizeof src.display_name - 1] = 0;
  // Kinds 0 and 2 are offered back to the host as keyboard, kind 1. If it accepts, the next call
  // reads 1 and skips this step; if it refuses, the original record is returned and the offer is
  // repeated on the next call.
  if (src.kind == 0 || src.kind == 2) {
    LauncherHostSource keyboard = src;
    keyboard.kind = 1;
    if (h->set_input(h->user, &keyboard)) return keyboard;
  }
  return src;
}

const char* host_source_label() {
  // Static because the returned display name points into it. The text holds until the next call,
  // so use it at once or copy it.
  static LauncherHostSource src;
  src = host_input();
  if (src.kind == 3) return "None";
  if (src.kind == 4) return src.display_name[0] ? src.display_name : "Selected controller";
  return "Keyboard";
}

bool host_selected_pad_live() {
  LauncherHostSource src = host_input();
  // Sources other than a gamepad need no device check: None gives false and the rest give true.
  if (src.kind != 4) return src.kind != 3;
  int32_t n = 0;
  const LauncherPadInfo* pads = lng_connected_pads(&n);
  for (int32_t i = 0; i < n; i++) {
    const char* path = s_pad_path(pads[i].instance_id);
    // Path and GUID both have to match, so a different model plugged in at the same path does not
    // count as the selected pad.
    if (path && strcmp(path, src.device_path) == 0 && strcmp(pads[i].guid, src.pad_guid) == 0) return true;
  }
  return false;
}

void draw_host_sources(LauncherModel* m) {
  LauncherHostSource cur = host_input();
  // The host and the model number sources differently: None is 3 for the host and 0 for the model,
  // Keyboard is 1 for both, and a gamepad, handled below, is 4 and 2.
  const struct {
    const char* label;
    int32_t kind, source;
  } plain[2] = {{"None", 3, 0}, {"Keyboard", 1, 1}};
  for (const auto& e : plain) {
    if (!ImGui::Selectable(tr(e.label), cur.kind == e.kind)) continue;
    LauncherHostSource next;
    memset(&next, 0, sizeof next);
    next.kind = e.kind;
    if (offer(next)) launcher_model_set_source(m, 0, e.source, 0, nullptr, nullptr);
  }
  int32_t n = 0;
  const LauncherPadInfo* pads = lng_connected_pads(&n);
  int32_t shown = 0;
  for (int32_t i = 0; i < n; i++) {
    const char* path = nullptr;
    if (!nameable(pads[i], &path)) continue;
    // Counts the pads that can be named, not those connected, so the notice at the end also
    // appears when every connected pad was skipped.
    shown++;
    bool selected = cur.kind == 4 && strcmp(cur.device_path, path) == 0 && strcmp(cur.pad_guid, pads[i].guid) == 0;
    // The index keeps two pads with the same name apart; ImGui would otherwise give both rows the
    // same id.
    ImGui::PushID(i);
    if (ImGui::Selectable(pads[i].name, selected)) {
      LauncherHostSource next;
      memset(&next, 0, sizeof next);
      next.kind = 4;
      copy_text(next.pad_guid, pads[i].guid);
      copy_text(next.device_path, path);
      copy_text(next.display_name, pads[i].name);
      if (offer(next)) launcher_model_set_source(m, 0, 2, pads[i].instance_id, pads[i].name, pads[i].guid);
    }
    ImGui::PopID();
  }
  if (shown == 0) ImGui::TextDisabled("%s", tr("(no gamepad connected)"));
}

void draw_host_controller_block(LauncherModel* m, const LauncherTheme* t) {
  const LauncherHostControls* h = lng_host_input_controls();
  if (!h) return;
  begin_container("host_controller", ImVec2(0, 0));
  ImGui::TextUnformatted(tr("Gameplay controller"));
  ImGui::SetNextItemWidth(320);
  if (ImGui::BeginCombo("##host_controller_source", tr(host_source_label()))) {
    draw_host_sources(m);
    ImGui::EndCombo();
  }
  // Read again after the combo, so a choice made in it this frame already decides whether the
  // warning below is shown.
  LauncherHostSource src = host_input();
  ImGui::PushTextWrapPos(0);
  if (src.kind == 4 && !host_selected_pad_live())
    ImGui::TextColored(vec(t->warn), "%s",
                       tr("Selected controller is disconnected. Another controller will not replace it."));
  ImGui::TextColored(vec(t->text_muted), "%s",
                     tr("Choose None, Keyboard, or a connected controller by name. Only the selected device controls "
                        "gameplay."));
  if (h->note && h->note[0]) ImGui::TextColored(vec(t->text_muted), "%s", h->note);
  ImGui::PopTextWrapPos();
  if (m->profile && m->profile->id && strcmp(m->profile->id, "psp") == 0) draw_handheld();
  end_container();
}

void draw_host_system(LauncherModel* m, const LauncherTheme* t) {
  const LauncherHostControls* h = lng_host_controls();
  // This check also covers a null record, which is why the loop can use h without testing it.
  if (!lng_host_lists_systems()) return;
  for (int32_t i = 0; i < h->system_count; i++) {
    const char* name = h->system_names[i] ? h->system_names[i] : "";
    ImGui::PushID(i);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(name);
    ImGui::SameLine(0, t->space_md);
    if (ImGui::Button(tr("Choose folder"))) {
      char path[1024] = {};
      if (h->choose_system_image(h->user, i, path, (int32_t)sizeof path)) {
        // Terminates the path in case the host filled the whole buffer. An empty result leaves the
        // current ROM unchanged.
        path[sizeof path - 1] = 0;
        if (path[0]) launcher_model_set_rom(m, path);
      }
    }
    ImGui::PopID();
  }
}

void draw_host_sound_row(const LauncherTheme*) {
  const LauncherHostControls* h = lng_host_controls();
  if (!h || !h->sound_enabled) return;
  bool on = *h->sound_enabled != 0;
  ImGui::TextUnformatted(tr("Enable sound"));
  ImGui::SameLine();
  // The checkbox works on a local bool, and the host's own flag is written just when the user
  // toggles it, as 1 or 0.
  if (ImGui::Checkbox("##host_sound_enabled", &on)) *h->sound_enabled = on ? 1 : 0;
}

// Forgetting the record makes the next draw take its starting values again, even for the same
// record.
void lng_fixed_controller_reset() { s_card = FixedCard{}; }

void draw_fixed_controller(const LauncherFixedController* r, const LauncherTheme* t, float width) {
  if (!r) return;
  FixedCard& c = card_for(r);
  ImGui::BeginChild("fixed_controller", ImVec2(width, 0), true);
  if (r->title && r->title[0]) ImGui::TextColored(vec(t->accent2), "%s", r->title);
  if (r->name && r->name[0]) ImGui::TextUnformatted(r->name);
  if (r->description && r->description[0]) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(vec(t->text_muted), "%s", r->description);
    ImGui::PopTextWrapPos();
  }
  if (g_fixed_controller.id) image_fit(g_fixed_controller, ImGui::GetContentRegionAvail().x, 96);
  if (r->devices && r->device_count > 0) {
    int32_t n = r->device_count;
    // The starting index comes from the host and may lie outside the list: index 5 of 3 devices
    // shows an empty preview until the user picks an entry.
    const char* preview = c.device >= 0 && c.device < n && r->devices[c.device] ? r->devices[c.device] : "";
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##fixed_device_choice", preview)) {
      for (int32_t i = 0; i < n; i++) {
        ImGui::PushID(i);
        // Clicking the entry already chosen is ignored, so the host hears about real changes and
        // not repeated clicks.
        if (ImGui::Selectable(r->devices[i] ? r->devices[i] : "", i == c.device) && i != c.device) {
          c.device = i;
          tell(r, kFixedDeviceChosen, i);
        }
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  if (r->gain_offered) {
    ImGui::TextUnformatted(tr("Microphone boost"));
    int32_t g = c.gain;
    ImGui::SetNextItemWidth(-1);
    // AlwaysClamp also holds values typed with Ctrl+Click to 0 through 30. The comparison keeps an
    // unchanged value from being sent.
    if (ImGui::SliderInt("##fixed_input_gain", &g, 0, 30, "+%d dB", ImGuiSliderFlags_AlwaysClamp) && g != c.gain) {
      c.gain = g;
      tell(r, kFixedInputGain, g);
    }
  }
  if (r->mic_test_offered) {
    if (ImGui::Button(tr(c.mic_test ? "Stop microphone test" : "Test microphone"))) {
      // Flipped before the call, so the host receives the new state: 1 to start the test, 0 to
      // stop it.
      c.mic_test = !c.mic_test;
      tell(r, kFixedMicTest, c.mic_test ? 1 : 0);
    }
  }
  ImGui::EndChild();
}

void lng_fixed_controller_frame(const LauncherModel* m) {
  const LauncherFixedController* r = m ? m->fixed_controller : nullptr;
  if (!r || !r->state) return;
  // The card counts as visible on view 0 when the selected player tab belongs to the record's
  // port; any other page or tab counts as hidden.
  bool on_screen = m->view == 0 && launcher_model_controller_port(m, launcher_model_player_tab(m)) == r->port;
  if (on_screen) return;
  // A test left running would keep the microphone open behind another page.
  if (s_card.record == r) s_card.mic_test = false;
  // Sent on each call while the card is out of sight, not once on leaving, so the host's handler
  // has to accept repeats. The value is the host's current device, or 0 without one.
  tell(r, kFixedHidden, r->current ? *r->current : 0);
}
