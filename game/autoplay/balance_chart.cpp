/*
 * Lays recorded runs out as a still picture: bars for how many runs got to each wave, and two
 * panels marking the p10 to p90 range and the median of survival time and banked gems. Build makes
 * the root and hands it to the panel functions, which place boxes and labels at fixed offsets from
 * a panel's bottom-left corner. Figures are read once while building, so later runs need a new
 * chart.
 */
#include "game/autoplay/balance_chart.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core.h"
#include "engine/ui.h"
#include "game/autoplay/balance_report.h"

namespace {

constexpr Color kBack{0.07f, 0.07f, 0.10f, 1};
constexpr Color kPanel{0.12f, 0.13f, 0.18f, 1};
constexpr Color kGrid{1, 1, 1, 0.12f};
constexpr Color kBar{0.96f, 0.56f, 0.16f, 1};
constexpr Color kRange{0.35f, 0.7f, 1.0f, 1};
constexpr Color kText{1, 1, 1, 1};
constexpr Color kDim{1, 1, 1, 0.65f};

// A rect whose bottom-left corner sits at `at` within the parent.
SceneObject& Box(SceneObject& parent, const std::string& name, Vec2 at, Vec2 size) {
  SceneObject& o = parent.CreateChild(name);
  o.AddComponent<UiRect>()->Place({0, 0}, size, at);
  return o;
}

void Fill(SceneObject& o, Color c) {
  auto* img = o.AddComponent<UiImage>();
  img->color = c;
  img->raycastTarget = false;
}

void Text(SceneObject& parent, const std::string& name, Vec2 at, Vec2 size, const std::string& s,
          float fontSize, Color c = kText, Label::Align align = Label::Align::Center,
          bool bold = false) {
  SceneObject& o = Box(parent, name, at, size);
  auto* l = o.AddComponent<Label>();
  l->text = s;
  l->fontSize = fontSize;
  l->color = c;
  l->align = align;
  l->bold = bold;
}

// A "nice" upper end for an axis: 1, 2 or 5 times a power of ten, at least `v`.
double NiceCeil(double v) {
  // The logarithm needs a positive value, so zero and below get an axis up to 1. Otherwise p is
  // the power of ten at or below v: 94.5 gives p = 10, the steps 10, 20 and 50 are too small, and
  // 100 is returned.
  if (v <= 0) return 1;
  const double p = std::pow(10.0, std::floor(std::log10(v)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= v) return m * p;
  return 10 * p;
}

void WaveBars(SceneObject& canvas, const BalanceReport& r) {
  const Vec2 at{60, 120}, size{1140, 800};
  SceneObject& panel = Box(canvas, "WavePanel", at, size);
  Fill(panel, kPanel);
  Text(panel, "Title", {0, size.y - 80}, {size.x, 60}, "Runs that reached each wave", 44, kText,
       Label::Align::Center, true);

  const Vec2 plot{110, 90}, plotSize{size.x - 150, size.y - 210};
  // At least 1, so that a report without runs gives bar heights of 0 instead of dividing by zero.
  const int n = std::max<int>(1, static_cast<int>(r.Runs().size()));
  for (int pct = 0; pct <= 100; pct += 25) {
    const float y = plot.y + plotSize.y * static_cast<float>(pct) / 100.0f;
    Fill(Box(panel, "Grid", {plot.x, y - 1}, {plotSize.x, 2}), kGrid);
    Text(panel, "Axis", {0, y - 18}, {plot.x - 14, 36}, fmt::format("{}%", pct), 26, kDim,
         Label::Align::Right);
  }
  const int waves = std::max(1, r.MaxWave());
  const float slot = plotSize.x / static_cast<float>(waves);
  // The waves share 990 units of plot width: 4 waves give slots of 247.5 and bars capped at 120,
  // 10 waves give slots of 99 and bars of 69.3.
  const float barW = std::min(120.0f, slot * 0.7f);
  for (int w = 1; w <= waves; ++w) {
    // Cumulative: a run that got to wave 5 counts in bars 1 to 5, so the bars never rise from left
    // to right.
    const int reached = r.ReachedWave(w);
    const float h = plotSize.y * static_cast<float>(reached) / static_cast<float>(n);
    const float x = plot.x + slot * (static_cast<float>(w) - 0.5f);
    if (h > 0) Fill(Box(panel, "Bar", {x - barW / 2, plot.y}, {barW, h}), kBar);
    Text(panel, "Count", {x - slot / 2, plot.y + h + 6}, {slot, 36}, fmt::format("{}", reached),
         30);
    Text(panel, "Wave", {x - slot / 2, plot.y - 50}, {slot, 40}, fmt::format("{}", w), 32);
  }
  Text(panel, "XAxis", {plot.x, 8}, {plotSize.x, 36}, "wave", 28, kDim);
}

void Spread(SceneObject& canvas, const std::string& name, Vec2 at, const std::string& title,
            const BalanceSpread& s, double maxValue, const char* unit) {
  const Vec2 size{620, 380};
  SceneObject& panel = Box(canvas, name, at, size);
  Fill(panel, kPanel);
  Text(panel, "Title", {0, size.y - 70}, {size.x, 56}, title, 40, kText, Label::Align::Center,
       true);
  // The 5% headroom is added before rounding up: a longest run of 96 s becomes 100.8, and the axis
  // goes to 200. With nothing but zeros NiceCeil still returns 1, so xOf never divides by zero.
  const double top = NiceCeil(std::max(maxValue, s.p90) * 1.05);
  const float trackX = 50, trackW = size.x - 100, trackY = 150;
  Fill(Box(panel, "Track", {trackX, trackY - 3}, {trackW, 6}), kGrid);
  const auto xOf = [&](double v) {
    return trackX + trackW * static_cast<float>(std::clamp(v / top, 0.0, 1.0));
  };
  const float x10 = xOf(s.p10), x90 = xOf(s.p90), xm = xOf(s.median);
  // With one run, or equal values throughout, p10 and p90 coincide; the minimum width of 4 keeps
  // the range visible.
  Fill(Box(panel, "Range", {x10, trackY - 22}, {std::max(4.0f, x90 - x10), 44}), kRange);
  Fill(Box(panel, "Median", {xm - 4, trackY - 40}, {8, 80}), kBar);
  for (int i = 0; i <= 4; ++i) {
    const double v = top * i / 4;
    const float x = xOf(v);
    Fill(Box(panel, "Tick", {x - 1, trackY - 60}, {2, 14}), kDim);
    Text(panel, "TickText", {x - 60, trackY - 100}, {120, 34}, fmt::format("{:g}", v), 26, kDim);
  }
  Text(panel, "Figures", {0, size.y - 140}, {size.x, 50},
       fmt::format("p10 {:.0f}{}   median {:.0f}{}   p90 {:.0f}{}", s.p10, unit, s.median, unit,
                   s.p90, unit),
       34);
}

}  // namespace

SceneObject& BalanceChart::Build(Scene& scene, const BalanceReport& r, const std::string& title) {
  SceneObject& root = scene.CreateObject("BalanceChart");
  root.AddComponent<Canvas>();
  SceneObject& back = root.CreateChild("Background");
  back.AddComponent<UiRect>()->Stretch();
  Fill(back, kBack);
  Text(root, "Title", {60, 960}, {1800, 80}, title, 56, Color::Yellow(), Label::Align::Left, true);

  WaveBars(root, r);
  double maxSeconds = 0, maxGems = 0;
  for (const BalanceRun& run : r.Runs()) {
    maxSeconds = std::max(maxSeconds, run.seconds);
    maxGems = std::max(maxGems, static_cast<double>(run.gems));
  }
  // Two panels 380 high with a gap of 40 fill 120 to 920, the same span as the wave panel to their
  // left.
  Spread(root, "SurvivalPanel", {1240, 540}, "Survival time (game seconds)", r.Seconds(),
         maxSeconds, " s");
  Spread(root, "GemsPanel", {1240, 120}, "Gems banked", r.Gems(), maxGems, "");
  return root;
}
