// The save-state browser (twelve slots beside the quick slot, each with a thumbnail sidecar bound
// to the slot's bytes by their SHA-1) and the rewind history (whole-machine snapshots every few
// frames in a snapshot ring, each with a thumbnail). One browser per process, main thread only.
#include <imgui.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "menu/cyc_ui.h"
#include "util/atomic_file.h"
#include "util/snapshot_ring.h"
#include "util/zeltra_digest.h"

namespace {

constexpr int kSlots = 12;
constexpr int kThumbW = 192, kThumbH = 108;
constexpr size_t kThumbPixels = size_t(kThumbW) * kThumbH;
constexpr size_t kThumbBytes = kThumbPixels * 4;
// A 20-byte digest plus 192 * 108 * 4 = 82944 pixel bytes: 82964 in total, and scan_slot refuses
// any other length.
constexpr size_t kSidecarBytes = 20 + kThumbBytes;
// Half of kMaxHistory, so evicting old entries can make room for a snapshot of the largest
// accepted size.
constexpr uint64_t kMaxState = 64ull << 20;
constexpr uint64_t kMaxHistory = 128ull << 20;

// The pixels are the source and the texture is made from them on first draw, so code that changes
// the pixels must also drop the texture or the old picture stays on screen. The texture is owned,
// hence no copying: two owners would destroy it twice.
struct Thumb {
  // Allocated at full size from the start, so the loops over kThumbPixels index it without a
  // bounds check.
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kThumbPixels, 0);
  SDL_Texture* texture = nullptr;
  bool valid = false;
  Thumb() = default;
  Thumb(const Thumb&) = delete;
  Thumb& operator=(const Thumb&) = delete;
  ~Thumb() { drop_texture(); }
  void drop_texture() {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
  }
};

struct StateSlot {
  bool exists = false;
  std::string date;
  Thumb thumb;
};

// One captured moment; s_history runs from oldest to newest. The state bytes sit in s_ring under
// the same tick, so an entry and its snapshot have to be removed together.
struct RewindEntry {
  uint32_t tick;
  int32_t frame;
  // Counted against kMaxHistory; the thumbnail's own 82944 bytes are not.
  uint64_t size;
  Thumb thumb;
};

StateSlot s_slots[kSlots];
Thumb s_live;
int s_mode = 0;  // 0 closed, 1 slots, 2 rewind
int s_selected = 0;
// Index into s_history. The list can shrink while this stands, so it is clamped before use.
int s_cursor = 0;
bool s_scroll_selection = false;
// Columns of the last drawn grid, kept so that Up and Down move by one visible row.
int s_columns = 4;
std::string s_message;
std::string s_slot_base;
cyc_ui_host s_host{};
SDL_Renderer* s_renderer = nullptr;
ImFont* s_font = nullptr;

bool s_enabled = true;
int s_depth = 100;
int s_interval = 4;
// Frame the capture interval is counted from; -1 makes the next capture due at once.
int s_last_capture = -1;
std::deque<std::unique_ptr<RewindEntry>> s_history;
zbe_snap_ring* s_ring = nullptr;

long frame_now() { return s_host.frames_done ? s_host.frames_done() : 0; }

void set_message(const std::string& text) {
  s_message = text;
  std::printf("[cyc states] f=%ld %s\n", frame_now(), s_message.c_str());
  std::fflush(stdout);
}

// Both state callbacks must be present, while a missing states_available counts as a yes. An empty
// host therefore turns saving, loading and rewind off.
bool usable() {
  return s_host.save_state && s_host.load_state && (!s_host.states_available || s_host.states_available());
}

// Puts the one-based slot number between stem and extension: with game.sav as the base, index 0
// gives game.slot01.sav in the same folder. The index is not checked here.
std::string path_for(int index) {
  namespace fs = std::filesystem;
  const fs::path p(s_slot_base);  // paths are UTF-8, the system's own narrow form here
  char number[24];
  std::snprintf(number, sizeof number, ".slot%02d", index + 1);
  const std::string name = p.stem().string() + number + p.extension().string();
  return (p.parent_path() / name).string();
}

