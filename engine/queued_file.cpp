#include "engine/queued_file.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/main_thread.h"

// Guarded by the writer's mutex, except `writing`, which only the writer touches while
// `inFlight`, and `path` and `mode`, which never change.
struct QueuedFile::Shared {
  std::string path;
  unsigned mode = 0600;
  std::string pending;          // handed over, not yet taken by the writer
  std::string writing;          // what the writer is writing
  uint64_t pendingVersion = 0;  // of `pending`; 0 when nothing waits
  bool inFlight = false;
  uint64_t finishedVersion = 0;
  bool newOutcome = false;
  DataFile::WriteResult result;
};

namespace {

using Shared = QueuedFile::Shared;

class Writer {
 public:
  static Writer& Get();

  void Register(Shared* s) {
    std::lock_guard lock(mutex_);
    files_.push_back(s);
    StartLocked();  // here, not at the first write: making a thread allocates
  }

  // The owner waited for the file first.
  void Unregister(Shared* s) {
    std::lock_guard lock(mutex_);
    files_.erase(std::remove(files_.begin(), files_.end(), s), files_.end());
  }

  void Submit(Shared& s, std::string& next, uint64_t version) {
    std::unique_lock lock(mutex_);
    if (!MainThread::kWorkerThreads || stopped_ || !StartLocked()) {
      lock.unlock();
      DataFile::WriteResult r = DataFile::Replace(s.path, next, s.mode);
      lock.lock();
      Finish(s, version, std::move(r));
      return;
    }
    std::swap(next, s.pending);
    s.pendingVersion = version;
    work_.notify_one();
  }

  bool Busy(const Shared& s) {
    std::lock_guard lock(mutex_);
    return s.pendingVersion != 0 || s.inFlight;
  }

  void Wait(const Shared& s) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return s.pendingVersion == 0 && !s.inFlight; });
  }

  bool TakeOutcome(Shared& s, QueuedFile::Outcome& out) {
    std::lock_guard lock(mutex_);
    if (!s.newOutcome) return false;
    s.newOutcome = false;
    out.version = s.finishedVersion;
    out.result = std::move(s.result);
    s.result = DataFile::WriteResult{};
    return true;
  }

  // At exit: writes what is waiting, then stops the thread; later writes are made at once.
  void Stop() {
    std::thread* thread = nullptr;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      std::swap(thread, thread_);
      work_.notify_all();
    }
    if (thread) {
      thread->join();
      delete thread;
    }
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }

  // fork(): the child gets a copy of this process's memory with the writer thread missing.
  // Nothing may be half-written then, so the fork waits for the writer to be idle.
  static void BeforeFork() {
    Writer& w = Get();
    std::unique_lock lock(w.mutex_);
    w.done_.wait(lock, [&] { return w.IdleLocked(); });
    lock.release();  // held across the fork
  }
  static void AfterForkInParent() { Get().mutex_.unlock(); }
  static void AfterForkInChild() {
    Writer& w = Get();
    w.thread_ = nullptr;  // the parent's; the child starts its own when it next writes
    // Their waiters were threads the child does not have.
    new (&w.work_) std::condition_variable();
    new (&w.done_) std::condition_variable();
    w.mutex_.unlock();
  }

 private:
  Writer() {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
    pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
#endif
  }

  bool IdleLocked() const {
    return std::none_of(files_.begin(), files_.end(),
                        [](const Shared* s) { return s->pendingVersion != 0 || s->inFlight; });
  }

  // Whether the thread runs (started now if need be).
  bool StartLocked() {
    if (!MainThread::kWorkerThreads || stopped_ || stopping_) return false;
    if (thread_) return true;
    try {
      thread_ = new std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;  // no thread to be had: writes are made at once
    }
    return true;
  }

  void Finish(Shared& s, uint64_t version, DataFile::WriteResult r) {
    if (version > s.finishedVersion) {
      s.finishedVersion = version;
      s.result = std::move(r);
      s.newOutcome = true;
    }
    done_.notify_all();
  }

  Shared* PickLocked() {
    for (size_t i = 0; i < files_.size(); ++i) {
      Shared* s = files_[(next_ + i) % files_.size()];
      if (s->pendingVersion != 0) {
        next_ = (next_ + i + 1) % files_.size();
        return s;
      }
    }
    return nullptr;
  }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      Shared* s = PickLocked();
      if (!s) {
        if (stopping_) return;
        work_.wait(lock);
        continue;
      }
      std::swap(s->pending, s->writing);
      const uint64_t version = s->pendingVersion;
      s->pendingVersion = 0;
      s->inFlight = true;
      lock.unlock();
      DataFile::WriteResult r = DataFile::Replace(s->path, s->writing, s->mode);
      s->writing.clear();
      lock.lock();
      s->inFlight = false;
      Finish(*s, version, std::move(r));
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;  // something to write, or stop
  std::condition_variable done_;  // a write finished
  std::vector<Shared*> files_;
  size_t next_ = 0;  // where the next look for work starts, so no file starves another
  std::thread* thread_ = nullptr;
  bool stopping_ = false;
  bool stopped_ = false;
};

// Joins the writer as static objects are destroyed; objects destroyed later write at once.
struct Stopper {
  ~Stopper() { Writer::Get().Stop(); }
};

Writer& Writer::Get() {
  static Writer* writer = new Writer();  // never destroyed: static destructors may still save
  static Stopper stopper;
  return *writer;
}

}  // namespace

QueuedFile::QueuedFile(std::string path, unsigned mode, size_t reserve)
    : path_(std::move(path)), mode_(mode), shared_(new Shared()) {
  shared_->path = path_;
  shared_->mode = mode_;
  next_.reserve(reserve);
  shared_->pending.reserve(reserve);
  shared_->writing.reserve(reserve);
  Writer::Get().Register(shared_);
}

QueuedFile::~QueuedFile() {
  Wait();
  Writer::Get().Unregister(shared_);
  delete shared_;
}

uint64_t QueuedFile::Submit() {
  ++submitted_;
  Writer::Get().Submit(*shared_, next_, submitted_);
  next_.clear();
  return submitted_;
}

bool QueuedFile::Busy() const { return Writer::Get().Busy(*shared_); }

void QueuedFile::Wait() { Writer::Get().Wait(*shared_); }

bool QueuedFile::TakeOutcome(Outcome& out) { return Writer::Get().TakeOutcome(*shared_, out); }
