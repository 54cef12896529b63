/*
 * Keeps a list of outgoing operations in memory and on disk, and has one worker thread send them
 * one at a time, oldest first. The constructor loads the identity, the waiting operations and the
 * known save versions before a thread exists; the queueing calls then go through Enqueue, which
 * saves the list and wakes the worker. Work answers board reads first, then sends a copy of the
 * front operation with mutex_ released, and the Outcome from Send decides whether it leaves the
 * list, waits or goes again. Both threads share the outbox, the fetch queue and the retry time
 * under mutex_, while the session token belongs to the worker alone. Nothing is sent until Start,
 * and Finish must be able to take mutex_ itself, so call it without the lock.
 */
#include "platform/sdk/online_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>

#include "engine/data_file.h"
#include "engine/log.h"
#include "engine/numbers.h"
#include "engine/main_thread.h"
#include "platform/sdk/online_client.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kDeviceFile = "device.json";
constexpr const char* kOutboxFile = "outbox.json";
constexpr const char* kStateFile = "state.json";
// Far more than a session makes; past it the oldest go, so a long offline spell cannot fill
// the disk.
constexpr size_t kMaxOps = 1000;
// Limits only the doubling pause. A longer wait asked for by the server still applies, since Work
// takes the larger of the two.
constexpr double kMaxBackoffSeconds = 60;

constexpr const char* kWho = "OnlineSync";

// Mode 0600 matters because the identity file holds the device's secret. False means the text did
// not reach the disk; SaveOutbox and SaveState carry on from memory, and their next call writes
// the full contents again.
bool WriteAtomically(const fs::path& path, const std::string& text) {
  const DataFile::WriteResult written = DataFile::Replace(path.string(), text, 0600);
  // A file left alone this session was said when it was read.
  if (!written && !written.refused) Log::Error("{}: {}", kWho, written.error);
  return written.ok;
}

// The JSON at `path`: null when it is missing or cannot be read (said, and left alone for the
// session); `damaged` when what it holds is no JSON.
json ReadJson(const fs::path& path, bool& damaged, bool& unreadable) {
  // Both flags are cleared on each call, so LoadFiles can pass the same two variables for all
  // three files, but it must look at them before it reads the next one.
  damaged = unreadable = false;
  DataFile::RemoveTemporaries(path.string());
  DataFile::JsonResult file = DataFile::ReadJson(path.string());
  switch (file.status) {
    case DataFile::Status::Ok: return std::move(file.value);
    case DataFile::Status::Missing: return nullptr;
    // Missing, damaged and unreadable all give null, so the flags are the caller's only way to
    // tell a first start from a lost file.
    case DataFile::Status::Damaged: damaged = true; return nullptr;
    case DataFile::Status::Unreadable:
      unreadable = true;
      DataFile::LeaveUntouchedAndSay(kWho, path.string(), file.error);
      return nullptr;
  }
  return nullptr;
}

// Keeps the damaged file at `path` aside and writes `repaired` (or nothing) in its place.
void Repair(const fs::path& path, const std::string& why, std::optional<std::string> repaired) {
  const DataFile::RecoverResult r = DataFile::Recover(path.string(), repaired);
  if (r.ok)
    DataFile::SayRepaired(kWho, path.string(), why, r.asidePath);
  else
    DataFile::LeaveUntouchedAndSay(kWho, path.string(), why + "; " + r.error);
}

// Item ids count up from 1; one near the end of the range can only come from a damaged file
// (and counting on from it would overflow).
constexpr int64_t kMaxOpId = int64_t{1} << 53;

// The limit leaves room to count on: the largest id let through is 2^53 - 1, and adding 1 to it is
// far from overflowing int64_t. The saved nextId is held to the same rule.
bool ValidOpId(const json& v) {
  const std::optional<int64_t> n = Numbers::JsonToInt<int64_t>(v);
  return n && *n >= 0 && *n < kMaxOpId;
}

