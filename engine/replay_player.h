// ReplayPlayer: plays a recording back. After the same start-up as the recorded run (same
// seed, same data files, same command line), Start installs the hooks; the loop then runs
// frames with NextFrameTime() until Finished(). Each frame's input step dispatches exactly the
// recorded events (live input is dropped), external answers come from the recording, the
// recorded external events are delivered between the same frames (live ones are dropped), and
// the checkpoints are compared on the way. Verify, after the last frame, compares the final
// state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/external_answers.h"
#include "engine/replay.h"
#include "engine/ui_input.h"

class ReplayPlayer : public UiInputHook, public ExternalAnswerHook {
 public:
  explicit ReplayPlayer(Replay replay);
  ReplayPlayer(const ReplayPlayer&) = delete;
  ReplayPlayer& operator=(const ReplayPlayer&) = delete;
  ~ReplayPlayer() override;

  const Replay& Recording() const { return replay_; }

  // Installs the hooks (replacing any) and has scene loads take the frames they took in the
  // recorded session (its format's).
  void Start();
  // Removes them; live input reaches the UI again and loads take what they took before.
  void Stop();

  // The frame time for the next frame; once Finished, the last one again. Delivers the
  // external events recorded before that frame first, so call it right before the frame.
  float NextFrameTime();
  // Delivers the recorded external events due after the frames handed out so far (the loop's
  // end does, for those that came after the last frame).
  void DeliverEvents();
  int64_t FramesFed() const { return fed_; }
  bool Finished() const { return fed_ >= total_; }
  int64_t FrameCount() const { return total_; }

  // After the last frame: true when every checkpoint and the final digest match and the run
  // read the recorded answers; else false with what differs, and where it first did.
  bool Verify(std::string& error) const;
  // The digest of the state now (what Verify compared).
  uint64_t CurrentDigest() const;
  // Whether the run has already differed from the recording (Verify will fail).
  bool Diverged() const { return divergedAt_ >= 0; }

  void BeforeDispatch(std::vector<UiInputEvent>& events) override;
  std::string Answer(std::string_view channel, const std::function<std::string()>& live) override;
  bool Event(std::string_view name) override;

 private:
  void Diverge(int64_t frame, std::string what);

  Replay replay_;
  int64_t total_ = 0;
  int64_t fed_ = 0;    // frame times handed out
  int64_t frame_ = 0;  // input steps seen
  size_t run_ = 0;     // cursor into frameTimes
  int64_t inRun_ = 0;  // frames of that run handed out
  float lastTime_ = 0;
  // Cursors into the records, and how many of each were used.
  ReplayRecords<ReplayInput>::const_iterator nextInput_;
  ReplayRecords<ReplayAnswer>::const_iterator nextAnswer_;
  ReplayRecords<ReplayEvent>::const_iterator nextEvent_;
  size_t answer_ = 0, checkpoint_ = 0, event_ = 0;
  int64_t divergedAt_ = -1;
  std::string divergence_;
  bool started_ = false;
  int loadFramesBefore_ = 0;
};
