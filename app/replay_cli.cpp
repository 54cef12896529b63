#include "app/replay_cli.h"

#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "engine/assets.h"
#include "engine/local_prefs.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/state_digest.h"
#include "platform/headless/headless_platform.h"

namespace fs = std::filesystem;

namespace {

// Options that do not shape the simulation, or that a replay sets itself. (--headless is kept:
// a run without a window also runs without a player, and answers the SDKs by itself.)
const std::set<std::string> kNotRecorded = {"--record",   "--replay", "--seed",
                                            "--data-dir", "--frames", "--help"};

// The given options as "--name=value" arguments, in the order the app defines them.
std::vector<std::string> RecordedArgs(const CLI::App& app) {
  std::vector<std::string> out;
  for (const CLI::Option* o : app.get_options()) {
    if (o->count() == 0) continue;
    const std::string name = o->get_name();
    if (name.rfind("--", 0) != 0 || kNotRecorded.count(name)) continue;
    for (const std::string& value : o->results()) out.push_back(name + "=" + value);
  }
  return out;
}

std::string OptionName(const std::string& arg) {
  return arg.substr(0, std::min(arg.find('='), arg.size()));
}

}  // namespace

ReplayCli::~ReplayCli() {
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
    Log::Error("rockfall: {}", error);
    exitCode = 1;
    return false;
  }
  if (const uint64_t assets = ReplayRecorder::FolderDigest(Assets::Root());
      replay.assetsDigest != 0 && assets != replay.assetsDigest) {
    Log::Error(
        "rockfall: the replay {} cannot be played: it was recorded with other assets than "
        "the ones in {}",
        replayPath_, Assets::Root());
    exitCode = 1;
    return false;
  }
  // Recorded options first, the ones given now last; one given now replaces its recording.
  std::vector<std::string> args;
  for (const std::string& a : replay.args)
    if (app.get_option_no_throw(OptionName(a)) == nullptr ||
        app.get_option(OptionName(a))->count() == 0)
      args.push_back(a);
  args.push_back("--seed=" + std::to_string(replay.seed));
  // The window's loop takes its frame times from the clock; a replay needs the recorded ones.
  windowRun_ = std::none_of(replay.args.begin(), replay.args.end(),
                            [](const std::string& a) { return OptionName(a) == "--headless"; });
  if (const CLI::Option* h = app.get_option_no_throw("--headless");
      h && h->count() == 0 && windowRun_)
    args.push_back("--headless");
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  std::reverse(args.begin(), args.end());  // CLI11 takes them last first
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    Log::Error("rockfall: the options recorded in {} do not parse here", replayPath_);
    exitCode = app.exit(e);
    return false;
  }
  player_ = std::make_unique<ReplayPlayer>(std::move(replay));
  return true;
}

bool ReplayCli::Begin(std::string& dataDir) {
  if (Recording()) {
    recorder_.Start(0, app_ ? RecordedArgs(*app_) : std::vector<std::string>{},
                    ReplayRecorder::ReadDataFiles(dataDir, recordPath_),
                    ReplayRecorder::FolderDigest(Assets::Root()));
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
    std::ofstream out(fs::path(tempDir_) / f.name, std::ios::binary);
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

void ReplayCli::Attach(HeadlessPlatform& platform, int64_t& frames) {
  if (Recording()) recorder_.SetSeed(Random::CurrentSeed());
  if (!player_) return;
  frames = player_->FrameCount();
  ReplayPlayer* player = player_.get();
  platform.frameTime = [player] { return player->NextFrameTime(); };
}

bool ReplayCli::Finish() {
  if (Recording()) {
    recorder_.Stop();
    const Replay replay = recorder_.Snapshot();
    std::printf("state digest: %s\n", StateDigest::Hex(replay.finalDigest).c_str());
    std::fflush(stdout);
    std::string error;
    if (!replay.Save(recordPath_, error)) {
      Log::Error("rockfall: {}", error);
      return false;
    }
    Log::Info("rockfall: recorded {} frames into {}", replay.FrameCount(), recordPath_);
    return true;
  }
  if (!player_) return true;
  player_->Stop();
  std::printf("state digest: %s\n", StateDigest::Hex(player_->CurrentDigest()).c_str());
  std::fflush(stdout);
  std::string error;
  if (!player_->Verify(error)) {
    Log::Error("rockfall: replay of {} failed: {}", replayPath_, error);
    return false;
  }
  Log::Info("rockfall: the replay of {} ended in the recorded state", replayPath_);
  return true;
}