// Whether `op`, read from the outbox file, is one this sync wrote: every field the worker
// reads is there with its type (a wrong one would throw on the worker thread).
bool SoundOp(const json& op) {
  if (!op.is_object()) return false;
  // contains must come first: op is const, and operator[] on a const object with a missing key is
  // undefined in nlohmann::json.
  const auto str = [&](const char* k) { return op.contains(k) && op[k].is_string(); };
  const auto finite = [&](const char* k) {
    return op.contains(k) && op[k].is_number() && std::isfinite(op[k].get<double>());
  };
  const auto id = op.find("id");
  if (id == op.end() || !ValidOpId(*id) || !str("kind")) return false;
  // Optional, because only an operation that met a 429 carries it: Send adds it and Work writes it
  // back to the outbox. It later becomes a duration, so it has to be a finite number.
  if (op.contains("retryAfter") && !finite("retryAfter")) return false;
  const std::string& kind = op["kind"].get_ref<const std::string&>();
  if (kind == "score")
    return str("board") && str("recording") && op.contains("score") &&
           Numbers::JsonToInt<int64_t>(op["score"]).has_value();
  if (kind == "increment")
    return str("achievement") && str("opId") && op.contains("steps") &&
           Numbers::JsonToInt<int32_t>(op["steps"]).has_value();
  if (kind == "progress") return str("achievement") && finite("percent");
  if (kind == "save")
    return str("slot") && str("data") && str("description") && finite("playedSeconds");
  // An item of any other kind counts as unusable, so LoadFiles drops it instead of handing it to
  // the worker.
  return false;
}

// The alphabet has 26 + 26 + 10 + 2 = 64 characters, and 64 divides the generator's power-of-two
// range evenly, so no character is favoured. Each one carries 6 bits: 43 characters give 258 bits,
// 24 give 144.
std::string RandomText(size_t chars) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::random_device rd;  // the system's CSPRNG
  std::string s;
  for (size_t i = 0; i < chars; ++i) s += kAlphabet[rd() % 64];
  return s;
}

// Ids of the game's resources go into paths; anything else is refused, not escaped.
bool PathSafe(const std::string& id) {
  // No slash, question mark or percent sign gets through, so an id cannot start a query or a
  // further path segment. The cast is needed because isalnum is undefined for negative char
  // values.
  return !id.empty() && id.size() <= 100 && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
           c == '~';
  });
}

// A missing field takes its default, but one of the wrong type throws json::type_error, so callers
// need the catch that RunFetch has. `mine` stays false here; only the caller knows who the player
// is.
std::optional<SharedBoardRow> RowOf(const json& e) {
  if (!e.is_object()) return std::nullopt;
  SharedBoardRow r;
  r.rank = e.value("rank", int64_t{0});
  r.displayName = e.value("displayName", std::string());
  r.score = e.value("score", int64_t{0});
  return r;
}

}  // namespace

OnlineSync::OnlineSync(Options options)
    : options_(std::move(options)), dir_((fs::path(options_.dataDir) / "online").string()) {
  // No lock is needed: the worker does not exist until Start.
  LoadFiles();
}

OnlineSync::~OnlineSync() { Finish(0); }

