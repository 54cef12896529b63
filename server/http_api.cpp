/*
 * Serves sign-in, leaderboards, achievements and saved games as a JSON API on httplib. Mount ties
 * each route to a handler through Wrap, which checks the session, charges the player's rate limit
 * and parses the body before the handler runs. Handlers validate their fields, ask Storage and
 * reply through Answer; they refuse by throwing ApiError, which Wrap turns into the reply. A score
 * comes in through Submit: DoorCheck screens its recording, Storage keeps it and the verification
 * service is woken to judge it. Requests run on a pool of threads, so members the handlers share
 * must stand concurrent use.
 */
#include "server/http_api.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "app/replayed_options.h"
#include "engine/log.h"
#include "engine/replay.h"
#include "server/secrets.h"
#include "server/validation.h"

using nlohmann::json;

namespace server {
namespace {

// A refusal with its HTTP status, turned into the JSON error answer.
struct ApiError {
  int status;
  std::string code;
  std::string message;
  json extra = json::object();  // members added beside "error"
  // Above 0 it is sent as the Retry-After header.
  double retryAfterSeconds = 0;
};

// Since this does not return, callers may use a pointer or optional right after the check that
// fails here. A refusal that needs `extra` or a retry time throws ApiError itself.
[[noreturn]] void Fail(int status, std::string code, std::string message) {
  throw ApiError{status, std::move(code), std::move(message)};
}

// Bytes that are not valid UTF-8 are replaced in the output; with the default handler dump() would
// throw, and text echoed from a client could make the reply fail.
void Answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void AnswerError(httplib::Response& res, const ApiError& e) {
  json body = e.extra;
  body["error"] = {{"code", e.code}, {"message", e.message}};
  // Rounded up, because the header takes whole seconds: 0.2 s becomes 1, where rounding down would
  // give 0 and invite an immediate retry.
  if (e.retryAfterSeconds > 0)
    res.set_header("Retry-After", std::to_string(static_cast<int>(std::ceil(e.retryAfterSeconds))));
  Answer(res, e.status, body);
}

// Gives a code to refusals of which only the status is known. A status without a case goes by its
// range: 503 gives "server_error", 409 gives "error".
const char* CodeOf(int status) {
  switch (status) {
    case 400:
      return "bad_request";
    case 404:
      return "not_found";
    case 405:
      return "method_not_allowed";
    case 413:
      return "too_large";
    case 414:
      return "uri_too_long";
    case 429:
      return "rate_limited";
    default:
      return status >= 500 ? "server_error" : "error";
  }
}

// Deeper JSON than any request needs is refused before it is built (and before its destructor
// could recurse that deep).
constexpr int kMaxJsonDepth = 8;

// The cheap checks on size and media type come before the parse. What is returned is a JSON
// object, so the field helpers can look members up without testing for that.
json ParseBody(const httplib::Request& req, size_t maxBytes) {
  if (req.body.size() > maxBytes)
    Fail(413, "too_large", "the body may have at most " + std::to_string(maxBytes) + " bytes");
  const std::string type = req.get_header_value("Content-Type");
  // A prefix test, so a parameter such as "; charset=utf-8" may follow.
  if (type.rfind("application/json", 0) != 0)
    Fail(415, "unsupported_media_type", "send the body as application/json");
  bool tooDeep = false;
  json body = json::parse(
      req.body,
      [&](int depth, json::parse_event_t, json&) {
        // Once set, the flag stays set and turns down each later event, so nothing further is kept
        // in the result.
        if (depth > kMaxJsonDepth) tooDeep = true;
        return !tooDeep;
      },
      /*allow_exceptions=*/false);
  // Tested before is_discarded(), since turning down the outer elements discards the result too
  // and the client would be told that its syntax is wrong.
  if (tooDeep) Fail(400, "bad_json", "the JSON nests too deep");
  if (body.is_discarded()) Fail(400, "bad_json", "the body is not valid JSON");
  if (!body.is_object()) Fail(400, "bad_json", "the body must be a JSON object");
  return body;
}

// --- fields of a body, checked for type

const json* Find(const json& body, const char* name) {
  // An explicit null counts as absent: {"opId": null} and {} are treated alike. The pointer refers
  // into `body`.
  const auto it = body.find(name);
  return it == body.end() || it->is_null() ? nullptr : &*it;
}

// An absent optional field comes back as "", the same as an empty one. `required` asks for
// presence alone, so "" still passes and a caller that needs content must test for it. The limit
// counts bytes, not characters.
std::string TextField(const json& body, const char* name, bool required, size_t maxBytes) {
  const json* v = Find(body, name);
  if (!v) {
    if (required) Fail(400, "missing_field", std::string("'") + name + "' is required");
    return "";
  }
  if (!v->is_string()) Fail(400, "wrong_type", std::string("'") + name + "' must be a string");
  const std::string& s = v->get_ref<const std::string&>();
  if (s.size() > maxBytes)
    Fail(413, "too_large",
         std::string("'") + name + "' may have at most " + std::to_string(maxBytes) + " bytes");
  return s;
}

int64_t IntField(const json& body, const char* name, bool required, int64_t min, int64_t max,
                 int64_t fallback = 0) {
  const json* v = Find(body, name);
  if (!v) {
    if (required) Fail(400, "missing_field", std::string("'") + name + "' is required");
    return fallback;
  }
  // 5.0 is refused, as the parser stores it as a floating-point number.
  if (!v->is_number_integer())
    Fail(400, "wrong_type", std::string("'") + name + "' must be an integer");
  // The parser stores non-negative integers as unsigned, up to 2^64-1. Capping before the cast
  // keeps a huge value from wrapping to a negative one: 2^63 becomes 2^63-1 and then meets the
  // range test as a large number.
  const bool isUnsigned = v->is_number_unsigned();
  const int64_t n = isUnsigned ? static_cast<int64_t>(std::min<uint64_t>(
                                     v->get<uint64_t>(), std::numeric_limits<int64_t>::max()))
                               : v->get<int64_t>();
  if (n < min || n > max)
    Fail(400, "out_of_range",
         std::string("'") + name + "' must be from " + std::to_string(min) + " to " +
             std::to_string(max));
  return n;
}

// An absent optional number comes back as `min`, so an optional field needs a minimum that is also
// a sensible default, as 0 is for playedSeconds.
double NumberField(const json& body, const char* name, bool required, double min, double max) {
  const json* v = Find(body, name);
  if (!v) {
    if (required) Fail(400, "missing_field", std::string("'") + name + "' is required");
    return min;
  }
  if (!v->is_number()) Fail(400, "wrong_type", std::string("'") + name + "' must be a number");
  const double d = v->get<double>();
  // NaN compares false with both bounds and would pass them, hence the separate test.
  if (!std::isfinite(d) || d < min || d > max)
    Fail(400, "out_of_range", std::string("'") + name + "' is out of range");
  return d;
}

// The fallback is returned without a range check, so callers must pass one that lies within `min`
// and `max`.
int QueryInt(const httplib::Request& req, const char* name, int fallback, int min, int max) {
  if (!req.has_param(name)) return fallback;
  const std::string s = req.get_param_value(name);
  int n = 0;
  // from_chars skips no spaces and stops at the first character that is not part of the number.
  // Requiring `end` to reach the end of the text refuses "10abc" instead of reading 10; an empty
  // or overflowing value sets `ec`.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n < min || n > max)
    Fail(400, "out_of_range",
         std::string("'") + name + "' must be a whole number from " + std::to_string(min) +
             " to " + std::to_string(max));
  return n;
}

// --- answers

json EntryJson(const ScoreEntry& e) {
  return {{"rank", e.rank},
          {"playerId", e.playerId},
          {"displayName", e.displayName},
          {"score", e.score},
          {"achievedAt", e.achievedAtMs}};
}

// "score" is what the player claimed; what the replay proved stands apart as "provedScore". The
// members added below are left out, not sent as null, while they have no value.
json SubmissionJson(const Submission& s) {
  json j = {{"id", s.id},
            {"board", s.board},
            {"score", s.claimedScore},
            {"status", ToString(s.status)},
            {"createdAt", s.createdAtMs}};
  if (s.status == SubmissionStatus::Refused) j["reason"] = s.reason;
  if (s.provedScore) j["provedScore"] = *s.provedScore;
  if (s.finishedAtMs) j["finishedAt"] = *s.finishedAtMs;
  return j;
}

// Also used for the conflict reply of PutSave, so a client whose write was turned down gets the
// stored data without a second request.
json SaveJson(const SaveSlot& s) {
  return {{"slot", s.slot},
          {"version", s.version},
          {"data", s.data},
          {"description", s.description},
          {"playedSeconds", s.playedSeconds},
          {"modifiedAt", s.modifiedAtMs}};
}

// Joins the catalogue's definition with one player's state. "reward" is present in each reply, as
// null when there is nothing to claim.
json AchievementJson(const AchievementInfo& info, const AchievementState& a) {
  json j = {{"id", info.id},
            {"key", info.key},
            {"title", info.title},
            {"incremental", info.incremental},
            {"totalSteps", info.totalSteps},
            {"currentSteps", a.currentSteps},
            {"percent", a.percent},
            {"unlocked", a.unlocked},
            {"revealed", a.revealed},
            {"rewardClaimed", a.rewardClaimed}};
  j["reward"] = info.HasReward()
                    ? json{{"id", info.rewardId}, {"quantity", info.rewardQuantity}}
                    : json(nullptr);
  return j;
}

// "--name=5" gives "--name"; without '=' find() returns npos and substr() keeps the whole
// argument.
std::string OptionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

// Fixed width with leading zeros: 255 gives 00000000000000ff. Sent as text, a 64-bit digest keeps
// all its bits in clients that read JSON numbers as doubles.
std::string Hex16(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

// State of one request, built on Wrap's stack and gone when the handler returns, so a handler must
// not keep a reference to it.
struct HttpApi::Context {
  const httplib::Request& req;
  httplib::Response& res;
  std::string address;
  // Set once a token has been accepted. Handlers mounted with Auth::Required may dereference it;
  // those with Auth::Optional must test it.
  std::optional<int64_t> player;
  // An object on routes with a body limit when the method is POST, PUT or PATCH, otherwise null.
  json body;
  // Index 0 is the whole path and 1 the first group, which is why handlers read at(1).
  std::vector<std::string> matches;  // of the route's pattern
};

// The limiters read `config_`, not the moved-from parameter, so `config_` must stay declared
// before them in the class. Storage, catalogue and verification are held by reference and must
// outlive this object.
HttpApi::HttpApi(ApiConfig config, Storage& storage, const GameCatalogue& catalogue,
                 VerificationService& verification, Clock clock)
    : config_(std::move(config)),
      storage_(storage),
      catalogue_(catalogue),
      verification_(verification),
      clock_(std::move(clock)),
      addressLimiter_(config_.addressRate, config_.addressBurst),
      playerLimiter_(config_.playerRate, config_.playerBurst),
      submissionLimiter_(config_.submissionRate, config_.submissionBurst) {}

HttpApi::~HttpApi() = default;

// The extra quarter is room for those escapes and maxBodyBytes for the other fields: limits of
// 1000 and 100 would give 1000 + 250 + 100 = 1350. Submit checks the unescaped recording against
// its own limit afterwards.
size_t HttpApi::MaxRequestBytes() const {
  // A recording inside a JSON string: its line ends are escaped, two bytes each.
  return config_.maxRecordingBytes + config_.maxRecordingBytes / 4 + config_.maxBodyBytes;
}

// The forwarded header counts only when the direct peer is a configured proxy; from another peer
// it is ignored, since a client can write what it likes there and so dodge its rate limit.
std::string HttpApi::ClientAddress(const httplib::Request& req) const {
  const std::string& peer = req.remote_addr;
  if (std::find(config_.trustedProxies.begin(), config_.trustedProxies.end(), peer) ==
      config_.trustedProxies.end())
    return peer;
  // The proxy appends the address it saw last; earlier ones are the client's word.
  const std::string forwarded = req.get_header_value("X-Forwarded-For");
  // "a, b" gives "b"; a header without a comma is taken whole.
  const size_t comma = forwarded.rfind(',');
  std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
  // For text made of spaces find_first_not_of returns npos and the erase empties it. On the empty
  // string the next line's npos + 1 wraps to 0, which is a valid position, and the peer's address
  // is used.
  last.erase(0, last.find_first_not_of(' '));
  last.erase(last.find_last_not_of(' ') + 1);
  return last.empty() ? peer : last;
}

// The returned function captures `this`, so the HttpApi must outlive the server it is mounted on.
// A `maxBody` of 0 means that the route's body is not parsed.
std::function<void(const httplib::Request&, httplib::Response&)> HttpApi::Wrap(Auth auth,
                                                                              size_t maxBody,
                                                                              Handler handler) {
  return [this, auth, maxBody, handler = std::move(handler)](const httplib::Request& req,
                                                             httplib::Response& res) {
    try {
      Context c{req, res, ClientAddress(req), std::nullopt, json(), {}};
      for (const auto& m : req.matches) c.matches.push_back(m.str());
      const std::string header = req.get_header_value("Authorization");
      // On an optional route a header that is present gets the full check: a stale token is
      // answered with 401 and not quietly treated as an anonymous request.
      if (auth == Auth::Required || (auth == Auth::Optional && !header.empty())) {
        if (header.rfind("Bearer ", 0) != 0)
          Fail(401, "unauthorized", "sign in first (POST /v1/sessions) and send the token");
        const std::string token = header.substr(7);
        // The length bounds spare the hash and the storage lookup for text that cannot be a token.
        if (token.size() < 20 || token.size() > 128)
          Fail(401, "unauthorized", "the session token is not valid");
        // Sessions are stored under the token's hash, as SignIn writes them, so the lookup must
        // hash in the same way.
        c.player = storage_.SessionPlayer(Sha256Hex(token), clock_());
        if (!c.player) Fail(401, "session_expired", "the session has expired: sign in again");
        double retry = 0;
        // Charged before the body is parsed, so a player over the limit costs no parsing. Player
        // 12 has the key "p12".
        if (!playerLimiter_.Allow("p" + std::to_string(*c.player), clock_(), retry))
          throw ApiError{429, "rate_limited", "too many requests from this player", json::object(),
                         retry};
      }
      if (maxBody > 0 && (req.method == "POST" || req.method == "PUT" || req.method == "PATCH"))
        c.body = ParseBody(req, maxBody);
      handler(c);
    } catch (const ApiError& e) {
      // ApiError is not a std::exception, so without its own clause a refusal would slip past the
      // general one below.
      AnswerError(res, e);
    } catch (const SqlError& e) {
      // The cause goes to the log, while the client gets a general message; 503 tells it that a
      // later try may work.
      Log::Error("rockfall-server: {} {}: storage failed: {}", req.method, req.path, e.what());
      AnswerError(res, {503, "unavailable", "the service's storage is unavailable; try again"});
    } catch (const std::exception& e) {
      Log::Error("rockfall-server: {} {}: {}", req.method, req.path, e.what());
      AnswerError(res, {500, "server_error", "the server failed to answer"});
    }
  };
}

void HttpApi::Mount(httplib::Server& s) {
  // One limit for the whole server, sized for a submission; ParseBody then applies the limit of
  // the single route.
  s.set_payload_max_length(MaxRequestBytes());
  // Runs before a route is chosen, so unknown paths count against the address too, and no token is
  // looked up for a throttled one. Unhandled lets routing go on; Handled ends the request with the
  // reply set here.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    double retry = 0;
    if (addressLimiter_.Allow("a" + ClientAddress(req), clock_(), retry))
      return httplib::Server::HandlerResponse::Unhandled;
    AnswerError(res, {429, "rate_limited", "too many requests from this address", json::object(),
                      retry});
    return httplib::Server::HandlerResponse::Handled;
  });
  // httplib's own refusals (no route, a body over the cap) get the same JSON shape.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // httplib calls this handler for error statuses set by the routes as well; those replies
    // already have a body, which must not be overwritten.
    if (!res.body.empty()) return;
    AnswerError(res, ApiError{res.status, CodeOf(res.status),
                              res.status == 404   ? "no such resource"
                              : res.status == 413 ? "the request is too large"
                                                  : "the request was refused"});
  });
  // A last net for what leaves a route, for instance an exception thrown while one of Wrap's catch
  // clauses builds its reply.
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    AnswerError(res, {500, "server_error", "the server failed to answer"});
  });

  const size_t small = config_.maxBodyBytes;
  // These patterns must match the whole path. Their character class has no '/', so an ID cannot
  // run on into the next path segment, and its single group becomes matches.at(1).
  const std::string board = R"(/v1/leaderboards/([A-Za-z0-9._~-]{1,100}))";
  const std::string achievement = R"(/v1/achievements/([A-Za-z0-9._~-]{1,100}))";
  const std::string slot = R"(/v1/saves/([A-Za-z0-9._~-]{1,100}))";
  // Turns a member function into the handler type that Wrap takes.
  auto bind = [this](void (HttpApi::*fn)(Context&)) {
    return [this, fn](Context& c) { (this->*fn)(c); };
  };
  s.Get("/v1/health", Wrap(Auth::None, 0, bind(&HttpApi::Health)));
  s.Post("/v1/sessions", Wrap(Auth::None, small, bind(&HttpApi::SignIn)));
  s.Get("/v1/me", Wrap(Auth::Required, 0, bind(&HttpApi::GetMe)));
  s.Patch("/v1/me", Wrap(Auth::Required, small, bind(&HttpApi::PatchMe)));
  s.Get("/v1/leaderboards", Wrap(Auth::None, 0, bind(&HttpApi::ListBoards)));
  s.Get(board + "/entries", Wrap(Auth::Optional, 0, bind(&HttpApi::Entries)));
  s.Get(board + "/around-me", Wrap(Auth::Required, 0, bind(&HttpApi::AroundMe)));
  s.Post(board + "/submissions", Wrap(Auth::Required, MaxRequestBytes(), bind(&HttpApi::Submit)));
  s.Get(R"(/v1/submissions/(\d{1,18}))", Wrap(Auth::Required, 0, bind(&HttpApi::GetSubmission)));
  s.Get("/v1/achievements", Wrap(Auth::Required, 0, bind(&HttpApi::ListAchievements)));
  s.Post(achievement + "/progress", Wrap(Auth::Required, small, bind(&HttpApi::Progress)));
  s.Post(achievement + "/increment",
         Wrap(Auth::Required, small, bind(&HttpApi::IncrementAchievement)));
  s.Post(achievement + "/claim", Wrap(Auth::Required, small, bind(&HttpApi::Claim)));
  s.Get(slot, Wrap(Auth::Required, 0, bind(&HttpApi::GetSave)));
  s.Put(slot, Wrap(Auth::Required, config_.maxSaveBytes + small, bind(&HttpApi::PutSave)));
}

