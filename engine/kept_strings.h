// KeptStrings: a list of strings that keeps their storage. A string cleared from the list waits
// with its room for the next one added, and Reserve makes such strings ahead, so adding a
// string no longer than the room allocates nothing (a key recorded in the middle of play).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class KeptStrings {
 public:
  KeptStrings() = default;
  KeptStrings(size_t count, size_t length) { Reserve(count, length); }

  // Room for `count` strings of `length` characters beside those in the list.
  void Reserve(size_t count, size_t length) {
    items_.reserve(items_.size() + count);
    spare_.reserve(spare_.size() + count);
    while (spare_.size() < count) spare_.emplace_back().reserve(length);
    for (std::string& s : spare_) s.reserve(length);
  }
  void Add(std::string_view text) {
    if (spare_.empty()) {
      items_.emplace_back(text);
      return;
    }
    std::string s = std::move(spare_.back());
    spare_.pop_back();
    s.assign(text);
    items_.push_back(std::move(s));
  }
  void Clear() {
    for (std::string& s : items_) spare_.push_back(std::move(s));
    items_.clear();
  }
  bool Contains(std::string_view text) const {
    return std::find(items_.begin(), items_.end(), text) != items_.end();
  }
  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
  std::vector<std::string> spare_;
};
