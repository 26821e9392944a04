// One whole launcher frame: header, the page of the current view, the footer and the launcher's own
// dialogs.
#include <imgui.h>
#include <imgui_internal.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "launcher/lobby/np_core.h"
#include "launcher/model/launcher_model.h"
#include "launcher/pages/lng_mods.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_host.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_services.h"

// Draws one launcher frame from the model: background, header, the body page picked by the view
// number, footer and then dialogs. Buttons change the model as they are drawn, and whatever comes
// later in the same frame already sees the change. The footer holds the Play button and the
// gamepad focus jump tied to it. The remaining functions supply texts and rules for these parts,
// such as the reason Play is disabled. Everything runs inside an ImGui frame, and the order of
// calls matters because several steps refer to the item drawn last.
uint8_t g_disc_note_reveal = 0;
// Vertical extent of the note in screen coordinates, since draw_ui compares it with the body
// window's screen position. The reveal flag is a one-shot request that draw_ui clears after the
// page is drawn.
float g_disc_note_top = 0, g_disc_note_bottom = 0;

namespace {
ImVec4 vec(const LngColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
const char* tr(const char* s) { return launcher_i18n_text(s); }

// View 0 gets a row of page buttons and view 7 a line of text; every other view gets a Back
// button, with the name button beside it on views 3 and 8 when netplay is on.
void draw_header_right(LauncherModel* m) {
  const float bw = 110, bh = 34, gap = 6;
  float right = ImGui::GetWindowContentRegionMax().x;
  if (m->view == 0) {
    struct Btn {
      const char* label;
      int view;
      bool enabled;
    };
    // Four entries are exactly enough for Settings and the three conditional buttons; another
    // button needs a larger array.
    Btn btns[4];
    int n = 0;
    btns[n++] = {"Settings", 1, true};
    if (m->mod_provider) btns[n++] = {"Mods", 4, launcher_model_can_open_mods(m)};
    if (m->assist_tools_offered) btns[n++] = {"Assist Tools", 5, true};
    if (m->credits_text && *m->credits_text) btns[n++] = {"Credits", 6, true};
    // Right-aligns the row whatever its length: three buttons take 3 * 110 + 2 * 6 = 342 pixels,
    // so the first starts 342 left of the edge.
    float x = right - n * bw - (n - 1) * gap;
    ImGui::SetCursorPosX(x);
    for (int i = 0; i < n; i++) {
      if (i) ImGui::SameLine(0, gap);
      if (!btns[i].enabled) ImGui::BeginDisabled();
      if (ImGui::Button(tr(btns[i].label), ImVec2(bw, bh))) launcher_model_set_view(m, btns[i].view);
      if (!btns[i].enabled) {
        ImGui::EndDisabled();
        // ImGui reports no hover on a disabled item without this flag, and the tooltip is the only
        // hint why the button does not react.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
          ImGui::SetTooltip("%s", tr("Please select a valid game disc first."));
      }
    }
    return;
  }
  if (m->view == 7) {
    char summary[192];
    lng_mods_summary(m, summary, sizeof summary);
    const char* s = m->mod_provider ? summary : tr("LOBBY");
    float w = ImGui::CalcTextSize(s).x;
    ImGui::SetCursorPosX(right - w);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (bh - ImGui::GetTextLineHeight()) / 2);
    ImGui::TextColored(vec(g_th->accent2), "%s", s);
    return;
  }
  if ((m->view == 3 || m->view == 8) && m->netplay_on) {
    // Leaves room for the name button, the gap and Back, so that Back stays at the same place with
    // or without it.
    ImGui::SetCursorPosX(right - bw - gap - 170);
    np_header_name_button(m, 170, bh);
    ImGui::SameLine(0, gap);
  }
  ImGui::SetCursorPosX(right - bw);
  if (ImGui::Button(tr("< Back"), ImVec2(bw, bh)) || lng_escape_backs(m))
    launcher_model_set_view(m, lng_back_target(m->view));
}

void draw_mods_page(LauncherModel* m, const LauncherTheme* t) {
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  // ROM patching does not depend on a mod provider, so it is drawn before the return for a missing
  // one.
  if (m->rom_patch_offered) {
    draw_rom_patch(m, t);
    if (p) ImGui::Dummy(ImVec2(0, 8));
  }
  if (!p) return;
  // Both callbacks are needed to list failures; if either is missing the count is zero and the
  // whole block is left out.
  int failed = p->failed_package_count && p->failed_package_get ? p->failed_package_count(p->user_data) : 0;
  if (failed > 0) {
    char head[96];
    snprintf(head, sizeof head,
             failed == 1 ? tr("%d mod package could not be loaded") : tr("%d mod packages could not be loaded"),
             failed);
    if (ImGui::CollapsingHeader(head, ImGuiTreeNodeFlags_DefaultOpen)) {
      ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
      ImGui::TextWrapped("%s", tr("These packages are not installed. Fix the manifest and restart the program, or "
                                  "check the package with the mod validation tool."));
      ImGui::PopStyleColor();
      for (int i = 0; i < failed; i++) {
        ZeltraLauncherCModFailedPackage f;
        // Clearing the record first means fields the provider leaves alone read as empty text
        // instead of stack contents.
        memset(&f, 0, sizeof f);
        if (!p->failed_package_get(p->user_data, i, &f)) continue;
        ImGui::TextColored(vec(t->warn), "%s", f.title);
        if (f.detail[0]) ImGui::TextWrapped("%s", f.detail);
      }
    }
    ImGui::Separator();
    ImGui::Spacing();
  }
  if (p->feature_count && p->feature_get && p->feature_set_option) {
    // This profile has no tab row: the features list is forced and the stored tab is reset to
    // match.
    if (m->profile && m->profile->id && strcmp(m->profile->id, "ps2") == 0) {
      m->mods_tab = 0;
      draw_mod_features(m, t);
      return;
    }
    int tab = m->mods_tab ? 1 : 0;
    if (ImGui::RadioButton(tr("Features"), tab == 0)) m->mods_tab = 0;
    ImGui::SameLine();
    if (ImGui::RadioButton(tr("Installed packages"), tab == 1)) m->mods_tab = 1;
    ImGui::Spacing();
    // Reads the model again rather than the local tab, so a click on a radio button switches the
    // list in the same frame.
    if (m->mods_tab)
      draw_mod_packages(m, t);
    else
      draw_mod_features(m, t);
  } else {
    // Without the full set of feature callbacks only the package list can be shown, so the stored
    // tab is moved to it.
    m->mods_tab = 1;
    draw_mod_packages(m, t);
  }
}

void draw_credits_page(const LauncherModel* m, const LauncherTheme* t) {
  begin_container("credits_page", ImVec2(0, 0));
  eyebrow_tracked("CREDITS");
  ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text));
  if (m->credits_text && *m->credits_text)
    ImGui::TextWrapped("%s", m->credits_text);
  else
    ImGui::TextWrapped("%s", tr("Credits have not been supplied for this title."));
  ImGui::PopStyleColor();
  end_container();
}

