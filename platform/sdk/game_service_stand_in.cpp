/*
 * Plays the part of an online game service on this device: sign-in, achievements, leaderboards and
 * saved games, kept as JSON files under the data directory. Load reads and cleans the files into
 * memory once; requests then work on those JSON trees, and their answers go to StandInScheduler
 * with the configured delay. A change only marks its file dirty, and the Saver system, run after
 * each frame, has SaveDue hand over the files that are due to their write queues. Without a usable
 * data directory there are no queues and the data lives in memory alone. Spare entries and
 * reserved strings are made at load, so that the frames of play allocate little.
 */
#include "platform/sdk/game_service_stand_in.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <utility>

#include "engine/assets.h"
#include "engine/data_file.h"
#include "engine/log.h"
#include "engine/numbers.h"
#include "engine/queued_file.h"
#include "engine/time.h"
#include "platform/sdk/game_service_screens.h"
#include "platform/sdk/stand_in_scheduler.h"

namespace fs = std::filesystem;
using GamesSdk::SavedGameRequestStatus;

namespace {

constexpr const char* kPlayerFile = "player.json";
constexpr const char* kAchievementsFile = "achievements.json";
constexpr const char* kLeaderboardsFile = "leaderboards.json";
constexpr const char* kSavedGamesFile = "saved_games.json";

constexpr double kSaveDelay = 1.0;  // unscaled seconds: the most a kill may lose
constexpr size_t kDataRoom = 1024;  // of a save's encoded data, before its string grows

// Wall-clock time, for stamps that must still mean something in a later session. The save delay is
// measured on the engine's unscaled clock instead.
int64_t NowUnixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// --- base64, for save data that need not be text

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Into `out`'s own storage, which grows only when the text is longer than any before.
void Base64EncodeInto(const std::vector<uint8_t>& bytes, std::string& out) {
  out.clear();
  // Four letters for each three bytes begun: 4 bytes need (4 + 2) / 3 * 4 = 8 letters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes past the end count as zero bits here, and the letters made only of them become '='
    // below. The single byte 0x4D gives n = 0x4D0000 and the text "TQ==".
    const uint32_t n = (uint32_t{bytes[i]} << 16) |
                       (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
}

// A string field set in place when it is one already, so that its storage is reused.
void SetText(nlohmann::json& field, const std::string& text) {
  if (field.is_string())
    field.get_ref<std::string&>() = text;
  else
    field = text;
}

// Gives nullopt at the first character outside the alphabet, and stops reading at the first '='.
// An empty text is valid and decodes to no bytes, which callers must tell apart from nullopt.
std::optional<std::vector<uint8_t>> Base64Decode(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const char* p = std::find(kAlphabet, kAlphabet + 64, c);
    if (p == kAlphabet + 64) return std::nullopt;
    // Only the low `bits` bits are still to be read; older ones drift up and are masked off or
    // shifted out. For "TQ==", 'T' brings 6 bits and 'Q' makes 12, so one byte, 0x4D, goes out and
    // the 4 bits left over are dropped.
    buffer = (buffer << 6) | static_cast<uint32_t>(p - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

std::string PlayerIdFor(const std::string& name) {
  // Stable per name, so a name always finds its own progress again.
  uint32_t hash = 2166136261u;
  // This is 32-bit FNV-1a, with the multiplication wrapping as unsigned arithmetic does. The
  // result keys the player's entries in the files, so a change to the hash or to the format below
  // would leave existing progress unfound.
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "local-%08x", hash);
  return buffer;
}

bool ValidSaveName(const std::string& name) {
  if (name.empty() || name.size() > 100) return false;
  // The cast matters: isalnum is undefined for the negative values that a plain char can hold.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
           c == '~';
  });
}

// --- what the files may hold. A field of the wrong kind is dropped (and named), so that the
// service reads the rest and never meets a value of a type it does not expect.

using nlohmann::json;

constexpr const char* kWho = "GameServiceStandIn";

// A check may rewrite the value it is given: here the number is stored back as an int32_t, so
// later reads get an integer that is known to fit.
bool CountField(json& v) {
  const auto n = Numbers::JsonToInt<int32_t>(v);
  if (!n || *n < 0) return false;
  v = *n;
  return true;
}
// Negative values pass, unlike in CountField: a score may be any 64-bit integer.
bool Int64Field(json& v) {
  const auto n = Numbers::JsonToInt<int64_t>(v);
  if (!n) return false;
  v = *n;
  return true;
}
bool PercentField(json& v) {
  return v.is_number() && v.get<double>() >= 0 && v.get<double>() <= 100;
}
bool SecondsField(json& v) { return v.is_number() && v.get<double>() >= 0; }
bool BoolField(json& v) { return v.is_boolean(); }
bool StringField(json& v) { return v.is_string(); }
// Decodes the whole text just to learn whether it can be decoded. That cost is paid at load, and a
// stored save can then be read without failing on its letters.
bool Base64Field(json& v) {
  return v.is_string() && Base64Decode(v.get_ref<const std::string&>()).has_value();
}

// One field's rule in an entry. The check takes the value by mutable reference because it may
// normalise it as well as judge it.
struct FieldRule {
  const char* key;
  bool (*check)(json&);
  bool required;  // the entry means nothing without it
};

// Checks the fields of `entry` (an object) at `where`; false when a required one is missing or
// bad (the entry is then dropped whole).
bool CheckFields(json& entry, const std::string& where, std::initializer_list<FieldRule> rules,
                 std::vector<std::string>& dropped) {
  // Goes by the rules, not by the entry's fields, so a field that no rule names is kept as it is.
  for (const FieldRule& r : rules) {
    const auto it = entry.find(r.key);
    if (it == entry.end()) {
      if (r.required) {
        dropped.push_back(where);
        return false;
      }
      continue;
    }
    if (r.check(*it)) continue;
    if (r.required) {
      dropped.push_back(where);
      return false;
    }
    // An optional field goes alone: an achievement with a percent of 140 loses its percent, named
    // as "/player/id/percent", and keeps its steps.
    dropped.push_back(where + "/" + r.key);
    entry.erase(it);
  }
  return true;
}

// player -> achievement id -> progress
json CleanAchievements(const json& in, std::vector<std::string>& dropped) {
  json out = json::object();
  for (const auto& [player, list] : in.items()) {
    if (!list.is_object()) {
      dropped.push_back("/" + player);
      continue;
    }
    // The player keeps an object even when all of its entries turn out to be bad.
    json& mine = out[player] = json::object();
    for (const auto& [id, progress] : list.items()) {
      const std::string where = "/" + player + "/" + id;
      if (!progress.is_object()) {
        dropped.push_back(where);
        continue;
      }
      json e = progress;
      // The result can be ignored: no rule here is required, so the call cannot return false.
      CheckFields(e, where,
                  {{"currentSteps", CountField, false},
                   {"percent", PercentField, false},
                   {"unlocked", BoolField, false},
                   {"revealed", BoolField, false}},
                  dropped);
      mine[id] = std::move(e);
    }
  }
  return out;
}

// leaderboard id -> [score entries]
json CleanLeaderboards(const json& in, std::vector<std::string>& dropped) {
  json out = json::object();
  for (const auto& [id, board] : in.items()) {
    if (!board.is_array()) {
      dropped.push_back("/" + id);
      continue;
    }
    json& kept = out[id] = json::array();
    for (size_t i = 0; i < board.size(); ++i) {
      // The index is the place in the file as read, not in the kept list, so the message points at
      // the right entry even after others were dropped.
      const std::string where = "/" + id + "/" + std::to_string(i);
      json e = board[i];
      if (!e.is_object()) {
        dropped.push_back(where);
        continue;
      }
      // An entry needs its player and its score to be of use, and goes whole without them. A bad
      // name or time stamp costs only that field.
      if (CheckFields(e, where,
                      {{"playerId", StringField, true},
                       {"score", Int64Field, true},
                       {"displayName", StringField, false},
                       {"timestampMs", Int64Field, false}},
                      dropped))
        kept.push_back(std::move(e));
    }
  }
  return out;
}

// player -> save name -> save
json CleanSavedGames(const json& in, std::vector<std::string>& dropped) {
  json out = json::object();
  for (const auto& [player, saves] : in.items()) {
    if (!saves.is_object()) {
      dropped.push_back("/" + player);
      continue;
    }
    json& mine = out[player] = json::object();
    for (const auto& [name, save] : saves.items()) {
      const std::string where = "/" + player + "/" + name;
      if (!save.is_object()) {
        dropped.push_back(where);
        continue;
      }
      json e = save;
      // Undecodable data costs the save only its "data" field. Its description and times stay, and
      // a read then finds an empty save.
      CheckFields(e, where,
                  {{"description", StringField, false},
                   {"playedTimeSeconds", SecondsField, false},
                   {"modifiedUnixMs", Int64Field, false},
                   {"data", Base64Field, false}},
                  dropped);
      mine[name] = std::move(e);
    }
  }
  return out;
}

json CleanPlayer(const json& in, std::vector<std::string>& dropped) {
  json out = in;
  // The empty place makes the dropped paths read "/playerId" or "/displayName". Load sets both
  // fields anew afterwards, so this serves to report damage and to keep whatever else the file
  // holds.
  CheckFields(out, "", {{"playerId", StringField, false}, {"displayName", StringField, false}},
              dropped);
  return out;
}

// Keeps a log line short: seven paths give the first five followed by " and 2 more".
std::string JoinPaths(const std::vector<std::string>& paths) {
  std::string out;
  for (size_t i = 0; i < paths.size() && i < 5; ++i) out += (i ? ", " : "") + paths[i];
  if (paths.size() > 5) out += " and " + std::to_string(paths.size() - 5) + " more";
  return out;
}

// A field of a resource entry, or `fallback` when it is absent or of another type.
template <class T>
T ResourceField(const json& entry, const char* key, T fallback) {
  const auto it = entry.find(key);
  if (it == entry.end()) return fallback;
  if constexpr (std::is_same_v<T, std::string>) {
    return it->is_string() ? it->template get<std::string>() : fallback;
  } else if constexpr (std::is_same_v<T, bool>) {
    return it->is_boolean() ? it->template get<bool>() : fallback;
  } else {
    // What remains are the integer types. A number that JsonToInt cannot give as a T yields the
    // fallback.
    return Numbers::JsonToInt<T>(*it).value_or(fallback);
  }
}

// Into `m`'s own strings.
void MetadataInto(const std::string& name, const nlohmann::json* save,
                  GamesSdk::SavedGameMetadata& m) {
  // Each field is reset first, because `m` is reused from answer to answer. A null `save` leaves
  // just the name, which is how a save that does not exist yet is described.
  m.filename = name;
  m.description.clear();
  m.totalTimePlayedSeconds = 0;
  m.lastModifiedUnixMs = 0;
  m.isOpen = false;
  if (!save) return;
  // Assigned from a reference into the tree, where value() would build a temporary string on each
  // call.
  if (const auto it = save->find("description"); it != save->end() && it->is_string())
    m.description = it->get_ref<const std::string&>();
  // value() throws when a field is there with an unfit type. The cleaning at load keeps such
  // fields out of the tree.
  m.totalTimePlayedSeconds = save->value("playedTimeSeconds", 0.0);
  m.lastModifiedUnixMs = save->value("modifiedUnixMs", int64_t{0});
}

}  // namespace

