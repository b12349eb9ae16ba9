#include "kestro/server/assignment.hpp"

namespace kestro::server {
namespace {

constexpr const char* kStampPrefix = "time:";
constexpr const char* kStampFormat = "%Y-%m-%d %H:%M:%S";

// The kinds of target that a task type accepts.
struct Accepts {
  bool own_groups = false;
  bool own_name = false;
  bool everyone = false;
};

Accepts accepted_by(const Object& task_type) {
  if (task_type == "all") return {.own_groups = true, .own_name = true, .everyone = true};
  if (task_type == "private") return {.own_groups = true, .own_name = true};
  if (task_type == "personal") return {.own_name = true};
  if (task_type == "public") return {.everyone = true};
  return {};
}

bool is_fresh_stamp(const Object& status, const Object& now, const Object& reminder) {
  if (!status.call("startswith", kStampPrefix).is_true()) return false;
  const Object stamped =
      global("datetime").call("strptime", status.call("removeprefix", kStampPrefix), kStampFormat);
  return Object(now - stamped).call("total_seconds") <= reminder;
}

// Open tasks are mostly the young ones.
Object id_of(const Task& task, const State& state) {
  for (py::handle item : global("reversed")(state.tasks().call("items"))) {
    const auto [id, record] = Object::borrow(item).unpack<2>();
    if (record.is(task)) return id;
  }
  fail(PyExc_KeyError, "the task has left the state");
}

}  // namespace

Object local_now() { return global("datetime").call("now"); }

Object heartbeat_stamp(const Object& time) {
  return concat(kStampPrefix, time.call("strftime", kStampFormat));
}

std::optional<Object> next_task(const State& state, const Object& device_name,
                                const Object& task_type, const Object& now) {
  const Device device = state.device(device_name);
  const Accepts accepts = accepted_by(task_type);
  const auto is_for_device = [&](const Object& target) {
    return (accepts.own_groups && state.has_group(target) && state.group(target).holds(device)) ||
           (accepts.own_name && target == device_name) || (accepts.everyone && target == "all");
  };

  // Every ask walks past every task ever completed, so that has to be cheap: the two texts are
  // looked up once, and the ids, each a cache miss, are not touched.
  const Object status_field = "status";
  Object completed = protocol::kCompleted;
  for (py::handle record : state.tasks().call("values")) {
    const Task task{Object::borrow(record)};
    const Object status = task.attr(status_field);
    if (status.is(completed)) continue;
    if (status == completed) {
      completed = status;  // Restored tasks share a copy of the text, and identity is quicker.
      continue;
    }
    if (is_for_device(task.target()) && !is_fresh_stamp(status, now, state.reminder())) {
      return id_of(task, state);
    }
  }
  return std::nullopt;
}

}  // namespace kestro::server