void draw_dialogs(LauncherModel* m, const LauncherTheme* t) {
  draw_setup_wizard_modal(m, t);
  draw_prep_dialogs(m, t);
  // The built-in browser.
  {
    const char* name = "##builtin_picker_modal";
    // Only a picker that is open and not embedded belongs in this modal.
    bool flag = g_picker.open && !g_picker.embedded;
    if (flag && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    // Tests the popup, not the flag: when the flag has dropped, the modal must be begun once more,
    // because CloseCurrentPopup works only inside it.
    if (ImGui::IsPopupOpen(name)) {
      ImGuiViewport* vp = ImGui::GetMainViewport();
      ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                              ImVec2(0.5f, 0.5f));
      ImGui::SetNextWindowSize(ImVec2(720, 0));
      if (ImGui::BeginPopupModal(
              name, nullptr,
              ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
        if (!flag)
          ImGui::CloseCurrentPopup();
        else
          draw_builtin_rom_picker_contents(m, t, true);
        ImGui::EndPopup();
      }
    }
  }
  // A true result means a popup has been begun, so this branch has to reach EndPopup. Both buttons
  // update the model as well as closing the popup, since the model's flag is what asks for the
  // dialog.
  if (lng_flag_modal("Skip the launcher on boot?", m->skip_confirm_open != 0)) {
    ImGui::TextUnformatted(
        tr("The launcher will no longer appear - the game boots straight in. Run with "
           "\"--launcher\" to bring it back."));
    if ((ImGui::Button(tr("Cancel"), ImVec2(120, 0)) || lng_dialog_escape())) {
      launcher_model_skip_cancel(m);
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Skip on Boot"), ImVec2(140, 0))) {
      launcher_model_skip_confirm(m);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  draw_netplay_dialogs(m, t);
  if (lng_flag_modal("Restore default settings?", m->restore_pending != 0)) {
    ImGui::TextUnformatted(
        tr("This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, "
           "and save states are not changed."));
    if ((ImGui::Button(tr("Cancel"), ImVec2(120, 0)) || lng_dialog_escape())) {
      launcher_model_cancel_restore_defaults(m);
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Restore Defaults"), ImVec2(150, 0))) {
      launcher_model_restore_defaults(m);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}
// The first gamepad navigation press while no item shows the navigation cursor (at start, or after the
// mouse was used) lands on the item just drawn, the Play button; later presses navigate from there, so
// the pad can reach every other item too.
bool s_nav_idle = true;
// Must be called straight after the target item, because it takes the id from ImGui's last-item
// data.
void lng_pad_focus_jump(bool quiet) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Uses the state saved by the previous call, as the press being handled may already have changed
  // ImGui's navigation state in this frame.
  bool was_idle = s_nav_idle || g.FrameCount <= 1;  // a new run starts idle
  // Updated before the early return, so tracking goes on while a popup or text field keeps the
  // jump from happening.
  s_nav_idle = g.NavId == 0 || g.NavDisableHighlight;
  if (!quiet || !was_idle || !(g.IO.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad)) return;
  static const ImGuiNavInput kMoves[] = {ImGuiNavInput_DpadLeft, ImGuiNavInput_DpadRight,  ImGuiNavInput_DpadUp,
                                         ImGuiNavInput_DpadDown, ImGuiNavInput_LStickLeft, ImGuiNavInput_LStickRight,
                                         ImGuiNavInput_LStickUp, ImGuiNavInput_LStickDown};
  bool pressed = false;
  for (ImGuiNavInput n : kMoves) pressed |= ImGui::IsNavInputTest(n, ImGuiInputReadMode_Pressed);
  if (!pressed) return;
  ImGuiWindow* window = g.CurrentWindow;
  ImGuiID id = g.LastItemData.ID;
  if (!id) return;
  // The press has already started a move from wherever the cursor was hidden: it is dropped.
  ImGui::NavMoveRequestCancel();
  // A pending navigation init could otherwise choose another item and override the focus set
  // below.
  g.NavInitRequest = false;
  g.NavInitResultId = 0;
  ImGui::FocusWindow(window);
  ImGui::SetFocusID(id, window);
  // Comes after SetFocusID, which may itself hide the highlight.
  g.NavDisableHighlight = false;
  g.NavDisableMouseHover = true;
  // Without this the next press would still count as the first one and land on the same item
  // again.
  s_nav_idle = false;
}
}  // namespace

// Views 3 and 9 go back to view 8, every other view to the dashboard, view 0.
int32_t lng_back_target(int32_t view) { return (view == 3 || view == 9) ? 8 : 0; }

// The port must be decimal digits with a value from 1 to 65535, so "0", "65536" and "+80" fail
// while "0080" passes. Checking the range at every digit keeps the value below 655360, so a long
// string cannot overflow it. The host only has to be non-empty.
bool lng_join_direct_ok(const char* host, const char* port) {
  if (!host || !*host || !port || !*port) return false;
  long v = 0;
  for (const char* c = port; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + (*c - '0');
    if (v > 65535) return false;
  }
  return v >= 1;
}

// Writes a one-line summary of the enabled features, always terminated, so size must be at least
// 1. The vanilla text stays when there is no provider or nothing is counted.
void lng_mods_summary(const LauncherModel* m, char* out, size_t size) {
  const ZeltraLauncherCModProvider* p = m->mod_provider;
  char buf[192];
  snprintf(buf, sizeof buf, "Mods: vanilla match");
  if (p && p->feature_count && p->feature_get) {
    int n = p->feature_count(p->user_data), listed = 0;
    char first[128] = "";
    for (int i = 0; i < n; i++) {
      ZeltraLauncherCModFeature f;
      memset(&f, 0, sizeof f);
      if (!p->feature_get(p->user_data, i, &f) || !f.enabled) continue;
      if (f.hidden && p->conceal_hidden_features) continue;
      if (strcmp(f.id, "psx.runtime.settings") == 0) continue;
      // Only the first name is kept and the others are just counted: three enabled features give
      // the first name and "+2 more".
      if (listed++ == 0) {
        // The limit of 127 leaves the last byte of the buffer for the terminator.
        size_t k = lng_utf8_cut(f.name, 127);
        memcpy(first, f.name, k);
        first[k] = 0;
      }
    }
    if (listed == 1)
      snprintf(buf, sizeof buf, "Mods: %s", first);
    else if (listed > 1)
      snprintf(buf, sizeof buf, "Mods: %s +%d more", first, listed - 1);
  }
  size_t k = lng_utf8_cut(buf, std::min<size_t>(191, size - 1));
  memcpy(out, buf, k);
  out[k] = 0;
}

void draw_ui(LauncherModel* m, const LauncherTheme* t, float width, float) {
  ImGuiViewport* vp = ImGui::GetMainViewport();
  draw_crt_background(vp->Pos, vp->Size);
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  np_room_sync(m);
  ImGui::SetNextWindowBgAlpha(0.0f);
  ImGui::Begin("##launcher", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoBackground);
  float top = ImGui::GetCursorPosY();
  // Header, left: the brand picture and the title block.
  float left_bottom = top;
  ImGui::BeginGroup();
  if (m->profile && m->profile->id && strcmp(m->profile->id, "ps2") == 0) {
    draw_ps2_header_mark();
    ImGui::SameLine(0, 12);
  } else if (g_brand.id && g_brand.width > 0) {
    bool named = m->profile && m->profile->brand_picture && *m->profile->brand_picture;
    // A profile's own picture is scaled to 32 high and capped at 130 wide: 80 by 40 gives 64,
    // while 200 by 40 would give 160 and becomes 130. The max guards against a zero height.
    float bw = named ? std::min(130.0f, 32.0f * g_brand.width / std::max(1, g_brand.height)) : 44.0f;
    image_fit(g_brand, bw, named ? 32.0f : 33.0f);
    ImGui::SameLine(0, 12);
  }
  ImGui::BeginGroup();
  ImGui::SetWindowFontScale(1.55f);
  ImGui::TextUnformatted(m->title ? m->title : "(null)");
  ImGui::SetWindowFontScale(1.0f);
  if (g_wordmark.id) {
    ImGui::Dummy(ImVec2(0, 2));
    image_fit(g_wordmark, 240, 20);
  }
  const char* version = zeltra_launcher_get_game_version();
  if (version && *version) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec(t->text_muted));
    ImGui::TextWrapped(tr("Version %s"), version);
    ImGui::PopStyleColor();
  }
  ImGui::EndGroup();
  ImGui::EndGroup();
  // The group just closed is the last item, and its rectangle is in screen coordinates;
  // subtracting the window position gives the local value that SetCursorPosY expects.
  left_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y;
  ImGui::SetCursorPosY(top + 6);
  draw_header_right(m);
  float right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y;
  // Divider.
  ImGui::SetCursorPosY(std::max(left_bottom, right_bottom) + 8);
  {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    const LngColor& a = t->accent2;
    // Three stacked rectangles fake a glow: they reach out 6, 4 and 2 pixels, and the widest is
    // the faintest.
    for (int i = 0; i < 3; i++) {
      float grow = 6.0f - 2 * i;
      float alpha = i == 0 ? 1 / 60.0f : i == 1 ? 1 / 30.0f : 1 / 20.0f;
      dl->AddRectFilled(ImVec2(p.x - grow, p.y - grow), ImVec2(p.x + w / 2 + grow, p.y + 2 + grow), lng_col(a, alpha),
                        grow);
    }
    dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2), lng_col(a, 0.9f), lng_col(a, 0.15f), lng_col(a, 0.15f),
                                lng_col(a, 0.9f));
    ImGui::Dummy(ImVec2(w, 2));
  }
  ImGui::Dummy(ImVec2(0, 12));
  // Body.
  float body_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - 92);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  // Flattened children let the arrow keys move between the header, the page's items and the footer
  // directly, instead of stopping on each child's frame first.
  ImGui::BeginChild("body", ImVec2(0, body_h), false, ImGuiWindowFlags_NavFlattened);
  // The child takes its background colour when it begins, so popping here keeps the transparent
  // colour from the page's own children.
  ImGui::PopStyleColor();
  switch (m->view) {
    case 0:
      draw_dashboard(m, t, width > 0 ? ImGui::GetContentRegionAvail().x : width);
      break;
    case 1:
      draw_settings(m, t);
      break;
    case 2: {
      // The page stays empty unless the profile lists this panel and it is available.
      const LauncherPanel* p =
          find_composed(m->profile ? m->profile->controller_panels : nullptr, "controller_config", m);
      if (p && p->draw) p->draw(m, t);
      break;
    }
    case 4:
      draw_mods_page(m, t);
      break;
    case 5:
      draw_assist_page(m, t);
      break;
    case 6:
      draw_credits_page(m, t);
      break;
    case 3:
      draw_netplay(m, t);
      break;
    case 7:
      draw_lobby(m, t);
      break;
    case 8:
      draw_netplay_mode(m, t);
      break;
    case 9:
      draw_netplay_signin(m, t);
      break;
    default:
      break;
  }
  if (g_disc_note_reveal) {
    g_disc_note_reveal = 0;
    // Still inside the body child, so these are the visible bounds of the scrolling area, and the
    // scroll below moves the page only.
    const float top = ImGui::GetWindowPos().y, bottom = top + ImGui::GetWindowHeight();
    const float by = launcher_model_scroll_into_view(g_disc_note_top, g_disc_note_bottom, top, bottom, 10);
    if (by != 0) ImGui::SetScrollY(ImGui::GetScrollY() + by);
  }
  ImGui::EndChild();
  draw_footer(m, t);
  // Dialogs are held back while a launch commit is running. The acquire load pairs with a release
  // store, making what was written before it visible here.
  if (!s_launch_commit || !s_launch_commit->running.load(std::memory_order_acquire)) draw_dialogs(m, t);
  ImGui::End();
}

