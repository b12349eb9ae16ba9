#pragma once

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

#include "kestro/python/object.hpp"

namespace kestro {

class Deadline {
 public:
  static Deadline never() { return Deadline(std::numeric_limits<double>::infinity()); }
  explicit Deadline(double seconds_from_now) : seconds_(seconds_from_now) {}

  // Never negative.
  double seconds_left() const {
    return std::max(0.0, seconds_ - std::chrono::duration<double>(Clock::now() - start_).count());
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
  double seconds_;
};

// The one message that the process `sender` puts on a multiprocessing queue. Gives nothing if it
// has not begun to arrive by the deadline, or if the sender dies before all of it has.
std::optional<Object> receive(const Object& queue, const Object& sender, Deadline deadline);

}  // namespace kestro
