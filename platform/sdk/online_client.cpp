/*
 * Sends one blocking HTTP request at a time through a libcurl handle kept for the client's
 * lifetime, and turns the outcome into an OnlineReply. A URL check kept apart from the client
 * returns a message for an address it refuses and an empty string otherwise. Each call rebuilds
 * the request on the shared handle, gathers the body and the retry delay through callbacks, then
 * parses the body as JSON. Calls on one client must not overlap, since they reuse that handle.
 * Browser builds compile a client that answers with an error instead.
 */
#include "platform/sdk/online_client.h"

#ifndef __EMSCRIPTEN__
#include <curl/curl.h>
#endif

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

#ifndef __EMSCRIPTEN__
// libcurl may deliver a body in several pieces, so each is appended. Returning fewer bytes than
// were given would make libcurl fail the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Runs once per header line. "Retry-After: 120" stores 120 seconds; the date form makes std::stod
// throw, which leaves the caller's value as it was. The exception must not leave this function,
// because libcurl's C code is calling it.
size_t Header(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.rfind("retry-after:", 0) == 0) {
    try {
      *static_cast<double*>(out) = std::stod(line.substr(12));
    } catch (const std::exception&) {
    }
  }
  return size * count;
}
#endif

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::string ServerUrlProblem(const std::string& url) {
  const std::string u = Lower(url);
  std::string rest;
  bool https = false;
  if (u.rfind("https://", 0) == 0) {
    https = true;
    rest = u.substr(8);
  } else if (u.rfind("http://", 0) == 0) {
    rest = u.substr(7);
  } else {
    return "the server URL must start with https:// (or http:// on this machine)";
  }
  std::string host = rest.substr(0, rest.find_first_of("/?#"));
  // Must come before the port is cut off: "localhost:1@other" would otherwise be read as the host
  // "localhost".
  if (host.find('@') != std::string::npos) return "the server URL must not carry a user or password";
  // An IPv6 host has colons of its own, so it ends at the bracket: "[::1]:8080" gives "[::1]".
  // With no closing bracket, npos + 1 wraps to 0 and the host comes out empty, which is refused
  // below.
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host.empty()) return "the server URL names no host";
  const bool loopback = host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
  if (!https && !loopback)
    return "plain http:// only reaches a server on this machine: the sign-in would send the "
           "device's secret in the clear; use https://";
  return "";
}

#ifdef __EMSCRIPTEN__
// The browser build has no libcurl and no worker thread for the online service, which is
// refused before a client is made (ServicesOptionsProblem); a client there gets no answer.
OnlineClient::OnlineClient(std::string baseUrl, long timeoutMs)
    : baseUrl_(std::move(baseUrl)), timeoutMs_(timeoutMs) {}

OnlineClient::~OnlineClient() = default;

OnlineReply OnlineClient::Call(const std::string&, const std::string&, const nlohmann::json&,
                               const std::string&) {
  OnlineReply reply;
  reply.error = "the browser build has no online service";
  return reply;
}
#else
OnlineClient::OnlineClient(std::string baseUrl, long timeoutMs)
    : baseUrl_(std::move(baseUrl)), timeoutMs_(timeoutMs) {
  static std::once_flag once;
  // Global setup runs once per process, before the first handle is made, however many clients
  // there are.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  curl_ = curl_easy_init();
}

OnlineClient::~OnlineClient() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

OnlineReply OnlineClient::Call(const std::string& method, const std::string& path,
                               const nlohmann::json& body, const std::string& token) {
  OnlineReply reply;
  CURL* curl = static_cast<CURL*>(curl_);
  if (!curl) {
    reply.error = "libcurl could not start";
    return reply;
  }
  // Clears the options of the previous call but keeps its open connections for reuse. Everything
  // the request needs, callbacks included, has to be set again below.
  curl_easy_reset(curl);
  const std::string url = baseUrl_ + path;
  std::string response;
  // A saved game's bytes that are not UTF-8 would make nlohmann throw on this worker thread.
  const std::string payload =
      body.is_null() ? "" : body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept: application/json");
  if (!body.is_null()) headers = curl_slist_append(headers, "Content-Type: application/json");
  const std::string auth = "Authorization: Bearer " + token;
  if (!token.empty()) headers = curl_slist_append(headers, auth.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (!body.is_null()) {
    // libcurl keeps this pointer without copying, so `payload` must outlive the perform call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.retryAfter);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs_);
  // A 20000 ms limit still gives up connecting after 5000 ms; a 2000 ms limit applies to both.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs_, 5000L));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // a worker thread: no SIGALRM for timeouts
  if (abort_) {
    // Progress callbacks are off by default. Once the flag reads true, the callback returns 1 and
    // the transfer ends as an ordinary libcurl error, so the flag must stay alive during the call.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, abort_);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION,
                     +[](void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                       return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
                     });
  }
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect would resend the secret
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(8) << 20);
  const CURLcode rc = curl_easy_perform(curl);
  // The list is needed until the transfer ends, and is freed before the error return so both paths
  // release it.
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    reply.error = curl_easy_strerror(rc);
    return reply;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  reply.status = static_cast<int>(status);
  reply.body = nlohmann::json::parse(response, nullptr, false);
  // An empty or malformed body becomes null, and the HTTP status still stands.
  if (reply.body.is_discarded()) reply.body = nullptr;
  if (!reply.Ok()) {
    const nlohmann::json* e = reply.body.is_object() && reply.body.contains("error") &&
                                      reply.body["error"].is_object()
                                  ? &reply.body["error"]
                                  : nullptr;
    // A failed status takes its code and message from {"error": {"code": ..., "message": ...}}.
    // Without such an object the code is empty and the message is, say, "HTTP 503".
    reply.errorCode = e ? e->value("code", std::string()) : "";
    reply.error = e ? e->value("message", std::string()) : "HTTP " + std::to_string(status);
  }
  return reply;
}
#endif
