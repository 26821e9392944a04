// The launcher's keyboard road on Dear ImGui 1.86: the item that shows the focus ring answers Enter and
// Space, and Escape backs out of a dialog or a page.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/model/launcher_model.h"
#include "launcher/panels/lng_front.h"

namespace {
bool key_down(ImGuiKey key) {
  const int index = ImGui::GetIO().KeyMap[key];
  return index >= 0 && ImGui::IsKeyDown(index);
}

bool escape_pressed() {
  const ImGuiIO& io = ImGui::GetIO();
  // While a text field was being edited at the start of the frame, Escape belongs to the field.
  return !io.WantTextInput && ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Escape], false);
}
}  // namespace

void lng_keyboard_before_frame() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiIO& io = g.IO;
  // A flattened child's item beats the current window's own only when the child sits directly in that
  // window; the launcher's pages nest flattened children (body, column, panel), so an arrow key in the
  // header would skip the page for the footer. The nearer item wins at any depth; the move itself is
  // applied by ImGui::NewFrame.
  ImGuiNavItemData& local = g.NavMoveResultLocal;
  const ImGuiNavItemData& other = g.NavMoveResultOther;
  if (g.NavMoveSubmitted && g.NavWindow && local.ID != 0 && other.ID != 0 && other.Window &&
      other.Window->RootWindowForNav == g.NavWindow->RootWindowForNav &&
      (other.DistBox < local.DistBox || (other.DistBox == local.DistBox && other.DistCenter < local.DistCenter)))
    local = other;
  if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) || io.WantTextInput) return;
  const bool enter = key_down(ImGuiKey_Enter) || key_down(ImGuiKey_KeyPadEnter);
  // This ImGui presses the focused item with Space alone; Enter is read the same way here.
  if (enter) io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
  // It also ignores the press while its own navigation cursor is hidden, but the launcher draws the focus
  // ring on the focused item all the time (Play holds it from the start): the first press acts on the
  // item with the ring instead of only uncovering the cursor.
  if ((enter || key_down(ImGuiKey_Space)) && g.NavId != 0 && g.NavDisableHighlight && g.ActiveId == 0)
    g.NavDisableHighlight = false;
}

bool lng_escape_backs(const LauncherModel* m) {
  if (!escape_pressed() || ImGui::IsAnyItemActive() || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
    return false;
  return !m->capturing && !m->hotkey_capturing && !m->camera_capturing && !lng_mod_binding_capture_active() &&
         !lng_controller_walk_active();
}

bool lng_dialog_escape() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Only the topmost dialog answers, so Escape closes one dialog at a time; a text field being edited in it
  // (the browser's file field has the focus when it opens) gives its edit up with the dialog.
  if (g.BeginPopupStack.Size == 0 || g.OpenPopupStack.Size != g.BeginPopupStack.Size) return false;
  return ImGui::IsKeyPressed(g.IO.KeyMap[ImGuiKey_Escape], false);
}