// --- sign-in

void HttpApi::SignIn(Context& c) {
  // The first sign-in of a device registers it with the hash of its secret; later ones must bring
  // the same secret. A name is optional: at registration it becomes the player's name, afterwards
  // it renames the player.
  const std::string deviceId = TextField(c.body, "deviceId", true, 64);
  const std::string secret = TextField(c.body, "deviceSecret", true, 128);
  const std::string name = TextField(c.body, "displayName", false, 64);
  if (!ValidDeviceId(deviceId))
    Fail(400, "bad_device_id", "a device id has 16 to 64 characters of A-Z, a-z, 0-9, '-', '_'");
  if (!ValidDeviceSecret(secret))
    Fail(400, "bad_device_secret",
         "a device secret has 32 to 128 characters of A-Z, a-z, 0-9, '-', '_'");
  if (!name.empty())
    if (const std::string problem = DisplayNameProblem(name); !problem.empty())
      Fail(400, "bad_display_name", problem);

  const int64_t now = clock_();
  const std::string secretHash = Sha256Hex(secret);
  bool created = false;
  int64_t player = 0;
  std::optional<Device> device = storage_.FindDevice(deviceId);
  // Of two first sign-ins with the same ID, the one that finds `created` false reads the stored
  // device and goes through the secret check below like a returning one. Without that second read
  // it would get a session unchecked.
  if (!device) {
    // The default name takes six hex digits of the ID's hash, so it is the same for the same
    // device and does not show the ID to other players.
    const std::string initial = name.empty() ? "Player-" + Sha256Hex(deviceId).substr(0, 6) : name;
    player = storage_.RegisterDevice(deviceId, secretHash, initial, now, created);
    if (!created) device = storage_.FindDevice(deviceId);  // registered by a sign-in racing us
  }
  if (device) {
    // Storage was given the secret's hash at registration, so hashes are compared here.
    if (!ConstantTimeEquals(secretHash, device->secretHash))
      Fail(401, "bad_credentials", "this device id is registered with another secret");
    player = device->playerId;
    // An unchanged name is not written again, which spares a write on repeated sign-ins.
    if (!name.empty() && name != device->displayName) storage_.SetDisplayName(player, name);
  }

  // The client gets the token in this reply, while storage gets its hash; a client that loses the
  // token has to sign in again.
  const std::string token = RandomToken(32);
  const int64_t expires = now + config_.sessionMs;
  storage_.AddSession(Sha256Hex(token), player, expires);
  // Expired sessions go about once a minute, from whichever sign-in comes by.
  int64_t last = lastSessionSweepMs_.load();
  // When several sign-ins read the same old time, the exchange succeeds for one of them, and the
  // others go on without sweeping.
  if (now - last > 60000 && lastSessionSweepMs_.compare_exchange_strong(last, now))
    storage_.DeleteExpiredSessions(now);
  // The name is read back from storage, because the request may have carried none.
  Answer(c.res, created ? 201 : 200,
         {{"token", token},
          {"expiresAt", expires},
          {"playerId", player},
          {"displayName", storage_.DisplayName(player)},
          {"created", created}});
}

