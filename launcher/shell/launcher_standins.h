// Operations of neighbouring parts of the launcher that the shell calls.
#ifndef LAUNCHER_STANDINS_H
#define LAUNCHER_STANDINS_H

#include <stdint.h>

#include "launcher/model/launcher_records.h"

// The binding stores, their labels and capture, and the launcher's own settings file.
#include "launcher/bindings/input_sources.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/snes_settings.h"

#endif