// Accepts files of 1 to limit bytes, tested before memory is taken for them. A short read fails
// but leaves out resized, so its contents count only when the result is true.
bool read_file(const std::string& path, uint64_t limit, std::vector<uint8_t>* out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_size <= 0 || uint64_t(st.st_size) > limit) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->resize(size_t(st.st_size));
  const bool ok = std::fread(out->data(), 1, out->size(), f) == out->size();
  std::fclose(f);
  return ok;
}

bool atomic_write(const std::string& path, const void* bytes, size_t size) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent, and then there is no folder to create.
  if (!parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec) return false;
  }
  return zeltra_atomic_file_store_output(path.c_str(), bytes, size, 0) == 1;
}

// Rebuilds one slot from disk. It is emptied first, so an early return leaves a usable partial
// result: a state that can't be read or has no matching sidecar still shows its date, just without
// a picture.
void scan_slot(int i) {
  StateSlot& slot = s_slots[i];
  slot.thumb.drop_texture();
  slot.exists = false;
  slot.date.clear();
  std::fill(slot.thumb.pixels.begin(), slot.thumb.pixels.end(), 0u);
  slot.thumb.valid = false;
  const std::string path = path_for(i);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  slot.exists = true;
  struct tm local;
  const time_t when = st.st_mtime;
  if (localtime_r(&when, &local)) {
    char text[48];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local)) slot.date = text;
  }
  std::vector<uint8_t> state, sidecar;
  if (!read_file(path, kMaxState, &state)) return;
  if (!read_file(path + ".thumb", kSidecarBytes, &sidecar) || sidecar.size() != kSidecarBytes) return;
  uint8_t digest[20];
  znet_sha1(state.data(), state.size(), digest);
  // The sidecar begins with the SHA-1 of the state it was made for. If the state was replaced
  // without its sidecar, the digests differ and the stale picture is not shown.
  if (std::memcmp(digest, sidecar.data(), 20) != 0) return;
  for (size_t k = 0; k < kThumbPixels; ++k) {
    const uint8_t* p = sidecar.data() + 20 + 4 * k;
    // Little-endian on every machine, matching save_slot: bytes 22 17 11 FF become 0xFF111722.
    slot.thumb.pixels[k] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  slot.thumb.valid = true;
}

// Stores the state first and its picture second, then rescans so the panel shows what is on disk.
// The blob is freed on each path after save_state; free accepts the null left by an early failure.
void save_slot() {
  if (!usable()) {
    set_message("Save states are unavailable during online play");
    return;
  }
  uint8_t* blob = nullptr;
  size_t size = 0;
  char error[256] = "";
  if (!s_host.save_state(&blob, &size, error, sizeof error)) {
    std::free(blob);
    set_message(error);
    return;
  }
  const std::string path = path_for(s_selected);
  if (size == 0 || size > kMaxState || !atomic_write(path, blob, size)) {
    std::free(blob);
    set_message("Could not write this save slot");
    return;
  }
  // Without a live picture an older sidecar stays on disk, but its digest no longer fits once the
  // state bytes have changed.
  if (s_live.valid) {
    std::vector<uint8_t> sidecar(kSidecarBytes);
    znet_sha1(blob, size, sidecar.data());
    for (size_t k = 0; k < kThumbPixels; ++k) {
      const uint32_t v = s_live.pixels[k];
      uint8_t* p = sidecar.data() + 20 + 4 * k;
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
      p[3] = uint8_t(v >> 24);
    }
    atomic_write(path + ".thumb", sidecar.data(), sidecar.size());  // a thumbnail is only a nicety
  }
  std::free(blob);
  scan_slot(s_selected);
  set_message("State saved");
}

// Empties list and ring together so that no entry is left without its snapshot. The ring may not
// exist yet, as when settings arrive before init.
void clear_history() {
  s_history.clear();  // each entry's texture goes with it
  if (s_ring) zbe_snap_ring_clear(s_ring);
  s_last_capture = -1;
  s_cursor = 0;
}

void load_slot() {
  if (!usable()) {
    set_message("Save states are unavailable during online play");
    return;
  }
  std::vector<uint8_t> state;
  if (!read_file(path_for(s_selected), kMaxState, &state)) {
    set_message("No readable state in this slot");
    return;
  }
  char error[256] = "";
  if (s_host.load_state(state.data(), state.size(), error, sizeof error)) {
    // The snapshots lead up to the play just left, not to the loaded state. After a failed load
    // the history and the open panel stay as they were.
    clear_history();
    s_mode = 0;
    set_message("State loaded");
  } else {
    set_message(error);
  }
}

