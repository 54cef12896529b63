// AllocCounter: counts every heap allocation of the process. Linking this file (the
// rf_alloc_counter object library) replaces the global operator new of the executable, so the
// game's bench mode, the soak run and every benchmark program count the same way: that play
// allocates nothing per frame and that allocations do not pile up.
//
// On request it also records where allocations come from (a backtrace per allocation, summed
// by call site in a fixed table), for finding what still allocates.
#pragma once

#include <cstddef>
#include <cstdint>

class AllocCounter {
 public:
  // Allocations made by operator new (every form) since the process started.
  static uint64_t Count();

  // Allocations made by the calling thread (the game loop's, leaving out writer and worker
  // threads, whose work is to take allocations off it).
  static uint64_t ThreadCount();

  // Whether ROCKFALL_ALLOC_SITES is set in the environment.
  static bool SitesRequested();
  // Records the call site of every allocation of the calling thread while on. Call sites are kept
  // in a fixed table (operator new must not allocate for itself); once it is full, further new
  // sites are counted but not recorded.
  static void SetTracing(bool on);
  // Prints the recorded call sites, most allocations first, at most `maxSites` of them, to
  // stderr as raw backtraces (resolve the offsets with addr2line -C -f -e <binary> <offset>).
  static void PrintSites(size_t maxSites = 60);
  // Forgets the recorded call sites.
  static void ClearSites();
};
