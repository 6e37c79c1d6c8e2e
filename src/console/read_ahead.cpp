#include "console/read_ahead.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace zephran {

namespace {

// How long a wait for a read ahead goes between two looks for a break that ends the run.
constexpr auto BreakLookInterval = std::chrono::milliseconds(5);
// How long a thread keeps looking for the other's news before it sleeps.
constexpr auto SpinLimit = std::chrono::microseconds(200);

// Waits a little for `done` by looking at it again and again before the caller goes to sleep:
// in a virtual machine, waking a sleeping thread costs tens of microseconds, as long as the
// read or the search it waits for.
template <typename Done>
void SpinBriefly(Done done) {
  const auto until = std::chrono::steady_clock::now() + SpinLimit;
  while (!done() && std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

}  // namespace

ReadAhead::ReadAhead(Reader read, std::function<void()> honourBreak, ThreadMaker makeThread)
    : Read_(std::move(read)), HonourBreak_(std::move(honourBreak)), MakeThread_(makeThread) {}

void ReadAhead::Start(std::int64_t position, std::span<std::uint8_t> into) {
  if (!Thread_.joinable() && !NoThread_) {
    try {
      Thread_ = MakeThread_([this] { Serve(); });
    } catch (const std::system_error&) {
      NoThread_ = true;
    }
  }
  if (NoThread_) {
    Moved_ = Read_(position, into);  // no thread to be had: the read is made at once
    return;
  }
  {
    const std::lock_guard lock(Mutex_);
    Asked_ = Read{position, into};
    Moved_.reset();
    Pending_ = true;
  }
  Changed_.notify_all();
}

std::size_t ReadAhead::Finish() {
  SpinBriefly([this] { return !Pending_.load(std::memory_order_relaxed); });
  std::unique_lock lock(Mutex_);
  while (!Moved_) {
    Changed_.wait_for(lock, BreakLookInterval);
    HonourBreak_();
  }
  return *Moved_;
}

void ReadAhead::Stop() {
  if (!Thread_.joinable()) return;
  {
    const std::lock_guard lock(Mutex_);
    Ending_ = true;  // after the read asked for, if any
  }
  Changed_.notify_all();
  Thread_.join();
  Ending_ = false;
}

void ReadAhead::Serve() {
  for (;;) {
    SpinBriefly([this] { return Pending_.load(std::memory_order_relaxed); });
    std::unique_lock lock(Mutex_);
    Changed_.wait(lock, [this] { return Asked_ || Ending_; });
    if (!Asked_) return;
    const Read read = *Asked_;
    Asked_.reset();
    lock.unlock();
    const std::size_t moved = Read_(read.Position, read.Into);
    lock.lock();
    Moved_ = moved;
    Pending_ = false;
    lock.unlock();
    Changed_.notify_all();
  }
}

}  // namespace zephran