// Each early return before the identity is set leaves deviceId_ empty. Usable() is then false,
// which turns Start, SaveOutbox and SaveState into no-ops for the session.
void OnlineSync::LoadFiles() {
  if (options_.dataDir.empty()) {
    // Without a data directory this device has no identity to keep: a new one each session
    // would make a new player on the server every time.
    Log::Error("{}: this session keeps no data, so the online service is off", kWho);
    return;
  }
  std::error_code ec;
  fs::create_directories(dir_, ec);
  // symlink_status does not follow links, so a symbolic link in this place is refused even when it
  // points to a directory.
  if (const fs::file_status st = fs::symlink_status(dir_, ec); !fs::is_directory(st)) {
    DataFile::LeaveUntouchedAndSay(kWho, dir_,
                                   dir_ + " is not a directory; the online service is off");
    return;
  }
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace, ec);
  bool damaged = false, unreadable = false;
  const fs::path devicePath = fs::path(dir_) / kDeviceFile;
  const json device = ReadJson(devicePath, damaged, unreadable);
  if (unreadable) return;  // another identity would be another player: off this session
  // A text shorter than minSize counts as absent. The ones made below pass easily: "rf-" plus 24
  // characters is 27 against 16, and the secret has 43 against 32.
  const auto text = [&](const char* key, size_t minSize) {
    return device.is_object() && device.contains(key) && device[key].is_string() &&
           device[key].get_ref<const std::string&>().size() >= minSize;
  };
  if (text("deviceId", 16) && text("deviceSecret", 32)) {
    deviceId_ = device["deviceId"];
    deviceSecret_ = device["deviceSecret"];
  } else {
    deviceId_ = "rf-" + RandomText(24);
    deviceSecret_ = RandomText(43);
    const std::string fresh =
        json{{"deviceId", deviceId_}, {"deviceSecret", deviceSecret_}}.dump() + "\n";
    // Something was there, either no JSON at all (damaged) or JSON without a usable identity, so
    // it is set aside rather than overwritten. Only a missing file takes the plain write.
    if (damaged || !device.is_null()) {
      // The old identity stays beside it: with it the player's account can be found again.
      Repair(devicePath, devicePath.string() + " holds no device identity; this device signs "
                                                "in as a new player",
             fresh);
    } else if (!WriteAtomically(devicePath, fresh)) {
      Log::Error("{}: cannot keep the device's identity in {}", kWho, dir_);
    }
  }
  const fs::path outboxPath = fs::path(dir_) / kOutboxFile;
  const json outbox = ReadJson(outboxPath, damaged, unreadable);
  size_t dropped = 0;
  if (outbox.is_object() && outbox.contains("ops") && outbox["ops"].is_array()) {
    for (const json& op : outbox["ops"]) {
      // One bad item costs only itself; the sound ones around it are kept in their order.
      if (!SoundOp(op)) {
        ++dropped;
        continue;
      }
      outbox_.push_back(op);
      // The next id must be above every id still waiting, since Work finds an operation again by
      // its id. With ids 4 and 7 waiting and a saved nextId of 6, counting goes on at 8; with
      // nothing waiting and a nextId of 12, at 12.
      nextOpId_ = std::max(nextOpId_, op["id"].get<int64_t>() + 1);
    }
    if (outbox.contains("nextId") && ValidOpId(outbox["nextId"]))
      nextOpId_ = std::max(nextOpId_, outbox["nextId"].get<int64_t>());
  } else if (!outbox.is_null()) {
    // Valid JSON that is not an outbox is treated like broken JSON. A null, which a missing file
    // also gives, is not.
    damaged = true;
  }
  // A damaged outbox yields no items, so nothing is written in its place and the queue starts
  // empty. With only some items dropped, the file is rewritten from those that were kept.
  if (damaged || dropped > 0)
    Repair(outboxPath,
           outboxPath.string() +
               (damaged ? " is damaged" : " holds " + std::to_string(dropped) + " unusable item(s)"),
           damaged ? std::nullopt
                   : std::optional<std::string>(
                         DataFile::DumpJson(json{{"nextId", nextOpId_}, {"ops", outbox_}}, -1) +
                         "\n"));
  const fs::path statePath = fs::path(dir_) / kStateFile;
  const json state = ReadJson(statePath, damaged, unreadable);
  json versions = json::object();
  const bool hasVersions = state.is_object() && state.contains("saveVersions");
  bool stateSound = !damaged && (state.is_null() || state.is_object()) &&
                    (!hasVersions || state["saveVersions"].is_object());
  // Versions are checked slot by slot, so one bad value does not lose the others. A slot left out
  // here is sent with version 0 next time, and a 409 answer then brings the server's number.
  if (hasVersions && state["saveVersions"].is_object())
    for (const auto& [slot, v] : state["saveVersions"].items()) {
      if (const auto n = Numbers::JsonToInt<int64_t>(v))
        versions[slot] = *n;
      else
        stateSound = false;
    }
  // Other keys in the file are carried over. saveVersions is then replaced by the checked object,
  // because Send calls value() on it, which throws on anything but an object.
  if (state.is_object()) state_ = state;
  state_["saveVersions"] = std::move(versions);
  if (!stateSound)
    Repair(statePath, statePath.string() + " is damaged",
           DataFile::DumpJson(state_, -1) + "\n");
  if (!outbox_.empty())
    Log::Info("OnlineSync: {} item(s) from an earlier session wait to be sent", outbox_.size());
}

// nextId is stored beside the items so that the numbering goes on even when the outbox was emptied
// before the session ended.
void OnlineSync::SaveOutbox() {
  if (!Usable()) return;
  WriteAtomically(fs::path(dir_) / kOutboxFile,
                  DataFile::DumpJson(json{{"nextId", nextOpId_}, {"ops", outbox_}}, -1) + "\n");
}

void OnlineSync::SaveState() {
  if (!Usable()) return;
  WriteAtomically(fs::path(dir_) / kStateFile, DataFile::DumpJson(state_, -1) + "\n");
}

