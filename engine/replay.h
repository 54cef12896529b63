// Replay: a recorded session — the seed, the data-directory files it started from, the command
// line, and per frame the real frame time, every UI input event dispatched in it and every
// external answer (wall clock) read during it. Fed back in the same frames after the same
// start-up, it ends in the same state; checkpoint digests on the way and a digest at the end
// prove it. ReplayRecorder makes one, ReplayPlayer plays one back.
//
// File format: UTF-8 text, one record per line, fields separated by one space, '\n' line
// ends. Texts (arguments, names, keys, answers) are percent-escaped: every byte outside '!'..'~'
// and '%' itself is written as %XX, and an empty text as a lone "%". Floats are their 32-bit
// IEEE patterns in hex, so every value comes back bit for bit.
//
//   rockfall-replay 5            magic and format version (always the first line)
//   game 0.1.0                   game version that recorded it
//   seed 1234                    the Random seed of the run, decimal
//   fps 30                       target frame rate when the recording ended (informational)
//   assets 0123456789abcdef      digest of the asset folder it ran with (0: not known); other
//                                assets warn, the checkpoints decide
//   start 1234                   optional: the frame where the run worth watching began (a
//                                best run); a window fast-forwards to it, then plays on
//   best 42240000 1766568600     optional: the best time that run set (seconds, as a float) and
//                                when it was set (Unix time), for a viewer to show
//   arg --play                   one per recorded command-line argument, in order
//   file prefs.json 7b0a7d0a     a data-directory file as the run found it: name (a file of a
//                                subdirectory as "dir/file"), bytes in hex (a lone "-" for an
//                                empty file)
//   frames 600                   the number of frames recorded
//   x date 2024-06-01            an external answer (channel, value) read before frame 1
//   f 3d088889                   the next frame, with its real frame time
//   r 120 3d088889               120 frames in a row with that time
//   d 44700000 44070000          pointer down at a screen point (x, y), in the last frame
//   u 44700000 44070000          pointer up
//   k Esc                        key press
//   m 1 0                        focus move (dx, dy)
//   a                            focus activation
//   x clock 1718000000           external answer read in the last frame
//   e focus-lost                 external event (the window lost the focus) that reached the
//                                game after the last frame, before the next one
//   c 0123456789abcdef           checkpoint: state digest at the last frame's input step
//   digest 0123456789abcdef      state digest after the last frame
//   checksum 0123456789abcdef    FNV-1a 64 of every byte before this line; always the last
//
// Header lines come first in the order above; then the frames with their records; then digest
// and checksum. A file that is not a replay, of another format version, damaged (checksum),
// truncated, or recorded by another game version is refused with a message saying which.
// Version 2 added "start" and "e". Version 3 is the first with input dispatched before the
// physics steps of its frame: the same input gives another run under the older frame order,
// so files of versions 1 and 2 are refused, saying why. Version 4 takes rotations' sines in
// double precision (files of version 3 are refused as well). Version 5 changed no line: its
// background scene loads take one frame (the switch at the end of the frame that asks for
// it), where version 4's took four; each file plays with the load of its own version.
//
// A file may come from anywhere (a recording is shared, the best run lies in the data
// directory), and the checksum only tells damage, not tampering: every value is checked against
// what a recording can hold before it is kept. Frame times lie in [0, Time::MaxDelta()], screen
// points are finite and within kMaxScreenCoordinate, no stretch of more than kCheckpointFrames
// frames goes without a checkpoint (so the frame count is bounded by the file's size, and a
// replay that drifts is always caught), there is at least one frame, no frame holds more input
// than kMaxInputsPerFrame, and the data files and arguments stay within the limits below. The records are kept packed (ReplayRecords): reading
// a file takes memory in proportion to its size, whatever its lines claim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui_input.h"

// A file of the data directory as the recorded run found it.
struct ReplayFile {
  std::string name;
  std::string bytes;
  bool operator==(const ReplayFile&) const = default;
};

// `count` frames in a row that ran with the same real frame time.
struct ReplayFrameRun {
  float frameTime = 0;
  int64_t count = 0;
  bool operator==(const ReplayFrameRun&) const = default;
};

// Frames are numbered from 1 within the recording; 0 is "before the first frame".
struct ReplayInput {
  int64_t frame = 0;
  UiInputEvent event;
  bool operator==(const ReplayInput&) const = default;
};

struct ReplayAnswer {
  int64_t frame = 0;
  std::string channel;
  std::string value;
  bool operator==(const ReplayAnswer&) const = default;
};

// Reached the game between frames: after `frame` frames had run (0: before the first).
struct ReplayEvent {
  int64_t frame = 0;
  std::string name;
  bool operator==(const ReplayEvent&) const = default;
};

struct ReplayCheckpoint {
  int64_t frame = 0;
  uint64_t digest = 0;
  bool operator==(const ReplayCheckpoint&) const = default;
};

// Records of one kind (ReplayInput, ReplayAnswer or ReplayEvent), in the order they came,
// packed into bytes: each takes about as many bytes as its line in the file, where a vector of
// the records themselves would take up to thirty times as many. Read front to back.
template <class T>
class ReplayRecords {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    const_iterator& operator++() {
      at_ = next_;
      Load();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    friend class ReplayRecords;
    const_iterator(const std::string* bytes, size_t at) : bytes_(bytes), at_(at) { Load(); }
    void Load() {
      if (at_ < bytes_->size()) next_ = ReplayRecords::Decode(*bytes_, at_, frame_, value_);
    }

