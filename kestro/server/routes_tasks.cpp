// Tasks: first as their submitter sees them, then as a worker does.

#include <functional>

#include "kestro/server/assignment.hpp"
#include "kestro/server/data_reader.hpp"
#include "kestro/server/http.hpp"
#include "kestro/server/routes.hpp"

namespace kestro::server::routes {
namespace {

Object read_own_task(const Context& context, const char* member, Object (Task::*field)() const) {
  const auto [device_name, task_id] = json_members("device_name", "task_id");

  const State state(context);
  if (!state.device(device_name).submitted().contains(task_id)) return refusal("forbidden");
  return answer({{member, std::invoke(field, state.task(task_id))}});
}

}  // namespace

Object add_task(const Context& context) {
  const Object target = header("target");
  const Object device_name = header("device");
  const Object payload = raw_body();

  State state(context);
  // Looked up first: a task of an unknown device could never be read by anyone.
  const Device submitter = state.device(device_name);
  const Object task_id = state.add_task(payload, target);
  submitter.submit(task_id);
  state.save();
  return answer({{"task_id", task_id}});
}

Object get_tasks(const Context& context) {
  const auto [device_name] = json_members("device_name");

  const State state(context);
  const Object statuses = make_dict();
  for (py::handle submitted : state.device(device_name).submitted()) {
    const Object task_id = Object::borrow(submitted);
    statuses.set_item(task_id, state.task(task_id).status());
  }
  return answer({{"tasks", statuses}});
}

Object get_result(const Context& context) {
  return read_own_task(context, "result", &Task::result);
}

Object get_status(const Context& context) {
  return read_own_task(context, "status", &Task::status);
}

Object ask(const Context& context) {
  const auto [device_name, task_type] = json_members("device_name", "task_type");

  const State state(context);
  const auto task_id = next_task(state, device_name, task_type, local_now());
  if (!task_id) return answer({{"result", "tasks not found"}});
  state.device(device_name).hand(*task_id);  // Saved with the worker's first heartbeat.
  return answer({{"task_id", *task_id}});
}

Object get_container(const Context& context) {
  const auto [device_name, task_id] = json_members("device_name", "task_id");
  const bool whole_record = wants_whole_record(json_body());

  const State state(context);
  if (!state.device(device_name).was_handed(task_id)) return refusal("forbidden");
  const Object payload = state.task(task_id).payload();
  if (whole_record) return raw_answer(payload, Status::kCreated);
  return raw_answer(read_record_source(payload), Status::kOk,
                    make_dict({{"Content-Type", "text/plain; charset=utf-8"}}));
}

Object update_status(const Context& context) {
  const auto [task_id] = json_members("task_id");

  State state(context);
  if (!state.has_task(task_id)) return refusal("task not found");
  const Object stamp = heartbeat_stamp(local_now());
  if (const Task task = state.task(task_id); !task.is_completed()) {
    task.stamp(stamp);
    state.save();
  }
  return answer({{"status", stamp}});
}

Object upload_result(const Context& context) {
  const auto [device_name, task_id, result] = json_members("device_name", "task_id", "result");
  if (result == "") return answer({{"status", "empty result"}});
  if (protocol::nests_too_deeply(result)) return refusal(protocol::nesting_complaint("result"));

  State state(context);
  if (!state.has_task(task_id)) return refusal("task not found");
  const Device worker = state.device(device_name);
  if (!worker.was_handed(task_id)) return refusal("forbidden");
  state.task(task_id).complete(result);
  worker.finish(task_id);
  state.save();
  return answer({{"status", protocol::kCompleted}});
}

}  // namespace kestro::server::routes
