#include "history/scan_parts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace scrapkeep {

namespace {

// More threads than this gain nothing: the scan then waits on memory, not on the processors.
constexpr std::size_t MostHelpers = 7;

// One run of parts at a time. A helper that wakes while a run is open joins it and takes the
// next part not yet taken until none is left; the run ends once every part has run and every
// helper that joined has left, so none reads a run's job after its caller returned.
struct Helpers {
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable ended;
  std::mutex runLock;          // held by the caller of a run
  unsigned long long run = 0;  // counts the runs
  // The open run's job; null between runs. Written under `lock` while no helper is in a run.
  const std::function<void(std::size_t)>* part = nullptr;
  std::size_t parts = 0;
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;    // parts that have run
  std::size_t active = 0;  // helpers in the open run
  std::size_t threads = 0;

  std::exception_ptr failure;  // the first part's exception of the open run, for its caller

  // Keeps the first failure of a scan, rethrown on the caller once every part has ended.
  void KeepFailure() {
    const std::lock_guard<std::mutex> hold(lock);
    if (!failure) failure = std::current_exception();
  }

  // Runs parts until none is left; returns how many it ran.
  std::size_t TakeParts() {
    std::size_t ran = 0;
    for (std::size_t k; (k = next.fetch_add(1)) < parts; ++ran) {
      try {
        (*part)(k);
      } catch (...) {
        KeepFailure();
      }
    }
    return ran;
  }

  void Serve() {
    unsigned long long seen = 0;
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      wake.wait(hold, [&] { return run != seen; });
      seen = run;
      if (!part) continue;  // that run ended before this helper woke
      ++active;
      hold.unlock();
      const std::size_t ran = TakeParts();
      hold.lock();
      done += ran;
      --active;
      if (active == 0 && done == parts) ended.notify_all();
    }
  }
};

// Made at the first scan that is split and kept to the process's end: the helpers wait for
// work all the while, so the object is never destroyed under them.
Helpers& TheHelpers() {
  static Helpers* const helpers = [] {
    auto* h = new Helpers;
    const unsigned cores = std::thread::hardware_concurrency();
    const std::size_t wanted = cores > 1 ? std::min<std::size_t>(cores - 1, MostHelpers) : 0;
    for (std::size_t i = 0; i < wanted; ++i) {
      try {
        std::thread(&Helpers::Serve, h).detach();
        ++h->threads;
      } catch (...) {
        break;  // fewer helpers: the caller runs the rest
      }
    }
    return h;
  }();
  return *helpers;
}

// The work that the thread's next scan runs beside its helpers; the innermost one first.
thread_local std::function<void()>* Meanwhile = nullptr;

// Runs the thread's waiting work, if any, once.
void RunMeanwhile() {
  if (!Meanwhile || !*Meanwhile) return;
  const std::function<void()> work = std::exchange(*Meanwhile, nullptr);
  work();
}

}  // namespace

WhileScanning::WhileScanning(std::function<void()> work)
    : work_(std::move(work)), outer_(Meanwhile) {
  Meanwhile = &work_;
}

WhileScanning::~WhileScanning() {
  RunMeanwhile();
  Meanwhile = outer_;
}

std::size_t ScanPartsAvailable() {
  return TheHelpers().threads + 1;
}

void RunScanParts(std::size_t parts, const std::function<void(std::size_t)>& part) {
  if (parts == 0) return;
  Helpers& h = TheHelpers();
  if (parts == 1 || h.threads == 0) {
    RunMeanwhile();
    for (std::size_t k = 0; k < parts; ++k) part(k);
    return;
  }
  const std::lock_guard<std::mutex> one(h.runLock);
  {
    const std::lock_guard<std::mutex> hold(h.lock);
    h.part = &part;
    h.parts = parts;
    h.next = 0;
    h.done = 0;
    ++h.run;
  }
  h.wake.notify_all();
  try {
    RunMeanwhile();
  } catch (...) {
    h.KeepFailure();
  }
  const std::size_t ran = h.TakeParts();
  std::unique_lock<std::mutex> hold(h.lock);
  h.done += ran;
  h.ended.wait(hold, [&] { return h.done == h.parts && h.active == 0; });
  h.part = nullptr;
  std::exception_ptr failure = std::exchange(h.failure, nullptr);
  hold.unlock();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace scrapkeep
