// Two whole games in one process, each in a World of its own on its own thread: each ends in
// exactly the state it ends in when it plays alone, so nothing of one game (managers, wallet,
// events, time, random, pool, stand-ins) reaches the other. The build under ThreadSanitizer
// runs this test too.

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "content/content.h"
#include "engine/core.h"
#include "engine/local_prefs.h"
#include "engine/state_digest.h"
#include "engine/world.h"
#include "game/autoplay/auto_player.h"
#include "game/core/global_value.h"
#include "platform/sdk/ads_options.h"
#include "platform/sdk/services_options.h"

namespace {

struct GameEnd {
  uint64_t digest = 0;
  int64_t frames = 0;
  int32_t wave = 0;
  int32_t gems = 0;
  bool over = false;  // the bot reached the game-over panel
};

// A fresh headless game in a world of its own, its data in memory, the bot playing one run
// with its continues until the game-over panel, and a second more.
GameEnd PlayGame(uint64_t seed) {
  constexpr float kDt = 1.0f / 30.0f;
  constexpr int64_t kMaxFrames = 30 * 60 * 20;  // 20 minutes of game time
  World world;
  const WorldScope scope(world);
  GlobalValue::DeclareStoredKeys();
  LocalPrefs::Open("");
  Random::Seed(seed);
  AdsStandInOptions ads;
  ads.autoMode = true;
  InstallAdsStandIns(ads, "");
  InstallServicesStandIns(ServicesStandInOptions{}, "");
  RegisterContent(/*synthesiseSounds=*/false);
  SceneObject& holder = Engine::ActiveScene().CreateObject("AutoPlay");
  KeepAcrossLoads(holder);
  AutoPlayer& bot = *holder.AddComponent<AutoPlayer>();
  bot.options.seed = seed;
  bot.options.restartAfterGameOver = false;
  GameEnd end;
  bot.onRunEnd = [&](const AutoPlayerRun& run) {
    end.over = true;
    end.wave = run.wave;
    end.gems = run.gems;
  };
  if (!Scenes::Load("boot")) {
    ADD_FAILURE() << "seed " << seed << ": the boot scene did not load";
    return end;
  }
  int64_t after = -1;
  for (; end.frames < kMaxFrames && after != 0; ++end.frames) {
    Engine::Frame(kDt);
    if (end.over && after < 0) after = 30;
    if (after > 0) --after;
  }
  end.digest = StateDigest::Compute();
  ShutdownServicesStandIns();
  return end;
}

GameEnd PlayOnThread(uint64_t seed) {
  GameEnd end;
  std::thread([&] { end = PlayGame(seed); }).join();
  return end;
}

TEST(ThreadedGamesTest, TwoGamesOnTwoThreadsEndAsEachDoesAlone) {
  constexpr uint64_t kSeeds[] = {3, 8};
  const GameEnd alone[] = {PlayOnThread(kSeeds[0]), PlayOnThread(kSeeds[1])};
  for (const GameEnd& e : alone) {
    ASSERT_TRUE(e.over) << "a game did not reach its game-over panel";
  }
  // Different seeds make different games: equal digests below are no accident.
  ASSERT_NE(alone[0].digest, alone[1].digest);

  GameEnd together[2];
  std::thread first([&] { together[0] = PlayGame(kSeeds[0]); });
  std::thread second([&] { together[1] = PlayGame(kSeeds[1]); });
  first.join();
  second.join();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("seed " + std::to_string(kSeeds[i]));
    EXPECT_EQ(StateDigest::Hex(together[i].digest), StateDigest::Hex(alone[i].digest));
    EXPECT_EQ(together[i].frames, alone[i].frames);
    EXPECT_EQ(together[i].wave, alone[i].wave);
    EXPECT_EQ(together[i].gems, alone[i].gems);
  }
}

}  // namespace
