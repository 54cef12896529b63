/*
 * Captures a session into a Replay by sitting on the UI input and external answer hooks, while
 * bytes_ keeps a running upper bound of the serialized size. BeforeDispatch opens a frame with its
 * time and inputs, and later answers and events are filed under that frame number. Each such
 * record is charged through Fits before it is stored, so the bound stays ahead. Running out of
 * room between frames ends in Stop, which keeps a final digest; running out inside a frame ends in
 * Unhook and marks the recording unusable. The static functions touch no recorder state.
 */
#include "engine/replay_recorder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/bit.h"
#include "engine/data_file.h"
#include "engine/log.h"
#include "engine/state_digest.h"
#include "engine/time.h"
#include "engine/version.h"

namespace {

// Upper bounds of the lines Replay::Serialize writes (see its format).
constexpr size_t kFixedLines = 18 + 26 + 10 + 24 + 28 + 27 + 24 + 26;  // magic .. checksum
constexpr size_t kRunLine = 32;                                        // "r <count> <time>"
constexpr size_t kBusyFrame = 11 + kRunLine;  // its "f" line, and the run it splits
constexpr size_t kCheckpointLine = 19;

// Counts three characters for every byte, and one for an empty string: "jump" is charged 12.
size_t Escaped(std::string_view s) { return s.empty() ? 1 : 3 * s.size(); }

// Kinds not named here are charged a flat 20, so a new kind with a longer line needs its own case
// or bytes_ stops being an upper bound.
size_t InputLine(const UiInputEvent& e) {
  switch (e.kind) {
    case UiInputEvent::Kind::Key:
      return 3 + Escaped(e.key);
    case UiInputEvent::Kind::ActivateFocus:
      return 2;
    default:
      return 20;
  }
}

// What a string holds on the heap beyond the object itself.
size_t Heap(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

}  // namespace

// The hook slots hold a bare pointer to this object, which must not outlive it.
ReplayRecorder::~ReplayRecorder() { Unhook(); }

void ReplayRecorder::Start(uint64_t seed, std::vector<std::string> args,
                           std::vector<ReplayFile> startFiles, uint64_t assetsDigest,
                           size_t maxBytes) {
  replay_ = Replay{};
  replay_.assetsDigest = assetsDigest;
  replay_.gameVersion = kGameVersion;
  replay_.seed = seed;
  replay_.args = std::move(args);
  replay_.startFiles = std::move(startFiles);
  maxBytes_ = maxBytes;
  full_ = cutMidFrame_ = stopped_ = false;
  // Matches no frame number, so the first frame with a record pays for its own line.
  busyFrame_ = -1;
  frames_ = 0;
  eventsSinceFrame_ = 0;
  bytes_ = kFixedLines + Escaped(replay_.gameVersion);
  for (const std::string& a : replay_.args) bytes_ += 5 + Escaped(a);
  // A file "a" of 10 bytes adds 7 + 3 + 20 = 30; an empty one still pays 1 for its contents.
  for (const ReplayFile& f : replay_.startFiles)
    bytes_ += 7 + Escaped(f.name) + std::max<size_t>(1, 2 * f.bytes.size());
  // Must be set before the size check below: Unhook does nothing while this is false, and the
  // hooks would stay installed.
  recording_ = true;
  UiInput::SetHook(this);
  ExternalAnswers::SetHook(this);
  if (bytes_ > maxBytes_) {
    // Start files alone too large: nothing can be recorded.
    full_ = cutMidFrame_ = true;
    Log::Warning(
        "ReplayRecorder: the data files alone pass the {} bytes a recording may take; "
        "the session is not recorded",
        maxBytes_);
    Unhook();
  }
}

// Clears a slot only while it still points here, so a recorder that has since replaced this one
// keeps its hooks.
void ReplayRecorder::Unhook() {
  if (!recording_) return;
  recording_ = false;
  if (UiInput::Hook() == this) UiInput::SetHook(nullptr);
  if (ExternalAnswers::Hook() == this) ExternalAnswers::SetHook(nullptr);
}

// Does nothing once recording has ended, so a second call cannot replace the digest taken at the
// first.
void ReplayRecorder::Stop() {
  if (!recording_) return;
  Unhook();
  stopped_ = true;
  stopDigest_ = StateDigest::Compute();
}

Replay ReplayRecorder::Snapshot() const {
  // Works on a copy, so the recording can go on and be asked again later.
  Replay r = replay_;
  r.targetFps = Time::TargetFrameRate();
  r.finalDigest = stopped_ ? stopDigest_ : StateDigest::Compute();
  return r;
}

void ReplayRecorder::AfterFrame() {
  if (!recording_) return;
  // The quarter keeps small limits usable: with 1000 bytes the reserve is 250 and recording ends
  // once the bound passes 750, where the full reserve would end it at the first call.
  const size_t reserve = std::min(kReserveBytes, maxBytes_ / 4);
  if (bytes_ + reserve <= maxBytes_) return;
  full_ = true;
  Stop();
  Log::Warning(
      "ReplayRecorder: the session recording reached its size limit ({} bytes) at frame {}; "
      "it stops here",
      maxBytes_, frames_);
}

// The first record of a frame also pays kBusyFrame, 43 bytes; busyFrame_ remembers that it did.
// Two 20-byte answers in frame 7 thus add 63 and then 20. Frame 0 stands for records before the
// first frame, or a frame time alone, and pays no such extra.
bool ReplayRecorder::Fits(int64_t frame, size_t bytes) {
  if (frame > 0 && frame != busyFrame_) bytes += kBusyFrame;
  if (bytes_ + bytes <= maxBytes_) {
    if (frame > 0) busyFrame_ = frame;
    bytes_ += bytes;
    return true;
  }
  // Within a frame: the state a replay would end in is gone, so the recording is not kept.
  full_ = cutMidFrame_ = true;
  Unhook();
  Log::Warning(
      "ReplayRecorder: frame {} alone overflowed the {} bytes a recording may take; the "
      "session recording stops and cannot be saved",
      frame, maxBytes_);
  return false;
}

size_t ReplayRecorder::MemoryBytes() const {
  const Replay& r = replay_;
  size_t n = r.frameTimes.capacity() * sizeof(ReplayFrameRun) + r.inputs.MemoryBytes() +
             r.answers.MemoryBytes() + r.events.MemoryBytes() +
             r.checkpoints.capacity() * sizeof(ReplayCheckpoint) +
             r.args.capacity() * sizeof(std::string) + r.startFiles.capacity() * sizeof(ReplayFile);
  for (const auto& a : r.args) n += Heap(a);
  for (const auto& f : r.startFiles) n += Heap(f.name) + Heap(f.bytes);
  return n;
}

// Charges the whole frame in one step before storing any of it, so a frame that does not fit
// leaves no partial records. The events stay in the vector then, and the game still receives them.
void ReplayRecorder::BeforeDispatch(std::vector<UiInputEvent>& events) {
  if (!recording_) return;
  eventsSinceFrame_ = 0;
  // A flood no player makes: the game gets what a replay of it can (a reader takes no more).
  if (events.size() > Replay::kMaxInputsPerFrame) {
    Log::Warning("ReplayRecorder: {} input events in frame {}; the {} after the first {} are "
                 "dropped",
                 events.size(), frames_ + 1, events.size() - Replay::kMaxInputsPerFrame,
                 Replay::kMaxInputsPerFrame);
    events.resize(Replay::kMaxInputsPerFrame);
  }
  const float dt = Time::UnscaledDelta();
  const int64_t frame = frames_ + 1;
  size_t bytes = 0;
  // Compared by bits, so 0.0 and -0.0 count as different times and a NaN equals itself. A time
  // equal to the last run's is charged nothing.
  if (replay_.frameTimes.empty() ||
      std::bit_cast<uint32_t>(replay_.frameTimes.back().frameTime) != std::bit_cast<uint32_t>(dt))
    bytes += kRunLine;
  // A checkpoint counts as a record, so even a frame without input pays for its own line here.
  const bool checkpoint = frame % kCheckpointFrames == 0;
  size_t records = checkpoint ? kCheckpointLine : 0;
  for (const UiInputEvent& e : events) records += InputLine(e);
  // A frame with no records costs no line of its own.
  if (records > 0 ? !Fits(frame, bytes + records) : !Fits(0, bytes)) return;
  replay_.AddFrame(dt);
  ++frames_;
  for (const UiInputEvent& e : events) replay_.inputs.push_back({frame, e});
  if (checkpoint) replay_.checkpoints.push_back({frame, StateDigest::Compute()});
}

// The live value is fetched first and returned whether or not it could be stored, so a full
// recording does not change what the game reads.
std::string ReplayRecorder::Answer(std::string_view channel,
                                   const std::function<std::string()>& live) {
  std::string value = live();
  if (recording_) {
    const int64_t frame = frames_;
    if (Fits(frame, 4 + Escaped(channel) + Escaped(value)))
      replay_.answers.push_back({frame, std::string(channel), value});
  }
  return value;
}

// Returns false only to hold an event back, which happens only while recording; the count restarts
// in BeforeDispatch.
bool ReplayRecorder::Event(std::string_view name) {
  if (!recording_) return true;
  // Held back like input beyond what a frame may hold.
  if (++eventsSinceFrame_ > Replay::kMaxEventsPerFrame) return false;
  const int64_t frame = frames_;
  // Repeats the sum Fits makes, to learn the outcome without its mid-frame failure path. The two
  // must be changed together.
  const size_t bytes = 3 + Escaped(name) + (frame > 0 && frame != busyFrame_ ? kBusyFrame : 0);
  if (bytes_ + bytes > maxBytes_) {
    // Between frames: the recording can end cleanly just before the event acts.
    full_ = true;
    Stop();
    Log::Warning(
        "ReplayRecorder: the session recording reached its size limit ({} bytes) at "
        "frame {}; it stops here",
        maxBytes_, frame);
    // The event still acts, but after Stop has taken the final digest, so its effect lies outside
    // the recording.
    return true;
  }
  // The result can be ignored: the same sum has just been checked against the limit.
  Fits(frame, 3 + Escaped(name));
  replay_.events.push_back({frame, std::string(name)});
  return true;
}

std::vector<ReplayFile> ReplayRecorder::ReadDataFiles(const std::string& dir,
                                                      const std::string& except,
                                                      const std::vector<std::string>& subdirs) {
  namespace fs = std::filesystem;
  constexpr uintmax_t kMaxFile = Replay::kMaxStartFileBytes, kMaxTotal = Replay::kMaxStartFilesBytes;
  std::vector<ReplayFile> out;
  std::error_code ec;
  // weakly_canonical also accepts a path that does not exist yet, so `except` may name a file
  // still to be written.
  const fs::path skip = except.empty() ? fs::path() : fs::weakly_canonical(except, ec);
  uintmax_t total = 0;
  const auto readDir = [&](const fs::path& from, const std::string& prefix) {
    std::error_code dirEc;
    // A directory that cannot be opened, or that fails part-way, ends the walk quietly; files
    // already read are kept.
    for (fs::directory_iterator it(from, dirEc), end; !dirEc && it != end; it.increment(dirEc)) {
      const fs::path& p = it->path();
      const std::string name = p.filename().string();
      std::error_code fileEc;
      // Regular files only, and no link followed: what a recording embeds stays what the run
      // read from the data directory itself.
      if (name.empty() || name[0] == '.' || !it->is_regular_file(fileEc) || it->is_symlink(fileEc))
        continue;
      // A recording kept there (the best run) and the copies of damaged files are no part of
      // any run's start.
      if (p.extension() == ".rfreplay" || DataFile::IsAsideCopy(name)) continue;
      if (!skip.empty() && fs::weakly_canonical(p, fileEc) == skip) continue;
      if (out.size() >= Replay::kMaxStartFiles) continue;
      DataFile::ReadResult file = DataFile::Read(p.string(), kMaxFile);
      // Skips rather than stops: with 100 bytes left, a 150-byte file is passed over and a later
      // 80-byte one still goes in.
      if (!file.Ok() || total + file.bytes.size() > kMaxTotal) continue;
      total += file.bytes.size();
      out.push_back(ReplayFile{prefix + name, std::move(file.bytes)});
    }
  };
  readDir(dir, "");
  // Names such as "..", ".cache" or "a/b" are ignored without notice.
  for (const std::string& sub : subdirs)
    if (!sub.empty() && sub[0] != '.' && sub.find('/') == std::string::npos)
      readDir(fs::path(dir) / sub, sub + "/");
  // Directory iteration has no specified order, so the list is sorted to come out alike each time.
  std::sort(out.begin(), out.end(),
            [](const ReplayFile& a, const ReplayFile& b) { return a.name < b.name; });
  return out;
}

uint64_t ReplayRecorder::FolderDigest(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return 0;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (it->is_regular_file(fileEc)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  // An existing but empty folder yields this start value, which tells it apart from the 0 of a
  // missing one.
  uint64_t h = StateDigest::kFnvOffset;
  for (const fs::path& p : files) {
    h = StateDigest::Fnv1a(p.lexically_relative(dir).generic_string(), h);
    // Separates name from contents; without it a file "ab" holding "c" would hash like a file "a"
    // holding "bc".
    h = StateDigest::Fnv1a(std::string_view("\0", 1), h);
    std::ifstream in(p, std::ios::binary);
    char buf[1 << 14];
    // The last, short read fails but still delivers bytes, hence the gcount test: a 20000-byte
    // file is hashed as 16384 and then 3616.
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
      h = StateDigest::Fnv1a(std::string_view(buf, static_cast<size_t>(in.gcount())), h);
  }
  return h;
}
