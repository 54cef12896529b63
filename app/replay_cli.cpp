#include "app/replay_cli.h"
#include "app/replayed_options.h"

#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/state_digest.h"
#include "game/services/best_run_replay.h"
#include "game/services/time_leaderboard_manager.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/desktop_app.h"

namespace fs = std::filesystem;

namespace {

// The given options that a recording keeps, as "--name=value" arguments, in the order the app
// defines them.
std::vector<std::string> RecordedArgs(const CLI::App& app) {
  std::vector<std::string> out;
  for (const CLI::Option* o : app.get_options()) {
    if (o->count() == 0) continue;
    const std::string name = o->get_name();
    if (!IsReplayedOption(name)) continue;
    for (const std::string& value : o->results()) out.push_back(name + "=" + value);
  }
  return out;
}

// Subdirectories of the data directory whose files shape a run: the local game service's
// player, achievements and saved games (claimed rewards come back from there).
const std::vector<std::string> kRecordedSubdirs = {"game_service"};

std::string OptionName(const std::string& arg) {
  return arg.substr(0, std::min(arg.find('='), arg.size()));
}

}  // namespace

ReplayCli::~ReplayCli() {
  TimeLeaderboardManager::OnNewBestTime->RemoveAll(this);
  BestRunReplay::Track(nullptr);
  player_.reset();
  if (tempDir_.empty()) return;
  if (LocalPrefs::FilePath().rfind(tempDir_, 0) == 0) LocalPrefs::Close();
  std::error_code ec;
  fs::remove_all(tempDir_, ec);
}

void ReplayCli::AddOptions(CLI::App& app) {
  app_ = &app;
  auto* record = app.add_option("--record", recordPath_,
                                "Record the session (seed, frame times, input) into FILE");
  auto* replay = app.add_option(
      "--replay", replayPath_, "Play back a recording, then check that it ended in the same state");
  replay->excludes(record);
  app.add_option("--replay-report", reportPath_,
                 "With --replay: write what the replay showed (match, digest, new best times) "
                 "into FILE as JSON")
      ->needs(replay);
}

void ReplayCli::Report(bool matched, const std::string& error) {
  if (reportPath_.empty() || reported_) return;
  reported_ = true;
  nlohmann::json j = {{"matched", matched}, {"error", error}};
  if (player_) {
    j["frames"] = player_->FramesFed();
    j["recordedFrames"] = player_->FrameCount();
    j["digest"] = StateDigest::Hex(player_->CurrentDigest());
  }
  nlohmann::json bests = nlohmann::json::array();
  for (const NewBest& b : newBests_)
    bests.push_back({{"frame", b.frame}, {"milliseconds", b.milliseconds}});
  j["newBestTimes"] = std::move(bests);
  std::ofstream out(reportPath_, std::ios::binary | std::ios::trunc);
  out << j.dump() << "\n";
  if (!out.flush()) Log::Error("rockfall: cannot write the replay report {}", reportPath_);
}

