// The server's records. Each is an instance of a plain class nested in KestroServer; the names of
// those classes and of their fields are the format of the state file. The state lock guards them.
#pragma once

#include "kestro/client/protocol.hpp"

namespace kestro::server {

struct Task : Object {
  static void init(const Object& self, const Object& data, const Object& target);

  Object payload() const { return attr("data"); }
  Object target() const { return attr("target"); }
  // "created", then the stamp of the latest heartbeat, and at last "completed".
  Object status() const { return attr("status"); }
  Object result() const { return attr("results"); }
  bool is_completed() const { return status() == protocol::kCompleted; }

  void stamp(const Object& heartbeat) const { set_attr("status", heartbeat); }
  void complete(const Object& result) const {
    set_attr("results", result);
    set_attr("status", protocol::kCompleted);
  }
};

struct Device : Object {
  static void init(const Object& self, const Object& name, const Object& description);

  // The ids of the tasks whose status and result it may read.
  Object submitted() const { return attr("tasks"); }
  // Whether it may fetch the task and upload a result. That right never expires.
  bool was_handed(const Object& task_id) const { return attr("calculating").contains(task_id); }

  void submit(const Object& task_id) const { submitted().call("add", task_id); }
  void hand(const Object& task_id) const { attr("calculating").call("add", task_id); }
  void finish(const Object& task_id) const { attr("done").call("append", task_id); }
};

struct Group : Object {
  static void init(const Object& self);
  static void add_device(const Object& self, const Object& device);
  static void remove_device(const Object& self, const Object& device);

  bool holds(const Device& device) const { return attr("devices").contains(device); }
};

}  // namespace kestro::server
