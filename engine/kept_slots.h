// KeptSlots: numbered slots that keep their storage, for answers that wait in play. A freed
// slot waits, with the room its values made, for the next Take, and the lowest free number is
// taken first; the slots live in a deque, so a slot stays where it is while another is taken
// (an answer that starts another request as it runs).
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

template <class T>
class KeptSlots {
 public:
  // `count` more slots, all free, each readied by `ready(T&)` (room for its values).
  template <class Ready>
  void Make(size_t count, Ready ready) {
    for (size_t i = 0; i < count; ++i) ready(slots_.emplace_back());
    free_.reserve(slots_.size());  // a Free never grows it
    FreeAll([](T&) {});
  }
  // A free slot's number, or a new slot's when none is free.
  size_t Take() {
    if (!free_.empty()) {
      const size_t slot = free_.back();
      free_.pop_back();
      return slot;
    }
    slots_.emplace_back();
    free_.reserve(slots_.size());
    return slots_.size() - 1;
  }
  void Free(size_t slot) { free_.push_back(slot); }
  // Every slot free again, each passed to `clear(T&)` first.
  template <class Clear>
  void FreeAll(Clear clear) {
    free_.clear();
    for (size_t i = slots_.size(); i-- > 0;) {
      clear(slots_[i]);
      free_.push_back(i);
    }
  }
  T& operator[](size_t slot) { return slots_[slot]; }
  size_t size() const { return slots_.size(); }

 private:
  std::deque<T> slots_;
  std::vector<size_t> free_;  // taken from the back
};
