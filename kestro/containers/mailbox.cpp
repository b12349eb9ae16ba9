// A queue's own `get` reads until the message is whole. If the sender is killed halfway that is
// forever, for the pipe never reports its end while the receiver, or any sibling of the sender, has
// the writing end open. And if `get` is interrupted, what it has read is lost. So the pipe is read
// here, and by the callers: a thread of our own would make every later fork unsafe.

#include "kestro/containers/mailbox.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include "kestro/python/define.hpp"
#include "kestro/python/imports.hpp"

namespace kestro {
namespace {

constexpr double kLivenessPollSeconds = 0.05;

bool is_running(const Object& process) {
  return !process.attr("_closed").is_true() && process.call("is_alive").is_true();
}

// Removes a big-endian number from the front of `bytes`.
std::optional<std::size_t> pop_number(std::string_view& bytes, std::size_t width) {
  if (bytes.size() < width) return std::nullopt;
  std::size_t number = 0;
  for (const unsigned char byte : bytes.substr(0, width)) number = number << 8 | byte;
  bytes.remove_prefix(width);
  return number;
}

void await_at_exit(const Object& queue, const Object& weak_sender) {
  const Object sender = weak_sender();
  if (!sender.is_none() && is_running(sender)) Mailbox(queue, sender).await(Deadline::never());
}

}  // namespace

void Mailbox::open() const {
  queue_.set_attr(kReceived, py::bytearray());
  // At exit multiprocessing joins its children, and one whose message overfills the pipe would
  // never end. This runs just before, or else when the sender is freed, which is after its end.
  const Object hook = local_function("ParallelTask.__init__", "await_at_exit()", await_at_exit,
                                     {queue_, py::weakref(py::handle(sender_))});
  import_from("multiprocessing.util", "Finalize")(sender_, hook, "exitpriority"_a = 0);
}

void Mailbox::await(Deadline deadline) const {
  while (!received().is_none() && !has_message()) {
    if (has_begun()) deadline = Deadline::never();
    queue_.attr("_reader").call("poll", std::min(deadline.seconds_left(), kLivenessPollSeconds));
    if (take_bytes()) continue;
    if (deadline.seconds_left() == 0 && !has_begun()) return;
    // Liveness first: whatever a dead sender wrote is in the pipe by now.
    if (!is_running(sender_) && !take_bytes()) return;
  }
}

bool Mailbox::has_begun() const { return received().is_none() || received().is_true(); }

Object Mailbox::message() const {
  if (queue_.attr("_closed").is_true()) fail(PyExc_ValueError, "Queue ", queue_, " is closed");
  const Object bytes = py::memoryview(received());
  const py::slice tail(-std::ssize(pickled().value()), py::len(bytes), 1);
  return global("pickle").call("loads", bytes[tail]);
}

// A pickle follows its length: four bytes, or else four that are all ones and then eight.
std::optional<std::string_view> Mailbox::pickled() const {
  const Object buffer = received();
  if (buffer.is_none()) return std::nullopt;
  std::string_view bytes(PyByteArray_AsString(buffer.ptr()), py::len(buffer));
  auto length = pop_number(bytes, 4);
  if (length == 0xffffffff) length = pop_number(bytes, 8);
  if (!length || bytes.size() < *length) return std::nullopt;
  return bytes;
}

// Whether the pipe held any. From reading them to keeping them, this neither waits nor runs Python
// code, so no other thread and no signal handler can come between.
bool Mailbox::take_bytes() const {
  const int pipe = queue_.attr("_reader").call("fileno").cast<int>();
  int waiting = 0;
  if (received().is_none() || has_message()) return false;
  if (::ioctl(pipe, FIONREAD, &waiting) != 0 || waiting == 0) return false;
  std::string bytes(waiting, '\0');
  if (::read(pipe, bytes.data(), bytes.size()) != waiting) fail(PyExc_OSError, "short read");
  received().call("extend", py::bytes(bytes));
  return true;
}

}  // namespace kestro
