// How the game-service and analytics stand-ins behave, from the command line or a test, and
// their installation for the game (GamesSdk, AnalyticsSdk, the game services' backend).
#pragma once

#include <string>

namespace CLI {
class App;
}

struct ServicesStandInOptions {
  // "local": the game services run over the local game service (sign-in, leaderboards,
  // achievements, saved games in <dataDir>/game_service/). "none": no game service; the
  // simulated backend answers (never signed in, cloud saves in the preference store).
  // "online": the local game service as the game sees it (its answers and files, so a
  // recorded session replays alike), with every best time (and the recording that proves it),
  // achievement step and saved game sent on to rockfall-server at `serverUrl`, and the
  // leaderboard screen showing the shared board.
  std::string gameService = "local";
  std::string serverUrl;
  float answerDelay = 0.3f;  // seconds of unscaled time before the game service answers
  std::string playerName = "Player";
  // Failures of the local game service ("" for none).
  std::string signIn = "ok";        // ok | cancel | error
  std::string openFailure;          // timeout | internal | auth | bad-input
  std::string commitFailure;        // same values
  std::string readFailure;          // same values
  std::string readData = "stored";  // stored | no-bytes | empty-bytes: what a good read brings
  bool achievementListFails = false;
  bool reportsFail = false;  // scores and achievement progress are refused

  // The analytics dependency check: available | disabled | invalid | missing | permission |
  // update-required | updating | other.
  std::string analyticsStatus = "available";
  float analyticsDelay = 0.5f;  // seconds of real time
};

// Adds --game-service, the --gs-* and the --analytics-* options; `options` must outlive the
// parse.
void AddServicesOptions(CLI::App& app, ServicesStandInOptions& options);

// Creates the stand-ins and installs them. With --game-service none the manager's install step
// builds the simulated backend. The analytics log goes to <dataDir>/analytics.log; an empty
// dataDir keeps everything in memory.
// Writes the local game service's changes not yet on disk (it writes a change once it is a
// second old) and waits for them: the end of a session, a page being hidden or closed.
void FlushServicesStandIns();

// Writes the local game service's pending changes to disk; uninstalls the analytics stand-in
// and waits for its worker threads: a dependency check still waiting never completes; finishes
// the online service (FinishOnlineService(5)). Call once the game loop has ended.
void ShutdownServicesStandIns();

// A replay (`replaying`) of an online session talks to no server: what the recorded session
// sent is not sent again, and its screens show this device's scores.
void InstallServicesStandIns(const ServicesStandInOptions& options, const std::string& dataDir,
                             bool replaying = false);
// "" when the options go together, else what is wrong (--game-service online needs a --server
// URL the game may use).
std::string ServicesOptionsProblem(const ServicesStandInOptions& options);
// Gives the online service up to `seconds` to send what waits, then stops it; the rest stays
// on disk for the next start. Nothing without an online service.
void FinishOnlineService(double seconds);
