#include "console/read_ahead.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace zephran::testing {
namespace {

std::thread PlainThread(std::function<void()> body) { return std::thread(std::move(body)); }

std::thread NoThread(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// A reader that fills what it is asked for with the low byte of the position, and records the
// thread that ran it.
struct RecordingReader {
  std::atomic<int> Calls = 0;
  std::thread::id RanOn;

  ReadAhead::Reader Reader() {
    return [this](std::int64_t position, std::span<std::uint8_t> into) {
      RanOn = std::this_thread::get_id();
      ++Calls;
      for (std::uint8_t& byte : into) byte = static_cast<std::uint8_t>(position);
      return into.size() - 1;  // one byte short, so that the count is seen to be the reader's
    };
  }
};

TEST(ReadAhead, ReadsOnAThreadOfItsOwnAndHandsBackWhatTheReaderMoved) {
  RecordingReader file;
  ReadAhead ahead(
      file.Reader(), [] {}, &PlainThread);
  std::array<std::uint8_t, 8> into{};
  for (std::int64_t position : {5, 9}) {
    ahead.Start(position, into);
    EXPECT_EQ(ahead.Finish(), into.size() - 1);
    EXPECT_EQ(into[0], position);
  }
  EXPECT_EQ(file.Calls, 2);
  EXPECT_NE(file.RanOn, std::this_thread::get_id());
}

TEST(ReadAhead, WithoutAThreadEachReadIsMadeAtOnce) {
  RecordingReader file;
  ReadAhead ahead(
      file.Reader(), [] {}, &NoThread);
  std::array<std::uint8_t, 8> into{};
  ahead.Start(7, into);
  EXPECT_EQ(file.Calls, 1) << "made when started";
  EXPECT_EQ(file.RanOn, std::this_thread::get_id());
  EXPECT_EQ(ahead.Finish(), into.size() - 1);
  EXPECT_EQ(into[0], 7);
}

// A read that takes its time: the wait for it looks for a break again and again meanwhile.
// The read waits for three looks, or ten seconds when they do not come.
TEST(ReadAhead, AWaitForASlowReadLooksForABreakMeanwhile) {
  std::atomic<int> looks = 0;
  const auto slowRead = [&looks](std::int64_t, std::span<std::uint8_t> into) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (looks < 3 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    return into.size();
  };
  ReadAhead ahead(
      slowRead, [&looks] { ++looks; }, &PlainThread);
  std::array<std::uint8_t, 4> into{};
  ahead.Start(0, into);
  EXPECT_EQ(ahead.Finish(), into.size());
  EXPECT_GE(looks, 3);
}

}  // namespace
}  // namespace zephran::testing