// A second call while the worker runs does nothing. After Finish has joined the thread, a new call
// starts another, which is why stopping_ is cleared.
void OnlineSync::Start() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable() || !Usable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { Work(); });
}

void OnlineSync::Finish(double seconds) {
  {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Ends before the deadline once no send is under way and either nothing is left or the last
    // send ended in Retry, as waiting out a backoff would only delay the exit. With 0 seconds it
    // checks once and goes on.
    drained_.wait_until(lock, deadline,
                        [this] { return !sending_ && (outbox_.empty() || failing_); });
    stopping_ = true;
    // A request still under way (a server that does not answer) must not hold the game's
    // exit: it stays in the outbox for the next start.
    abort_ = true;
  }
  // mutex_ has to be free by now: the worker needs it to settle its operation and to see
  // stopping_, so joining under the lock would deadlock.
  wake_.notify_all();
  thread_.join();
  // Cleared only after the join, so the old worker cannot miss it and a later Start does not begin
  // with its requests aborted.
  abort_ = false;
  std::lock_guard lock(mutex_);
  if (!outbox_.empty())
    Log::Info("OnlineSync: {} item(s) wait for the server; they go at the next start",
              outbox_.size());
}

size_t OnlineSync::Waiting() const {
  std::lock_guard lock(mutex_);
  return outbox_.size();
}

json OnlineSync::Outbox() const {
  std::lock_guard lock(mutex_);
  return outbox_;
}

// `replaces` runs under mutex_, so it must not call a method that locks. It may remove the very
// operation being sent; Work holds its own copy and copes with finding it gone.
void OnlineSync::Enqueue(json op, const std::function<bool(const json&)>& replaces) {
  {
    std::lock_guard lock(mutex_);
    if (replaces)
      outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(), replaces), outbox_.end());
    // A replacement gets a fresh id, so the answer to the operation it replaced cannot remove it.
    op["id"] = nextOpId_++;
    outbox_.push_back(std::move(op));
    while (outbox_.size() > kMaxOps) {
      Log::Warning("OnlineSync: the outbox is full; dropped its oldest item ({})",
                   outbox_.front().value("kind", std::string("?")));
      outbox_.erase(outbox_.begin());
    }
    SaveOutbox();
    // Something new: try now, whatever the last failure's pause said.
    retryAt_ = {};
  }
  wake_.notify_all();
}

// The new score is not compared with the waiting one; the later call wins, so the caller must pass
// only times that are improvements.
void OnlineSync::SubmitScore(const std::string& board, int64_t score, std::string recording) {
  Enqueue({{"kind", "score"}, {"board", board}, {"score", score}, {"recording", std::move(recording)}},
          [&](const json& op) {
            return op.value("kind", std::string()) == "score" &&
                   op.value("board", std::string()) == board;
          });
}

void OnlineSync::Increment(const std::string& achievementId, int32_t steps) {
  // The operation id makes a resend (no answer came, so it went again) count once. Random, so
  // that a lost outbox file, which starts the numbering again, reuses none.
  Enqueue({{"kind", "increment"},
           {"achievement", achievementId},
           {"steps", steps},
           {"opId", RandomText(32)}},
          nullptr);
}

// Nothing is replaced here: several reports for one achievement wait side by side and go in order.
void OnlineSync::Progress(const std::string& achievementId, double percent) {
  Enqueue({{"kind", "progress"}, {"achievement", achievementId}, {"percent", percent}}, nullptr);
}

// The save's version is not part of the operation. Send looks it up when the item goes out, so a
// save that waited long still uses the latest known number. A replacing save joins the end of the
// queue.
void OnlineSync::Save(const std::string& slot, const std::string& data,
                      const std::string& description, double playedSeconds) {
  Enqueue({{"kind", "save"},
           {"slot", slot},
           {"data", data},
           {"description", description},
           {"playedSeconds", playedSeconds}},
          [&](const json& op) {
            return op.value("kind", std::string()) == "save" &&
                   op.value("slot", std::string()) == slot;
          });
}

void OnlineSync::FetchBoard(const std::string& board, int limit,
                            std::function<void(const std::optional<SharedBoard>&)> onDone) {
  {
    std::lock_guard lock(mutex_);
    // MainThread::Here() is taken on the calling thread, so the answer goes back to whoever asked
    // and not to the worker. Unlike operations, fetches live in memory only.
    fetches_.push_back({board, limit, std::move(onDone), MainThread::Here()});
  }
  wake_.notify_all();
}