bool ReplayCli::ApplyRecording(CLI::App& app, int argc, char** argv, int& exitCode) {
  exitCode = 0;
  if (!Replaying()) return true;
  if (app.get_option("--seed")->count() > 0) {
    Log::Error("rockfall: --seed cannot be given with --replay: the recording has its own");
    exitCode = 2;
    return false;
  }
  Replay replay;
  std::string error;
  if (!Replay::Load(replayPath_, replay, error)) {
    refusal_ = error;
    Log::Error("rockfall: {}", error);
    Report(false, error);
    exitCode = 1;
    return false;
  }
  for (const std::string& a : replay.args)
    if (a.rfind("--", 0) != 0 || !IsReplayedOption(OptionName(a))) {
      refusal_ = fmt::format(
          "the replay {} cannot be played: it asks for the option \"{}\", which a replay "
          "does not take (a recording keeps only the options that shape the game)",
          replayPath_, OptionName(a).substr(0, 80));
      Log::Error("rockfall: {}", refusal_);
      Report(false, "asks for an option a replay does not take");
      exitCode = 1;
      return false;
    }
  // Other asset files need not mean another game: an update that only moves or reformats
  // content plays the same, and a player's saved best run must survive it. The checkpoints (one
  // a second) tell: a run that plays differently stops at the first one that differs.
  if (const uint64_t assets = ReplayRecorder::FolderDigest(Assets::Root());
      replay.assetsDigest != 0 && assets != replay.assetsDigest) {
    otherAssets_ = true;
    Log::Warning(
        "rockfall: the replay {} was recorded with other assets than the ones in {}; it plays "
        "on as long as its checkpoints match",
        replayPath_, Assets::Root());
  }
  // Recorded options first, the ones given now last; one given now replaces its recording.
  // The recorded --headless says how the game behaved; where it shows now is the given one's.
  recordedHeadless_ = std::any_of(replay.args.begin(), replay.args.end(), [](const std::string& a) {
    return OptionName(a) == "--headless";
  });
  std::vector<std::string> args;
  for (const std::string& a : replay.args)
    if (OptionName(a) != "--headless" && (app.get_option_no_throw(OptionName(a)) == nullptr ||
                                          app.get_option(OptionName(a))->count() == 0))
      args.push_back(a);
  args.push_back("--seed=" + std::to_string(replay.seed));
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  std::reverse(args.begin(), args.end());  // CLI11 takes them last first
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    Log::Error("rockfall: the options recorded in {} do not parse here", replayPath_);
    Report(false, std::string("its options do not parse: ") + e.what());
    exitCode = app.exit(e);
    return false;
  }
  player_ = std::make_unique<ReplayPlayer>(std::move(replay));
  if (!reportPath_.empty())
    TimeLeaderboardManager::OnNewBestTime->Add(this, [this](int32_t) {
      // The milliseconds the tracker reports: the stored record, as it converts it.
      if (const TimeLeaderboardManager* t = TimeLeaderboardManager::Instance())
        newBests_.push_back({player_->FramesFed(),
                             TimeLeaderboardManager::RoundToEven(t->GetBestTime() * 1000.0f)});
    });
  return true;
}

bool ReplayCli::Begin(std::string& dataDir, bool recordSession) {
  if (!Replaying() && (Recording() || recordSession)) {
    recorder_.Start(0, app_ ? RecordedArgs(*app_) : std::vector<std::string>{},
                    ReplayRecorder::ReadDataFiles(dataDir, recordPath_, kRecordedSubdirs),
                    ReplayRecorder::FolderDigest(Assets::Root()));
    BestRunReplay::Track(&recorder_);
    return true;
  }
  if (!player_) return true;
  std::error_code ec;
  std::string tmpl = (fs::temp_directory_path(ec) / "rockfall-replay-XXXXXX").string();
  if (ec || !::mkdtemp(tmpl.data())) {
    Log::Error("rockfall: cannot create a temporary data directory for the replay");
    return false;
  }
  tempDir_ = tmpl;
  for (const ReplayFile& f : player_->Recording().startFiles) {
    const fs::path target = fs::path(tempDir_) / f.name;  // the reader allows no way out
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary);
    out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    if (!out) {
      Log::Error("rockfall: cannot write {} for the replay into {}", f.name, tempDir_);
      return false;
    }
  }
  dataDir = tempDir_;
  player_->Start();
  Log::Info("rockfall: replaying {} ({} frames)", replayPath_, player_->FrameCount());
  return true;
}

void ReplayCli::Seeded(uint64_t seed) {
  // The session recording too, not only --record: the best run is saved from it.
  if (recorder_.IsRecording()) recorder_.SetSeed(seed);
}

bool ReplayCli::GameRunsHeadless(bool headless) const {
  return player_ ? recordedHeadless_ : headless;
}

