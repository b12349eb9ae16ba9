// A queue's own `get` applies its time limit to the first byte only, and then reads until the
// message is whole. If the sender is killed halfway that is forever, for the pipe never reports its
// end while the receiver, or any sibling of the sender, has the writing end open. So every read
// here keeps an eye on the sender.

#include "kestro/containers/mailbox.hpp"

#include "kestro/python/define.hpp"
#include "kestro/python/imports.hpp"

namespace kestro {
namespace {

constexpr double kLivenessPollSeconds = 0.05;

bool await_bytes(const Object& reader, const Object& sender, Deadline deadline) {
  for (;;) {
    // Liveness first: whatever a dead sender wrote is in the pipe by now.
    const double left = sender.call("is_alive").is_true() ? deadline.seconds_left() : 0;
    if (reader.call("poll", std::min(left, kLivenessPollSeconds)).is_true()) return true;
    if (left == 0) return false;
  }
}

// Stands in for the private Connection._recv, which reads exactly `size` bytes into a BytesIO.
Object read_exactly(const Object& reader, const Object& sender, const Object& size) {
  Object buffer = import_from("io", "BytesIO")();
  for (auto left = size.cast<std::size_t>(); left > 0;) {
    if (!await_bytes(reader, sender, Deadline::never())) {
      fail(import_from("queue", "Empty"), "the sender died");
    }
    const Object chunk = global("os").call("read", reader.call("fileno"), left);
    if (!chunk.is_true()) fail(PyExc_EOFError, "the queue was closed");
    left -= buffer.call("write", chunk).cast<std::size_t>();
  }
  return buffer;
}

}  // namespace

std::optional<Object> receive(const Object& queue, const Object& sender, Deadline deadline) {
  const Object reader = queue.attr("_reader");
  if (!await_bytes(reader, sender, deadline)) return std::nullopt;

  reader.set_attr("_recv", local_function("ParallelTask.get_result", "_recv(size)", read_exactly,
                                          {reader, sender}));
  const Finally restore([&] { reader.attr("__dict__").call("pop", "_recv", Object()); });
  std::optional<Object> message;
  ignoring(import_from("queue", "Empty"), [&] { message = queue.call("get_nowait"); });
  return message;
}

}  // namespace kestro
