// Working for other devices.
#pragma once

#include "kestro/client/client.hpp"

namespace kestro::listener {

// Asks for tasks, runs them and uploads their results. Whatever is no Exception ends it, such as
// KeyboardInterrupt or SystemExit. Only asyncio.CancelledError does not: it fails its task.
[[noreturn]] void listen(const Client& self, const Object& task_type, const Object& set_globals,
                         const Object& reminder, const Object& exec_func);

// The body of a task's heartbeat thread, which shares nothing with the listener but `stop_event`.
void status_updater(const Client& self, const Object& task_id, const Object& delay,
                    const Object& stop_event);

}  // namespace kestro::listener
