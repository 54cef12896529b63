// BestRunReplay: the recording of the player's best-time run, kept in the data directory, and
// the way the game-over panel shows it again. The app records every session; when a run sets a
// new best time it saves the recording up to the end of that run, marked with the frame where
// the run began (a viewer fast-forwards to there). Watching is the platform's job (a window
// plays the file back), so the game only asks through the watcher it was given.
#pragma once

#include <functional>
#include <string>

class ReplayRecorder;
struct Replay;

namespace BestRunReplay {

// Plays the recording at `path` for the player. Returns false when it cannot be shown.
using Watcher = std::function<bool(const std::string& path)>;

// Set by the platform at start-up; none (headless, tests, a replay) means watching is not
// offered.
void SetWatcher(Watcher watcher);
// Where the best run is kept: <data directory>/best-run.rfreplay.
std::string Path();
// A recording of a best run exists and a watcher is set. Read as an external answer, so a
// replay of the session sees what the recorded one saw.
bool Available();
// Asks the watcher to play the recording. False, with one logged warning saying why, when
// there is no recording or no watcher, or the watcher refuses.
bool Watch();

// The session recording to save best runs from (null stops it). The app gives it when it
// records the session (never during a replay).
void Track(ReplayRecorder* recorder);
// Between frames, after each one (the app's loop calls it): notes the frame a run starts in,
// and when the frame that just ran set a new best time, saves the recording up to here
// atomically to Path(), marked with that run's start. A recorder that stopped (its size limit)
// saves nothing, with one warning.
void AfterFrame();

// What a window watching `replay` says it shows: "REPLAY", and for a best run the time it set
// and the day (local time), "REPLAY · BEST RUN 01:23 · 24 Dec 2026".
std::string WatchCaption(const Replay& replay);

}  // namespace BestRunReplay