// Loads the chosen snapshot and makes it the newest one. Until the host accepts the state, list
// and ring are untouched, so a failure leaves the other moments available.
void commit_rewind() {
  if (!usable() || s_history.empty()) return;
  const int cursor = std::clamp(s_cursor, 0, int(s_history.size()) - 1);
  const RewindEntry& entry = *s_history[size_t(cursor)];
  uint64_t size = 0;
  const void* blob = zbe_snap_ring_peek(s_ring, entry.tick, &size);
  if (!blob) {
    set_message("History entry unavailable");
    return;
  }
  char error[256] = "";
  if (!s_host.load_state(static_cast<const uint8_t*>(blob), size_t(size), error, sizeof error)) {
    set_message(error);
    return;
  }
  const uint32_t tick = entry.tick;
  const int32_t frame = entry.frame;
  // Later moments belong to a future that play now replaces. With ticks 100, 104 and 108, resuming
  // at 104 removes 108 from ring and list and keeps 100 and 104 for another rewind.
  zbe_snap_ring_drop_after(s_ring, tick);
  while (!s_history.empty() && s_history.back()->tick > tick) s_history.pop_back();
  // Restarts the interval here: at interval 4, a counter going on from 104 is next due at 108.
  s_last_capture = frame;
  s_mode = 0;
  set_message("Resumed from rewind");
}

// Stops at the ends instead of wrapping: Down from index 10 in a four-column grid asks for 14 and
// gets 11. In rewind a positive step goes to a newer moment.
void move(int delta) {
  if (s_mode == 1) {
    s_selected = std::clamp(s_selected + delta, 0, kSlots - 1);
    s_scroll_selection = true;
  } else if (s_mode == 2 && !s_history.empty()) {
    s_cursor = std::clamp(s_cursor + delta, 0, int(s_history.size()) - 1);
  }
}

// Uploads the pixels on first draw and reuses the texture afterwards. If creation fails, the plain
// box is drawn and the next frame tries again.
void thumb_image(Thumb& thumb, ImVec2 size) {
  if (thumb.valid && !thumb.texture && s_renderer) {
    thumb.texture = SDL_CreateTexture(s_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kThumbW, kThumbH);
    if (thumb.texture) SDL_UpdateTexture(thumb.texture, nullptr, thumb.pixels.data(), kThumbW * 4);
  }
  if (thumb.texture) {
    ImGui::Image(reinterpret_cast<ImTextureID>(thumb.texture), size, ImVec2(0, 0), ImVec2(1, 1));
    return;
  }
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y), IM_COL32(25, 32, 45, 255), 4.0f);
  // Reserves the same area as the image would, so the layout holds and the callers' click and
  // rectangle queries still refer to this item.
  ImGui::Dummy(size);
}

double age_seconds(const RewindEntry& e) { return double(frame_now() - e.frame) * s_host.frame_seconds; }

