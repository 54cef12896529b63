/*
 * Checks the Random generator for repeatability, fixed output, value ranges and evenness of
 * spread. The generator's state is shared by the whole process, so each test seeds it first; that
 * also makes the statistical checks give the same result on every run.
 */
#include "engine/random.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

// A fingerprint of a mixed sequence of draws.
std::vector<double> Draws() {
  // Each round adds six values, 300 in all. Mixing the kinds of draw means that if one kind
  // consumed a different amount of the sequence, everything after it would shift.
  std::vector<double> out;
  for (int i = 0; i < 50; ++i) {
    out.push_back(Random::Int(-100, 100));
    out.push_back(Random::Float(-2.5f, 7.0f));
    out.push_back(Random::Unit());
    const Vec3 p = Random::InUnitSphere();
    out.insert(out.end(), {p.x, p.y, p.z});
  }
  return out;
}

TEST(RandomTest, SameSeedReproducesTheSequenceAndOtherSeedsDiffer) {
  Random::Seed(42);
  EXPECT_EQ(Random::CurrentSeed(), 42u);
  const auto a = Draws();
  Random::Seed(43);
  const auto b = Draws();
  Random::Seed(42);
  const auto c = Draws();
  EXPECT_EQ(a, c);
  EXPECT_NE(a, b);
}

TEST(RandomTest, StateRestoresTheSequenceMidway) {
  Random::Seed(7);
  Draws();
  const uint64_t mark = Random::State();
  const auto first = Draws();
  Random::SetState(mark);
  EXPECT_EQ(Draws(), first);
  // SetState moves the position in the sequence and leaves the reported seed as it was.
  EXPECT_EQ(Random::CurrentSeed(), 7u);
}

// Replays recorded on one machine must play back on another: the raw output matches the
// published SplitMix64 reference values, and the derived values are pinned.
TEST(RandomTest, OutputIsPinnedAcrossMachines) {
  Random::Seed(1234567);
  EXPECT_EQ(Random::Next(), 6457827717110365317ull);
  EXPECT_EQ(Random::Next(), 3203168211198807973ull);

  Random::Seed(12345);
  // These three calls continue one sequence, so reordering them or adding a draw between them
  // changes the expected values.
  EXPECT_EQ(Random::Next(), 0x22118258A9D111A0ull);
  EXPECT_EQ(Random::Int(0, 1000), 597);
  EXPECT_FLOAT_EQ(Random::Unit(), 0.11954255f);
}

TEST(RandomTest, IntStaysInRangeAndReachesEveryValue) {
  struct Case {
    int min, max;
  };
  for (const Case c : {Case{0, 1}, Case{-3, 3}, Case{5, 12}, Case{-1, 0}}) {
    Random::Seed(1);
    // The maximum is exclusive: Case{-3, 3} gets six slots, for -3 to 2.
    std::vector<int> seen(static_cast<size_t>(c.max - c.min), 0);
    for (int i = 0; i < 2000; ++i) {
      const int v = Random::Int(c.min, c.max);
      ASSERT_GE(v, c.min);
      ASSERT_LT(v, c.max);
      ++seen[static_cast<size_t>(v - c.min)];
    }
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_GT(seen[k], 0) << c.min + static_cast<int>(k);
  }
}

TEST(RandomTest, IntWithAnEmptyRangeReturnsTheMinimumWithoutDrawing) {
  Random::Seed(3);
  const uint64_t before = Random::State();
  EXPECT_EQ(Random::Int(5, 5), 5);
  EXPECT_EQ(Random::Int(5, -2), 5);
  // An unchanged state means an empty range cannot shift the draws that follow it.
  EXPECT_EQ(Random::State(), before);
}

TEST(RandomTest, IntCoversTheFullIntRangeWithoutOverflow) {
  Random::Seed(9);
  bool negative = false, positive = false;
  for (int i = 0; i < 100; ++i) {
    // The span here is 2^32 - 1, which does not fit in an int.
    const int v = Random::Int(INT_MIN, INT_MAX);
    ASSERT_LT(v, INT_MAX);
    negative |= v < 0;
    positive |= v > 0;
  }
  EXPECT_TRUE(negative && positive);
}

TEST(RandomTest, IntIsUniform) {
  Random::Seed(2024);
  constexpr int kDraws = 60000;
  std::array<int, 6> counts{};
  for (int i = 0; i < kDraws; ++i) ++counts[static_cast<size_t>(Random::Int(0, 6))];
  // Each face expects 10000 hits, give or take 500; the standard deviation is about 91.
  for (const int n : counts) EXPECT_NEAR(n, kDraws / 6, kDraws / 6 / 20);  // within 5%
}

TEST(RandomTest, FloatStaysWithinItsBoundsInEitherOrder) {
  Random::Seed(5);
  double sum = 0;
  constexpr int kDraws = 20000;
  for (int i = 0; i < kDraws; ++i) {
    const float a = Random::Float(-1.5f, 2.5f);
    ASSERT_GE(a, -1.5f);
    ASSERT_LE(a, 2.5f);
    // Reversed bounds are swapped here, whereas Int returns its first argument for them.
    const float b = Random::Float(3.0f, 1.0f);
    ASSERT_GE(b, 1.0f);
    ASSERT_LE(b, 3.0f);
    const float u = Random::Unit();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
    sum += u;
  }
  EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
  EXPECT_EQ(Random::Float(4.25f, 4.25f), 4.25f);
}

TEST(RandomTest, InUnitSphereFillsTheWholeBall) {
  Random::Seed(11);
  std::array<int, 8> octants{};
  int outerShell = 0;
  for (int i = 0; i < 8000; ++i) {
    const Vec3 p = Random::InUnitSphere();
    ASSERT_LE(p.Length(), 1.0f + 1e-6f);
    // Each positive coordinate sets one bit of the index: x and z positive with y negative gives 1
    // + 4 = 5.
    ++octants[(p.x > 0) + 2 * (p.y > 0) + 4 * (p.z > 0)];
    outerShell += p.Length() > 0.8f;  // 48.8% of a uniform ball's volume
  }
  for (const int n : octants) EXPECT_NEAR(n, 1000, 150);
  // Expects about 3904 points; a radius drawn uniformly would crowd the centre and leave only
  // about 1600 out here.
  EXPECT_NEAR(outerShell, 8000 * 0.488, 200);
}

}  // namespace
