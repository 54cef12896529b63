#include "platform/sdk/consent_stand_in.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "engine/log.h"
#include "engine/main_thread.h"
#include "platform/sdk/consent_form.h"
#include "platform/sdk/stand_in_scheduler.h"

namespace {

// The callback gets a copy of the answer through the game loop, never inside the request.
void Reply(float delay, ConsentCallback cb, std::optional<FormError> error) {
  if (!cb) return;
  StandInScheduler::After(delay, [cb = std::move(cb), error = std::move(error)] { cb(error); });
}

}  // namespace

ConsentStandIn::ConsentStandIn(AdsStandInOptions o, const std::string& dataDir) : options(o) {
  if (!dataDir.empty()) filePath_ = (std::filesystem::path(dataDir) / "consent.json").string();
  if (!options.forgetConsent) Load();
}

ConsentForm* ConsentStandIn::ShowingForm() const { return form_.Get(); }

void ConsentStandIn::Load() {
  if (filePath_.empty()) return;
  std::ifstream in(filePath_);
  if (!in) return;  // first launch
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  const std::string answer = j.is_object() && j.contains("answer") && j["answer"].is_string()
                                 ? j["answer"].get<std::string>()
                                 : "";
  if (answer == "accepted") {
    answer_ = Answer::Accepted;
  } else if (answer == "declined") {
    answer_ = Answer::Declined;
  } else {
    // Unreadable: ask again rather than assume either answer.
    Log::Warning("ConsentStandIn: {} holds no consent answer; the form will ask again", filePath_);
  }
}

void ConsentStandIn::Save() const {
  if (filePath_.empty()) return;
  const nlohmann::json j = {{"answer", answer_ == Answer::Accepted ? "accepted" : "declined"}};
  const std::string tmp = filePath_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << j.dump(2) << '\n';
    if (!out) {
      Log::Error("ConsentStandIn: cannot write {}", tmp);
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, filePath_, ec);
  if (ec) Log::Error("ConsentStandIn: cannot write {}: {}", filePath_, ec.message());
}

void ConsentStandIn::Update(const ConsentRequestParameters& /*parameters*/,
                            ConsentCallback onDone) {
  ++updates_;
  if (options.consentError)
    Reply(options.answerDelay, std::move(onDone),
          FormError{1, "Error making request: the consent service could not be reached."});
  else
    Reply(options.answerDelay, std::move(onDone), std::nullopt);
}

void ConsentStandIn::LoadAndShowConsentFormIfRequired(ConsentCallback onDone) {
  if (options.consentFormError) {
    Reply(options.answerDelay, std::move(onDone),
          FormError{2, "Consent form could not be loaded."});
    return;
  }
  // A forced decline, or an answer already given: no form.
  if (options.consentDecline || answer_ != Answer::None) {
    Reply(0, std::move(onDone), std::nullopt);
    return;
  }
  waiting_.push_back(std::move(onDone));
  if (form_) return;  // already asking
  ++formsShown_;
  Log::Info("ConsentStandIn: consent form shown");
  std::weak_ptr<ConsentStandIn> weak = weak_from_this();
  ConsentForm* form = ConsentForm::Open([weak](bool accepted) {
    if (auto self = weak.lock()) self->OnAnswer(accepted);
  });
  form_.Set(form);
  if (options.autoMode)
    StandInScheduler::After(options.answerDelay, [weak] {
      if (auto self = weak.lock())
        if (ConsentForm* f = self->form_.Get()) {
          self->answeringItself_ = true;
          f->Answer(true);
          self->answeringItself_ = false;
        }
    });
}

void ConsentStandIn::OnAnswer(bool accepted) {
  answer_ = accepted ? Answer::Accepted : Answer::Declined;
  Log::Info("ConsentStandIn: consent {}{}", accepted ? "accepted" : "declined",
            answeringItself_ ? " by the stand-in, for this session only" : "");
  // Only the player's own answer is kept for later launches.
  if (!answeringItself_) Save();
  std::vector<ConsentCallback> waiting = std::move(waiting_);
  waiting_.clear();
  for (ConsentCallback& cb : waiting) Reply(0, std::move(cb), std::nullopt);
}

bool ConsentStandIn::CanRequestAds() const {
  return !options.consentDecline && answer_ == Answer::Accepted;
}
