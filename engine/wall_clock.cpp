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
  return t;
}
