// Controllers, the virtual controller script, the keyboard sample and the audio glue. The audio
// callback runs on SDL's audio thread and touches the bridge only under the device lock.

#include "window/game/cyc_sdl_state.h"

namespace cyc_win {

// --- audio glue ---------------------------------------------------------------------------------

void audio_reset_locked() {
  // Adds the bridge's counters to s_audio_past before the reset, so audio_totals can still report
  // them afterwards. Clearing s_audio_fed sends audio_callback down its silent path until
  // run_iteration pushes samples again. The device lock must be held, and inside the callback SDL
  // already holds it.
  if (s_audio_bridge) {
    zab_stats st;
    zeltra_audio_stats(s_audio_bridge, &st);
    s_audio_past[0] += st.pushed;
    s_audio_past[1] += st.pulled;
    s_audio_past[2] += st.underruns;
    s_audio_past[3] += st.overflow_drops;
    s_audio_past[4] += st.concealed_stalls;
    s_audio_past[5] += st.concealed_frames;
    zeltra_audio_reset(s_audio_bridge);
  }
  s_audio_fed = false;
}

// Takes the lock itself, so it must not be replaced by audio_reset_locked on the main thread. With
// no device or nothing pushed since the last reset it changes nothing, which lets the loop call it
// on each idle iteration.
void audio_reset_if_fed() {
  if (!s_audio_dev) return;
  SDL_LockAudioDevice(s_audio_dev);
  if (s_audio_fed) audio_reset_locked();
  SDL_UnlockAudioDevice(s_audio_dev);
}

void audio_callback(void*, Uint8* stream, int bytes) {
  // Samples are 16-bit mono, so 2048 bytes are 1024 samples.
  const int64_t n = bytes / 2;
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  // SDL does not clear the buffer beforehand, so silence has to be written out.
  if (!s_audio_bridge || !s_audio_fed) {
    std::memset(stream, 0, size_t(bytes));
    return;
  }
  zeltra_audio_pull(s_audio_bridge, out, n);
  const uint64_t freq = SDL_GetPerformanceFrequency();
  // The limit is a tenth of a second since the last push. The reset clears s_audio_fed, so one
  // stall is counted once and later callbacks stay silent until a new push.
  if (counter() - s_audio_last_push > freq * 25 / 250) {
    cyc_stall_fade(out, size_t(n));
    audio_reset_locked();
    ++s_audio_stall_silences;
  }
}

// Statistics with the totals carried over from earlier resets; the caller holds the lock.
void audio_totals(zab_stats* st) {
  *st = zab_stats{};
  if (s_audio_bridge) zeltra_audio_stats(s_audio_bridge, st);
  // The indices must match the order in which audio_reset_locked fills the array.
  st->pushed += s_audio_past[0];
  st->pulled += s_audio_past[1];
  st->underruns += s_audio_past[2];
  st->overflow_drops += s_audio_past[3];
  st->concealed_stalls += s_audio_past[4];
  st->concealed_frames += s_audio_past[5];
}

// Audio starts apart from video: a machine without a sound device runs silent.
void audio_start() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    cyc_diagnostics_error("SDL audio: %s (continuing without sound)\n", SDL_GetError());
    return;
  }
  const int rate = cyc_session_audio_rate(48000);
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = audio_callback;
  // Only the frequency may differ from the request; SDL converts format and channel count itself.
  // If 48000 was asked for and the device opens at 44100, the bridge is set up for 48000 in and
  // 44100 out.
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (dev == 0) {
    cyc_diagnostics_error("SDL audio: %s (continuing without sound)\n", SDL_GetError());
    return;
  }
  zab_config config;
  zab_config_defaults(&config);
  config.channels = 1;
  config.in_rate = rate;
  config.out_rate = have.freq;
  zab_bridge* bridge = zeltra_audio_create(&config);
  if (!bridge) {
    cyc_diagnostics_error("audio bridge: cannot start for %d -> %d Hz (continuing without sound)\n", rate, have.freq);
    SDL_CloseAudioDevice(dev);
    return;
  }
  // SDL opens the device paused, so the callback cannot run before the unpause below, when the
  // bridge is already in place.
  s_audio_dev = dev;
  s_audio_rate = rate;
  s_audio_device_rate = have.freq;
  s_audio_bridge = bridge;
  if (cyc_audio_enable(rate)) SDL_PauseAudioDevice(dev, s_review_paused ? 1 : 0);
}

