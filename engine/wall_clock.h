// WallClock: the calendar, for game rules that follow it (a daily cap resets at local
// midnight). Every read goes through ExternalAnswers, so a replay sees the dates the recorded
// run saw, whenever and wherever it is played back.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class WallClock {
 public:
  // Whole seconds since the Unix epoch.
  static int64_t UnixSeconds();
  // The local date, "YYYY-MM-DD", in the machine's time zone.
  static std::string LocalDate();
  // The local time broken down (the fields a std::tm from localtime_r would hold); a zeroed
  // std::tm when an answer (a replay's) is not a time.
  static std::tm LocalTime();
};
