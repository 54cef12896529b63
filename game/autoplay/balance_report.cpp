/*
 * Turns single runs into one-line JSON records and back, and sums up a collection of runs as wave
 * counts, percentiles and a printable table. Nothing is cached: the figures are worked out from
 * runs_ when asked for, the order of the runs does not matter, and a report without runs gives
 * zeros. Text combines the other summaries.
 */
#include "game/autoplay/balance_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

std::string BalanceReport::FormatLine(const BalanceRun& run) {
  // Seconds keep two decimals, so a run read back by ParseLine can differ slightly from the one
  // written.
  return fmt::format(
      R"({{"seed":{},"wave":{},"seconds":{:.2f},"gems":{},"capped":{},"leftField":{}}})", run.seed,
      run.wave, run.seconds, run.gems, run.capped, run.leftField);
}

bool BalanceReport::ParseLine(std::string_view line, BalanceRun& out) {
  // With exceptions off, malformed text becomes a discarded value, which fails the object check.
  // The result is assigned to out only at the end, so a rejected line leaves it untouched.
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return false;
  const auto number = [&j](const char* key) { return j.contains(key) && j[key].is_number(); };
  if (!number("seed") || !number("wave") || !number("seconds") || !number("gems")) return false;
  BalanceRun r;
  r.seed = j["seed"].get<uint64_t>();
  r.wave = j["wave"].get<int32_t>();
  r.seconds = j["seconds"].get<double>();
  r.gems = j["gems"].get<int32_t>();
  // The flags are optional: one that is missing or not a boolean reads as false. contains comes
  // first because operator[] on a const json must not get an absent key.
  const auto flag = [&j](const char* key) {
    return j.contains(key) && j[key].is_boolean() && j[key].get<bool>();
  };
  r.capped = flag("capped");
  r.leftField = flag("leftField");
  out = r;
  return true;
}

double BalanceReport::Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Interpolates between neighbours: for 10, 20, 30, 40 and p = 90 the rank is 0.9 * 3 = 2.7,
  // giving 30 + 10 * 0.7 = 37. At p = 100 lo is already the last index, and the cap on hi keeps
  // the read in range.
  const double rank = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(values.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(rank));
  const size_t hi = std::min(values.size() - 1, lo + 1);
  return values[lo] + (values[hi] - values[lo]) * (rank - static_cast<double>(lo));
}

int32_t BalanceReport::MaxWave() const {
  int32_t w = 0;
  for (const BalanceRun& r : runs_) w = std::max(w, r.wave);
  return w;
}

int BalanceReport::ReachedWave(int32_t wave) const {
  return static_cast<int>(std::count_if(runs_.begin(), runs_.end(),
                                        [wave](const BalanceRun& r) { return r.wave >= wave; }));
}

// Goes by the last wave alone, so runs stopped at the time limit count here too.
int BalanceReport::EndedInWave(int32_t wave) const {
  return static_cast<int>(std::count_if(runs_.begin(), runs_.end(),
                                        [wave](const BalanceRun& r) { return r.wave == wave; }));
}

int BalanceReport::Capped() const {
  return static_cast<int>(
      std::count_if(runs_.begin(), runs_.end(), [](const BalanceRun& r) { return r.capped; }));
}

namespace {
template <class F>
BalanceSpread Spread(const std::vector<BalanceRun>& runs, F value) {
  std::vector<double> v;
  v.reserve(runs.size());
  for (const BalanceRun& r : runs) v.push_back(value(r));
  return {BalanceReport::Percentile(v, 10), BalanceReport::Percentile(v, 50),
          BalanceReport::Percentile(v, 90)};
}
}  // namespace

int BalanceReport::LeftField() const {
  return static_cast<int>(
      std::count_if(runs_.begin(), runs_.end(), [](const BalanceRun& r) { return r.leftField; }));
}

BalanceSpread BalanceReport::Seconds() const {
  return Spread(runs_, [](const BalanceRun& r) { return r.seconds; });
}

BalanceSpread BalanceReport::Gems() const {
  return Spread(runs_, [](const BalanceRun& r) { return static_cast<double>(r.gems); });
}

std::string BalanceReport::Text() const {
  std::string out = fmt::format("balance: {} runs", runs_.size());
  if (const int capped = Capped())
    out += fmt::format(" ({} still alive at the time limit)", capped);
  if (const int off = LeftField())
    out +=
        fmt::format("; in {} the character left the play field and the run was stopped there", off);
  out += "\n  wave  reached        ended here\n";
  const int n = std::max<int>(1, static_cast<int>(runs_.size()));
  for (int32_t w = 1; w <= MaxWave(); ++w) {
    const int reached = ReachedWave(w);
    // 40 marks stand for all runs: 7 of 20 gives 35.0% and 14 marks, while 1 of 100 rounds 0.4
    // down to none.
    out += fmt::format("  {:>4}  {:>4} {:>5.1f}%  {:>4}  {}\n", w, reached, 100.0 * reached / n,
                       EndedInWave(w),
                       std::string(static_cast<size_t>(std::lround(40.0 * reached / n)), '#'));
  }
  const BalanceSpread s = Seconds(), g = Gems();
  out += fmt::format("  survival time  p10 {:>7.1f} s   median {:>7.1f} s   p90 {:>7.1f} s\n",
                     s.p10, s.median, s.p90);
  out += fmt::format("  gems banked    p10 {:>7.1f}     median {:>7.1f}     p90 {:>7.1f}\n", g.p10,
                     g.median, g.p90);
  return out;
}
