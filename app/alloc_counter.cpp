/*
 * Routes the global operator new forms through Allocate or AllocateAligned, which count the
 * request and then take the memory from malloc or aligned_alloc; the delete forms hand it back to
 * free. Two counts are kept, one atomic for the process and one per thread. While the calling
 * thread has tracing on, CountOne also calls Trace, which hashes the return addresses on the stack
 * and adds one to that call site's entry in a table the whole process shares. SetTracing switches
 * this per thread, PrintSites sorts and prints the table, and ClearSites empties it without
 * touching the counts.
 */
#include "app/alloc_counter.h"

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#else
// No stack walks (the browser build): allocations are counted, their sites not traced.
namespace {
int backtrace(void**, int) { return 0; }
void backtrace_symbols_fd(void* const*, int, int) {}
}  // namespace
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The replaced operators pair malloc with free themselves; GCC's check sees only the inlined
// new/free and warns falsely.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// Relaxed: a count, not a synchronisation point; one uncontended add per allocation.
std::atomic<uint64_t> gAllocations{0};
thread_local uint64_t tAllocations = 0;  // the calling thread's own
thread_local bool tTrace = false;

// Call sites of traced allocations, in a fixed table: operator new must not allocate itself.
constexpr int kDepth = 12;
constexpr int kSkip = 2;  // Trace and operator new (more frames when not inlined)
constexpr size_t kSites = 4096;
struct Site {
  // 0 marks a free slot, so Trace turns a computed hash of 0 into 1.
  uint64_t hash = 0;
  uint64_t count = 0;
  void* frames[kDepth] = {};
  int depth = 0;
};
Site gSites[kSites];
thread_local bool tInTrace = false;

[[gnu::noinline]] void Trace() {
  // An allocation made inside backtrace() would come back here through operator new; the flag ends
  // that recursion.
  if (tInTrace) return;
  tInTrace = true;
  void* frames[kDepth + kSkip];
  const int n = backtrace(frames, kDepth + kSkip);
  // A stack shorter than kSkip leaves nothing to hash: with n = 0, first is 0, the loop is skipped
  // and every allocation lands in one site of depth 0.
  const int first = std::min(n, kSkip);
  uint64_t h = 1469598103934665603ull;
  for (int i = first; i < n; ++i)
    h = (h ^ reinterpret_cast<uintptr_t>(frames[i])) * 1099511628211ull;
  if (h == 0) h = 1;
  // Linear probing with wrap-around: a hash landing on slot 4095 tries 4095, then 0, then 1. Slots
  // are never freed singly, so the first free one proves the site is new. Equal hashes count as
  // the same site; the frames are not compared.
  for (size_t probe = 0; probe < kSites; ++probe) {
    Site& s = gSites[(h + probe) % kSites];
    if (s.hash == h) {
      ++s.count;
      break;
    }
    if (s.hash == 0) {
      s.hash = h;
      s.count = 1;
      s.depth = n - first;
      // Fits: n is at most kDepth + kSkip = 14, and two frames are dropped, leaving 12.
      std::memcpy(s.frames, frames + first, sizeof(void*) * static_cast<size_t>(s.depth));
      break;
    }
  }
  tInTrace = false;
}

inline void CountOne() {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  ++tAllocations;
  if (tTrace) [[unlikely]]
    Trace();
}

void* Allocate(std::size_t n) {
  CountOne();
  // malloc(0) may return null, which the throwing forms would take for exhausted memory, so an
  // empty request gets one byte.
  return std::malloc(n ? n : 1);
}

void* AllocateAligned(std::size_t n, std::align_val_t align) {
  CountOne();
  const std::size_t a = static_cast<std::size_t>(align);
  // Rounds up: n = 100 with a = 64 gives 163 / 64 * 64 = 128. For n = 0 the result is 0, and the
  // next line asks for one whole alignment unit instead.
  const std::size_t size = (n + a - 1) / a * a;  // aligned_alloc wants a multiple
  return std::aligned_alloc(a, size ? size : a);
}

}  // namespace

uint64_t AllocCounter::Count() { return gAllocations.load(std::memory_order_relaxed); }

uint64_t AllocCounter::ThreadCount() { return tAllocations; }

bool AllocCounter::SitesRequested() { return std::getenv("ROCKFALL_ALLOC_SITES") != nullptr; }

void AllocCounter::SetTracing(bool on) {
  if (on) {
    // backtrace() loads its unwinder on first use, which allocates: do that before tracing.
    static const bool warmed = [] {
      void* warm[2];
      backtrace(warm, 2);
      return true;
    }();
    (void)warmed;
  }
  tTrace = on;
}

void AllocCounter::PrintSites(size_t maxSites) {
  // Pointers into the table, held on the stack, so that sorting neither moves the slots Trace
  // probes nor needs the heap.
  const Site* used[kSites];
  size_t n = 0;
  for (const Site& s : gSites)
    if (s.hash) used[n++] = &s;
  if (n == 0) return;
  std::sort(used, used + n, [](const Site* a, const Site* b) { return a->count > b->count; });
  std::fprintf(stderr, "\nallocation sites (most first, %zu sites):\n", n);
  for (size_t i = 0; i < n && i < maxSites; ++i) {
    std::fprintf(stderr, "-- %llu allocations from:\n",
                 static_cast<unsigned long long>(used[i]->count));
    // Writes straight to descriptor 2, which is stderr. stderr is unbuffered, so each backtrace
    // follows its own heading.
    backtrace_symbols_fd(const_cast<void* const*>(used[i]->frames), used[i]->depth, 2);
  }
}

void AllocCounter::ClearSites() {
  for (Site& s : gSites) s = Site{};
}

void* operator new(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
// The nothrow forms pass a null from malloc on to the caller instead of throwing.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  if (void* p = AllocateAligned(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
  if (void* p = AllocateAligned(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateAligned(n, a);
}
// free() accepts memory from both malloc and aligned_alloc, so the delete forms can ignore size
// and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
