#include "kestro/containers/listener.hpp"

#include <optional>

#include "kestro/client/protocol.hpp"
#include "kestro/containers/record.hpp"
#include "kestro/python/console.hpp"
#include "kestro/python/threads.hpp"

namespace kestro::listener {
namespace {

constexpr int kAskPollSeconds = 1;
constexpr const char* kUnparsableResult =
    "the server could not parse the result; it may hold an integer with too many digits";

// Prints an error, and gives its text to serve as a task's result.
Object report(const Object& error) {
  Object text = error_text(error);
  print_line("listener error: ", text);
  return text;
}

// Gives `result` back, or raises if its upload could never succeed.
Object ensure_sendable(Object result) {
  global("json").call("dumps", result, "allow_nan"_a = false);
  if (protocol::nests_too_deeply(result)) {
    fail(PyExc_ValueError, protocol::nesting_complaint("result"));
  }
  return result;
}

// If asyncio has not been imported, nothing can have raised its exception.
bool is_cancellation(const Object& error) {
  const Object module = global("sys").attr("modules").call("get", "asyncio.exceptions");
  return !module.is_none() && py::isinstance(error, module.attr("CancelledError"));
}

// Status 400 with a page instead of a refusal: the server could not parse the request.
bool is_bad_request(const Object& error) {
  const Object response = error.attr("response");
  return !response.is_none() && status_code(response) == 400;
}

// A task's keyword arguments are those that its caller gave, never defaults that packaging stored.
// Without the mark of a packaged record, none of them gives way to a positional argument.
Object decode(const Object& payload) {
  Object record = global("pickle").call("loads", payload);
  if (py::isinstance<py::dict>(record)) record.call("pop", Record::kSchemaKey, Object());
  return record;
}

// A failure that would recur on every attempt becomes the task's result. Any other leaves the task
// open, to be offered again.
struct Worker {
  Client client;
  Object task_type;
  Object set_globals;
  Object reminder;
  Object exec_func;

  void cycle() const {
    const auto carry_on = [](const Object& error) { report(error); };
    Object task_id;
    boundary([&] { task_id = client.call("find_task", task_type); }, carry_on);
    if (!task_id.is_true()) return sleep_seconds(kAskPollSeconds);
    boundary([&] { serve_despite_cancellation(task_id); }, carry_on);
  }

  void serve_despite_cancellation(const Object& task_id) const {
    catching(
        PyExc_BaseException, [&] { serve(task_id); },
        [&](const Object& error) {
          if (!is_cancellation(error)) throw;
          deliver(task_id, report(error));
        });
  }

  void serve(const Object& task_id) const {
    const Object payload = fetch_payload(task_id);
    std::optional<Object> record;
    boundary([&] { record = decode(payload); },
             [&](const Object& error) { deliver(task_id, report(error)); });
    if (!record) return;

    const Object stop_event = global("threading").call("Event");
    const Finally stop_heartbeat([&] { stop_event.call("set"); });
    start_heartbeat(task_id, stop_event);
    const Object result = client.call("run", "data"_a = *record, "use_vars"_a = true,
                                      "set_globals"_a = set_globals, "exec_func"_a = exec_func);
    deliver_or_explain(task_id, boundary([&] { return ensure_sendable(result); }, report));
  }

  Object fetch_payload(const Object& task_id) const {
    const Object params = make_dict({{"device_name", client.device_name()}, {"task_id", task_id}});
    const Object response = client.request("get_container", "params"_a = params);
    if (const int status = status_code(response); status != 201) {
      fail(PyExc_RuntimeError, "the server did not deliver task ", task_id, " (status ", status,
           ")");
    }
    return response.attr("content");
  }

  void start_heartbeat(const Object& task_id, const Object& stop_event) const {
    const Object thread =
        global("threading")
            .attr("Thread")("target"_a = client.attr("_status_updater"),
                            "args"_a = py::make_tuple(task_id, reminder, stop_event),
                            "daemon"_a = true);
    thread.call("start");
  }

  void deliver(const Object& task_id, const Object& result) const {
    print_line(task_id, " ", client.call("upload_result", task_id, result));
  }

  // Only the server knows what it can parse: its limit on the digits of an integer is its own.
  void deliver_or_explain(const Object& task_id, const Object& result) const {
    catching(
        import_from("requests", "JSONDecodeError"), [&] { deliver(task_id, result); },
        [&](const Object& error) {
          if (!is_bad_request(error)) throw;
          deliver(task_id, report(kUnparsableResult));
        });
  }
};

}  // namespace

void listen(const Client& self, const Object& task_type, const Object& set_globals,
            const Object& reminder, const Object& exec_func) {
  const Worker worker{self, task_type, set_globals, reminder, exec_func};
  for (;;) worker.cycle();
}

void status_updater(const Client& self, const Object& task_id, const Object& delay,
                    const Object& stop_event) {
  while (!stop_event.call("is_set").is_true()) {
    // The server may be restarting; the next beat can still keep the task ours.
    ignoring(PyExc_Exception, [&] {
      self.post("update_status", {{"task_id", task_id}, {"device_name", self.device_name()}},
                "status");
    });
    stop_event.call("wait", delay);
  }
}

}  // namespace kestro::listener