void HttpApi::GetMe(Context& c) {
  Answer(c.res, 200, {{"playerId", *c.player}, {"displayName", storage_.DisplayName(*c.player)}});
}

void HttpApi::PatchMe(Context& c) {
  const std::string name = TextField(c.body, "displayName", true, 64);
  if (const std::string problem = DisplayNameProblem(name); !problem.empty())
    Fail(400, "bad_display_name", problem);
  storage_.SetDisplayName(*c.player, name);
  // Replying through GetMe shows the name as it is now stored.
  GetMe(c);
}

// --- leaderboards

void HttpApi::ListBoards(Context& c) {
  // "provedByReplay" tells a client which boards take submissions; Submit refuses the rest with
  // 422.
  json list = json::array();
  for (const BoardInfo& b : catalogue_.boards)
    list.push_back({{"id", b.id}, {"title", b.title}, {"provedByReplay", b.bestTime}});
  Answer(c.res, 200, {{"leaderboards", list}});
}

void HttpApi::Entries(Context& c) {
  const std::string& id = c.matches.at(1);
  if (!catalogue_.Board(id)) Fail(404, "unknown_leaderboard", "no leaderboard " + id);
  const int limit = QueryInt(c.req, "limit", 10, 1, 100);
  const std::string after = c.req.has_param("after") ? c.req.get_param_value("after") : "";
  LeaderboardPage page;
  try {
    // An empty `after` asks for the first page. A cursor that Top rejects is the client's mistake,
    // so it is caught here; left to Wrap it would be answered with 500.
    page = storage_.Top(id, limit, after);
  } catch (const std::invalid_argument&) {
    Fail(400, "bad_cursor", "'after' is not a cursor this leaderboard gave");
  }
  json entries = json::array();
  for (const ScoreEntry& e : page.entries) entries.push_back(EntryJson(e));
  // A null "next" means there are no further pages.
  json body = {{"leaderboard", id},
               {"entries", entries},
               {"next", page.nextCursor.empty() ? json(nullptr) : json(page.nextCursor)}};
  // "me" is left out for anonymous callers and null for a signed-in player without an entry here.
  if (c.player) {
    const std::optional<ScoreEntry> me = storage_.Entry(id, *c.player);
    body["me"] = me ? EntryJson(*me) : json(nullptr);
  }
  Answer(c.res, 200, body);
}

