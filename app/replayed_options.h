#pragma once

#include <string_view>

// The options a recording keeps and a replay takes back: those that shape the game, and none
// that reads or writes a file or starts another mode (a recording may come from anyone; the
// seed, the frames and the data directory a replay sets itself). A recording that holds any
// other option is refused, by the game and, before it replays anything, by the server.
// (--headless is kept: a run without a window also runs without a player, and answers the SDKs
// by itself; a replay reads it as how the game behaved, not as where to show it.)
inline constexpr std::string_view kReplayedOptions[] = {
    "--headless",        "--fps",           "--play",          "--mute",
    "--autoplay",        "--attract",       "--window",        "--fullscreen",
    "--ads-auto",        "--ads-delay",     "--ads-seconds",   "--ads-fill-rate",
    "--ads-seed",        "--ads-fail",      "--ads-consent-reset",
    "--game-service",    "--gs-delay",      "--gs-player",     "--gs-sign-in",
    "--gs-open-fail",    "--gs-commit-fail", "--gs-read-fail", "--gs-read-data",
    "--gs-list-fail",    "--gs-reports-fail", "--analytics-status", "--analytics-delay"};

inline bool IsReplayedOption(std::string_view name) {
  for (std::string_view o : kReplayedOptions)
    if (o == name) return true;
  return false;
}