void draw_rewind() {
  ImGui::TextWrapped("Left / Right: choose a moment   Enter / A: resume   Escape / B: cancel");
  ImGui::Separator();
  if (s_history.empty()) {
    ImGui::TextWrapped("%s", s_enabled ? "Play a little longer to build rewind history."
                                       : "Rewind is disabled. Enable it in the launcher's settings.");
    return;
  }
  s_cursor = std::clamp(s_cursor, 0, int(s_history.size()) - 1);
  RewindEntry& e = *s_history[size_t(s_cursor)];
  ImGui::Text("%.1f seconds ago", age_seconds(e));
  ImGui::SliderInt("History", &s_cursor, 0, int(s_history.size()) - 1, "");
  // A value typed into an ImGui slider can fall outside its range, so the cursor is clamped again
  // before it indexes the list.
  s_cursor = std::clamp(s_cursor, 0, int(s_history.size()) - 1);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Keeps 200 pixels of height for the strip and button, then turns the rest into a width: 740
  // high gives 540 * 192 / 108 = 960. The floor of 100 comes before the cap, so a narrow window
  // still wins.
  float w = (avail.y - 200) * 192 / 108;
  if (w <= 100) w = 100;
  w = std::min(w, avail.x);
  thumb_image(s_history[size_t(s_cursor)]->thumb, ImVec2(w, w * 108 / 192));
  // Up to two neighbours on either side: cursor 10 of 100 shows 8 to 12, cursor 0 shows 0 to 2.
  const int from = std::max(s_cursor - 2, 0), to = std::min(int(s_history.size()), s_cursor + 3);
  const float tw = std::min((ImGui::GetContentRegionAvail().x - 40) / 5, 160.0f);
  for (int i = from; i < to; ++i) {
    if (i > from) ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::PushID(i);
    RewindEntry& n = *s_history[size_t(i)];
    thumb_image(n.thumb, ImVec2(tw, tw * 108 / 192));
    if (ImGui::IsItemClicked()) s_cursor = i;
    ImGui::Text("%s%.1fs", i == s_cursor ? "> " : "", age_seconds(n));
    ImGui::PopID();
    ImGui::EndGroup();
  }
  // Comes last because it may destroy newer entries that the strip above has just drawn.
  if (ImGui::Button("Resume here", ImVec2(190, 36))) commit_rewind();
}

void draw_slots() {
  ImGui::TextWrapped("Enter / A: load   S / X: save   Escape / B: close");
  ImGui::Separator();
  ImGui::BeginChild("slots", ImVec2(0, ImGui::GetContentRegionAvail().y - 100), true);
  const float avail = ImGui::GetContentRegionAvail().x;
  // One column per 220 pixels, from 1 to 4. At 700 wide that is 3 columns, each (700 - 24) / 3 =
  // 225 pixels after two gaps of 12.
  s_columns = std::clamp(int(avail / 220), 1, 4);
  const float w = (avail - float(s_columns - 1) * 12) / float(s_columns);
  for (int i = 0; i < kSlots; ++i) {
    ImGui::PushID(i);
    if (i % s_columns != 0) ImGui::SameLine(0, 12);
    ImGui::BeginGroup();
    char label[32];
    std::snprintf(label, sizeof label, "Slot %02d%s", i + 1, i == s_selected ? "  selected" : "");
    if (ImGui::Selectable(label, i == s_selected, 0, ImVec2(w, 20))) s_selected = i;
    thumb_image(s_slots[i].thumb, ImVec2(w, w * 108 / 192));
    if (ImGui::IsItemClicked()) s_selected = i;
    if (i == s_selected) {
      // Uses the rectangle of the last item, so it has to follow thumb_image before another item
      // is added.
      ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                          IM_COL32(100, 178, 255, 255), 3.0f, 0, 2.0f);
      // Scrolls just once after opening or a key move; doing it on each frame would fight the
      // mouse wheel.
      if (s_scroll_selection) ImGui::SetScrollHereY(0.5f);
    }
    ImGui::TextUnformatted(s_slots[i].exists ? s_slots[i].date.c_str() : "Empty");
    ImGui::EndGroup();
    ImGui::PopID();
  }
  ImGui::EndChild();
  s_scroll_selection = false;
  const float bw = std::min((ImGui::GetContentRegionAvail().x - 16) / 3, 190.0f);
  if (ImGui::Button("Save slot", ImVec2(bw, 36))) save_slot();
  ImGui::SameLine();
  if (ImGui::Button("Load slot", ImVec2(bw, 36))) load_slot();
}

}  // namespace

