// Splits a scan of the history's bytes into parts run side by side: the caller runs parts
// itself and a few threads kept for the purpose run the others, so a search of a history of
// years reads its bytes at the speed of several processors. Pure C++: no platform calls.
#pragma once

#include <cstddef>
#include <functional>

namespace scrapkeep {

// How many parts are worth making: the threads that can run them, the caller's included.
std::size_t ScanPartsAvailable();

// Runs part(0) .. part(parts - 1), each once, and returns when every one has ended. The
// caller runs parts too, so the work ends even when no other thread gets the processor. An
// exception of a part reaches the caller once every part has ended.
void RunScanParts(std::size_t parts, const std::function<void(std::size_t)>& part);

// Work of the calling thread that need not wait for a scan: it runs once, while the helpers
// run the parts of the thread's next split scan (before that scan's parts when it is not
// split), or at the end of this object's life when no scan took it. An exception of the work
// reaches the caller of the scan that ran it; at the end of the object's life it must not throw.
class WhileScanning {
 public:
  explicit WhileScanning(std::function<void()> work);
  ~WhileScanning();
  WhileScanning(const WhileScanning&) = delete;
  WhileScanning& operator=(const WhileScanning&) = delete;

 private:
  std::function<void()> work_;
  std::function<void()>* outer_;  // the work waiting when this one was made
};

}  // namespace scrapkeep