// The service must be owned by a shared_ptr: delayed answers and the screens' buttons hold
// weak_from_this, which would be empty without such an owner.
std::shared_ptr<GameServiceStandIn> GameServiceStandIn::Create(Options options) {
  return std::shared_ptr<GameServiceStandIn>(new GameServiceStandIn(std::move(options)));
}

// One file of the service and what is on its way to the disk.
struct GameServiceStandIn::KeptFile {
  const char* name = "";
  std::unique_ptr<QueuedFile> queue;  // null without a data directory: memory only
  bool dirty = false;                 // changes not yet handed over
  double firstChange = 0;             // unscaled time of the oldest of them
  bool inFlight = false;              // handed over, its outcome not yet taken in
  bool failureSaid = false;           // a failed write is said once per file and session
  QueuedFile::Outcome outcome;
};

// Connects the service to the engine's frames. It holds a plain reference, so the destructor of
// the service must unregister it before anything else goes.
class GameServiceStandIn::Saver : public EngineSystem {
 public:
  explicit Saver(GameServiceStandIn& owner) : owner_(owner) {}
  void AfterFrame() override { owner_.SaveDue(false); }

 private:
  GameServiceStandIn& owner_;
};

GameServiceStandIn::GameServiceStandIn(Options options)
    : options_(std::move(options)),
      playerId_(PlayerIdFor(options_.playerName)),
      screens_(std::make_unique<GameServiceScreens>(*this)) {
  // Names and descriptions up to this length can then be put into the reused answer without
  // allocating.
  answerMetadata_.filename.reserve(64);
  answerMetadata_.description.reserve(64);
  // The order must match the values of the File enum, which index files_ and choose the content in
  // SaveDue.
  for (const char* name : {kPlayerFile, kAchievementsFile, kLeaderboardsFile, kSavedGamesFile}) {
    files_.push_back(std::make_unique<KeptFile>());
    files_.back()->name = name;
  }
  // Needs files_ filled, since it gives them their queues, and runs before the Saver is
  // registered, so that no frame finds the data half read.
  Load();
  saver_ = std::make_unique<Saver>(*this);
  Engine::AddSystem(saver_.get());
}

