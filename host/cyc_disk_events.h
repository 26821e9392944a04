// Scheduled disk events of the command line and input scripts. The disk system is inert in this
// program, but the events are still read, checked and kept in frame order.
#pragma once

#include <cstdint>
#include <vector>

struct cyc_disk_event {
  int32_t frame;
  uint8_t kind;  // 'E' eject, 'I' insert, 'S' select, 'A' disk action
  int32_t side;  // -1 for none
};

// A side: "1A".."9B" (any case), "A", "B", or a whole decimal 0..255; else -1.
int parse_side(const char* text);

// Adds one event after every event of the same or an earlier frame; false for a bad action or side.
bool add_disk_event(int32_t frame, const char* action, const char* side);

const std::vector<cyc_disk_event>& cyc_disk_events();
void cyc_disk_events_clear();
