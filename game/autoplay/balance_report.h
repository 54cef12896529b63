// BalanceReport: what many autoplay runs say about the difficulty — how many runs reached each
// wave, and the spread of survival time and banked gems (median, 10th and 90th percentile) —
// as text for the terminal and as numbers for the chart. A run is written down as one JSON line,
// and the report reads it back from that line, so its figures are the ones the line shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct BalanceRun {
  uint64_t seed = 0;
  int32_t wave = 0;        // the wave the run ended in
  double seconds = 0;      // game seconds survived
  int32_t gems = 0;        // gems banked
  bool capped = false;     // still alive when the time limit ended it
  bool leftField = false;  // ended because the character left the play field (it cannot die)
};

struct BalanceSpread {
  double p10 = 0, median = 0, p90 = 0;
};

class BalanceReport {
 public:
  static std::string FormatLine(const BalanceRun& run);
  // False (and `out` untouched) for a line that is no run.
  static bool ParseLine(std::string_view line, BalanceRun& out);
  // The p-th percentile (0..100) by linear interpolation between closest ranks; 0 when empty.
  static double Percentile(std::vector<double> values, double p);

  void Add(const BalanceRun& run) { runs_.push_back(run); }
  const std::vector<BalanceRun>& Runs() const { return runs_; }
  int32_t MaxWave() const;
  // Runs whose final wave is at least `wave`.
  int ReachedWave(int32_t wave) const;
  int EndedInWave(int32_t wave) const;
  int Capped() const;
  int LeftField() const;
  BalanceSpread Seconds() const;
  BalanceSpread Gems() const;

  // The report as the terminal shows it.
  std::string Text() const;

 private:
  std::vector<BalanceRun> runs_;
};
