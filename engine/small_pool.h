// SmallPool: free lists by size class for the engine's small blocks that come and go during
// play (scene objects, components, their lists, routine frames and states). A freed block
// waits in its class's list for the next request of that class, so once play has been under
// way for a while making a new copy of a template takes no memory from the heap.
//
// Blocks are taken from the heap one at a time, only when their class's list is empty: each
// class holds as many blocks as were ever live at once (the high-water mark), never more, plus
// the few spare blocks KeepSpare() asks for when a scene loads. Trim() hands the waiting blocks
// back to the heap.
//
// Thread-safe (a spin lock: the game loop is the only real user). Under AddressSanitizer
// waiting blocks are poisoned (all but their link word), so a use after free is still reported.
#pragma once

#include <cstddef>
#include <new>

class SmallPool {
 public:
  // Blocks up to this size come from the pool; larger ones go to the heap directly.
  static constexpr size_t kMaxBlock = 4096;
  // Every block is aligned to this; an allocator for a more aligned type bypasses the pool.
  static constexpr size_t kAlign = 16;

  // A block of at least `bytes` (0 is treated as 1). Throws std::bad_alloc like operator new.
  static void* Allocate(size_t bytes);
  // Returns a block; `bytes` must be the size it was asked for (any size of its class works).
  static void Free(void* block, size_t bytes) noexcept;

  // The block size that serves a request of `bytes` (bytes itself above kMaxBlock).
  static size_t BlockSize(size_t bytes);

  // Blocks handed out and not yet returned, and blocks waiting in the lists.
  static size_t LiveBlocks();
  static size_t FreeBlocks();
  // Tops up every class's list to at least `blocks` waiting blocks (a quarter of that, at least
  // one, for the classes above 1 KB), so that the first effects and routines of play find room
  // without going to the heap. Meant for a moment that may take memory, like a scene load.
  static void KeepSpare(size_t blocks);
  // Hands every waiting block back to the heap.
  static void Trim();

  static constexpr size_t kClassCount = 32;
  // Blocks asked for, by class: what building something takes from the pool.
  struct Tally {
    size_t blocks[kClassCount] = {};
    void Add(const Tally& other, size_t times = 1);
  };
  // Counts into `into` the blocks the calling thread asks for while it lives (a nested one
  // counts into the outer one's tally too).
  class Counting {
   public:
    explicit Counting(Tally& into);
    ~Counting();
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

   private:
    Tally& into_;
    Tally counted_;
    Counting* outer_;
    friend class SmallPool;
  };
  // KeepSpare(blocks), and on top of it as many blocks of each class as `room` counts there:
  // room for things that may all be made in one frame.
  static void KeepSpare(size_t blocks, const Tally& room);
};

// A standard allocator over SmallPool, for containers and shared states owned by pooled
// objects (their storage then comes back with the next object that needs it).
template <class T>
struct PoolAllocator {
  using value_type = T;

  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if constexpr (alignof(T) > SmallPool::kAlign) {
      return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    } else {
      return static_cast<T*>(SmallPool::Allocate(n * sizeof(T)));
    }
  }
  void deallocate(T* p, size_t n) noexcept {
    if constexpr (alignof(T) > SmallPool::kAlign) {
      ::operator delete(p, std::align_val_t(alignof(T)));  // unsized: clang's default
    } else {
      SmallPool::Free(p, n * sizeof(T));
    }
  }

  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

// Base of a type whose instances come from the pool: `new T` and `delete` (also through a
// virtual destructor, which passes the size of the most derived type) use SmallPool.
struct PoolNew {
  static void* operator new(size_t bytes) { return SmallPool::Allocate(bytes); }
  static void operator delete(void* p, size_t bytes) noexcept { SmallPool::Free(p, bytes); }
  // Over-aligned types go to the heap (the pool aligns to kAlign only).
  static void* operator new(size_t bytes, std::align_val_t a) { return ::operator new(bytes, a); }
  static void operator delete(void* p, size_t, std::align_val_t a) noexcept {
    ::operator delete(p, a);  // unsized: clang offers sized deletes only on request
  }
  // The class-level forms hide the global placement form: keep it usable.
  static void* operator new(size_t, void* at) noexcept { return at; }
  static void operator delete(void*, void*) noexcept {}
};
