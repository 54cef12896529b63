// Static multicast events. Subscribing and unsubscribing replace the list as a whole, so a
// handler may unsubscribe (itself or another) while the event is being raised, and raising
// never allocates.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/small_pool.h"

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // Appends a handler; the same owner may subscribe more than once, like a delegate list.
  void Add(const void* owner, Handler handler) {
    auto next = NewList();
    if (list_) {
      next->reserve(list_->size() + 1);
      next->assign(list_->begin(), list_->end());
    }
    next->emplace_back(owner,
                       std::allocate_shared<Handler>(PoolAllocator<Handler>(), std::move(handler)));
    list_ = std::move(next);
  }

  // Removes the most recent subscription of `owner`, if any.
  void Remove(const void* owner) {
    if (!list_) return;
    auto it = std::find_if(list_->rbegin(), list_->rend(),
                           [owner](const Entry& e) { return e.first == owner; });
    if (it == list_->rend()) return;
    const auto index = std::distance(it, list_->rend()) - 1;
    if (list_->size() == 1) {
      list_.reset();
      return;
    }
    auto next = NewList();
    next->reserve(list_->size() - 1);
    next->assign(list_->begin(), list_->begin() + index);
    next->insert(next->end(), list_->begin() + index + 1, list_->end());
    list_ = std::move(next);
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
    for (const Entry& e : *snapshot) (*e.second)(args...);
  }

  bool HasSubscribers() const { return list_ && !list_->empty(); }
  size_t Count() const { return list_ ? list_->size() : 0; }
  void Clear() { list_.reset(); }

 private:
  // Copies of the list share the handlers, so replacing the list copies pointers only; the
  // lists and handlers come from the small-block pool, so subscribing and unsubscribing during
  // play (a new character subscribing, an old one leaving) take nothing from the heap.
  using Entry = std::pair<const void*, std::shared_ptr<const Handler>>;
  using List = std::vector<Entry, PoolAllocator<Entry>>;

  static std::shared_ptr<List> NewList() {
    return std::allocate_shared<List>(PoolAllocator<List>());
  }

  std::shared_ptr<const List> list_;
};