// Copies the host record and the slot path; a null host leaves the browser unusable but harmless
// to call. The font needs an existing ImGui context, and without it s_font stays null and the
// current font is used.
void cyc_state_ui_init(SDL_Renderer* renderer, const cyc_ui_host* host) {
  s_host = host ? *host : cyc_ui_host{};
  s_renderer = renderer;
  s_slot_base = s_host.quick_slot_path ? s_host.quick_slot_path : "";
  // A repeated init keeps the ring and its history; the depth may already have been set by
  // cyc_state_ui_configure.
  if (!s_ring) s_ring = zbe_snap_ring_create(uint32_t(s_depth));
  s_font = nullptr;
  if (char* base = SDL_GetBasePath()) {
    const std::string font = std::string(base) + "assets/fonts/LatoLatin-Regular.ttf";
    SDL_free(base);
    struct stat st;
    if (ImGui::GetCurrentContext() && ::stat(font.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      s_font = ImGui::GetIO().Fonts->AddFontFromFileTTF(font.c_str(), 20.0f);
  }
}

// Must run while the SDL renderer still exists, since it destroys textures made from it. The
// history goes before the ring because clearing it uses the ring.
void cyc_state_ui_shutdown() {
  clear_history();
  zbe_snap_ring_destroy(s_ring);
  s_ring = nullptr;
  for (StateSlot& slot : s_slots) slot.thumb.drop_texture();
  s_live.drop_texture();
  s_host = cyc_ui_host{};
  s_live.valid = false;
  s_mode = 0;
  s_renderer = nullptr;
  s_font = nullptr;
}

// Scales a tightly packed picture into the live thumbnail by nearest pixel, keeping its shape and
// centring it on a dark ground. For 256 x 240 the scale is min(0.45, 0.75) = 0.45, giving 115 x
// 108 at x = 38, y = 0.
void cyc_state_ui_picture(const uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  std::fill(s_live.pixels.begin(), s_live.pixels.end(), 0xFF111722u);
  const double s = std::min(108.0 / height, 192.0 / width);
  // An extreme shape could round down to 0 pixels, which would then be a divisor below.
  const int dw = std::max(1, int(width * s)), dh = std::max(1, int(height * s));
  const int x0 = (kThumbW - dw) / 2, y0 = (kThumbH - dh) / 2;
  for (int y = 0; y < dh; ++y) {
    const uint32_t* src = pixels + size_t(int64_t(y) * height / dh) * size_t(width);
    uint32_t* dst = s_live.pixels.data() + size_t(y0 + y) * kThumbW + size_t(x0);
    // Forces full opacity, whatever the source holds in its top byte.
    for (int x = 0; x < dw; ++x) dst[x] = src[int64_t(x) * width / dw] | 0xFF000000u;
  }
  s_live.valid = true;
  s_live.drop_texture();
}

// Works as a toggle: asking for the panel already shown closes it, and asking for the other one
// switches. True means the request was handled, not that a panel is now open.
bool cyc_state_ui_open(bool rewind) {
  if (!usable()) {
    set_message("Save states and rewind are unavailable during online play");
    return false;
  }
  if (rewind) {
    if (s_mode == 2) {
      cyc_state_ui_close();
    } else {
      s_message.clear();
      s_mode = 2;
      s_scroll_selection = true;
      // Starts at the newest moment.
      s_cursor = s_history.empty() ? 0 : int(s_history.size()) - 1;
      set_message("Rewind opened");
    }
  } else if (s_mode == 1) {
    cyc_state_ui_close();
  } else {
    s_scroll_selection = true;
    s_message.clear();
    s_mode = 1;
    // Reads the disk on each opening, so files changed since the last time are picked up.
    for (int i = 0; i < kSlots; ++i) scan_slot(i);
    set_message("Save-state browser opened");
  }
  return true;
}

void cyc_state_ui_close() {
  s_mode = 0;
  set_message("Closed without loading a state");
}

bool cyc_state_ui_is_open() { return s_mode != 0; }

void cyc_state_ui_event(const SDL_Event* event) {
  if (!event || s_mode == 0) return;
  enum { NONE, CLOSE, SAVE, ACCEPT, RIGHT, LEFT, DOWN, UP } action = NONE;
  if (event->type == SDL_KEYDOWN) {
    const SDL_Scancode sc = event->key.keysym.scancode;
    const bool arrow =
        sc == SDL_SCANCODE_RIGHT || sc == SDL_SCANCODE_LEFT || sc == SDL_SCANCODE_DOWN || sc == SDL_SCANCODE_UP;
    // Held arrows go on moving, but a held Enter or S must not load or save again and again.
    if (event->key.repeat && !arrow) return;
    switch (sc) {
      case SDL_SCANCODE_ESCAPE:
      case SDL_SCANCODE_BACKSPACE:
        action = CLOSE;
        break;
      case SDL_SCANCODE_S:
        action = SAVE;
        break;
      case SDL_SCANCODE_RETURN:
      case SDL_SCANCODE_SPACE:
      case SDL_SCANCODE_KP_ENTER:
        action = ACCEPT;
        break;
      case SDL_SCANCODE_RIGHT:
        action = RIGHT;
        break;
      case SDL_SCANCODE_LEFT:
        action = LEFT;
        break;
      case SDL_SCANCODE_DOWN:
        action = DOWN;
        break;
      case SDL_SCANCODE_UP:
        action = UP;
        break;
      default:
        break;
    }
  } else if (event->type == SDL_CONTROLLERBUTTONDOWN) {
    switch (event->cbutton.button) {
      case SDL_CONTROLLER_BUTTON_B:
        action = CLOSE;
        break;
      case SDL_CONTROLLER_BUTTON_X:
        action = SAVE;
        break;
      case SDL_CONTROLLER_BUTTON_A:
        action = ACCEPT;
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        action = RIGHT;
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        action = LEFT;
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        action = DOWN;
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_UP:
        action = UP;
        break;
      default:
        break;
    }
  }
  const bool slots = s_mode == 1;
  switch (action) {
    case CLOSE:
      cyc_state_ui_close();
      break;
    case SAVE:
      if (slots) save_slot();
      break;
    case ACCEPT:
      slots ? load_slot() : commit_rewind();
      break;
    case RIGHT:
      move(1);
      break;
    case LEFT:
      move(-1);
      break;
    case DOWN:
      move(slots ? s_columns : 1);
      break;
    case UP:
      move(slots ? -s_columns : -1);
      break;
    case NONE:
      break;
  }
}

// Draws the open panel centred in the main viewport. A button inside it may change s_mode midway,
// so the mode is tested again after drawing.
void cyc_state_ui_render() {
  if (s_mode == 0 || !ImGui::GetCurrentContext()) return;
  if (s_font) ImGui::PushFont(s_font);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(std::min(0.96f * vp->Size.x, 1200.0f), 0.94f * vp->Size.y), ImGuiCond_Always);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.055f, 0.07f, 0.10f, 1.0f));
  bool open = true;
  // ImGui takes the window's identity from the part after ###, so both titles belong to one
  // window.
  const char* title = s_mode == 1 ? "Save states###cyc-states" : "Rewind###cyc-states";
  const bool shown = ImGui::Begin(title, &open,
                                  ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                      ImGuiWindowFlags_NoSavedSettings);
  if (!open) {
    s_mode = 0;
  } else if (shown) {
    if (s_mode == 1)
      draw_slots();
    else
      draw_rewind();
    // Loading or resuming may just have closed the panel; then no Close button is drawn.
    if (s_mode != 0) {
      ImGui::SameLine();
      if (ImGui::Button("Close", ImVec2(110, 36))) cyc_state_ui_close();
    }
    ImGui::TextWrapped("%s", s_message.c_str());
  }
  // ImGui requires End even when Begin returned false, so it stands outside the branches.
  ImGui::End();
  ImGui::PopStyleColor();
  if (s_font) ImGui::PopFont();
}