GameServiceStandIn::~GameServiceStandIn() {
  // First stops the engine from calling into a service that is going away, then writes what is
  // still waiting.
  Engine::RemoveSystem(saver_.get());
  FlushFiles();
}

namespace {
// Calls `fn` for every entry of the list `listKey` in a services resource that has an id.
template <class Fn>
void ForEachCatalogueEntry(const char* resource, const char* listKey, Fn&& fn) {
  nlohmann::json j;
  // A resource that is absent or of another shape calls `fn` for nothing, which leaves that part
  // of the catalogue empty.
  if (!Assets::LoadJson(resource, j) || !j.is_object() || !j.contains(listKey) ||
      !j[listKey].is_array())
    return;
  for (const nlohmann::json& entry : j[listKey]) {
    if (!entry.is_object()) continue;
    const std::string id = ResourceField(entry, "androidId", std::string());
    // The title falls back to the entry's key and then to its id, so an entry that holds only the
    // id "a1" is shown as "a1".
    if (!id.empty()) fn(entry, id, ResourceField(entry, "title", ResourceField(entry, "key", id)));
  }
}
}  // namespace

GameServiceStandIn::Catalogue GameServiceStandIn::CatalogueFromResources() {
  Catalogue catalogue;
  ForEachCatalogueEntry(
      "resources/GameServicesAchievements", "achievements",
      [&](const nlohmann::json& a, const std::string& id, const std::string& title) {
        AchievementInfo info;
        info.id = id;
        info.title = title;
        info.description = ResourceField(a, "description", std::string());
        info.incremental = ResourceField(a, "isIncremental", false);
        // At least 1, because IncrementAchievement divides by it.
        info.totalSteps = std::max(1, ResourceField<int32_t>(a, "maxSteps", 1));
        catalogue.achievements.push_back(std::move(info));
      });
  ForEachCatalogueEntry(
      "resources/GameServicesLeaderboards", "leaderboards",
      [&](const nlohmann::json&, const std::string& id, const std::string& title) {
        LeaderboardInfo info;
        info.id = id;
        info.title = title;
        catalogue.leaderboards.push_back(std::move(info));
      });
  return catalogue;
}

// --- files

std::string GameServiceStandIn::FilePath(const std::string& name) const {
  return (fs::path(options_.dataDir) / "game_service" / name).string();
}

