// OnlineClient: blocking JSON requests to rockfall-server over libcurl, for the online game
// service's worker thread (never the game loop). One client per thread; it keeps its
// connection open between requests.
#pragma once

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>

struct OnlineReply {
  int status = 0;  // HTTP status; 0 when no answer came (no connection, timeout)
  nlohmann::json body;
  std::string error;        // why no answer came, or the server's error message
  std::string errorCode;    // the server's error code ("refused", "conflict", ...)
  double retryAfter = 0;    // seconds, from a 429's Retry-After
  bool Ok() const { return status >= 200 && status < 300; }
};

class OnlineClient {
 public:
  // `baseUrl` as ServerUrlProblem accepts it, without a trailing slash.
  OnlineClient(std::string baseUrl, long timeoutMs);
  ~OnlineClient();
  OnlineClient(const OnlineClient&) = delete;
  OnlineClient& operator=(const OnlineClient&) = delete;

  // `body` null sends none. `token` "" sends no Authorization header.
  OnlineReply Call(const std::string& method, const std::string& path,
                   const nlohmann::json& body = nullptr, const std::string& token = "");
  // Once `*flag` is set, a request under way gives up (no answer, as if the server were
  // gone) within about a second (libcurl's progress calls). Null for none.
  void SetAbortFlag(const std::atomic<bool>* flag) { abort_ = flag; }

 private:
  const std::atomic<bool>* abort_ = nullptr;
  std::string baseUrl_;
  [[maybe_unused]] long timeoutMs_;     // unused in the browser build, which has no libcurl
  [[maybe_unused]] void* curl_ = nullptr;
};

// "" when `url` may name the server, else what is wrong with it. https:// anywhere; plain
// http:// only on this machine (loopback), since sign-in sends the device's secret.
std::string ServerUrlProblem(const std::string& url);
