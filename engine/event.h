// Static multicast events. Subscribing and unsubscribing replace the list as a whole, so a
// handler may unsubscribe (itself or another) while the event is being raised, and raising
// never allocates.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // Appends a handler; the same owner may subscribe more than once, like a delegate list.
  void Add(const void* owner, Handler handler) {
    auto next = list_ ? std::make_shared<List>(*list_) : std::make_shared<List>();
    next->emplace_back(owner, std::move(handler));
    list_ = std::move(next);
  }

  // Removes the most recent subscription of `owner`, if any.
  void Remove(const void* owner) {
    if (!list_) return;
    auto it = std::find_if(list_->rbegin(), list_->rend(),
                           [owner](const Entry& e) { return e.first == owner; });
    if (it == list_->rend()) return;
    auto next = std::make_shared<List>(*list_);
    next->erase(next->begin() + (std::distance(it, list_->rend()) - 1));
    list_ = next->empty() ? nullptr : std::move(next);
  }

  // Removes every subscription of `owner`.
  void RemoveAll(const void* owner) {
    while (Contains(owner)) Remove(owner);
  }

  bool Contains(const void* owner) const {
    return list_ && std::any_of(list_->begin(), list_->end(),
                                [owner](const Entry& e) { return e.first == owner; });
  }

  void Raise(Args... args) const {
    const std::shared_ptr<const List> snapshot = list_;  // handlers may replace list_
    if (!snapshot) return;
    for (const Entry& e : *snapshot) e.second(args...);
  }

  bool HasSubscribers() const { return list_ && !list_->empty(); }
  size_t Count() const { return list_ ? list_->size() : 0; }
  void Clear() { list_.reset(); }

 private:
  using Entry = std::pair<const void*, Handler>;
  using List = std::vector<Entry>;
  std::shared_ptr<const List> list_;
};