// Reads the four files into memory, repairs damaged ones and makes the write queues. Each early
// return leaves all the queues null, which Changed and SaveDue take to mean that the data is kept
// in memory only.
void GameServiceStandIn::Load() {
  if (options_.dataDir.empty()) return;
  // Each file's buffers start at twice its size today: saves in play allocate nothing.
  const auto keep = [this](File file, const json& content) {
    // The extra byte is the newline that SaveDue appends. Content of 3000 bytes with its newline
    // gets buffers of 6000, and one of 500 gets the minimum of 4096.
    const size_t size = DataFile::DumpJson(content).size() + 1;
    files_[static_cast<size_t>(file)]->queue = std::make_unique<QueuedFile>(
        FilePath(files_[static_cast<size_t>(file)]->name), 0644, std::max<size_t>(4096, 2 * size));
  };
  const std::string dir = (fs::path(options_.dataDir) / "game_service").string();
  std::error_code ec;
  // The error is not looked at here: the check of what is really at the path covers a failure as
  // well as a directory that was there before.
  fs::create_directories(dir, ec);
  // Its own directory, not a link: the files below it are written through this path.
  if (const fs::file_status st = fs::symlink_status(dir, ec); !fs::is_directory(st)) {
    DataFile::LeaveUntouchedAndSay(
        kWho, dir,
        dir + (fs::is_symlink(st) ? " is a symbolic link" : " is not a directory") +
            "; the game service keeps its data in memory");
    return;  // nothing is written below it
  }
  using Cleaner = json (*)(const json&, std::vector<std::string>&);
  // A missing or unreadable file leaves `into` as it was. Otherwise `into` receives what survived
  // the cleaning, and a damaged file is rewritten with just that.
  const auto read = [this](const char* name, json& into, Cleaner clean) {
    const std::string path = FilePath(name);
    DataFile::RemoveTemporaries(path);
    std::error_code tmpEc;  // a directory that cannot be searched is said by the read below
    if (fs::is_regular_file(fs::symlink_status(path + ".tmp", tmpEc)))  // an older writer's
      ::unlink((path + ".tmp").c_str());
    const DataFile::JsonResult file = DataFile::ReadJson(path);
    if (file.status == DataFile::Status::Missing) return;
    if (file.status == DataFile::Status::Unreadable) {
      DataFile::LeaveUntouchedAndSay(kWho, path, file.error + "; it starts afresh in memory");
      return;
    }
    std::vector<std::string> dropped;
    std::string problem;
    json kept = json::object();
    // The cleaning happens inside the last condition, so `kept` is filled even when nothing was
    // dropped. In the first two cases it stays an empty object.
    if (!file.Ok())
      problem = file.error;
    else if (!file.value.is_object())
      problem = path + " is not a JSON object";
    else if (kept = clean(file.value, dropped); !dropped.empty())
      problem = path + " has entries of the wrong kind: " + JoinPaths(dropped);
    // Taken over before the repair, so that the session has the good entries even if the file
    // cannot be rewritten.
    into = kept;
    if (problem.empty()) return;
    const DataFile::RecoverResult repaired =
        DataFile::Recover(path, DataFile::DumpJson(kept) + "\n");
    if (repaired.ok)
      DataFile::SayRepaired(kWho, path, problem, repaired.asidePath, "", kept.empty());
    else
      DataFile::LeaveUntouchedAndSay(kWho, path, problem + "; " + repaired.error);
  };
  read(kAchievementsFile, achievements_, CleanAchievements);
  read(kLeaderboardsFile, leaderboards_, CleanLeaderboards);
  read(kSavedGamesFile, savedGames_, CleanSavedGames);
  // Room for the saves' next commits, which rewrite these fields in place.
  for (auto& [player, saves] : savedGames_.items())
    for (auto& [name, save] : saves.items())
      for (const auto& [field, room] :
           {std::pair{"description", size_t{64}}, std::pair{"data", kDataRoom}})
        if (const auto it = save.find(field); it != save.end() && it->is_string()) {
          std::string& text = it->get_ref<std::string&>();
          // Twice the present length, but no less than the given room: data of 800 letters gets
          // 1600, and of 100 letters 1024.
          text.reserve(std::max(room, 2 * text.size()));
        }
  read(kPlayerFile, player_, CleanPlayer);
  // The configured name decides who plays, whatever the file said, and the id follows from the
  // name.
  player_["playerId"] = playerId_;
  player_["displayName"] = options_.playerName;
  keep(File::Player, player_);
  // Made now, not in the frame of a first step: the player's list and an entry for each
  // achievement of the catalogue it has none for yet.
  json& mine = PlayerAchievements();
  // The spares stay out of the player's own list, so the file does not fill up with achievements
  // that nobody has made progress on.
  for (const AchievementInfo& a : options_.catalogue.achievements)
    if (!mine.contains(a.id))
      spareEntries_[a.id] = {
          {"currentSteps", 0}, {"percent", 0.0}, {"unlocked", false}, {"revealed", false}};
  keep(File::Achievements, achievements_);
  keep(File::Leaderboards, leaderboards_);
  keep(File::SavedGames, savedGames_);
  MakeSpareSave();
  // Only the player's file is marked, as its name and id were set just now. The forced save hands
  // it over at once instead of a second later.
  Changed(File::Player);
  SaveDue(true);
}

// Prepares the parts of a first save: an object for the player, if they have none, and one save
// with roomy strings under an empty key. SaveEntry moves them into the tree. There is a single
// spare save; once it is used, further new saves are made in the ordinary way until
// DeleteSavedGames prepares another.
void GameServiceStandIn::MakeSpareSave() {
  sparePlayer_ = json::object();
  if (!savedGames_.contains(playerId_)) sparePlayer_[playerId_] = json::object();
  json save = {{"description", std::string()}, {"modifiedUnixMs", 0}, {"data", std::string()}};
  save["description"].get_ref<std::string&>().reserve(64);
  save["data"].get_ref<std::string&>().reserve(kDataRoom);
  spareSave_ = json::object();
  spareSave_[""] = std::move(save);
  // Its key becomes the save's name.
  auto& spares = spareSave_.get_ref<json::object_t&>();
  // A map's keys are const while in place; an extracted node is what lets the key's storage be
  // reserved here and its text be changed later.
  auto node = spares.extract("");
  node.key().reserve(64);
  spares.insert(std::move(node));
}

