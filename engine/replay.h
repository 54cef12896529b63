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
//   rockfall-replay 3            magic and format version (always the first line)
//   game 0.1.0                   game version that recorded it
//   seed 1234                    the Random seed of the run, decimal
//   fps 30                       target frame rate when the recording ended (informational)
//   assets 0123456789abcdef      digest of the asset folder it ran with (0: not known)
//   start 1234                   optional: the frame where the run worth watching began (a
//                                best run); a window fast-forwards to it, then plays on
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
// so files of versions 1 and 2 are refused, saying why.
#pragma once

#include <cstdint>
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

struct Replay {
  static constexpr int kFormatVersion = 3;
  // The oldest version still read.
  static constexpr int kOldestFormatVersion = 3;
  // The first version whose frames dispatch input before their physics steps.
  static constexpr int kInputFirstVersion = 3;
  // Refused beyond this: a replay is read into memory whole.
  static constexpr size_t kMaxFileBytes = 256u << 20;

  std::string gameVersion;
  uint64_t seed = 0;
  int targetFps = 30;
  // The tunables live in assets/*.json: the same inputs on other assets make another run.
  uint64_t assetsDigest = 0;
  // The frame (from 1) where the run worth watching began; 0 when none is marked.
  int64_t runStart = 0;
  std::vector<std::string> args;
  std::vector<ReplayFile> startFiles;
  std::vector<ReplayFrameRun> frameTimes;  // run-length, in frame order
  std::vector<ReplayInput> inputs;         // in frame order, then dispatch order
  std::vector<ReplayAnswer> answers;       // in the order they were read
  std::vector<ReplayEvent> events;         // in the order they came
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
  // kMaxFileBytes. The error names the file.
  bool Save(const std::string& path, std::string& error) const;
  // Reads and parses a file. The error names the file and what is wrong with it.
  static bool Load(const std::string& path, Replay& out, std::string& error);
};