void HttpApi::AroundMe(Context& c) {
  const std::string& id = c.matches.at(1);
  if (!catalogue_.Board(id)) Fail(404, "unknown_leaderboard", "no leaderboard " + id);
  const int count = QueryInt(c.req, "count", 5, 0, 25);
  json entries = json::array();
  // Stays null when none of the entries that Around returned belongs to the player.
  json me = nullptr;
  for (const ScoreEntry& e : storage_.Around(id, *c.player, count)) {
    entries.push_back(EntryJson(e));
    if (e.playerId == *c.player) me = EntryJson(e);
  }
  Answer(c.res, 200, {{"leaderboard", id}, {"entries", entries}, {"me", me}});
}

// Returns the reason for a refusal, or "" to let the recording through. It looks at what can be
// judged without replaying; whether the score is true is left to the verification service.
std::string HttpApi::DoorCheck(const std::string& recording) {
  Replay replay;
  std::string error;
  bool parsed = false;
  {
    // Limits how many recordings are parsed at the same time, as each takes memory; further
    // requests wait here. The inner block gives the slot back before the remaining checks.
    parsing_.acquire();
    // Releasing in a destructor frees the slot even if Parse throws. A slot lost each time would
    // in the end leave every submission waiting.
    struct Release {
      std::counting_semaphore<64>& s;
      ~Release() { s.release(); }
    } release{parsing_};
    parsed = Replay::Parse(recording, replay, error);
  }
  if (!parsed) return "its recording cannot be read: " + error;
  // Inputs recorded against other assets could play out differently, so the digests must be equal.
  if (replay.assetsDigest != catalogue_.assetsDigest)
    return "it was recorded with other game content (assets " + Hex16(replay.assetsDigest) +
           "; this server has " + Hex16(catalogue_.assetsDigest) + ")";
  for (const std::string& arg : replay.args) {
    const std::string name = OptionName(arg);
    // Works as a list of permitted options, so an unknown one is refused. The name comes from the
    // client, hence the cut to 40 bytes in a reason that is stored and logged.
    if (!IsReplayedOption(name))
      return "its recording carries the option " + name.substr(0, 40) +
             ", which no played session records";
    if (name == "--autoplay" && !config_.acceptBotRuns)
      return "the run was played by the game's own bot (--autoplay)";
  }
  // Bounds the work of one replay; a recording of exactly the limit passes.
  if (replay.FrameCount() > config_.maxRecordingFrames)
    return "its recording has " + std::to_string(replay.FrameCount()) +
           " frames, more than the server replays (" + std::to_string(config_.maxRecordingFrames) +
           ")";
  return "";
}