// --- controllers ----------------------------------------------------------------------------------

void open_pads() {
  // Rebuilds the whole list, so a pad's index can change whenever a controller comes or goes. A
  // controller that fails to open takes no slot, because the count moves on only after a
  // successful open.
  for (int i = 0; i < s_pad_count; ++i) SDL_GameControllerClose(s_pads[i]);
  s_pad_count = 0;
  for (int j = 0; j < SDL_NumJoysticks() && s_pad_count < CYC_MAX_PADS; ++j) {
    if (!SDL_IsGameController(j)) continue;
    SDL_GameController* pad = SDL_GameControllerOpen(j);
    if (!pad) continue;
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(j), s_pad_guid[s_pad_count], 40);
    std::printf("[cyc input] controller %d: %s (%s)\n", s_pad_count, SDL_GameControllerName(pad),
                s_pad_guid[s_pad_count]);
    s_pads[s_pad_count++] = pad;
  }
  std::fflush(stdout);
}

bool vpad_attach() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  // Six axes and 21 buttons match the loops in read_frame and run_iteration that read and drive
  // them.
  desc.naxes = 6;
  desc.nbuttons = 21;
  desc.name = "NESZeltra virtual controller";
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  SDL_Joystick* joy = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (!joy) {
    std::fprintf(stderr, "virtual controller: %s\n", SDL_GetError());
    // An attached device that cannot be opened is detached again, so it does not linger in SDL's
    // joystick list.
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    return false;
  }
  s_vpad_joy = joy;
  s_vpad_index = index;
  std::printf("[cyc input] virtual controller attached (%d steps)\n", s_vpad_count);
  return true;
}

void vpad_load(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return;
  }
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  std::string error;
  if (!cyc_vpad_read(text.data(), text.size(), path, &error, &s_vpad, &s_vpad_count)) {
    std::fputs(error.c_str(), stderr);
    return;
  }
  // Reopening the list makes the new device visible to read_frame as an ordinary controller.
  if (vpad_attach()) open_pads();
}

void read_frame(cyc_input_sample* sample) {
  *sample = cyc_input_sample{};
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  // A key counts as down when it is physically pressed or under a timed hold; scancodes beyond
  // SDL's count read as up unless held.
  for (int i = 0; i < 512; ++i) s_keys[i] = uint8_t((i < count && state[i]) || s_key_hold[i] > 0);
  const bool alt = s_keys[SDL_SCANCODE_LALT] || s_keys[SDL_SCANCODE_RALT];
  const bool enter = s_keys[SDL_SCANCODE_RETURN] || s_keys[SDL_SCANCODE_KP_ENTER];
  // Remembers that Enter went down with Alt. If Alt is lifted first, Enter is still down and would
  // look like a fresh press, so both Enter keys are blanked until they are released. While Alt is
  // down they stay visible to the bindings.
  if (alt) {
    s_fullscreen_chord = enter;
  } else if (!enter) {
    s_fullscreen_chord = false;
  } else if (s_fullscreen_chord) {
    s_keys[SDL_SCANCODE_RETURN] = s_keys[SDL_SCANCODE_KP_ENTER] = 0;
  }
  sample->keys = s_keys;
  sample->key_count = 512;
  sample->pad_count = s_pad_count;
  for (int p = 0; p < s_pad_count; ++p) {
    uint32_t bits = 0;
    for (int b = 0; b < 21; ++b)
      if (SDL_GameControllerGetButton(s_pads[p], SDL_GameControllerButton(b))) bits |= 1u << b;
    sample->buttons[p] = bits;
    for (int a = 0; a < 6; ++a) sample->axes[p][a] = SDL_GameControllerGetAxis(s_pads[p], SDL_GameControllerAxis(a));
    sample->pad_guid[p] = s_pad_guid[p];
  }
}

}  // namespace cyc_win
