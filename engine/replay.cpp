/*
 * Turns a recorded run into line-based text and back, and keeps its inputs, answers and events
 * packed as bytes while in memory. Save checks the replay, has Serialize write a version line, a
 * header, the frames with their records, a digest and a checksum, then replaces the file. Load
 * reads a file and gives it to Parse, which checks version and checksum before Reserve sizes the
 * containers and Reader takes the body line by line. Writer and reader mirror each other, as do
 * Pack and Unpack, so a change to one side needs the same change on the other. Floats travel as
 * their bit patterns, so frame times and pointer positions come back exact.
 */
#include "engine/replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "engine/bit.h"
#include "engine/data_file.h"
#include "engine/state_digest.h"
#include "engine/time.h"
#include "engine/version.h"

namespace {

// Must hold no space: Parse splits the first line at spaces and wants exactly two fields, this
// word and the format version.
constexpr std::string_view kMagic = "rockfall-replay";
// Far more than any session; keeps frame arithmetic clear of overflow.
constexpr int64_t kMaxFrames = int64_t{1} << 40;

// --- writing

void Escape(std::string& out, std::string_view s) {
  // An empty text still needs a visible field, since Unescape refuses an empty one. A lone '%'
  // cannot be mistaken for a real percent sign, which is written as "%25".
  if (s.empty()) {
    out += '%';
    return;
  }
  static const char* kHex = "0123456789ABCDEF";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // Space, control bytes, non-ASCII bytes and '%' are written as two hex digits, so no text can
    // add a field or end a line: "a b" becomes "a%20b".
    if (c > ' ' && c <= '~' && c != '%') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// Writes the bit pattern, not a decimal number: 1.0f gives 3f800000. The zero padding matters, as
// FloatBits takes exactly eight digits.
void Hex32(std::string& out, float f) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", std::bit_cast<uint32_t>(f));
  out += buf;
}

// Padded to 16 digits because Digest refuses any other length.
void Hex64(std::string& out, uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  out += buf;
}

// Two lowercase digits a byte, with '-' for an empty file so that the field is never empty.
// HexToBytes reverses this.
void HexBytes(std::string& out, std::string_view bytes) {
  if (bytes.empty()) {
    out += '-';
    return;
  }
  static const char* kHex = "0123456789abcdef";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

// The letters here are the ones Reader::Line takes back and Reserve counts as inputs. A new event
// kind needs a letter in all three, and a case in both Pack and Unpack.
void WriteInput(std::string& out, const UiInputEvent& e) {
  using Kind = UiInputEvent::Kind;
  switch (e.kind) {
    case Kind::PointerDown:
    case Kind::PointerUp:
      out += e.kind == Kind::PointerDown ? "d " : "u ";
      Hex32(out, e.at.x);
      out += ' ';
      Hex32(out, e.at.y);
      break;
    case Kind::Key:
      out += "k ";
      Escape(out, e.key);
      break;
    case Kind::MoveFocus:
      // Focus steps go out as plain integers, and the reader takes them back from -1000 to 1000.
      out += "m " + std::to_string(static_cast<int>(e.at.x)) + " " +
             std::to_string(static_cast<int>(e.at.y));
      break;
    case Kind::ActivateFocus:
      out += "a";
      break;
  }
  out += '\n';
}

void WriteAnswer(std::string& out, const ReplayAnswer& a) {
  out += "x ";
  Escape(out, a.channel);
  out += ' ';
  Escape(out, a.value);
  out += '\n';
}

void WriteEvent(std::string& out, const ReplayEvent& e) {
  out += "e ";
  Escape(out, e.name);
  out += '\n';
}

// --- packing (ReplayRecords)

void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// Only ever reads what PutVarint wrote.
uint64_t GetVarint(const std::string& in, size_t& at) {
  // The loop ends at the first byte below 0x80 and has no bounds check, so `at` must stand at the
  // start of a number. It is left just past that number.
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(in[at++]);
    v |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (b < 0x80) return v;
  }
}

// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. The shift is done on the unsigned value, where dropping the top bit is well
// defined.
void PutSigned(std::string& out, int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  PutVarint(out, v < 0 ? ~(u << 1) : u << 1);
}

int64_t GetSigned(const std::string& in, size_t& at) {
  const uint64_t u = GetVarint(in, at);
  // An odd number was negative: 3 gives ~(3 >> 1) = ~1 = -2.
  return static_cast<int64_t>((u & 1) ? ~(u >> 1) : u >> 1);
}

// The length goes first, so the text may hold any byte, zero included, without a terminator.
void PutText(std::string& out, std::string_view s) {
  PutVarint(out, s.size());
  out += s;
}

std::string GetText(const std::string& in, size_t& at) {
  const size_t n = static_cast<size_t>(GetVarint(in, at));
  std::string s = in.substr(at, n);
  at += n;
  return s;
}

// Byte order is fixed by the shifts, lowest byte first, whatever the machine: 1.0f (0x3f800000)
// becomes 00 00 80 3f.
void PutFloat(std::string& out, float f) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xff);
}

