#pragma once

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <string_view>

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

// A multiprocessing queue on which a child process puts one message. Its bytes are kept with the
// queue as they arrive, so any number of threads may wait for it, and a wait that an exception cuts
// short loses nothing.
class Mailbox {
 public:
  Mailbox(Object queue, Object sender) : queue_(std::move(queue)), sender_(std::move(sender)) {}

  // Call once, when the sender has started. The program's exit then waits for the message too.
  void open() const;

  // Returns when the message is whole, if it has not begun to arrive by the deadline, or if the
  // sender has died.
  void await(Deadline deadline) const;
  bool has_begun() const;

  // Whether `message` can be called: all of it is here, and it has not been discarded.
  bool has_message() const { return pickled().has_value(); }
  Object message() const;
  void discard() const { queue_.set_attr(kReceived, Object()); }

 private:
  // The attribute of the queue that holds a bytearray, and None once that has been discarded.
  static constexpr const char* kReceived = "_kestro_received";

  Object received() const { return queue_.attr(kReceived); }
  std::optional<std::string_view> pickled() const;
  bool take_bytes() const;

  Object queue_;
  Object sender_;
};

}  // namespace kestro
