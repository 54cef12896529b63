// GameSession: one game as the rockfall command line sets it up, in the world current on the
// calling thread: the options (and a replay's recorded ones) read into their structs, the data
// directory, the preferences, the seed, the SDK stand-ins, the content and the boot scene.
// The program runs one in the main world (Main); a best run watched beside the game is another,
// in a world of its own (Watch), set up as `rockfall --replay <best run>` would be, shown in
// the game's loop by the desktop host.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "app/autoplay_cli.h"
#include "app/replay_cli.h"
#include "engine/core.h"
#include "platform/sdk/ads_options.h"
#include "platform/sdk/services_options.h"
#include "platform/sdl/desktop_app.h"

class GameSession {
 public:
  GameSession();
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // The program: reads the command line, sets the game up, runs the loop the options choose
  // and ends the session. Returns the exit code.
  int Main(int argc, char** argv);

  // The recorded run at `path`, set up for watching in the current world (a world of its
  // own): no sound, nothing printed on stdout, no signal handlers; its window's options and
  // frame count go into `run`. False (the reason logged) when it cannot be shown.
  bool StartWatching(const std::string& path, WatchedRun& run);
  // Why the recording was refused ("" when it was not, or for another failure).
  const std::string& Refusal() const { return replayCli_.Refusal(); }
  // After watching, its world current: what a watched replay says at its end.
  void FinishWatching();

 private:
  // False, with `rc` set, when the program ends here (--help, a bad option, a bad recording).
  bool Parse(int argc, char** argv, int& rc);
  // Everything up to the boot scene; false, with `rc` set, when the game cannot start.
  bool Start(int& rc);
  // Whatever ends the session: the stand-ins' workers stop, and the exit code says whether
  // all of it was saved.
  int Finish(int rc);
  void ShowError(const std::string& title, const std::string& text) const;

  CLI::App app_{"Rockfall: run, dodge falling rocks, bank gems.", "rockfall"};
  bool headless_ = false;
  int64_t frames_ = 0;
  std::string dataDir_;
  std::optional<uint64_t> seed_;
  std::optional<int> fps_;
  bool play_ = false;
  bool mute_ = false;
  bool verbose_ = false;
  ReplayCli replayCli_;
  AutoplayCli autoplayCli_;
  AdsStandInOptions adsOptions_;
  ServicesStandInOptions servicesOptions_;
  DesktopOptions desktopOptions_;

  // A watched run: shown beside the game, sharing its process.
  bool watcher_ = false;
  bool saving_ = false;
  bool gameHeadless_ = false;
  uint64_t usedSeed_ = 0;

  // One line per scene that goes live, so a log shows how far a run got.
  class SceneLog : public EngineSystem {
   public:
    void SceneLoaded(Scene& scene) override;
  };
  SceneLog sceneLog_;
  bool sceneLogAdded_ = false;
};