// Finds or makes the current player's save of this name. `made` tells the caller that it did not
// exist before, so that defaults brought in by the spare can be told from stored values.
json& GameServiceStandIn::SaveEntry(const std::string& filename, bool& made) {
  made = false;
  if (!savedGames_.contains(playerId_))
    if (auto node = sparePlayer_.get_ref<json::object_t&>().extract(playerId_); !node.empty()) {
      // Inserting through object_t goes round json's own bookkeeping of parents, which it keeps
      // when its diagnostics are switched on. Moving the whole object out and back makes json set
      // them again, without copying any entry.
      savedGames_.get_ref<json::object_t&>().insert(std::move(node));
      json whole(std::move(savedGames_));  // the moved node's parent becomes `savedGames_`
      savedGames_ = std::move(whole);
    }
  json& mine = PlayerSaves();
  if (!mine.contains(filename)) {
    made = true;
    if (auto node = spareSave_.get_ref<json::object_t&>().extract(""); !node.empty()) {
      node.key() = filename;
      mine.get_ref<json::object_t&>().insert(std::move(node));
      json whole(std::move(mine));
      mine = std::move(whole);
    }
  }
  // Finds the entry put in above, or adds a null one when the spare was already used, which the
  // next line turns into an object.
  json& save = mine[filename];
  if (!save.is_object()) save = json::object();
  return save;
}

// Notes the time of the first unsaved change only, so that steady changes cannot keep putting the
// write off: after changes at 10.0 and 10.8 the file is due at 11.0. A file without a queue is
// left alone.
void GameServiceStandIn::Changed(File file) {
  KeptFile& f = *files_[static_cast<size_t>(file)];
  if (!f.queue || f.dirty) return;
  f.dirty = true;
  f.firstChange = Time::UnscaledNow();
}

// For each file, takes in the outcome of the last write and then hands over the content if it is
// due. `now` skips the delay but still passes over files without changes.
void GameServiceStandIn::SaveDue(bool now) {
  const double time = Time::UnscaledNow();
  for (size_t i = 0; i < files_.size(); ++i) {
    KeptFile& f = *files_[i];
    if (!f.queue) continue;
    // What one frame handed over is on disk by the next.
    if (f.inFlight) {
      // Blocks until the write handed over earlier has finished, so that its outcome is known
      // before another one is submitted.
      f.queue->Wait();
      if (f.queue->TakeOutcome(f.outcome)) {
        f.inFlight = false;
        const DataFile::WriteResult& written = f.outcome.result;
        // Refusals were said when the file was read; a failure is said once per file.
        if (!written && !written.refused) {
          if (!f.failureSaid) Log::Error("{}: {}; its data is kept in memory", kWho, written.error);
          f.failureSaid = true;
          // When newer changes are already waiting, their write carries the lost ones too, because
          // each write holds the whole file; their earlier due time is then left as it is.
          if (!f.dirty) {
            f.dirty = true;  // tried again a second later
            f.firstChange = time;
          }
        }
      }
    }
    if (!f.dirty || (!now && time - f.firstChange < kSaveDelay)) continue;
    // The index stands for a File value, in the order the constructor made the files; what is none
    // of the first three is the saved games.
    const json& content = i == static_cast<size_t>(File::Player)         ? player_
                          : i == static_cast<size_t>(File::Achievements) ? achievements_
                          : i == static_cast<size_t>(File::Leaderboards) ? leaderboards_
                                                                         : savedGames_;
    // Written straight into a buffer that the queue lends, with no string in between.
    std::string& next = f.queue->Next();
    writer_.Dump(content, next);
    next.push_back('\n');
    f.queue->Submit();
    f.inFlight = true;
    // A change made from here on is not in the submitted text, so it has to mark the file again.
    f.dirty = false;
  }
}

// On return the writes handed over have been waited for. One that failed is marked dirty afresh
// with a new start time, so the second call does not try it again.
void GameServiceStandIn::FlushFiles() {
  SaveDue(true);
  SaveDue(false);  // takes in what became of them (and says a failure)
}

// Stores the progress by the cheapest way open: into the existing entry, through the spare made at
// load, or by building a new entry.
void GameServiceStandIn::StoreProgress(const std::string& achievementId, const Progress& p) {
  nlohmann::json& mine = PlayerAchievements();
  const auto it = mine.find(achievementId);
  const auto has = [&](const char* key) { return it->contains(key); };
  // Asks for exactly these four fields. An entry that lost one in the cleaning, or that has others
  // besides, is replaced whole by the last branch.
  if (it != mine.end() && it->is_object() && it->size() == 4 && has("currentSteps") &&
      has("percent") && has("unlocked") && has("revealed")) {
    // In place: a step for each banked gem allocates nothing.
    (*it)["currentSteps"] = p.currentSteps;
    (*it)["percent"] = p.percent;
    (*it)["unlocked"] = p.unlocked;
    (*it)["revealed"] = p.revealed;
  } else if (auto node = it == mine.end()
                             ? spareEntries_.get_ref<json::object_t&>().extract(achievementId)
                             : json::object_t::node_type();
             !node.empty()) {
    // The first progress of an achievement: its entry was made when the files were read.
    json& entry = node.mapped();
    // The node already carries the achievement's id as its key, so only the values are to be set.
    entry["currentSteps"] = p.currentSteps;
    entry["percent"] = p.percent;
    entry["unlocked"] = p.unlocked;
    entry["revealed"] = p.revealed;
    mine.get_ref<json::object_t&>().insert(std::move(node));
    json whole(std::move(mine));  // the moved entry's parent becomes `mine`
    mine = std::move(whole);
  } else {
    mine[achievementId] = {{"currentSteps", p.currentSteps},
                           {"percent", p.percent},
                           {"unlocked", p.unlocked},
                           {"revealed", p.revealed}};
  }
  Changed(File::Achievements);
}