// --- the worker

void OnlineSync::Work() {
  OnlineClient client(options_.serverUrl, options_.requestTimeoutMs);
  client.SetAbortFlag(&abort_);
  std::unique_lock lock(mutex_);
  for (;;) {
    // Fetches come before both the stop check and the outbox: a screen does not wait behind a long
    // queue or a backoff, and those still queued at Finish get their answer, cut short by abort_.
    if (!fetches_.empty()) {
      Fetch f = std::move(fetches_.front());
      fetches_.pop_front();
      // The lock is dropped for the network call, so the game loop can queue more without waiting
      // for the server.
      lock.unlock();
      RunFetch(client, f);
      lock.lock();
      continue;
    }
    if (stopping_) return;
    const auto now = std::chrono::steady_clock::now();
    if (outbox_.empty() || now < retryAt_) {
      // Tested on each wake-up, which may be spurious. It reads retryAt_ afresh, so when Enqueue
      // resets the time, a worker in the middle of a backoff goes on at once.
      auto ready = [this] {
        return stopping_ || !fetches_.empty() ||
               (!outbox_.empty() && std::chrono::steady_clock::now() >= retryAt_);
      };
      if (outbox_.empty())
        wake_.wait(lock, ready);
      else
        wake_.wait_until(lock, retryAt_, ready);
      // Back to the top, because the wake-up may have been for a fetch, a stop or an operation.
      continue;
    }
    // A copy, not a reference: while the lock is released, Enqueue may erase or move the elements
    // of outbox_.
    json op = outbox_.front();
    sending_ = true;
    lock.unlock();
    // Stays Retry when Send throws, so an unreadable answer keeps the operation and brings on a
    // pause.
    Outcome outcome = Outcome::Retry;
    try {
      outcome = Send(client, op);
    } catch (const json::exception& e) {
      // A reply of the wrong shape (a broken or hostile server) must not end the game.
      Log::Warning("OnlineSync: the server's answer to {} could not be read ({}); kept for later",
                   op.value("kind", std::string("?")), e.what());
    }
    lock.lock();
    sending_ = false;
    // Looked up by id, since the queue may have changed meanwhile. If save 5 was being sent when
    // save 6 of the same slot replaced it, 5 is not found and 6 stays waiting.
    auto it = std::find_if(outbox_.begin(), outbox_.end(),
                           [&](const json& o) { return o["id"] == op["id"]; });
    // An answer that keeps asking for another try at once (a session refused right after
    // sign-in) waits like a failure after a few.
    againInARow_ = outcome == Outcome::Again ? againInARow_ + 1 : 0;
    // The first three Again results in a row go out at once; from the fourth on each counts as
    // Retry, until another outcome resets the count.
    const Outcome settled = againInARow_ > 3 ? Outcome::Retry : outcome;
    if (settled == Outcome::Done) {
      if (it != outbox_.end()) outbox_.erase(it);
      backoffSeconds_ = 0;
      failing_ = false;
      SaveOutbox();
    } else {
      // Send changes its copy only by adding or removing retryAfter; comparing first saves a disk
      // write when nothing changed.
      if (it != outbox_.end() && *it != op) {
        *it = op;  // what the answer taught (a save's version)
        SaveOutbox();
      }
      failing_ = settled == Outcome::Retry;
      if (settled == Outcome::Retry) {
        // Failures in a row pause 1, 2, 4, 8, 16, 32 and then 60 seconds. Only Done brings it back
        // to 0.
        backoffSeconds_ = std::min(kMaxBackoffSeconds, backoffSeconds_ > 0 ? backoffSeconds_ * 2 : 1);
        // With a backoff of 4 and a retryAfter of 30 the pause is 30 seconds, but the backoff
        // itself stays 4 and doubles to 8 next time.
        const double pause = std::max(backoffSeconds_, op.value("retryAfter", 0.0));
        retryAt_ = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(pause));
      }
    }
    drained_.notify_all();
  }
}

