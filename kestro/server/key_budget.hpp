#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>

#include "kestro/python/shape.hpp"

namespace kestro::server {

// Keeps the map keys in a pickle from costing more than its size accounts for.
//
// Text and bytes are harmless: their hashes are cached and secretly seeded. A tuple or a number is
// hashed anew each time, and a sender can choose thousands that collide. No rule about the keys
// catches every such choice, so this watches the processor time that they take.
class KeyBudget {
 public:
  explicit KeyBudget(std::size_t input_bytes) : deadline_(thread_time() + allowance(input_bytes)) {}

  bool admits(const Object& key) {
    if (key.is_text() || PyBytes_Check(key.ptr())) return true;
    const bool overdue = ++admitted_ % kKeysPerClockReading == 0 && thread_time() > deadline_;
    return !overdue && !unfolds_beyond(key, kMaxKeyBytes);
  }

 private:
  using Duration = std::chrono::nanoseconds;
  static constexpr std::size_t kKeysPerClockReading = 64;
  static constexpr std::size_t kMaxKeyBytes = 16 << 10;

  // Many times what honest data takes, but capped, since every other handler waits meanwhile.
  static Duration allowance(std::size_t input_bytes) {
    using namespace std::chrono_literals;
    return std::min<Duration>(100ms + 1us * input_bytes, 1s);
  }

  static Duration thread_time() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + Duration(time.tv_nsec);
  }

  Duration deadline_;
  std::size_t admitted_ = 0;
};

}  // namespace kestro::server
