// OnlineSync: the online game service's link to rockfall-server. The game loop hands it what
// the service took (a best time with the recording that proves it, achievement steps and
// progress, saved games); it keeps each in an outbox file in <dataDir>/online/ at once, and a
// worker thread sends them in order, signing the device in when it needs a session. An
// offline or failing server costs nothing but time: what is waiting stays on disk and goes
// when the server answers again, in this session or a later one. An item leaves the outbox only
// once the server has taken it (or refused it for good: a refused time, a bad request).
//
// The device's identity (a random id and secret, made on first use) is kept in
// <dataDir>/online/device.json, readable by its owner only; the secret goes to the server at
// sign-in and nowhere else, never into a log.
//
// Reads for the screens (the shared board) go the same way and answer on the game loop, through
// MainThread::Post.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/main_thread.h"

struct SharedBoardRow {
  int64_t rank = 0;
  std::string displayName;
  int64_t score = 0;
  bool mine = false;
};

struct SharedBoard {
  std::vector<SharedBoardRow> top;   // best first
  std::optional<SharedBoardRow> me;  // the player's own entry, wherever it ranks
};

class OnlineSync {
 public:
  struct Options {
    std::string serverUrl;
    std::string dataDir;
    std::string displayName;
    long requestTimeoutMs = 10000;
    // Seconds a submission may wait on the server for its verdict (for the log line).
    int verdictWaitSeconds = 3;
  };
  explicit OnlineSync(Options options);
  // Finish(0): nothing waits, nothing is lost.
  ~OnlineSync();
  OnlineSync(const OnlineSync&) = delete;
  OnlineSync& operator=(const OnlineSync&) = delete;

  // Starts the worker; does nothing when the sync is not Usable().
  void Start();
  // Sends what is waiting for up to `seconds`, then stops the worker; the rest stays on disk.
  void Finish(double seconds);

  // --- game loop: queue (and keep) what the server should hear
  // A new best time; a later one for the same board replaces one still waiting.
  void SubmitScore(const std::string& board, int64_t score, std::string recording);
  void Increment(const std::string& achievementId, int32_t steps);
  void Progress(const std::string& achievementId, double percent);
  // The newest write of a slot replaces one still waiting.
  void Save(const std::string& slot, const std::string& data, const std::string& description,
            double playedSeconds);

  // The top `limit` of a board and the player's entry; none when the server cannot be reached.
  // `onDone` runs on the game loop.
  void FetchBoard(const std::string& board, int limit,
                  std::function<void(const std::optional<SharedBoard>&)> onDone);

  // --- read-outs (any thread)
  size_t Waiting() const;
  // The outbox as it stands (tests).
  nlohmann::json Outbox() const;
  const std::string& DeviceId() const { return deviceId_; }
  // False when this device has no identity it may use (no data directory, or its identity
  // file cannot be read): nothing is sent, and the game plays on the local service alone.
  bool Usable() const { return !deviceId_.empty(); }

 private:
  struct Fetch {
    std::string board;
    int limit;
    std::function<void(const std::optional<SharedBoard>&)> onDone;
    MainThread::Target answerTo;  // the world that asked
  };
  // Done: it left the outbox; Retry: after a pause; Again: at once (what the answer taught
  // changed it).
  enum class Outcome { Done, Retry, Again };

  void Work();
  void LoadFiles();
  void SaveOutbox();  // under mutex_
  void SaveState();   // under mutex_
  void Enqueue(nlohmann::json op, const std::function<bool(const nlohmann::json&)>& replaces);
  bool EnsureSession(class OnlineClient& client);
  Outcome Send(OnlineClient& client, nlohmann::json& op);
  void RunFetch(OnlineClient& client, const Fetch& fetch);

  Options options_;
  std::string dir_;
  std::string deviceId_, deviceSecret_;
  std::string token_;  // worker thread only

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  nlohmann::json outbox_ = nlohmann::json::array();  // ops, oldest first
  nlohmann::json state_ = nlohmann::json::object();  // saveVersions: slot -> version
  int64_t nextOpId_ = 1;
  std::deque<Fetch> fetches_;
  bool stopping_ = false;
  std::atomic<bool> abort_{false};  // Finish's time is up: the request under way gives up
  bool sending_ = false;  // the worker holds an op
  bool failing_ = false;  // the last send found no server: Finish waits no longer
  std::chrono::steady_clock::time_point retryAt_{};
  double backoffSeconds_ = 0;
  int againInARow_ = 0;
  std::thread thread_;
};