// Worker thread only, as token_ has no lock. False covers both no answer and a refusal: Send turns
// it into a Retry, while RunFetch reads on without a token.
bool OnlineSync::EnsureSession(OnlineClient& client) {
  if (!token_.empty()) return true;
  json body = {{"deviceId", deviceId_}, {"deviceSecret", deviceSecret_}};
  if (!options_.displayName.empty()) body["displayName"] = options_.displayName;
  OnlineReply r = client.Call("POST", "/v1/sessions", body);
  // Only a rejected name earns a second try at once, so a bad setting cannot keep the device from
  // signing in.
  if (r.status == 400 && r.errorCode == "bad_display_name") {
    Log::Warning("OnlineSync: the server takes no display name '{}': {}; signing in without one",
                 options_.displayName, r.error);
    body.erase("displayName");
    r = client.Call("POST", "/v1/sessions", body);
  }
  if (!r.Ok() || !r.body.is_object() || !r.body.contains("token")) {
    Log::Warning("OnlineSync: cannot sign in to {}: {}", options_.serverUrl,
                 r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error);
    return false;
  }
  // A token that is not a string throws here; both callers run under a catch for json::exception.
  token_ = r.body["token"];
  Log::Info("OnlineSync: signed in to {} as {} (player {})", options_.serverUrl,
            r.body.value("displayName", std::string()), r.body.value("playerId", int64_t{0}));
  return true;
}

OnlineSync::Outcome OnlineSync::Send(OnlineClient& client, json& op) {
  // Clears the wait left by an earlier 429, so that a different failure this time does not repeat
  // it.
  op.erase("retryAfter");
  if (!EnsureSession(client)) return Outcome::Retry;
  const std::string kind = op.value("kind", std::string());
  OnlineReply r;
  std::string what;
  if (kind == "score") {
    const std::string board = op.value("board", std::string());
    what = fmt::format("the best time {} ms on {}", op.value("score", int64_t{0}), board);
    if (!PathSafe(board)) {
      Log::Error("OnlineSync: dropped {}: not a leaderboard id", what);
      return Outcome::Done;
    }
    r = client.Call("POST",
                    "/v1/leaderboards/" + board + "/submissions?wait=" +
                        std::to_string(options_.verdictWaitSeconds),
                    {{"score", op["score"]}, {"recording", op["recording"]}}, token_);
    // Any 2xx settles the item, even when the verdict is "refused": the server has the recording,
    // and the status only picks the log line.
    if (r.Ok()) {
      const json s = r.body.is_object() ? r.body.value("submission", json::object()) : json();
      const std::string status = s.is_object() ? s.value("status", std::string("?")) : "?";
      if (status == "refused")
        Log::Warning("OnlineSync: the server refused {}: {}", what,
                     s.value("reason", std::string()));
      else
        Log::Info("OnlineSync: sent {} (submission {}, {})", what,
                  s.is_object() ? s.value("id", int64_t{0}) : 0, status);
      return Outcome::Done;
    }
  } else if (kind == "increment" || kind == "progress") {
    const std::string id = op.value("achievement", std::string());
    what = fmt::format("the achievement {} {}", id, kind);
    if (!PathSafe(id)) {
      Log::Error("OnlineSync: dropped {}: not an achievement id", what);
      return Outcome::Done;
    }
    const json body = kind == "increment"
                          ? json{{"steps", op["steps"]}, {"opId", op["opId"]}}
                          : json{{"percent", op["percent"]}};
    r = client.Call("POST", "/v1/achievements/" + id + "/" + kind, body, token_);
    if (r.Ok()) return Outcome::Done;
  } else if (kind == "save") {
    const std::string slot = op.value("slot", std::string());
    what = "the save " + slot;
    if (!PathSafe(slot)) {
      Log::Error("OnlineSync: dropped {}: not a slot name", what);
      return Outcome::Done;
    }
    int64_t version = 0;
    {
      std::lock_guard lock(mutex_);
      // 0 stands for a slot this device has no version for.
      version = state_["saveVersions"].value(slot, int64_t{0});
    }
    r = client.Call("PUT", "/v1/saves/" + slot,
                    {{"version", version},
                     {"data", op["data"]},
                     {"description", op["description"]},
                     {"playedSeconds", op["playedSeconds"]}},
                    token_);
    // Takes mutex_ itself, so it must be called without it. Writing the state at once lets the
    // next session send the right version too.
    auto remember = [&](int64_t v) {
      std::lock_guard lock(mutex_);
      state_["saveVersions"][slot] = v;
      SaveState();
    };
    if (r.Ok()) {
      remember(r.body["save"].value("version", version + 1));
      Log::Info("OnlineSync: sent {} (version {})", what, r.body["save"].value("version", 0));
      return Outcome::Done;
    }
    if (r.status == 409 && r.body.is_object()) {
      // Another device wrote the slot since this one last saw it. The longer play wins, as the
      // game's saved games resolve their conflicts; on a tie the newer write (this one).
      const json current = r.body.value("current", json());
      const int64_t theirs = current.is_object() ? current.value("version", int64_t{0}) : 0;
      // Stored whichever copy wins, so this device's next write of the slot starts from the
      // server's current version.
      remember(theirs);
      // If the server's copy has 300 seconds played and this one 120, this one is dropped. At 120
      // against 120 the test fails and Again resends it, now with the version just remembered.
      if (current.is_object() &&
          current.value("playedSeconds", 0.0) > op.value("playedSeconds", 0.0)) {
        Log::Info("OnlineSync: kept the server's copy of {} (version {}, longer play) over this device's",
                  what, theirs);
        return Outcome::Done;
      }
      return Outcome::Again;
    }
  } else {
    Log::Error("OnlineSync: dropped an outbox item of unknown kind '{}'", kind);
    return Outcome::Done;
  }

  if (r.status == 401) {
    token_.clear();  // the session ran out: sign in again
    return Outcome::Again;
  }
  if (r.status == 429) {
    // Handed to Work through the operation itself, which reads it for the pause and saves it with
    // the outbox.
    op["retryAfter"] = r.retryAfter;
    return Outcome::Retry;
  }
  if (r.status == 0 || r.status >= 500) {
    Log::Warning("OnlineSync: {} waits: {}", what,
                 r.status == 0 ? "no answer from " + options_.serverUrl + " (" + r.error + ")"
                               : r.error);
    return Outcome::Retry;
  }
  // The server refused it for good (422: its replay did not prove it; 4xx: a request it will
  // never take): sending it again would change nothing.
  Log::Warning("OnlineSync: the server refused {}: {} ({})", what, r.error, r.status);
  return Outcome::Done;
}

