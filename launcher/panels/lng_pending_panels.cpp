// Panels and pages of the front end that other work builds; each draws nothing until its real
// definition replaces it here (delete the line then).
#include "launcher/panels/lng_front.h"

void draw_setup_wizard_modal(LauncherModel*, const LauncherTheme*) {}