    const std::string* bytes_ = nullptr;
    size_t at_ = 0, next_ = 0;
    int64_t frame_ = 0;  // of the record before, which this one's frame step starts from
    T value_{};
  };
  using value_type = T;

  ReplayRecords() = default;
  ReplayRecords(std::initializer_list<T> records) {
    for (const T& r : records) push_back(r);
  }

  void push_back(const T& record);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() { *this = ReplayRecords(); }
  // Room for this many packed bytes (a reader knows how many its lines can take).
  void reserve(size_t bytes) { bytes_.reserve(bytes); }
  size_t MemoryBytes() const { return bytes_.capacity(); }

  const_iterator begin() const { return const_iterator(&bytes_, 0); }
  const_iterator end() const { return const_iterator(&bytes_, bytes_.size()); }
  std::vector<T> ToVector() const { return std::vector<T>(begin(), end()); }

  bool operator==(const ReplayRecords&) const = default;

 private:
  // Reads the record at `at` (its frame step from `frame`, which it moves on); returns where the
  // next one starts.
  static size_t Decode(const std::string& bytes, size_t at, int64_t& frame, T& out);

  std::string bytes_;
  size_t count_ = 0;
  int64_t lastFrame_ = 0;
};

struct Replay {
  static constexpr int kFormatVersion = 5;
  // The oldest version still read.
  static constexpr int kOldestFormatVersion = 4;
  // The first version whose frames dispatch input before their physics steps.
  static constexpr int kInputFirstVersion = 3;
  // The first version whose rotations take their sines in double precision (Quat::Sin), as
  // the float ones of glibc and of the browser build's libc differ in the last bit.
  static constexpr int kDoubleSinesVersion = 4;
  // The first version whose background scene loads take one frame.
  static constexpr int kOneFrameLoadVersion = 5;
  // The frames a background scene load took when a file of this version was recorded: a
  // session's every later frame depends on it.
  static constexpr int LoadFrames(int formatVersion) {
    return formatVersion < kOneFrameLoadVersion ? 4 : 1;
  }
  // Refused beyond this: a replay is read into memory whole.
  static constexpr size_t kMaxFileBytes = 256u << 20;
  // A recorder checkpoints every this many frames (one second at 30 fps); a file with a longer
  // stretch without one is refused. Lowering it makes older recordings unreadable: bump
  // kFormatVersion with it.
  static constexpr int64_t kCheckpointFrames = 30;
  // The data files a recording may carry: at most this many, each and all together at most so
  // large (the recorder reads no more than this).
  static constexpr size_t kMaxStartFiles = 256;
  static constexpr size_t kMaxStartFileBytes = 1u << 20;
  static constexpr size_t kMaxStartFilesBytes = 16u << 20;
  // Recorded command-line arguments: at most this many, each at most so long.
  static constexpr size_t kMaxArgs = 256;
  static constexpr size_t kMaxArgBytes = 4096;
  // UI input events in one frame, and external events between two frames, at most (a recorder
  // lets no more reach the game): a player makes a few.
  static constexpr size_t kMaxInputsPerFrame = 1024;
  static constexpr size_t kMaxEventsPerFrame = 1024;
  // Screen points (window points, also off the window while a button is held) lie within this.
  static constexpr float kMaxScreenCoordinate = 1e6f;

  // The version of the file it was read from (a new recording: this build's). Written back
  // as it is: the version says how the recorded session ran.
  int formatVersion = kFormatVersion;
  std::string gameVersion;
  uint64_t seed = 0;
  int targetFps = 30;
  // The tunables live in assets/*.json: the same inputs on other assets make another run.
  uint64_t assetsDigest = 0;
  // The frame (from 1) where the run worth watching began; 0 when none is marked.
  int64_t runStart = 0;
  // The best time the marked run set, in seconds, and when (Unix time); bestAt 0: not known.
  float bestSeconds = 0;
  int64_t bestAt = 0;
  std::vector<std::string> args;
  std::vector<ReplayFile> startFiles;
  std::vector<ReplayFrameRun> frameTimes;  // run-length, in frame order
  ReplayRecords<ReplayInput> inputs;       // in frame order, then dispatch order
  ReplayRecords<ReplayAnswer> answers;     // in the order they were read
  ReplayRecords<ReplayEvent> events;       // in the order they came
  std::vector<ReplayCheckpoint> checkpoints;
  uint64_t finalDigest = 0;

  bool operator==(const Replay&) const = default;

  // Appends one frame (joining a run with the same time).
  void AddFrame(float frameTime);
  int64_t FrameCount() const;

  // The file text, checksum included.
  std::string Serialize() const;
  // Reads file text. On failure returns false with the reason in `error` (which line, what is
  // wrong); `out` is then unchanged. Never throws.
  static bool Parse(std::string_view text, Replay& out, std::string& error);

  // Writes atomically (a temporary file beside it, then a rename); refuses a text larger than
  // kMaxFileBytes, and a recording of no frames (no reader takes either). The error names the
  // file.
  bool Save(const std::string& path, std::string& error) const;
  // Reads and parses a file. The error names the file and what is wrong with it.
  static bool Load(const std::string& path, Replay& out, std::string& error);
};