float GetFloat(const std::string& in, size_t& at) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i)
    bits |= static_cast<uint32_t>(static_cast<unsigned char>(in[at++])) << (8 * i);
  return std::bit_cast<float>(bits);
}

// A focus move's whole-number steps take a byte each; any other value keeps its bits.
constexpr unsigned char kWholeMove = 0x80;

// Tells whether a step survives the trip through an integer. Negative zero is refused because it
// would come back as plain zero, and NaN fails the range comparisons.
bool WholeStep(float v) {
  return v >= -1000 && v <= 1000 && v == std::trunc(v) && !(v == 0 && std::signbit(v));
}

// The first byte is the event kind, with kWholeMove added when a focus move is stored as integers.
// Kinds must therefore stay below 0x80. Unpack chooses what to read from this byte alone.
void Pack(std::string& out, const ReplayInput& in) {
  using Kind = UiInputEvent::Kind;
  const UiInputEvent& e = in.event;
  const auto kind = static_cast<unsigned char>(e.kind);
  switch (e.kind) {
    case Kind::PointerDown:
    case Kind::PointerUp:
      out += static_cast<char>(kind);
      PutFloat(out, e.at.x);
      PutFloat(out, e.at.y);
      break;
    case Kind::Key:
      out += static_cast<char>(kind);
      PutText(out, e.key);
      break;
    case Kind::MoveFocus:
      // Both steps must be whole, as one flag covers the pair: (1, 0.5) is stored as two floats.
      if (WholeStep(e.at.x) && WholeStep(e.at.y)) {
        out += static_cast<char>(kind | kWholeMove);
        PutSigned(out, static_cast<int64_t>(e.at.x));
        PutSigned(out, static_cast<int64_t>(e.at.y));
      } else {
        out += static_cast<char>(kind);
        PutFloat(out, e.at.x);
        PutFloat(out, e.at.y);
      }
      break;
    case Kind::ActivateFocus:
      out += static_cast<char>(kind);
      break;
  }
  // The key text of other kinds is not kept: none of them has one.
}

void Unpack(const std::string& in, size_t& at, ReplayInput& out) {
  using Kind = UiInputEvent::Kind;
  const auto tag = static_cast<unsigned char>(in[at++]);
  UiInputEvent& e = out.event;
  // Clears what a reused record still holds; otherwise the key text of an earlier key event would
  // stay in a pointer event.
  e = UiInputEvent{};
  e.kind = static_cast<Kind>(tag & ~kWholeMove);
  switch (e.kind) {
    case Kind::Key:
      e.key = GetText(in, at);
      break;
    case Kind::ActivateFocus:
      break;
    // Pointer events and focus moves share this branch. Pointer events never carry the flag, so
    // they read the two floats that Pack wrote.
    default:
      if (tag & kWholeMove) {
        e.at.x = static_cast<float>(GetSigned(in, at));
        e.at.y = static_cast<float>(GetSigned(in, at));
      } else {
        e.at.x = GetFloat(in, at);
        e.at.y = GetFloat(in, at);
      }
      break;
  }
}

// The order of the two texts is the only thing that tells them apart, so Unpack must read the
// channel first.
void Pack(std::string& out, const ReplayAnswer& a) {
  PutText(out, a.channel);
  PutText(out, a.value);
}

void Unpack(const std::string& in, size_t& at, ReplayAnswer& out) {
  out.channel = GetText(in, at);
  out.value = GetText(in, at);
}

void Pack(std::string& out, const ReplayEvent& e) { PutText(out, e.name); }

void Unpack(const std::string& in, size_t& at, ReplayEvent& out) { out.name = GetText(in, at); }

// --- reading

bool Unescape(std::string_view s, std::string& out) {
  out.clear();
  if (s == "%") return true;
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c != '%') {
      if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) > '~') return false;
      out += c;
      continue;
    }
    // Both digits must lie inside the text: in "ab%4" the sign is at i = 2, and 2 + 2 >= 4 refuses
    // it.
    if (i + 2 >= s.size()) return false;
    unsigned v = 0;
    const auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
    // Checking the end pointer catches a sign followed by one good digit, such as "%4z", which
    // from_chars alone would accept as 4.
    if (r.ec != std::errc() || r.ptr != s.data() + i + 3) return false;
    out += static_cast<char>(v);
    i += 2;
  }
  return true;
}

