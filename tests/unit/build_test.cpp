#include <gtest/gtest.h>

#include <cstdint>

// The machine records are copied raw into save states; they assume this host.
TEST(Host, IsLittleEndianWithEightBitBytes) {
  const uint32_t probe = 0x01020304u;
  EXPECT_EQ(*reinterpret_cast<const uint8_t*>(&probe), 0x04);
  static_assert(sizeof(void*) == 8, "x86-64 only");
}
