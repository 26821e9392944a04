/*
 * Fails when a change moves apu_record away from 132 bytes.
 */
#include <gtest/gtest.h>
#include "hardware/hw_apu.h"
TEST(ApuLayout, Placeholder) { EXPECT_EQ(sizeof(apu_record), 132u); }
