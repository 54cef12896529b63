// QueuedFile: a file the game keeps up to date, replaced (DataFile::Replace: atomic, fsynced)
// on the process's one writer thread, so the game loop never waits for the disk.
//
// The owner writes the next contents into Next() and hands them over with Submit(); the writer
// writes the newest contents handed over (contents still waiting when newer ones come are
// never written). Handing over swaps buffers: once they have grown to the file's size, neither
// Submit() nor TakeOutcome() of a write that succeeded allocates on the owner's thread.
//
// Without worker threads (the browser build), and once the writer has stopped (static
// destructors at exit), Submit() writes at once on the calling thread. A process that forks
// waits for the writer to be idle; the child starts a writer of its own when it needs one.
//
// One handle is used from one thread at a time; the writer serves every handle of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/data_file.h"

class QueuedFile {
 public:
  // `reserve`: bytes each buffer starts with (the file's expected size, with room to grow).
  explicit QueuedFile(std::string path, unsigned mode = 0600, size_t reserve = 4096);
  // Writes what was handed over and not yet written, waiting for it.
  ~QueuedFile();
  QueuedFile(const QueuedFile&) = delete;
  QueuedFile& operator=(const QueuedFile&) = delete;

  const std::string& Path() const { return path_; }

  // The next contents: empty after each Submit(), its capacity kept.
  std::string& Next() { return next_; }
  // Hands Next() over to the writer. Returns the version handed over (1, 2, ...).
  uint64_t Submit();
  // Whether a version handed over has not been through the writer yet.
  bool Busy() const;
  // Waits until every version handed over has been written, or has failed.
  void Wait();

  struct Outcome {
    uint64_t version = 0;
    DataFile::WriteResult result;
  };
  // What became of the newest version that went through the writer since the last call;
  // false when none did.
  bool TakeOutcome(Outcome& out);

  // Versions handed over so far.
  uint64_t Submitted() const { return submitted_; }

  struct Shared;  // what the writer thread reads and fills

 private:
  std::string path_;
  unsigned mode_;
  std::string next_;
  uint64_t submitted_ = 0;
  Shared* shared_;
};
