#include "engine/replay_recorder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/state_digest.h"
#include "engine/time.h"
#include "engine/version.h"

ReplayRecorder::~ReplayRecorder() { Stop(); }

void ReplayRecorder::Start(uint64_t seed, std::vector<std::string> args,
                           std::vector<ReplayFile> startFiles, uint64_t assetsDigest) {
  replay_ = Replay{};
  replay_.assetsDigest = assetsDigest;
  replay_.gameVersion = kGameVersion;
  replay_.seed = seed;
  replay_.args = std::move(args);
  replay_.startFiles = std::move(startFiles);
  recording_ = true;
  UiInput::SetHook(this);
  ExternalAnswers::SetHook(this);
}

void ReplayRecorder::Stop() {
  if (!recording_) return;
  recording_ = false;
  if (UiInput::Hook() == this) UiInput::SetHook(nullptr);
  if (ExternalAnswers::Hook() == this) ExternalAnswers::SetHook(nullptr);
}

Replay ReplayRecorder::Snapshot() const {
  Replay r = replay_;
  r.targetFps = Time::TargetFrameRate();
  r.finalDigest = StateDigest::Compute();
  return r;
}

void ReplayRecorder::BeforeDispatch(std::vector<UiInputEvent>& events) {
  if (!recording_) return;
  replay_.AddFrame(Time::UnscaledDelta());
  const int64_t frame = replay_.FrameCount();
  for (const UiInputEvent& e : events) replay_.inputs.push_back({frame, e});
  if (frame % kCheckpointFrames == 0)
    replay_.checkpoints.push_back({frame, StateDigest::Compute()});
}

std::string ReplayRecorder::Answer(std::string_view channel,
                                   const std::function<std::string()>& live) {
  std::string value = live();
  if (recording_) replay_.answers.push_back({replay_.FrameCount(), std::string(channel), value});
  return value;
}

std::vector<ReplayFile> ReplayRecorder::ReadDataFiles(const std::string& dir,
                                                      const std::string& except) {
  namespace fs = std::filesystem;
  constexpr uintmax_t kMaxFile = 1u << 20, kMaxTotal = 16u << 20;
  std::vector<ReplayFile> out;
  std::error_code ec;
  const fs::path skip = except.empty() ? fs::path() : fs::weakly_canonical(except, ec);
  uintmax_t total = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    std::error_code fileEc;
    if (name.empty() || name[0] == '.' || !it->is_regular_file(fileEc)) continue;
    if (!skip.empty() && fs::weakly_canonical(p, fileEc) == skip) continue;
    const uintmax_t size = it->file_size(fileEc);
    if (fileEc || size > kMaxFile || total + size > kMaxTotal) continue;
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    ReplayFile f{
        name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
    total += f.bytes.size();
    out.push_back(std::move(f));
  }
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
  uint64_t h = StateDigest::kFnvOffset;
  for (const fs::path& p : files) {
    h = StateDigest::Fnv1a(p.lexically_relative(dir).generic_string(), h);
    h = StateDigest::Fnv1a(std::string_view("\0", 1), h);
    std::ifstream in(p, std::ios::binary);
    char buf[1 << 14];
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
      h = StateDigest::Fnv1a(std::string_view(buf, static_cast<size_t>(in.gcount())), h);
  }
  return h;
}