void HttpApi::Submit(Context& c) {
  // Checks run from cheap to costly: board, fields, rate limit, then parsing the recording.
  const std::string& id = c.matches.at(1);
  const BoardInfo* board = catalogue_.Board(id);
  if (!board) Fail(404, "unknown_leaderboard", "no leaderboard " + id);
  if (!board->bestTime)
    Fail(422, "not_provable", "scores of this leaderboard cannot be proven by a replay");
  const int64_t score =
      IntField(c.body, "score", true, 1, std::numeric_limits<int32_t>::max());
  const std::string recording = TextField(c.body, "recording", true, config_.maxRecordingBytes);
  // A required field may still be empty, so this is tested apart.
  if (recording.empty()) Fail(400, "missing_field", "'recording' is required");
  const int waitSeconds = QueryInt(c.req, "wait", 0, 0, config_.maxWaitSeconds);
  double retry = 0;
  // Charged after the field checks, so a malformed request does not use up the player's
  // submissions, and before DoorCheck, whose parse is the costly part.
  if (!submissionLimiter_.Allow("s" + std::to_string(*c.player), clock_(), retry))
    throw ApiError{429, "rate_limited", "too many submissions from this player", json::object(),
                   retry};

  const std::string refusal = DoorCheck(recording);
  bool created = false;
  // A refused recording is stored too, with its reason. `created` is false when storage returns a
  // submission it already had; such a repeat is not logged, does not wake the verifier and is
  // answered with that submission's state.
  Submission s = storage_.AddSubmission(*c.player, id, score, Sha256Hex(recording), recording,
                                        refusal, clock_(), created);
  if (created && !refusal.empty()) Log::Info("rockfall-server: {}", VerdictLine(s));
  if (created && refusal.empty()) verification_.Wake();
  // Holds this request's thread until there is a verdict or the time is up. An empty result leaves
  // `s` pending, which gives 202 below.
  if (s.status == SubmissionStatus::Pending && waitSeconds > 0)
    if (auto done = verification_.WaitFor(s.id, std::chrono::seconds(waitSeconds))) s = *done;
  // The submission goes beside the error, so the client learns its ID and can ask for it later.
  if (created && !refusal.empty())
    throw ApiError{422, "refused", s.reason, {{"submission", SubmissionJson(s)}}};
  // 200 means that the submission is settled, not that it was accepted: one refused by the replay
  // also gets 200, with its reason.
  Answer(c.res, s.status == SubmissionStatus::Pending ? 202 : 200,
         {{"submission", SubmissionJson(s)}});
}

