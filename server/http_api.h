// HttpApi: the service's HTTP/JSON API (version 1) over the storage, the game's catalogue and
// the verification workers. Every answer is JSON; every error is
//   {"error": {"code": "...", "message": "..."}}
// with the HTTP status that fits (400 bad input, 401 not signed in, 404, 409 conflict, 413 too
// large, 415 not JSON, 422 refused, 429 too many requests with Retry-After, 503 storage down).
// Nothing secret (a device secret, a token) is ever logged or answered back.
//
// ApiServer runs it on a port (cpp-httplib's threaded server).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "server/game_catalogue.h"
#include "server/rate_limiter.h"
#include "server/storage.h"
#include "server/verification_service.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace server {

struct ApiConfig {
  size_t maxBodyBytes = size_t{64} << 10;      // every JSON body but a submission's
  size_t maxRecordingBytes = size_t{4} << 20;  // about eight hours of play
  size_t maxSaveBytes = size_t{256} << 10;
  int64_t maxRecordingFrames = int64_t{60} * 60 * 60 * 12;  // 12 hours at 60 fps
  int64_t sessionMs = int64_t{24} * 3600 * 1000;
  // Requests per second a client address may make (burst: at once); 0 for no limit.
  double addressRate = 20, addressBurst = 60;
  // The same per signed-in player.
  double playerRate = 10, playerBurst = 30;
  // Submissions per player: each costs a replay.
  double submissionRate = 1.0 / 10, submissionBurst = 6;
  // Recordings the built-in bot played (--autoplay) are refused unless this is set.
  bool acceptBotRuns = false;
  // Peers whose X-Forwarded-For names the client (a load balancer); others are the client.
  std::vector<std::string> trustedProxies;
  int maxWaitSeconds = 30;
};

class HttpApi {
 public:
  using Clock = std::function<int64_t()>;  // Unix milliseconds
  HttpApi(ApiConfig config, Storage& storage, const GameCatalogue& catalogue,
          VerificationService& verification, Clock clock);
  ~HttpApi();

  // Adds the routes, the limits and the JSON error answers to `server`.
  void Mount(httplib::Server& server);
  // The largest request body the server may read (a submission's).
  size_t MaxRequestBytes() const;

 private:
  struct Context;
  using Handler = std::function<void(Context&)>;
  enum class Auth { None, Optional, Required };
  std::function<void(const httplib::Request&, httplib::Response&)> Wrap(Auth auth,
                                                                        size_t maxBody,
                                                                        Handler handler);

  void SignIn(Context& c);
  void GetMe(Context& c);
  void PatchMe(Context& c);
  void ListBoards(Context& c);
  void Entries(Context& c);
  void AroundMe(Context& c);
  void Submit(Context& c);
  void GetSubmission(Context& c);
  void ListAchievements(Context& c);
  void Progress(Context& c);
  void IncrementAchievement(Context& c);
  void Claim(Context& c);
  void GetSave(Context& c);
  void PutSave(Context& c);
  void Health(Context& c);

  std::string ClientAddress(const httplib::Request& req) const;
  // Why the API refuses the recording before replaying it ("" when it may be replayed).
  std::string DoorCheck(const std::string& recording);

  ApiConfig config_;
  Storage& storage_;
  const GameCatalogue& catalogue_;
  VerificationService& verification_;
  Clock clock_;
  RateLimiter addressLimiter_, playerLimiter_, submissionLimiter_;
  // A recording read in memory takes many times its size while it is parsed: few at a time.
  std::counting_semaphore<64> parsing_{2};
  std::atomic<int64_t> lastSessionSweepMs_{0};
};

// The HTTP server around an HttpApi, on its own threads.
class ApiServer {
 public:
  ApiServer(HttpApi& api, int threads);
  ~ApiServer();
  // Binds to host:port (0: any free port) and serves in the background. False when it cannot.
  bool Start(const std::string& host, int port);
  int Port() const { return port_; }
  void Stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace server
