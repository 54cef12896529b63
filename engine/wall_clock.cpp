#include "engine/wall_clock.h"

#include <cstdio>
#include <string>

#include "engine/external_answers.h"

namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

int64_t WallClock::UnixSeconds() {
  const std::string text = ExternalAnswers::Get(
      "clock", [] { return std::to_string(static_cast<int64_t>(std::time(nullptr))); });
  try {
    return std::stoll(text);
  } catch (...) {
    return 0;  // a replay answered with something else; it reports the divergence itself
  }
}

std::string WallClock::LocalDate() {
  return ExternalAnswers::Get("date", [] {
    const std::tm t = LocalNow();
    char text[16];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &t);
    return std::string(text, n);
  });
}

std::tm WallClock::LocalTime() {
  if (!ExternalAnswers::Hook()) {
    // Nothing records or replays it: the fields the text would carry, without making the text.
    const std::tm now = LocalNow();
    std::tm t{};
    t.tm_year = now.tm_year;
    t.tm_mon = now.tm_mon;
    t.tm_mday = now.tm_mday;
    t.tm_hour = now.tm_hour;
    t.tm_min = now.tm_min;
    t.tm_sec = now.tm_sec;
    t.tm_wday = now.tm_wday;
    t.tm_yday = now.tm_yday;
    t.tm_isdst = now.tm_isdst;
    return t;
  }
  const std::string text = ExternalAnswers::Get("localtime", [] {
    const std::tm t = LocalNow();
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %d", t.tm_year, t.tm_mon, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday, t.tm_isdst);
    return std::string(buf);
  });
  std::tm t{};
  if (std::sscanf(text.c_str(), "%d %d %d %d %d %d %d %d %d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                  &t.tm_hour, &t.tm_min, &t.tm_sec, &t.tm_wday, &t.tm_yday, &t.tm_isdst) != 9)
    return std::tm{};
  // A replayed answer may hold anything; the formatting of dates trusts every field's range
  // (and adds 1900 to the year).
  const auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  if (!within(t.tm_year, -1900, 100000) || !within(t.tm_mon, 0, 11) || !within(t.tm_mday, 1, 31) ||
      !within(t.tm_hour, 0, 23) || !within(t.tm_min, 0, 59) || !within(t.tm_sec, 0, 60) ||
      !within(t.tm_wday, 0, 6) || !within(t.tm_yday, 0, 365))
    return std::tm{};
  return t;
}