// Adds an empty list when the player has none. Code that only looks, such as AchievementProgress,
// searches the tree itself and so leaves no trace of the player.
nlohmann::json& GameServiceStandIn::PlayerAchievements() {
  nlohmann::json& mine = achievements_[playerId_];
  if (!mine.is_object()) mine = nlohmann::json::object();
  return mine;
}

nlohmann::json& GameServiceStandIn::PlayerSaves() {
  nlohmann::json& mine = savedGames_[playerId_];
  if (!mine.is_object()) mine = nlohmann::json::object();
  return mine;
}

// Null when the player has no saves yet. The pointer leads into savedGames_, so it has to be used
// before that tree changes.
const nlohmann::json* GameServiceStandIn::PlayerSavesOrNull() const {
  const auto it = savedGames_.find(playerId_);
  return it != savedGames_.end() && it->is_object() ? &*it : nullptr;
}

// --- delivery

void GameServiceStandIn::Answer(std::function<void()> fn) {
  StandInScheduler::After(options_.answerDelaySeconds, std::move(fn));
}

// --- sign-in

void GameServiceStandIn::Activate() {
  activated_ = true;
  ++counts_.activations;
}

void GameServiceStandIn::ManuallyAuthenticate(std::function<void(GamesSdk::SignInStatus)> onDone) {
  ++counts_.signIns;
  // Taken when the request is made: a change to `failures` during the delay does not alter this
  // answer.
  const std::optional<GamesSdk::SignInStatus> failure = failures.signIn;
  Answer([self = weak_from_this(), failure, onDone = std::move(onDone)] {
    const GamesSdk::SignInStatus status = failure.value_or(GamesSdk::SignInStatus::Success);
    if (auto service = self.lock()) {
      // The state changes with the answer, not with the request, so calls made during the first
      // sign-in's delay are still refused. A failed attempt also ends an earlier sign-in.
      service->signedIn_ = status == GamesSdk::SignInStatus::Success;
      if (service->signedIn_)
        Log::Debug("GameServiceStandIn: signed in as {}", service->options_.playerName);
    }
    // Outside the check above: the caller gets an answer even when the service is gone by then.
    if (onDone) onDone(status);
  });
}

// --- achievements

const GameServiceStandIn::AchievementInfo* GameServiceStandIn::FindAchievement(
    const std::string& id) const {
  for (const AchievementInfo& a : options_.catalogue.achievements)
    if (a.id == id) return &a;
  return nullptr;
}

// An achievement without an entry gives a default Progress, and a field that the cleaning dropped
// gives zero or false, so callers need no check of their own.
GameServiceStandIn::Progress GameServiceStandIn::AchievementProgress(
    const std::string& achievementId) const {
  Progress p;
  const auto player = achievements_.find(playerId_);
  if (player == achievements_.end() || !player->is_object()) return p;
  const auto it = player->find(achievementId);
  if (it == player->end() || !it->is_object()) return p;
  p.currentSteps = it->value("currentSteps", 0);
  p.percent = it->value("percent", 0.0);
  p.unlocked = it->value("unlocked", false);
  p.revealed = it->value("revealed", false);
  return p;
}

// The percentage is a level, not an amount to add, and it never falls: 40 reported after 60 leaves
// 60. A report of 100 or more unlocks, and lower reports after that change nothing but the
// revealed mark.
void GameServiceStandIn::ReportProgress(const std::string& achievementId, double percent,
                                        std::function<void(bool)> onDone) {
  ++counts_.progress;
  const AchievementInfo* info = FindAchievement(achievementId);
  // A NaN percentage is refused too, since it fails the comparison.
  const bool ok = signedIn_ && info && !failures.reports && percent >= 0;
  if (ok) {
    Progress p = AchievementProgress(achievementId);
    p.revealed = true;
    if (percent >= 100) {
      p.unlocked = true;
      p.percent = 100;
      // Keeps the steps in agreement with the unlock. IncrementAchievement works out `unlocked`
      // from the steps, and would lock the achievement again at the next step if they had stayed
      // low.
      p.currentSteps = info->totalSteps;
    } else if (!p.unlocked) {
      p.percent = std::max(p.percent, percent);
    }
    StoreProgress(achievementId, p);
    if (mirror) mirror->ProgressReported(achievementId, percent);
  }
  // Refused reports are answered as well, with false, after the same delay.
  StandInScheduler::AfterAnswer(options_.answerDelaySeconds, ok, std::move(onDone));
}

void GameServiceStandIn::IncrementAchievement(const std::string& achievementId, int32_t steps,
                                              std::function<void(bool)> onDone) {
  ++counts_.increments;
  const AchievementInfo* info = FindAchievement(achievementId);
  const bool ok = signedIn_ && info && info->incremental && steps > 0 && !failures.reports;
  if (ok) {
    Progress p = AchievementProgress(achievementId);
    // Added in 64 bits, as a large `steps` could overflow an int32_t, and then capped at the
    // total: 95 steps and 10 more of 100 give 100, which is 100 percent and unlocked.
    const int64_t sum = int64_t{p.currentSteps} + steps;
    p.currentSteps = static_cast<int32_t>(std::min<int64_t>(sum, info->totalSteps));
    p.percent = 100.0 * p.currentSteps / info->totalSteps;
    p.unlocked = p.currentSteps >= info->totalSteps;
    p.revealed = true;
    StoreProgress(achievementId, p);
    if (mirror) mirror->Incremented(achievementId, steps);
  }
  StandInScheduler::AfterAnswer(options_.answerDelaySeconds, ok, std::move(onDone));
}