void HttpApi::GetSubmission(Context& c) {
  // The route admits 1 to 18 digits, and 18 nines still fit in 64 bits, so stoll cannot overflow.
  const int64_t id = std::stoll(c.matches.at(1));
  const int waitSeconds = QueryInt(c.req, "wait", 0, 0, config_.maxWaitSeconds);
  std::optional<Submission> s = storage_.GetSubmission(id);
  // Another player's submission is as unknown as one that does not exist.
  if (!s || s->playerId != *c.player) Fail(404, "unknown_submission", "no such submission");
  // With `wait` this is a long poll: if no verdict comes in time, the pending state is sent and
  // the client asks again.
  if (s->status == SubmissionStatus::Pending && waitSeconds > 0)
    if (auto done = verification_.WaitFor(id, std::chrono::seconds(waitSeconds))) s = done;
  Answer(c.res, 200, {{"submission", SubmissionJson(*s)}});
}

// --- achievements

void HttpApi::ListAchievements(Context& c) {
  const std::vector<AchievementState> states = storage_.Achievements(*c.player);
  json list = json::array();
  // The catalogue leads, so an achievement the player has not touched is listed with a default
  // state, and a stored state whose ID the catalogue lacks is left out.
  for (const AchievementInfo& info : catalogue_.achievements) {
    AchievementState a{info.id};
    for (const AchievementState& s : states)
      if (s.id == info.id) a = s;
    list.push_back(AchievementJson(info, a));
  }
  Answer(c.res, 200, {{"achievements", list}});
}

