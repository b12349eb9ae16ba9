#include "kestro/server/state.hpp"

namespace kestro::server {
namespace {

template <class IsTaken>
Object fresh_uuid(IsTaken&& is_taken) {
  for (;;) {
    Object uuid = str(global("uuid").call("uuid4"));
    if (!is_taken(uuid)) return uuid;
  }
}

}  // namespace

Object State::add_device(const Object& description) {
  // A target may name a device or a group, so the name must be new to both.
  Object name = fresh_uuid([&](const Object& uuid) { return has_device(uuid) || has_group(uuid); });
  devices().set_item(name, server_.call("Device", name, description));
  return name;
}

Object State::add_task(const Object& payload, const Object& target) {
  Object id = fresh_uuid([&](const Object& uuid) { return has_task(uuid); });
  tasks().set_item(id, server_.call("Task", payload, target));
  return id;
}

}  // namespace kestro::server
