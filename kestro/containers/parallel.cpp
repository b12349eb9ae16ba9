#include "kestro/containers/parallel.hpp"

#include <signal.h>

#include <cerrno>

#include "kestro/containers/mailbox.hpp"
#include "kestro/containers/termination.hpp"
#include "kestro/python/errors.hpp"
#include "kestro/python/imports.hpp"

namespace kestro::parallel {
namespace {

constexpr const char* kSuccess = "success";

constexpr double kGraceSeconds = 1;
// An isolated child runs no foreign code, but it may have half an environment to remove. It is told
// again and again, since it may be starting a process just as it kills those that it has.
constexpr double kIsolatedGraceSeconds = 10;
constexpr double kIsolatedRepeatSeconds = 0.05;

Deadline deadline_in(const Object& seconds) { return Deadline(py::float_(seconds)); }

Mailbox mailbox_of(const Task& self) { return {self.queue(), self.process()}; }

// Takes the child's message, if one comes, into `_result` or `_exception`. An exception during the
// wait is the caller's own, from a signal handler, and says nothing about the task.
void collect(const Task& self, Deadline deadline) {
  if (self.has_outcome()) return;
  const Mailbox mailbox = mailbox_of(self);
  mailbox.await(deadline);
  if (!mailbox.has_message()) return;

  const auto remember_error = [&](const Object& error) { self.set_attr("_exception", str(error)); };
  boundary(
      [&] {
        const auto [status, payload] = mailbox.message().unpack<2>();
        status == kSuccess ? self.set_attr("_result", payload) : remember_error(payload);
        self.set_finished();
      },
      remember_error);
  mailbox.discard();
}

// When two threads reap a child at once, multiprocessing may tell the loser that it is alive.
bool is_reaped(const Task& self) {
  return ::kill(self.process().attr("pid").cast<pid_t>(), 0) != 0 && errno == ESRCH;
}

void stop(const Task& self) {
  const Object process = self.process();
  const bool isolated = self.attr("isolated").is_true();
  const Deadline grace(isolated ? kIsolatedGraceSeconds : kGraceSeconds);
  do {
    process.call("terminate");
    process.call("join", "timeout"_a = isolated ? kIsolatedRepeatSeconds : kGraceSeconds);
    if (!is_alive(self)) return;
  } while (isolated && grace.seconds_left() > 0);
  process.call("kill");
}

template <class Attempt>
bool false_on_error(Attempt&& attempt) {
  return boundary(attempt, [](const Object&) { return false; });
}

}  // namespace

void run_container_worker(const Object& container_name, const Object& kestro_instance,
                          const Object& args, const Object& kwargs, const Object& use_vars,
                          const Object& isolated, const Object& result_queue) {
  Object result;
  const auto run = [&] {
    result =
        kestro_instance.call("run", "container_path"_a = container_name, "use_vars"_a = use_vars,
                             "args"_a = args, "kwargs"_a = kwargs, "isolated"_a = isolated);
  };
  boundary(
      [&] {
        isolated.is_true() ? termination::handled(run) : run();
        const Object message = py::make_tuple(kSuccess, result);
        // The queue pickles on a thread of its own, where a failure would just lose the message.
        import_from("multiprocessing.reduction", "ForkingPickler").call("dumps", message);
        result_queue.call("put", message);
      },
      [&](const Object& error) { result_queue.call("put", py::make_tuple("error", str(error))); });
}

void init(const Task& self, const Object& container_name, const Object& kestro_instance,
          const Object& args, const Object& kwargs, const Object& use_vars,
          const Object& isolated) {
  const Object multiprocessing = global("multiprocessing");
  self.set_attr("container_name", container_name);
  self.set_attr("args", args.or_else(py::tuple()));
  self.set_attr("kwargs", kwargs.or_else(make_dict()));
  self.set_attr("use_vars", use_vars);
  self.set_attr("isolated", isolated);
  self.set_attr("result_queue", multiprocessing.call("Queue"));

  const Object worker_args = py::make_tuple(container_name, kestro_instance, self.attr("args"),
                                            self.attr("kwargs"), use_vars, isolated, self.queue());
  self.set_attr("process",
                multiprocessing.call("Process", "target"_a = global("_run_container_worker"),
                                     "args"_a = worker_args));
  self.process().call("start");
  mailbox_of(self).open();
  self.set_attr("_result", Object());
  self.set_finished(false);
  self.set_attr("_exception", Object());
}

bool kill(const Task& self) {
  if (!is_alive(self)) return false;
  return false_on_error([&] {
    stop(self);
    self.set_finished();
    return true;
  });
}

bool is_finished(const Task& self) {
  const auto message_waits = [&] {
    return !self.queue().call("empty").is_true() || mailbox_of(self).has_begun();
  };
  const bool finished = self.attr("_finished").is_true() || !self.result().is_none() ||
                        !is_alive(self) || false_on_error(message_waits);
  self.set_finished(finished);
  return finished;
}

Object get_result(const Task& self, const Object& timeout) {
  collect(self, timeout.is_none() ? Deadline(0) : deadline_in(timeout));
  if (!self.error().is_none()) fail(PyExc_RuntimeError, self.error());
  return self.result();
}

bool wait_for_completion(const Task& self, const Object& timeout) {
  return false_on_error([&] {
    const Deadline deadline = timeout.is_none() ? Deadline::never() : deadline_in(timeout);
    // A child cannot end before its message has been read, unless that fits into the pipe.
    mailbox_of(self).await(deadline);
    const Object seconds_left = py::float_(deadline.seconds_left());
    self.process().call("join", timeout.is_none() ? timeout : seconds_left);
    const bool ended = !is_alive(self) || is_reaped(self);
    self.set_finished(ended);
    return ended;
  });
}

bool is_alive(const Task& self) { return self.process().call("is_alive").is_true(); }

Object describe(const Task& self) {
  const char* status = self.attr("is_alive").is_true() ? "running" : "finished";
  return concat("ParallelTask(container='", self.attr("container_name"), "', status='", status,
                "')");
}

}  // namespace kestro::parallel
