#include "server/sql.h"

#include <charconv>
#include <condition_variable>
#include <mutex>

namespace server {

const SqlValue& SqlRow::At(size_t col) const {
  if (col >= values_.size()) throw SqlError("result column " + std::to_string(col) + " missing");
  return values_[col];
}

bool SqlRow::IsNull(size_t col) const { return At(col).GetKind() == SqlValue::Kind::Null; }

int64_t SqlRow::Int(size_t col) const {
  const SqlValue& v = At(col);
  switch (v.GetKind()) {
    case SqlValue::Kind::Int:
      return v.AsInt();
    case SqlValue::Kind::Double:
      return static_cast<int64_t>(v.AsDouble());
    case SqlValue::Kind::Text: {
      const std::string& s = v.AsText();
      int64_t out = 0;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
      if (ec == std::errc() && end == s.data() + s.size()) return out;
      throw SqlError("result column " + std::to_string(col) + " is not an integer");
    }
    case SqlValue::Kind::Null:
      break;
  }
  return 0;
}

double SqlRow::Double(size_t col) const {
  const SqlValue& v = At(col);
  switch (v.GetKind()) {
    case SqlValue::Kind::Double:
      return v.AsDouble();
    case SqlValue::Kind::Int:
      return static_cast<double>(v.AsInt());
    case SqlValue::Kind::Text:
      try {
        size_t used = 0;
        const double out = std::stod(v.AsText(), &used);
        if (used == v.AsText().size()) return out;
      } catch (const std::exception&) {
      }
      throw SqlError("result column " + std::to_string(col) + " is not a number");
    case SqlValue::Kind::Null:
      break;
  }
  return 0;
}

std::string SqlRow::Text(size_t col) const {
  const SqlValue& v = At(col);
  switch (v.GetKind()) {
    case SqlValue::Kind::Text:
      return v.AsText();
    case SqlValue::Kind::Int:
      return std::to_string(v.AsInt());
    case SqlValue::Kind::Double:
      return std::to_string(v.AsDouble());
    case SqlValue::Kind::Null:
      break;
  }
  return {};
}

struct PooledDatabase::State {
  std::mutex mutex;
  std::condition_variable freed;
  std::vector<std::unique_ptr<SqlConnection>> idle;
  int open = 0;  // connections made and not dropped, idle or leased
  int size = 1;
};

PooledDatabase::PooledDatabase(SqlDialect dialect, Opener open, int size)
    : dialect_(dialect), open_(std::move(open)), state_(std::make_unique<State>()) {
  state_->size = size < 1 ? 1 : size;
  // The first connection is made now, so a database that cannot be reached fails at start.
  state_->idle.push_back(open_());
  state_->open = 1;
}

PooledDatabase::~PooledDatabase() = default;

SqlDatabase::Lease PooledDatabase::Acquire() {
  std::unique_lock lock(state_->mutex);
  state_->freed.wait(lock, [&] { return !state_->idle.empty() || state_->open < state_->size; });
  if (!state_->idle.empty()) {
    std::unique_ptr<SqlConnection> c = std::move(state_->idle.back());
    state_->idle.pop_back();
    return Lease(*this, std::move(c));
  }
  ++state_->open;
  lock.unlock();
  try {
    return Lease(*this, open_());
  } catch (...) {
    lock.lock();
    --state_->open;
    state_->freed.notify_one();
    throw;
  }
}

void PooledDatabase::Return(std::unique_ptr<SqlConnection> c) {
  std::lock_guard lock(state_->mutex);
  if (c->Healthy())
    state_->idle.push_back(std::move(c));
  else
    --state_->open;  // the next Acquire opens a fresh one
  state_->freed.notify_one();
}

std::string MaskPassword(std::string_view url) {
  std::string out(url);
  // postgresql://user:password@host/...
  const size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const size_t at = out.find('@', scheme + 3);
    const size_t colon = out.find(':', scheme + 3);
    if (at != std::string::npos && colon != std::string::npos && colon < at)
      out.replace(colon + 1, at - colon - 1, "***");
  }
  // key=value form: password=...
  for (size_t pos = out.find("password="); pos != std::string::npos;
       pos = out.find("password=", pos + 1)) {
    const size_t start = pos + 9;
    size_t end = out.find_first_of(" &", start);
    if (end == std::string::npos) end = out.size();
    out.replace(start, end - start, "***");
  }
  return out;
}

}  // namespace server
