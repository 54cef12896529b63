// The balance report's arithmetic and the line format a run is written down in.
#include "game/autoplay/balance_report.h"

#include <gtest/gtest.h>

namespace {

// The rank is p/100 * (n - 1) in sorted order, and a fraction blends the two neighbours. For 1 to
// 5 at p10 the rank is 0.4, giving 1.4; at p90 it is 3.6, giving 4.6. Unsorted input is accepted,
// and an empty list gives 0.
TEST(BalanceReportTest, PercentilesInterpolateBetweenRanks) {
  struct Case {
    std::vector<double> values;
    double p, expected;
  } const cases[] = {
      {{}, 50, 0},
      {{5}, 10, 5},
      {{5}, 90, 5},
      {{3, 1, 2, 5, 4}, 50, 3},
      {{1, 2, 3, 4, 5}, 10, 1.4},
      {{1, 2, 3, 4, 5}, 90, 4.6},
      {{1, 2}, 0, 1},
      {{1, 2}, 100, 2},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(BalanceReport::Percentile(c.values, c.p), c.expected, 1e-9)
        << c.values.size() << " values, p" << c.p;
}

TEST(BalanceReportTest, ALineCarriesARunThereAndBack) {
  BalanceRun run;
  // The largest 64-bit value would be rounded if the seed passed through a double on its way.
  run.seed = 18446744073709551615ull;
  run.wave = 4;
  run.seconds = 123.25;
  run.gems = 17;
  run.leftField = true;
  BalanceRun back;
  ASSERT_TRUE(BalanceReport::ParseLine(BalanceReport::FormatLine(run), back));
  EXPECT_EQ(back.seed, run.seed);
  EXPECT_EQ(back.wave, 4);
  EXPECT_DOUBLE_EQ(back.seconds, 123.25);
  EXPECT_EQ(back.gems, 17);
  EXPECT_FALSE(back.capped);
  EXPECT_TRUE(back.leftField);

  // A line with missing fields or a string in place of a number is refused, and the output run
  // must keep its old contents.
  for (const char* bad : {"", "{", "not json", "[1,2]", R"({"seed":1})",
                          R"({"seed":1,"wave":"2","seconds":3,"gems":4})"}) {
    BalanceRun untouched;
    untouched.wave = 99;
    EXPECT_FALSE(BalanceReport::ParseLine(bad, untouched)) << bad;
    EXPECT_EQ(untouched.wave, 99) << bad;
  }
}

TEST(BalanceReportTest, CountsTheRunsThatReachedEachWave) {
  BalanceReport r;
  // A run counts as reaching every wave up to its last. Wave 2 is reached by the runs ending in 2,
  // 2, 3 and 5, so 4; wave 4 is passed by the last run alone, so 1 reached and 0 ended.
  for (int wave : {1, 2, 2, 3, 5})
    r.Add({static_cast<uint64_t>(wave), wave, 10.0 * wave, wave, false, false});
  EXPECT_EQ(r.MaxWave(), 5);
  const int reached[] = {5, 4, 2, 1, 1};
  const int ended[] = {1, 2, 1, 0, 1};
  for (int w = 1; w <= 5; ++w) {
    EXPECT_EQ(r.ReachedWave(w), reached[w - 1]) << "wave " << w;
    EXPECT_EQ(r.EndedInWave(w), ended[w - 1]) << "wave " << w;
  }
  EXPECT_DOUBLE_EQ(r.Seconds().median, 20);
  EXPECT_DOUBLE_EQ(r.Gems().median, 2);
  const std::string text = r.Text();
  EXPECT_NE(text.find("balance: 5 runs"), std::string::npos) << text;
  EXPECT_NE(text.find("median"), std::string::npos) << text;
}

}  // namespace
