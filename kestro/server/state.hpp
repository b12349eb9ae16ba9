// What route handlers share, and the two locks that keep their threads apart.
//
// A handler reads its request before it takes a lock, so a slow client stalls nobody. No handler
// takes both locks.
#pragma once

#include "kestro/python/threads.hpp"
#include "kestro/server/records.hpp"

namespace kestro::server {

// What every handler of one server captures.
struct Context : Object {
  static Context of(const Object& server) {
    return {py::make_tuple(server, make_lock(), make_lock())};
  }

  Object server() const { return item(0); }
  // Guards the three maps, their records and the state file. Taken by State.
  Object state_lock() const { return item(1); }
  // Guards the replacement of stored containers, values, files and descriptions.
  Object files_lock() const { return item(2); }

 private:
  Object item(std::size_t index) const { return own(PySequence_GetItem(ptr(), index)); }
};

// The devices, groups and tasks of a server, locked for as long as this object lives. Looking up a
// name that is not there raises, which Flask answers with status 500.
class State {
 public:
  explicit State(const Context& context)
      : server_(context.server()), guard_(context.state_lock()) {}

  bool has_device(const Object& name) const { return devices().contains(name); }
  bool has_group(const Object& name) const { return groups().contains(name); }
  bool has_task(const Object& id) const { return tasks().contains(id); }

  Device device(const Object& name) const { return {devices()[name]}; }
  Group group(const Object& name) const { return {groups()[name]}; }
  Task task(const Object& id) const { return {tasks()[id]}; }

  // By id, oldest first.
  Object tasks() const { return server_.attr("tasks"); }
  // For how many seconds a heartbeat keeps a task from being offered again.
  Object reminder() const { return server_.attr("reminder"); }

  // These two give the name that they issued.
  Object add_device(const Object& description);
  Object add_task(const Object& payload, const Object& target);
  void add_group(const Object& name) { groups().set_item(name, server_.call("Group")); }

  void save() { server_.call("_save_state"); }

 private:
  Object devices() const { return server_.attr("devices"); }
  Object groups() const { return server_.attr("groups"); }

  Object server_;
  LockGuard guard_;
};

}  // namespace kestro::server
