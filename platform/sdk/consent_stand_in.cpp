/*
 * Plays the consent service: it reports updates, shows the form when an answer is needed and
 * remembers that answer in a JSON file. Callers wait in a list while the form is up; OnAnswer
 * stores the answer and then replies to them through the scheduler. A reply without an error says
 * only that the step is over, so whether ads are allowed has to be read from CanRequestAds.
 */
#include "platform/sdk/consent_stand_in.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/data_file.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "platform/sdk/consent_form.h"
#include "platform/sdk/stand_in_scheduler.h"

namespace {

// The callback gets a copy of the answer through the game loop, never inside the request.
void Reply(float delay, ConsentCallback cb, std::optional<FormError> error) {
  // Without a callback nothing is scheduled. A delay of 0 still goes through the scheduler.
  if (!cb) return;
  StandInScheduler::After(delay, [cb = std::move(cb), error = std::move(error)] { cb(error); });
}

}  // namespace

// With an empty dataDir the path stays empty, and Load and Save do nothing. forgetConsent skips
// the reading but leaves the old file in place until a new answer replaces it.
ConsentStandIn::ConsentStandIn(AdsStandInOptions o, const std::string& dataDir) : options(o) {
  if (!dataDir.empty()) filePath_ = (std::filesystem::path(dataDir) / "consent.json").string();
  if (!options.forgetConsent) Load();
}

ConsentForm* ConsentStandIn::ShowingForm() const { return form_.Get(); }

void ConsentStandIn::Load() {
  if (filePath_.empty()) return;
  DataFile::RemoveTemporaries(filePath_);
  const DataFile::JsonResult file = DataFile::ReadJson(filePath_);
  switch (file.status) {
    case DataFile::Status::Missing:
      return;  // first launch
    case DataFile::Status::Unreadable:
      DataFile::LeaveUntouchedAndSay("ConsentStandIn", filePath_,
                                     file.error + "; the consent form will ask again");
      return;
    case DataFile::Status::Ok:
    case DataFile::Status::Damaged:
      break;
  }
  const nlohmann::json& j = file.value;
  // A damaged file, a value that is no object and a missing key all end up as j.end(). An unknown
  // answer such as "maybe" passes this step but matches neither word below, so it reaches the same
  // recovery.
  const auto answer = file.Ok() && j.is_object() ? j.find("answer") : j.end();
  if (answer != j.end() && *answer == "accepted") {
    answer_ = Answer::Accepted;
    return;
  }
  if (answer != j.end() && *answer == "declined") {
    answer_ = Answer::Declined;
    return;
  }
  // Neither answer can be assumed: the form asks again, and the file is kept aside.
  const std::string why = file.Ok() ? filePath_ + " holds no consent answer" : file.error;
  const DataFile::RecoverResult kept = DataFile::Recover(filePath_, std::nullopt);
  if (kept.ok)
    DataFile::SayRepaired("ConsentStandIn", filePath_, why, kept.asidePath,
                          "the consent form asks again", true);
  else
    DataFile::LeaveUntouchedAndSay("ConsentStandIn", filePath_,
                                   why + "; " + kept.error + "; the consent form will ask again");
}

// Anything but Accepted is written as "declined", so call this only once an answer has been set,
// as OnAnswer does.
void ConsentStandIn::Save() const {
  if (filePath_.empty()) return;
  const nlohmann::json j = {{"answer", answer_ == Answer::Accepted ? "accepted" : "declined"}};
  const DataFile::WriteResult written = DataFile::Replace(filePath_, DataFile::DumpJson(j) + "\n");
  // A refusal was said when the file was read.
  if (!written && !written.refused)
    Log::Error("ConsentStandIn: {}; the answer is kept for this session only", written.error);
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

// The forced form error is tested first, so it is reported even when an answer is already stored.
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
  // Queued before the check for an open form, so requests made meanwhile share that form and its
  // answer.
  waiting_.push_back(std::move(onDone));
  if (form_) return;  // already asking
  ++formsShown_;
  Log::Debug("ConsentStandIn: consent form shown");
  std::weak_ptr<ConsentStandIn> weak = weak_from_this();
  ConsentForm* form = ConsentForm::Open([weak](bool accepted) {
    if (auto self = weak.lock()) self->OnAnswer(accepted);
  });
  form_.Set(form);
  // The form may have been answered or taken away before the delay is over; then there is nothing
  // left to answer.
  if (options.autoMode)
    StandInScheduler::After(options.answerDelay, [weak] {
      if (auto self = weak.lock())
        if (ConsentForm* f = self->form_.Get()) {
          // Answer calls OnAnswer before it returns, so the flag is set just for that call and
          // keeps the automatic answer out of the file.
          self->answeringItself_ = true;
          f->Answer(true);
          self->answeringItself_ = false;
        }
    });
}

void ConsentStandIn::OnAnswer(bool accepted) {
  answer_ = accepted ? Answer::Accepted : Answer::Declined;
  Log::Debug("ConsentStandIn: consent {}{}", accepted ? "accepted" : "declined",
             answeringItself_ ? " by the stand-in, for this session only" : "");
  // Only the player's own answer is kept for later launches.
  if (!answeringItself_) Save();
  // The list is emptied before the replies go out, so a later request starts a new one and no
  // callback is answered twice.
  std::vector<ConsentCallback> waiting = std::move(waiting_);
  waiting_.clear();
  for (ConsentCallback& cb : waiting) Reply(0, std::move(cb), std::nullopt);
}

// A forced decline wins over a stored acceptance without changing it: clear the option and the
// stored answer counts again.
bool ConsentStandIn::CanRequestAds() const {
  return !options.consentDecline && answer_ == Answer::Accepted;
}