// Names one obstacle only: the checks run in order and the first that applies writes the text and
// returns. Every path writes something, with the generic request for a valid medium as the last
// resort.
void lng_play_tooltip(const LauncherModel* m, char* out, size_t size) {
  const char* noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
  if (m->bios_offered && m->bios_name && *m->bios_name && launcher_model_bios_missing(m)) {
    snprintf(out, size, tr("Select the %s first"), m->bios_name);
    return;
  }
  if (m->bios_offered && !m->bios_ok) {
    snprintf(out, size, "%s",
             tr(launcher_model_bundled_bios_offered(m)
                    ? "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."
                    : "Select a valid BIOS first."));
    return;
  }
  // A cartridge that could not be read has no digests.
  const bool disc = m->profile && m->profile->disc_based;
  // Discs are exempt from the digest test, so for them a chosen medium is enough to get past this
  // step.
  if (!m->media_chosen || (!disc && !m->sha256_hex[0])) {
    snprintf(out, size, tr("Select a valid %s first"), noun);
    return;
  }
  if (m->profile && m->profile->requires_verification) {
    int32_t verdict = disc ? m->disc_verification.state : m->verification;
    if (verdict == 0 || verdict == 3) {
      snprintf(out, size, tr("Select a verified %s first"), noun);
      return;
    }
  }
  if (launcher_model_tpak_blocking_port(m) >= 0) {
    // Ports count from zero and players from one, so port 0 is shown as Player 1.
    snprintf(out, size, tr("Select a cartridge and battery save for Player %d's Transfer Pak"),
             launcher_model_tpak_blocking_port(m) + 1);
    return;
  }
  // The slot is named by its card file; its problem is the last message of the card service.
  if (int32_t slot = launcher_model_host_card_blocking_slot(m); slot >= 0) {
    char name[256];
    const char* path = m->settings.memcard_path[slot];
    const char* base = path;
    // Keeps what follows the last separator of either kind, so "cards/a.mcr" becomes "a.mcr". An
    // empty path, or one ending in a separator, leaves nothing, and the slot number is shown
    // instead.
    for (const char* c = path; *c; ++c)
      if (*c == '/' || *c == '\\') base = c + 1;
    if (*base)
      snprintf(name, sizeof name, "%s", base);
    else
      snprintf(name, sizeof name, tr("Card %d"), slot + 1);
    const char* problem = m->memcard[slot].status;
    snprintf(out, size, "%s: %s", name, problem[0] ? problem : tr("This memory card cannot be used."));
    return;
  }
  if (m->prep_running) {
    snprintf(out, size, "%s", tr("Wait for the current setup job to finish"));
    return;
  }
  char headline[64];
  launcher_model_rom_headline(m, headline, sizeof headline);
  if (headline[0]) {
    if (m->verification_text[0])
      snprintf(out, size, "%s\n%s", tr(headline), m->verification_text);
    else
      snprintf(out, size, "%s", tr(headline));
    return;
  }
  snprintf(out, size, tr("Select a valid %s first"), noun);
}