void GameServiceStandIn::LoadAchievements(
    std::function<void(const std::optional<std::vector<GamesSdk::AchievementEntry>>&)> onDone) {
  ++counts_.lists;
  std::optional<std::vector<GamesSdk::AchievementEntry>> list;
  // A failure answers with nullopt, which differs from the empty list of an empty catalogue. The
  // list shows the progress at the time of the request, not of the answer.
  if (signedIn_ && !failures.achievementList) {
    list.emplace();
    for (const AchievementInfo& a : options_.catalogue.achievements) {
      const Progress p = AchievementProgress(a.id);
      list->push_back({a.id, p.percent, p.unlocked});
    }
  }
  Answer([list = std::move(list), onDone = std::move(onDone)] {
    if (onDone) onDone(list);
  });
}

void GameServiceStandIn::ShowAchievementsUI() { screens_->ShowAchievements(); }

// --- leaderboards

const GameServiceStandIn::LeaderboardInfo* GameServiceStandIn::FindLeaderboard(
    const std::string& id) const {
  for (const LeaderboardInfo& l : options_.catalogue.leaderboards)
    if (l.id == id) return &l;
  return nullptr;
}

// Returns a sorted copy and leaves the stored order alone. The sort is stable, so equal scores
// keep the order in which the board holds them.
std::vector<GameServiceStandIn::ScoreEntry> GameServiceStandIn::Scores(
    const std::string& leaderboardId) const {
  std::vector<ScoreEntry> out;
  const auto it = leaderboards_.find(leaderboardId);
  if (it == leaderboards_.end() || !it->is_array()) return out;
  for (const nlohmann::json& e : *it) {
    if (!e.is_object()) continue;
    out.push_back({e.value("playerId", std::string()), e.value("displayName", std::string()),
                   e.value("score", int64_t{0})});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ScoreEntry& a, const ScoreEntry& b) { return a.score > b.score; });
  return out;
}

void GameServiceStandIn::ReportScore(int64_t score, const std::string& leaderboardId,
                                     std::function<void(bool)> onDone) {
  ++counts_.scores;
  const bool ok = signedIn_ && FindLeaderboard(leaderboardId) && !failures.reports;
  if (ok) {
    // One entry per player: the best (highest) score is kept.
    nlohmann::json& board = leaderboards_[leaderboardId];
    if (!board.is_array()) board = nlohmann::json::array();
    auto mine = std::find_if(board.begin(), board.end(), [this](const nlohmann::json& e) {
      return e.is_object() && e.value("playerId", std::string()) == playerId_;
    });
    // The player's first score adds an entry, and later ones touch it only when they are higher.
    // An equal score changes nothing, so the time stamp stays that of the first time it was
    // reached.
    if (mine == board.end()) {
      board.push_back({{"playerId", playerId_},
                       {"displayName", options_.playerName},
                       {"score", score},
                       {"timestampMs", NowUnixMs()}});
    } else if (score > mine->value("score", int64_t{0})) {
      (*mine)["score"] = score;
      (*mine)["displayName"] = options_.playerName;
      (*mine)["timestampMs"] = NowUnixMs();
    }
    Changed(File::Leaderboards);
    // Is told the score just reported, which may be lower than the one kept on the board.
    if (mirror) mirror->ScoreStored(leaderboardId, score);
  }
  StandInScheduler::AfterAnswer(options_.answerDelaySeconds, ok, std::move(onDone));
}

void GameServiceStandIn::ShowLeaderboardUI() { screens_->ShowLeaderboardList(); }

void GameServiceStandIn::ShowLeaderboardUI(const std::string& leaderboardId) {
  screens_->ShowLeaderboard(leaderboardId);
}

// --- saved games

void GameServiceStandIn::OpenWithAutomaticConflictResolution(const std::string& filename,
                                                             GamesSdk::DataSource,
                                                             GamesSdk::ConflictResolutionStrategy,
                                                             GamesSdk::SavedGameCallback onOpened) {
  // Opening creates nothing: a valid name without a save succeeds with empty metadata, and the
  // entry is made by the first commit. A set failure comes before the check of the sign-in, and
  // that before the check of the name.
  ++counts_.opens;
  SavedGameRequestStatus status = SavedGameRequestStatus::Success;
  if (failures.open)
    status = *failures.open;
  else if (!signedIn_)
    status = SavedGameRequestStatus::AuthenticationError;
  else if (!ValidSaveName(filename))
    status = SavedGameRequestStatus::BadInputError;

  GamesSdk::SavedGameMetadata& metadata = answerMetadata_;
  // The answer object is shared by opens and commits. Clearing it first keeps a refused request
  // from answering with the fields of the one before.
  MetadataInto("", nullptr, metadata);
  if (status == SavedGameRequestStatus::Success) {
    const nlohmann::json* saves = PlayerSavesOrNull();
    const nlohmann::json* save = nullptr;
    if (saves) {
      const auto it = saves->find(filename);
      if (it != saves->end() && it->is_object()) save = &*it;
    }
    MetadataInto(filename, save, metadata);
    metadata.isOpen = true;
  }
  StandInScheduler::AfterSaved(options_.answerDelaySeconds, status, metadata, std::move(onOpened));
}