// Writes JSON members without enclosing braces. The slot is one-based, and the frame is -1 outside
// rewind or with no history. As with snprintf, a result of size or more means the text was cut.
int cyc_state_ui_status(char* buffer, size_t size) {
  const long frame = s_mode == 2 && !s_history.empty()
                         ? long(s_history[size_t(std::clamp(s_cursor, 0, int(s_history.size()) - 1))]->frame)
                         : -1L;
  return std::snprintf(buffer, size,
                       "\"state_panel\":\"%s\",\"state_slot\":%d,\"rewind_count\":%zu,\"rewind_frame\":%ld,"
                       "\"rewind_enabled\":%s",
                       s_mode == 1   ? "states"
                       : s_mode == 2 ? "rewind"
                                     : "closed",
                       s_selected + 1, s_history.size(), frame, s_enabled ? "true" : "false");
}

void cyc_state_ui_configure(int enabled, int depth, int interval) {
  const bool on = enabled != 0;
  depth = std::clamp(depth, 4, 240);
  interval = std::clamp(interval, 1, 60);
  // Compared after clamping, so repeating an out-of-range setting costs nothing: depth 500 becomes
  // 240 and equals a held 240. A real change drops the history, as the ring is rebuilt for the new
  // depth.
  if (on == s_enabled && depth == s_depth && interval == s_interval) return;
  clear_history();
  s_enabled = on;
  s_depth = depth;
  s_interval = interval;
  if (s_ring) {
    zbe_snap_ring_destroy(s_ring);
    s_ring = zbe_snap_ring_create(uint32_t(s_depth));
  }
}