void HttpApi::Progress(Context& c) {
  const AchievementInfo* info = catalogue_.Achievement(c.matches.at(1));
  if (!info) Fail(404, "unknown_achievement", "no achievement " + c.matches.at(1));
  // Values above 100 are not refused here; they are passed on to ReportProgress as they are.
  const double percent = NumberField(c.body, "percent", true, 0, 1e9);
  const AchievementState a =
      storage_.ReportProgress(*c.player, info->id, percent, info->totalSteps, clock_());
  Answer(c.res, 200, {{"achievement", AchievementJson(*info, a)}});
}

void HttpApi::IncrementAchievement(Context& c) {
  const AchievementInfo* info = catalogue_.Achievement(c.matches.at(1));
  if (!info) Fail(404, "unknown_achievement", "no achievement " + c.matches.at(1));
  // Progress has no such check: a percentage suits both kinds, a step count just this one.
  if (!info->incremental)
    Fail(422, "not_incremental", "achievement " + info->id + " is not completed in steps");
  // The cast loses nothing, as IntField has already held the value to the 32-bit range.
  const auto steps = static_cast<int32_t>(
      IntField(c.body, "steps", true, 1, std::numeric_limits<int32_t>::max()));
  const std::string opId = TextField(c.body, "opId", false, 64);
  // An absent or empty `opId` is passed to storage as "" and skips the format check.
  if (!opId.empty() && !ValidOpId(opId))
    Fail(400, "bad_op_id", "'opId' has 1 to 64 characters of A-Z, a-z, 0-9, '-', '_'");
  const AchievementState a =
      storage_.Increment(*c.player, info->id, steps, info->totalSteps, opId, clock_());
  Answer(c.res, 200, {{"achievement", AchievementJson(*info, a)}});
}

