// The pick service's requests for a BIOS file and for one disc slot of a multi-disc profile.
#ifndef LAUNCHER_PAGES_LNG_PICK_H
#define LAUNCHER_PAGES_LNG_PICK_H

#include <stdint.h>

#include "launcher/panels/lng_front.h"

// A ready BIOS request without a callback: the profile's BIOS patterns and label, else "*.bin" and
// "*.rom"; it starts at the BIOS chosen so far.
PickRequest bios_pick_request(LauncherModel* model, const char* title, bool embedded);
// The request above; the chosen file goes to launcher_model_request_bios_path.
void request_bios_picker(LauncherModel* model, const char* title, bool embedded);
// The disc-slot pick's callback: a chosen file becomes that slot's disc; a cancel changes nothing.
std::function<void(const char*)> disc_slot_pick_callback(LauncherModel* model, int32_t slot);

#endif
