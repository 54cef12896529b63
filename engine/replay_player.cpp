/*
 * Feeds a recorded session back through the UI input and external answer hooks and notes the first
 * point where the run departs from it. For each frame the loop takes a time from NextFrameTime,
 * which counts fed_, and the frame's input step then reaches BeforeDispatch, which counts frame_;
 * the two must stay equal. Cursors move forward only through the recorded inputs, answers, events
 * and checkpoints. Diverge stores the first mismatch, and Verify reports it or checks that
 * everything was used up.
 */
#include "engine/replay_player.h"

#include "engine/bit.h"
#include "engine/scenes.h"
#include "engine/state_digest.h"
#include "engine/time.h"

// The cursors point into replay_'s own packed bytes, so replay_ must be initialised before them
// and stay unchanged while they are in use.
ReplayPlayer::ReplayPlayer(Replay replay)
    : replay_(std::move(replay)),
      total_(replay_.FrameCount()),
      nextInput_(replay_.inputs.begin()),
      nextAnswer_(replay_.answers.begin()),
      nextEvent_(replay_.events.begin()) {}

ReplayPlayer::~ReplayPlayer() { Stop(); }

// A new recording runs with the engine's own load.
static_assert(Replay::LoadFrames(Replay::kFormatVersion) == Scenes::kDefaultLoadFrames);

void ReplayPlayer::Start() {
  // A repeated Start must not save the replay's own load setting as the one to restore.
  if (!started_) loadFramesBefore_ = Scenes::LoadFrames();
  // The recorded session's scene loads took the frames of its format.
  Scenes::SetLoadFrames(Replay::LoadFrames(replay_.formatVersion));
  started_ = true;
  UiInput::SetHook(this);
  ExternalAnswers::SetHook(this);
}

void ReplayPlayer::Stop() {
  if (!started_) return;
  started_ = false;
  Scenes::SetLoadFrames(loadFramesBefore_);
  // A hook that someone else installed since Start stays in place.
  if (UiInput::Hook() == this) UiInput::SetHook(nullptr);
  if (ExternalAnswers::Hook() == this) ExternalAnswers::SetHook(nullptr);
}

void ReplayPlayer::DeliverEvents() {
  // An event of frame 0 goes out before the first frame; one of frame 5 waits until five frame
  // times have been handed out.
  for (; nextEvent_ != replay_.events.end() && nextEvent_->frame <= fed_; ++nextEvent_) {
    const ReplayEvent& e = *nextEvent_;
    ++event_;
    if (!ExternalAnswers::Deliver(e.name))
      Diverge(fed_, "the recording has the event \"" + e.name + "\" after frame " +
                         std::to_string(e.frame) + ", which nothing here reacts to");
  }
}

bool ReplayPlayer::Event(std::string_view) { return false; }

float ReplayPlayer::NextFrameTime() {
  DeliverEvents();
  if (Finished()) return lastTime_;
  // With runs of 2 and 3 frames, the third call finds inRun_ at 2, moves to the second run and
  // counts from 0 again.
  while (run_ < replay_.frameTimes.size() && inRun_ >= replay_.frameTimes[run_].count) {
    ++run_;
    inRun_ = 0;
  }
  lastTime_ = replay_.frameTimes[run_].frameTime;
  ++inRun_;
  ++fed_;
  return lastTime_;
}

void ReplayPlayer::BeforeDispatch(std::vector<UiInputEvent>& events) {
  // Live input (a window, an idle bot) has no place in a replay: the recorded events replace it.
  events.clear();
  ++frame_;
  if (frame_ > total_) return;  // ran on past the recording
  if (frame_ != fed_)
    Diverge(frame_, "frame " + std::to_string(frame_) + " did not take its recorded frame time");
  else if (std::bit_cast<uint32_t>(Time::UnscaledDelta()) != std::bit_cast<uint32_t>(lastTime_))
    Diverge(frame_, "frame " + std::to_string(frame_) + " ran with another frame time");
  for (; nextInput_ != replay_.inputs.end() && nextInput_->frame <= frame_; ++nextInput_)
    events.push_back(nextInput_->event);
  while (checkpoint_ < replay_.checkpoints.size() &&
         replay_.checkpoints[checkpoint_].frame <= frame_) {
    const ReplayCheckpoint& c = replay_.checkpoints[checkpoint_++];
    // The digest is taken before this frame's recorded inputs are dispatched, and no longer once
    // the run has diverged.
    if (c.frame == frame_ && divergedAt_ < 0) {
      const uint64_t now = StateDigest::Compute();
      if (now != c.digest)
        Diverge(frame_, "the state at frame " + std::to_string(frame_) + " is " +
                             StateDigest::Hex(now) + ", recorded " + StateDigest::Hex(c.digest));
    }
  }
}

std::string ReplayPlayer::Answer(std::string_view channel,
                                 const std::function<std::string()>& live) {
  // Only the channel must match, not the frame. On a mismatch the cursor stays, so the recorded
  // answer is still there for a later request.
  if (nextAnswer_ != replay_.answers.end() && nextAnswer_->channel == channel) {
    ++answer_;
    return (nextAnswer_++)->value;
  }
  Diverge(frame_, "the run asked for \"" + std::string(channel) + "\" near frame " +
                       std::to_string(frame_) + ", which the recording did not");
  return live();
}

void ReplayPlayer::Diverge(int64_t frame, std::string what) {
  if (divergedAt_ >= 0) return;  // the first one explains the rest
  divergedAt_ = frame;
  divergence_ = std::move(what);
}

uint64_t ReplayPlayer::CurrentDigest() const { return StateDigest::Compute(); }

bool ReplayPlayer::Verify(std::string& error) const {
  const uint64_t now = CurrentDigest();
  // The first difference explains what follows, a run cut short after it included.
  if (divergedAt_ >= 0) {
    error = "the replay differs from the recording: " + divergence_;
    return false;
  }
  // Frames run past the end count too: 601 of 600 fails here.
  if (frame_ != total_) {
    error = "the replay ran " + std::to_string(frame_) + " frames of the recorded " +
            std::to_string(total_);
    return false;
  }
  // An event after the last frame needs one more DeliverEvents before Verify, as the last
  // NextFrameTime delivers before it raises fed_.
  if (event_ != replay_.events.size()) {
    error = "the replay differs from the recording: it delivered " + std::to_string(event_) +
            " of the " + std::to_string(replay_.events.size()) + " recorded external events";
    return false;
  }
  if (answer_ != replay_.answers.size()) {
    error = "the replay differs from the recording: it read " + std::to_string(answer_) +
            " of the " + std::to_string(replay_.answers.size()) + " recorded external answers";
    return false;
  }
  if (now != replay_.finalDigest) {
    error = "the replay differs from the recording: final state digest " + StateDigest::Hex(now) +
            ", recorded " + StateDigest::Hex(replay_.finalDigest);
    return false;
  }
  return true;
}
