// Entry points and records of units that the bus and the processor sequences call, declared
// here until their own headers land (run profile). Weak placeholders in
// pending_units.cpp do the least their units allow; the units' real definitions replace them
// at link time.
#pragma once

#include <cstddef>
#include <cstdint>
