#include "engine/math.h"

#include <gtest/gtest.h>

namespace {

// Rotations are part of the simulated state, so both builds (glibc here, musl in the browser)
// must turn by the same bits. At these half-angles glibc's sinf is one ulp off the correctly
// rounded sine, which the browser build's libc returns: a replay parted there.
TEST(QuatTest, SinesAreRoundedAlikeInEveryBuild) {
  struct Case {
    float halfAngle, sine;
  };
  const Case cases[] = {
      {0x1.1504c8p-2f, 0x1.11a6fp-2f},
      {0x1.1504c6p-2f, 0x1.11a6fp-2f},
      {0x1.1504cap-2f, 0x1.11a6f2p-2f},
  };
  for (const Case& c : cases) EXPECT_EQ(Quat::Sin(c.halfAngle), c.sine) << c.halfAngle;
  // FromZ goes through the same sine: the rotation of 2 * halfAngle radians, in degrees.
  const Quat q = Quat::FromZ(0x1.1504c8p-2f * 360.0f / 3.14159265358979f);
  const float h = (0x1.1504c8p-2f * 360.0f / 3.14159265358979f) * 3.14159265358979f / 360.0f;
  EXPECT_EQ(q.z, Quat::Sin(h));
  EXPECT_EQ(q.w, Quat::Cos(h));
}

}  // namespace
