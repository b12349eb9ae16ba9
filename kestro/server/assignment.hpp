// Which task an asking device is offered.
#pragma once

#include <optional>

#include "kestro/server/state.hpp"

namespace kestro::server {

// The server's local time, as a datetime.
Object local_now();

// The status that a heartbeat at that time gives a task.
Object heartbeat_stamp(const Object& time);

// The id of the oldest task that is open at `now` and that the device accepts under its task type.
// A task is open unless it is completed or has a fresh heartbeat. Nothing is reserved.
std::optional<Object> next_task(const State& state, const Object& device_name,
                                const Object& task_type, const Object& now);

}  // namespace kestro::server
