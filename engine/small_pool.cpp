/*
 * Serves small blocks from free lists, one list per size class, and falls back to the heap when a
 * list is empty. A request is rounded up to its class; a freed block goes to the front of that
 * class's list, with the link stored in the block itself. The lists and counters are shared by all
 * threads under one spin lock, and heap calls are made outside it. Counting scopes form a stack
 * per thread that records requests by class, and such a tally can tell KeepSpare how much to
 * stock.
 */
#include "engine/small_pool.h"
#include "engine/sanitizers.h"

#include <atomic>
#include <bit>
#include <cstdint>

#ifdef ROCKFALL_ASAN
#include <sanitizer/asan_interface.h>
// A waiting block keeps its link word readable: the leak checker ignores pointers in poisoned
// memory and would take every block after the first of a list for a leak.
#define POOL_POISON(p, n) \
  ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(p) + sizeof(Node), (n) - sizeof(Node))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// 16-byte steps up to 256, then four classes per doubling up to kMaxBlock: a block wastes at
// most a quarter of itself.
constexpr size_t kFineLimit = 256;
constexpr size_t kClasses = 16 + 4 * 4;
static_assert(kClasses == SmallPool::kClassCount);
static_assert(SmallPool::kMaxBlock == 4096, "the classes below end at 4096");

// Needs bytes >= 1, since 0 would wrap around. For 700, p is 10, base 512 and step 128, so the
// class is 16 + 4 + 187 / 128 = 21, which SizeOfClass turns into 512 + 2 * 128 = 768. Using bytes
// - 1 keeps an exact size such as 320 in its own class.
constexpr size_t ClassOf(size_t bytes) {
  if (bytes <= kFineLimit) return (bytes + 15) / 16 - 1;
  const size_t p = static_cast<size_t>(std::bit_width(bytes - 1));  // 2^(p-1) < bytes <= 2^p
  const size_t base = size_t{1} << (p - 1);
  const size_t step = base / 4;
  return 16 + (p - 9) * 4 + (bytes - 1 - base) / step;
}

constexpr size_t SizeOfClass(size_t c) {
  if (c < 16) return (c + 1) * 16;
  const size_t group = (c - 16) / 4, quarter = (c - 16) % 4;
  const size_t base = kFineLimit << group;
  return base + (quarter + 1) * (base / 4);
}

static_assert(ClassOf(1) == 0 && SizeOfClass(ClassOf(16)) == 16);
static_assert(SizeOfClass(ClassOf(257)) == 320 && SizeOfClass(ClassOf(320)) == 320);
static_assert(SizeOfClass(ClassOf(513)) == 640 && SizeOfClass(ClassOf(4096)) == 4096);
static_assert(ClassOf(4096) == kClasses - 1);

struct Node {
  Node* next;
};

// Trivially destructible, so it outlives every static that frees blocks at exit.
struct Lists {
  std::atomic_flag lock = ATOMIC_FLAG_INIT;
  Node* head[kClasses] = {};
  size_t waitingIn[kClasses] = {};
  size_t live = 0;
  size_t waiting = 0;
};
// Constant initialization makes the lists usable by allocations that run in other files' static
// initializers.
constinit Lists gLists;

thread_local SmallPool::Counting* tCounting = nullptr;