// Not every view reaches the Play button: views 3 and 7 return after their own row, and view 8
// returns just before it.
void draw_footer(LauncherModel* m, const LauncherTheme* t) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 p = ImGui::GetCursorScreenPos();
  float w = ImGui::GetContentRegionAvail().x;
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 1.5f), lng_col(t->border, 0.2f), lng_col(t->accent2, 0.7f),
                              lng_col(t->accent2, 0.7f), lng_col(t->border, 0.2f));
  ImGui::Dummy(ImVec2(w, 1.5f));
  ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 1.5f + 23.75f));
  float row_y = ImGui::GetCursorPosY();
  const float row_h = 46;
  if (m->view == 1) {
    if (launcher_model_can_restore_defaults(m)) {
      ImGui::SetCursorPosY(row_y + 6);
      if (ImGui::Button(tr("Restore Defaults"), ImVec2(150, 34))) launcher_model_request_restore_defaults(m);
    }
  }
  // The PS2 host shows the Play area alone; a host that hands over its own controls decides the boot.
  const bool ps2_host = m->profile && m->profile->id && strcmp(m->profile->id, "ps2") == 0;
  if (m->view == 0 && !ps2_host) {
    ImGui::SetCursorPosY(row_y + (row_h - ImGui::GetFrameHeight()) / 2);
    bool skip = m->settings.skip_launcher != 0;
    const bool skip_row = !lng_host_controls();
    // The checkbox flips a local copy only; the setting changes through the model, so the box
    // shows the model's value again in the next frame.
    if (skip_row && ImGui::Checkbox(tr("Skip launcher on boot"), &skip)) launcher_model_request_skip_toggle(m);
    if (launcher_model_record_replay_available(m)) {
      if (skip_row) ImGui::SameLine(0, 18);
      bool rec = m->settings.start_sync != 0;
      if (ImGui::Checkbox(tr("Record replay"), &rec)) launcher_model_toggle_record_replay(m);
      if (ImGui::IsItemHovered()) {
        const char* tip = launcher_model_record_replay_tooltip(m);
        ImGui::SetTooltip("%s", tr(tip ? tip : "Record this session's inputs to a replay file."));
      }
    }
  }
  if (m->view == 3 || m->view == 7) {
    if (m->netplay_on) np_draw_footer_row(m, t, row_y, row_h);
    return;
  }
  // The Play area.
  float right = ImGui::GetWindowContentRegionMax().x;
  // Resume mode takes precedence over netplay, since both buttons use the same spot: 210 for Play,
  // a gap of 12 and their own 170.
  if (m->resume_mode) {
    ImGui::SetCursorPos(ImVec2(right - 210 - 12 - 170, row_y));
    if (ImGui::Button(tr("QUIT GAME"), ImVec2(170, row_h))) m->pending_action = 2;
  } else if (m->netplay_on && m->view <= 2) {
    ImGui::SetCursorPos(ImVec2(right - 210 - 12 - 170, row_y));
    if (ImGui::Button(tr("NETPLAY"), ImVec2(170, row_h))) launcher_model_set_view(m, 8);
  }
  if (m->view == 8) return;
  ImGui::SetCursorPos(ImVec2(right - 210, row_y));
  bool announced = launcher_model_launch_announced(m);
  bool bios_blocks = launcher_model_bios_blocks_play(m);
  // A blocking BIOS keeps the button enabled on purpose, because pressing it then opens the BIOS
  // prompt instead of launching. An announced launch disables it in any case.
  bool enabled = !announced && (launcher_model_can_launch(m) || bios_blocks);
  const char* label = announced ? "Launching..." : m->resume_mode ? "RESUME" : "PLAY";
  // Sampled before the button is drawn, so that the button becoming active in this frame does not
  // count as activity.
  bool quiet = !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() &&
               !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId);
  bool pressed = neon_cta("##play", label, ImVec2(210, row_h), enabled, true);
  // The default focus marks the item just drawn, so it comes after the button.
  if (quiet && ImGui::GetCurrentContext()->FrameCount <= 1) ImGui::SetItemDefaultFocus();
  lng_pad_focus_jump(quiet);
  if (pressed && m->setup_wizard_offered) m->setup_wizard_requested = 1;
  if (pressed) {
    if (bios_blocks)
      launcher_model_bios_play_prompt(m);
    else
      launch_play_now(m);
  }
  if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    char tip[1024];  // the headline and the verdict's text, which names the digest it needs
    lng_play_tooltip(m, tip, sizeof tip);
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32);
    ImGui::TextUnformatted(tip);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}
