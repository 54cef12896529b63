#include <gtest/gtest.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/data_file.h"
#include "platform/sdk/ads_options.h"
#include "platform/sdk/consent_form.h"
#include "tests/game/ads/ads_fixture.h"

namespace {

class StandInTest : public AdsFixture {};

TEST_F(StandInTest, CommandLineSetsEveryOutcome) {
  CLI::App app;
  AdsStandInOptions o;
  AddAdsOptions(app, o);
  // The first entry is the program name, as in a real argv. Repeating --ads-fail adds to the
  // earlier list, and commas separate outcomes within one value.
  std::vector<std::string> args = {
      "rockfall",           "--ads-auto",
      "--ads-delay",        "0.25",
      "--ads-fill-rate",    "0.5",
      "--ads-fail",         "load-error,cannot-show,fail-to-show,close-early",
      "--ads-fail",         "consent-error,consent-form-error,consent-decline",
      "--ads-consent-reset"};
  // These pointers lead into the strings of args, so args must stay unchanged and alive until the
  // parse is over.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ASSERT_NO_THROW(app.parse(static_cast<int>(argv.size()), argv.data()));
  EXPECT_TRUE(o.autoMode);
  EXPECT_FLOAT_EQ(o.answerDelay, 0.25f);
  EXPECT_FLOAT_EQ(o.fillRate, 0.5f);
  EXPECT_TRUE(o.loadError && o.cannotShow && o.failToShow && o.closeEarly);
  EXPECT_TRUE(o.consentError && o.consentFormError && o.consentDecline && o.forgetConsent);

  // A second app with its own options, so that nothing set by the first parse can satisfy the
  // checks below.
  CLI::App other;
  AdsStandInOptions p;
  AddAdsOptions(other, p);
  std::vector<std::string> bad = {"rockfall", "--ads-fail", "no-such-outcome"};
  std::vector<char*> badArgv;
  for (std::string& a : bad) badArgv.push_back(a.data());
  EXPECT_THROW(other.parse(static_cast<int>(badArgv.size()), badArgv.data()), CLI::ParseError);
  std::vector<std::string> noFill = {"rockfall", "--ads-fail", "no-fill"};
  std::vector<char*> noFillArgv;
  for (std::string& a : noFill) noFillArgv.push_back(a.data());
  other.parse(static_cast<int>(noFillArgv.size()), noFillArgv.data());
  // no-fill has no flag of its own here; it shows up as a fill rate of 0.
  EXPECT_EQ(p.fillRate, 0);
}

TEST_F(StandInTest, TheConsentAnswerIsKeptInTheDataDirectory) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("rockfall_consent_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
  std::filesystem::create_directories(dir);
  AdsStandInOptions o;
  o.answerDelay = 0;
  {
    auto first = std::make_shared<ConsentStandIn>(o, dir.string());
    bool done = false;
    first->LoadAndShowConsentFormIfRequired([&](const std::optional<FormError>& e) {
      EXPECT_FALSE(e);
      done = true;
    });
    ASSERT_NE(first->ShowingForm(), nullptr);
    EXPECT_FALSE(first->CanRequestAds());
    first->ShowingForm()->Answer(true);
    EXPECT_FALSE(done);  // answers reach the game through the loop, never inside the call
    Frames(2);
    EXPECT_TRUE(done);
    EXPECT_TRUE(first->CanRequestAds());
  }
  {
    auto again = std::make_shared<ConsentStandIn>(o, dir.string());
    EXPECT_EQ(again->StoredAnswer(), ConsentStandIn::Answer::Accepted);
    // With an accepted answer on file the form does not come up, and ads may be requested without
    // waiting for a frame.
    again->LoadAndShowConsentFormIfRequired([](const std::optional<FormError>&) {});
    EXPECT_EQ(again->ShowingForm(), nullptr);
    EXPECT_TRUE(again->CanRequestAds());
  }
  {
    // The stored acceptance is dropped during construction, before any form is asked for.
    o.forgetConsent = true;
    auto reset = std::make_shared<ConsentStandIn>(o, dir.string());
    EXPECT_EQ(reset->StoredAnswer(), ConsentStandIn::Answer::None);
  }
  {
    std::ofstream(dir / "consent.json") << "{ not json";
    o.forgetConsent = false;
    // Clears notices from earlier work in this process; the check for exactly one depends on it.
    DataFile::ResetSessionForTests();
    auto corrupt = std::make_shared<ConsentStandIn>(o, dir.string());
    EXPECT_EQ(corrupt->StoredAnswer(), ConsentStandIn::Answer::None);
    // No answer survives: the start menu must not call that repaired.
    ASSERT_EQ(DataFile::PendingNotices().size(), 1u);
    // A find result of 0 means the notice begins with this text; the name of the kept copy after
    // it is left open.
    EXPECT_EQ(DataFile::PendingNotices()[0].find(
                  "consent.json was damaged: none of it could be read; the original is kept as"),
              0u)
        << DataFile::PendingNotices()[0];
    // The notices outlive this test, so they are cleared for whichever test runs next.
    DataFile::ResetSessionForTests();
  }
  std::filesystem::remove_all(dir);
}

// No player was there to give it: the stand-in's own answer holds for its session only.
TEST_F(StandInTest, AConsentGivenByAutoModeIsNotKept) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / ("consent_auto-" + std::to_string(::getpid()));
  // Removes leftovers first, since an old consent.json would defeat the check that none is
  // written.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  AdsStandInOptions o;
  o.answerDelay = 0;
  o.autoMode = true;
  auto consent = std::make_shared<ConsentStandIn>(o, dir.string());
  consent->LoadAndShowConsentFormIfRequired([](const std::optional<FormError>&) {});
  Frames(3);
  EXPECT_EQ(consent->ShowingForm(), nullptr);
  EXPECT_TRUE(consent->CanRequestAds());
  EXPECT_FALSE(std::filesystem::exists(dir / "consent.json"));
  EXPECT_EQ(std::make_shared<ConsentStandIn>(o, dir.string())->StoredAnswer(),
            ConsentStandIn::Answer::None);
  std::filesystem::remove_all(dir);
}

TEST_F(StandInTest, FillRateDrawsAreSeededAndLeaveTheGameRandomAlone) {
  AdsStandInOptions o;
  o.answerDelay = 0;
  o.fillRate = 0.5f;
  auto Draw = [&] {
    auto sdk = std::make_shared<AdsStandIn>(o);
    std::string pattern;
    for (int i = 0; i < 16; ++i)
      sdk->LoadInterstitial("unit", AdRequest{},
                            [&](std::shared_ptr<InterstitialAd> ad, const std::optional<AdError>&) {
                              pattern += ad ? 'A' : '-';
                            });
    Frames(2);
    return pattern;
  };
  // Notes the first value after seed 7, then seeds again. If Draw() took even one number from the
  // game's Random, the next Unit() would be a later value and differ from before.
  Random::Seed(7);
  const float before = Random::Unit();
  Random::Seed(7);
  const std::string a = Draw();
  EXPECT_EQ(Random::Unit(), before);
  EXPECT_EQ(Draw(), a);
  // Both outcomes must occur at rate 0.5; a pattern of one letter would pass the repeat check
  // without showing any draw.
  EXPECT_NE(a.find('A'), std::string::npos);
  EXPECT_NE(a.find('-'), std::string::npos);
}

}  // namespace