// Not recursive: taking a second Guard on a thread that holds one would spin forever.
class Guard {
 public:
  Guard() {
    while (gLists.lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Guard() { gLists.lock.clear(std::memory_order_release); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

}  // namespace

void* SmallPool::Allocate(size_t bytes) {
  if (bytes == 0) bytes = 1;
  // Large blocks skip the counters and the tally as well as the lists, and Free makes the same
  // size test.
  if (bytes > kMaxBlock) return ::operator new(bytes);
  const size_t c = ClassOf(bytes);
  const size_t size = SizeOfClass(c);
  if (tCounting) [[unlikely]]
    ++tCounting->counted_.blocks[c];
  {
    Guard g;
    if (Node* n = gLists.head[c]) {
      POOL_UNPOISON(n, size);
      gLists.head[c] = n->next;
      --gLists.waitingIn[c];
      --gLists.waiting;
      ++gLists.live;
      return n;
    }
    // Counted while the lock is still held; the catch below takes it back if the heap has no
    // memory.
    ++gLists.live;
  }
  // The list is empty: the class grows by one block, outside the lock.
  try {
    return ::operator new(size);
  } catch (...) {
    Guard g;
    --gLists.live;
    throw;
  }
}

void SmallPool::Free(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  if (bytes > kMaxBlock) {
    ::operator delete(block);  // unsized: clang offers sized deletes only on request
    return;
  }
  const size_t c = ClassOf(bytes);
  Node* n = static_cast<Node*>(block);
  Guard g;
  // The smallest class is 16 bytes, so the link fits in any pooled block.
  n->next = gLists.head[c];
  gLists.head[c] = n;
  ++gLists.waitingIn[c];
  --gLists.live;
  ++gLists.waiting;
  // Poisoned before the lock is released; afterwards another thread could already have taken the
  // block.
  POOL_POISON(n, SizeOfClass(c));
}

size_t SmallPool::BlockSize(size_t bytes) {
  if (bytes == 0) bytes = 1;
  return bytes > kMaxBlock ? bytes : SizeOfClass(ClassOf(bytes));
}

size_t SmallPool::LiveBlocks() {
  Guard g;
  return gLists.live;
}

size_t SmallPool::FreeBlocks() {
  Guard g;
  return gLists.waiting;
}

void SmallPool::Tally::Add(const Tally& other, size_t times) {
  for (size_t c = 0; c < kClasses; ++c) blocks[c] += other.blocks[c] * times;
}

SmallPool::Counting::Counting(Tally& into) : into_(into), outer_(tCounting) { tCounting = this; }

SmallPool::Counting::~Counting() {
  tCounting = outer_;
  into_.Add(counted_);
  // Passes the count on to the enclosing scope: 3 blocks here and 2 of its own make it report 5.
  // Scopes have to end in reverse order on the thread that opened them, as locals do.
  if (outer_) outer_->counted_.Add(counted_);
}

void SmallPool::KeepSpare(size_t blocks) { KeepSpare(blocks, Tally{}); }

void SmallPool::KeepSpare(size_t blocks, const Tally& room) {
  for (size_t c = 0; c < kClasses; ++c) {
    const size_t size = SizeOfClass(c);
    // For blocks = 8 this wants 8 per class up to 1024 bytes and (8 + 3) / 4 = 2 above, plus the
    // room for that class.
    const size_t want = (size <= 1024 ? blocks : (blocks + 3) / 4) + room.blocks[c];
    size_t missing = 0;
    {
      Guard g;
      // Compared first because the unsigned difference would wrap when enough blocks wait. The
      // lock is dropped before the heap calls, so the result is a target that other threads may
      // shift.
      missing = want > gLists.waitingIn[c] ? want - gLists.waitingIn[c] : 0;
    }
    for (size_t i = 0; i < missing; ++i) {
      Node* n = static_cast<Node*>(::operator new(size));
      Guard g;
      n->next = gLists.head[c];
      gLists.head[c] = n;
      ++gLists.waitingIn[c];
      ++gLists.waiting;
      POOL_POISON(n, size);
    }
  }
}

void SmallPool::Trim() {
  Node* lists[kClasses];
  {
    Guard g;
    for (size_t c = 0; c < kClasses; ++c) {
      // Detaching the lists under the lock leaves their blocks to this call alone, so they can be
      // freed without it.
      lists[c] = gLists.head[c];
      gLists.head[c] = nullptr;
      gLists.waitingIn[c] = 0;
    }
    gLists.waiting = 0;
  }
  for (size_t c = 0; c < kClasses; ++c) {
    const size_t size = SizeOfClass(c);
    for (Node* n = lists[c]; n;) {
      POOL_UNPOISON(n, size);
      // Read before the delete, because the link lies inside the block being freed.
      Node* next = n->next;
      ::operator delete(n);
      n = next;
    }
  }
}