// Each path ends in the Post below, with no board when the id is refused, the request fails or the
// answer cannot be read, so the asker is not left waiting.
void OnlineSync::RunFetch(OnlineClient& client, const Fetch& f) {
  std::optional<SharedBoard> board;
  if (PathSafe(f.board)) try {
    const bool signedIn = EnsureSession(client);
    OnlineReply r = client.Call("GET",
                                "/v1/leaderboards/" + f.board +
                                    "/entries?limit=" + std::to_string(std::clamp(f.limit, 1, 100)),
                                nullptr, signedIn ? token_ : "");
    // An expired session is not renewed here: the read is repeated once without a token, and the
    // next call that needs a session signs in again.
    if (r.status == 401 && signedIn) {
      token_.clear();
      r = client.Call("GET", "/v1/leaderboards/" + f.board + "/entries?limit=" +
                                 std::to_string(std::clamp(f.limit, 1, 100)));
    }
    if (r.Ok() && r.body.is_object() && r.body.contains("entries") &&
        r.body["entries"].is_array()) {
      board.emplace();
      // The defaults differ on purpose: -1 for the player and -2 for an entry, so two missing ids
      // do not match and mark a stranger's row as the player's.
      int64_t myId = -1;
      if (r.body.contains("me") && r.body["me"].is_object()) {
        board->me = RowOf(r.body["me"]);
        if (board->me) board->me->mine = true;
        myId = r.body["me"].value("playerId", int64_t{-1});
      }
      for (const json& e : r.body["entries"])
        if (std::optional<SharedBoardRow> row = RowOf(e)) {
          row->mine = e.value("playerId", int64_t{-2}) == myId;
          board->top.push_back(*row);
        }
    } else {
      Log::Warning("OnlineSync: cannot read the board {}: {}", f.board,
                   r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error);
    }
  } catch (const json::exception& e) {
    // The exception may come halfway through the rows; a partly filled board is thrown away rather
    // than shown as complete.
    board.reset();
    Log::Warning("OnlineSync: the board {} could not be read ({})", f.board, e.what());
  }
  f.answerTo.Post([onDone = f.onDone, board = std::move(board)] {
    if (onDone) onDone(board);
  });
}
