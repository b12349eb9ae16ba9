#include "kestro/server/records.hpp"

namespace kestro::server {

void Task::init(const Object& self, const Object& data, const Object& target) {
  self.set_attr("data", data);
  self.set_attr("target", target);
  self.set_attr("status", "created");
  self.set_attr("results", Object());
}

void Device::init(const Object& self, const Object& name, const Object& description) {
  self.set_attr("name", name);
  self.set_attr("description", description);
  self.set_attr("tasks", py::set());
  self.set_attr("calculating", py::set());
  self.set_attr("done", make_list());
}

void Group::init(const Object& self) { self.set_attr("devices", py::set()); }

void Group::add_device(const Object& self, const Object& device) {
  self.attr("devices").call("add", device);
}

void Group::remove_device(const Object& self, const Object& device) {
  self.attr("devices").call("discard", device);
}

}  // namespace kestro::server