void cyc_state_ui_reset() { clear_history(); }

// Nothing is captured while a panel is open, so the list stays still under the cursor. A counter
// that went backwards makes a capture due at once; otherwise, at interval 4, a capture at 100 is
// followed by one at 104.
bool cyc_state_ui_capture_due(int frame) {
  return s_enabled && s_ring && s_mode == 0 && usable() &&
         (s_last_capture < 0 || s_last_capture > frame || frame - s_last_capture >= s_interval);
}

// Takes one snapshot when due and files it in ring and list. A failure leaves s_last_capture
// alone, so the next frame tries again.
void cyc_state_ui_frame(int frame) {
  if (!usable()) {
    if (!s_history.empty() || s_last_capture >= 0) clear_history();
    return;
  }
  if (!cyc_state_ui_capture_due(frame)) return;
  // Ticks must rise from front to back, since commit_rewind trims from the back by tick; entries
  // from ahead of the counter would break that order.
  if (s_last_capture > frame) clear_history();
  uint8_t* blob = nullptr;
  size_t size = 0;
  char error[256] = "";
  if (!s_host.save_state(&blob, &size, error, sizeof error)) {
    std::free(blob);
    set_message(error);
    return;
  }
  if (size == 0 || size > kMaxState) {
    std::free(blob);
    set_message("Rewind snapshot exceeds the memory limit");
    return;
  }
  uint64_t total = size;
  for (const auto& e : s_history) total += e->size;
  // Drops the oldest until the new snapshot fits both limits. With 2 MiB states and depth 100, 64
  // entries fill 128 MiB, so a 65th makes the total 130 and pushes one out.
  while (!s_history.empty() && (total > kMaxHistory || s_history.size() >= size_t(s_depth))) {
    zbe_snap_ring_drop_tick(s_ring, s_history.front()->tick);
    total -= s_history.front()->size;
    s_history.pop_front();
  }
  // A refused store leaves the blob to be freed here; after success this function doesn't touch it
  // again.
  if (!zbe_snap_ring_store(s_ring, uint32_t(frame), blob, size)) {
    std::free(blob);
    set_message("Could not retain rewind snapshot");
    return;
  }
  auto entry = std::make_unique<RewindEntry>();
  entry->tick = uint32_t(frame);
  entry->frame = frame;
  entry->size = size;
  // Copies the live picture as it stands, so cyc_state_ui_picture has to run first for image and
  // state to match.
  entry->thumb.pixels = s_live.pixels;
  entry->thumb.valid = s_live.valid;
  s_history.push_back(std::move(entry));
  s_last_capture = frame;
}

size_t cyc_state_ui_history_size() { return s_history.size(); }
int cyc_state_ui_history_frame(size_t index) { return index < s_history.size() ? s_history[index]->frame : -1; }
int cyc_state_ui_depth() { return s_depth; }
int cyc_state_ui_interval() { return s_interval; }
// The pointer holds until the message next changes.
const char* cyc_state_ui_message() { return s_message.c_str(); }
int cyc_state_ui_selected() { return s_selected; }
// Stored unchecked; drawing, moving, resuming and the status text clamp it themselves.
void cyc_state_ui_set_cursor(int cursor) { s_cursor = cursor; }
void cyc_state_ui_slot_path(int index, char* out, size_t size) {
  std::snprintf(out, size, "%s", path_for(index).c_str());
}
const uint32_t* cyc_state_ui_live(bool* valid) {
  if (valid) *valid = s_live.valid;
  return s_live.pixels.data();
}
// Reports the last scan without reading the disk, and clamps the index. The date pointer holds
// until the slot is scanned again.
void cyc_state_ui_slot_info(int index, bool* exists, const char** date, bool* thumb) {
  const StateSlot& slot = s_slots[std::clamp(index, 0, kSlots - 1)];
  if (exists) *exists = slot.exists;
  if (date) *date = slot.date.c_str();
  if (thumb) *thumb = slot.thumb.valid;
}