void ReplayCli::Attach(HeadlessPlatform& platform, int64_t& frames) {
  platform.afterFrame = [this] { AfterFrame(); };
  if (!player_) return;
  frames = player_->FrameCount();
  ReplayPlayer* player = player_.get();
  platform.frameTime = [player] { return player->NextFrameTime(); };
  // A check that has failed is over: the frames after the first difference show nothing more
  // (and a recording made up to fail would otherwise run as long as it claims).
  platform.stopRequested = [player, stop = std::move(platform.stopRequested)] {
    return player->Diverged() || (stop && stop());
  };
}

void ReplayCli::Attach(DesktopOptions& options, int64_t& frames) {
  options.afterFrame = [this] { AfterFrame(); };
  if (!player_) return;
  watching_ = true;
  frames = player_->FrameCount();
  ReplayPlayer* player = player_.get();
  options.replayFrameTime = [player] { return player->NextFrameTime(); };
  // Watching a run that has parted from its recording would show another run as this one.
  options.stopRequested = [player, stop = std::move(options.stopRequested)] {
    return player->Diverged() || (stop && stop());
  };
  options.watchCaption = BestRunReplay::WatchCaption(player_->Recording());
  const int64_t start = player_->Recording().runStart;
  options.fastForwardFrames = start > 1 ? start - 1 : 0;
  if (start > 1)
    Log::Info("rockfall: fast-forwarding to frame {}, where the recorded run starts", start);
}

void ReplayCli::AfterFrame() {
  if (!recorder_.IsRecording()) return;
  recorder_.AfterFrame();
  BestRunReplay::AfterFrame();
}

bool ReplayCli::Finish() {
  BestRunReplay::Track(nullptr);
  recorder_.Stop();
  if (Recording()) {
    const Replay replay = recorder_.Snapshot();
    std::printf("state digest: %s\n", StateDigest::Hex(replay.finalDigest).c_str());
    std::fflush(stdout);
    if (!recorder_.Usable()) {
      Log::Error(
          "rockfall: the recording cannot be saved into {}: a frame overflowed its size "
          "limit",
          recordPath_);
      return false;
    }
    std::string error;
    if (!replay.Save(recordPath_, error)) {
      Log::Error("rockfall: {}", error);
      return false;
    }
    Log::Info("rockfall: recorded {} frames into {} ({} bytes in memory)", replay.FrameCount(),
              recordPath_, recorder_.MemoryBytes());
    return true;
  }
  if (!player_) return true;
  // Events that came after the last frame (the window lost the focus, then closed).
  if (player_->Finished()) player_->DeliverEvents();
  player_->Stop();
  if (digestOnStdout) {
    std::printf("state digest: %s\n", StateDigest::Hex(player_->CurrentDigest()).c_str());
    std::fflush(stdout);
  } else {
    Log::Info("rockfall: watched replay's state digest: {}",
              StateDigest::Hex(player_->CurrentDigest()));
  }
  if (watching_ && player_->Diverged()) {
    std::string error;
    player_->Verify(error);
    Report(false, error);
    Log::Warning("rockfall: stopped watching {}: {}{}", replayPath_, error,
                 otherAssets_ ? " (it was recorded with other assets: another version's run)" : "");
    return true;
  }
  if (watching_ && !player_->Finished()) {
    Report(false, "stopped before the end");
    // The viewer stopped watching: nothing to compare, and nothing wrong.
    Log::Info("rockfall: stopped watching {} at frame {} of {}; not compared", replayPath_,
              player_->FramesFed(), player_->FrameCount());
    return true;
  }
  std::string error;
  if (!player_->Verify(error)) {
    Log::Error("rockfall: replay of {} failed: {}{}", replayPath_, error,
               otherAssets_ ? " (it was recorded with other assets)" : "");
    Report(false, error);
    return false;
  }
  Report(true, "");
  Log::Info("rockfall: the replay of {} ended in the recorded state", replayPath_);
  return true;
}
