// The handlers of the 20 routes; docs/protocol.md describes what each reads and answers.
#pragma once

#include "kestro/server/state.hpp"

namespace kestro::server {

// KestroServer._setup_routes.
void setup_routes(const Object& self);

namespace routes {

// routes_devices.cpp
Object register_device(const Context& context);
Object group_add(const Context& context);
Object group_remove(const Context& context);
Object group_create(const Context& context);

// routes_tasks.cpp
Object add_task(const Context& context);
Object get_tasks(const Context& context);
Object get_result(const Context& context);
Object get_status(const Context& context);
Object ask(const Context& context);
Object get_container(const Context& context);
Object update_status(const Context& context);
Object upload_result(const Context& context);

// routes_storage.cpp
Object push(const Context& context);
Object download_container(const Context& context);
Object set_value(const Context& context);
Object get_value(const Context& context);
Object set_file(const Context& context);
Object get_file(const Context& context);
Object add_description(const Context& context);
Object get_descriptions(const Context& context);

}  // namespace routes
}  // namespace kestro::server
