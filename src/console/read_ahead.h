// The reads ahead of one file of the system's, made on a thread of their own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace zephran {

// Makes the reads ahead of one file (File::StartReadAhead) one at a time on a thread of its
// own, so that the caller searches one stretch of the file while the next is read. The thread
// is made with the first read ahead; where none is to be had, each read is made at once. A
// break that ends the run is honoured while the caller waits for a read, and ends the run from
// the caller's thread; the thread's read is then left unfinished. The state lives under the
// mutex; the atomic flag only tells a spinning waiter when to look at it.
class ReadAhead {
 public:
  // Reads up to into.size() bytes at a position of the file: the bytes moved. Runs on the
  // thread.
  using Reader = std::function<std::size_t(std::int64_t position, std::span<std::uint8_t> into)>;
  // Makes the thread that runs `body`; throws std::system_error when there is none to be had.
  using ThreadMaker = std::thread (*)(std::function<void()> body);

  // `honourBreak` is called between two looks at a read that has not yet come.
  ReadAhead(Reader read, std::function<void()> honourBreak, ThreadMaker makeThread);
  ~ReadAhead() { Stop(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  void Start(std::int64_t position, std::span<std::uint8_t> into);
  // Waits for the read started last: the bytes it moved.
  std::size_t Finish();
  // Waits for a read in flight and ends the thread; called before the file is closed.
  void Stop();

 private:
  struct Read {
    std::int64_t Position;
    std::span<std::uint8_t> Into;
  };

  void Serve();

  const Reader Read_;
  const std::function<void()> HonourBreak_;
  const ThreadMaker MakeThread_;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::optional<Read> Asked_;             // a read not yet begun
  std::optional<std::size_t> Moved_ = 0;  // the bytes the last read moved, once it is done
  std::atomic<bool> Pending_ = false;     // a read asked for and not yet done
  bool Ending_ = false;
  bool NoThread_ = false;
  std::thread Thread_;
};

}  // namespace zephran