void HttpApi::Claim(Context& c) {
  const AchievementInfo* info = catalogue_.Achievement(c.matches.at(1));
  if (!info) Fail(404, "unknown_achievement", "no achievement " + c.matches.at(1));
  if (!info->HasReward()) Fail(422, "no_reward", "achievement " + info->id + " has no reward");
  // The outcome comes from one storage call, not from a check here followed by a write, so no
  // other request can slip in between at this level. Fail does not return, so the cases do not run
  // into each other.
  switch (storage_.ClaimReward(*c.player, info->id, clock_())) {
    case Storage::Claim::NotUnlocked:
      Fail(409, "not_unlocked", "achievement " + info->id + " is not unlocked yet");
    case Storage::Claim::AlreadyClaimed:
      Fail(409, "already_claimed", "the reward of " + info->id + " was claimed before");
    case Storage::Claim::Claimed:
      break;
  }
  Answer(c.res, 200, {{"reward", {{"id", info->rewardId}, {"quantity", info->rewardQuantity}}}});
}

// --- saved games

void HttpApi::GetSave(Context& c) {
  // The player comes from the session, so a slot name reaches the caller's own saves and no one
  // else's.
  const std::optional<SaveSlot> s = storage_.GetSave(*c.player, c.matches.at(1));
  if (!s) Fail(404, "no_save", "no save in slot " + c.matches.at(1));
  Answer(c.res, 200, {{"save", SaveJson(*s)}});
}

void HttpApi::PutSave(Context& c) {
  const std::string& slot = c.matches.at(1);
  // The version the client believes the slot is at, with 0 for an empty slot. If the slot has
  // moved on from 3, a client that still sends 3 gets 409 and must merge with the newer save
  // instead of overwriting it.
  const int64_t version =
      IntField(c.body, "version", true, 0, std::numeric_limits<int64_t>::max());
  const std::string data = TextField(c.body, "data", true, config_.maxSaveBytes);
  const std::string description = TextField(c.body, "description", false, 200);
  const double played = NumberField(c.body, "playedSeconds", false, 0, 1e12);
  bool written = false;
  const SaveSlot now = storage_.PutSave(*c.player, slot, version, data, description, played,
                                        clock_(), written);
  // `now` is the save just written or, when nothing was written, the one that stood in the way;
  // version 0 means the slot holds none, so "current" is null.
  if (!written)
    throw ApiError{409,
                   "conflict",
                   "slot " + slot + " is at version " + std::to_string(now.version) +
                       ", not " + std::to_string(version),
                   {{"current", now.version > 0 ? SaveJson(now) : json(nullptr)}}};
  Answer(c.res, 200, {{"save", SaveJson(now)}});
}

void HttpApi::Health(Context& c) {
  // The pending count is read from storage, so a storage failure turns this reply into a 503.
  // "assets" is the digest that DoorCheck demands of a recording.
  Answer(c.res, 200,
         {{"status", "ok"},
          {"gameVersion", catalogue_.gameVersion},
          {"assets", Hex16(catalogue_.assetsDigest)},
          {"pendingSubmissions", storage_.PendingCount()}});
}

// --- ApiServer

ApiServer::ApiServer(HttpApi& api, int threads) : server_(std::make_unique<httplib::Server>()) {
  // At least two, because a request waiting for a verdict holds its thread and would otherwise
  // block all others.
  const size_t n = static_cast<size_t>(std::max(2, threads));
  // httplib takes ownership of the returned pool. `n` is captured by value, as the function is
  // called after this constructor has returned.
  server_->new_task_queue = [n] { return new httplib::ThreadPool(n); };
  // Seconds that a single read or write on the socket may stall, not a limit for the whole
  // request.
  server_->set_read_timeout(10);
  server_->set_write_timeout(10);
  server_->set_keep_alive_max_count(1000);
  // A kept connection holds a request thread while it idles: games keep theirs between
  // requests, so an idle one gives its thread back soon.
  server_->set_keep_alive_timeout(2);
  // An answer goes out in more than one write: without this, Nagle's algorithm holds the last
  // one back until the client's delayed ACK, some 40 ms, on every request of a kept connection.
  server_->set_tcp_nodelay(true);
  // The routes keep pointers to `api`, which must therefore outlive this server.
  api.Mount(*server_);
}

// Destroying a std::thread that is still joinable ends the process, so the listener is stopped and
// joined first.
ApiServer::~ApiServer() { Stop(); }

bool ApiServer::Start(const std::string& host, int port) {
  // Port 0 takes any free port, and `port_` then holds the one chosen. Binding on the caller's
  // thread lets a port in use be reported from here, before a thread exists.
  port_ = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop() before the listener runs would be lost and leave it serving for ever.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // False when the listener has not come up after 5000 waits of a millisecond, about five seconds.
  return server_->is_running();
}

void ApiServer::Stop() {
  // Makes a second call harmless, so the destructor may follow an explicit Stop, or a Start that
  // could not bind.
  if (!thread_.joinable()) return;
  // Must come before join(): the thread sits in listen_after_bind() until the server is told to
  // stop.
  server_->stop();
  thread_.join();
}

}  // namespace server