// The whole text must be the number. On false, `out` may already have changed: "12x" stores 12 and
// then fails on the leftover letter.
template <class T>
bool Number(std::string_view s, T& out, int base = 10) {
  if (s.empty() || s[0] == '+') return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Takes any bit pattern of eight digits, NaN and infinity included, so the callers check the range
// themselves.
bool FloatBits(std::string_view s, float& out) {
  uint32_t bits = 0;
  if (s.size() != 8 || !Number(s, bits, 16)) return false;
  out = std::bit_cast<float>(bits);
  return true;
}

bool Digest(std::string_view s, uint64_t& out) { return s.size() == 16 && Number(s, out, 16); }

bool HexToBytes(std::string_view s, std::string& out) {
  out.clear();
  if (s == "-") return true;
  // An odd number of digits cannot be whole bytes. The length check also lets the loop read two
  // characters at a time without passing the end.
  if (s.empty() || s.size() % 2 != 0) return false;
  out.reserve(s.size() / 2);
  for (size_t i = 0; i < s.size(); i += 2) {
    unsigned v = 0;
    const auto r = std::from_chars(s.data() + i, s.data() + i + 2, v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + i + 2) return false;
    out += static_cast<char>(v);
  }
  return true;
}

// The fields of a line, split at single spaces. No line has more than three; one with more
// counts as having kMaxFields + 1, which no record takes. Nothing is allocated: a file holds
// millions of lines.
class FieldList {
 public:
  static constexpr size_t kMaxFields = 3;
  explicit FieldList(std::string_view line) {
    size_t start = 0;
    // The test is <= so that a trailing space yields a last, empty field: "k " has two fields. An
    // empty line has one empty field, which is why the tag f[0] and back() can be read without a
    // size check.
    while (start <= line.size()) {
      const size_t end = line.find(' ', start);
      const size_t stop = end == std::string_view::npos ? line.size() : end;
      if (count_ == kMaxFields) {
        ++count_;
        break;
      }
      fields_[count_++] = line.substr(start, stop - start);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  size_t size() const { return count_; }
  std::string_view operator[](size_t i) const { return fields_[i]; }
  // The count can be one above the number of stored fields, so it is clamped before it is used as
  // an index.
  std::string_view back() const { return fields_[std::min(count_, kMaxFields) - 1]; }

 private:
  std::string_view fields_[kMaxFields];
  size_t count_ = 0;
};

FieldList Fields(std::string_view line) { return FieldList(line); }

bool ValidComponent(std::string_view c) {
  return !c.empty() && c != "." && c != ".." && c.find('\0') == std::string_view::npos;
}

// A file of the data directory, or of one of its subdirectories ("dir/file"): never absolute,
// never out of the directory.
bool ValidFileName(const std::string& name) {
  const size_t slash = name.find('/');
  if (slash == std::string::npos) return ValidComponent(name);
  const std::string_view dir = std::string_view(name).substr(0, slash);
  const std::string_view file = std::string_view(name).substr(slash + 1);
  return ValidComponent(dir) && ValidComponent(file) && file.find('/') == std::string_view::npos;
}

bool OnScreen(float v) {
  return std::isfinite(v) && std::abs(v) <= Replay::kMaxScreenCoordinate;
}

// A state machine fed one line at a time: the "frames" line ends the header and the "digest" line
// ends the frames. Records do not name their frame; it is the number of frames read so far. Serves
// one parse, as its counters are not reset.
class Reader {
 public:
  Reader(Replay& out, int version) : r_(out), version_(version) {}

  // Parses the lines between the magic line and the checksum line.
  bool Body(std::string_view body, std::string& error) {
    size_t lineNo = 1;
    size_t pos = 0;
    while (pos < body.size()) {
      ++lineNo;
      const size_t nl = body.find('\n', pos);  // the checksum check guarantees one
      const std::string_view line = body.substr(pos, nl - pos);
      pos = nl + 1;
      std::string what;
      if (!Line(line, what)) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
      }
    }
    // A body can run out with every line valid, so the end state is checked as well.
    if (stage_ != Stage::Done) {
      error = stage_ == Stage::Header ? "the header ends before its \"frames\" line"
                                      : "no \"digest\" line after the frames";
      return false;
    }
    return true;
  }

 private:
  enum class Stage { Header, Frames, Done };

  // The order of the tests matters. Answers and events are handled before the check for a first
  // frame, because they may come ahead of it; checkpoints and inputs may not. On false, `what`
  // holds the reason and the caller adds the line number.
  bool Line(std::string_view line, std::string& what) {
    const auto f = Fields(line);
    const std::string_view tag = f[0];
    // The tag of a record is one letter; comparing a char is what keeps millions of lines fast.
    const char one = tag.size() == 1 ? tag[0] : '\0';
    // Counts fields without the tag. A line with too many fields has size 4 and matches no record,
    // as the largest n used is 2.
    const auto want = [&](size_t n) {
      if (f.size() == n + 1) return true;
      what = "\"" + std::string(tag) + "\" takes " + std::to_string(n) + " field(s)";
      return false;
    };
    if (stage_ == Stage::Done) {
      what = "nothing may follow the \"digest\" line";
      return false;
    }
    if (stage_ == Stage::Header) return HeaderLine(tag, f, want, what);

    if (one == 'f' || one == 'r') {
      if (!want(one == 'f' ? 1 : 2)) return false;
      int64_t n = 1;
      float dt = 0;
      if (one == 'r' && (!Number(f[1], n) || n < 1)) return Fail(what, "bad frame count");
      // The frame time is the last field of both forms: f[1] of "f", f[2] of "r".
      if (!FloatBits(f.back(), dt)) return Fail(what, "bad frame time");
      // What the engine takes as a frame time (a loop never records another).
      if (!(dt >= 0 && dt <= Time::MaxDelta())) return Fail(what, "frame time out of range");
      // Compared by subtraction and before the sum below, so that a huge count from the file
      // cannot overflow frames_ + n.
      if (n > kMaxFrames - frames_) return Fail(what, "too many frames");
      if (frames_ + n - lastCheckpoint_ > Replay::kCheckpointFrames)
        return Fail(what, "more than " + std::to_string(Replay::kCheckpointFrames) +
                              " frames in a row without a checkpoint");
      // Joins neighbouring lines with the same frame time, as AddFrame does. Serialize splits a
      // run around its records, so "r 4", "f", "r 5" with one frame time come back as a single run
      // of 10.
      auto& runs = r_.frameTimes;
      if (!runs.empty() &&
          std::bit_cast<uint32_t>(runs.back().frameTime) == std::bit_cast<uint32_t>(dt))
        runs.back().count += n;
      else
        runs.push_back({dt, n});
      frames_ += n;
      // The limits on inputs and events count from one frame line to the next.
      inputsInFrame_ = eventsInFrame_ = 0;
      return true;
    }
    if (one == 'x') {
      if (!want(2)) return false;
      ReplayAnswer a;
      // An answer after the third frame gets frame 3, and one ahead of the first frame gets 0.
      a.frame = frames_;
      if (!Unescape(f[1], a.channel) || !Unescape(f[2], a.value)) return Fail(what, "bad text");
      r_.answers.push_back(std::move(a));
      return true;
    }
    if (one == 'e' && version_ >= 2) {
      if (!want(1)) return false;
      ReplayEvent e{frames_, {}};
      if (!Unescape(f[1], e.name) || e.name.empty()) return Fail(what, "bad event name");
      if (++eventsInFrame_ > Replay::kMaxEventsPerFrame)
        return Fail(what, "more than " + std::to_string(Replay::kMaxEventsPerFrame) +
                              " external events between two frames");
      r_.events.push_back(std::move(e));
      return true;
    }
    if (tag == "digest") {
      if (!want(1)) return false;
      if (!Digest(f[1], r_.finalDigest)) return Fail(what, "bad digest");
      // The header's count is compared only here, once the real number of frames is known. Since
      // the header cannot declare zero, a digest line ahead of the first frame fails here too.
      if (frames_ != declaredFrames_)
        return Fail(what, "the header declares " + std::to_string(declaredFrames_) +
                              " frames but " + std::to_string(frames_) + " follow");
      // The start frame comes in the header, ahead of the frames, so it can be held against the
      // real count only at the end.
      if (r_.runStart > frames_)
        return Fail(what, "the start frame " + std::to_string(r_.runStart) + " is past the " +
                              std::to_string(frames_) + " frames");
      stage_ = Stage::Done;
      return true;
    }
    if (frames_ == 0) return Fail(what, "\"" + std::string(tag) + "\" before the first frame");
    if (one == 'c') {
      if (!want(1)) return false;
      ReplayCheckpoint c{frames_, 0};
      if (!Digest(f[1], c.digest)) return Fail(what, "bad digest");
      r_.checkpoints.push_back(c);
      // Restarts the stretch that the frame lines measure against Replay::kCheckpointFrames.
      lastCheckpoint_ = frames_;
      return true;
    }
    // What is left must be an input event. It is built in a local and stored only once its fields
    // have passed.
    ReplayInput in;
    in.frame = frames_;
    if (++inputsInFrame_ > Replay::kMaxInputsPerFrame)
      return Fail(what, "more than " + std::to_string(Replay::kMaxInputsPerFrame) +
                            " input events in one frame");
    using Kind = UiInputEvent::Kind;
    if (one == 'd' || one == 'u') {
      if (!want(2)) return false;
      in.event.kind = one == 'd' ? Kind::PointerDown : Kind::PointerUp;
      // FloatBits accepts any bit pattern, so OnScreen is what turns away NaN, infinity and
      // far-off points.
      if (!FloatBits(f[1], in.event.at.x) || !FloatBits(f[2], in.event.at.y) ||
          !OnScreen(in.event.at.x) || !OnScreen(in.event.at.y))
        return Fail(what, "bad screen point");
    } else if (one == 'k') {
      if (!want(1)) return false;
      in.event.kind = Kind::Key;
      if (!Unescape(f[1], in.event.key)) return Fail(what, "bad key text");
    } else if (one == 'm') {
      if (!want(2)) return false;
      int dx = 0, dy = 0;
      if (!Number(f[1], dx) || !Number(f[2], dy) || dx < -1000 || dx > 1000 || dy < -1000 ||
          dy > 1000)
        return Fail(what, "bad focus move");
      in.event.kind = Kind::MoveFocus;
      in.event.at = {static_cast<float>(dx), static_cast<float>(dy)};
    } else if (one == 'a') {
      if (!want(0)) return false;
      in.event.kind = Kind::ActivateFocus;
    } else {
      return Fail(what, "unknown record \"" + std::string(tag.substr(0, 20)) + "\"");
    }
    r_.inputs.push_back(std::move(in));
    return true;
  }

  template <class Want>
  bool HeaderLine(std::string_view tag, const FieldList& f, const Want& want,
                  std::string& what) {
    // Fixed order: game, seed, fps, assets, start?, best?, arg*, file*, frames.
    const int rank = tag == "game"                     ? 0
                     : tag == "seed"                   ? 1
                     : tag == "fps"                    ? 2
                     : tag == "assets"                 ? 3
                     : tag == "start" && version_ >= 2 ? 4
                     : tag == "best"                   ? 5
                     : tag == "arg"                    ? 6
                     : tag == "file"                   ? 7
                     : tag == "frames"                 ? 8
                                                       : -1;
    // A tag the format version does not know also ends up here: "start" in a version 1 file has no
    // rank.
    if (rank < 0)
      return Fail(what, "unknown header line \"" + std::string(tag.substr(0, 20)) + "\"");
    const bool repeatable = rank == 6 || rank == 7;
    // Refuses a step back, a second copy of a line that may not repeat, and a jump over a required
    // line. After "assets" (rank 3), "arg" (6) may follow directly, as 4 and 5 are optional; "fps"
    // (2) right after "game" (0) fails because "seed" was not seen.
    if (rank < nextRank_ || (rank == nextRank_ && !repeatable && seen_[rank]) ||
        (rank > nextRank_ && !AllBefore(rank)))
      return Fail(what, "header line \"" + std::string(tag) + "\" out of place");
    nextRank_ = rank;
    seen_[rank] = true;
    switch (rank) {
      case 0:
        if (!want(1)) return false;
        if (!Unescape(f[1], r_.gameVersion)) return Fail(what, "bad game version");
        // Checked on the header's first line, so a replay of another game version gets this
        // message before any other line is judged.
        if (r_.gameVersion != kGameVersion)
          return Fail(what, "recorded by Rockfall " + r_.gameVersion.substr(0, 40) +
                                ", and this is Rockfall " + kGameVersion +
                                ": a replay only plays back on the version that recorded it");
        return true;
      case 1:
        if (!want(1)) return false;
        // Fail returns false, so `||` gives true for a good value and otherwise sets the message.
        return Number(f[1], r_.seed) || Fail(what, "bad seed");
      case 2:
        if (!want(1)) return false;
        return (Number(f[1], r_.targetFps) && r_.targetFps > 0 && r_.targetFps <= 1000) ||
               Fail(what, "bad frame rate");
      case 3:
        if (!want(1)) return false;
        return Digest(f[1], r_.assetsDigest) || Fail(what, "bad assets digest");
      case 4:
        if (!want(1)) return false;
        return (Number(f[1], r_.runStart) && r_.runStart >= 1 && r_.runStart <= kMaxFrames) ||
               Fail(what, "bad start frame");
      case 5: {
        if (!want(2)) return false;
        float seconds = 0;
        int64_t at = 0;
        if (!FloatBits(f[1], seconds) || !std::isfinite(seconds) || seconds < 0 ||
            !Number(f[2], at) || at < 0)
          return Fail(what, "bad best time");
        r_.bestSeconds = seconds;
        r_.bestAt = at;
        return true;
      }
      case 6: {
        if (!want(1)) return false;
        if (r_.args.size() >= Replay::kMaxArgs)
          return Fail(what, "more than " + std::to_string(Replay::kMaxArgs) + " arguments");
        std::string a;
        if (!Unescape(f[1], a)) return Fail(what, "bad argument text");
        if (a.size() > Replay::kMaxArgBytes) return Fail(what, "argument too long");
        r_.args.push_back(std::move(a));
        return true;
      }
      case 7: {
        if (!want(2)) return false;
        if (r_.startFiles.size() >= Replay::kMaxStartFiles)
          return Fail(what, "more than " + std::to_string(Replay::kMaxStartFiles) + " data files");
        ReplayFile file;
        if (!Unescape(f[1], file.name) || !ValidFileName(file.name))
          return Fail(what, "bad file name");
        // Sizes first: nothing is decoded that could not be kept.
        const size_t bytes = f[2] == "-" ? 0 : f[2].size() / 2;
        if (bytes > Replay::kMaxStartFileBytes)
          return Fail(what, "data file \"" + file.name + "\" larger than " +
                                std::to_string(Replay::kMaxStartFileBytes) + " bytes");
        // startBytes_ never passes the limit, so the subtraction cannot wrap, while adding the
        // sizes first would need a check of its own.
        if (bytes > Replay::kMaxStartFilesBytes - startBytes_)
          return Fail(what, "data files larger than " +
                                std::to_string(Replay::kMaxStartFilesBytes) + " bytes in all");
        if (!HexToBytes(f[2], file.bytes)) return Fail(what, "bad file contents");
        for (const auto& other : r_.startFiles)
          if (other.name == file.name) return Fail(what, "file \"" + file.name + "\" twice");
        startBytes_ += file.bytes.size();
        r_.startFiles.push_back(std::move(file));
        return true;
      }
      default:
        if (!want(1)) return false;
        if (!Number(f[1], declaredFrames_) || declaredFrames_ < 0 || declaredFrames_ > kMaxFrames)
          return Fail(what, "bad frame count");
        // A loop runs a replay for its frame count: none would be no replay at all.
        if (declaredFrames_ == 0) return Fail(what, "no frames: a replay holds at least one");
        // From the next line on, Line treats what it reads as frames and records, so a header line
        // after this one is an unknown record or out of place.
        stage_ = Stage::Frames;
        return true;
    }
  }

  // The required lines before `rank` (game, seed, fps, assets) have been seen.
  bool AllBefore(int rank) const {
    for (int i = 0; i < rank && i < 4; ++i)
      if (!seen_[i]) return false;
    return true;
  }

  static bool Fail(std::string& what, std::string text) {
    what = std::move(text);
    return false;
  }

  // Filled in place, also on the way to a failure, so Parse passes a local replay rather than the
  // caller's.
  Replay& r_;
  const int version_;
  Stage stage_ = Stage::Header;
  // The rank of the last header line accepted, not of the one to come.
  int nextRank_ = 0;
  // One flag for each rank from 0 to 8; a new header line needs the array to grow with the ranks.
  bool seen_[9] = {};
  int64_t frames_ = 0;
  int64_t declaredFrames_ = 0;
  // The frame count at the last checkpoint. Starting at 0, it makes the first stretch count from
  // the start of the run.
  int64_t lastCheckpoint_ = 0;
  size_t startBytes_ = 0;
  size_t inputsInFrame_ = 0, eventsInFrame_ = 0;
};

// Room for the records of a body, from its lines alone: the reader reserves it once, so that
// reading never holds a vector and its copy at the same time.
void Reserve(std::string_view body, Replay& r) {
  size_t frameLines = 0, checkpoints = 0, files = 0, args = 0;
  size_t counts[3] = {}, bytes[3] = {};  // inputs, answers, events
  for (size_t pos = 0; pos < body.size();) {
    const size_t nl = std::min(body.find('\n', pos), body.size());
    const std::string_view line = body.substr(pos, nl + 1 - pos);
    pos = nl + 1;
    const std::string_view tag = line.substr(0, line.find_first_of(" \n"));
    const char one = tag.size() == 1 ? tag[0] : '\0';
    int kind = -1;
    if (one == 'f' || one == 'r')
      ++frameLines;
    else if (one == 'c')
      ++checkpoints;
    else if (tag == "file")
      ++files;
    else if (tag == "arg")
      ++args;
    else if (one == 'd' || one == 'u' || one == 'k' || one == 'm' || one == 'a')
      kind = 0;
    else if (one == 'x')
      kind = 1;
    else if (one == 'e')
      kind = 2;
    if (kind < 0) continue;
    ++counts[kind];
    bytes[kind] += line.size();
  }
  r.frameTimes.reserve(frameLines);
  r.checkpoints.reserve(checkpoints);
  // Capped at what Reader accepts, so a file of nothing but "file" lines cannot reserve more than
  // the limit.
  r.startFiles.reserve(std::min(files, Replay::kMaxStartFiles));
  r.args.reserve(std::min(args, Replay::kMaxArgs));
  // A packed record takes no more than its line, but for the frame step of the first record
  // after a frame line and the lengths of long texts.
  const auto room = [&](int kind) {
    // An "a" line and its newline take 2 bytes, as does its record: a one-byte frame step and the
    // kind. Only the first record after a frame line can have a larger step, which the 16 bytes
    // cover. The extra eighth covers length numbers, which need a second byte from 128 characters
    // on.
    return bytes[kind] + bytes[kind] / 8 + 16 * std::min(counts[kind], frameLines + 1);
  };
  r.inputs.reserve(room(0));
  r.answers.reserve(room(1));
  r.events.reserve(room(2));
}

}  // namespace

// Stores the distance to the previous record's frame, so frames 100, 100, 103 are kept as 100, 0,
// 3. Being signed, the distance may also go back.
template <class T>
void ReplayRecords<T>::push_back(const T& record) {
  PutSigned(bytes_, record.frame - lastFrame_);
  lastFrame_ = record.frame;
  Pack(bytes_, record);
  ++count_;
}

// Records can only be decoded in sequence: `at` must be the start of a record and `frame` the
// frame of the one before it. Returns where the next record starts.
template <class T>
size_t ReplayRecords<T>::Decode(const std::string& bytes, size_t at, int64_t& frame, T& out) {
  frame += GetSigned(bytes, at);
  out.frame = frame;
  Unpack(bytes, at, out);
  return at;
}

// The member functions above are defined in a .cpp, so each record type used elsewhere has to be
// instantiated here. A new type also needs its own Pack and Unpack.
template class ReplayRecords<ReplayInput>;
template class ReplayRecords<ReplayAnswer>;
template class ReplayRecords<ReplayEvent>;

// Compares bits, not values: 0.0 and -0.0 stay separate runs, so each frame time is written back
// exactly as it was given.
void Replay::AddFrame(float frameTime) {
  if (!frameTimes.empty() &&
      std::bit_cast<uint32_t>(frameTimes.back().frameTime) == std::bit_cast<uint32_t>(frameTime))
    ++frameTimes.back().count;
  else
    frameTimes.push_back({frameTime, 1});
}

// Summed anew on each call, at a cost that grows with the number of runs, not of frames.
int64_t Replay::FrameCount() const {
  int64_t n = 0;
  for (const auto& run : frameTimes) n += run.count;
  return n;
}

// The header lines must come in the rank order of Reader::HeaderLine. The records are merged in
// one pass, which relies on inputs, answers, events and checkpoints each being in frame order.
std::string Replay::Serialize() const {
  std::string out;
  out += std::string(kMagic) + " " + std::to_string(formatVersion) + "\n";
  out += "game ";
  Escape(out, gameVersion);
  out += "\nseed " + std::to_string(seed) + "\nfps " + std::to_string(targetFps) + "\nassets ";
  Hex64(out, assetsDigest);
  out += '\n';
  // Zero means there is none, and the line is left out; the reader refuses "start 0". The same
  // goes for bestAt below.
  if (runStart > 0) out += "start " + std::to_string(runStart) + "\n";
  if (bestAt > 0) {
    out += "best ";
    Hex32(out, bestSeconds);
    out += " " + std::to_string(bestAt) + "\n";
  }
  for (const auto& a : args) {
    out += "arg ";
    Escape(out, a);
    out += '\n';
  }
  for (const auto& f : startFiles) {
    out += "file ";
    Escape(out, f.name);
    out += ' ';
    HexBytes(out, f.bytes);
    out += '\n';
  }
  out += "frames " + std::to_string(FrameCount()) + "\n";

  auto in = inputs.begin();
  auto ans = answers.begin();
  auto ev = events.begin();
  size_t cp = 0;
  while (ans != answers.end() && ans->frame <= 0) WriteAnswer(out, *ans++);
  while (ev != events.end() && ev->frame <= 0) WriteEvent(out, *ev++);
  int64_t frame = 0;  // frames written so far
  for (const auto& run : frameTimes) {
    // Lines never cross the end of a run, because a line carries a single frame time.
    const int64_t end = frame + run.count;
    while (frame < end) {
      // Frames with records get a line of their own; the quiet ones before them one "r" line.
      int64_t busy = end + 1;
      // Looks for the nearest frame with a record. Without one in this run, busy stays end + 1 and
      // the rest of the run is quiet.
      if (in != inputs.end()) busy = std::min(busy, in->frame);
      if (ans != answers.end()) busy = std::min(busy, ans->frame);
      if (cp < checkpoints.size()) busy = std::min(busy, checkpoints[cp].frame);
      if (ev != events.end()) busy = std::min(busy, ev->frame);
      // A record stamped at or before the frames already written belongs to the next one, and must
      // not make the quiet count negative.
      busy = std::max(busy, frame + 1);
      // With 10 frames left and the next record at frame 5, quiet is 5 - 1 - 0 = 4: "r 4" is
      // written, then the next pass finds 0 quiet frames and writes frame 5 as "f" with its
      // records. A single quiet frame is written as "f" too.
      const int64_t quiet = std::min(busy, end + 1) - 1 - frame;
      if (quiet > 1) {
        out += "r " + std::to_string(quiet) + " ";
        Hex32(out, run.frameTime);
        out += '\n';
        frame += quiet;
        continue;
      }
      out += "f ";
      Hex32(out, run.frameTime);
      out += '\n';
      ++frame;
      // Records follow their frame line, as the reader stamps them with the frames read so far.
      // The order between kinds in one frame is not kept, as each kind is read into its own list.
      for (; in != inputs.end() && in->frame <= frame; ++in) WriteInput(out, in->event);
      for (; ans != answers.end() && ans->frame <= frame; ++ans) WriteAnswer(out, *ans);
      while (cp < checkpoints.size() && checkpoints[cp].frame <= frame) {
        out += "c ";
        Hex64(out, checkpoints[cp++].digest);
        out += '\n';
      }
      for (; ev != events.end() && ev->frame <= frame; ++ev) WriteEvent(out, *ev);
    }
  }
  // Records past the last frame have nowhere to go: answers read after it are kept with it.
  for (; ans != answers.end(); ++ans) WriteAnswer(out, *ans);
  for (; ev != events.end(); ++ev) WriteEvent(out, *ev);
  out += "digest ";
  Hex64(out, finalDigest);
  out += '\n';
  // Taken over all the text so far, the newline of the digest line included; Parse hashes the same
  // range.
  const uint64_t sum = StateDigest::Fnv1a(out);
  out += "checksum ";
  Hex64(out, sum);
  out += '\n';
  return out;
}

// Goes from the cheap checks to the costly ones, and looks at the version before the checksum so
// that an old file is named as such. `out` changes only on success; `error` is set on failure.
bool Replay::Parse(std::string_view text, Replay& out, std::string& error) {
  if (text.size() > kMaxFileBytes) {
    error = "too large for a replay (" + std::to_string(text.size()) + " bytes)";
    return false;
  }
  const size_t firstEnd = text.find('\n');
  // Without a newline the file may be anything, so only its first 40 characters are looked at.
  const std::string_view first = text.substr(0, firstEnd == std::string_view::npos ? 40 : firstEnd);
  const auto magic = Fields(first);
  if (magic.size() != 2 || magic[0] != kMagic) {
    error = text.empty() ? "empty file, not a Rockfall replay" : "not a Rockfall replay";
    return false;
  }
  int version = 0;
  if (!Number(magic[1], version)) {
    error = "not a Rockfall replay (bad format version)";
    return false;
  }
  const std::string readable = kOldestFormatVersion == kFormatVersion
                                   ? "version " + std::to_string(kFormatVersion)
                                   : "versions " + std::to_string(kOldestFormatVersion) + " to " +
                                         std::to_string(kFormatVersion);
  if (version > 0 && version < kInputFirstVersion) {
    error = "replay format version " + std::to_string(version) +
            ", recorded before input came ahead of the physics steps, so it would not play back "
            "the same run; this build reads " +
            readable + " (record it again)";
    return false;
  }
  if (version > 0 && version < kDoubleSinesVersion) {
    error = "replay format version " + std::to_string(version) +
            ", recorded when rotations took their sines in single precision, so it would not "
            "play back the same run; this build reads " +
            readable + " (record it again)";
    return false;
  }
  // Also catches zero and negative versions, which the two checks above let through.
  if (version < kOldestFormatVersion || version > kFormatVersion) {
    error =
        "replay format version " + std::to_string(version) + ", and this build reads " + readable;
    return false;
  }
  // The checksum line is last; anything cut off loses it.
  if (text.empty() || text.back() != '\n') {
    error = "truncated (the file does not end with a complete line)";
    return false;
  }
  // Starts at size - 2 to step over the final newline. When there is no earlier one, npos + 1
  // wraps to 0, which means the first line is also the last and is refused below.
  const size_t lastStart = text.rfind('\n', text.size() - 2) + 1;
  const std::string_view last = text.substr(lastStart, text.size() - 1 - lastStart);
  const auto sum = Fields(last);
  uint64_t stored = 0;
  if (sum.size() != 2 || sum[0] != "checksum" || !Digest(sum[1], stored) || lastStart == 0) {
    error = "truncated (no checksum line at the end)";
    return false;
  }
  if (StateDigest::Fnv1a(text.substr(0, lastStart)) != stored) {
    error = "damaged (the checksum does not match the contents)";
    return false;
  }
  // lastStart is above 0 here, so firstEnd lies before it and the length cannot go below zero.
  // With nothing between the two lines the body is empty, and Reader reports the unfinished
  // header.
  const std::string_view body = text.substr(firstEnd + 1, lastStart - firstEnd - 1);
  Replay r;
  r.formatVersion = version;
  Reserve(body, r);
  Reader reader(r, version);
  if (!reader.Body(body, error)) return false;
  out = std::move(r);
  return true;
}

// Refuses what Parse would turn away for its frame count, version or size before the disk is
// touched, so a file already at `path` stays as it is.
bool Replay::Save(const std::string& path, std::string& error) const {
  if (FrameCount() == 0) {
    error = "cannot write the replay " + path + ": it holds no frame";
    return false;
  }
  if (formatVersion < kOldestFormatVersion || formatVersion > kFormatVersion) {
    error = "cannot write the replay " + path + ": format version " +
            std::to_string(formatVersion) + " is not one this build reads";
    return false;
  }
  const std::string text = Serialize();
  // Never a file that no reader takes.
  if (text.size() > kMaxFileBytes) {
    error = "cannot write the replay " + path + ": " + std::to_string(text.size()) +
            " bytes is more than a replay may hold";
    return false;
  }
  const DataFile::WriteResult written = DataFile::Replace(path, text);
  if (!written) {
    error = "cannot write the replay: " + written.error;
    return false;
  }
  return true;
}

// `out` is left alone unless the whole file parses. Each failure gives a message that can be shown
// as it is, with the reason from the reader or from Parse at its end.
bool Replay::Load(const std::string& path, Replay& out, std::string& error) {
  // A regular file only (a FIFO never blocks the game), no larger than a replay may be, read
  // in one piece: the memory it takes is the file's size, not what its lines claim.
  DataFile::ReadResult file = DataFile::Read(path, kMaxFileBytes);
  if (file.status == DataFile::Status::Missing) {
    error = "cannot read the replay " + path + ": there is no such file";
    return false;
  }
  if (!file.Ok()) {
    error = "cannot read the replay: " + file.error;
    return false;
  }
  std::string why;
  if (!Parse(file.bytes, out, why)) {
    error = "the replay " + path + " cannot be played: " + why;
    return false;
  }
  return true;
}