// Stores new data under a name that was opened before. Only the parts that `update` carries
// replace the stored description and played time; the data and the modification time are replaced
// on each commit.
void GameServiceStandIn::CommitUpdate(const GamesSdk::SavedGameMetadata& metadata,
                                      const GamesSdk::SavedGameMetadataUpdate& update,
                                      const std::vector<uint8_t>& data,
                                      GamesSdk::SavedGameCallback onCommitted) {
  ++counts_.commits;
  SavedGameRequestStatus status = SavedGameRequestStatus::Success;
  if (failures.commit)
    status = *failures.commit;
  else if (!signedIn_)
    status = SavedGameRequestStatus::AuthenticationError;
  else if (!metadata.isOpen || !ValidSaveName(metadata.filename))
    status = SavedGameRequestStatus::BadInputError;

  GamesSdk::SavedGameMetadata& updated = answerMetadata_;
  MetadataInto("", nullptr, updated);
  if (status == SavedGameRequestStatus::Success) {
    bool made = false;
    nlohmann::json& save = SaveEntry(metadata.filename, made);
    if (update.description)
      SetText(save["description"], *update.description);
    else if (made)
      save.erase("description");  // the spare's: a save gets one only when a commit gives it
    // JSON has no NaN or infinity: such a time would come back as null, a damaged file.
    if (update.totalTimePlayedSeconds && std::isfinite(*update.totalTimePlayedSeconds) &&
        *update.totalTimePlayedSeconds >= 0)
      save["playedTimeSeconds"] = *update.totalTimePlayedSeconds;
    save["modifiedUnixMs"] = NowUnixMs();
    nlohmann::json& encoded = save["data"];
    if (!encoded.is_string()) {
      encoded = std::string();
      encoded.get_ref<std::string&>().reserve(kDataRoom);  // the next commits grow into it
    }
    // Encodes straight into the string in the tree, which reuses its storage as long as the text
    // fits.
    Base64EncodeInto(data, encoded.get_ref<std::string&>());
    Changed(File::SavedGames);
    MetadataInto(metadata.filename, &save, updated);  // a commit closes the save
    // The mirror gets the raw bytes, not the base64 text, and the description and time as they now
    // stand in the save, including values that this update left alone.
    if (mirror)
      mirror->SaveCommitted(metadata.filename, std::string(data.begin(), data.end()),
                            updated.description, updated.totalTimePlayedSeconds);
  }
  StandInScheduler::AfterSaved(options_.answerDelaySeconds, status, updated,
                               std::move(onCommitted));
}

void GameServiceStandIn::ReadBinaryData(const GamesSdk::SavedGameMetadata& metadata,
                                        GamesSdk::SavedGameReadCallback onRead) {
  ++counts_.reads;
  SavedGameRequestStatus status = SavedGameRequestStatus::Success;
  if (failures.read)
    status = *failures.read;
  else if (!signedIn_)
    status = SavedGameRequestStatus::AuthenticationError;
  else if (!metadata.isOpen)
    status = SavedGameRequestStatus::BadInputError;

  // Nullopt and an empty vector are different answers: NoBytes reports success with no value at
  // all, EmptyBytes success with a value of length zero.
  std::optional<std::vector<uint8_t>> bytes;
  if (status == SavedGameRequestStatus::Success) {
    switch (failures.readData) {
      case Failures::ReadData::NoBytes:
        break;
      case Failures::ReadData::EmptyBytes:
        bytes.emplace();
        break;
      case Failures::ReadData::Stored: {
        bytes.emplace();  // a save opened for the first time holds no data yet
        const nlohmann::json* saves = PlayerSavesOrNull();
        if (saves) {
          const auto it = saves->find(metadata.filename);
          if (it != saves->end() && it->is_object())
            if (auto decoded = Base64Decode(it->value("data", std::string())))
              bytes = std::move(decoded);
        }
        break;
      }
    }
  }
  // The bytes were copied out at the time of the request, so a commit made during the delay does
  // not show in this answer.
  Answer([status, bytes = std::move(bytes), onDone = std::move(onRead)] {
    if (onDone) onDone(status, bytes);
  });
}

// Looks at once, with no delay and no need to be signed in. Nullopt means that there is no such
// save; a save without data gives an empty string.
std::optional<std::string> GameServiceStandIn::SavedData(const std::string& filename) const {
  const nlohmann::json* saves = PlayerSavesOrNull();
  if (!saves) return std::nullopt;
  const auto it = saves->find(filename);
  if (it == saves->end() || !it->is_object()) return std::nullopt;
  auto bytes = Base64Decode(it->value("data", std::string()));
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> GameServiceStandIn::SavedDescription(const std::string& filename) const {
  const nlohmann::json* saves = PlayerSavesOrNull();
  if (!saves) return std::nullopt;
  const auto it = saves->find(filename);
  if (it == saves->end() || !it->is_object()) return std::nullopt;
  // A save that never got a description gives an empty string, while a missing save gave nullopt
  // above.
  return it->value("description", std::string());
}

// Clears the saves of all players in the file, not just the current one's. The spare is made again
// because the player's own object went with the rest, and the file follows with the next save that
// is due.
void GameServiceStandIn::DeleteSavedGames() {
  savedGames_ = nlohmann::json::object();
  MakeSpareSave();
  Changed(File::SavedGames);
}
